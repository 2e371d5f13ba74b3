/*
 * Fills and reads the tables that hold one glyph rectangle per 16-bit code. Load walks the
 * documents to a block that matches in name and language; LoadBlock reads its numbers, resets the
 * state through InitTables and passes each character to SetGlyph. The texture has to be in place
 * before the first glyph, because SetGlyph checks and divides by its size. The first accepted
 * glyph is copied to all codes, so drawing and MeasureText index the tables without a fallback,
 * while m_pHasGlyph remembers which codes have a glyph of their own.
 */
#include "ui/CGUIFont.h"

#include "core/CTextTree.h"
#include "core/CTextTreeNode.h"
#include "platform/d3d9/D3D9.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace
{
// Folds only the letters A to Z; other bytes have to be identical. The sizes are compared first
// because this form of std::equal takes no end for b and would read past a shorter one.
bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y)
                      {
                          const auto lower = [](char c)
                          { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
                          return lower(x) == lower(y);
                      });
}

// A number of a font document: decimal digits (what follows them is not read), at most
// MAX_DOCUMENT_NUMBER; nDefault when the attribute is missing. False for anything else: a sign, no
// digits, or a value that would not fit the tables' pixel coordinates.
bool ReadNumber(const CTextTreeNode& node, const char* pszName, uint32_t nDefault, uint32_t& nValue)
{
    // The null default tells a missing attribute from one that is present but empty: the first
    // yields nDefault, the second has no digit and fails below.
    const char* p = node.GetString(pszName, 0, nullptr);
    if (p == nullptr)
    {
        nValue = nDefault;
        return true;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    // At least one digit is required here, so "-5" fails while "12px" gives 12.
    if (*p < '0' || *p > '9')
        return false;
    uint32_t n = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        n = n * 10 + static_cast<uint32_t>(*p - '0');
        // Tested after each digit, so n cannot overflow: it is at most 65535 before a step and at
        // most 655359 after it. "65536" is refused at its last digit.
        if (n > CGUIFont::MAX_DOCUMENT_NUMBER)
            return false;
    }
    nValue = n;
    return true;
}
} // namespace

// The empty parentheses zero the arrays, so a new font has sizes of (0, 0), unlike the (-1, -1)
// that Init leaves.
CGUIFont::CGUIFont()
    : m_pGlyphUV(new SGlyphUV[CODES]()), m_pGlyphSize(new SGlyphSize[CODES]()),
      m_pHasGlyph(new uint8_t[CODES]())
{
}

CGUIFont::~CGUIFont()
{
    if (m_pTexture != nullptr)
        m_pTexture->Release();
}

void CGUIFont::Clear()
{
    // The glyph fill is skipped since the next lines write zeros instead of its -1 sizes.
    // InitTables does not touch the two distances, so they are reset here.
    InitTables(nullptr, 0, false);
    std::fill_n(m_pGlyphUV.get(), CODES, SGlyphUV{0, 0, 0, 0});
    std::fill_n(m_pGlyphSize.get(), CODES, SGlyphSize{0, 0});
    m_nLineDistance = 0;
    m_nCharDistance = 0;
}

void CGUIFont::Init(const char* pszTexture, int32_t nSpaceWidth)
{
    IDirect3DTexture9* pTexture = nullptr;
    if (g_pD3DWrapper != nullptr && g_pD3DWrapper->m_pDevice != nullptr && pszTexture != nullptr)
        pTexture = g_pD3DWrapper->LoadTexture(pszTexture);
    Init(pTexture, nSpaceWidth);
    // InitTables has taken the font's own reference by now, so the one that came with loading is
    // given back.
    if (pTexture != nullptr)
        pTexture->Release();
}

void CGUIFont::Init(IDirect3DTexture9* pTexture, int32_t nSpaceWidth)
{
    InitTables(pTexture, nSpaceWidth, true);
}

void CGUIFont::InitTables(IDirect3DTexture9* pTexture, int32_t nSpaceWidth, bool bFillGlyphs)
{
    // The new texture gains its reference before the old one loses its own. In the other order,
    // passing the texture the font already holds could destroy it between the two calls.
    if (pTexture != nullptr)
        pTexture->AddRef();
    if (m_pTexture != nullptr)
        m_pTexture->Release();
    m_pTexture = pTexture;
    // The size stays 0 without a texture or when its description cannot be read, and SetGlyph then
    // refuses every glyph.
    m_nTextureWidth = m_nTextureHeight = 0;
    D3DSURFACE_DESC desc = {};
    if (m_pTexture != nullptr && SUCCEEDED(m_pTexture->GetLevelDesc(0, &desc)))
    {
        m_nTextureWidth = desc.Width;
        m_nTextureHeight = desc.Height;
    }
    m_nMaxWidth = m_nMaxHeight = 0;
    m_nSpaceWidth = nSpaceWidth;
    // Makes the next accepted glyph fill all codes again, which overwrites what an earlier font
    // left in the tables.
    m_bHasDefault = false;
    if (bFillGlyphs)
        ClearGlyphs();
    // Cleared whatever bFillGlyphs says, because the fill by the first glyph covers coordinates
    // and sizes but not these flags.
    std::fill_n(m_pHasGlyph.get(), CODES, uint8_t(0));
}

void CGUIFont::ClearGlyphs()
{
    std::fill_n(m_pGlyphUV.get(), CODES, SGlyphUV{0, 0, 0, 0});
    std::fill_n(m_pGlyphSize.get(), CODES, SGlyphSize{-1, -1});
}

bool CGUIFont::SetGlyph(char16_t code, uint32_t nX1, uint32_t nY1, uint32_t nX2, uint32_t nY2)
{
    // The coordinates divide by the texture's size, and a glyph outside it or without pixels
    // would draw garbage or nothing while taking room.
    if (m_nTextureWidth == 0 || m_nTextureHeight == 0 || nX2 <= nX1 || nY2 <= nY1 || nX2 > m_nTextureWidth ||
        nY2 > m_nTextureHeight)
        return false;
    const float fWidth = static_cast<float>(m_nTextureWidth);
    const float fHeight = static_cast<float>(m_nTextureHeight);
    // On a 256 by 256 texture the rectangle (16, 32) to (24, 48) gives U 0.0625 to 0.09375, V
    // 0.125 to 0.1875 and a size of 8 by 16.
    const SGlyphUV uv = {static_cast<float>(nX1) / fWidth, static_cast<float>(nY1) / fHeight,
                         static_cast<float>(nX2) / fWidth, static_cast<float>(nY2) / fHeight};
    const SGlyphSize size = {static_cast<int32_t>(nX2 - nX1), static_cast<int32_t>(nY2 - nY1)};
    if (!m_bHasDefault)
    {
        // The first glyph stands for every code without one of its own.
        std::fill_n(m_pGlyphUV.get(), CODES, uv);
        std::fill_n(m_pGlyphSize.get(), CODES, size);
        m_bHasDefault = true;
    }
    m_pGlyphUV[code] = uv;
    m_pGlyphSize[code] = size;
    m_pHasGlyph[code] = 1;
    // The maxima only grow: replacing the tallest glyph by a lower one leaves the line height as
    // it was until the next InitTables.
    m_nMaxWidth = std::max(m_nMaxWidth, size.m_nWidth);
    m_nMaxHeight = std::max(m_nMaxHeight, size.m_nHeight);
    return true;
}

bool CGUIFont::Load(std::string_view strName, std::string_view strLanguage,
                    const CTextTreeNode* const* apDocuments, int32_t nDocuments)
{
    for (int32_t d = 0; d < nDocuments; ++d)
    {
        const CTextTreeNode* pDocument = apDocuments[d];
        if (pDocument == nullptr)
            continue;
        for (int32_t f = 0;; ++f)
        {
            const CTextTreeNode* pFont = pDocument->GetChild("Font", f);
            if (pFont == nullptr)
                break;
            const char* pszName = pFont->GetString("Name", 0, "");
            if (!EqualNoCase(pszName, strName))
                continue;
            bool bLanguage = false;
            const int32_t nLanguages = pFont->GetCount("Language");
            for (int32_t l = 0; l < nLanguages && !bLanguage; ++l)
                bLanguage = EqualNoCase(pFont->GetString("Language", l, ""), strLanguage);
            // A refused block does not end the search. A block whose characters were all refused
            // still counts as loaded, so a caller that needs glyphs has to ask HasDefault as well.
            if (bLanguage && LoadBlock(*pFont, strName))
                return true;
        }
    }
    return false;
}

bool CGUIFont::LoadBlock(const CTextTreeNode& font, std::string_view strName)
{
    // A string_view need not end in a null character, which the %s of the log lines relies on.
    const std::string sName(strName);
    uint32_t nSpaceWidth = 0, nLineDistance = 0, nCharDistance = 0;
    // All three numbers are read into locals before any member changes; that is what leaves the
    // font untouched when the block is refused.
    if (!ReadNumber(font, "SpaceWidth", 0, nSpaceWidth) ||
        !ReadNumber(font, "LineDistance", 0, nLineDistance) ||
        !ReadNumber(font, "CharDistance", 0, nCharDistance))
    {
        std::fprintf(stderr, "Font \"%s\": a distance is not a number from 0 to %u; the block is refused\n",
                     sName.c_str(), MAX_DOCUMENT_NUMBER);
        return false;
    }
    IDirect3DTexture9* pTexture = nullptr;
    if (g_pD3DWrapper != nullptr && g_pD3DWrapper->m_pDevice != nullptr)
        pTexture = g_pD3DWrapper->LoadTexture(font.GetString("Texture", 0, ""));
    // The glyph tables are filled by the first glyph; only a block without any sound glyph needs
    // them cleared (below), which saves two passes over 1.5 MB for every font loaded.
    InitTables(pTexture, static_cast<int32_t>(nSpaceWidth), false);
    if (pTexture != nullptr)
        pTexture->Release();
    m_nLineDistance = static_cast<int32_t>(nLineDistance);
    m_nCharDistance = static_cast<int32_t>(nCharDistance);
    for (int32_t c = 0;; ++c)
    {
        const CTextTreeNode* pChar = font.GetChild("Char", c);
        if (pChar == nullptr)
            break;
        const char16_t* pszCode = pChar->GetStringW("Code", 0, u"");
        uint32_t anRect[4] = {};
        const char* const apszNames[4] = {"X1", "Y1", "X2", "Y2"};
        bool bNumbers = pszCode[0] != 0;
        // ReadNumber accepts a missing attribute and would return 0 for it, so presence is tested
        // separately: a rectangle has to name all four sides.
        for (int i = 0; i < 4 && bNumbers; ++i)
            bNumbers = pChar->GetString(apszNames[i], 0, nullptr) != nullptr &&
                       ReadNumber(*pChar, apszNames[i], 0, anRect[i]);
        // Only the first character of the code string is used. A bad entry is logged and the loop
        // goes on with the next.
        if (!bNumbers || !SetGlyph(pszCode[0], anRect[0], anRect[1], anRect[2], anRect[3]))
            std::fprintf(stderr, "Font \"%s\": character block %d has no code or a bad rectangle; skipped\n",
                         sName.c_str(), c);
    }
    // No glyph was accepted, so the tables may still hold those of the font loaded before.
    if (!m_bHasDefault)
        ClearGlyphs();
    return true;
}

bool CGUIFont::HasGlyph(char16_t code) const
{
    // A space advances by m_nSpaceWidth and needs no rectangle, so it counts as present even in an
    // empty font.
    return code == u' ' || m_pHasGlyph[code] != 0;
}

int32_t CGUIFont::GetTabAdvance(int32_t nLineWidth) const
{
    if (m_nSpaceWidth <= 0)
        return 0;
    const int32_t nStop = TAB_SPACES * m_nSpaceWidth;
    // With a space width of 4 the stops lie 60 apart. A line at 68 is 8 past a stop, or 2 spaces,
    // and advances 13 * 4 = 52 to 120; a line exactly on a stop advances a full 60.
    return (TAB_SPACES - (nLineWidth % nStop) / m_nSpaceWidth) * m_nSpaceWidth;
}

SGUITextSize CGUIFont::MeasureText(std::u16string_view strText, bool bNoTrailingDistance) const
{
    int32_t nLineWidth = 0, nLineHeight = 0, nWidest = 0, nHeight = 0;
    const size_t nLength = strText.size();
    for (size_t i = 0; i < nLength; ++i)
    {
        const char16_t c = strText[i];
        switch (c)
        {
        case gtcCOLOR:
        {
            // A colour block has no width; without its closing code it ends the text.
            const size_t nClose = strText.find(gtcCOLOR, i + 1);
            // Leaves i on the closing code, which the loop then steps over; without one, i is at
            // the length and the loop ends.
            i = nClose == std::u16string_view::npos ? nLength : nClose;
            break;
        }
        case gtcCENTER:
        case gtcLEFT:
        case gtcRIGHT:
        case gtcJUSTIFY:
        case gtcTOOLTIP:
            break;
        case u' ':
            nLineWidth += m_nSpaceWidth;
            break;
        case gtcTAB:
            nLineWidth += GetTabAdvance(nLineWidth);
            break;
        case gtcNEWLINE:
            nWidest = std::max(nWidest, nLineWidth);
            // A line's height comes from its glyphs alone, so an empty line adds just the line
            // distance. Lines of 10 and 12 with a distance of 2 give 12 + 12 = 24, or 26 with the
            // trailing distance.
            nHeight += m_nLineDistance + nLineHeight;
            nLineWidth = nLineHeight = 0;
            break;
        default:
        {
            const SGlyphSize& size = m_pGlyphSize[c];
            // The character distance follows the last glyph too: two glyphs of 8 with a distance
            // of 1 measure 18.
            nLineWidth += size.m_nWidth + m_nCharDistance;
            nLineHeight = std::max(nLineHeight, size.m_nHeight);
            break;
        }
        }
    }
    nWidest = std::max(nWidest, nLineWidth);
    nHeight += nLineHeight;
    if (!bNoTrailingDistance && nLineHeight > 0)
        nHeight += m_nLineDistance;
    return {nWidest, nHeight};
}
