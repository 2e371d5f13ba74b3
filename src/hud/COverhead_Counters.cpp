// The two counters a mission script puts on the panel: the living members of a set of units, or a
// player's units of some types, each shown as its caption followed by the number.

#include "hud/COverhead.h"

#include "core/LocalizedText.h"
#include "hud/CGameOverhead.h"
#include "players/CAIRivalManager.h"
#include "players/CGeneralProxy.h"
#include "things/CThingRegistry.h"
#include "ui/CGUIStaticTextWindow.h"
#include "units/CEntity.h"
#include "units/CEntityPtr.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <span>
#include <string>

namespace
{
std::u16string CaptionAndNumber(const std::u16string& strCaption, int32_t nNumber)
{
    std::u16string strText = strCaption;
    for (const char c : std::to_string(nNumber))
        strText += static_cast<char16_t>(c);
    return strText;
}

bool IsShown(const CGUIWindow* pWindow)
{
    return pWindow != nullptr && !pWindow->IsHidden();
}
} // namespace

void COverhead::SetGroupCounter(const std::vector<uint32_t>& aIds, const char* pszCaption)
{
    m_aCounterUnitTypes.clear();
    m_aCounterUnitTypes.shrink_to_fit();
    m_strCounterText = GetLocalizedText(pszCaption);
    CGameOverhead* pPart = GetGamePart();
    pPart->m_vecCounterUnits.RemoveAll();
    const CThingRegistry* pRegistry = g_GameTables.m_pThingRegistry;
    int32_t nCount = 0;
    for (const uint32_t dwId : aIds)
    {
        CEntity* pEntity =
            pRegistry != nullptr ? static_cast<CEntity*>(pRegistry->FindEntity(dwId)) : nullptr;
        if (pEntity == nullptr || EntityRefs::IsDeadOrDying(pEntity))
            continue;
        ++nCount;
        pPart->m_vecCounterUnits.Add(pEntity);
    }
    m_nCounterGroup = nCount;
    // The number comes with the next refresh; a set of no living units never gets one.
    if (m_pGroupCounterText != nullptr)
    {
        m_pGroupCounterText->SetText(m_strCounterText);
        m_pGroupCounterText->SetHidden(false);
    }
}

void COverhead::SetUnitsCounter(const std::vector<int32_t>& aTypes, int32_t nPlayer, const char* pszCaption)
{
    m_aCounterUnitTypes = aTypes;
    // The script's arguments: the type names, the player and the caption.
    m_nCounterArgs = static_cast<int32_t>(aTypes.size()) + 2;
    m_nCounterPlayer = nPlayer;
    m_strCounterText = GetLocalizedText(pszCaption);
    if (m_pUnitsCounterText != nullptr)
    {
        m_pUnitsCounterText->SetText(m_strCounterText);
        m_pUnitsCounterText->SetHidden(false);
    }
}

void COverhead::ClearCounters()
{
    m_aCounterUnitTypes.clear();
    m_aCounterUnitTypes.shrink_to_fit();
    if (m_pUnitsCounterText != nullptr)
        m_pUnitsCounterText->SetHidden(true);
    if (m_pGroupCounterText != nullptr)
        m_pGroupCounterText->SetHidden(true);
    GetGamePart()->m_vecCounterUnits.RemoveAll();
    m_nCounterGroup = 0;
    m_strCounterText.clear();
}

void COverhead::UpdateCounters()
{
    CEntityVector& units = GetGamePart()->m_vecCounterUnits;
    units.PurgeDead(true);
    if (IsShown(m_pGroupCounterText) && m_nCounterGroup != 0)
    {
        // Once the count reached 0 it stays there: the caption keeps showing the 0.
        m_nCounterGroup = units.GetSize();
        const std::u16string strText = CaptionAndNumber(m_strCounterText, m_nCounterGroup);
        if (strText != m_pGroupCounterText->GetTextRef())
            m_pGroupCounterText->SetText(strText);
        return;
    }
    if (IsShown(m_pUnitsCounterText) && !m_aCounterUnitTypes.empty())
    {
        // A saved game names the type count twice: the smaller one is read, so that a damaged file
        // never reads past the list.
        const size_t nTypes =
            std::min(static_cast<size_t>(std::max(m_nCounterArgs - 2, 0)), m_aCounterUnitTypes.size());
        const CGeneralProxy* pProxy = g_pWorld != nullptr && g_pWorld->m_pAIRivalManager != nullptr
                                          ? &g_pWorld->m_pAIRivalManager->GetGeneralProxy()
                                          : nullptr;
        if (pProxy != nullptr)
            m_nCounterGroup += pProxy->GetUnitsCountOfTypes(
                std::span<const int32_t>(m_aCounterUnitTypes.data(), nTypes), m_nCounterPlayer);
        const std::u16string strText = CaptionAndNumber(m_strCounterText, m_nCounterGroup);
        m_nCounterGroup = 0;
        if (strText != m_pUnitsCounterText->GetTextRef())
            m_pUnitsCounterText->SetText(strText);
        return;
    }
    if (IsShown(m_pUnitsCounterText) && m_aCounterUnitTypes.empty() && IsShown(m_pGroupCounterText))
        ClearCounters();
}
