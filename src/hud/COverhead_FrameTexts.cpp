// What the frame of one selected entity says: for an own unit its portrait, level, experience and
// rank, armour, attack or cure, hit points, what it carries and the crew it lacks; for an own
// building its needs, product, queue and workers; for anything else its name, hit points and, for
// a resource source, what is left in it. The texts are set only when they change: this runs every
// frame while one entity is selected.

#include "hud/COverhead.h"

#include "control/CAIInputManager.h"
#include "control/SSelectionInfo.h"
#include "core/LocalizedText.h"
#include "players/CAIRivalManager.h"
#include "players/CGeneralProxy.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIProgressWindow.h"
#include "ui/CGUIStaticSpriteWindow.h"
#include "ui/CGUIStaticTextWindow.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace
{
// The behaviour of a worker at a resource source.
constexpr int BEHAVIOUR_HARVESTING = 27;
// At this many hit points and more only the present number is shown.
constexpr uint32_t SHORT_HP_FROM = 1000;

// Each byte becomes one UTF-16 unit, which is right for ASCII such as the digits and signs built
// here. A UTF-8 text would come out with one unit for each byte of a letter.
std::u16string Widen(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

std::u16string FormatNumber(int32_t nValue)
{
    return Widen(std::to_string(nValue));
}

// Compares with the text the window holds now and skips a null window, so the fill methods can
// call it every frame without tests of their own.
void SetText(CGUIStaticTextWindow* pText, const std::u16string& strText)
{
    if (pText != nullptr && pText->GetTextRef() != strText)
        pText->SetText(strText);
}

// The same guard for tooltips. The caller has still built the string by then, which is why the
// costlier texts sit behind a change test of their own.
void SetTooltip(CGUIWindow* pWindow, const std::u16string& strText)
{
    if (pWindow != nullptr && pWindow->GetTooltip() != strText)
        pWindow->SetTooltip(strText);
}

// The flag is true for hidden, so callers pass the negated condition, as in
// SetHidden(m_pUnitCureText, !bMedic).
void SetHidden(CGUIWindow* pWindow, bool bHidden)
{
    if (pWindow != nullptr)
        pWindow->SetHidden(bHidden);
}

// A key's text with one placeholder filled with a text.
std::u16string FormatText(const char* pszKey, const char* pszPlaceholder, const std::u16string& strValue)
{
    std::u16string strOut;
    // The arguments come in threes, placeholder, format and value, and the nullptr ends the list.
    // Each value must have the type its format names.
    TextFormat(strOut, pszKey, pszPlaceholder, "%ls", strValue.c_str(), nullptr);
    return strOut;
}

// Gives null for a negative type or before the table exists; callers take null as having nothing
// to show.
const SUnitDescription* FindType(int32_t nType)
{
    const CUnitDescriptionManager* pTable = g_GameTables.m_pUnitDescriptions;
    return pTable != nullptr && nType >= 0 ? pTable->GetDescription(nType) : nullptr;
}

// An indicator of hit points: the share and its colour; a share at 0 or below is a full black bar.
void SetHealthIndicator(CGUIProgressWindow* pIndicator, int32_t nHP, int32_t nMax)
{
    // A maximum of 0 would divide by zero, so the bar then keeps the share and colour it had.
    if (pIndicator == nullptr || nMax == 0)
        return;
    // Both numbers are read as unsigned, so the share has no negative values: 150 of 200 gives
    // 0.75.
    float fShare =
        static_cast<float>(static_cast<uint32_t>(nHP)) / static_cast<float>(static_cast<uint32_t>(nMax));
    // The share goes in by reference and may come back changed, so the colour must be taken before
    // the bar is set. The cap below serves hit points above the maximum: 250 of 200 gives 1.25 and
    // a full bar.
    pIndicator->m_dwColor = COverhead::GetFrameHealthColor(fShare);
    pIndicator->GetBar().SetFraction(std::min(fShare, 1.0f));
}

// The maximum picks the form, not the present hit points, so a unit does not switch forms while it
// takes damage. A maximum of 999 shows both numbers, 1000 the present one alone.
std::u16string HitPointsText(int32_t nHP, int32_t nMax)
{
    std::u16string strOut;
    if (static_cast<uint32_t>(nMax) < SHORT_HP_FROM)
        TextFormat(strOut, "UnitHP", "@HP@", "%d", nHP, "@MAXHP@", "%d", nMax, nullptr);
    else
        TextFormat(strOut, "UnitHPShort", "@HP@", "%d", nHP, nullptr);
    return strOut;
}

// Armour 5 with a bonus of 2 gives "5+2", without a bonus "5". Two int values with the plus
// between them take at most 23 characters, so the buffer holds any pair.
std::u16string ArmorText(const char* pszKey, int32_t nArmor, int32_t nBonus)
{
    char szArmor[32];
    if (nBonus != 0)
        std::snprintf(szArmor, sizeof(szArmor), "%d+%d", nArmor, nBonus);
    else
        std::snprintf(szArmor, sizeof(szArmor), "%d", nArmor);
    return FormatText(pszKey, "@ARMOR@", Widen(szArmor));
}

// The crew a machine lacks; 0 or less for none.
int32_t MissingCrew(const CEntity& entity)
{
    // Three places with one man in them give 2.
    return entity.GetCrewPlaceCount() - entity.GetCrewCount();
}

// "CrewRequired" with the missing number for a machine short of crew; empty otherwise.
std::u16string MissingCrewText(int32_t nMissing)
{
    // The empty text matters too: written to the window, it wipes the number left by the entity
    // selected before.
    return nMissing > 0 ? TextFormatInt("CrewRequired", "@COUNT@", nMissing) : std::u16string();
}
} // namespace

// A range is written only when its ends differ and a bonus only when it is not 0. So 10, 15, 2
// gives "10-15+2"; 10, 15, 0 gives "10-15"; 10, 10, 2 gives "10+2"; and 10, 10, 0 gives "10".
// Three int values with their two signs fit the buffer at any size.
std::string COverhead::FormatAttackText(int32_t nMin, int32_t nMax, int32_t nBonus)
{
    char szText[48];
    if (nMin != nMax && nBonus != 0)
        std::snprintf(szText, sizeof(szText), "%d-%d+%d", nMin, nMax, nBonus);
    else if (nMin != nMax)
        std::snprintf(szText, sizeof(szText), "%d-%d", nMin, nMax);
    else if (nBonus != 0)
        std::snprintf(szText, sizeof(szText), "%d+%d", nMin, nBonus);
    else
        std::snprintf(szText, sizeof(szText), "%d", nMin);
    return szText;
}

// Passes the reference on to GetHealthColor, so a change made there to the share reaches
// SetHealthIndicator.
uint32_t COverhead::GetFrameHealthColor(float& fShare)
{
    // The panel's indicators use a darker green than the bars over units.
    const uint32_t dwColor = GetHealthColor(fShare);
    // The swap needs an exact match with this green. If GetHealthColor gave another shade, the
    // panel would show that shade unchanged.
    return dwColor == 0xFF00FF00u ? 0xFF00C000u : dwColor;
}

// A plain unit at MAX_PLAIN_LEVEL has no next level, so its text leaves out the next threshold and
// the remainder. A hero gets the full text at that level too.
std::u16string COverhead::GetExperienceTooltip(int32_t nLevel, int32_t nExperience, bool bHero)
{
    std::u16string strOut;
    if (!bHero && nLevel == MAX_PLAIN_LEVEL)
    {
        TextFormat(strOut, "LevelAndExperienceMaxLevelTooltip", "@LEVEL@", "%d", nLevel, "@EXP@", "%d",
                   nExperience, nullptr);
        return strOut;
    }
    // At level 2 with 500 points the next threshold is 2 * 2 * 300 = 1200, so 700 are left.
    const int32_t nNext = GetLevelExperience(nLevel);
    TextFormat(strOut, "LevelAndExperienceTooltip", "@LEVEL@", "%d", nLevel, "@EXP@", "%d", nExperience,
               "@NEXT@", "%d", nNext, "@LEFT@", "%d", nNext - nExperience, nullptr);
    return strOut;
}

// The experience at which a level ends, 300 times its square: 300 for level 1, 1200 for level 2,
// 2700 for level 3. The start of a level is the result for the level before it, and level 0 gives
// 0.
int32_t COverhead::GetLevelExperience(int32_t nLevel)
{
    // Kept within the int range whatever level a saved unit claims.
    const int64_t nClamped = std::clamp<int64_t>(nLevel, 0, 2000);
    // The product is taken in 64 bits; at the upper limit it is 2000 * 2000 * 300 = 1200000000,
    // which still fits the 32-bit result.
    return static_cast<int32_t>(nClamped * nClamped * 300);
}

// On false the sprite is left untouched and the caller decides what to show instead. The icon kind
// is used as an index without a check, so it must be a valid one; the size class is clamped to the
// nearest size.
bool COverhead::GetTypePicture(const SUnitDescription& type, int nIconKind, int32_t nSizeClass,
                               CSprite& sprite)
{
    const SIconSet* pSet = type.m_apIcons[nIconKind].get();
    if (pSet == nullptr)
        return false;
    const SIconDescription& picture = pSet->m_aSizes[std::clamp(nSizeClass, 0, SIconSet::SIZE_COUNT - 1)];
    // No texture name, or a rectangle without width or height, counts as having no picture.
    if (picture.m_strTexture.IsEmpty() || picture.m_nX2 <= picture.m_nX1 || picture.m_nY2 <= picture.m_nY1)
        return false;
    sprite.Load(picture.m_strTexture.GetString(), picture.m_nX1, picture.m_nY1, picture.m_nX2, picture.m_nY2);
    return true;
}

// Drops the remembered values so that the next fill writes everything again. ReleaseFrames needs
// this: new windows hold placeholder words, and for an entity with the same figures the change
// tests would otherwise leave those words standing.
void COverhead::ForgetFrameTexts()
{
    m_OwnUnitTexts = SOwnUnitTexts();
    m_SidePanelTooltip.Forget();
    m_SpeedTooltip.Forget();
}

// Hands the selection to the fill method of its frame. Any value other than the two own frames
// ends in FillOtherFrame, so this is to be called only for the frames of one entity.
void COverhead::FillEntityFrame(ESelectionFrame eFrame, CEntity* pEntity, const SSelectionInfo& info)
{
    // Without a world or its rival manager nothing is written and the frame keeps what it had;
    // both are dereferenced below.
    if (pEntity == nullptr || g_pWorld == nullptr || g_pWorld->m_pAIRivalManager == nullptr)
        return;
    const CAIInputManager& input = *GetInputManager(g_pWorld->m_pAIRivalManager);
    if (eFrame == sfOWN_UNIT)
        FillOwnUnitFrame(info, *pEntity);
    else if (eFrame == sfOWN_BUILDING)
    {
        // The local player's stock goes along because the building frame colours each cost by it.
        int nWood = 0, nStone = 0, nIron = 0;
        g_pWorld->m_pAIRivalManager->GetGeneralProxy().GetResources(input.GetLocalPlayer(), nWood, nStone,
                                                                    nIron);
        FillOwnBuildingFrame(info, nWood, nStone, nIron);
    }
    else
        FillOtherFrame(info, *pEntity);
}

// Each button has its own slot in m_anShownPortraits as nShownKey. The key is the type times 16
// plus the kind, so type 7 with kind 2 gives 114; kinds must stay below 16 or two types could
// share a key.
void COverhead::ShowPortrait(CGUIButtonWindow* pButton, int32_t nType, int nIconKind, int64_t& nShownKey)
{
    if (pButton == nullptr)
        return;
    // A picture is loaded only when the type or the kind shown changes.
    const int64_t nKey = static_cast<int64_t>(nType) * 16 + nIconKind;
    if (nKey == nShownKey)
        return;
    // The key is kept even when no picture is found, so a type without one is not looked up again
    // every frame; its button just stays hidden.
    nShownKey = nKey;
    CSprite sprite;
    const SUnitDescription* pType = FindType(nType);
    if (pType == nullptr || !GetTypePicture(*pType, nIconKind, m_nSizeClass, sprite))
    {
        pButton->SetHidden(true);
        return;
    }
    // The one picture serves for all four looks of the button.
    pButton->SetSprites(sprite, CSpriteAnimation(sprite), CSpriteAnimation(sprite), CSpriteAnimation(sprite));
    pButton->SetHidden(false);
}

// Hides the pieces that depend on the unit, then shows those that fit it. Figures come from the
// selection's info, while level, load and crew come from the entity. The values in m_OwnUnitTexts
// decide which texts are formatted again.
void COverhead::FillOwnUnitFrame(const SSelectionInfo& info, CEntity& entity)
{
    // Whatever the last unit carried must vanish first, since the code below only shows a button.
    // Of the four, the first three can be shown again here.
    for (CGUIButtonWindow* pButton : m_apWorkerHave)
        SetHidden(pButton, true);
    for (CGUIButtonWindow* pButton : m_apHeroTypeButtons)
        SetHidden(pButton, true);

    // Level and experience, for a living unit only.
    const bool bLiving = entity.IsLivingUnit();
    const bool bHero = info.m_nHeroKind != hpNONE;
    const int32_t nLevel = entity.GetLevel();
    if (bLiving)
    {
        const int32_t nExperience = entity.GetExperience();
        // Asked once and kept, because both the stars and the bar need the answer.
        const bool bNewTooltip = m_OwnUnitTexts.m_Experience.Changed(nLevel, nExperience, bHero);
        const std::u16string strTooltip =
            bNewTooltip ? GetExperienceTooltip(nLevel, nExperience, bHero) : std::u16string();
        // Star k - 2 stands for level k: level 1 shows none, level 3 shows two, level 4 and above
        // all three. A star that newly appears does so with a new level, so the tooltip is new
        // then as well.
        for (int32_t k = 2; k <= 4; ++k)
        {
            CGUIStaticSpriteWindow* pStar = m_apExperienceStars[k - 2];
            SetHidden(pStar, k > nLevel);
            if (k <= nLevel && bNewTooltip)
                SetTooltip(pStar, strTooltip);
        }
        if (m_pUnitExperienceProgress != nullptr)
        {
            // The bar covers the present level alone. At level 2 it runs from 300 to 1200, so 750
            // points give 450 / 900 = 0.5. At level 0 both ends are 0, and the bar is drawn full
            // instead of dividing by zero.
            const int32_t nFrom = GetLevelExperience(nLevel - 1);
            const int32_t nTo = GetLevelExperience(nLevel);
            const float fShare =
                nTo > nFrom ? static_cast<float>(nExperience - nFrom) / static_cast<float>(nTo - nFrom)
                            : 1.0f;
            m_pUnitExperienceProgress->GetBar().SetFraction(std::clamp(fShare, 0.0f, 1.0f));
            if (bNewTooltip)
                SetTooltip(m_pUnitExperienceProgress, strTooltip);
            m_pUnitExperienceProgress->SetHidden(false);
        }
    }
    else
    {
        // Bar and stars may still be showing for a living unit selected before. Their tooltips can
        // stay, as they still match the remembered values.
        SetHidden(m_pUnitExperienceProgress, true);
        for (CGUIStaticSpriteWindow* pStar : m_apExperienceStars)
            SetHidden(pStar, true);
    }
    // FillOwnBuildingFrame writes this bar too, so it must be set here as well or it would keep
    // the last building's progress.
    if (m_pBuildingProgress != nullptr)
    {
        m_pBuildingProgress->SetHidden(info.m_bProgress == 0);
        m_pBuildingProgress->GetBar().SetFraction(std::max(info.m_fProgress, 0.0f));
    }

    // The portrait by what the unit carries.
    const int nIconKind = entity.HasExplosive() ? ikINFO_MINE_ENGINEER
                          : entity.HasLadder()  ? ikINFO_LADDER_ENGINEER
                                                : ikINFO;
    // An explosive wins over a ladder when a unit has both. Picking one up changes the kind and
    // with it the key, so the new picture is loaded.
    ShowPortrait(m_pUnitIconButton, entity.m_nType, nIconKind, m_anShownPortraits[0]);

    // A worker shows the resource it carries, else the one it is gathering.
    if (entity.GetUnitClass() == ucWORKER)
    {
        // Both calls are used here for a kind, not for a quantity: 1, 2 and 3 pick the wood, stone
        // and iron buttons in the order BuildUnitFrame made them. Any other number shows no
        // button.
        int nKind = entity.GetCarriedResourceAmount();
        if (nKind == 0 && entity.GetBehaviour() == BEHAVIOUR_HARVESTING)
            nKind = entity.GetResourceAmount();
        if (nKind >= 1 && nKind <= 3)
            SetHidden(m_apWorkerHave[nKind - 1], false);
    }

    // A healer's attack is its cure.
    const bool bMedic = entity.GetUnitClass() == ucMEDIC;
    if (m_OwnUnitTexts.m_Armor.Changed(info.m_nArmor, info.m_nArmorBonus))
        SetText(m_pUnitArmorText, ArmorText("UnitArmor", info.m_nArmor, info.m_nArmorBonus));
    // Whether the unit is a healer is part of the test because the text goes to a different window
    // then, even when the figures are equal.
    if (m_OwnUnitTexts.m_Attack.Changed(bMedic, info.m_nAttackFrom, info.m_nAttackTo, info.m_nAttackAddition))
    {
        // The signs are turned for a healer, so figures of -8 and -12 read "8-12".
        const std::string strFigures =
            bMedic ? FormatAttackText(-info.m_nAttackFrom, -info.m_nAttackTo, -info.m_nAttackAddition)
                   : FormatAttackText(info.m_nAttackFrom, info.m_nAttackTo, info.m_nAttackAddition);
        SetText(bMedic ? m_pUnitCureText : m_pUnitAttackText,
                FormatText("UnitAttack", "@ATTACK@", Widen(strFigures)));
    }
    // Both texts stand at the same layout point, so exactly one of them may be visible.
    SetHidden(m_pUnitCureText, !bMedic);
    SetHidden(m_pUnitAttackText, bMedic);

    // With more than one entity selected the number is taken as 0, which empties the text.
    const bool bOne = info.m_pSelection != nullptr && info.m_pSelection->GetSize() == 1;
    const int32_t nMissingCrew = bOne ? MissingCrew(entity) : 0;
    if (m_OwnUnitTexts.m_Crew.Changed(nMissingCrew))
        SetText(m_pUnitRequirementsText, MissingCrewText(nMissingCrew));
    if (m_OwnUnitTexts.m_HP.Changed(info.m_nHP, info.m_nMaxHP))
        SetText(m_pUnitHPText, HitPointsText(info.m_nHP, info.m_nMaxHP));
    SetHealthIndicator(m_pUnitHPIndicator, info.m_nHP, info.m_nMaxHP);
    // A kind outside the array leaves all the hero buttons hidden, as they were set at the start.
    if (info.m_nHeroKind >= 0 && info.m_nHeroKind < HERO_KINDS)
        SetHidden(m_apHeroTypeButtons[info.m_nHeroKind], false);

    // The name with the rank for a soldier or worker; a hero or a machine by its name alone.
    const bool bExplosive = entity.HasExplosive();
    // The rank follows from the level, so the level belongs to the test. The return ends the whole
    // method: anything that must run every frame has to stand above it.
    if (!m_OwnUnitTexts.m_Name.Changed(bLiving, bHero, nLevel, bExplosive, info.m_sName, info.m_sDescription))
        return;
    std::u16string strName, strDescription;
    const std::u16string strPlainDescription =
        FormatText("UnitDescription", "@DESCRIPTION@", info.m_sDescription);
    if (bLiving && !bHero)
    {
        char szRankKey[32];
        // Level 3 gives the key "Level3RankTooltip". The clamp holds the number to two digits, so
        // the key fits its buffer.
        std::snprintf(szRankKey, sizeof(szRankKey), "Level%iRankTooltip", std::clamp(nLevel, 0, 99));
        const std::u16string strRank = GetLocalizedText(szRankKey);
        if (bExplosive)
        {
            // This text is given the rank alone; the unit's own name is not passed to it.
            strName = FormatText("UnitNameSapper", "@RANK@", strRank);
            strDescription = FormatText("UnitDescriptionSapper", "@DESCRIPTION@", info.m_sDescription);
        }
        else
        {
            TextFormat(strName, "UnitName", "@NAME@", "%ls", info.m_sName.c_str(), "@RANK@", "%ls",
                       strRank.c_str(), nullptr);
            strDescription = strPlainDescription;
        }
    }
    else
    {
        strName = FormatText("HeroUnitName", "@NAME@", info.m_sName);
        strDescription = strPlainDescription;
    }
    SetText(m_pUnitNameText, strName);
    SetTooltip(m_pUnitIconButton, strDescription);
    SetText(m_pUnitDescriptionText, strDescription);
}

// Has no change tests like those of the own unit: the texts are built on every call, and SetText
// and SetTooltip keep equal ones from reaching the windows. The stock passed in decides the colour
// of the costs.
void COverhead::FillOwnBuildingFrame(const SSelectionInfo& info, int32_t nWood, int32_t nStone, int32_t nIron)
{
    ShowPortrait(m_pBuildingIconButton, info.m_nType, ikINFO, m_anShownPortraits[1]);
    SetTooltip(m_pBuildingIconButton, FormatText("UnitDescription", "@DESCRIPTION@", info.m_sDescription));
    std::u16string strHP;
    // Both numbers are shown whatever the maximum, unlike HitPointsText with its short form.
    TextFormat(strHP, "BuildingHP", "@HP@", "%d", info.m_nHP, "@MAXHP@", "%d", info.m_nMaxHP, nullptr);
    SetText(m_pBuildingHPText, strHP);
    SetText(m_pBuildingNameText, FormatText("BuildingName", "@NAME@", info.m_sName));
    if (m_pBuildingProgress != nullptr)
    {
        m_pBuildingProgress->SetHidden(info.m_bProgress == 0);
        m_pBuildingProgress->GetBar().SetFraction(std::max(info.m_fProgress, 0.0f));
    }
    SetHealthIndicator(m_pBuildingHPIndicator, info.m_nHP, info.m_nMaxHP);

    // -1 means no armour, and so does 0 without a bonus. Armour 0 with a bonus of 2 is still
    // shown, as "0+2".
    const bool bNoArmor = info.m_nArmor == -1 || (info.m_nArmor == 0 && info.m_nArmorBonus == 0);
    SetHidden(m_pBuildingArmorText, bNoArmor);
    if (!bNoArmor)
        SetText(m_pBuildingArmorText, ArmorText("BuildingArmor", info.m_nArmor, info.m_nArmorBonus));
    // The upper attack figure alone decides whether the building has an attack to show.
    SetHidden(m_pBuildingAttackText, info.m_nAttackTo == 0);
    if (info.m_nAttackTo != 0)
        SetText(m_pBuildingAttackText, FormatText("BuildingAttack", "@ATTACK@",
                                                  Widen(FormatAttackText(info.m_nAttackFrom, info.m_nAttackTo,
                                                                         info.m_nAttackAddition))));

    // Workers: the places as the icon's tooltip, the workers inside of the places as its number.
    SetHidden(m_apBuildingNeedIcons[0], info.m_nWorkPlaces == 0);
    if (info.m_nWorkPlaces != 0)
        SetTooltip(m_apBuildingNeedIcons[0],
                   TextFormatInt("BuildingReceiveWorkers", "@COUNT@", info.m_nWorkPlaces));
    std::u16string strWorkers;
    // Places less free places are the workers inside: 5 places with 2 free read as 3 of 5.
    TextFormat(strWorkers, "BuildingRequiredWorkers", "@WORKERS@", "%d",
               info.m_nWorkPlaces - info.m_nFreeWorkPlaces, "@PLACES@", "%d", info.m_nWorkPlaces, nullptr);
    SetText(m_apBuildingNeedTexts[0], strWorkers);

    // What each product costs, red where the stock is short of it.
    const struct
    {
        int32_t nCost, nStock;
        const char* pszKey;
    } aCosts[3] = {{info.m_nCostWood, nWood, "BuildingReceiveWood"},
                   {info.m_nCostStone, nStone, "BuildingReceiveStone"},
                   {info.m_nCostIron, nIron, "BuildingReceiveIron"}};
    // Slot 0 of the need icons belongs to the workers and slot 4 to the product, so the three
    // costs use 1 + r.
    for (int r = 0; r < 3; ++r)
    {
        SetHidden(m_apBuildingNeedIcons[1 + r], aCosts[r].nCost == 0);
        if (aCosts[r].nCost == 0)
            continue;
        SetTooltip(m_apBuildingNeedIcons[1 + r], TextFormatInt(aCosts[r].pszKey, "@COUNT@", aCosts[r].nCost));
        CGUIStaticTextWindow* pText = m_apBuildingNeedTexts[1 + r];
        SetText(pText, FormatNumber(aCosts[r].nCost));
        // The colour is set on every call, since the stock moves while the cost stays the same. A
        // stock of 40 against a cost of 50 is red; a stock equal to the cost is white.
        if (pText != nullptr)
            pText->m_dwColor = aCosts[r].nStock < aCosts[r].nCost ? 0xFFFF0000u : 0xFFFFFFFFu;
    }

    // The product and the production queue.
    const SUnitDescription* pProduct = FindType(info.m_nProductType);
    CGUIStaticSpriteWindow* pOutputIcon = m_apBuildingNeedIcons[4];
    SetHidden(pOutputIcon, pProduct == nullptr);
    if (pProduct != nullptr && pOutputIcon != nullptr)
    {
        // This slot holds the bare type number, not a key of ShowPortrait, and must not be shared
        // with a button.
        if (m_anShownPortraits[2] != info.m_nProductType)
        {
            m_anShownPortraits[2] = info.m_nProductType;
            CSprite sprite;
            if (GetTypePicture(*pProduct, ikSELECT, m_nSizeClass, sprite))
                pOutputIcon->m_Sprite = sprite;
        }
        char szKey[96];
        std::snprintf(szKey, sizeof(szKey), "UnitName_%s", pProduct->m_strType.GetString());
        SetTooltip(pOutputIcon, FormatText("BuildingOutput", "@NAME@", GetLocalizedText(szKey)));
    }
    CGUIStaticTextWindow* pQueue = m_apBuildingNeedTexts[4];
    // An empty queue with room still shows, for example as "0/5"; it is hidden only when both
    // numbers are 0.
    const bool bNoQueue = info.m_nQueueLength == 0 && info.m_nQueueCapacity == 0;
    SetHidden(pQueue, bNoQueue);
    if (!bNoQueue)
        SetText(pQueue, FormatNumber(info.m_nQueueLength) + u"/" + FormatNumber(info.m_nQueueCapacity));

    // Wood, stone, iron: the order in which BuildBuildingFrame made the icons.
    const uint8_t abAccepts[3] = {info.m_bReceivesWood, info.m_bReceivesStone, info.m_bReceivesIron};
    for (int r = 0; r < 3; ++r)
        SetHidden(m_apBuildingAcceptsIcons[r], abAccepts[r] == 0);

    // A building without such a place shows no line at all; with one, the line tells whether its
    // worker is there. The active place below works the same way.
    SetHidden(m_pBuildingWorkWaitingWorkerText, info.m_bHasWorkPlace == 0);
    if (info.m_bHasWorkPlace != 0)
        SetText(m_pBuildingWorkWaitingWorkerText,
                GetLocalizedText(info.m_bWorkerPresent != 0 ? "BuildingHasWorkingWorker"
                                                            : "BuildingNeedsWorkingWorker"));
    SetHidden(m_pBuildingActiveWaitingWorkerText, info.m_bHasActiveWorkPlace == 0);
    if (info.m_bHasActiveWorkPlace != 0)
        SetText(m_pBuildingActiveWaitingWorkerText,
                GetLocalizedText(info.m_bActiveWorkerPresent != 0 ? "BuildingHasActiveWorker"
                                                                  : "BuildingNeedsActiveWorker"));
}

// Serves all that is not the player's own, so every optional part is hidden or emptied when it
// does not apply; otherwise it would stay from the entity selected before.
void COverhead::FillOtherFrame(const SSelectionInfo& info, CEntity& entity)
{
    SetText(m_pEnemyUnitNameText, FormatText("EnemyName", "@NAME@", info.m_sName));
    SetTooltip(m_pEnemyUnitIconButton, FormatText("UnitDescription", "@DESCRIPTION@", info.m_sDescription));

    // A resource source shows its own picture and what is left in it.
    const int32_t nKind = info.m_nResourceKind;
    const SUnitDescription* pType = FindType(entity.m_nType);
    CSprite portrait;
    // Only the answer is used; ShowPortrait loads the picture it shows by itself.
    const bool bPortrait = pType != nullptr && GetTypePicture(*pType, ikINFO, m_nSizeClass, portrait);
    const bool bSource = nKind >= 1 && nKind <= 3;
    // Wood and stone take the layout's picture. Iron, kind 3, takes the picture of its own type
    // when there is one and the layout's otherwise. Both methods may share slot 3 because their
    // keys cannot meet.
    if (bSource && !(nKind == 3 && bPortrait))
        ShowLayoutPicture(m_pEnemyUnitIconButton, nKind, m_anShownPortraits[3]);
    else
        ShowPortrait(m_pEnemyUnitIconButton, entity.m_nType, ikINFO, m_anShownPortraits[3]);
    SetHidden(m_pEnemyUnitResourceIndicator, !bSource);
    SetHidden(m_pEnemyUnitResourceText, !bSource);
    if (bSource)
    {
        // 150 left of 600 gives 0.25. A capacity of 0 shows an empty bar instead of dividing by
        // zero.
        if (m_pEnemyUnitResourceIndicator != nullptr)
            m_pEnemyUnitResourceIndicator->GetBar().SetFraction(
                info.m_nResourceCapacity != 0 ? std::clamp(static_cast<float>(info.m_nResourceAmount) /
                                                               static_cast<float>(info.m_nResourceCapacity),
                                                           0.0f, 1.0f)
                                              : 0.0f);
        SetText(m_pEnemyUnitResourceText, FormatNumber(info.m_nResourceAmount));
    }

    // An ownerless machine that can move tells the crew it lacks.
    const bool bOne = info.m_pSelection != nullptr && info.m_pSelection->GetSize() == 1;
    // An owner of -1 means nobody. In all other cases 0 is passed, which empties the text.
    SetText(m_pEnemyUnitRequirementsText,
            MissingCrewText(bOne && entity.m_nOwner == -1 && entity.CanMove() ? MissingCrew(entity) : 0));

    // A maximum of 0, or -1 in either number, means there are no hit points to show.
    const bool bHP = info.m_nMaxHP != 0 && info.m_nMaxHP != -1 && info.m_nHP != -1;
    SetHidden(m_pEnemyUnitHPText, !bHP);
    SetHidden(m_pEnemyUnitHPIndicator, !bHP);
    if (bHP)
    {
        SetText(m_pEnemyUnitHPText, HitPointsText(info.m_nHP, info.m_nMaxHP));
        SetHealthIndicator(m_pEnemyUnitHPIndicator, info.m_nHP, info.m_nMaxHP);
    }
}

// Works like ShowPortrait with pictures named by the layout. Kinds 1 to 3 give the keys -17 to
// -19, which differ both from the -1 that ReleaseFrames writes and from the keys of types, which
// start at 0.
void COverhead::ShowLayoutPicture(CGUIButtonWindow* pButton, int32_t nResourceKind, int64_t& nShownKey)
{
    if (pButton == nullptr)
        return;
    // Keys below every type's: a resource kind's picture of the layout.
    const int64_t nKey = -16 - nResourceKind;
    if (nKey == nShownKey)
        return;
    nShownKey = nKey;
    // One row for each kind: first the key of the texture's name, then the key of the picture in
    // it.
    static const char* const s_apszKeys[3][2] = {
        {"EnemyUnitResourceWoodTexName", "EnemyUnitResourceWoodTex"},
        {"EnemyUnitResourceStoneTexName", "EnemyUnitResourceStoneTex"},
        {"EnemyUnitResourceIronTexName", "EnemyUnitResourceIronTex"},
    };
    // The clamp keeps the row within 0 to 2 even for a kind outside 1 to 3.
    const char* const* apszKeys = s_apszKeys[std::clamp(nResourceKind, 1, 3) - 1];
    const char* pszTexture = GetLayoutString(apszKeys[0]);
    // A layout without the texture's name passes an empty string on, not a null pointer.
    const CSprite sprite = GetLayoutSprite(apszKeys[1], pszTexture != nullptr ? pszTexture : "");
    pButton->SetSprites(sprite, CSpriteAnimation(sprite), CSpriteAnimation(sprite), CSpriteAnimation(sprite));
    pButton->SetHidden(false);
}
