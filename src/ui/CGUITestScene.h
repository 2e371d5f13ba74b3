#pragma once

#include "ui/CGUIPanelWindow.h"

class CConsole;
class CGUIManager;

// The interface's test scene over whatever the screen shows (the console command "TestInterface";
// "TestInterface 0" removes it): panels in the four corners, pictures fading in and out, a framed
// paragraph of wrapped, justified and coloured text, a line in each interface font, a 40-row list
// scrolled by the wheel, its bar and its thumb, and overlapping pictures that count the clicks they
// take in their labels, each with a tooltip. Everything sits in one panel over the whole screen.
class CGUITestScene : public CGUIPanelWindow
{
public:
    // Seconds a fading picture stays before the next one replaces it, and its fades.
    static constexpr double FADE_PERIOD = 4.0;
    static constexpr double FADE_IN_SECONDS = 2.0;
    static constexpr double FADE_OUT_SECONDS = 1.0;
    static constexpr int32_t LIST_ROWS = 40;

    // Builds the scene under the manager's root; a shown scene is built again. Null without a root.
    static CGUITestScene* Show(CGUIManager& manager);
    // Removes the shown scene, if any.
    static void Hide();
    // The scene while one is shown.
    static CGUITestScene* GetShown();
    // "TestInterface" (shows) and "TestInterface 0" (removes).
    static void RegisterConsoleCommand(CConsole& console);
    static void UnregisterConsoleCommand(CConsole& console);

    void Update(float fSeconds) override;
    // The clicks a picture of m_aClickPictures has counted.
    int32_t GetClickCount(int32_t nPicture) const;

    // The pieces a test or a look at the screen reaches.
    CGUIWindow* m_pList = nullptr;        // the scroll window
    CGUIWindow* m_aClickPictures[3] = {}; // bottom to top
    CGUIWindow* m_pParagraph = nullptr;   // the framed text
    CGUIWindow* m_apCorners[4] = {};      // anchors 1 to 4

private:
    void Build(CGUIManager& manager);
    void StartNextFade();

    CGUIWindow* m_pFading = nullptr; // one reference while it fades in and shows
    int32_t m_nFadeIndex = 0;
    double m_dNextFade = 0.0;
};
