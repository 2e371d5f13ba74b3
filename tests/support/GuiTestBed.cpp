/*
 * Builds a graphics test application with an interface manager on it, and makes textures,
 * documents and a font for tests. The constructor's order matters: the screen size goes into the
 * settings and any window is created before the device, and the manager follows the device. Font
 * loading runs from generated text through a file in the run's folder and a CTextTree into the
 * CGUIFont.
 */
#include "support/GuiTestBed.h"

#include "core/CSettings.h"
#include "core/CTextTree.h"
#include "platform/Window.h"
#include "platform/d3d9/D3D9.h"
#include "render/D3DWrapper.h"

#include <cstdio>
#include <cstring>

CGuiTestBed::CGuiTestBed(bool bNullDevice, uint32_t nWidth, uint32_t nHeight) : CRenderTestApp(bNullDevice)
{
    Settings().SetInt("Graphics/ScreenWidth", static_cast<int32_t>(nWidth));
    Settings().SetInt("Graphics/ScreenHeight", static_cast<int32_t>(nHeight));
    // Only the real device needs a window, and it must exist before CreateWrapper because that
    // device draws into it.
    if (!bNullDevice)
    {
        Platform::SWindowDesc desc;
        desc.m_sCaption = "interface";
        desc.m_nClientWidth = static_cast<int32_t>(nWidth);
        desc.m_nClientHeight = static_cast<int32_t>(nHeight);
        desc.m_bVisible = false;
        m_pApp->m_pWindow = new Platform::CWindow;
        m_pApp->m_pWindow->Create(desc);
    }
    // The device opens the sample pack and its loose folder ("Data\\Textures", the fonts' atlases).
    CreateWrapper();
    m_pApp->m_pGUIManager = new CGUIManager;
    m_pApp->m_pGUIManager->CreateBuffers();
    // Attached after CreateBuffers, so the recorder starts empty and holds only what happens from
    // here on.
    m_pApp->m_pGUIManager->SetDrawObserver(&m_Recorder);
}

CGuiTestBed::~CGuiTestBed()
{
    // This runs before m_Recorder and the base class are destroyed, so the manager goes while its
    // observer still exists. The null then leaves no dangling pointer for the base destructor.
    delete m_pApp->m_pGUIManager;
    m_pApp->m_pGUIManager = nullptr;
}

IDirect3DTexture9* CGuiTestBed::MakeTexture(uint32_t nWidth, uint32_t nHeight, D3DFORMAT format,
                                            const std::vector<uint8_t>& aLevel0)
{
    IDirect3DTexture9* pTexture = nullptr;
    if (FAILED(
            Wrapper()->m_pDevice->CreateTexture(nWidth, nHeight, 1, 0, format, D3DPOOL_MANAGED, &pTexture)))
        return nullptr;
    D3DLOCKED_RECT locked = {};
    if (SUCCEEDED(pTexture->LockRect(0, &locked, nullptr, 0)))
    {
        // The DXT formats store blocks of 4 x 4 texels, so one row of data covers four texel rows,
        // rounded up: a height of 10 gives (10 + 3) / 4 = 3 rows.
        const bool bBlocks = format == D3DFMT_DXT1 || format == D3DFMT_DXT3 || format == D3DFMT_DXT5;
        const uint32_t nRows = bBlocks ? (nHeight + 3) / 4 : nHeight;
        // The row size is derived from the data: 32 bytes of an 8 x 8 DXT1 level over 2 block rows
        // make 16 each. Rows are copied singly because the texture's Pitch may be larger. The data
        // must divide evenly by nRows, or its tail is not copied.
        const size_t nRowBytes = aLevel0.size() / nRows;
        for (uint32_t y = 0; y < nRows; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                        aLevel0.data() + y * nRowBytes, nRowBytes);
        pTexture->UnlockRect(0);
    }
    return pTexture;
}

std::string CGuiTestBed::FixtureFontDocument(const std::string& sExtra)
{
    std::string s =
        "Font\n{\n    Name = \"UI\"\n    Language = \"English\", \"Russian\"\n    SpaceWidth = 5\n"
        "    Texture = \"";
    s += FIXTURE_TEXTURE;
    s += "\"\n    LineDistance = 4\n    CharDistance = 1\n";
    const char acCodes[5] = {'?', 'a', 'b', 'c', 'd'};
    // Glyph i covers X from 8 * i to 8 * i + 8, so 'c' at i = 3 spans 24 to 32.
    for (int i = 0; i < 5; ++i)
        s += "    Char { Code = \"" + std::string(1, acCodes[i]) + "\"  X1 = \"" + std::to_string(8 * i) +
             "\"  Y1 = \"0\"  X2 = \"" + std::to_string(8 * i + 8) + "\"  Y2 = \"12\" }\n";
    s += sExtra;
    s += "}\n";
    return s;
}

bool CGuiTestBed::OpenDocument(const std::string& sText, CTextTree& document)
{
    // The counter gives each document its own file, Document0.dat first, so a later one does not
    // overwrite an earlier one. Binary mode below keeps the line ends as given.
    const std::string sPath = m_Folder / ("Document" + std::to_string(m_nDocuments++) + ".dat");
    FILE* f = std::fopen(sPath.c_str(), "wb");
    if (f == nullptr)
        return false;
    std::fwrite(sText.data(), 1, sText.size(), f);
    std::fclose(f);
    return document.Load(sPath.c_str(), CTextTree::ttREAD);
}

bool CGuiTestBed::LoadFixtureFont(CGUIFont& font)
{
    CTextTree document;
    if (!OpenDocument(FixtureFontDocument(), document))
        return false;
    const CTextTreeNode* apDocuments[1] = {&document};
    return font.Load("UI", "English", apDocuments, 1);
}
