// The group panel: a button a non-empty selection group with the picture of the group's formation,
// and over it a column of small icons, one a kind of unit in the group with its count. Refreshed
// every frame; a window is written only when what it shows changes.

#include "hud/COverhead.h"

#include "control/CAIInputManager.h"
#include "core/LocalizedText.h"
#include "hud/GroupKinds.h"
#include "players/CAIRivalManager.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIStaticTextWindow.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace
{
// The icon picture of each carried variant.
constexpr EIconKind s_aVariantIcons[3] = {ikSELECT, ikSELECT_MINE_ENGINEER, ikSELECT_LADDER_ENGINEER};

// The type's picture of the variant at the size class; false when the table gives none.
bool GetKindIcon(const SUnitDescription* pType, int32_t nVariant, int32_t nSizeClass, CSprite& sprite)
{
    // The variant indexes s_aVariantIcons, so a value outside 0 to 2 is turned away before the
    // lookup.
    if (pType == nullptr || nVariant < 0 || nVariant > 2)
        return false;
    const std::unique_ptr<SIconSet>& pSet = pType->m_apIcons[s_aVariantIcons[nVariant]];
    if (pSet == nullptr)
        return false;
    // A size class out of range falls to the nearest size there is, while an unnamed texture or a
    // reversed rectangle counts as no picture at all.
    const SIconDescription& size = pSet->m_aSizes[std::clamp(nSizeClass, 0, SIconSet::SIZE_COUNT - 1)];
    if (size.m_strTexture.IsEmpty() || size.m_nX2 < size.m_nX1 || size.m_nY2 < size.m_nY1)
        return false;
    return sprite.Load(size.m_strTexture.GetString(), size.m_nX1, size.m_nY1, size.m_nX2, size.m_nY2);
}

// Puts one picture in all four state slots, so the button looks the same disabled, neutral,
// highlighted or pressed.
void SetAllSprites(CGUIButtonWindow* pButton, const CSprite& sprite)
{
    const CSpriteAnimation anim(sprite);
    pButton->SetSprites(sprite, anim, anim, anim);
}

// Sixteen bytes hold the longest value, "-2147483648" and its terminator, which take 12. The
// characters are plain ASCII, so each one widens to the same UTF-16 unit.
std::u16string FormatCount(int32_t nCount)
{
    char szText[16];
    std::snprintf(szText, sizeof(szText), "%d", nCount);
    return std::u16string(szText, szText + std::char_traits<char>::length(szText));
}
} // namespace

// Besides caching the offsets and steps, this forgets what the windows show. The -1 can't equal a
// formation that passes the range test in UpdateFormationPanel, so freshly built buttons get their
// picture on the next update.
void COverhead::ReadGroupLayout()
{
    m_anGroupLayout[0] = GetLayoutInt("GroupHorizontalOffset");
    m_anGroupLayout[1] = GetLayoutInt("GroupHorizontalStep");
    m_anGroupLayout[2] = GetLayoutInt("GroupVerticalOffset");
    m_anGroupLayout[3] = GetLayoutInt("GroupVerticalStep1");
    m_anGroupLayout[4] = GetLayoutInt("GroupVerticalStep2");
    std::fill(std::begin(m_anShownGroupFormation), std::end(m_anShownGroupFormation), -1);
    m_aShownGroupIcons.assign(static_cast<size_t>(GROUP_COUNT * GroupKinds::MAX_KINDS), SShownGroupIcon{});
}

void COverhead::UpdateFormationPanel()
{
    // The vectors are indexed below without further checks, so their sizes must agree first. They
    // don't before BuildGroups has run or after ReleaseLayout has cleared the buttons.
    if (g_pWorld == nullptr || g_pWorld->m_pAIRivalManager == nullptr ||
        m_aGroupButtons.size() != static_cast<size_t>(GROUP_COUNT) ||
        m_aGroupNumbers.size() != static_cast<size_t>(GROUP_COUNT * GroupKinds::MAX_KINDS) ||
        m_aGroupCountTexts.size() != m_aGroupNumbers.size() ||
        m_aShownGroupIcons.size() != m_aGroupNumbers.size())
        return;
    const CAIInputManager& input = *GetInputManager(g_pWorld->m_pAIRivalManager);
    const CUnitDescriptionManager* pTable = g_GameTables.m_pUnitDescriptions;
    GroupKinds::CKindList kinds;
    for (int32_t g = 0; g < GROUP_COUNT; ++g)
    {
        // The panel's group g is the input's group key g + 1.
        const CEntityVector& group = input.m_aGroups[g + 1];
        CGUIButtonWindow* pButton = m_aGroupButtons[static_cast<size_t>(g)];
        pButton->SetHidden(group.GetSize() == 0);

        // The formation state is asked for by the panel's number g, not by the group key g + 1
        // used above. A state with no formation button leaves the old picture and tooltip in
        // place.
        const int32_t nFormation = input.GetGroupFormationState(g);
        if (nFormation >= 0 && nFormation < static_cast<int32_t>(m_aFormationButtons.size()) &&
            nFormation != m_anShownGroupFormation[g])
        {
            char szKey[40];
            std::snprintf(szKey, sizeof(szKey), "FormationNeutralTex%d", nFormation);
            SetAllSprites(pButton, GetLayoutSprite(szKey, GetPanelTextureName(2).c_str()));
            std::snprintf(szKey, sizeof(szKey), "FormationButtonTooltip%d", nFormation);
            pButton->SetTooltip(GetLocalizedText(szKey));
            m_anShownGroupFormation[g] = nFormation;
        }

        // One list serves all the groups, so it must be emptied or the previous group's kinds
        // would be counted again.
        kinds.Clear();
        for (int32_t i = 0; i < group.GetSize(); ++i)
        {
            const CEntity* pMember = group.GetAt(i);
            kinds.Add(pMember->m_nType, pMember->IsCarrying());
        }
        kinds.Sort();
        // The step depends on how many kinds there are, so it can be worked out only once every
        // member has been added.
        const int32_t nStep = GroupKinds::GetIconStep(m_anGroupLayout[3], m_anGroupLayout[4], kinds.Count());
        const int32_t nX = m_anGroupLayout[1] * g + m_anGroupLayout[0];
        for (int32_t j = 0; j < kinds.Count(); ++j)
        {
            // Icon, count text and shown record share this index: slot 3 of group 2 is MAX_KINDS *
            // 2 + 3 in all three vectors.
            const size_t v = static_cast<size_t>(GroupKinds::MAX_KINDS * g + j);
            const GroupKinds::SKind& kind = kinds[j];
            CGUIButtonWindow* pIcon = m_aGroupNumbers[v];
            SShownGroupIcon& shown = m_aShownGroupIcons[v];
            // Picture and tooltip depend on type and variant alone. When only the count changes,
            // as when one of several like units leaves the group, just the text below is
            // rewritten.
            if (kind.m_nType != shown.m_nType || kind.m_nVariant != shown.m_nVariant)
            {
                const SUnitDescription* pType =
                    pTable != nullptr ? pTable->GetDescription(kind.m_nType) : nullptr;
                CSprite icon;
                // A failed lookup is remembered too: the type and variant are recorded either way,
                // so a missing picture isn't looked for again each frame.
                shown.m_bHasPicture = GetKindIcon(pType, kind.m_nVariant, m_nSizeClass, icon);
                if (shown.m_bHasPicture)
                    SetAllSprites(pIcon, icon);
                const std::string strKey =
                    std::string("UnitName_") + (pType != nullptr ? pType->m_strType.GetString() : "");
                pIcon->SetTooltip(GetLocalizedText(strKey.c_str()));
                shown.m_nType = kind.m_nType;
                shown.m_nVariant = kind.m_nVariant;
            }
            // A type without the picture keeps the icon's picture and visibility as they were.
            if (shown.m_bHasPicture)
                pIcon->SetHidden(false);
            if (kind.m_nCount != shown.m_nCount)
            {
                m_aGroupCountTexts[v]->SetText(FormatCount(kind.m_nCount));
                shown.m_nCount = kind.m_nCount;
            }
            // Positions are set on every pass, since a change in the number of kinds can move
            // icons whose content stays the same. With an offset of 30 and a step of 20, slot 2
            // lands at 70.
            const int32_t nY = m_anGroupLayout[2] + nStep * j;
            pIcon->m_ptPos = SAnchoredPoint{nX, nY, SAnchoredPoint::apLEFT_TOP};
        }
        // Slots past the last kind are hidden but keep their shown record, so the same kind coming
        // back to a slot needs no new picture.
        for (int32_t j = kinds.Count(); j < GroupKinds::MAX_KINDS; ++j)
            m_aGroupNumbers[static_cast<size_t>(GroupKinds::MAX_KINDS * g + j)]->SetHidden(true);
    }
}
