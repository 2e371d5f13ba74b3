#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

class CTextTreeNode;
class IDirect3DTexture9;

// Control codes inside displayed text.
enum EGUITextCode : char16_t
{
    gtcCOLOR = 1,    // opens and closes a colour block "R,G,B" (two in a row: the base colour)
    gtcCENTER = 7,   // following lines centred
    gtcLEFT = 8,     // following lines left-aligned
    gtcTAB = 9,      // to the next tab stop (every TAB_SPACES space widths)
    gtcNEWLINE = 10, // line break
    gtcRIGHT = 11,   // following lines right-aligned
    gtcJUSTIFY = 12, // following lines justified, the first line of a paragraph indented
    gtcTOOLTIP = 13, // separates the parts of a tooltip text; draws nothing
};

// The width and height of a measured text, in pixels.
struct SGUITextSize
{
    int32_t m_nWidth;
    int32_t m_nHeight;
};

// One line of a wrapped text block: the text's characters [m_nBegin, m_nEnd), the codes within
// and a space dropped at the line's start included.
struct SGUITextSpan
{
    size_t m_nBegin;
    size_t m_nEnd;
};

// A bitmap font: a glyph rectangle of one texture for every 16-bit character code. Codes without
// a glyph of their own draw as the first glyph ever set. The tables live on the heap (about 1.6 MB
// a font); a font is never copied.
class CGUIFont
{
public:
    static constexpr int32_t CODES = 65536;
    static constexpr int32_t TAB_SPACES = 15;
    // Numbers in a font document above this are refused.
    static constexpr uint32_t MAX_DOCUMENT_NUMBER = 65535;

    struct SGlyphUV
    {
        float m_fU1, m_fV1, m_fU2, m_fV2;
    };
    struct SGlyphSize
    {
        int32_t m_nWidth, m_nHeight;
    };

    CGUIFont();
    ~CGUIFont();
    CGUIFont(const CGUIFont&) = delete;
    CGUIFont& operator=(const CGUIFont&) = delete;

    // Takes the texture by name from the graphics wrapper (none without a wrapper), sets the space
    // width and clears every glyph.
    void Init(const char* pszTexture, int32_t nSpaceWidth);
    // The same with a texture the caller holds (one more reference is taken; null allowed).
    void Init(IDirect3DTexture9* pTexture, int32_t nSpaceWidth);
    // The glyph of a code: the pixel rectangle (right and bottom outside) of the texture's level 0.
    // The first glyph set is written to every code. False (and nothing changes) for an empty or
    // reversed rectangle, one outside the texture, or a font without a texture.
    bool SetGlyph(char16_t code, uint32_t nX1, uint32_t nY1, uint32_t nX2, uint32_t nY2);
    // Searches the documents in order for a block "Font" of that name (any letter case) with the
    // language among its "Language" values and loads the first one that is sound; false when none
    // matches (the font stays as it was). Bad "Char" blocks are skipped with one log line each; a
    // block with a number above MAX_DOCUMENT_NUMBER is refused whole and the search goes on.
    bool Load(std::string_view strName, std::string_view strLanguage, const CTextTreeNode* const* apDocuments,
              int32_t nDocuments);
    // Clears everything back to the constructed state and lets the texture go.
    void Clear();

    // True for the space, else whether the code has a glyph of its own.
    bool HasGlyph(char16_t code) const;
    // The text's width and height with its control codes (an unclosed colour block ends the text):
    // every line adds its tallest glyph and the line distance, the last line's distance only
    // without bNoTrailingDistance.
    SGUITextSize MeasureText(std::u16string_view strText, bool bNoTrailingDistance = false) const;
    // The advance of a tab that starts at nLineWidth: to the next multiple of TAB_SPACES space
    // widths; 0 with a space width of 0.
    int32_t GetTabAdvance(int32_t nLineWidth) const;

    const SGlyphUV& GetGlyphUV(char16_t code) const { return m_pGlyphUV[code]; }
    // (-1, -1) for a code never set while no glyph exists.
    const SGlyphSize& GetGlyphSize(char16_t code) const { return m_pGlyphSize[code]; }
    IDirect3DTexture9* GetTexture() const { return m_pTexture; }
    bool HasDefault() const { return m_bHasDefault; }
    int32_t GetMaxWidth() const { return m_nMaxWidth; }
    // The default line height.
    int32_t GetMaxHeight() const { return m_nMaxHeight; }
    int32_t GetSpaceWidth() const { return m_nSpaceWidth; }
    int32_t GetLineDistance() const { return m_nLineDistance; }
    int32_t GetCharDistance() const { return m_nCharDistance; }
    void SetLineDistance(int32_t nDistance) { m_nLineDistance = nDistance; }
    void SetCharDistance(int32_t nDistance) { m_nCharDistance = nDistance; }

private:
    // Loads one "Font" block; false when the block is refused (the font is then unchanged).
    bool LoadBlock(const CTextTreeNode& font, std::string_view strName);
    // Init; with bFillGlyphs false the coordinate and size tables are left for the first glyph.
    void InitTables(IDirect3DTexture9* pTexture, int32_t nSpaceWidth, bool bFillGlyphs);
    // Coordinates 0 and sizes (-1, -1) for every code.
    void ClearGlyphs();

    std::unique_ptr<SGlyphUV[]> m_pGlyphUV;
    std::unique_ptr<SGlyphSize[]> m_pGlyphSize;
    std::unique_ptr<uint8_t[]> m_pHasGlyph;
    IDirect3DTexture9* m_pTexture = nullptr;
    uint32_t m_nTextureWidth = 0;
    uint32_t m_nTextureHeight = 0;
    int32_t m_nMaxWidth = 0;
    int32_t m_nMaxHeight = 0;
    int32_t m_nSpaceWidth = 0;
    int32_t m_nLineDistance = 0;
    int32_t m_nCharDistance = 0;
    bool m_bHasDefault = false;
};
