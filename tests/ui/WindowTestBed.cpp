/*
 * Builds a running interface around a test, drives it by hand and takes it down again, with a
 * window that logs what reaches it. The constructor saves the global manager, cursor and clock
 * before it installs its own, and the destructor puts them back once its manager is gone. In
 * between, a test steps time with Frame and sends button messages with Click, both of which reach
 * the windows through the manager. The texture and draw-count helpers need the device and answer
 * null or zero without one.
 */
#include "ui/WindowTestBed.h"

#include "app/CApp.h"
#include "control/ControlServices.h"
#include "render/D3DWrapper.h"
#include "ui/UIServices.h"

namespace WindowTests
{

// Nothing here sets it back to zero, so the count carries over from one test to the next unless a
// test resets it.
int32_t CProbeWindow::s_nDeleted = 0;

CProbeWindow::CProbeWindow(std::vector<std::string>* pLog, std::string strName, const SRect& rc,
                           CGUIWindow* pParent)
    : m_pLog(pLog), m_strName(std::move(strName))
{
    Attach(pParent, SAnchoredPoint{rc.m_nLeft, rc.m_nTop, SAnchoredPoint::apLEFT_TOP});
    // Both corners are measured from the parent's top left, so the probe keeps its size when the
    // parent is resized.
    m_ptBottomRight = SAnchoredPoint{rc.m_nRight, rc.m_nBottom, SAnchoredPoint::apLEFT_TOP};
}

CProbeWindow::~CProbeWindow()
{
    ++s_nDeleted;
}

void CProbeWindow::Update(float fSeconds)
{
    CGUIWindow::Update(fSeconds);
    if (m_pLog != nullptr)
        m_pLog->push_back(m_strName + ":update");
    // Last, because the callback may destroy this window and no member may be read after that.
    if (m_OnUpdate)
        m_OnUpdate(*this);
}

void CProbeWindow::Draw()
{
    if (m_pLog != nullptr)
        m_pLog->push_back(m_strName + ":draw");
}

bool CProbeWindow::OnMessage(int32_t nKind, SGUIMessage& msg)
{
    if (m_OnMessage)
        m_OnMessage(*this);
    const bool bPointed = nKind == GM_MOUSEMOVE || nKind == GM_BUTTON || nKind == GM_HITTEST;
    // With m_nTakes = 1u << GM_BUTTON, a button message inside the rectangle is taken and one
    // outside goes on to the base class. Kinds without a position skip the rectangle test. The
    // shift needs kinds from 0 to 31.
    if (((m_nTakes >> nKind) & 1u) != 0 && (!bPointed || GetScreenRect().Contains(msg.m_nX, msg.m_nY)))
    {
        if (m_pLog != nullptr)
            m_pLog->push_back(m_strName + ":" + std::to_string(nKind));
        if (nKind == GM_HITTEST)
            msg.m_pResult = this;
        return true;
    }
    return CGUIWindow::OnMessage(nKind, msg);
}

void CProbeWindow::GetRect(SAnchoredPoint& ptTopLeft, SAnchoredPoint& ptBottomRight)
{
    ptTopLeft = m_ptPos;
    ptBottomRight = m_ptBottomRight;
}

CWindowTestBed::CWindowTestBed(bool bDevice, int32_t nWidth, int32_t nHeight)
    : m_pOldManager(g_pGUIManager), m_pOldCursor(g_pCursor), m_OldClock(g_AppClock)
{
    CGUIWindow::ResetTooltipClock();
    g_AppClock = SAppClock{};
    if (bDevice)
    {
        m_pApp = std::make_unique<CRenderTestApp>();
        m_pWrapper = m_pApp->CreateWrapper();
        m_pWrapper->OpenTexturePack();
    }
    m_pManager = new CGUIManager;
    if (m_pWrapper != nullptr)
        m_pManager->CreateBuffers();
    m_pManager->InitWindows();
    m_pManager->m_pDesktop->SetSize(nWidth, nHeight);
    // The application deletes its manager with itself; without one the test bed does.
    if (m_pApp)
        m_pApp->m_pApp->m_pGUIManager = m_pManager;
    else
        g_pGUIManager = m_pManager;
    g_pCursor = &m_Cursor;
}

CWindowTestBed::~CWindowTestBed()
{
    // The application would delete the cursor it finds: it is the test bed's.
    g_pCursor = nullptr;
    if (m_pApp)
        m_pApp.reset(); // deletes the manager, then the wrapper
    else
        delete m_pManager;
    // Whatever the teardown did to these globals is overwritten here, so this has to follow it.
    g_pGUIManager = m_pOldManager;
    g_pCursor = m_pOldCursor;
    g_AppClock = m_OldClock;
    CGUIWindow::ResetTooltipClock();
}

void CWindowTestBed::Frame(float fSeconds, int32_t nX, int32_t nY)
{
    // Cursor and clock are set before the update, so the windows see this frame's values.
    m_Cursor.SetPosition(static_cast<float>(nX), static_cast<float>(nY));
    g_AppClock.dTime += fSeconds;
    g_AppClock.dFrameTime = fSeconds;
    m_pManager->Update();
}

void CWindowTestBed::SetTime(double dTime)
{
    g_AppClock.dTime = dTime;
}

bool CWindowTestBed::Click(int32_t nX, int32_t nY, bool bDown)
{
    SGUIMessage msg;
    msg.m_nX = nX;
    msg.m_nY = nY;
    msg.m_bDown = bDown ? 1 : 0;
    // The point travels in the message alone; the cursor stays where the last Frame put it.
    return m_pManager->SendMessage(GM_BUTTON, msg);
}

IDirect3DTexture9* CWindowTestBed::MakeTexture(uint32_t nWidth, uint32_t nHeight,
                                               const std::function<uint8_t(uint32_t, uint32_t)>& alphaAt)
{
    if (m_pWrapper == nullptr || m_pWrapper->m_pDevice == nullptr)
        return nullptr;
    IDirect3DTexture9* pTexture = nullptr;
    if (m_pWrapper->m_pDevice->CreateTexture(nWidth, nHeight, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                             &pTexture) != D3D_OK)
        return nullptr;
    D3DLOCKED_RECT locked = {};
    if (pTexture->LockRect(0, &locked, nullptr, 0) == D3D_OK)
    {
        for (uint32_t y = 0; y < nHeight; ++y)
        {
            // Rows are stepped in bytes by the pitch, which may be larger than four bytes times
            // the width.
            auto* pRow = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
            // White with the given alpha in the top byte: 0x80 gives 0x80FFFFFF.
            for (uint32_t x = 0; x < nWidth; ++x)
                pRow[x] = (uint32_t{alphaAt(x, y)} << 24) | 0x00FFFFFFu;
        }
        pTexture->UnlockRect(0);
    }
    return pTexture;
}

SD3DDeviceStats CWindowTestBed::Stats() const
{
    SD3DDeviceStats stats = {};
    if (m_pWrapper != nullptr && m_pWrapper->m_pDevice != nullptr)
        m_pWrapper->m_pDevice->GetStats(&stats);
    return stats;
}

uint32_t CWindowTestBed::CountDraws(CGUIWindow& window)
{
    if (m_pWrapper == nullptr || m_pWrapper->m_pDevice == nullptr)
        return 0;
    // The device's counter keeps running, so the result is a difference: 12 before and 15 after
    // make 3.
    const uint32_t nBefore = Stats().m_nDraws;
    m_pWrapper->m_pDevice->BeginScene();
    m_pManager->Begin2D();
    window.Render();
    m_pManager->End2D();
    m_pWrapper->m_pDevice->EndScene();
    return Stats().m_nDraws - nBefore;
}

} // namespace WindowTests
