/*
 * Draws the team and resource lines, then lets the chiefs draw below them. A running y coordinate
 * links the calls: each chief gets the line to start on and returns the one from which the next is
 * spaced.
 */
#include "core/GameSession.h"
#include "players/AIDebugText.h"
#include "players/CAIGeneral.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"

#include <cstdio>

int CAIGeneral::DrawDebugInfo(int x, int y)
{
    D3DWrapper* pWrapper = g_pD3DWrapper;
    // Without a wrapper y comes back unchanged, so no space is taken up.
    if (pWrapper == nullptr)
        return y;
    const uint32_t dwColour = GetPlayerColor(GetPlayerSlot(m_nPlayer));
    char szText[96];
    pWrapper->BeginDebugDraw();
    std::snprintf(szText, sizeof(szText), "Team: %d; ", m_nPlayer);
    AIDebugText::Draw(*pWrapper, x, y, dwColour, szText);
    std::snprintf(szText, sizeof(szText), "Wood: %d; Stone: %d; Iron: %d; ", GetResource(1), GetResource(2),
                  GetResource(3));
    AIDebugText::Draw(*pWrapper, x, y + 15, dwColour, szText);
    // The chiefs draw through their own (virtual) lines: defence first, then build and resources.
    static const int s_anOrder[] = {cnDEFENDCHIEF, cnBUILDCHIEF, cnLUMBERCHIEF, cnSTONECHIEF, cnIRONCHIEF};
    // Text lines are 15 apart, so this leaves the one at y + 30 blank.
    int nLine = y + 45;
    for (int i = 0; i < CHIEF_COUNT; ++i)
    {
        nLine = GetChief(s_anOrder[i])->DrawDebugInfo(x, nLine);
        if (i + 1 < CHIEF_COUNT)
            nLine += 15;
    }
    pWrapper->EndDebugDraw();
    return nLine + 15;
}
