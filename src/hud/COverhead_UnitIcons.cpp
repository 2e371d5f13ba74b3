// The small icons of selected units (the several-units frame's columns) and of a unit's passengers:
// each with its picture by type and kind, a health bar, experience stars and a tooltip; a press
// keeps that unit alone selected.

#include "hud/COverhead.h"

#include "control/CAIInputManager.h"
#include "core/LocalizedText.h"
#include "players/CAIRivalManager.h"
#include "things/CThingRegistry.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIProgressWindow.h"
#include "ui/CGUIStaticSpriteWindow.h"
#include "ui/CGUIStaticTextWindow.h"
#include "units/CEntity.h"
#include "units/CEntityVector.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr int32_t LT = SAnchoredPoint::apLEFT_TOP;
constexpr int32_t LB = SAnchoredPoint::apLEFT_BOTTOM;
constexpr const char* ICON_BAR_TEXTURE = "Overhead\\HealthbarIcon_AllRes.tga";
constexpr const char* STAR_TEXTURE = "Overhead\\Icon\\ExperienceStar.tga";
constexpr int32_t STAR_STEP = 10;

// The small icon of a type for the size class and kind (plain, explosive, ladder); false when the
// type has none.
bool GetSmallIcon(const SUnitDescription& type, int32_t nKind, int32_t nSizeClass, CSprite& sprite)
{
    static const int s_anKinds[3] = {ikSELECT, ikSELECT_MINE_ENGINEER, ikSELECT_LADDER_ENGINEER};
    return COverhead::GetTypePicture(type, s_anKinds[std::clamp(nKind, 0, 2)], nSizeClass, sprite);
}

void SetAllSprites(CGUIButtonWindow& button, const CSprite& sprite)
{
    button.SetSprites(sprite, CSpriteAnimation(sprite), CSpriteAnimation(sprite), CSpriteAnimation(sprite));
}

CEntity* FindById(uint32_t dwId)
{
    const CThingRegistry* pRegistry = g_GameTables.m_pThingRegistry;
    return pRegistry != nullptr ? dynamic_cast<CEntity*>(pRegistry->FindEntity(dwId)) : nullptr;
}

std::u16string KeyText(const char* pszFormat, const char* pszValue)
{
    char szKey[160];
    std::snprintf(szKey, sizeof(szKey), pszFormat, pszValue);
    return GetLocalizedText(szKey);
}
} // namespace

int32_t COverhead::GetIconKind(const CEntity& entity)
{
    if (entity.HasExplosive())
        return 1;
    return entity.HasLadder() ? 2 : 0;
}

std::vector<std::pair<int32_t, int32_t>>
COverhead::PlaceIconColumns(const std::vector<std::pair<int32_t, int32_t>>& aKeys, int32_t nIconWidth,
                            int32_t nIconHeight, int32_t nAvailWidth, int32_t nAvailHeight)
{
    // Spread n places over the room: a step of one icon while they fit, else as close as the room
    // needs, the last place at its far end.
    const auto Spread = [](int32_t nIndex, int32_t nCount, int32_t nStep, int32_t nAvail)
    {
        if (static_cast<int64_t>(nCount - 1) * nStep < nAvail)
            return nIndex * nStep;
        if (nCount <= 1)
            return 0;
        const int32_t q = nAvail / (nCount - 1);
        if (q > 0)
            return q * nIndex;
        return static_cast<int32_t>(static_cast<int64_t>(nIndex) * nAvail / (nCount - 1));
    };
    std::vector<std::pair<int32_t, int32_t>> aPlaces(aKeys.size());
    // The column of each entry and the size of each column; equal keys stand together.
    std::vector<int32_t> aColumnOf(aKeys.size()), aRowOf(aKeys.size()), aColumnSize;
    for (size_t i = 0; i < aKeys.size(); ++i)
    {
        if (i == 0 || aKeys[i] != aKeys[i - 1])
            aColumnSize.push_back(0);
        aColumnOf[i] = static_cast<int32_t>(aColumnSize.size()) - 1;
        aRowOf[i] = aColumnSize.back()++;
    }
    const int32_t nColumns = static_cast<int32_t>(aColumnSize.size());
    for (size_t i = 0; i < aKeys.size(); ++i)
        aPlaces[i] = {Spread(aColumnOf[i], nColumns, nIconWidth, nAvailWidth),
                      Spread(aRowOf[i], aColumnSize[aColumnOf[i]], nIconHeight, nAvailHeight)};
    return aPlaces;
}

bool COverhead::CreateUnitIcon(CEntity* pEntity, CGUIWindow* pParent, SUnitIcon& icon)
{
    const CUnitDescriptionManager* pTable = g_GameTables.m_pUnitDescriptions;
    const SUnitDescription* pType =
        pTable != nullptr && pEntity != nullptr ? pTable->GetDescription(pEntity->m_nType) : nullptr;
    CSprite sprite;
    if (pType == nullptr || pParent == nullptr || !GetSmallIcon(*pType, 0, m_nSizeClass, sprite))
        return false;
    icon = SUnitIcon();
    icon.m_pButton = new CGUIButtonWindow;
    icon.m_pButton->Create(pParent, SAnchoredPoint{0, 0, LB}, sprite, CSpriteAnimation(sprite),
                           CSpriteAnimation(sprite), CSpriteAnimation(sprite));
    icon.m_pButton->m_nUserID = static_cast<int32_t>(pEntity->m_dwId);
    icon.m_pHealthBar = new CGUIProgressWindow;
    icon.m_pHealthBar->Create(icon.m_pButton, GetLayoutPoint("HealthBarIconSelectLT", LT),
                              GetLayoutSprite("HealthBarIconSelectTex0", ICON_BAR_TEXTURE),
                              CSpriteAnimation(GetLayoutSprite("HealthBarIconSelectTex1", ICON_BAR_TEXTURE)),
                              CGUIProgressBar::MODE_HARD_EDGE, 0, 0,
                              static_cast<uint32_t>(std::max(sprite.m_nWidth - 1, 0)), false, false);
    icon.m_pHealthBar->m_bMouseTransparent = true;
    icon.m_dwEntityId = pEntity->m_dwId;
    icon.m_nShownType = pEntity->m_nType;
    icon.m_nShownKind = 0;
    UpdateSelectedUnitIcon(icon, pEntity->m_dwId != 0 ? pEntity : nullptr);
    return true;
}

void COverhead::ReleaseUnitIcon(SUnitIcon& icon)
{
    if (icon.m_pButton != nullptr)
    {
        icon.m_pButton->RemoveClickHandler(this, &COverhead::OnSelectedUnitIcon);
        icon.m_pButton->Destroy();
    }
    for (CGUIStaticSpriteWindow*& pStar : icon.m_apStars)
        ReleaseWindow(pStar);
    ReleaseWindow(icon.m_pHealthBar);
    ReleaseWindow(icon.m_pButton);
}

void COverhead::UpdateSelectedUnitIcon(SUnitIcon& icon)
{
    UpdateSelectedUnitIcon(icon, FindById(icon.m_dwEntityId));
}

void COverhead::UpdateSelectedUnitIcon(SUnitIcon& icon, CEntity* pEntity)
{
    const CUnitDescriptionManager* pTable = g_GameTables.m_pUnitDescriptions;
    const SUnitDescription* pType =
        pEntity != nullptr && pTable != nullptr ? pTable->GetDescription(pEntity->m_nType) : nullptr;
    if (pType == nullptr || icon.m_pButton == nullptr)
        return;

    // The picture follows the type and what the unit carries.
    const int32_t nKind = GetIconKind(*pEntity);
    if (pEntity->m_nType != icon.m_nShownType || nKind != icon.m_nShownKind)
    {
        CSprite sprite;
        if (GetSmallIcon(*pType, nKind, m_nSizeClass, sprite))
            SetAllSprites(*icon.m_pButton, sprite);
        icon.m_nShownType = pEntity->m_nType;
        icon.m_nShownKind = nKind;
    }

    // One star a level above the first, at most three.
    const int32_t nLevel = pEntity->GetLevel();
    const int32_t nStars = std::clamp(nLevel - 1, 0, 3);
    for (int32_t i = 0; i < 3; ++i)
    {
        CGUIStaticSpriteWindow*& pStar = icon.m_apStars[i];
        if (i >= nStars && pStar != nullptr)
        {
            pStar->Destroy();
            ReleaseWindow(pStar);
        }
        else if (i < nStars && pStar == nullptr)
        {
            SAnchoredPoint pt = GetLayoutPoint("UnitExperienceStarLT", LT);
            pt.m_nX += STAR_STEP * i;
            pStar = new CGUIStaticSpriteWindow;
            pStar->Create(icon.m_pButton, pt, GetLayoutSprite("FriendlyUnitExperienceStarTex", STAR_TEXTURE));
            pStar->m_bMouseTransparent = true;
        }
    }

    const float fHP = pEntity->GetHP();
    const float fMax = pEntity->GetMaxHP();
    const int32_t nHP = static_cast<int32_t>(std::clamp(fHP + 0.5f, -1e9f, 1e9f));
    const int32_t nMax = static_cast<int32_t>(std::clamp(fMax, -1e9f, 1e9f));
    // A soldier or worker shows its rank; a hero, or anything not alive, only its name.
    const char* pszKey = "MultipleHeroUnitTooltip";
    if (pType->m_nHero == hpNONE && pEntity->IsLivingUnit())
        pszKey = pEntity->HasExplosive() ? "MultipleUnitTooltipSapper" : "MultipleUnitTooltip";
    // Every selected unit's icon is refreshed each frame: the text is formatted only when what it
    // shows has changed.
    if (pszKey != icon.m_pszTooltipKey || pEntity->m_nType != icon.m_nTooltipType ||
        nLevel != icon.m_nTooltipLevel || nHP != icon.m_nTooltipHP || nMax != icon.m_nTooltipMaxHP)
    {
        char szRankKey[32];
        std::snprintf(szRankKey, sizeof(szRankKey), "Level%iRankTooltip", nLevel);
        const std::u16string strRank = GetLocalizedText(szRankKey);
        const std::u16string strName = KeyText("UnitName_%s", pType->m_strType.GetString());
        std::u16string strTooltip;
        TextFormat(strTooltip, pszKey, "@NAME@", "%ls", strName.c_str(), "@RANK@", "%ls", strRank.c_str(),
                   "@HP@", "%d", nHP, "@MAXHP@", "%d", nMax, nullptr);
        icon.m_pButton->SetTooltip(strTooltip);
        icon.m_pszTooltipKey = pszKey;
        icon.m_nTooltipType = pEntity->m_nType;
        icon.m_nTooltipLevel = nLevel;
        icon.m_nTooltipHP = nHP;
        icon.m_nTooltipMaxHP = nMax;
    }

    if (icon.m_pHealthBar != nullptr && static_cast<float>(nMax) > 0.0f)
    {
        float fShare = static_cast<float>(nHP) / static_cast<float>(nMax);
        uint32_t dwColor = 0xFF00C000u;
        if (fShare <= 0.0f)
        {
            dwColor = 0xFF000000u;
            fShare = 1.0f;
        }
        else if (fShare < 0.4f)
            dwColor = 0xFFFF0000u;
        else if (fShare < 0.8f)
            dwColor = 0xFFFFFF00u;
        icon.m_pHealthBar->m_dwColor = dwColor;
        icon.m_pHealthBar->GetBar().SetFraction(std::min(fShare, 1.0f));
        icon.m_pHealthBar->m_bMouseTransparent = true;
    }
}

void COverhead::OnSelectedUnitIcon(CGUIButtonWindow* pButton)
{
    CWorld* pWorld = g_pWorld;
    CEntity* pEntity = pButton != nullptr ? FindById(static_cast<uint32_t>(pButton->m_nUserID)) : nullptr;
    if (pEntity == nullptr || pWorld == nullptr || pWorld->m_pAIRivalManager == nullptr)
        return;
    GetInputManager(pWorld->m_pAIRivalManager)->KeepOnlySelected(pEntity);
}

void COverhead::UpdateSelectedUnitIcons(const CEntityVector& selection)
{
    // The selection by thing id, so that an icon finds its unit without a pass over the whole
    // selection (this runs every frame, with hundreds selected).
    std::vector<std::pair<uint32_t, CEntity*>> aSelected;
    aSelected.reserve(static_cast<size_t>(std::max(selection.GetSize(), 0)));
    for (int i = 0; i < selection.GetSize(); ++i)
        aSelected.emplace_back(selection.GetAt(i)->m_dwId, selection.GetAt(i));
    // A selection made in the order of its ids (as most are) needs no sorting.
    const auto ById = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(aSelected.begin(), aSelected.end(), ById))
        std::stable_sort(aSelected.begin(), aSelected.end(), ById);
    aSelected.erase(std::unique(aSelected.begin(), aSelected.end(),
                                [](const auto& a, const auto& b) { return a.first == b.first; }),
                    aSelected.end());

    // The icons by thing id: one walk along both lists finds the icons whose units are still
    // selected, and after it the icon of each selected unit.
    std::vector<std::pair<uint32_t, size_t>> aIconOf;
    aIconOf.reserve(m_aSelectedUnitButtons.size());
    for (size_t i = 0; i < m_aSelectedUnitButtons.size(); ++i)
        aIconOf.emplace_back(m_aSelectedUnitButtons[i].m_dwEntityId, i);
    std::sort(aIconOf.begin(), aIconOf.end());
    std::vector<uint8_t> abKept(m_aSelectedUnitButtons.size(), 0);
    {
        auto itSelected = aSelected.begin();
        for (const auto& [dwId, nIndex] : aIconOf)
        {
            while (itSelected != aSelected.end() && itSelected->first < dwId)
                ++itSelected;
            abKept[nIndex] = itSelected != aSelected.end() && itSelected->first == dwId ? 1 : 0;
        }
    }

    // Icons of units no longer selected go; the others keep their order.
    bool bChanged = false;
    size_t nKept = 0;
    std::vector<size_t> anNewIndex(m_aSelectedUnitButtons.size(), 0);
    for (size_t i = 0; i < m_aSelectedUnitButtons.size(); ++i)
    {
        if (abKept[i] != 0)
        {
            anNewIndex[i] = nKept;
            m_aSelectedUnitButtons[nKept++] = m_aSelectedUnitButtons[i];
            continue;
        }
        ReleaseUnitIcon(m_aSelectedUnitButtons[i]);
        bChanged = true;
    }
    m_aSelectedUnitButtons.resize(nKept);
    if (selection.GetSize() < 2 || m_pSelectedUnitsFrame == nullptr)
        return;

    // The kept icons by thing id, still in order, at their new places.
    size_t nIcons = 0;
    for (const auto& [dwId, nIndex] : aIconOf)
        if (abKept[nIndex] != 0)
            aIconOf[nIcons++] = {dwId, anNewIndex[nIndex]};
    aIconOf.resize(nIcons);
    // Both lists run by thing id, so one walk along the icons meets each unit's icon in turn.
    auto it = aIconOf.begin();
    for (const auto& [dwId, pEntity] : aSelected)
    {
        while (it != aIconOf.end() && it->first < dwId)
            ++it;
        if (it != aIconOf.end() && it->first == dwId)
        {
            SUnitIcon& icon = m_aSelectedUnitButtons[it->second];
            const int32_t nType = icon.m_nShownType, nKind = icon.m_nShownKind;
            // The selected unit is the one the registry holds under its id: no search for it.
            UpdateSelectedUnitIcon(icon, dwId != 0 ? pEntity : nullptr);
            bChanged = bChanged || nType != icon.m_nShownType || nKind != icon.m_nShownKind;
            continue;
        }
        SUnitIcon icon;
        if (!CreateUnitIcon(pEntity, m_pSelectedUnitsFrame, icon))
            continue;
        icon.m_pButton->AddClickHandler(this, &COverhead::OnSelectedUnitIcon);
        m_aSelectedUnitButtons.push_back(icon);
        bChanged = true;
    }
    if (m_aSelectedUnitButtons.empty())
        return;

    // Columns by type, then kind; within a column by thing id. Sorting and stacking again are
    // needed only when an icon came, went or changed its column.
    if (bChanged)
        std::sort(m_aSelectedUnitButtons.begin(), m_aSelectedUnitButtons.end(),
                  [](const SUnitIcon& a, const SUnitIcon& b)
                  {
                      if (a.m_nShownType != b.m_nShownType)
                          return a.m_nShownType < b.m_nShownType;
                      if (a.m_nShownKind != b.m_nShownKind)
                          return a.m_nShownKind < b.m_nShownKind;
                      return a.m_dwEntityId < b.m_dwEntityId;
                  });
    int32_t nIconWidth = 0, nIconHeight = 0, nFrameWidth = 0, nFrameHeight = 0;
    m_aSelectedUnitButtons.front().m_pButton->GetSize(nIconWidth, nIconHeight);
    const SRect rcClient = m_pSelectedUnitsFrame->GetClientRectInParent();
    nFrameWidth = rcClient.m_nRight - rcClient.m_nLeft;
    nFrameHeight = rcClient.m_nBottom - rcClient.m_nTop;
    std::vector<std::pair<int32_t, int32_t>> aKeys;
    aKeys.reserve(m_aSelectedUnitButtons.size());
    for (const SUnitIcon& icon : m_aSelectedUnitButtons)
        aKeys.emplace_back(icon.m_nShownType, icon.m_nShownKind);
    const auto aPlaces = PlaceIconColumns(aKeys, nIconWidth, nIconHeight, nFrameWidth - nIconWidth,
                                          nFrameHeight - nIconHeight);
    for (size_t i = 0; i < m_aSelectedUnitButtons.size(); ++i)
        m_aSelectedUnitButtons[i].m_pButton->m_ptPos =
            SAnchoredPoint{aPlaces[i].first, aPlaces[i].second, LT};
    if (bChanged)
        for (const SUnitIcon& icon : m_aSelectedUnitButtons)
            icon.m_pButton->BringToFront();
}

void COverhead::UpdatePassengerIcons(const CEntityVector& passengers)
{
    std::vector<SUnitIcon> aKept;
    const SAnchoredPoint ptLeft = GetLayoutPoint("PassengersLT", LT);
    const SAnchoredPoint ptRight = GetLayoutPoint("PassengersRB", LT);
    const int32_t nAreaWidth = ptRight.m_nX - ptLeft.m_nX;
    const int32_t nCount = passengers.GetSize();
    // From the last aboard to the first.
    for (int32_t k = nCount - 1; k >= 0 && m_pFriendlyUnitFrame != nullptr; --k)
    {
        CEntity* pPassenger = passengers.GetAt(k);
        SUnitIcon icon;
        const auto it = std::find_if(m_aPassengerIcons.begin(), m_aPassengerIcons.end(),
                                     [pPassenger](const SUnitIcon& old)
                                     { return old.m_dwEntityId == pPassenger->m_dwId; });
        if (it != m_aPassengerIcons.end())
        {
            icon = *it;
            m_aPassengerIcons.erase(it);
            UpdateSelectedUnitIcon(icon);
        }
        else if (!CreateUnitIcon(pPassenger, m_pFriendlyUnitFrame, icon))
            continue;
        const int32_t i = static_cast<int32_t>(aKept.size());
        int32_t nIconWidth = 0, nIconHeight = 0;
        icon.m_pButton->GetSize(nIconWidth, nIconHeight);
        const int32_t nX = static_cast<int64_t>(nCount) * nIconWidth < nAreaWidth || nCount < 2
                               ? ptLeft.m_nX + nIconWidth * i
                               : ptLeft.m_nX + i * (nAreaWidth - nIconWidth) / (nCount - 1);
        icon.m_pButton->m_ptPos = SAnchoredPoint{nX, ptLeft.m_nY, LT};
        icon.m_pButton->BringToFront();
        aKept.push_back(icon);
    }
    // The passengers that left.
    for (SUnitIcon& icon : m_aPassengerIcons)
        ReleaseUnitIcon(icon);
    m_aPassengerIcons = std::move(aKept);
    if (m_pUnitRequirementsText != nullptr)
        m_pUnitRequirementsText->BringToFront();
}
