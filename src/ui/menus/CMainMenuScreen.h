#pragma once

#include "ui/menus/CMenuScreen.h"

#include <cstdint>
#include <string>
#include <string_view>

class CGUIButtonWindow;
class CGUIStaticSpriteWindow;

// The first screen of the front end, which every other screen returns to: background, logos, the
// version and notice lines, the start-up logo animation and one column of commands. Resume and
// Save exist only while a single-player game runs behind the menu.
class CMainMenuScreen : public CMenuScreen
{
public:
    // The command ids of the column.
    enum ECommand : int32_t
    {
        cmdNEW_GAME = 1,
        cmdLOAD = 2,
        cmdSAVE = 3,
        cmdMULTIPLAYER = 4,
        cmdOPTIONS = 5,
        cmdEXIT = 7,
        cmdRESUME = 9,
        cmdTUTORIAL = 10,
        cmdCREDITS = 11,
        cmdSKIRMISH = 12,
    };
    static constexpr int32_t ROW_HEIGHT = 42;
    // The rows close up to this height so that the column ends above the makers' mark, whose
    // picture stands this far above the bottom with its top rows clear (the column may end in them).
    static constexpr int32_t MIN_ROW_HEIGHT = 30;
    static constexpr int32_t MAKERS_MARK_Y = -140;
    static constexpr int32_t MAKERS_MARK_CLEAR_TOP = 12;
    static constexpr int32_t FIRST_ROW_Y = 133;
    static constexpr int32_t COLUMN_X = -800;

    // The column's row height for that many rows on a screen of that height: ROW_HEIGHT when the
    // rows fit above the makers' mark, else as much as they can have, but not below MIN_ROW_HEIGHT.
    static int32_t GetRowHeight(int32_t nRows, int32_t nScreenHeight);

    ~CMainMenuScreen() override;

    void Create(CMenuManager* pManager) override;
    // Keeps the top frame above everything else of the screen.
    void Update() override;
    // Resumes the running single-player game; nothing without one.
    void OnEscape() override;
    void OnButton(CGUIButtonWindow* pButton) override;

    CGUIButtonWindow* m_pLogoButton = nullptr; // null when the manager has no logo animation
    CGUIStaticSpriteWindow* m_pTopFrame = nullptr;

private:
    void Resume();
};

// Starts a single-player game in the area from the menu (bCampaign: the campaign's global script
// runs it, else the area's own). False, with the menu kept and the failure box shown, when the video
// settings cannot be applied. On success the game state takes over at the next frame; the menu state,
// its manager and the calling screen live on until then.
bool StartMenuGame(std::string_view strArea, bool bCampaign);
