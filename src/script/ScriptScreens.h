#pragma once

// What the mission scripts show and say through the interface above them: pictures, texts, the
// loading screen's bar and frame, the message box, the ticker, the mission texts and the unit
// counters. The application fills g_pScriptScreens with an answer built on the interface's own
// windows; a null door is an absent interface (a test or a tool without one), and the callbacks
// then show nothing. Main thread only.
//
// Windows are the interface's: the scripts hold them by pointer and never look inside. A window
// a Create call answers comes with one reference, the caller's, which ReleaseWindow lets go.

#include <cstdint>
#include <string>
#include <vector>

class CGUIWindow;

class IScriptScreens
{
public:
    virtual ~IScriptScreens() = default;

    // The back buffer's size in pixels.
    virtual void GetScreenSize(int32_t& nWidth, int32_t& nHeight) = 0;

    // The part (left, top, right, bottom) of the picture at (x, y); bStretch covers the whole
    // screen with it.
    virtual CGUIWindow* CreateStaticSprite(int32_t x, int32_t y, const char* pszTexture, int32_t nLeft,
                                           int32_t nTop, int32_t nRight, int32_t nBottom, bool bStretch) = 0;
    // The text in the interface font (0 to 5) at (x, y); each flag centres it on that axis.
    virtual CGUIWindow* CreateStaticText(int32_t x, int32_t y, const std::u16string& strText, int32_t nFont,
                                         bool bCenterX, bool bCenterY) = 0;
    // The text's size in the interface font.
    virtual void MeasureText(const std::u16string& strText, int32_t nFont, int32_t& nWidth,
                             int32_t& nHeight) = 0;
    // The loading screen's bar: its background's part (left, top, right, bottom) and its fill's,
    // of one picture, at (x, y).
    virtual CGUIWindow* CreateProgressBar(int32_t x, int32_t y, const char* pszTexture, int32_t nWidth,
                                          int32_t nHeight) = 0;
    virtual float GetProgress(CGUIWindow* pWindow) = 0;
    virtual void SetProgress(CGUIWindow* pWindow, float fValue) = 0;
    // A picture fades in, or fades out and then destroys itself.
    virtual void FadeIn(CGUIWindow* pWindow, double dSeconds) = 0;
    virtual void FadeOut(CGUIWindow* pWindow, double dSeconds) = 0;
    virtual int32_t GetWindowType(CGUIWindow* pWindow) = 0;
    // Takes the window off the screen; the caller's reference stays until ReleaseWindow.
    virtual void DestroyWindow(CGUIWindow* pWindow) = 0;
    virtual void ReleaseWindow(CGUIWindow* pWindow) = 0;

    // Takes the waiting window messages and draws one frame of the interface at once (the world is
    // covered): a long step of a script shows its progress. The cursor shows the wait.
    virtual void DrawLoadingFrame() = 0;
    virtual void ShowWaitCursor() = 0;

    // Opens the message box (nothing while one is open); with bLoadLastSave its Yes loads the newest
    // saved game. Closing it raises the scripts' events.
    virtual void ShowMessageBox(const std::u16string& strTitle, const std::u16string& strText,
                                uint32_t dwFlags, bool bLoadLastSave) = 0;
    virtual void CloseMessageBox() = 0;

    // The in-game interface's parts; false when there is no in-game interface.
    virtual bool HasGameInterface() = 0;
    virtual void AddTeletypeLine(const std::u16string& strText, const std::string& strSpeaker,
                                 float fSeconds) = 0;
    virtual void SetMissionDescription(const std::u16string& strText) = 0;
    virtual void SetTutorialReminder(const std::u16string& strText) = 0;
    virtual void ClearCounters() = 0;
    // Counts the living units of the types (-1: an unknown name) of the player.
    virtual void SetUnitsCounter(const std::vector<int32_t>& aTypes, int32_t nPlayer,
                                 const char* pszCaption) = 0;
    // Counts which of the units (thing ids) still live.
    virtual void SetGroupCounter(const std::vector<uint32_t>& aIds, const char* pszCaption) = 0;
};

extern IScriptScreens* g_pScriptScreens;
