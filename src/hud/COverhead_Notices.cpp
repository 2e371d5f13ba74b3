// The notices of the interface: the one shown around quick saves and loads (or their refusal in a
// game shared with other people), and the debug list of the data files being opened.

#include "hud/COverhead.h"

#include "core/AppHost.h"
#include "core/LocalizedText.h"
#include "platform/Timer.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "ui/CGUIStaticTextWindow.h"

#include <algorithm>

uint64_t COverhead::GetNoticeClock()
{
    // 64 bits of milliseconds: a stamp never wraps past the time it is compared with.
    return static_cast<uint64_t>(Platform::GetCounter() / (Platform::GetCounterFrequency() / 1000));
}

void COverhead::ShowQuickSaveText(bool bSave, bool bPending)
{
    if (m_pQuickSaveText == nullptr)
        return;
    static const char* const s_aapszKeys[2][2] = {{"QuickLoad", "PreQuickLoad"},
                                                  {"QuickSave", "PreQuickSave"}};
    m_pQuickSaveText->SetText(GetLocalizedText(s_aapszKeys[bSave ? 1 : 0][bPending ? 1 : 0]));
    m_pQuickSaveText->m_ptPos =
        GetLayoutPoint(bSave ? "QuickSaveLT" : "QuickLoadLT", SAnchoredPoint::apLEFT_TOP);
    m_pQuickSaveText->m_bShadow = true;
    m_pQuickSaveText->m_bOutline = false;
    m_pQuickSaveText->SetHidden(false);
    // A pending save may take a while to write; the written notice replaces it when it comes.
    const uint64_t nNow = m_pfnNoticeClock();
    m_nQuickSaveTime = bSave && bPending ? nNow + 10000 : nNow;
}

void COverhead::ShowSaveRefusedText()
{
    if (m_pQuickSaveText == nullptr)
        return;
    m_pQuickSaveText->SetText(GetLocalizedText("SaveRefused_NetworkGame"));
    m_pQuickSaveText->m_ptPos = GetLayoutPoint("QuickSaveLT", SAnchoredPoint::apLEFT_TOP);
    m_pQuickSaveText->m_bShadow = true;
    m_pQuickSaveText->m_bOutline = false;
    m_pQuickSaveText->SetHidden(false);
    // Hidden a second after the stamp: the refusal stays three seconds, long enough to be read.
    m_nQuickSaveTime = m_pfnNoticeClock() + 2000;
}

void COverhead::HideQuickSaveText()
{
    if (m_nQuickSaveTime == 0 || m_pfnNoticeClock() <= m_nQuickSaveTime + 1000)
        return;
    if (m_pQuickSaveText != nullptr)
        m_pQuickSaveText->SetHidden(true);
    m_nQuickSaveTime = 0;
}

void COverhead::LogFileOpen(const char* pszPath, int nKind)
{
    if (!m_bDrawFileOpenStatistics || pszPath == nullptr)
        return;
    // A program that opens files in a loop with the list on must not grow it without end; the
    // screen shows far fewer lines anyway.
    if (m_aFileOpenLines.size() >= MAX_FILE_OPEN_LINES)
        m_aFileOpenLines.erase(m_aFileOpenLines.begin());
    const CStateClock* pState = GetRunningState();
    const double dNow = pState != nullptr ? pState->GetGameTime() : 0.0;
    m_aFileOpenLines.push_back(SFileOpenLine{pszPath, dNow + 10.0, nKind});
}

uint32_t COverhead::GetFileOpenColor(int32_t nKind)
{
    switch (nKind)
    {
    case 0:
        return 0xFFFFFFFFu;
    case 1:
        return 0xFF00FF00u;
    case 2:
        return 0xFF0000FFu;
    default:
        return 0xFFFF00FFu;
    }
}

void COverhead::DrawFileOpenStatistics()
{
    if (!m_bDrawFileOpenStatistics)
    {
        m_aFileOpenLines.clear();
        return;
    }
    const CStateClock* pState = GetRunningState();
    const double dNow = pState != nullptr ? pState->GetGameTime() : 0.0;
    // The game time stands while the game is paused: the lines stay with it.
    std::erase_if(m_aFileOpenLines, [dNow](const SFileOpenLine& line) { return line.m_dExpiry <= dNow; });
    D3DWrapper* pWrapper = g_pD3DWrapper;
    if (pWrapper == nullptr)
        return;
    int32_t nY = 30;
    for (const SFileOpenLine& line : m_aFileOpenLines)
    {
        pWrapper->DrawDebugText(50, nY, GetFileOpenColor(line.m_nKind), line.m_strPath.c_str());
        nY += 10;
    }
}
