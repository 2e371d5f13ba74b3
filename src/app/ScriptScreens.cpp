// The application's answer to what the mission scripts show: the interface's own windows (pictures,
// texts, the loading bar), its message box, the in-game interface's texts, the ticker and the
// counters, and the loading screen's immediate frame.

#include "app/ScriptScreens.h"

#include "app/CApp.h"
#include "control/CCursor.h"
#include "hud/CGameOverhead.h"
#include "hud/COverhead.h"
#include "hud/CTeletype.h"
#include "platform/Window.h"
#include "render/D3DWrapper.h"
#include "script/ScriptScreens.h"
#include "ui/CGUIDesktopWindow.h"
#include "ui/CGUIFont.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIProgressWindow.h"
#include "ui/CGUIStaticSpriteWindow.h"
#include "ui/CGUIStaticTextWindow.h"
#include "ui/CGUIWindow.h"
#include "ui/MessageBoxFlags.h"

namespace
{
// Carries each script request to the object behind g_pApp that can fulfil it: the window manager,
// the overhead, the cursor or the graphics wrapper. It holds no state of its own and looks these
// objects up at every call, so they may come and go between calls. Most requests do nothing when
// their target is absent. g_pApp itself must exist, as it is used without a test.
class CAppScriptScreens final : public IScriptScreens
{
public:
    void GetScreenSize(int32_t& nWidth, int32_t& nHeight) override
    {
        const D3DWrapper* pWrapper = g_pApp->m_pD3DWrapper;
        // A width of 0xFFFFFFFF marks a size that is not known yet. Width and height fall back
        // together, so a caller gets 800 by 600 and not a mix of a real and an assumed value.
        const bool bKnown = pWrapper != nullptr && pWrapper->m_nWidth != 0xFFFFFFFFu;
        nWidth = bKnown ? static_cast<int32_t>(pWrapper->m_nWidth) : 800;
        nHeight = bKnown ? static_cast<int32_t>(pWrapper->m_nHeight) : 600;
    }

    // Returns null when there is no window manager or no desktop to hang the picture on, so
    // callers must check the result. The four texture values are edges, not a position with a
    // size. With bStretch the given x and y are ignored and the picture starts at 0, 0.
    CGUIWindow* CreateStaticSprite(int32_t x, int32_t y, const char* pszTexture, int32_t nLeft, int32_t nTop,
                                   int32_t nRight, int32_t nBottom, bool bStretch) override
    {
        CGUIWindow* pRoot = Root();
        if (pRoot == nullptr)
            return nullptr;
        auto* pWindow = new CGUIStaticSpriteWindow;
        pWindow->Create(pRoot, At(bStretch ? 0 : x, bStretch ? 0 : y),
                        CSprite(pszTexture, nLeft, nTop, nRight, nBottom));
        if (bStretch)
        {
            // The size is read once, at creation. Both corners are measured from the top left, so
            // on a screen of 800 by 600 the lower right one is 800, 600.
            int32_t nWidth = 0, nHeight = 0;
            GetScreenSize(nWidth, nHeight);
            pWindow->m_bStretched = true;
            pWindow->m_ptBottomRight = At(nWidth, nHeight);
        }
        return pWindow;
    }

    CGUIWindow* CreateStaticText(int32_t x, int32_t y, const std::u16string& strText, int32_t nFont,
                                 bool bCenterX, bool bCenterY) override
    {
        CGUIWindow* pRoot = Root();
        if (pRoot == nullptr)
            return nullptr;
        auto* pWindow = new CGUIStaticTextWindow;
        // The window gets the address of the manager's font, not a new font made for it.
        pWindow->Create(pRoot, At(x, y), strText, &g_pApp->m_pGUIManager->GetFont(nFont));
        // Centring is set by flags after Create, while x and y are passed on unchanged.
        pWindow->m_bCenterX = bCenterX;
        pWindow->m_bCenterY = bCenterY;
        return pWindow;
    }

    void MeasureText(const std::u16string& strText, int32_t nFont, int32_t& nWidth, int32_t& nHeight) override
    {
        // Both results are set before the test, so without a window manager the caller reads 0 by
        // 0 and not leftover values.
        nWidth = nHeight = 0;
        if (g_pApp->m_pGUIManager == nullptr)
            return;
        const SGUITextSize size = g_pApp->m_pGUIManager->GetFont(nFont).MeasureText(strText);
        nWidth = size.m_nWidth;
        nHeight = size.m_nHeight;
    }

    // The texture must hold two bands of nHeight rows, one above the other. For a bar of 200 by 20
    // the background takes rows 0 to 20 and the fill rows 20 to 40, so the picture has to be at
    // least 40 high.
    CGUIWindow* CreateProgressBar(int32_t x, int32_t y, const char* pszTexture, int32_t nWidth,
                                  int32_t nHeight) override
    {
        CGUIWindow* pRoot = Root();
        if (pRoot == nullptr)
            return nullptr;
        auto* pWindow = new CGUIProgressWindow;
        // The background is the picture's upper band, the fill its lower one.
        pWindow->Create(pRoot, At(x, y), CSprite(pszTexture, 0, 0, nWidth, nHeight),
                        CSpriteAnimation(CSprite(pszTexture, 0, nHeight, nWidth, 2 * nHeight)), 1, 0, 5,
                        static_cast<uint32_t>(nWidth - 5), false, true);
        return pWindow;
    }

    float GetProgress(CGUIWindow* pWindow) override
    {
        // The type is tested before the cast because the scripts hold plain CGUIWindow pointers;
        // casting another kind of window to a progress window would be undefined. Other windows
        // report 0. The pointer must not be null, here and in the calls below that take a window.
        return pWindow->GetType() == GWT_PROGRESS
                   ? static_cast<CGUIProgressWindow*>(pWindow)->GetBar().GetFraction()
                   : 0.0f;
    }
    void SetProgress(CGUIWindow* pWindow, float fValue) override
    {
        if (pWindow->GetType() == GWT_PROGRESS)
            static_cast<CGUIProgressWindow*>(pWindow)->GetBar().SetFraction(fValue);
    }
    void FadeIn(CGUIWindow* pWindow, double dSeconds) override
    {
        // Fading exists here for sprite windows alone; a request for another type is ignored.
        if (pWindow->GetType() == GWT_STATIC_SPRITE)
            static_cast<CGUIStaticSpriteWindow*>(pWindow)->FadeIn(dSeconds);
    }
    void FadeOut(CGUIWindow* pWindow, double dSeconds) override
    {
        if (pWindow->GetType() == GWT_STATIC_SPRITE)
            static_cast<CGUIStaticSpriteWindow*>(pWindow)->FadeOut(dSeconds);
    }
    int32_t GetWindowType(CGUIWindow* pWindow) override { return pWindow->GetType(); }
    void DestroyWindow(CGUIWindow* pWindow) override { pWindow->Destroy(); }
    void ReleaseWindow(CGUIWindow* pWindow) override { pWindow->Release(); }

    void DrawLoadingFrame() override
    {
        // The window's messages are taken so that the system sees the program answer; the keys and
        // the mouse reached the input devices in the pump, and a close waits for the loop.
        if (Platform::CWindow* pWindow = g_pApp->m_pWindow)
        {
            Platform::SWindowMessage msg = {};
            // The loop empties the whole queue before drawing. A quit or close message only
            // records the request, and the frame is still drawn.
            while (pWindow->PeekMessage(msg))
                if (msg.m_nMessage == Platform::WM_QUIT || msg.m_nMessage == Platform::WM_CLOSE)
                    g_pApp->RequestClose();
        }
        D3DWrapper* pWrapper = g_pApp->m_pD3DWrapper;
        CGUIManager* pManager = g_pApp->m_pGUIManager;
        // BeginFrame stands last in the test, so it runs only when both objects exist. When it
        // fails, the function leaves without EndFrame, which belongs to a begun frame.
        if (pWrapper == nullptr || pManager == nullptr || !pWrapper->BeginFrame())
            return;
        // The overhead is updated before Render so that this frame shows its present state.
        if (g_pApp->m_pOverhead != nullptr)
            g_pApp->m_pOverhead->Update();
        pManager->Render();
        pWrapper->EndFrame(true);
        if (CCursor* pCursor = g_pApp->m_pCursor)
        {
            // An open message box needs an answer, so the cursor keeps following the mouse;
            // otherwise the wait cursor shows that loading goes on.
            if (pManager->m_pMessageBox != nullptr)
            {
                pCursor->Update();
                pCursor->ApplyHardwareCursor();
            }
            else
                pCursor->ShowWait();
        }
    }
    void ShowWaitCursor() override
    {
        if (g_pApp->m_pCursor != nullptr)
            g_pApp->m_pCursor->ShowWait();
    }

    void ShowMessageBox(const std::u16string& strTitle, const std::u16string& strText, uint32_t dwFlags,
                        bool bLoadLastSave) override
    {
        // The callback is passed only when the box offers to load the last save; otherwise it is
        // null and no code of this class runs on the answer.
        if (g_pApp->m_pGUIManager != nullptr)
            g_pApp->m_pGUIManager->ShowMessageBox(strTitle, strText, dwFlags,
                                                  bLoadLastSave ? LoadLastSaveBoxCallback : nullptr, 0);
    }
    void CloseMessageBox() override
    {
        if (g_pApp->m_pGUIManager != nullptr)
            g_pApp->m_pGUIManager->CloseMessageBox();
    }

    bool HasGameInterface() override
    {
        // Both levels are needed: the overhead can exist while its game part does not.
        return g_pApp->m_pOverhead != nullptr && g_pApp->m_pOverhead->m_pGameOverhead != nullptr;
    }
    void AddTeletypeLine(const std::u16string& strText, const std::string& strSpeaker,
                         float fSeconds) override
    {
        const COverhead* pOverhead = g_pApp->m_pOverhead;
        CGameOverhead* pGamePart = pOverhead != nullptr ? pOverhead->m_pGameOverhead : nullptr;
        // The line is dropped silently when the overhead, its game part or the teletype is absent.
        if (pGamePart != nullptr && pGamePart->GetTeletype() != nullptr)
            pGamePart->GetTeletype()->AddLine(strText, strSpeaker, fSeconds);
    }
    void SetMissionDescription(const std::u16string& strText) override
    {
        // The overhead must exist here and in SetTutorialReminder; a true answer from
        // HasGameInterface ensures that.
        g_pApp->m_pOverhead->SetMissionDescription(strText);
    }
    void SetTutorialReminder(const std::u16string& strText) override
    {
        g_pApp->m_pOverhead->SetTutorialReminder(strText);
    }
    void ClearCounters() override
    {
        if (g_pApp->m_pOverhead != nullptr)
            g_pApp->m_pOverhead->ClearCounters();
    }
    void SetUnitsCounter(const std::vector<int32_t>& aTypes, int32_t nPlayer, const char* pszCaption) override
    {
        if (g_pApp->m_pOverhead != nullptr)
            g_pApp->m_pOverhead->SetUnitsCounter(aTypes, nPlayer, pszCaption);
    }
    void SetGroupCounter(const std::vector<uint32_t>& aIds, const char* pszCaption) override
    {
        if (g_pApp->m_pOverhead != nullptr)
            g_pApp->m_pOverhead->SetGroupCounter(aIds, pszCaption);
    }

private:
    // The desktop is the parent of the windows created here; null tells the Create methods to give
    // up.
    static CGUIWindow* Root()
    {
        CGUIManager* pManager = g_pApp->m_pGUIManager;
        return pManager != nullptr ? pManager->m_pDesktop : nullptr;
    }
    static SAnchoredPoint At(int32_t x, int32_t y)
    {
        SAnchoredPoint pt;
        pt.m_nX = x;
        pt.m_nY = y;
        // The anchor is fixed to the top left, so script coordinates count right and down from
        // that corner.
        pt.m_nAnchor = SAnchoredPoint::apLEFT_TOP;
        return pt;
    }
    // The box's Yes loads the newest saved game; either button closes it.
    static void LoadLastSaveBoxCallback(int32_t nCode, intptr_t)
    {
        if (g_pApp->m_pGUIManager != nullptr)
            g_pApp->m_pGUIManager->CloseMessageBox();
        // The load starts only after the box has been closed.
        if (nCode == mbcYES)
            g_pApp->LoadLatestSave();
    }
};

CAppScriptScreens* s_pScreens = nullptr;
} // namespace

void InstallScriptScreens()
{
    // The object is made on the first call and used again later, so a repeated install puts the
    // same one back into g_pScriptScreens.
    if (s_pScreens == nullptr)
        s_pScreens = new CAppScriptScreens;
    g_pScriptScreens = s_pScreens;
}
