// Displayed text: any UTF-16 text with its control codes, measured, wrapped in the four modes at a
// width the input chooses, and drawn on the null device in each sample font; a lock past the vertex
// ring aborts.

#include "FuzzSupport.h"
#include "GuiFuzz.h"
#include "app/CApp.h"
#include "render/D3DWrapper.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    std::string sSeed(2, '\0');
    sSeed[0] = 120;
    sSeed.append(reinterpret_cast<const char*>(Fuzz::g_strSampleParagraph.data()),
                 Fuzz::g_strSampleParagraph.size() * sizeof(char16_t));
    Fuzz::AddSeed("sample-paragraph", sSeed);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CGUIManager& manager = Fuzz::GuiManager();
    if (nSize < 2)
        return 0;
    // The first two bytes: the block's width and the font.
    const int32_t nWidth = static_cast<int32_t>(pData[0]) * 4 - 20;
    const int32_t nFont = pData[1] % CGUIManager::FONT_COUNT;
    std::u16string strText((nSize - 2) / 2, u'\0');
    std::memcpy(strText.data(), pData + 2, strText.size() * sizeof(char16_t));
    const CGUIFont& font = manager.GetFont(nFont);
    (void)font.MeasureText(strText);
    (void)font.MeasureText(strText, true);
    IDirect3DDevice9* pDevice = Fuzz::App()->m_pD3DWrapper->m_pDevice;
    pDevice->BeginScene();
    manager.Begin2D();
    const SRect rc = {10, 10, 10 + nWidth, 400};
    for (int32_t nMode = gtmLEFT; nMode <= gtmJUSTIFY; ++nMode)
    {
        int32_t nHeight = 0;
        manager.DrawWrappedText(rc, strText, font, 0xFFFFFFFF, nMode, &nHeight);
        manager.DrawWrappedText(rc, strText, font, 0xFFFFFFFF, nMode);
    }
    manager.DrawTextLine(0, 0, strText, font, 0xFFFFFFFF, nWidth);
    manager.DrawText(rc, strText, font, 0xFFFFFFFF, true, true);
    manager.DrawTextCenteredOrLeft(rc, strText, font, 0xFFFFFFFF);
    manager.End2D();
    pDevice->EndScene();
    return 0;
}
