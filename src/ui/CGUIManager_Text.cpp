// The interface manager's text: one run of text, text blocks broken into lines, and the shadowed,
// outlined and centred forms.

#include "core/CStringTable.h"
#include "core/CoreServices.h"
#include "ui/CGUIManager.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// The end of the colour block that opens at nOpen: the index of its closing code, or the text's
// length when it is not closed (the block then runs to the end and nothing past it is read).
size_t FindColorBlockEnd(std::u16string_view strText, size_t nOpen)
{
    const size_t nClose = strText.find(gtcCOLOR, nOpen + 1);
    return nClose == std::u16string_view::npos ? strText.size() : nClose;
}

// The colour after the block strText[nOpen + 1, nEnd): "R,G,B" with any single non-digit between
// the numbers replaces up to three colour bytes; alpha stays.
uint32_t ApplyColorBlock(std::u16string_view strText, size_t nOpen, size_t nEnd, uint32_t dwColor)
{
    int nNumber = 0;
    size_t i = nOpen + 1;
    while (i < nEnd && nNumber < 3)
    {
        uint32_t nValue = 0;
        bool bDigits = false;
        for (; i < nEnd && strText[i] >= u'0' && strText[i] <= u'9'; ++i)
        {
            nValue = std::min<uint32_t>(nValue * 10 + (strText[i] - u'0'), 255);
            bDigits = true;
        }
        if (bDigits)
        {
            const int nShift = 16 - 8 * nNumber;
            dwColor = (dwColor & ~(0xFFu << nShift)) | (nValue << nShift);
            ++nNumber;
        }
        ++i; // the separator
    }
    return dwColor;
}

// A hyphen or dash that ends a word part: a line may be cut after it.
bool IsBreakAfter(char16_t c)
{
    return c == u'-' || c == 0x2010 || c == 0x2013 || c == 0x2014;
}

bool IsLayoutCode(char16_t c)
{
    return c == gtcCENTER || c == gtcLEFT || c == gtcRIGHT || c == gtcJUSTIFY || c == gtcTOOLTIP;
}

// Punctuation that must not start a line alone.
bool IsClosingPunctuation(char16_t c)
{
    switch (c)
    {
    case u'.':
    case u',':
    case u'!':
    case u'?':
    case u':':
    case u';':
    case 0x3001:
    case 0x3002:
    case 0xFF01:
    case 0xFF1F:
    case 0xFF0C:
    case 0xFF0E:
    case 0xFF1A:
    case 0xFF1B:
    case 0x2026:
    case 0xFF65:
        return true;
    default:
        return false;
    }
}

std::string_view TextLanguage()
{
    if (g_pStringTable != nullptr)
        return g_pStringTable->GetLanguage().GetView();
    return {};
}
} // namespace

void CGUIManager::DrawTextLine(int32_t nX, int32_t nY, std::u16string_view strText, const CGUIFont& font,
                               uint32_t dwColor, int32_t nJustifyWidth, bool bIgnoreColors,
                               uint32_t* pdwColor)
{
    if (strText.empty())
        return;
    float fPenY = static_cast<float>(nY + font.GetLineDistance() / 2);
    int32_t nPenX = nX;
    int32_t nSpaceExtra = 0;
    float fCharExtra = 0.0f;
    if (nJustifyWidth > 0)
    {
        const int32_t nSpare = nJustifyWidth - font.MeasureText(strText).m_nWidth;
        if (nSpare > 0)
        {
            // The spare width goes to what is drawn: the spaces, then the glyphs (not the codes or
            // the colour blocks, which take no room), so the run ends at the justify width.
            int32_t nSpaces = 0, nGlyphs = 0;
            for (size_t i = 0; i < strText.size(); ++i)
            {
                const char16_t c = strText[i];
                if (c == gtcCOLOR)
                    i = FindColorBlockEnd(strText, i);
                else if (c == u' ')
                    ++nSpaces;
                else if (c != gtcNEWLINE && !IsLayoutCode(c))
                    ++nGlyphs;
            }
            if (nSpaces > 0)
                nSpaceExtra = nSpare / nSpaces;
            if (nGlyphs > 0)
                fCharExtra = static_cast<float>(nSpare - nSpaceExtra * nSpaces) / static_cast<float>(nGlyphs);
        }
    }
    uint32_t dwCurrent = pdwColor != nullptr ? *pdwColor : dwColor;
    float fExtraSum = 0.0f;
    int32_t nExtraRounded = 0;
    int32_t nTallest = 0;
    // Glyph quads go out in batches that each fit the vertex ring, however long the run.
    const size_t nLength = strText.size();
    size_t i = 0;
    while (i < nLength)
    {
        const uint32_t nBatch = static_cast<uint32_t>(std::min<size_t>(nLength - i, MAX_GLYPHS_PER_DRAW));
        uint32_t nFirst = 0;
        SGUIVertex* pVertices = LockVertices(4 * nBatch, &nFirst);
        if (pVertices == nullptr)
            break;
        uint32_t nQuads = 0;
        for (; i < nLength && nQuads < nBatch; ++i)
        {
            const char16_t c = strText[i];
            if (IsLayoutCode(c))
                continue;
            if (c == gtcCOLOR)
            {
                const size_t nEnd = FindColorBlockEnd(strText, i);
                if (!bIgnoreColors)
                    dwCurrent = nEnd == i + 1 ? dwColor : ApplyColorBlock(strText, i, nEnd, dwCurrent);
                i = nEnd;
                continue;
            }
            if (c == u' ')
            {
                nPenX += font.GetSpaceWidth() + nSpaceExtra;
                continue;
            }
            if (c == gtcNEWLINE)
            {
                nPenX = nX;
                fPenY += static_cast<float>(nTallest + font.GetLineDistance());
                nTallest = 0;
                continue;
            }
            fExtraSum += fCharExtra;
            const int32_t nRounded = static_cast<int32_t>(std::lround(fExtraSum));
            nPenX += nRounded - nExtraRounded;
            nExtraRounded = nRounded;
            const CGUIFont::SGlyphSize& size = font.GetGlyphSize(c);
            // A font without any glyph has no sizes to draw with.
            if (font.HasDefault())
            {
                const CGUIFont::SGlyphUV& uv = font.GetGlyphUV(c);
                const float fX0 = static_cast<float>(nPenX) - 0.5f, fY0 = fPenY - 0.5f;
                WriteQuad(pVertices + 4 * nQuads, fX0, fY0, fX0 + static_cast<float>(size.m_nWidth),
                          fY0 + static_cast<float>(size.m_nHeight), uv.m_fU1, uv.m_fV1, uv.m_fU2, uv.m_fV2,
                          dwCurrent);
                ++nQuads;
                nPenX += size.m_nWidth + font.GetCharDistance();
                nTallest = std::max(nTallest, size.m_nHeight);
            }
        }
        UnlockAndDraw(font.GetTexture(), pVertices, nFirst, 4 * nBatch, nQuads);
    }
    if (pdwColor != nullptr)
        *pdwColor = dwCurrent;
}

void CGUIManager::DrawWrappedText(const SRect& rcScreen, std::u16string_view strText, const CGUIFont& font,
                                  uint32_t dwColor, int32_t nMode, int32_t* pnHeight, bool bIgnoreColors,
                                  std::vector<SGUITextSpan>* pLines)
{
    const int32_t nWidth = rcScreen.GetWidth();
    const float fTolerance = GetBreakTolerance(TextLanguage());
    const int32_t nSpace = font.GetSpaceWidth();
    bool bFits = false;
    if (nMode == gtmJUSTIFY)
    {
        bFits = FitsWithoutBreaks(rcScreen, strText, font, bIgnoreColors);
        if (bFits)
            nMode = gtmLEFT;
    }
    const auto indentFor = [&](int32_t nForMode, bool bParagraphStart)
    { return nForMode == gtmJUSTIFY && !bFits && bParagraphStart ? 3 * nSpace : 0; };

    // A place the line may be cut after: the text index, the width and height up to it, and the
    // length the line buffer had there (everything before the index was appended by then).
    struct SCandidate
    {
        int64_t m_nIndex;
        int32_t m_nWidth;
        int32_t m_nHeight;
        size_t m_nCut;
    };
    int32_t nY = 0;
    std::u16string strLine;
    strLine.reserve(256);
    bool bParagraphStart = true;
    int32_t nIndent = indentFor(nMode, true);
    int32_t nCurrent = nIndent;
    int32_t nLineHeight = 0;
    SCandidate candidate = {-1, nIndent, 0, 0};
    bool bLineStart = true;
    int64_t nLineBegin = 0; // text index where the current line started
    uint32_t dwCurrent = dwColor;
    const int64_t nLength = static_cast<int64_t>(strText.size());
    const auto append = [&](char16_t c)
    {
        if (strLine.size() < MAX_WRAP_LINE)
            strLine.push_back(c);
    };

    for (int64_t i = 0; i <= nLength; ++i)
    {
        const bool bEnd = i == nLength;
        const char16_t c = bEnd ? char16_t(0) : strText[static_cast<size_t>(i)];
        if (!bEnd && (c == gtcCENTER || c == gtcLEFT || c == gtcRIGHT || c == gtcJUSTIFY))
        {
            nMode = c == gtcCENTER  ? gtmCENTER
                    : c == gtcLEFT  ? gtmLEFT
                    : c == gtcRIGHT ? gtmRIGHT
                                    : gtmJUSTIFY;
            nIndent = c == gtcJUSTIFY && !bFits ? 3 * nSpace : 0;
            nCurrent = nIndent;
            candidate.m_nWidth = nIndent;
            bLineStart = true;
            continue;
        }
        if (!bEnd && c == gtcCOLOR)
        {
            const int64_t nEnd = static_cast<int64_t>(FindColorBlockEnd(strText, static_cast<size_t>(i)));
            // Copied whole or not at all, so the line never holds half a block.
            const size_t nBlock = static_cast<size_t>(std::min(nEnd, nLength - 1) - i + 1);
            if (strLine.size() + nBlock <= MAX_WRAP_LINE)
                strLine.append(strText.substr(static_cast<size_t>(i), nBlock));
            // An unclosed block ends at the text's end, which must still close the last line.
            i = std::min(nEnd, nLength - 1);
            continue;
        }
        if (!bEnd && c == gtcTOOLTIP)
            continue;
        if (!bEnd && c == gtcTAB)
        {
            const int32_t nAdvance = font.GetTabAdvance(font.MeasureText(strLine).m_nWidth);
            for (int32_t n = nSpace > 0 ? nAdvance / nSpace : 0; n > 0; --n)
                append(u' ');
            // The spaces take room on the line: counted, the text after them still wraps at the
            // block's edge instead of running past it.
            nCurrent += nAdvance;
            bLineStart = false;
            nMode = gtmLEFT;
            continue;
        }
        const bool bNewLine = !bEnd && c == gtcNEWLINE;
        if (bEnd || bNewLine || c == u' ')
            candidate = {i - 1, nCurrent != 0 ? nCurrent : nSpace,
                         nLineHeight != 0 ? nLineHeight : font.GetMaxHeight(), strLine.size()};
        // The character measured alone, as MeasureText would (with its trailing line distance).
        int32_t nCharWidth = 0, nCharHeight = 0;
        if (c == u' ')
            nCharWidth = nSpace;
        else if (bNewLine)
            nCharHeight = font.GetLineDistance();
        else if (!bEnd)
        {
            const CGUIFont::SGlyphSize& size = font.GetGlyphSize(c);
            nCharWidth = size.m_nWidth + font.GetCharDistance();
            nCharHeight = size.m_nHeight > 0 ? size.m_nHeight + font.GetLineDistance() : 0;
        }
        bool bBreak = bEnd || bNewLine || nCurrent + nCharWidth > nWidth;
        if (!bBreak && i + 1 < nLength)
        {
            const char16_t next = strText[static_cast<size_t>(i + 1)];
            bBreak = IsClosingPunctuation(next) &&
                     nCurrent + nCharWidth + font.GetGlyphSize(next).m_nWidth > nWidth;
        }
        // A character that does not fit even an empty line goes on one of its own: otherwise it
        // would break the same empty line for ever.
        if (bBreak && !bEnd && !bNewLine && strLine.empty())
            bBreak = false;
        if (!bBreak)
        {
            if (c != u' ' || !bLineStart)
            {
                append(c);
                nLineHeight = std::max(nLineHeight, nCharHeight);
                nCurrent += nCharWidth;
                bLineStart = false;
                // A hyphenated word may go on after its hyphen on the next line.
                if (IsBreakAfter(c) && strLine.size() > 1)
                    candidate = {i, nCurrent, nLineHeight, strLine.size()};
            }
            continue;
        }
        if (strLine.empty())
        {
            if (!bEnd && i + 1 < nLength && strText[static_cast<size_t>(i + 1)] != gtcNEWLINE)
                nY += candidate.m_nHeight;
        }
        else
        {
            const int64_t nInLine = static_cast<int64_t>(strLine.size());
            const bool bCandidate = candidate.m_nIndex >= nLineBegin && candidate.m_nIndex < i &&
                                    (fTolerance >= 1.0f || static_cast<float>(i - candidate.m_nIndex) <=
                                                               fTolerance * static_cast<float>(nInLine));
            if (!bCandidate)
                candidate = {i - 1, nCurrent, nLineHeight, strLine.size()};
            // The line is the buffer up to and including the character at the cut.
            const std::u16string_view line(strLine.data(), candidate.m_nCut);
            int32_t nOffset = 0;
            if (nMode == gtmRIGHT)
                nOffset = nWidth - candidate.m_nWidth;
            else if (nMode == gtmCENTER)
                nOffset = nWidth / 2 - candidate.m_nWidth / 2;
            else if (nMode == gtmJUSTIFY)
                nOffset = nIndent;
            if (pLines != nullptr)
                pLines->push_back(
                    {static_cast<size_t>(nLineBegin), static_cast<size_t>(candidate.m_nIndex + 1)});
            if (pnHeight == nullptr)
            {
                const bool bWrapped = !bEnd && !bNewLine;
                DrawTextLine(rcScreen.m_nLeft + nOffset, rcScreen.m_nTop + nY, line, font, dwColor,
                             nMode == gtmJUSTIFY && bWrapped ? nWidth - nOffset : 0, bIgnoreColors,
                             &dwCurrent);
            }
            if (!bEnd && !bNewLine)
                i = candidate.m_nIndex; // scanning resumes after the cut
            nY += candidate.m_nHeight;
        }
        strLine.clear();
        nLineHeight = 0;
        bParagraphStart = bNewLine;
        nIndent = indentFor(nMode, bParagraphStart);
        nCurrent = nIndent;
        candidate = {-1, nIndent, 0, 0};
        bLineStart = true;
        nLineBegin = i + 1;
    }
    if (pnHeight != nullptr)
        *pnHeight = nY;
}

bool CGUIManager::FitsWithoutBreaks(const SRect& rcScreen, std::u16string_view strText, const CGUIFont& font,
                                    bool bIgnoreColors)
{
    // Every line ends where the text breaks it (or ends): none was cut for width. Heights would not
    // tell, as the layout gives an empty line a whole line's height and MeasureText does not.
    std::vector<SGUITextSpan> aLines;
    int32_t nBlockHeight = 0;
    DrawWrappedText(rcScreen, strText, font, 0, gtmLEFT, &nBlockHeight, bIgnoreColors, &aLines);
    return std::all_of(aLines.begin(), aLines.end(),
                       [&](const SGUITextSpan& line)
                       { return line.m_nEnd >= strText.size() || strText[line.m_nEnd] == gtcNEWLINE; });
}

void CGUIManager::DrawTextBlock(const SRect& rcScreen, std::u16string_view strText, const CGUIFont& font,
                                uint32_t dwColor, int32_t nMode, bool bShadow, bool bOutline,
                                bool bIgnoreColors)
{
    constexpr uint32_t BLACK = 0xFF000000u;
    if (bOutline)
    {
        // The nine copies have one width, so they share one layout decision, made once here.
        if (nMode == gtmJUSTIFY && FitsWithoutBreaks(rcScreen, strText, font, true))
            nMode = gtmLEFT;
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
            {
                if (dx == 0 && dy == 0)
                    continue;
                const SRect rc = {rcScreen.m_nLeft + dx, rcScreen.m_nTop + dy, rcScreen.m_nRight + dx,
                                  rcScreen.m_nBottom + dy};
                DrawWrappedText(rc, strText, font, BLACK, nMode, nullptr, true);
            }
        DrawWrappedText(rcScreen, strText, font, dwColor, nMode, nullptr, true);
        return;
    }
    if (bShadow)
    {
        const SRect rc = {rcScreen.m_nLeft + 1, rcScreen.m_nTop + 1, rcScreen.m_nRight + 1,
                          rcScreen.m_nBottom + 1};
        DrawWrappedText(rc, strText, font, BLACK, nMode, nullptr, true);
    }
    DrawWrappedText(rcScreen, strText, font, dwColor, nMode, nullptr, bIgnoreColors);
}

void CGUIManager::DrawText(const SRect& rcScreen, std::u16string_view strText, const CGUIFont& font,
                           uint32_t dwColor, bool bShadow, bool bOutline, bool bIgnoreColors)
{
    DrawTextBlock(rcScreen, strText, font, dwColor, gtmJUSTIFY, bShadow, bOutline, bIgnoreColors);
}

bool CGUIManager::DrawWideTextCentered(const SRect& rcScreen, std::u16string_view strText,
                                       const CGUIFont& font, uint32_t dwColor, bool bShadow, bool bOutline,
                                       bool bIgnoreColors)
{
    if (font.MeasureText(strText, true).m_nWidth <= rcScreen.GetWidth() || rcScreen.GetWidth() <= 0)
        return false;
    // Broken into lines within the rectangle, each centred, and the block centred as one line is
    // (without the last line's distance below it).
    int32_t nHeight = 0;
    DrawWrappedText(rcScreen, strText, font, dwColor, gtmCENTER, &nHeight, bIgnoreColors);
    nHeight = std::max(nHeight - font.GetLineDistance(), 0);
    const SRect rc = {rcScreen.m_nLeft, (rcScreen.m_nTop + rcScreen.m_nBottom) / 2 - nHeight / 2,
                      rcScreen.m_nRight, rcScreen.m_nBottom};
    DrawTextBlock(rc, strText, font, dwColor, gtmCENTER, bShadow, bOutline, bIgnoreColors);
    return true;
}

void CGUIManager::DrawTextCentered(const SRect& rcScreen, std::u16string_view strText, const CGUIFont& font,
                                   uint32_t dwColor, bool bShadow, bool bOutline, bool bIgnoreColors)
{
    if (DrawWideTextCentered(rcScreen, strText, font, dwColor, bShadow, bOutline, bIgnoreColors))
        return;
    const SGUITextSize size = font.MeasureText(strText, true);
    const SRect rc = {(rcScreen.m_nLeft + rcScreen.m_nRight) / 2 - size.m_nWidth / 2,
                      (rcScreen.m_nTop + rcScreen.m_nBottom) / 2 - size.m_nHeight / 2, rcScreen.m_nRight,
                      rcScreen.m_nBottom};
    DrawTextBlock(rc, strText, font, dwColor, gtmLEFT, bShadow, bOutline, bIgnoreColors);
}

void CGUIManager::DrawTextCenteredOrLeft(const SRect& rcScreen, std::u16string_view strText,
                                         const CGUIFont& font, uint32_t dwColor, bool bShadow, bool bOutline,
                                         bool bIgnoreColors)
{
    if (DrawWideTextCentered(rcScreen, strText, font, dwColor, bShadow, bOutline, bIgnoreColors))
        return;
    const SGUITextSize size = font.MeasureText(strText, true);
    SRect rc = {(rcScreen.m_nLeft + rcScreen.m_nRight) / 2 - size.m_nWidth / 2,
                (rcScreen.m_nTop + rcScreen.m_nBottom) / 2 - size.m_nHeight / 2, rcScreen.m_nRight,
                rcScreen.m_nBottom};
    if (!strText.empty() && strText[0] == gtcCENTER)
        rc.m_nLeft = rcScreen.m_nLeft;
    DrawText(rc, strText, font, dwColor, bShadow, bOutline, bIgnoreColors);
}
