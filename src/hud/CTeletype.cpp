/*
 * Keeps a short queue of timed text lines, draws them as a column and stores them in saved games.
 * AddLine stamps each line with the game time, Update drops those that have run out, and Draw
 * takes rectangles and colours from PlaceLines, which works out a line's flash from its age. Now
 * and CurrentArea supply the clock and the area's name and can be redirected through two function
 * pointers. A line's colour is worked out anew on every draw, so it follows the current area when
 * that changes.
 */
#include "hud/CTeletype.h"

#include "audio/AudioServices.h"
#include "audio/CSoundManager.h"
#include "core/AppHost.h"
#include "core/CBinaryFile.h"
#include "core/CStr.h"
#include "platform/TextCodePage.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "script/CArea.h"
#include "script/CGlobalWorld.h"
#include "script/ScriptServices.h"
#include "ui/CGUIFont.h"
#include "ui/CGUIManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace
{
double RunningGameTime()
{
    const CStateClock* pState = GetRunningState();
    return pState != nullptr ? pState->GetGameTime() : 0.0;
}

std::string CurrentAreaName()
{
    const CGlobalWorld* pMap = g_pGlobalWorld;
    return pMap != nullptr && pMap->m_pCurrentArea != nullptr ? pMap->m_pCurrentArea->GetName()
                                                              : std::string();
}

// Cuts to at most nMax units, never between the two halves of a surrogate pair.
void CutOnCharacter(std::u16string& str, size_t nMax)
{
    if (str.size() <= nMax)
        return;
    size_t nEnd = nMax;
    // A high surrogate in the last kept place would lose its other half, so it goes too: with nMax
    // 1000 and one at index 999, 999 units stay.
    if (nEnd > 0 && str[nEnd - 1] >= 0xD800 && str[nEnd - 1] <= 0xDBFF)
        --nEnd;
    str.resize(nEnd);
}

// Each channel moved toward 255 by the fraction.
uint32_t TowardWhite(uint32_t dwColor, double dFraction)
{
    uint32_t dwResult = 0;
    // Treats the alpha byte like the colours. The fraction is dropped at the end: a channel of 100
    // moved by 0.5 gives 177.5, stored as 177.
    for (int nShift = 0; nShift < 32; nShift += 8)
    {
        const double dChannel = static_cast<double>((dwColor >> nShift) & 0xFFu);
        const double dMoved = dChannel + (255.0 - dChannel) * dFraction;
        dwResult |= static_cast<uint32_t>(std::clamp(dMoved, 0.0, 255.0)) << nShift;
    }
    return dwResult;
}

bool WriteWide(CBinaryFile& file, const std::u16string& str)
{
    const int32_t nCount = static_cast<int32_t>(str.size());
    return file.WriteInt(nCount) && (nCount == 0 || file.Write(str.data(), str.size() * 2));
}

bool ReadWide(CBinaryFile& file, std::u16string& str, int32_t nMaximum)
{
    int32_t nCount = 0;
    // The count is checked against the maximum before the string is sized by it, so a damaged file
    // cannot ask for a huge buffer.
    if (!file.ReadCount(nCount, nMaximum, 2))
        return false;
    str.assign(static_cast<size_t>(nCount), u'\0');
    return nCount == 0 || file.Read(str.data(), static_cast<size_t>(nCount) * 2);
}

// The fewest bytes a saved line takes: its markers, times, text and speaker counts and values.
constexpr int64_t SAVED_LINE_BYTES = 4 + 8 + 4 + 8 + 4 + 12 + 4;
} // namespace

CTeletype::CTeletype() = default;
CTeletype::~CTeletype() = default;

double CTeletype::Now() const
{
    return m_pfnGameTime != nullptr ? m_pfnGameTime() : RunningGameTime();
}

std::string CTeletype::CurrentArea() const
{
    return m_pfnCurrentArea != nullptr ? m_pfnCurrentArea() : CurrentAreaName();
}

std::u16string CTeletype::FormatLine(const std::u16string& strText, const std::string& strSpeaker)
{
    std::u16string strLine;
    if (!strSpeaker.empty())
    {
        strLine = Platform::NarrowToWide(strSpeaker);
        strLine += u": ";
    }
    // Only as much of the text is taken as can be kept.
    if (strLine.size() < MAX_TEXT)
        strLine.append(strText, 0, MAX_TEXT - strLine.size() + 1);
    // The append above takes one unit more than fits: CutOnCharacter returns early at exactly
    // MAX_TEXT units, and a pair split at the end would then stay split.
    CutOnCharacter(strLine, MAX_TEXT);
    return strLine;
}

std::u16string CTeletype::ComposeChatLine(const std::string& strName, uint32_t dwColor,
                                          const std::u16string& strText)
{
    char szBlock[32];
    // Red, green and blue go in as decimal numbers and alpha is left out: 0xFF6464FF becomes
    // 100,100,255. The longest block is 13 characters, so the buffer has room.
    std::snprintf(szBlock, sizeof(szBlock), "\x01%u,%u,%u\x01", (dwColor >> 16) & 0xFFu,
                  (dwColor >> 8) & 0xFFu, dwColor & 0xFFu);
    std::u16string strLine(szBlock, szBlock + std::strlen(szBlock));
    for (char16_t c : Platform::NarrowToWide(strName))
        if (c >= 32)
            strLine += c;
    strLine += u"\x01\x01: ";
    for (char16_t c : strText)
        if (c >= 32)
            strLine += c;
    strLine += u'\n';
    return strLine;
}

void CTeletype::AddLine(const std::u16string& strText, const std::string& strSpeaker, double dDuration,
                        int32_t nValue1, int32_t nValue2, int32_t nValue3, bool bSilent)
{
    auto pLine = std::make_unique<SLine>();
    pLine->m_dStart = Now();
    pLine->m_strText = FormatLine(strText, strSpeaker);
    pLine->m_dDuration = dDuration;
    pLine->m_strSpeaker = strSpeaker;
    pLine->m_anValues[0] = nValue1;
    pLine->m_anValues[1] = nValue2;
    pLine->m_anValues[2] = nValue3;
    m_aLines.push_back(std::move(pLine));
    // Trimmed after the push, so the new line stays and the oldest goes. Only the pointers move;
    // the lines that remain keep their place in memory.
    while (m_aLines.size() > MAX_LINES)
        m_aLines.erase(m_aLines.begin());

    CSoundManager* pSounds = g_pSoundManager;
    if (bSilent || pSounds == nullptr)
        return;
    const D3DWrapper* pWrapper = g_pD3DWrapper;
    const float fWidth = pWrapper != nullptr ? static_cast<float>(pWrapper->m_nWidth) : 0.0f;
    pSounds->PlaySound2D(GetSoundName(strSpeaker), fWidth * 0.8f);
}

void CTeletype::Update()
{
    const double dNow = Now();
    // The end itself counts as over: a line added at 10 for 5 seconds goes once the clock reads
    // 15, and one with no duration goes at the next Update.
    std::erase_if(m_aLines, [dNow](const std::unique_ptr<SLine>& pLine)
                  { return pLine->m_dStart + pLine->m_dDuration <= dNow; });
}

void CTeletype::Clear()
{
    m_aLines.clear();
}

bool CTeletype::IsCurrentAreaSpeaker(const std::string& strSpeaker) const
{
    // With no current area an empty speaker matches too, so chat and notices then take the current
    // area's colour and sound.
    return CStr(strSpeaker.c_str()).EqualNoCase(CStr(CurrentArea().c_str()));
}

uint32_t CTeletype::GetLineColor(const std::string& strSpeaker, bool bHovered, double dAge) const
{
    uint32_t dwColor = 0;
    if (IsCurrentAreaSpeaker(strSpeaker))
        dwColor = bHovered ? m_dwCurrentHoverColor : m_dwCurrentColor;
    else
        dwColor = bHovered ? m_dwOtherHoverColor : m_dwOtherColor;
    // The negated test also sends an age that is not a number to the plain colour.
    if (!(dAge < FLASH_SECONDS))
        return dwColor;
    // A triangle wave of 0.3 s, full at the start, fading out over the last second and a half.
    const double f = dAge * 3.3333333;
    // Runs from 1 down to 0 and back within each period: 1 at age 0, 0 at 0.15, 1 again at 0.3.
    const double v = std::fabs(f - std::floor(f) - 0.5) * 2.0;
    // The fade joins the full part without a jump: (3 - 1.5) * 0.6666667 is 1, and at age 2.25 it
    // is half.
    const double g = dAge <= 1.5 ? 1.0 : (FLASH_SECONDS - dAge) * 0.6666667;
    return TowardWhite(dwColor, std::clamp(g * v, 0.0, 1.0));
}

std::vector<CTeletype::SPlacedLine> CTeletype::PlaceLines(const CGUIFont& font, int32_t nX, int32_t nY,
                                                          int32_t nMouseX, int32_t nMouseY) const
{
    std::vector<SPlacedLine> aPlaced;
    aPlaced.reserve(m_aLines.size());
    const double dNow = Now();
    bool bHoverTaken = false;
    for (size_t i = 0; i < m_aLines.size(); ++i)
    {
        const SLine& line = *m_aLines[i];
        const SGUITextSize size = font.MeasureText(line.m_strText);
        // Each line goes by its own height times its place, not by the heights above it.
        const int32_t nTop = nY + static_cast<int32_t>(i) * size.m_nHeight;
        const SRect rc{nX, nTop, nX + size.m_nWidth, nTop + size.m_nHeight};
        const bool bInside = nMouseX >= rc.m_nLeft && nMouseX <= rc.m_nRight && nMouseY >= rc.m_nTop &&
                             nMouseY <= rc.m_nBottom;
        // The edges belong to both neighbours, so a cursor on the shared row is inside two lines;
        // with a height of 20 and nY 0, that is y = 20. The first, older line takes the hover.
        const bool bHovered = bInside && !bHoverTaken;
        bHoverTaken = bHoverTaken || bHovered;
        aPlaced.push_back({rc, GetLineColor(line.m_strSpeaker, bHovered, dNow - line.m_dStart), bHovered});
    }
    return aPlaced;
}

void CTeletype::Draw(CGUIManager& gui, int32_t nX, int32_t nY, int32_t nMouseX, int32_t nMouseY) const
{
    if (m_aLines.empty())
        return;
    const CGUIFont* pFont = gui.FindFont("UI");
    if (pFont == nullptr)
        return;
    // PlaceLines returns one entry per line in the same order, so the index below fits both lists.
    const std::vector<SPlacedLine> aPlaced = PlaceLines(*pFont, nX, nY, nMouseX, nMouseY);
    for (size_t i = 0; i < aPlaced.size(); ++i)
        gui.DrawText(aPlaced[i].m_rc, m_aLines[i]->m_strText, *pFont, aPlaced[i].m_dwColor, false, true);
}

bool CTeletype::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (bSave)
    {
        // The order here is the file format and must match the load below. Only the other
        // speakers' colours are saved; the current area's pair is neither written nor read. The
        // first failed write ends the chain and makes the result false.
        bool bDone = file.WriteMarker("CTeletypeStart") && file.SaveLoadValue(m_dwOtherColor, true) &&
                     file.SaveLoadValue(m_dwOtherHoverColor, true) &&
                     file.WriteInt(static_cast<int32_t>(m_aLines.size()));
        for (size_t i = 0; bDone && i < m_aLines.size(); ++i)
        {
            SLine& line = *m_aLines[i];
            bDone = file.WriteMarker("CTeletypeLineStart") && file.SaveLoadValue(line.m_dStart, true) &&
                    WriteWide(file, line.m_strText) && file.SaveLoadValue(line.m_dDuration, true) &&
                    file.WriteStdString(line.m_strSpeaker) && file.SaveLoadValue(line.m_anValues, true) &&
                    file.WriteMarker("CTeletypeLineEnd");
        }
        return bDone && file.WriteMarker("CTeletypeEnd");
    }

    // Read aside: the lines and colours change only once the whole section checked out.
    uint32_t adwColors[2] = {0, 0};
    int32_t nCount = 0;
    if (!file.CheckMarker("CTeletypeStart") || !file.SaveLoadValue(adwColors, false) ||
        !file.ReadCount(nCount, static_cast<int32_t>(MAX_LINES), SAVED_LINE_BYTES))
        return false;
    std::vector<std::unique_ptr<SLine>> aLines;
    for (int32_t i = 0; i < nCount; ++i)
    {
        auto pLine = std::make_unique<SLine>();
        if (!file.CheckMarker("CTeletypeLineStart") || !file.SaveLoadValue(pLine->m_dStart, false) ||
            !ReadWide(file, pLine->m_strText, static_cast<int32_t>(MAX_TEXT)) ||
            !file.SaveLoadValue(pLine->m_dDuration, false))
            return false;
        // A time that is not a number (or whose end is none) would keep its line for ever.
        if (!std::isfinite(pLine->m_dStart) || !std::isfinite(pLine->m_dDuration) ||
            !std::isfinite(pLine->m_dStart + pLine->m_dDuration))
            return false;
        int32_t nSpeaker = 0;
        // Looks at the speaker's length, then seeks back so that ReadStdString meets it again. The
        // limit is thus checked before the string is read.
        const int64_t nAt = file.Tell();
        if (!file.ReadInt(nSpeaker) || nSpeaker < 0 || nSpeaker > MAX_SAVED_SPEAKER || !file.Seek(nAt) ||
            !file.ReadStdString(pLine->m_strSpeaker) || !file.SaveLoadValue(pLine->m_anValues, false) ||
            !file.CheckMarker("CTeletypeLineEnd"))
            return false;
        aLines.push_back(std::move(pLine));
    }
    if (!file.CheckMarker("CTeletypeEnd"))
        return false;
    m_dwOtherColor = adwColors[0];
    m_dwOtherHoverColor = adwColors[1];
    m_aLines = std::move(aLines);
    return true;
}
