// The frames of one selected entity (an own unit, an own building, anything else), the upgrade
// buttons and the tutorial's page buttons: built hidden with the layout; the selection's update
// shows the frame that fits and fills it.

#include "hud/COverhead.h"

#include "core/LocalizedText.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIPanelWindow.h"
#include "ui/CGUIProgressWindow.h"
#include "ui/CGUIStaticSpriteWindow.h"
#include "ui/CGUIStaticTextWindow.h"
#include "ui/UIServices.h"
#include "units/CUnitDescriptionManager.h"
#include "world/CGameTables.h"

#include <algorithm>
#include <cstdio>

namespace
{
// The frames below pass LT for their first corner and RB for their second, so the two are tied to
// opposite corners of the parent. The experience and progress bars and the upgrade buttons use LB.
constexpr int32_t LT = SAnchoredPoint::apLEFT_TOP;
constexpr int32_t RB = SAnchoredPoint::apRIGHT_BOTTOM;
constexpr int32_t LB = SAnchoredPoint::apLEFT_BOTTOM;
// These go to GetLayoutSprite together with a layout key. File names and keys are looked up as
// they are spelled, odd spellings included, so a change here must be matched in the data.
constexpr const char* INDICATOR_TEXTURE = "Overhead\\IndicatorHP.tga";
constexpr const char* ICON_FRAME_TEXTURE = "Overhead\\Icon\\under_IkonAllRes.tga";
constexpr const char* RESOURCE_ICONS = "Overhead\\Icon\\ResourcesAllRes.tga";
constexpr const char* STAR_TEXTURE = "Overhead\\Icon\\ExperienceStar.tga";
constexpr const char* EXPERIENCE_TEXTURE = "Overhead\\800\\ExprirenceBar_AllRes.tga";
constexpr const char* PROGRESS_TEXTURE = "Overhead\\800\\progresbar_AllRes.tga";
constexpr const char* TUTORIAL_TEXTURE = "Overhead\\800\\Tutorial.tga";

// A text's first words name its window until the update writes the real ones.
std::u16string Widen(const char* pszText)
{
    // The step through unsigned char keeps a byte above 0x7F from being sign-extended: 0xE9
    // becomes 0x00E9, not 0xFFE9. The pointer must not be null.
    std::u16string str;
    for (const char* p = pszText; *p != '\0'; ++p)
        str.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    return str;
}

// The frame starts hidden and waits for ShowSelectionFrame. The caller holds the reference that
// comes with the new window and must release it, which ReleaseFrames does for the members.
CGUIWindow* MakeFrame(CGUIWindow* pParent, const SAnchoredPoint& ptLT, const SAnchoredPoint& ptRB)
{
    auto* pFrame = new CGUIPanelWindow;
    pFrame->Create(pParent, ptLT, ptRB);
    pFrame->SetHidden(true);
    return pFrame;
}

// Returns a reference the caller must release, either in ReleaseFrames for a member or at once for
// a picture that its parent alone is to keep.
CGUIStaticSpriteWindow* MakeSprite(CGUIWindow* pParent, const SAnchoredPoint& pt, const CSprite& sprite)
{
    auto* pSprite = new CGUIStaticSpriteWindow;
    pSprite->Create(pParent, pt, sprite);
    return pSprite;
}

CSprite DefaultSprite()
{
    CSprite sprite;
    if (g_pGUIManager != nullptr)
        g_pGUIManager->GetDefaultSprite(sprite);
    return sprite;
}
} // namespace

// Builds a bar from two pictures of one texture, the back and the fill, and takes its width from
// the layout. The hit point and resource bars pass 1 as nStart, the experience and progress bars
// 2.
CGUIProgressWindow* COverhead::MakeIndicator(CGUIWindow* pParent, const SAnchoredPoint& pt,
                                             const char* pszBackKey, const char* pszFillKey,
                                             const char* pszTexture, uint32_t nStart, const char* pszWidthKey)
{
    auto* pIndicator = new CGUIProgressWindow;
    // The width is raised to 0 before the cast, since a negative one would turn into a huge
    // unsigned number.
    const uint32_t nWidth = static_cast<uint32_t>(std::max(GetLayoutInt(pszWidthKey), 0));
    pIndicator->Create(pParent, pt, GetLayoutSprite(pszBackKey, pszTexture),
                       CSpriteAnimation(GetLayoutSprite(pszFillKey, pszTexture)),
                       CGUIProgressBar::MODE_HARD_EDGE, 0, nStart, nWidth, false, false);
    return pIndicator;
}

// Builds the frame that FillOwnUnitFrame fills. The selected-unit window must exist already, and
// within the method the portrait button must come before the hero buttons, which are its children.
// What is made here and kept in a member has to be given back in ReleaseFrames.
void COverhead::BuildUnitFrame()
{
    m_pFriendlyUnitFrame = MakeFrame(m_pSelectedUnitWindow, GetLayoutPoint("FriendlyUnitFrameLT", LT),
                                     GetLayoutPoint("FriendlyUnitFrameRB", RB));
    CGUIWindow* pFrame = m_pFriendlyUnitFrame;
    m_pUnitHPIndicator =
        MakeIndicator(pFrame, GetLayoutPoint("FriendlyUnitHPIndicatorLT", LT), "FriendlyIndicatorHPTex0",
                      "FriendlyIndicatorHPTex1", INDICATOR_TEXTURE, 1, "FriendlyIndicatorHPSize");
    // The member's name stands as the first text until HitPointsText supplies the real one.
    m_pUnitHPText =
        MakeText(pFrame, GetLayoutPoint("FriendlyUnitHPTextLT", LT), u"m_pUnitHPText", "UISmallNumbers");
    m_pUnitHPText->m_bShadow = true;
    m_pUnitIconFrame = MakeSprite(pFrame, GetLayoutPoint("FriendlyUnitIconFrameLT", LT),
                                  GetLayoutSprite("FriendlyUnitIconFrameTex", ICON_FRAME_TEXTURE));

    // Four default looks, replaced by ShowPortrait once a unit is selected.
    const CSprite defaults[4] = {DefaultSprite(), DefaultSprite(), DefaultSprite(), DefaultSprite()};
    m_pUnitIconButton = MakeButton(pFrame, GetLayoutPoint("UnitIconLT", LT), defaults);
    // The carried-resource and hero buttons get this handler too, so a click on one of them does
    // the same as a click on the portrait.
    m_pUnitIconButton->AddClickHandler(this, &COverhead::OnUnitIconButton);

    static const char* const s_apszCarried[4][2] = {{"WorkerHaveWood", "Carry_Wood"},
                                                    {"WorkerHaveStone", "Carry_Stone"},
                                                    {"WorkerHaveIron", "Carry_Iron"},
                                                    {"WorkerHaveBomb", "Carry_Bomb"}};
    // All four buttons share this one point, so at most one may be visible; FillOwnUnitFrame hides
    // them all before it shows one.
    const SAnchoredPoint ptCarried = GetLayoutPoint("WorkerHaveLT", LT);
    for (int i = 0; i < 4; ++i)
    {
        const CSprite icon = GetLayoutSprite(s_apszCarried[i][0], RESOURCE_ICONS);
        // The same icon for all four looks: the button does not change its picture under the mouse
        // or when pressed.
        const CSprite aIcon[4] = {icon, icon, icon, icon};
        m_apWorkerHave[i] = MakeButton(pFrame, ptCarried, aIcon);
        m_apWorkerHave[i]->AddClickHandler(this, &COverhead::OnUnitIconButton);
        // The tooltip depends only on the slot, so it is set once here and the fill method merely
        // shows or hides the button.
        m_apWorkerHave[i]->SetTooltip(GetLocalizedText(s_apszCarried[i][1]));
        m_apWorkerHave[i]->SetHidden(true);
    }

    // Kept in a variable because the loop below takes c_str() from it and the lambda further down
    // refers to it; it must live to the end of the method.
    const std::string strPanel0 = GetPanelTextureName(0);
    const SAnchoredPoint ptHero = GetLayoutPoint("HeroTypeLT", LT);
    for (int i = 0; i < HERO_KINDS; ++i)
    {
        // One buffer serves twice in each round: for i = 0 it holds "HeroType0Tex" and then
        // "HeroType0Tooltip". The first key must be used up before the second is written.
        char szKey[32];
        std::snprintf(szKey, sizeof(szKey), "HeroType%dTex", i);
        const CSprite icon = GetLayoutSprite(szKey, strPanel0.c_str());
        const CSprite aIcon[4] = {icon, icon, icon, icon};
        // The parent is the portrait button, not the frame, so the layout point counts from the
        // portrait.
        m_apHeroTypeButtons[i] = MakeButton(m_pUnitIconButton, ptHero, aIcon);
        m_apHeroTypeButtons[i]->AddClickHandler(this, &COverhead::OnUnitIconButton);
        std::snprintf(szKey, sizeof(szKey), "HeroType%dTooltip", i);
        m_apHeroTypeButtons[i]->SetTooltip(GetLocalizedText(szKey));
        m_apHeroTypeButtons[i]->SetHidden(true);
    }

    // One picture for three stars that differ only in place. Their order matters: star 0 is shown
    // from level 2, star 1 from level 3 and star 2 from level 4.
    const CSprite star = GetLayoutSprite("FriendlyUnitExperienceStarTex", STAR_TEXTURE);
    static const char* const s_apszStars[3] = {
        "FriendlyUnitExperienceStar1LT", "FriendlyUnitExperienceStar2LT", "FriendlyUnitExperienceStar3LT"};
    for (int i = 0; i < 3; ++i)
    {
        m_apExperienceStars[i] = MakeSprite(pFrame, GetLayoutPoint(s_apszStars[i], LT), star);
        m_apExperienceStars[i]->m_bMouseTransparent = true;
    }
    // FillOwnUnitFrame sets the share and hides the bar for a unit that is not a living one.
    m_pUnitExperienceProgress =
        MakeIndicator(pFrame, GetLayoutPoint("FriendlyUnitExprirenceProgressLT", LB), "ProgressBarTex0",
                      "ProgressBarTex1", EXPERIENCE_TEXTURE, 2, "ProgressBarSize");

    m_pUnitNameText =
        MakeText(pFrame, GetLayoutPoint("FriendlyUnitNameTextLT", LT), u"m_pUnitNameText", "UI");
    m_pUnitNameText->m_bCenterX = true;
    m_pUnitNameText->m_bShadow = true;

    // Fills in the frame and the panel texture, which are the same for each figure. It captures by
    // reference, so it must not outlive this method.
    const auto MakeStat = [&](const char* pszTextKey, const char16_t* pszName, const char* pszTooltip,
                              const char* pszTexKey, const char* pszTexPointKey)
    { return MakeStatText(pFrame, strPanel0, pszTextKey, pszName, pszTooltip, pszTexKey, pszTexPointKey); };
    m_pUnitArmorText = MakeStat("FriendlyUnitArmorTextLT", u"m_pUnitArmorText", "ArmorTooltip",
                                "FriendlyUnitArmorTex", "FriendlyUnitArmorTexLT");
    m_pUnitAttackText = MakeStat("FriendlyUnitAttackTextLT", u"m_pUnitAttackText", "AttackTooltip",
                                 "FriendlyUnitAttackTex", "FriendlyUnitAttackTexLT");
    // No picture keys: this text stands without an icon and keeps its explanation as a tooltip.
    m_pUnitRequirementsText = MakeStat("FriendlyUnitRequirementsTextLT", u"m_pUnitRequirementsText",
                                       "FriendlyUnitRequirementsTextTooltip", nullptr, nullptr);
    // A healer's cure takes the attack's place.
    m_pUnitCureText = MakeStat("FriendlyUnitAttackTextLT", u"m_pUnitCureText", "CureTooltip",
                               "FriendlyUnitCureTex", "FriendlyUnitAttackTexLT");
    m_pUnitDescriptionText = MakeText(pFrame, GetLayoutPoint("FriendlyUnitDescriptionTextLT", LT),
                                      u"m_pUnitDescriptionText", "UI");
    m_pUnitDescriptionText->m_bShadow = true;
    // FillOwnUnitFrame writes this text but does not show it; the player reads the description in
    // the portrait's tooltip.
    m_pUnitDescriptionText->SetHidden(true);
}

// A text with its picture inside (none without a picture key), both carrying the text's tooltip.
CGUIStaticTextWindow* COverhead::MakeStatText(CGUIWindow* pFrame, const std::string& strPanel0,
                                              const char* pszTextKey, const char16_t* pszName,
                                              const char* pszTooltip, const char* pszTexKey,
                                              const char* pszTexPointKey) const
{
    // The text is returned with a reference for the caller to hold. When pszTexKey is given,
    // pszTexPointKey must be given as well.
    CGUIStaticTextWindow* pText = MakeText(pFrame, GetLayoutPoint(pszTextKey, LT), pszName, "UI");
    pText->m_bShadow = true;
    const std::u16string strTooltip = GetLocalizedText(pszTooltip);
    pText->SetTooltip(strTooltip);
    if (pszTexKey != nullptr)
    {
        // The picture is a child of the text and placed relative to it, so a fill method that
        // hides the text needs no pointer to the picture.
        CGUIStaticSpriteWindow* pPicture = MakeSprite(pText, GetLayoutPoint(pszTexPointKey, LT),
                                                      GetLayoutSprite(pszTexKey, strPanel0.c_str()));
        pPicture->SetTooltip(strTooltip);
        // No member keeps the picture, so the reference from its creation is given up here and the
        // parent text keeps it alive.
        pPicture->Release();
    }
    return pText;
}

// Builds what FillOwnBuildingFrame fills. The arrays made here are addressed by number there, so
// the order of the tables below is part of the agreement between the two methods.
void COverhead::BuildBuildingFrame()
{
    m_pFriendlyBuildingFrame = MakeFrame(m_pSelectedUnitWindow, GetLayoutPoint("FriendlyBuildingFrameLT", LT),
                                         GetLayoutPoint("FriendlyBuildingFrameRB", RB));
    CGUIWindow* pFrame = m_pFriendlyBuildingFrame;
    const std::string strPanel0 = GetPanelTextureName(0);
    const CSprite defaults[4] = {DefaultSprite(), DefaultSprite(), DefaultSprite(), DefaultSprite()};
    // Starts with the default picture; ShowPortrait loads the building's own and hides the button
    // when there is none.
    m_pBuildingIconButton = MakeButton(pFrame, GetLayoutPoint("FriendlyBuildingIconLT", LT), defaults);
    m_pBuildingIconButton->AddClickHandler(this, &COverhead::OnUnitIconButton);
    m_pBuildingHPIndicator = MakeIndicator(
        pFrame, GetLayoutPoint("FriendlyBuildingHPIndicatorLT", LT), "FriendlyBuildingIndicatorHPTex0",
        "FriendlyBuildingIndicatorHPTex1", INDICATOR_TEXTURE, 1, "FriendlyBuildingIndicatorHPSize");
    m_pBuildingHPText = MakeText(pFrame, GetLayoutPoint("FriendlyBuildingHPTextLT", LT), u"m_pBuildingHPText",
                                 "UISmallNumbers");
    m_pBuildingHPText->m_bShadow = true;
    m_pBuildingIconFrame = MakeSprite(pFrame, GetLayoutPoint("FriendlyBuildingIconFrameLT", LT),
                                      GetLayoutSprite("FriendlyBuildingIconFrameTex", ICON_FRAME_TEXTURE));
    m_pBuildingNameText =
        MakeText(pFrame, GetLayoutPoint("FriendlyBuildingNameTextLT", LT), u"m_pBuildingNameText", "UI");
    m_pBuildingNameText->m_bCenterX = true;
    m_pBuildingNameText->m_bShadow = true;

    const auto MakeStat = [&](const char* pszTextKey, const char16_t* pszName, const char* pszTooltip,
                              const char* pszTexKey, const char* pszTexPointKey)
    { return MakeStatText(pFrame, strPanel0, pszTextKey, pszName, pszTooltip, pszTexKey, pszTexPointKey); };
    // Both figures are hidden by the fill method when a building has no armour or no attack,
    // together with the pictures inside them.
    m_pBuildingArmorText = MakeStat("FriendlyBuildingArmorTextLT", u"m_pBuildingArmorText", "ArmorTooltip",
                                    "FriendlyBuildingArmorTex", "FriendlyBuildingArmorTexLT");
    m_pBuildingAttackText =
        MakeStat("FriendlyBuildingAttackTextLT", u"m_pBuildingAttackText", "AttackTooltip",
                 "FriendlyBuildingAttackTex", "FriendlyBuildingAttackTexLT");

    // Workers, wood, stone, iron and the product: an icon with its number inside it.
    static const char* const s_apszNeeds[5][4] = {
        {"FriendlyBuildingRequiredWorkersIconLT", nullptr, "FriendlyBuildingRequiredWorkersTextLT",
         "m_pBuildingRequiredWorkersText"},
        {"FriendlyBuildingRequiredWoodIconLT", "FriendlyBuildingRequiredWoodIconTex",
         "FriendlyBuildingRequiredWoodTextLT", "m_pBuildingRequiredWoodText"},
        {"FriendlyBuildingRequiredStoneIconLT", "FriendlyBuildingRequiredStoneIconTex",
         "FriendlyBuildingRequiredStoneTextLT", "m_pBuildingRequiredStoneText"},
        {"FriendlyBuildingRequiredIronIconLT", "FriendlyBuildingRequiredIronIconTex",
         "FriendlyBuildingRequiredIronTextLT", "m_pBuildingRequiredIronText"},
        {"FriendlyBuildingOutputIconLT", nullptr, "FriendlyBuildingOutputTextLT", "m_pBuildingOutputText"},
    };
    // Slot 0 is the workers, 1 to 3 are wood, stone and iron, and 4 is the product. The fill
    // method reaches the costs as 1 + r and the product as 4, so a new row in between would shift
    // them.
    for (int i = 0; i < 5; ++i)
    {
        CSprite icon;
        // Two rows have no texture key. The workers' row takes the icon of the local nation's
        // worker; the product's row gets the default picture until a product is known.
        if (s_apszNeeds[i][1] != nullptr)
            icon = GetLayoutSprite(s_apszNeeds[i][1], strPanel0.c_str());
        else if (i == 0)
            icon = GetWorkerIcon();
        else
            icon = DefaultSprite();
        m_apBuildingNeedIcons[i] = MakeSprite(pFrame, GetLayoutPoint(s_apszNeeds[i][0], LT), icon);
        // The number is a child of its icon, so its point counts from the icon and the two belong
        // together when the icon is hidden.
        m_apBuildingNeedTexts[i] = MakeText(m_apBuildingNeedIcons[i], GetLayoutPoint(s_apszNeeds[i][2], LT),
                                            Widen(s_apszNeeds[i][3]), "UI");
        m_apBuildingNeedTexts[i]->m_bOutline = true;
        // The number lies over the icon, and the tooltip belongs to the icon, so the mouse has to
        // pass through the number.
        m_apBuildingNeedTexts[i]->m_bMouseTransparent = true;
    }

    static const char* const s_apszAccepts[3][3] = {
        {"FriendlyBuildingAcceptsWoodIconLT", "FriendlyBuildingAcceptsWoodIconTex", "BuildingAcceptsWood"},
        {"FriendlyBuildingAcceptsStoneIconLT", "FriendlyBuildingAcceptsStoneIconTex", "BuildingAcceptsStone"},
        {"FriendlyBuildingAcceptsIronIconLT", "FriendlyBuildingAcceptsIronIconTex", "BuildingAcceptsIron"},
    };
    // Picture and tooltip are fixed here. The fill method only shows the icons of the resources
    // the building takes in, by the same numbers: 0 wood, 1 stone, 2 iron.
    for (int i = 0; i < 3; ++i)
    {
        m_apBuildingAcceptsIcons[i] = MakeSprite(pFrame, GetLayoutPoint(s_apszAccepts[i][0], LT),
                                                 GetLayoutSprite(s_apszAccepts[i][1], strPanel0.c_str()));
        m_apBuildingAcceptsIcons[i]->SetTooltip(GetLocalizedText(s_apszAccepts[i][2]));
        m_apBuildingAcceptsIcons[i]->SetHidden(true);
    }

    // One text for the ordinary work place and one for the active place, each at a point of its
    // own, since a building may show both at once.
    m_pBuildingWorkWaitingWorkerText =
        MakeText(pFrame, GetLayoutPoint("FriendlyBuildingWorkWaitingWorkerTextLT", LT),
                 u"m_pBuildingWorkWaitingWorkerText", "UI");
    m_pBuildingActiveWaitingWorkerText =
        MakeText(pFrame, GetLayoutPoint("FriendlyBuildingActiveWaitingWorkerTextLT", LT),
                 u"m_pBuildingActiveWaitingWorkerText", "UI");
    m_pBuildingDescriptionText = MakeText(pFrame, GetLayoutPoint("FriendlyBuildingDescriptionTextLT", LT),
                                          u"m_pBuildingDescriptionText", "UI");
    for (CGUIStaticTextWindow* pText :
         {m_pBuildingWorkWaitingWorkerText, m_pBuildingActiveWaitingWorkerText, m_pBuildingDescriptionText})
        pText->m_bShadow = true;
    // Stays hidden here, and FillOwnBuildingFrame gives the description as the tooltip of the
    // building's icon instead.
    m_pBuildingDescriptionText->SetHidden(true);
}

// Builds what FillOtherFrame fills: an entity of another owner, one without an owner or a resource
// source. It has a resource bar and number where the own frames have armour and attack.
void COverhead::BuildOtherFrame()
{
    m_pEnemyUnitFrame = MakeFrame(m_pSelectedUnitWindow, GetLayoutPoint("EnemyUnitFrameLT", LT),
                                  GetLayoutPoint("EnemyUnitFrameRB", RB));
    CGUIWindow* pFrame = m_pEnemyUnitFrame;
    m_pEnemyUnitHPIndicator =
        MakeIndicator(pFrame, GetLayoutPoint("EnemyUnitHPIndicatorLT", LT), "EnemyIndicatorHPTex0",
                      "EnemyIndicatorHPTex1", INDICATOR_TEXTURE, 1, "EnemyIndicatorHPSize");
    m_pEnemyUnitHPText =
        MakeText(pFrame, GetLayoutPoint("EnemyUnitHPTextLT", LT), u"m_pEnemyUnitHPText", "UISmallNumbers");
    m_pEnemyUnitHPText->m_bShadow = true;
    m_pEnemyUnitResourceIndicator = MakeIndicator(pFrame, GetLayoutPoint("EnemyUnitResourceIndicatorLT", LT),
                                                  "EnemyIndicatorResourceTex0", "EnemyIndicatorResourceTex1",
                                                  INDICATOR_TEXTURE, 1, "EnemyIndicatorResourceSize");
    // Set once, because the fill method changes only the fraction of this bar. The hit point bars
    // get their colour anew from SetHealthIndicator.
    m_pEnemyUnitResourceIndicator->m_dwColor = GetLayoutColor("EnemyIndicatorResourceColor");

    // The resource number is centred in a box of its own.
    auto* pBox = new CGUIPanelWindow;
    // Both corners are tied to the left top, so the box has a fixed size: the distance between the
    // two layout points.
    pBox->Create(pFrame, GetLayoutPoint("EnemyUnitResourceTextLT", LT),
                 GetLayoutPoint("EnemyUnitResourceTextRB", LT));
    // Placed at the default point of the box, with the centring flags below doing the rest;
    // directly in the frame it would be centred in the wrong area.
    m_pEnemyUnitResourceText =
        MakeText(pBox, SAnchoredPoint{}, u"m_pEnemyUnitResourceText", "UISmallNumbers");
    m_pEnemyUnitResourceText->m_bShadow = true;
    m_pEnemyUnitResourceText->m_bCenterX = true;
    m_pEnemyUnitResourceText->m_bCenterY = true;
    // Only the number is kept as a member; the frame holds the box from here on.
    pBox->Release();

    const CSprite defaults[4] = {DefaultSprite(), DefaultSprite(), DefaultSprite(), DefaultSprite()};
    // Shows either a type's portrait or a picture of the layout, by ShowPortrait or
    // ShowLayoutPicture.
    m_pEnemyUnitIconButton = MakeButton(pFrame, GetLayoutPoint("EnemyUnitIconLT", LT), defaults);
    m_pEnemyUnitIconButton->AddClickHandler(this, &COverhead::OnUnitIconButton);
    m_pEnemyUnitNameText =
        MakeText(pFrame, GetLayoutPoint("EnemyUnitNameTextLT", LT), u"m_pEnemyUnitNameText", "UI");
    m_pEnemyUnitNameText->m_bCenterX = true;
    m_pEnemyUnitNameText->m_bShadow = true;
    m_pEnemyUnitRequirementsText = MakeText(pFrame, GetLayoutPoint("EnemyUnitRequirementsTextLT", LT),
                                            u"m_pEnemyUnitRequirementsText", "UI");
    m_pEnemyUnitRequirementsText->m_bShadow = true;
    // The tooltip is fixed, while the text itself is emptied by the fill method when no crew is
    // lacking.
    m_pEnemyUnitRequirementsText->SetTooltip(GetLocalizedText("EnemyUnitRequirementsTextTooltip"));
}

// Builds the row of upgrade buttons and the progress bar. ShowSelectionFrame shows this frame
// beside the own unit's frame as well as beside the own building's.
void COverhead::BuildUpgradeFrame()
{
    m_pUnitUpgradeFrame = MakeFrame(m_pSelectedUnitWindow, GetLayoutPoint("UnitUpgradeFrameLT", LT),
                                    GetLayoutPoint("UnitUpgradeFrameRB", RB));
    const int32_t nX = GetLayoutInt("UpgradeButtonX");
    const int32_t nStep = GetLayoutInt("UpgradeButtonStep");
    const int32_t nY = GetLayoutInt("UpgradeButtonY");
    const CSprite defaults[4] = {DefaultSprite(), DefaultSprite(), DefaultSprite(), DefaultSprite()};
    for (int32_t k = 0; k < UPGRADE_BUTTONS; ++k)
    {
        // Button k stands at nX + k * nStep: with a start of 10 and a step of 40 the third one, k
        // = 2, stands at 90. All share the same height, counted from the left bottom corner.
        CGUIButtonWindow* pButton =
            MakeButton(m_pUnitUpgradeFrame, SAnchoredPoint{nX + k * nStep, nY, LB}, defaults);
        pButton->AddClickHandler(this, &COverhead::OnUpgradeButton);
        // Shown by the selection's upgrades, which the command input does not offer yet.
        pButton->SetHidden(true);
        // The list holds the reference to each button, and ReleaseFrames gives them back. No null
        // pointer gets in, which the loop there relies on.
        m_aUpgradeButtons.push_back(pButton);
    }
    // Its parent is the upgrade frame, so that frame must be made first. Despite the name, both
    // FillOwnUnitFrame and FillOwnBuildingFrame write it.
    m_pBuildingProgress =
        MakeIndicator(m_pUnitUpgradeFrame, GetLayoutPoint("FriendlyBuildingProgressLT", LB),
                      "ProgressBarTex0", "ProgressBarTex1", PROGRESS_TEXTURE, 2, "ProgressBarSize");
}

// Builds the tutorial's frame with one button for each page, and a reminder text. Both hang on the
// main window and not on the selected-unit window, so they do not depend on the selection.
void COverhead::BuildTutorial()
{
    m_pTutorialFrame = new CGUIStaticSpriteWindow;
    m_pTutorialFrame->Create(m_pMainWindow, GetLayoutPoint("TutorialFrameLT", LT),
                             GetLayoutSprite("TutorialFrameTex", TUTORIAL_TEXTURE));
    m_pTutorialFrame->SetHidden(true);
    CGUIStaticTextWindow* pHeader = MakeText(m_pTutorialFrame, GetLayoutPoint("TutorialHeaderLT", LT),
                                             GetLocalizedText("TutorialHeader"), "UI");
    pHeader->m_bCenterX = true;
    pHeader->m_bOutline = true;
    // The header does not change after this, so no member keeps it and the frame alone holds it.
    pHeader->Release();

    // These names are parts of layout and text keys, and their order gives each page its number. A
    // new page needs its keys in the data and a larger TUTORIAL_PAGES.
    static const char* const s_apszPages[TUTORIAL_PAGES] = {"Camera", "Units", "Build", "Interface", "Town"};
    for (int32_t nPage = 0; nPage < TUTORIAL_PAGES; ++nPage)
    {
        char aszKeys[4][48];
        // The pointers lead into the buffers above, which are filled before LoadFamily reads them.
        // For page 0 the keys run from "TutorialCameraButtonTex0" to "TutorialCameraButtonTex3",
        // one for each look of the button.
        const char* apszKeys[4] = {aszKeys[0], aszKeys[1], aszKeys[2], aszKeys[3]};
        for (int i = 0; i < 4; ++i)
            std::snprintf(aszKeys[i], sizeof(aszKeys[i]), "Tutorial%sButtonTex%d", s_apszPages[nPage], i);
        CSprite aSprites[4];
        LoadFamily(apszKeys, TUTORIAL_TEXTURE, aSprites);
        char szKey[48];
        // The buffer is used again below for the caption's key, so the point must be read before
        // that.
        std::snprintf(szKey, sizeof(szKey), "Tutorial%sButtonLT", s_apszPages[nPage]);
        CGUIButtonWindow* pButton = MakeButton(m_pTutorialFrame, GetLayoutPoint(szKey, LT), aSprites);
        std::snprintf(szKey, sizeof(szKey), "Tutorial%sButtonText", s_apszPages[nPage]);
        // Without a GUI manager there is no font to find, and null is passed in its place.
        pButton->SetText(GetLocalizedText(szKey),
                         g_pGUIManager != nullptr ? g_pGUIManager->FindFont("UI") : nullptr, false, true);
        // All the pages share one handler, and this number tells it which page was clicked.
        pButton->m_nUserID = nPage;
        pButton->AddClickHandler(this, &COverhead::OnTutorialButton);
        m_apTutorialButtons[nPage] = pButton;
    }

    // Uses the same words as the frame's header but is a child of the main window, so it can be
    // shown while the tutorial's frame is hidden.
    m_pTutorialReminderText = MakeText(m_pMainWindow, GetLayoutPoint("TutorialReminderTextLT", LT),
                                       GetLocalizedText("TutorialHeader"), "UI");
    m_pTutorialReminderText->m_bShadow = true;
    m_pTutorialReminderText->SetHidden(true);
}

// Finds the worker of the local nation and gives its icon in the present size, or the default
// picture when any step fails. It is read once, while the building frame is built, so the nation
// and the size class must be set before that.
CSprite COverhead::GetWorkerIcon() const
{
    CSprite icon;
    const CUnitDescriptionManager* pTable = g_GameTables.m_pUnitDescriptions;
    const SUnitDescription* pWorker =
        pTable != nullptr ? pTable->FindByClassAndNation(ucWORKER, m_nLocalNation, false) : nullptr;
    if (pWorker == nullptr || pWorker->m_apIcons[ikSELECT] == nullptr)
        return DefaultSprite();
    // A size class outside 0 to 3 takes the nearest of these sizes.
    const SIconDescription& size = pWorker->m_apIcons[ikSELECT]->m_aSizes[std::clamp(m_nSizeClass, 0, 3)];
    // No texture name, or corners in the wrong order, counts as having no icon.
    if (size.m_strTexture.IsEmpty() || size.m_nX2 < size.m_nX1 || size.m_nY2 < size.m_nY1)
        return DefaultSprite();
    icon.Load(size.m_strTexture.GetString(), size.m_nX1, size.m_nY1, size.m_nX2, size.m_nY2);
    return icon;
}

// Undoes the build methods: forgets what was shown, takes off handlers and gives back the
// references. A window that a build method stores in a member has to be added here too, or its
// reference is not given back.
void COverhead::ReleaseFrames()
{
    // The new windows start with their own names as text: what was written into the old ones is gone.
    for (int64_t& nShown : m_anShownPortraits)
        nShown = -1;
    ForgetFrameTexts();
    // No selection has a count of -1, so the next comparison finds a difference and the number is
    // written into the new window.
    m_nShownSelected = -1;
    m_strUpgradeText.clear();
    // The selected units and the passengers use the same kind of icon, so one loop releases both.
    // The lists are emptied afterwards, so no entry keeps a released window.
    for (std::vector<SUnitIcon>* pIcons : {&m_aSelectedUnitButtons, &m_aPassengerIcons})
    {
        for (SUnitIcon& icon : *pIcons)
            ReleaseUnitIcon(icon);
        pIcons->clear();
    }
    for (CGUIButtonWindow*& pButton : m_apTutorialButtons)
    {
        // The handler is taken off while the pointer is still held. The slot may be null if the
        // tutorial was not built.
        if (pButton != nullptr)
            pButton->RemoveClickHandler(this, &COverhead::OnTutorialButton);
        ReleaseWindow(pButton);
    }
    for (CGUIButtonWindow* pButton : m_aUpgradeButtons)
    {
        // Needs no null test: only freshly made buttons are put into the list.
        pButton->RemoveClickHandler(this, &COverhead::OnUpgradeButton);
        pButton->Release();
    }
    m_aUpgradeButtons.clear();
    // Parents and children stand here side by side, because each was kept with a reference of its
    // own.
    ReleaseAll(
        m_pMultipleSelectedUnitsFrame, m_pSelectedUnitsText, m_pSelectedUnitsFrame, m_pFriendlyUnitFrame,
        m_pUnitHPIndicator, m_pUnitHPText, m_pUnitIconFrame, m_pUnitIconButton, m_pUnitExperienceProgress,
        m_pUnitNameText, m_pUnitArmorText, m_pUnitAttackText, m_pUnitRequirementsText, m_pUnitCureText,
        m_pUnitDescriptionText, m_pFriendlyBuildingFrame, m_pBuildingIconButton, m_pBuildingHPIndicator,
        m_pBuildingHPText, m_pBuildingIconFrame, m_pBuildingNameText, m_pBuildingArmorText,
        m_pBuildingAttackText, m_pBuildingWorkWaitingWorkerText, m_pBuildingActiveWaitingWorkerText,
        m_pBuildingDescriptionText, m_pUnitUpgradeFrame, m_pBuildingProgress, m_pEnemyUnitFrame,
        m_pEnemyUnitHPIndicator, m_pEnemyUnitHPText, m_pEnemyUnitResourceIndicator, m_pEnemyUnitResourceText,
        m_pEnemyUnitIconButton, m_pEnemyUnitNameText, m_pEnemyUnitRequirementsText);
    for (CGUIButtonWindow*& pButton : m_apWorkerHave)
        ReleaseWindow(pButton);
    for (CGUIButtonWindow*& pButton : m_apHeroTypeButtons)
        ReleaseWindow(pButton);
    for (CGUIStaticSpriteWindow*& pStar : m_apExperienceStars)
        ReleaseWindow(pStar);
    // An icon and the number inside it are two members with a reference each, so both are
    // released.
    for (int i = 0; i < 5; ++i)
    {
        ReleaseWindow(m_apBuildingNeedIcons[i]);
        ReleaseWindow(m_apBuildingNeedTexts[i]);
    }
    for (CGUIStaticSpriteWindow*& pIcon : m_apBuildingAcceptsIcons)
        ReleaseWindow(pIcon);
}

// --- which frame shows ---

COverhead::ESelectionFrame COverhead::ChooseSelectionFrame(int32_t nSelected, bool bOwnOrHidden,
                                                           bool bImmobile)
{
    // The count decides first, and the two flags matter only for exactly one entity. A count of 0
    // gives the totals, and 3 gives the frame for several whoever owns them. One entity that fails
    // bOwnOrHidden gives the other frame, and one that passes gives the building frame if it
    // cannot move, else the unit frame.
    if (nSelected <= 0)
        return sfTOTALS;
    if (nSelected >= 2)
        return sfSEVERAL;
    if (!bOwnOrHidden)
        return sfOTHER;
    return bImmobile ? sfOWN_BUILDING : sfOWN_UNIT;
}

// Sets every frame on each call, so the one shown before goes away without being remembered. The
// first five conditions exclude each other; the upgrade frame comes in addition for both own
// frames.
void COverhead::ShowSelectionFrame(ESelectionFrame eFrame)
{
    const std::pair<CGUIWindow*, bool> aFrames[] = {
        {m_pNoSelectedUnitWindow, eFrame == sfTOTALS},
        {m_pMultipleSelectedUnitsFrame, eFrame == sfSEVERAL},
        {m_pFriendlyUnitFrame, eFrame == sfOWN_UNIT},
        {m_pFriendlyBuildingFrame, eFrame == sfOWN_BUILDING},
        {m_pEnemyUnitFrame, eFrame == sfOTHER},
        {m_pUnitUpgradeFrame, eFrame == sfOWN_UNIT || eFrame == sfOWN_BUILDING},
    };
    for (const auto& frame : aFrames)
        if (frame.first != nullptr)
            frame.first->SetHidden(!frame.second);
}

// The parameter is a plain pointer despite the 12 in its type, so the caller must see to the
// length; the highest index read here is 8.
void COverhead::UpdateTotals(const int32_t anCounters[12])
{
    // Each row pairs a text key with an index into the counters, and its place in the table is the
    // slot in m_apTotalTexts and m_anShownTotals. The two numbers differ: slot 3, the soldiers,
    // reads counter 4. Counter 1 and those from 9 on are not shown here.
    static const std::pair<const char*, int> s_aTotals[8] = {
        {"TotalAllPeopleText", 0}, {"TotalWorkersText", 2},  {"TotalFreeWorkersText", 3},
        {"TotalSoldiersText", 4},  {"TotalTechnicsText", 5}, {"TotalBuildingsText", 6},
        {"TotalWallsText", 7},     {"TotalTowersText", 8},
    };
    for (int i = 0; i < 8; ++i)
    {
        const int32_t nValue = anCounters[s_aTotals[i].second];
        // Formatted only when the number changes: this runs every frame with nothing selected.
        if (m_apTotalTexts[i] == nullptr || m_anShownTotals[i] == nValue)
            continue;
        m_apTotalTexts[i]->SetText(TextFormatInt(s_aTotals[i].first, "@COUNT@", nValue));
        // Remembered only after the text was written. While a window is missing its number stays
        // unrecorded, so the text is still written once the window exists.
        m_anShownTotals[i] = nValue;
    }
}
