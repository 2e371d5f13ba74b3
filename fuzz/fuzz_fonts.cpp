// Font documents: the bytes read as a font document (8-bit or UTF-16), each of the six interface
// fonts looked up in both languages, and the sample paragraph measured and wrapped in the font
// found.

#include "FuzzSupport.h"
#include "GuiFuzz.h"
#include "core/CTextTree.h"
#include "ui/CGUIFont.h"

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::AddSeed("sample-fonts", Fuzz::ReadFile("Data/Misc/Fonts.dat"));
    Fuzz::AddSeed("sample-fonts-unicode", Fuzz::ReadFile("Data/Misc/Fonts_Unicode.dat"));
    Fuzz::AddSeed(
        "small",
        std::string("Font { Name = \"UI\"  Language = \"English\"  SpaceWidth = \"0\"\n"
                    "  Texture = \"Fixtures\\FontFixture.tga\"\n"
                    "  Char { Code = \"?\"  X1 = \"0\"  Y1 = \"0\"  X2 = \"8\"  Y2 = \"12\" }\n"
                    "  Char { Code = \"a\"  X1 = \"8\"  Y1 = \"0\"  X2 = \"99999\"  Y2 = \"1\" }\n}\n"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CGUIManager& manager = Fuzz::GuiManager();
    const std::string sPath = Fuzz::WriteFile("fonts.dat", pData, nSize);
    CTextTree document;
    document.Load(sPath.c_str(), CTextTree::ttREAD); // a document that does not parse stays empty
    const CTextTreeNode* apDocuments[1] = {&document};
    static CGUIFont* s_pFont = new CGUIFont; // 1.6 MB of tables: made once
    for (const char* pszLanguage : {"English", "Russian"})
        for (const char* pszName : CGUIManager::s_apszFontNames)
        {
            // Cleared after use rather than before: a font not found costs no pass over the tables.
            if (!s_pFont->Load(pszName, pszLanguage, apDocuments, 1))
                continue;
            (void)s_pFont->MeasureText(Fuzz::g_strSampleParagraph);
            for (int32_t nMode = gtmLEFT; nMode <= gtmJUSTIFY; ++nMode)
            {
                int32_t nHeight = 0;
                manager.DrawWrappedText({0, 0, 300, 0}, Fuzz::g_strSampleParagraph, *s_pFont, 0xFFFFFFFF,
                                        nMode, &nHeight);
            }
            manager.DrawWrappedText({0, 0, 300, 0}, Fuzz::g_strSampleParagraph, *s_pFont, 0xFFFFFFFF,
                                    gtmJUSTIFY);
            s_pFont->Clear();
        }
    return 0;
}
