/*
 * Shows a caption and a live number as one text window. CountTypes and CountUnits each pick what
 * is counted, empty the other's list and call Update, which asks Count for the number and rebuilds
 * the text only when it differs from the one on display.
 */
#include "hud/CScriptCounter.h"

#include "core/LocalizedText.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "units/CEntity.h"
#include "units/CEntityPtr.h"
#include "world/CGameTables.h"
#include "world/CThingRegistry.h"
#include "world/CWorld.h"

#include <string>

void CScriptCounter::Create(CGUIWindow* pParent, const CGUIFont* pFont)
{
    SAnchoredPoint pt;
    pt.m_nX = -12;
    pt.m_nY = 40;
    pt.m_nAnchor = SAnchoredPoint::apRIGHT_TOP;
    CGUIStaticTextWindow::Create(pParent, pt, std::u16string(), pFont);
    m_bShadow = true;
    m_bMouseTransparent = true;
    m_nAlign = 2;
}

void CScriptCounter::CountTypes(const std::vector<int32_t>& aTypes, int32_t nPlayer, const char* pszCaption)
{
    m_aTypes = aTypes;
    m_aIds.clear();
    m_nPlayer = nPlayer;
    m_bByType = true;
    m_strCaption = GetLocalizedText(pszCaption);
    // Forgets the number on display, so the Update below sets the text again even when the new
    // count equals the old one and only the caption has changed.
    m_nShown = -1;
    Update(0.0f);
}

void CScriptCounter::CountUnits(const std::vector<uint32_t>& aIds, const char* pszCaption)
{
    m_aIds = aIds;
    m_aTypes.clear();
    m_bByType = false;
    m_strCaption = GetLocalizedText(pszCaption);
    m_nShown = -1;
    Update(0.0f);
}

int32_t CScriptCounter::Count() const
{
    int32_t nCount = 0;
    if (m_bByType)
    {
        // A missing world, rival manager or general makes the count 0 instead of failing.
        CAIRivalManager* pRivals = g_pWorld != nullptr ? g_pWorld->m_pAIRivalManager : nullptr;
        const CAIGeneral* pGeneral = pRivals != nullptr ? pRivals->GetGeneral(m_nPlayer) : nullptr;
        if (pGeneral != nullptr)
            for (const int32_t nType : m_aTypes)
                if (nType >= 0)
                    nCount += pGeneral->GetUnitsCountByType(nType, false);
        return nCount;
    }
    const CThingRegistry* pRegistry = g_GameTables.m_pThingRegistry;
    for (const uint32_t dwId : m_aIds)
    {
        const CEntity* pEntity =
            pRegistry != nullptr ? static_cast<const CEntity*>(pRegistry->FindEntity(dwId)) : nullptr;
        // An id the registry no longer finds counts as gone, and an id listed twice is counted
        // twice.
        if (pEntity != nullptr && !EntityRefs::IsDeadOrDying(pEntity))
            ++nCount;
    }
    return nCount;
}

void CScriptCounter::Update(float fSeconds)
{
    CGUIStaticTextWindow::Update(fSeconds);
    const int32_t nCount = Count();
    if (nCount == m_nShown)
        return;
    m_nShown = nCount;
    std::u16string strText = m_strCaption;
    if (!strText.empty())
        strText += u' ';
    // The digits are plain ASCII, so each char widens to one UTF-16 unit without a conversion.
    for (const char c : std::to_string(nCount))
        strText += static_cast<char16_t>(c);
    SetText(strText);
}
