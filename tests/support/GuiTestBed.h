#pragma once

// The interface tests' and benchmarks' set-up: the graphics tests' application on the null device
// (or OpenGL) with the sample texture pack and loose textures (the fonts' atlases), an interface manager
// made on it as the application's, a recorder of its locks and draws, and the fixture font: "UI"
// with the glyphs ?, a, b, c, d, each 8 x 12 in one white row of a 64 x 16 texture, space width 5,
// character distance 1 and line distance 4.

#include "platform/d3d9/D3D9Types.h"
#include "support/RenderTestApp.h"
#include "ui/CGUIManager.h"

#include <cstdint>
#include <string>
#include <vector>

class CTextTree;

// Every lock and draw of the interface manager, in order.
class CGuiDrawRecorder : public IGUIDrawObserver
{
public:
    struct SLock
    {
        uint32_t m_nFirst;
        uint32_t m_nCount;
        uint32_t m_dwFlags;
    };
    struct SDraw
    {
        IDirect3DTexture9* m_pTexture;
        uint32_t m_nFirst;
        std::vector<SGUIVertex> m_aVertices; // four a quad
    };

    void OnLock(uint32_t nFirst, uint32_t nCount, uint32_t dwFlags) override
    {
        m_aLocks.push_back({nFirst, nCount, dwFlags});
    }
    void OnDraw(IDirect3DTexture9* pTexture, uint32_t nFirst, const SGUIVertex* pVertices,
                uint32_t nQuads) override
    {
        m_aDraws.push_back({pTexture, nFirst, std::vector<SGUIVertex>(pVertices, pVertices + 4 * nQuads)});
    }
    void Clear()
    {
        m_aLocks.clear();
        m_aDraws.clear();
    }

    std::vector<SLock> m_aLocks;
    std::vector<SDraw> m_aDraws;
};

class CGuiTestBed : public CRenderTestApp
{
public:
    static constexpr const char* FIXTURE_TEXTURE = "Fixtures\\FontFixture.tga";

    // The manager gets its buffers, not its fonts: tests load what they need. The OpenGL device draws
    // into a hidden window of the size.
    explicit CGuiTestBed(bool bNullDevice = true, uint32_t nWidth = 800, uint32_t nHeight = 600);
    ~CGuiTestBed();

    CGUIManager& Manager() { return *m_pApp->m_pGUIManager; }
    D3DWrapper* Wrapper() const { return m_pApp->m_pD3DWrapper; }
    // A managed texture of the size and format, its level 0 from the bytes (rows of texels or of
    // 4 x 4 blocks, top first); the caller releases it. Null when it cannot be made.
    IDirect3DTexture9* MakeTexture(uint32_t nWidth, uint32_t nHeight, D3DFORMAT format,
                                   const std::vector<uint8_t>& aLevel0);
    // The fixture font's document text (with extra text inside its block, for tests that spoil it).
    static std::string FixtureFontDocument(const std::string& sExtra = std::string());
    // Opens a document of the given text from the run's folder; false when it does not parse.
    bool OpenDocument(const std::string& sText, CTextTree& document);
    // The fixture font loaded into the font; false when it could not be.
    bool LoadFixtureFont(CGUIFont& font);

    CGuiDrawRecorder m_Recorder;

private:
    int m_nDocuments = 0;
};
