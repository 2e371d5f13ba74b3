#pragma once

// The window tests' set-up: an interface manager with its root (800 x 600 unless a test says
// otherwise) as the running one, a cursor the tests move, and the application clock in the tests'
// hands; with bDevice, an application with a null-device wrapper and the sample texture pack (for
// pictures, fonts and counted draws). Every global it replaces is put back.

#include "control/CCursor.h"
#include "core/CoreServices.h"
#include "platform/d3d9/D3D9.h"
#include "support/RenderTestApp.h"
#include "ui/CGUIDesktopWindow.h"
#include "ui/CGUIManager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class D3DWrapper;

namespace WindowTests
{

// A window of a fixed rectangle that takes the messages of the kinds in m_nTakes (a bit per kind;
// the mouse's only inside it) and records its updates, draws and the messages it took.
class CProbeWindow : public CGUIWindow
{
public:
    // Appends "<name>:<event>" to the log.
    CProbeWindow(std::vector<std::string>* pLog, std::string strName, const SRect& rc, CGUIWindow* pParent);
    ~CProbeWindow() override;

    void Update(float fSeconds) override;
    void Draw() override;
    bool OnMessage(int32_t nKind, SGUIMessage& msg) override;
    void GetRect(SAnchoredPoint& ptTopLeft, SAnchoredPoint& ptBottomRight) override;

    uint32_t m_nTakes = 0;
    // Runs in Update and in OnMessage, after the log line (tests destroy windows from there).
    std::function<void(CProbeWindow&)> m_OnUpdate;
    std::function<void(CProbeWindow&)> m_OnMessage;
    SAnchoredPoint m_ptBottomRight;
    // Counts destructor runs of every probe.
    static int32_t s_nDeleted;

private:
    std::vector<std::string>* m_pLog;
    std::string m_strName;
};

class CWindowTestBed
{
public:
    explicit CWindowTestBed(bool bDevice = false, int32_t nWidth = 800, int32_t nHeight = 600);
    ~CWindowTestBed();
    CWindowTestBed(const CWindowTestBed&) = delete;
    CWindowTestBed& operator=(const CWindowTestBed&) = delete;

    CGUIDesktopWindow& Root() { return *m_pManager->m_pDesktop; }
    // Moves the cursor, sets the clock forward by fSeconds and runs the manager's update with that
    // frame time.
    void Frame(float fSeconds, int32_t nX, int32_t nY);
    void SetTime(double dTime);
    bool Click(int32_t nX, int32_t nY, bool bDown);
    // An A8R8G8B8 managed texture whose texel alpha comes from the function (device only); the
    // caller releases it.
    IDirect3DTexture9* MakeTexture(uint32_t nWidth, uint32_t nHeight,
                                   const std::function<uint8_t(uint32_t, uint32_t)>& alphaAt);
    SD3DDeviceStats Stats() const;
    // The device's draw calls while the window draws (with its children) in a scene between Begin2D
    // and End2D.
    uint32_t CountDraws(CGUIWindow& window);

    std::unique_ptr<CRenderTestApp> m_pApp;
    D3DWrapper* m_pWrapper = nullptr;
    CGUIManager* m_pManager = nullptr;
    CCursor m_Cursor;

private:
    CGUIManager* m_pOldManager;
    CCursor* m_pOldCursor;
    SAppClock m_OldClock;
};

} // namespace WindowTests
