/*
 * Sets up the interface on the shared application for fuzzing, with a guard watching its vertex
 * buffer use. GuiManager makes the graphics device first and the interface manager on it second,
 * aborting if the device, the buffers or the default UI font is absent; later calls return the
 * same manager.
 */
#include "GuiFuzz.h"

#include "FuzzSupport.h"
#include "app/CApp.h"
#include "render/D3DWrapper.h"

#include <cstdio>
#include <cstdlib>

namespace Fuzz
{

namespace
{
// The ring holds MAX_VERTICES: any lock past it would write beyond the buffer.
class CLockGuard : public IGUIDrawObserver
{
public:
    void OnLock(uint32_t nFirst, uint32_t nCount, uint32_t) override
    {
        // A range ending exactly at MAX_VERTICES passes; an empty lock aborts as well.
        if (nCount == 0 || nFirst + nCount > CGUIManager::MAX_VERTICES)
        {
            std::fprintf(stderr, "interface lock of %u vertices at %u\n", nCount, nFirst);
            std::abort();
        }
    }
    void OnDraw(IDirect3DTexture9*, uint32_t nFirst, const SGUIVertex*, uint32_t nQuads) override
    {
        // Each quad takes four vertices, so 3 quads from vertex 8 end at 20.
        if (nFirst + 4 * nQuads > CGUIManager::MAX_VERTICES)
            std::abort();
    }
};
CLockGuard s_Guard;
} // namespace

// The literal is split because a \x escape takes in every hex digit after it: "\x01" joined to
// "255" would be read as one number.
const std::u16string g_strSampleParagraph =
    u"\x0C"
    u"The \x01"
    u"255,200,80\x01"
    u"northern gate\x01\x01 holds. Send word:\tsix carts of stone, "
    u"two of wood.\n\x07"
    u"Centred line\n\x0B"
    u"right, \x01"
    u"90;90;255\x01"
    u"blue\x01\x01 again.\n"
    u"\x0C"
    u"\x0414\x043E\x0440\x043E\x0433\x0430 \x043D\x0430 \x0441\x0435\x0432\x0435\x0440 "
    u"\x0441\x0432\x043E\x0431\x043E\x0434\x043D\x0430.";

CGUIManager& GuiManager()
{
    CApp* pApp = App();
    if (pApp->m_pD3DWrapper == nullptr)
    {
        pApp->m_pD3DWrapper = new D3DWrapper;
        if (!pApp->m_pD3DWrapper->CreateDevice(-1, -1))
            std::abort();
    }
    if (pApp->m_pGUIManager == nullptr)
    {
        pApp->m_pGUIManager = new CGUIManager;
        pApp->m_pGUIManager->Init();
        // Set after Init, so the guard sees only what follows it.
        pApp->m_pGUIManager->SetDrawObserver(&s_Guard);
        if (!pApp->m_pGUIManager->HasBuffers() ||
            !pApp->m_pGUIManager->GetFont(CGUIManager::gfUI).HasDefault())
            std::abort();
    }
    return *pApp->m_pGUIManager;
}

} // namespace Fuzz
