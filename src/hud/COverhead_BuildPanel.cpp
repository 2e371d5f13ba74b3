// The build panel (one button per building type of the local player's nation, with counts, costs
// and what is missing) and the upgrade buttons of one selected entity, with the texts both show.

#include "hud/COverhead.h"

#include "control/CAIInputManager.h"
#include "core/CStringTable.h"
#include "core/LocalizedText.h"
#include "players/CAIRivalManager.h"
#include "players/CGeneralProxy.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIPanelWindow.h"
#include "ui/CGUIStaticSpriteWindow.h"
#include "ui/CGUIStaticTextWindow.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"
#include "units/SUpgradeDescription.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// The panel itself is placed from the left bottom, the things inside it from the left top.
constexpr int32_t LT = SAnchoredPoint::apLEFT_TOP;
constexpr int32_t LB = SAnchoredPoint::apLEFT_BOTTOM;
constexpr uint32_t COUNT_COLOR = 0xFF00FF00u;
// Shares m_nUserID with the building type numbers, so it must stay a value that no type has.
constexpr int32_t CANCEL_ID = -1;

// Null while there is no world; the callers test for it before they go on.
CAIRivalManager* Rivals()
{
    return g_pWorld != nullptr ? g_pWorld->m_pAIRivalManager : nullptr;
}

std::u16string Widen(const char* pszText)
{
    std::u16string str;
    // Each byte becomes one character. The step through unsigned char keeps bytes from 0x80 up
    // from being sign-extended: 0xE9 becomes 0x00E9 and not 0xFFE9.
    for (const char* p = pszText; *p != '\0'; ++p)
        str.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    return str;
}

std::u16string NumberText(int32_t nValue)
{
    // The longest value, -2147483648, takes 11 characters and the closing zero, so 16 are enough.
    char sz[16];
    std::snprintf(sz, sizeof(sz), "%d", nValue);
    return Widen(sz);
}

// The format must hold exactly one %s, as in "UnitName_%s". A key longer than 159 characters is
// cut off and would then miss its text.
std::u16string KeyText(const char* pszFormat, const char* pszName)
{
    char szKey[160];
    std::snprintf(szKey, sizeof(szKey), pszFormat, pszName);
    return GetLocalizedText(szKey);
}

// One of a description's pictures for the size class; false when the type has none there.
bool GetIconPicture(const SUnitDescription& type, int nKind, int32_t nSizeClass, SIconDescription& picture)
{
    const SIconSet* pSet = type.m_apIcons[nKind].get();
    if (pSet == nullptr)
        return false;
    // A size class outside the table takes the nearest size that exists.
    picture = pSet->m_aSizes[std::clamp(nSizeClass, 0, SIconSet::SIZE_COUNT - 1)];
    // An empty or reversed rectangle counts as no picture, so a picture that passes has a positive
    // height for Strip to step by.
    return !picture.m_strTexture.IsEmpty() && picture.m_nX2 > picture.m_nX1 && picture.m_nY2 > picture.m_nY1;
}

// Strip k of a button picture: the pictures stand stacked downward, each as tall as the first.
CSprite Strip(const SIconDescription& picture, int32_t k)
{
    // A picture from y 10 to y 40 is 30 high, so its strip 2 runs from y 70 to y 100.
    const int32_t nHeight = picture.m_nY2 - picture.m_nY1;
    CSprite sprite;
    sprite.Load(picture.m_strTexture.GetString(), picture.m_nX1, picture.m_nY1 + k * nHeight, picture.m_nX2,
                picture.m_nY2 + k * nHeight);
    return sprite;
}

// The neutral picture strip 1 and the three animations strips 0, 2 and 3.
void SetButtonStrips(CGUIButtonWindow& button, const SIconDescription& picture)
{
    button.SetSprites(Strip(picture, 1), CSpriteAnimation(Strip(picture, 0)),
                      CSpriteAnimation(Strip(picture, 2)), CSpriteAnimation(Strip(picture, 3)));
}

// The upgrade's name a button starts, kept on the button.
struct SUpgradeName : CGUIUserData
{
    explicit SUpgradeName(std::string strName) : m_strName(std::move(strName)) {}
    // OnUpgradeButton reads this back from the pressed button; an empty name starts nothing.
    std::string m_strName;
};

// Rounded to the nearest whole number the way the descriptions show it: half added, truncated
// toward zero, held within the int range; a value that is not a number counts 0.
int32_t RoundShown(double dValue)
{
    // Infinities also end here and give 0, not the ends of the int range.
    if (!std::isfinite(dValue))
        return 0;
    // 2.5 becomes 3.0 and stays 3. Below zero the added half pulls toward zero: -1.7 becomes -1.2
    // and then -1.
    const double d = std::trunc(dValue + 0.5);
    // Held in range while still a double, since converting a double that does not fit an int is
    // undefined.
    return static_cast<int32_t>(std::clamp(d, -2147483648.0, 2147483647.0));
}

// Reads the number at the start of the text and ignores what follows; a text without one gives 0.
double ParseNumber(const CStr& strText)
{
    const char* psz = strText.GetString();
    return psz != nullptr ? std::strtod(psz, nullptr) : 0.0;
}

// The text's whole number, held within the int range.
int32_t ParseWhole(const CStr& strText)
{
    const char* psz = strText.GetString();
    // Read as a long long so that a number too large for an int can still be clamped: 99999999999
    // becomes 2147483647.
    const long long n = psz != nullptr ? std::strtoll(psz, nullptr, 10) : 0;
    return static_cast<int32_t>(std::clamp<long long>(n, INT32_MIN, INT32_MAX));
}

// May be null; the callers test it before use.
const CUnitDescriptionManager* UnitTable()
{
    return g_GameTables.m_pUnitDescriptions;
}

// The required building classes the player has none of, and the required upgrades neither the
// entity (may be null) nor the player has finished, each in the requirements' order.
void FindMissing(const SRequirements& requirements, const CEntity* pEntity, const CGeneralProxy& proxy,
                 int nPlayer, std::vector<int>& aClasses, std::vector<int>& aUpgrades)
{
    // Emptied here, so callers can pass the same two lists again for the next button.
    aClasses.clear();
    aUpgrades.clear();
    // A class the requirements name twice is also reported twice.
    for (int i = 0; i < requirements.m_aRequiredBuildings.GetSize(); ++i)
        if (proxy.CountEntitiesOfClass(nPlayer, requirements.m_aRequiredBuildings[i], -1) == 0)
            aClasses.push_back(requirements.m_aRequiredBuildings[i]);
    for (int i = 0; i < requirements.m_aRequiredUpgrades.GetSize(); ++i)
    {
        const int nUpgrade = requirements.m_aRequiredUpgrades[i];
        // One of the two having the upgrade is enough. Without an entity the player's upgrades
        // alone decide.
        if (!(pEntity != nullptr && pEntity->HasUpgrade(nUpgrade, false, false)) &&
            !proxy.HasUpgrade(nPlayer, nUpgrade))
            aUpgrades.push_back(nUpgrade);
    }
}

// What a build button last showed. The open panel is refreshed every frame; its count and its
// tooltip are made again only when what they are made from has changed.
struct SBuildButtonShown : CGUIUserData
{
    int32_t m_nCount = -1; // -1: nothing shown yet
    // Needed besides the fields below, because their starting values could happen to match the
    // real state and the first tooltip would then not be made.
    bool m_bTooltipMade = false;
    // What the tooltip was made from besides the type: the nation, whether the type is open to
    // the player and below its limit, which costs the stocks fall short of (the cost lines turn
    // red), and the missing buildings and upgrades.
    int m_nNation = 0;
    bool m_bAvailable = false;
    bool m_bBelowLimit = false;
    // In the order wood, stone, iron, the same as the stocks in RefreshBuildPanel.
    bool m_abShort[3] = {};
    std::vector<int> m_aMissingClasses;
    std::vector<int> m_aMissingUpgrades;
};
} // namespace

// --- the grid and the texts ---

std::vector<std::pair<int32_t, int32_t>> COverhead::LayBuildCells(const std::vector<bool>& abHasPicture)
{
    // Has one entry for each input, so the caller can use the same index for types, pictures and
    // cells.
    std::vector<std::pair<int32_t, int32_t>> aCells;
    aCells.reserve(abHasPicture.size());
    int32_t nColumn = 0, nRow = 0;
    for (const bool bHasPicture : abHasPicture)
    {
        if (!bHasPicture)
        {
            // A type without a picture is marked with -1 and uses up no cell, so the next one
            // moves into its place.
            aCells.emplace_back(-1, -1);
            continue;
        }
        aCells.emplace_back(nColumn, nRow);
        // With three columns, the inputs yes, no, yes, yes, yes would give (0,0), (-1,-1), (1,0),
        // (2,0) and (0,1).
        if (++nColumn == BUILD_COLUMNS)
        {
            nColumn = 0;
            ++nRow;
        }
    }
    return aCells;
}

// Three names give A, separator, B, last separator, C. Two are joined by the last separator alone,
// one stands by itself, and an empty list gives an empty text.
std::u16string COverhead::JoinNames(const std::vector<std::u16string>& aNames, const char* pszSeparatorKey,
                                    const char* pszLastSeparatorKey)
{
    std::u16string strList;
    const size_t n = aNames.size();
    for (size_t j = 0; j < n; ++j)
    {
        strList += aNames[j];
        // Must be tested before the other case, since the name before the last one meets both
        // conditions.
        if (j + 2 == n)
            strList += GetLocalizedText(pszLastSeparatorKey);
        else if (j + 1 < n)
            strList += GetLocalizedText(pszSeparatorKey);
    }
    return strList;
}

// Puts together the costs, then the missing buildings, then the missing upgrades; the last two are
// left out when nothing is missing. A build button passes no entity, an upgrade button passes the
// selected one so that its own upgrades count too. Without a world or a description table the text
// is empty.
std::u16string COverhead::GetRequirementsText(const SRequirements& requirements, CEntity* pEntity) const
{
    std::u16string strText;
    CAIRivalManager* pRivals = Rivals();
    const CUnitDescriptionManager* pTable = UnitTable();
    if (pRivals == nullptr || pTable == nullptr)
        return strText;
    const CGeneralProxy& proxy = pRivals->GetGeneralProxy();
    const int nPlayer = GetInputManager(pRivals)->GetLocalPlayer();
    proxy.GetResourcesText(strText, nPlayer, requirements.m_nWood, requirements.m_nStone,
                           requirements.m_nIron, true);
    strText += u'\n';

    std::vector<int> aMissingClasses, aMissingUpgrades;
    FindMissing(requirements, pEntity, proxy, nPlayer, aMissingClasses, aMissingUpgrades);

    // The buildings the player has none of, by the name of its nation's type of that class.
    std::vector<std::u16string> aMissing;
    const int nNation = proxy.GetNation(nPlayer);
    for (const int nClass : aMissingClasses)
    {
        // A class for which the nation has no type is left out of the text, though FindMissing
        // still counts it as missing.
        const SUnitDescription* pType = pTable->FindByClassAndNation(nClass, nNation, true);
        if (pType != nullptr)
            aMissing.push_back(KeyText("UnitName_%s", pType->m_strType.GetString()));
    }
    // Tested on the names and not on the classes, so no heading appears above an empty list.
    if (!aMissing.empty())
        strText += TextFormatString("Build_RequiredBuildings", "@BUILDINGS@",
                                    JoinNames(aMissing, "Build_RequiredBuildings_Separator",
                                              "Build_RequiredBuildings_LastSeparator"));

    // The upgrades neither the entity nor the player has finished: each by its name's first line.
    aMissing.clear();
    for (const int nUpgrade : aMissingUpgrades)
    {
        const char* pszName = pTable->GetUpgradeName(nUpgrade);
        // The text under an upgrade's name is the same one that FormatUpgradeDescription fills in,
        // a whole description and not just a title.
        std::u16string strName = GetLocalizedText(pszName != nullptr ? pszName : "");
        // Stops at either character, so both kinds of line ending work and no stray \r is left in
        // the list.
        const size_t nBreak = strName.find_first_of(u"\r\n");
        if (nBreak != std::u16string::npos)
            strName.resize(nBreak);
        aMissing.push_back(strName);
    }
    if (!aMissing.empty())
        strText += TextFormatString(
            "Build_RequiredUpgrades", "@UPGRADES@",
            JoinNames(aMissing, "Build_RequiredUpgrades_Separator", "Build_RequiredUpgrades_LastSeparator"));
    return strText;
}

// --- the build panel ---

void COverhead::OpenBuildPanel()
{
    CAIRivalManager* pRivals = Rivals();
    const CUnitDescriptionManager* pTable = UnitTable();
    // An open panel is left as it is, so a second call neither leaks the first panel nor adds its
    // buttons twice.
    if (m_pBuildPanel != nullptr || pRivals == nullptr || pTable == nullptr || m_pMainWindow == nullptr)
        return;
    CAIInputManager& input = *GetInputManager(pRivals);
    // Bit 0 of the available commands decides whether the panel may open.
    if ((input.GetAvailableCommands() & 1u) == 0)
        return;
    const CGeneralProxy& proxy = pRivals->GetGeneralProxy();
    const int nPlayer = input.GetLocalPlayer();

    auto* pPanel = new CGUIPanelWindow;
    pPanel->Create(m_pMainWindow, GetLayoutPoint("BuildFrameLT", LB), GetLayoutPoint("BuildFrameRB", LB));
    // The reference from new is kept in the member and given back in CloseBuildPanel.
    m_pBuildPanel = pPanel;
    const std::string strPanel0 = GetPanelTextureName(0);
    auto* pNet = new CGUIStaticSpriteWindow;
    pNet->Create(pPanel, GetLayoutPoint("BuildFrameNetLT", LT),
                 GetLayoutSprite("BuildFrameNetTex", strPanel0.c_str()));
    // Lets the mouse through to what lies under the picture.
    pNet->m_bMouseTransparent = true;
    pNet->Release();

    std::vector<int> aTypes;
    proxy.GetBuildingTypes(nPlayer, aTypes);
    std::vector<bool> abHasPicture;
    // Runs parallel to aTypes. An entry without a usable picture is not drawn, since its cell is
    // -1.
    std::vector<SIconDescription> aPictures(aTypes.size());
    for (size_t i = 0; i < aTypes.size(); ++i)
    {
        const SUnitDescription* pType = pTable->GetDescription(aTypes[i]);
        // Also fills aPictures[i] as it tests it. A type without a description stops at the first
        // condition and is not looked up.
        abHasPicture.push_back(pType != nullptr &&
                               GetIconPicture(*pType, ikBUTTON_BUILD, m_nSizeClass, aPictures[i]));
    }
    // Laid out from the pictures alone, before it is known what the player may build, so a button
    // keeps its place in the grid when other types become available.
    const auto aCells = LayBuildCells(abHasPicture);
    const int32_t nStepX0 = GetLayoutInt("BuildButtonStepX0"), nStepX1 = GetLayoutInt("BuildButtonStepX1");
    const int32_t nStepY0 = GetLayoutInt("BuildButtonStepY0"), nStepY1 = GetLayoutInt("BuildButtonStepY1");
    // Buttons are made only here. A type that becomes available while the panel is open gets its
    // button the next time the panel is opened.
    for (size_t i = 0; i < aTypes.size(); ++i)
    {
        const auto [nColumn, nRow] = aCells[i];
        const int nClass = pTable->DeriveUnitClassOf(aTypes[i], g_GameTables.m_pAIDescriptions);
        // A type the player may not build yet keeps its cell empty.
        if (nColumn < 0 || !proxy.IsBuildingAvailable(nPlayer, nClass))
            continue;
        auto* pButton = new CGUIButtonWindow;
        // The first step value is the distance between cells and the second the offset of the
        // first cell: with 40 and 6, column 2 starts at x 86.
        pButton->Create(pPanel, SAnchoredPoint{nStepX0 * nColumn + nStepX1, nStepY0 * nRow + nStepY1, LT},
                        Strip(aPictures[i], 1), CSpriteAnimation(Strip(aPictures[i], 0)),
                        CSpriteAnimation(Strip(aPictures[i], 2)), CSpriteAnimation(Strip(aPictures[i], 3)));
        pButton->m_nUserID = aTypes[i];
        pButton->AddClickHandler(this, &COverhead::OnBuildButton);
        // Kept without a Release: the list holds the reference from new until CloseBuildPanel, so
        // the pointers stay usable for each refresh.
        m_aBuildButtons.push_back(pButton);
    }

    CSprite aCancel[4];
    static const char* const s_apszCancel[4] = {"BuildCancelTex0", "BuildCancelTex1", "BuildCancelTex2",
                                                "BuildCancelTex3"};
    LoadFamily(s_apszCancel, strPanel0.c_str(), aCancel);
    CGUIButtonWindow* pCancel = MakeButton(pPanel, GetLayoutPoint("BuildCancelFrameLT", LT), aCancel);
    // Shares the handler with the building buttons and is told apart by this number. It is not put
    // in m_aBuildButtons, so the refresh leaves it alone.
    pCancel->m_nUserID = CANCEL_ID;
    pCancel->AddClickHandler(this, &COverhead::OnBuildButton);
    pCancel->SetTooltip(GetLocalizedText("BuildCancel"));
    pCancel->Release();

    // The selected unit's window makes way for the panel; CloseBuildPanel shows it again.
    if (m_pSelectedUnitWindow != nullptr)
        m_pSelectedUnitWindow->SetHidden(true);
    // The new buttons have no count or tooltip yet and are not yet marked inactive; this first
    // refresh sets all of that.
    RefreshBuildPanel();
}

void COverhead::CloseBuildPanel()
{
    if (m_pBuildPanel == nullptr)
        return;
    // Goes through the panel's children and not m_aBuildButtons, so that the cancel button loses
    // its handler too.
    for (CGUIWindow* pChild : m_pBuildPanel->GetChildren())
        if (pChild->GetType() == GWT_BUTTON)
            static_cast<CGUIButtonWindow*>(pChild)->RemoveClickHandler(this, &COverhead::OnBuildButton);
    // Gives back the references OpenBuildPanel kept; the list is emptied right after so that no
    // refresh can reach the old buttons.
    for (CGUIButtonWindow* pButton : m_aBuildButtons)
        pButton->Release();
    m_aBuildButtons.clear();
    CGUIWindow* pPanel = m_pBuildPanel;
    // Cleared before Destroy, so anything that runs during the teardown and asks for the panel
    // finds it closed.
    m_pBuildPanel = nullptr;
    pPanel->Destroy();
    // The reference from OpenBuildPanel goes last, because Destroy is still called through this
    // pointer.
    pPanel->Release();
    if (m_pSelectedUnitWindow != nullptr)
        m_pSelectedUnitWindow->SetHidden(false);
}

void COverhead::RefreshBuildPanel()
{
    CAIRivalManager* pRivals = Rivals();
    const CUnitDescriptionManager* pTable = UnitTable();
    if (m_pBuildPanel == nullptr || pRivals == nullptr || pTable == nullptr)
        return;
    CAIInputManager& input = *GetInputManager(pRivals);
    const CGeneralProxy& proxy = pRivals->GetGeneralProxy();
    const int nPlayer = input.GetLocalPlayer();
    // The types the player can build at this moment; a button whose type is missing from it stays
    // visible but inactive.
    std::vector<int> aBuildable;
    proxy.GetBuildableTypes(nPlayer, aBuildable);
    // Wood, stone and iron, in the order in which they are compared with the costs below.
    int anStock[3] = {0, 0, 0};
    proxy.GetResources(nPlayer, anStock[0], anStock[1], anStock[2]);
    const int nNation = proxy.GetNation(nPlayer);
    std::vector<int> aMissingClasses, aMissingUpgrades;

    for (CGUIButtonWindow* pButton : m_aBuildButtons)
    {
        const int nType = pButton->m_nUserID;
        const SUnitDescription* pType = pTable->GetDescription(nType);
        if (pType == nullptr)
            continue;
        // The record is made on a button's first refresh and stays on the button, so it goes from
        // one refresh to the next without a list of its own.
        auto* pShown = dynamic_cast<SBuildButtonShown*>(pButton->GetUserData());
        if (pShown == nullptr)
        {
            pShown = new SBuildButtonShown;
            pButton->SetUserData(pShown);
        }

        // How many the player has, in a green number on the button.
        const int32_t nCount = input.CountOwnUnitsLike(nType);
        if (nCount != pShown->m_nCount)
        {
            // The number is the button's static text child, and whether one exists decides what to
            // do. Going from 0 to 1 makes it, from 1 to 2 changes its text, and from 2 to 0
            // destroys it. On the first pass with a count of 0 there is nothing to make and just
            // the 0 is recorded.
            std::vector<CGUIWindow*> aTexts = pButton->GetChildrenOfType(GWT_STATIC_TEXT);
            if (nCount > 0 && aTexts.empty())
            {
                CGUIStaticTextWindow* pText =
                    MakeText(pButton, GetLayoutPoint("ExistingBuildingsLT", LT), NumberText(nCount), "UI");
                pText->m_dwColor = COUNT_COLOR;
                // Without this the number would take the mouse from the part of the button it
                // covers.
                pText->m_bMouseTransparent = true;
                pText->Release();
            }
            else if (nCount > 0 && aTexts.size() == 1)
                static_cast<CGUIStaticTextWindow*>(aTexts[0])->SetText(NumberText(nCount));
            else if (nCount == 0 && aTexts.size() == 1)
                aTexts[0]->Destroy();
            pShown->m_nCount = nCount;
        }

        // Set on every refresh, outside the comparison below, because it can change without any
        // change to the tooltip.
        pButton->m_bInactive = std::find(aBuildable.begin(), aBuildable.end(), nType) == aBuildable.end();

        const int nClass = pTable->DeriveUnitClassOf(nType, g_GameTables.m_pAIDescriptions);
        const SRequirements& requirements = pType->m_Requirements;
        const bool bAvailable = proxy.IsBuildingAvailable(nPlayer, nClass);
        const bool bBelowLimit = proxy.IsBelowLimit(nPlayer, nClass);
        // A cost line is red while its stock is below the cost.
        const bool abShort[3] = {anStock[0] < requirements.m_nWood, anStock[1] < requirements.m_nStone,
                                 anStock[2] < requirements.m_nIron};
        // Without an entity, so only upgrades the player has finished count for a building.
        FindMissing(requirements, nullptr, proxy, nPlayer, aMissingClasses, aMissingUpgrades);
        // Compares whether each stock falls short and not the stocks themselves. With a cost of
        // 100 wood, going from 80 to 90 keeps the tooltip, and reaching 100 makes it again. The
        // continue skips the rest of the loop, so work needed on every refresh must stand above
        // it.
        if (pShown->m_bTooltipMade && pShown->m_nNation == nNation && pShown->m_bAvailable == bAvailable &&
            pShown->m_bBelowLimit == bBelowLimit && std::equal(abShort, abShort + 3, pShown->m_abShort) &&
            pShown->m_aMissingClasses == aMissingClasses && pShown->m_aMissingUpgrades == aMissingUpgrades)
            continue;
        std::u16string strTooltip = KeyText("UnitName_%s", pType->m_strType.GetString());
        strTooltip += u'\n';
        if (!bAvailable)
            strTooltip += GetLocalizedText("Build_CantBuildThisBuildingYet");
        strTooltip += GetRequirementsText(requirements, nullptr);
        if (!bBelowLimit)
            strTooltip += GetLocalizedText("Build_MaximumNumberOfHousesAchieved");
        strTooltip += KeyText("UnitDescription_%s", pType->m_strType.GetString());
        pButton->SetTooltip(strTooltip);
        // What the tooltip was made from is recorded now. Anything new that the text depends on
        // needs a field in SBuildButtonShown, a place in the comparison above and a copy here, or
        // the tooltip will go stale.
        pShown->m_bTooltipMade = true;
        pShown->m_nNation = nNation;
        pShown->m_bAvailable = bAvailable;
        pShown->m_bBelowLimit = bBelowLimit;
        std::copy(abShort, abShort + 3, pShown->m_abShort);
        pShown->m_aMissingClasses = aMissingClasses;
        pShown->m_aMissingUpgrades = aMissingUpgrades;
    }
}

void COverhead::OnBuildButton(CGUIButtonWindow* pButton)
{
    // Read before the panel is closed, because closing releases the buttons and pButton may be
    // gone afterwards. A null button counts as cancel.
    const int32_t nType = pButton != nullptr ? pButton->m_nUserID : CANCEL_ID;
    // Closed for a cancel and for a choice alike, before the placement starts.
    CloseBuildPanel();
    CAIRivalManager* pRivals = Rivals();
    if (nType != CANCEL_ID && pRivals != nullptr)
        GetInputManager(pRivals)->StartBuildingPlacement(nType);
}

// --- the upgrade buttons ---

void COverhead::RefreshUpgradeButtons(const CAIInputManager& input)
{
    // Every button goes back to hidden and plain first, and the cases below show what they need.
    // This also undoes the checked and mouse-transparent state that a running upgrade leaves on
    // the first button.
    for (CGUIButtonWindow* pButton : m_aUpgradeButtons)
    {
        pButton->SetHidden(true);
        pButton->m_bInactive = false;
        pButton->SetChecked(false);
        pButton->m_bMouseTransparent = false;
    }
    const CUnitDescriptionManager* pTable = UnitTable();
    // Upgrades are shown for exactly one selected entity; none or several leave all the buttons
    // hidden.
    CEntity* pEntity = input.m_Selection.GetSize() == 1 ? input.m_Selection.GetAt(0) : nullptr;
    CStr strRunning;
    if (pEntity != nullptr)
        pEntity->GetUpgradeInProgressName(strRunning);
    const std::string strName = strRunning.IsEmpty() ? std::string() : std::string(strRunning.GetString());
    if (pTable == nullptr || pEntity == nullptr || m_aUpgradeButtons.empty())
    {
        // m_strUpgradeText remembers which running upgrade the first button was last set up for.
        // With nothing selected it becomes empty, so the next running upgrade is set up afresh.
        m_strUpgradeText = strName;
        return;
    }
    // May be null for a type without upgrades; the lookups below allow for that.
    const SUpgradeSet* pSet = pTable->GetUpgradeSet(pEntity->m_nType);
    const auto Picture = [&](int nUpgrade, SIconDescription& picture)
    {
        // Goes from the upgrade to its entry in the type's set, from there to the button image and
        // then to the size class. A gap anywhere on the way gives false, as does an empty
        // rectangle.
        const SUpgradeButton* pUpgrade = pSet != nullptr ? pSet->FindUpgrade(nUpgrade) : nullptr;
        const SUpgradeButtonImage* pImage =
            pUpgrade != nullptr ? pTable->GetButtonImage(pUpgrade->m_nButtonImage) : nullptr;
        if (pImage == nullptr)
            return false;
        picture = pImage->m_aSizes[std::clamp(m_nSizeClass, 0, SIconSet::SIZE_COUNT - 1)];
        return !picture.m_strTexture.IsEmpty() && picture.m_nX2 > picture.m_nX1 &&
               picture.m_nY2 > picture.m_nY1;
    };

    if (!strName.empty())
    {
        // The running upgrade: blinking between its pressed and plain pictures, not pressable.
        CGUIButtonWindow* pButton = m_aUpgradeButtons[0];
        const int nUpgrade = pTable->GetUpgradeIndex(strName);
        SIconDescription picture;
        // The pictures and the tooltip are set once when the running upgrade changes and not on
        // each call, so the blinking animation is not replaced while it runs.
        if (strName != m_strUpgradeText && nUpgrade >= 0 && Picture(nUpgrade, picture))
        {
            CSpriteAnimation blink;
            blink.AddFrame(Strip(picture, 2));
            blink.AddFrame(Strip(picture, 0));
            // Two frames at two a second: each picture stands for half a second and the blink
            // repeats every second.
            blink.m_fFramesPerSecond = 2.0f;
            // The blink takes the place that SetButtonStrips gives to strip 3; the other states
            // hold the pressed picture still.
            pButton->SetSprites(Strip(picture, 2), CSpriteAnimation(Strip(picture, 2)),
                                CSpriteAnimation(Strip(picture, 2)), blink);
            pButton->SetTooltip(GetLocalizedText("UpgradeUnderConstruction") +
                                GetUpgradeDescription(nUpgrade));
        }
        // Done on every call, because the reset at the top has just hidden and unchecked the
        // button.
        pButton->SetChecked(true);
        pButton->SetHidden(false);
        pButton->m_bMouseTransparent = true;
        m_strUpgradeText = strName;
        return;
    }
    // Forgotten once nothing is running, so starting the same upgrade again sets the first button
    // up again.
    m_strUpgradeText.clear();
    // Tested after the running upgrade, so the owner limits just the buttons that start something.
    // Another player's entity gets none of those.
    if (pEntity->m_nOwner != input.GetLocalPlayer())
        return;

    // The offered upgrades decide which buttons appear, the startable ones which of them can be
    // pressed.
    CDynArray<int32_t> aOffered, aStartable;
    pEntity->GetUpgradeButtons(aOffered);
    pEntity->GetStartableUpgrades(aStartable);
    const CGeneralProxy& proxy = g_pWorld->m_pAIRivalManager->GetGeneralProxy();
    size_t nButton = 0;
    // Also ends when the buttons run out; further upgrades are then not shown.
    for (int i = 0; i < aOffered.GetSize() && nButton < m_aUpgradeButtons.size(); ++i)
    {
        const int nUpgrade = aOffered[i];
        SIconDescription picture;
        const SUpgradeButton* pUpgrade = pSet != nullptr ? pSet->FindUpgrade(nUpgrade) : nullptr;
        // An upgrade its type's set does not list gets no button.
        if (pUpgrade == nullptr)
            continue;
        // Counted on only for upgrades that get a button, so there are no gaps: if the second of
        // three offered is not listed, the third takes button 1.
        CGUIButtonWindow* pButton = m_aUpgradeButtons[nButton++];
        if (Picture(nUpgrade, picture))
            SetButtonStrips(*pButton, picture);
        pButton->SetHidden(false);
        std::u16string strTooltip = GetUpgradeDescription(nUpgrade);
        if (!proxy.IsUpgradeAvailable(input.GetLocalPlayer(), nUpgrade))
            strTooltip += GetLocalizedText("Build_CantBuildThisBuildingYet");
        // The entity is passed along so that an upgrade it has finished itself is not named as
        // missing.
        strTooltip += GetRequirementsText(pUpgrade->m_Requirements, pEntity);
        pButton->SetTooltip(strTooltip);
        bool bStartable = false;
        for (int k = 0; k < aStartable.GetSize() && !bStartable; ++k)
            bStartable = aStartable[k] == nUpgrade;
        // An upgrade that cannot start yet stays visible but inactive, so its tooltip can still
        // tell what is missing.
        pButton->m_bInactive = !bStartable;
        const char* pszName = pTable->GetUpgradeName(nUpgrade);
        // The name is kept because StartUpgrade takes a name. An upgrade without one gets an empty
        // name, which OnUpgradeButton ignores.
        pButton->SetUserData(new SUpgradeName(pszName != nullptr ? pszName : ""));
    }
}

void COverhead::OnUpgradeButton(CGUIButtonWindow* pButton)
{
    // The cast gives null for a button without data or with data of another kind, and the click
    // then does nothing.
    const auto* pName =
        pButton != nullptr ? dynamic_cast<const SUpgradeName*>(pButton->GetUserData()) : nullptr;
    CAIRivalManager* pRivals = Rivals();
    if (pName == nullptr || pName->m_strName.empty() || pRivals == nullptr)
        return;
    GetInputManager(pRivals)->StartUpgrade(pName->m_strName.c_str());
}

std::u16string COverhead::GetUpgradeDescription(int32_t nUpgrade)
{
    // The first result of that upgrade in the table's order; the key is the upgrade's name.
    const CUnitDescriptionManager* pTable = UnitTable();
    const SUpgradeResult* pResult = nullptr;
    // The break leaves just the inner loop, so the outer one also stops once a result is found.
    // The table is tested in the condition, so without one the loop does not run.
    for (int s = 0; pTable != nullptr && pResult == nullptr && s < pTable->GetUpgradeSetCount(); ++s)
        for (const SUpgradeResult& result : pTable->GetUpgradeSetAt(s)->m_aResults)
            if (result.m_nUpgrade == nUpgrade)
            {
                pResult = &result;
                break;
            }
    const char* pszKey = pTable != nullptr ? pTable->GetUpgradeName(nUpgrade) : nullptr;
    // Without a result the text is still made, with every number 0.
    return FormatUpgradeDescription(pszKey, pResult);
}

std::u16string COverhead::FormatUpgradeDescription(const char* pszKey, const SUpgradeResult* pResult)
{
    // The numbers the description's placeholders stand for, in the order they are filled:
    // "@ARMOR_STAY" goes before "@ARMOR", whose name begins it.
    enum
    {
        WORKERS,
        ATTACK,
        RUSH,
        ADDMAXHP,
        FIGHT_ANIM_SPEED,
        WEAPON_RANGE,
        SPEED,
        ARMOR_STAY,
        ARMOR,
        PASSENGER,
        VALUE_COUNT
    };
    // All start at 0, so a placeholder shows 0 when no effect of the upgrade sets it.
    int32_t anValues[VALUE_COUNT] = {};
    if (pResult != nullptr)
        for (const SUpgradeEffect& effect : pResult->m_aEffects)
            switch (effect.m_nKind)
            {
            case ueADD_MAX_HP:
                // Added up over the effects: texts of 50 and 25 show 75. The weapon, armour,
                // speed, rush and passenger numbers are assigned, so there the last effect counts.
                anValues[ADDMAXHP] += RoundShown(ParseNumber(effect.m_strText));
                break;
            case ueADD_CRADLE_PRODUCT:
                // Counts the effects of this kind; their contents are not read.
                ++anValues[WORKERS];
                break;
            case ueWEAPON_UPGRADE:
                anValues[ATTACK] = RoundShown(effect.m_fForce);
                // A factor shown as a change in percent: 1.25 gives 25 and 1.0 gives 0.
                anValues[FIGHT_ANIM_SPEED] =
                    RoundShown((static_cast<double>(effect.m_fFightSpeed) - 1.0) * 100.0);
                anValues[WEAPON_RANGE] = RoundShown((static_cast<double>(effect.m_fDist) - 1.0) * 100.0);
                break;
            case ueARMOR_UPGRADE:
                anValues[ARMOR] = RoundShown(effect.m_Armor.m_fArmorAbs);
                anValues[ARMOR_STAY] = RoundShown(effect.m_Armor.m_fArmorStayAddition);
                break;
            case ueSPEED:
                // The speed is also a factor but comes as text: "1.5" shows 50.
                anValues[SPEED] = RoundShown((ParseNumber(effect.m_strText) - 1.0) * 100.0);
                break;
            case ueRUSH:
                anValues[RUSH] = RoundShown(effect.m_fRushAddForce);
                break;
            case ueADD_PASSENGER:
                // A plain count, so it is read as a whole number without rounding.
                anValues[PASSENGER] = ParseWhole(effect.m_strText);
                break;
            default:
                // Other kinds of effect have no placeholder and leave the numbers as they are.
                break;
            }
    std::u16string strText;
    // The arguments come in threes of placeholder, format and value, and the closing nullptr marks
    // the end of the list. Each value must be an int to match its %d, since the compiler cannot be
    // relied on to check these arguments.
    TextFormat(strText, pszKey != nullptr ? pszKey : "", "@WORKERS", "%d", anValues[WORKERS], "@ATTACK", "%d",
               anValues[ATTACK], "@RUSH", "%d", anValues[RUSH], "@ADDMAXHP", "%d", anValues[ADDMAXHP],
               "@FIGHT_ANIM_SPEED", "%d", anValues[FIGHT_ANIM_SPEED], "@WEAPON_RANGE", "%d",
               anValues[WEAPON_RANGE], "@SPEED", "%d", anValues[SPEED], "@ARMOR_STAY", "%d",
               anValues[ARMOR_STAY], "@ARMOR", "%d", anValues[ARMOR], "@PASSENGER", "%d", anValues[PASSENGER],
               nullptr);
    // Ends the description's last line, so that the requirements RefreshUpgradeButtons adds begin
    // on a new one.
    strText += u'\n';
    return strText;
}
