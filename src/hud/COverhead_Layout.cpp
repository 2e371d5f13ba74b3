// The layout document's readers and the builder of the panel's window tree.

#include "hud/COverhead.h"

#include "core/GameSession.h"
#include "core/LocalizedText.h"
#include "hud/OverheadHost.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIDesktopWindow.h"
#include "ui/CGUIFrameWindow.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIPanelWindow.h"
#include "ui/CGUISliderWindow.h"
#include "ui/CGUIStaticSpriteWindow.h"
#include "ui/CGUIStaticTextWindow.h"
#include "ui/UIServices.h"

#include "control/CInput.h"
#include "control/ControlServices.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// Each row holds the base of the layout keys, the command number, the tooltip key and the input
// action whose shortcut is added to the tooltip, 0 for none. BuildCommandButtons makes one button
// a row in this order, so m_aCommandButtons follows the table. The base is joined with a state
// name: "Go" gives "GoDisabled", "GoNeutral", "GoHighlighted" and "GoPressed".
const COverhead::SCommandRow COverhead::s_aCommandRows[COMMAND_COUNT] = {
    {"Build", 0, "Tooltip_Build", 159},
    {"Go", 1, "Tooltip_Go", 160},
    {"Attack", 2, "Tooltip_Attack", 161},
    {"Cure", 3, "Tooltip_Cure", 162},
    {"PutExplosiveEntity", 18, "Tooltip_PutExplosiveEntity", 0},
    {"PutLadder", 19, "Tooltip_PutLadder", 0},
    {"InWorkHouse", 4, "Tooltip_InWorkHouse", 163},
    {"Patrol", 6, "Tooltip_Patrol", 164},
    {"Repair", 7, "Tooltip_Repair", 165},
    {"Aggression", 8, "Tooltip_Aggression", 166},
    {"Harvest", 9, "Tooltip_Harvest", 167},
    {"InjectionTroops", 28, "Tooltip_InjectionTroops", 0},
    {"EjectionTroopsFlying", 29, "Tooltip_EjectionTroopsFlying", 0},
    {"EjectionTroopsWalking", 30, "Tooltip_EjectionTroopsWalking", 0},
    {"OpenFortressGate", 31, "Tooltip_OpenFortressGate", 168},
    {"BuildAbandon", 5, "Tooltip_BuildingAbandon", 0},
    {"BuildingDemolish", 10, "Tooltip_BuildingDemolish", 0},
    {"Stop", 11, "Tooltip_Stop", 169},
    {"RallyPoint", 13, "Tooltip_RallyPoint", 170},
};

// RebuildLayout holds these textures, which don't depend on nation or size class, while it swaps
// the windows. The array's length is fixed at 12, so adding a name means changing the declaration
// as well.
const char* const COverhead::s_apszLayoutTextures[12] = {
    "Overhead\\GroupNumber_AllRes.tga",
    "Overhead\\800\\Active_AllRes.tga",
    "Overhead\\IndicatorHP.tga",
    "Overhead\\Icon\\under_IkonAllRes.tga",
    "Overhead\\Icon\\ResourcesAllRes.tga",
    "Overhead\\Icon\\ExperienceStar.tga",
    "Overhead\\800\\ExprirenceBar_AllRes.tga",
    "Overhead\\800\\progresbar_AllRes.tga",
    "Overhead\\800\\Tutorial.tga",
    "Overhead\\EntityTooltip.tga",
    "Overhead\\MapIcons.tga",
    "Overhead\\tooltip.tga",
};

namespace
{
// Indexed by the size class, so the order must match the 0 to 3 that GetSizeClass returns.
constexpr const char* BLOCK_NAMES[4] = {"800", "1024", "1280", "1600"};
constexpr int32_t LT = SAnchoredPoint::apLEFT_TOP;
constexpr int32_t RT = SAnchoredPoint::apRIGHT_TOP;
constexpr int32_t RB = SAnchoredPoint::apRIGHT_BOTTOM;
constexpr int32_t LB = SAnchoredPoint::apLEFT_BOTTOM;

// Without a GUI manager the text windows are given a null font.
const CGUIFont* Font(const char* pszName)
{
    return g_pGUIManager != nullptr ? g_pGUIManager->FindFont(pszName) : nullptr;
}

std::u16string Widen(const char* pszText)
{
    // Each byte becomes one UTF-16 unit. The step through unsigned char keeps bytes above 127 from
    // being sign-extended: 0xE9 becomes 0x00E9, not 0xFFE9. The text must not be null.
    std::u16string str;
    for (const char* p = pszText; *p != '\0'; ++p)
        str.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    return str;
}

// The localized text of the key followed by the keys bound to the action (none for 0).
std::u16string TooltipWithShortcut(const char* pszKey, int32_t nAction)
{
    // The shortcut is read when the tooltip is built, so a key bound afterwards shows only once
    // the tooltip is made again.
    std::u16string str = GetLocalizedText(pszKey);
    if (nAction != 0 && g_pInput != nullptr)
        str += g_pInput->GetShortcutText(nAction);
    return str;
}

// "Alliances_%d" or "SpellFrame_%d" with the flag: the key that names the side panel's state.
std::u16string SidePanelTooltip(bool bNetwork, bool bHidden)
{
    // The flag becomes the digit in the key: a network game with the panel hidden gives
    // "Alliances_1", any other game with it shown gives "SpellFrame_0".
    char szKey[32];
    std::snprintf(szKey, sizeof(szKey), bNetwork ? "Alliances_%d" : "SpellFrame_%d", bHidden ? 1 : 0);
    return GetLocalizedText(szKey);
}
} // namespace

// The caller gets the creating reference and must either release it or keep it in a member that
// ReleaseLayout lets go.
CGUIStaticTextWindow* COverhead::MakeText(CGUIWindow* pParent, const SAnchoredPoint& pt,
                                          const std::u16string& strText, const char* pszFont)
{
    auto* pText = new CGUIStaticTextWindow;
    pText->Create(pParent, pt, strText, Font(pszFont));
    return pText;
}

// --- readers ---

int32_t COverhead::GetSizeClass(uint32_t nWidth, uint32_t nHeight)
{
    // Both sides must be under the limits for the two small classes, but one large side is enough
    // for the largest. So 800x600 is class 0, 1024x600 is 1, 1280x720 is 2 and 1920x1080 is 3. The
    // tests depend on their order, as each one takes only what the earlier ones left.
    if (nWidth < 1024 && nHeight < 768)
        return 0;
    if (nWidth < 1280 && nHeight < 1024)
        return 1;
    if (nWidth > 1599 || nHeight > 1199)
        return 3;
    return 2;
}

// Without a render wrapper there is no size to go by, and the smallest class is used.
int32_t COverhead::GetSizeClass()
{
    const D3DWrapper* pWrapper = g_pD3DWrapper;
    return pWrapper != nullptr ? GetSizeClass(pWrapper->m_nWidth, pWrapper->m_nHeight) : 0;
}

namespace
{
// All numeric layout readers end here, so a missing block, key or value reads as 0 for each of
// them. The index picks one value of the key. Reading stops at the first character that isn't a
// digit, so "-12px" gives -12.
int32_t ReadClamped(const CTextTreeNode* pNode, const char* pszKey, int nIndex)
{
    const char* p = pNode != nullptr ? pNode->GetString(pszKey, nIndex, nullptr) : nullptr;
    if (p == nullptr)
        return 0;
    // "%d" as the document's numbers are written: blanks, a sign, digits; anything else reads 0.
    // The digits are summed in a wide type and clamped, so a huge number cannot wrap.
    while (*p == ' ' || *p == '\t')
        ++p;
    // The sign is noted and applied after the digits are summed, so the running cap has to deal
    // only with values from 0 up.
    const bool bNegative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    // Capping the sum at 2^40 after each digit keeps the next step, ten times that plus nine, well
    // inside 64 bits, however many digits follow.
    int64_t nValue = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        nValue = std::min<int64_t>(nValue * 10 + (*p - '0'), int64_t(1) << 40);
    return static_cast<int32_t>(
        std::clamp<int64_t>(bNegative ? -nValue : nValue, COverhead::LAYOUT_MIN, COverhead::LAYOUT_MAX));
}
} // namespace

// The document holds only the two coordinates; the anchor they are measured from is the caller's
// choice. A missing key gives 0, 0 at that anchor.
SAnchoredPoint COverhead::GetLayoutPoint(const char* pszKey, int32_t nAnchor) const
{
    SAnchoredPoint pt;
    pt.m_nX = ReadClamped(m_pLayoutNode, pszKey, 0);
    pt.m_nY = ReadClamped(m_pLayoutNode, pszKey, 1);
    pt.m_nAnchor = nAnchor;
    return pt;
}

// The order is left, top, right, bottom, as GetLayoutSprite hands the values on.
void COverhead::GetLayoutRect(const char* pszKey, int32_t anRect[4]) const
{
    for (int i = 0; i < 4; ++i)
        anRect[i] = ReadClamped(m_pLayoutNode, pszKey, i);
}

int32_t COverhead::GetLayoutInt(const char* pszKey) const
{
    return ReadClamped(m_pLayoutNode, pszKey, 0);
}

// Packs three values, red first, under a fully opaque alpha, with shifts of 16, 8 and 0. The
// values 255, 128, 0 give 0xFFFF8000, and a missing key gives opaque black. Clamping each channel
// keeps it from spilling into its neighbour.
uint32_t COverhead::GetLayoutColor(const char* pszKey) const
{
    uint32_t dwColor = 0xFF000000u;
    for (int i = 0; i < 3; ++i)
        dwColor |= static_cast<uint32_t>(std::clamp(ReadClamped(m_pLayoutNode, pszKey, i), 0, 255))
                   << (16 - 8 * i);
    return dwColor;
}

// Unlike the numeric readers this one has no default: the result is null when the block is
// missing, and callers have to check for it.
const char* COverhead::GetLayoutString(const char* pszKey) const
{
    return m_pLayoutNode != nullptr ? m_pLayoutNode->GetString(pszKey, 0, nullptr) : nullptr;
}

// A missing key reads as four zeros, which is not a reversed rectangle, so the texture is still
// asked for. Callers get a sprite in every case and aren't told whether the picture loaded.
CSprite COverhead::GetLayoutSprite(const char* pszKey, const char* pszTexture) const
{
    int32_t anRect[4];
    GetLayoutRect(pszKey, anRect);
    CSprite sprite;
    // A reversed rectangle cuts nothing: the picture stays empty.
    if (pszTexture == nullptr || anRect[2] < anRect[0] || anRect[3] < anRect[1])
        return sprite;
    sprite.Load(pszTexture, anRect[0], anRect[1], anRect[2], anRect[3]);
    return sprite;
}

// Kind 2 is the formation picture, the same for every size class. Kinds 0 and 1 differ only in
// size class 1: there kind 1 names the 1024 picture, while kind 0 falls through to the 800 one.
// Any other kind gives an empty name. Nation 2 selects one set of pictures and every other value
// the other.
std::string COverhead::GetPanelTextureName(int32_t nKind) const
{
    const bool bSecond = m_nLocalNation == 2;
    const char* pszNation = bSecond ? "tesmar" : "aldor";
    char szName[96];
    if (nKind == 2)
        std::snprintf(szName, sizeof(szName), "Overhead\\800\\formations_%s.tga", pszNation);
    else if (nKind != 0 && nKind != 1)
        return std::string();
    else if (m_nSizeClass == 1 && nKind == 1)
        std::snprintf(szName, sizeof(szName), "Overhead\\800\\Overhead_1024_%s.tga", pszNation);
    else if (m_nSizeClass == 2)
        std::snprintf(szName, sizeof(szName), "Overhead\\800\\Overhead_1280_%s.tga", pszNation);
    else if (m_nSizeClass == 3)
        std::snprintf(szName, sizeof(szName), "Overhead\\800\\Overhead1600_%s.tga", pszNation);
    else
        std::snprintf(szName, sizeof(szName), "Overhead\\800\\Overhead800_%s.tga", pszNation);
    return szName;
}

// --- builder ---

void COverhead::LoadFamily(const char* const apszKeys[4], const char* pszTexture, CSprite aSprites[4]) const
{
    // The order of the keys carries over to the sprites, and MakeButton takes them as disabled,
    // neutral, highlighted, pressed. Swapping two keys in a caller's list swaps those looks on the
    // button.
    for (int i = 0; i < 4; ++i)
        aSprites[i] = GetLayoutSprite(apszKeys[i], pszTexture);
}

// The first sprite is passed as a still picture and the other three as animations of one picture
// each. The reference returned belongs to the caller, as with MakeText.
CGUIButtonWindow* COverhead::MakeButton(CGUIWindow* pParent, const SAnchoredPoint& pt,
                                        const CSprite aSprites[4])
{
    auto* pButton = new CGUIButtonWindow;
    pButton->Create(pParent, pt, aSprites[0], CSpriteAnimation(aSprites[1]), CSpriteAnimation(aSprites[2]),
                    CSpriteAnimation(aSprites[3]));
    return pButton;
}

// Creates the window tree from the layout block of the present size class. The member pointers are
// overwritten and the button lists appended to, so windows from an earlier build must go through
// ReleaseLayout first, as RebuildLayout does. The parts are built in dependency order: the main
// window before its children, and the side panel's flag before BuildPanelButtons reads it.
void COverhead::BuildLayout()
{
    CGUIManager* pGUI = g_pGUIManager;
    m_nSizeClass = GetSizeClass();
    // A missing block: the nearest smaller class's that exists, else an empty block (every key 0).
    m_pLayoutNode = nullptr;
    // With class 3 and only the "800" and "1024" blocks present, the search stops at "1024".
    // m_nSizeClass stays 3, so the positions come from the smaller block while the panel textures
    // are still those of class 3.
    for (int32_t nClass = m_nSizeClass; nClass >= 0 && m_pLayoutNode == nullptr; --nClass)
        m_pLayoutNode = m_Layout.GetChild(BLOCK_NAMES[nClass]);
    // The class and the block are set by now, so the layout readers work even when no window can
    // be made.
    if (pGUI == nullptr || pGUI->m_pDesktop == nullptr)
        return;
    CGUIWindow* pDesktop = pGUI->m_pDesktop;

    auto* pMain = new CGUIPanelWindow;
    pMain->Create(pDesktop, GetLayoutPoint("OverheadWindowLT", LB), GetLayoutPoint("OverheadWindowRB", LB));
    m_pMainWindow = pMain;

    const std::string strPanel1 = GetPanelTextureName(1);
    // Each row is a picture key, a position key and the anchor, written as a digit so that all
    // three fit one string array. Subtracting '0' turns "4" back into 4.
    const char* const apszBackground[6][3] = {
        {"LeftFrameTex", "LeftFrameLT", "4"},         {"CenterFrameTex", "CenterFrameLT", "4"},
        {"RightFrameTex", "RightFrameLT", "4"},       {"ToolbarLeftTex", "ToolbarLeftLT", "1"},
        {"ToolbarCenterTex", "ToolbarCenterLT", "1"}, {"ToolbarRightTex", "ToolbarRightLT", "1"},
    };
    for (const auto& row : apszBackground)
    {
        auto* pPiece = new CGUIStaticSpriteWindow;
        pPiece->Create(m_pMainWindow, GetLayoutPoint(row[1], row[2][0] - '0'),
                       GetLayoutSprite(row[0], strPanel1.c_str()));
        // The pieces are only a backdrop and are kept out of the way of the mouse.
        pPiece->m_bMouseTransparent = true;
        // No member keeps the piece, so the builder's reference is dropped at once and the window
        // tree holds it from here.
        pPiece->Release();
    }

    BuildGroups();

    // A network game starts with the side panel hidden, any other with it shown, and both frames
    // below follow the flag. It is set anew on each build, so a rebuild returns the side panel to
    // this starting state.
    m_bSidePanelHidden = IsNetworkGame();
    auto* pSpell = new CGUIPanelWindow;
    pSpell->Create(m_pMainWindow, GetLayoutPoint("SpellFrameLT", LT), GetLayoutPoint("SpellFrameRB", RB));
    pSpell->SetHidden(m_bSidePanelHidden);
    m_pSpellFrame = pSpell;

    // One set of frame pieces serves both the alliance frame and the entity tooltip further down.
    CSprite aTooltip[CGUIFrameWindow::PIECES];
    CGUIFrameWindow::LoadTooltipPieces(aTooltip);
    m_pAllianceFrame = new CGUIFrameWindow;
    m_pAllianceFrame->Create(m_pMainWindow, SAnchoredPoint{-600, 40, RT}, aTooltip);
    m_pAllianceFrame->SetMargins(-15, -15, -15, -15);
    m_pAllianceFrame->m_bDrawOnTop = true;
    m_pAllianceFrame->SetHidden(m_bSidePanelHidden);

    auto* pMap = new CGUIPanelWindow;
    pMap->Create(m_pMainWindow, GetLayoutPoint("MapWindowLT", RB), GetLayoutPoint("MapWindowRB", RB));
    m_pMapWindow = pMap;
    AttachMinimap(pMap);

    m_pSpeedText =
        MakeText(m_pMainWindow, GetLayoutPoint("SpeedSliderTextLT", LT), GetLocalizedText("SpeedText"), "UI");
    m_pSpeedText->m_bShadow = true;
    m_pAreaNameText =
        MakeText(m_pMainWindow, GetLayoutPoint("AreaNameText", LT), Widen(m_strAreaName.c_str()), "UI");
    m_pAreaNameText->m_bShadow = true;

    const std::string strPanel0 = GetPanelTextureName(0);
    m_pSpeedSlider = new CGUISliderWindow;
    m_pSpeedSlider->Create(m_pMainWindow, GetLayoutPoint("SpeedSliderThumbLT", LT),
                           GetLayoutSprite("SpeedSliderBackgroundTex", strPanel0.c_str()),
                           GetLayoutSprite("SpeedSliderThumbTex", strPanel0.c_str()), 3,
                           GetLayoutInt("SpeedSliderThumbSize"));
    // The slider is set to the current speed before the listener is attached, so this first
    // placement can't reach OnSpeedSlider as if the player had moved it.
    ShowSpeedOnSlider();
    m_pSpeedSlider->AddListener(this, &COverhead::OnSpeedSlider);

    // The pause text hangs on the desktop, not on the main window, so it doesn't depend on the
    // panel being visible. ReleaseLayout has to destroy it separately for the same reason.
    m_pPauseText = MakeText(pDesktop, GetLayoutPoint("PauseTextLT", LB), GetLocalizedText("PauseText"),
                            "MenuHighlighted");
    m_pPauseText->m_bOutline = true;
    m_pPauseText->m_bCenterX = true;
    m_pPauseText->SetHidden(true);

    m_pEntityTooltipFrame = new CGUIFrameWindow;
    m_pEntityTooltipFrame->Create(m_pMainWindow, SAnchoredPoint{}, aTooltip);
    m_pEntityTooltipFrame->SetMargins(-2, -2, -5, -5);
    m_pEntityTooltipFrame->m_bDrawOnTop = true;
    m_pEntityTooltipText = MakeText(m_pEntityTooltipFrame, SAnchoredPoint{}, std::u16string(), "UI");
    m_pEntityTooltipText->m_bMouseTransparent = true;
    // The fit comes before the height is read at the end of this block. Negating the height of the
    // fitted frame sets it just above the main window's top edge: a frame 24 high goes to y = -24.
    m_pEntityTooltipFrame->FitToSize(0, 0);
    m_pEntityTooltipFrame->SetHidden(true);
    m_pEntityTooltipFrame->m_bMouseTransparent = true;
    m_pEntityTooltipFrame->m_ptPos = SAnchoredPoint{0, -m_pEntityTooltipFrame->GetFrameHeight(), LT};

    BuildPanelButtons();

    // Another child of the desktop, created empty and hidden; ReleaseLayout destroys it apart from
    // the main window's tree.
    m_pQuickSaveText = MakeText(pDesktop, SAnchoredPoint{}, std::u16string(), "MenuHighlighted");
    m_pQuickSaveText->SetHidden(true);
    m_pQuickSaveText->m_bMouseTransparent = true;

    BuildCommandButtons();
    BuildResourceFrames();

    // The menu button is reached only through its click handler, so no member holds it and its
    // reference is released as soon as it is set up.
    CSprite aMenu[4];
    const char* const apszMenu[4] = {"MenuTex0", "MenuTex1", "MenuTex2", "MenuTex3"};
    LoadFamily(apszMenu, strPanel0.c_str(), aMenu);
    CGUIButtonWindow* pMenu = MakeButton(m_pMainWindow, GetLayoutPoint("MenuLT", RT), aMenu);
    pMenu->AddClickHandler(this, &COverhead::OnMenuButton);
    pMenu->SetTooltip(GetLocalizedText("MenuButtonTooltip"));
    pMenu->Release();

    BuildSelectionArea();
    BuildTutorial();

    // Left, top, right and bottom of six icons within one texture. They are fixed in code and not
    // read from the layout, so they are the same in every size class and must be changed together
    // with the picture.
    static const int32_t s_aanIcons[6][4] = {{27, 21, 32, 26}, {1, 22, 6, 27},   {27, 0, 32, 5},
                                             {27, 27, 30, 30}, {16, 22, 25, 31}, {0, 0, 13, 13}};
    for (int i = 0; i < 6; ++i)
        m_asprMapIcons[i].Load("Overhead\\MapIcons.tga", s_aanIcons[i][0], s_aanIcons[i][1], s_aanIcons[i][2],
                               s_aanIcons[i][3]);

    // Only the coordinates are stored here; no window is made for the teletype or the console in
    // this builder.
    m_aptTeletype[0] = ReadClamped(m_pLayoutNode, "TeletypeLT", 0);
    m_aptTeletype[1] = ReadClamped(m_pLayoutNode, "TeletypeLT", 1);
    m_aptConsole[0] = ReadClamped(m_pLayoutNode, "ConsoleLB", 0);
    m_aptConsole[1] = ReadClamped(m_pLayoutNode, "ConsoleLB", 1);
    // The value -1 stands for nothing shown yet. The new text windows start at "0", and no real
    // count matches the marker, so a first comparison finds a difference.
    std::fill(std::begin(m_anShownResources), std::end(m_anShownResources), -1);
    std::fill(std::begin(m_anShownTotals), std::end(m_anShownTotals), -1);
}

// Makes one button a group and, under it, a column of icons with counts. The icons and texts are
// appended group by group, so m_aGroupNumbers and m_aGroupCountTexts stay parallel, which
// UpdateFormationPanel depends on. All of them start hidden, and that method shows them as the
// groups fill.
void COverhead::BuildGroups()
{
    auto* pGroups = new CGUIPanelWindow;
    // The layout may set the row of tabs apart from the panel's top edge, where the frames below
    // would hide them; without the key they stand on that edge.
    const SAnchoredPoint ptGroups = GetLayoutPoint("GroupPanelLT", LT);
    // Both corners are the same point, so the panel has no extent of its own and serves as the
    // origin for the buttons placed in it.
    pGroups->Create(m_pMainWindow, ptGroups, ptGroups);
    m_pGroupPanel = pGroups;
    // Called on each build, as it also clears the record of what is shown; with a stale record the
    // new buttons would keep the plain icon made below.
    ReadGroupLayout();
    const CSprite icon = GetLayoutSprite("GroupIconTex0", "Overhead\\GroupNumber_AllRes.tga");
    const CSprite aIcon[4] = {icon, icon, icon, icon};
    const int32_t nOffset = GetLayoutInt("GroupHorizontalOffset");
    const int32_t nStep = GetLayoutInt("GroupHorizontalStep");
    const int32_t nTop = GetLayoutInt("GroupVerticalOffset");
    const int32_t nRow = GetLayoutInt("GroupVerticalStep1");
    for (int32_t i = 0; i < GROUP_COUNT; ++i)
    {
        // With an offset of 10 and a step of 40, the third group, i = 2, stands at 90.
        // UpdateFormationPanel uses the same formula for the icons, so column and button stay
        // aligned.
        const int32_t nX = nOffset + i * nStep;
        CGUIButtonWindow* pButton = MakeButton(m_pGroupPanel, SAnchoredPoint{nX, 0, LT}, aIcon);
        // The key that selects the group: 1 to 9, then 0 for the tenth.
        const char16_t szDigit[2] = {static_cast<char16_t>(u'0' + (i + 1) % 10), 0};
        CGUIStaticTextWindow* pDigit =
            MakeText(pButton, SAnchoredPoint{12, 3, LT}, szDigit, "UISmallNumbers");
        pDigit->m_bMouseTransparent = true;
        pDigit->m_bOutline = true;
        pDigit->Release();
        pButton->SetHidden(true);
        // The button and its icons carry the same group number and share one handler, so a click
        // on any icon acts as a click on the group.
        pButton->m_nUserID = i;
        pButton->AddClickHandler(this, &COverhead::OnGroupButton);
        m_aGroupButtons.push_back(pButton);
        // This makes GROUP_COUNT icons a group, while UpdateFormationPanel reckons with
        // GroupKinds::MAX_KINDS. The two constants have to be equal, or its size check makes it
        // return without drawing anything.
        for (int32_t j = 0; j < GROUP_COUNT; ++j)
        {
            // The height set here is provisional: the update places each icon again, with a step
            // that suits the number of kinds, before it shows it.
            CGUIButtonWindow* pMember =
                MakeButton(m_pGroupPanel, SAnchoredPoint{nX, nTop + j * nRow, LT}, aIcon);
            CGUIStaticTextWindow* pCount =
                MakeText(pMember, SAnchoredPoint{1, 2, LT}, u"0", "UISmallNumbers");
            pCount->m_dwColor = 0xFFFFFF00u;
            pCount->m_bShadow = true;
            m_aGroupCountTexts.push_back(pCount);
            pMember->SetHidden(true);
            pMember->m_nUserID = i;
            pMember->AddClickHandler(this, &COverhead::OnGroupButton);
            m_aGroupNumbers.push_back(pMember);
        }
    }
}

// Creates the camera, side panel, formation and mission buttons. The four key buffers are shared
// by several of the families: apszKeys points into them for good, so each family must be loaded
// before the buffers are written for the next.
void COverhead::BuildPanelButtons()
{
    const std::string strPanel0 = GetPanelTextureName(0);
    const std::string strPanel2 = GetPanelTextureName(2);
    char aszKeys[4][48];
    const char* apszKeys[4] = {aszKeys[0], aszKeys[1], aszKeys[2], aszKeys[3]};
    CSprite aSprites[4];
    // Modes count from 1 and the array from 0: mode 2 reads "CameraMode2Tex0" to "CameraMode2Tex3"
    // and "CameraMode2LT" and is stored at index 1. The handler gets the mode itself through the
    // user ID.
    for (int32_t nMode = 1; nMode <= 3; ++nMode)
    {
        for (int i = 0; i < 4; ++i)
            std::snprintf(aszKeys[i], sizeof(aszKeys[i]), "CameraMode%dTex%d", nMode, i);
        LoadFamily(apszKeys, strPanel0.c_str(), aSprites);
        char szKey[32];
        std::snprintf(szKey, sizeof(szKey), "CameraMode%dLT", nMode);
        CGUIButtonWindow* pButton = MakeButton(m_pMainWindow, GetLayoutPoint(szKey, RT), aSprites);
        std::snprintf(szKey, sizeof(szKey), "CameraMode%d", nMode);
        pButton->SetTooltip(GetLocalizedText(szKey));
        pButton->m_nUserID = nMode;
        pButton->AddClickHandler(this, &COverhead::OnCameraModeButton);
        // Mode 1 is marked as the current one, on a rebuild as well as on the first build.
        pButton->SetChecked(nMode == 1);
        m_apCameraModeButtons[nMode - 1] = pButton;
    }

    for (int i = 0; i < 4; ++i)
        std::snprintf(aszKeys[i], sizeof(aszKeys[i]), "CameraMode4Tex%d", i);
    LoadFamily(apszKeys, strPanel0.c_str(), aSprites);
    m_pCameraMode4Button = MakeButton(m_pMainWindow, GetLayoutPoint("CameraMode4LT", RT), aSprites);
    // Pictures 0 to 3 are the unchecked look of this button and 4 to 7 the checked one, so i + 4
    // names the second set.
    for (int i = 0; i < 4; ++i)
        std::snprintf(aszKeys[i], sizeof(aszKeys[i]), "CameraMode4Tex%d", i + 4);
    LoadFamily(apszKeys, strPanel0.c_str(), aSprites);
    m_pCameraMode4Button->SetCheckedSprites(aSprites[0], CSpriteAnimation(aSprites[1]),
                                            CSpriteAnimation(aSprites[2]), CSpriteAnimation(aSprites[3]));
    // This reads m_bSidePanelHidden, which BuildLayout must have set by now, or the tooltip would
    // name the wrong state.
    m_pCameraMode4Button->SetTooltip(SidePanelTooltip(IsNetworkGame(), m_bSidePanelHidden));
    m_pCameraMode4Button->AddClickHandler(this, &COverhead::OnAlliancePanelButton);

    const char* const apszTogether[4] = {"TogetherDisabledTex", "TogetherNeutralTex",
                                         "TogetherHighlightedTex", "TogetherPressedTex"};
    LoadFamily(apszTogether, strPanel2.c_str(), aSprites);
    m_pTogetherButton = MakeButton(m_pMainWindow, GetLayoutPoint("TogetherButtonLT", RT), aSprites);
    m_pTogetherButton->SetTooltip(GetLocalizedText("TogetherButtonTooltip"));
    m_pTogetherButton->AddClickHandler(this, &COverhead::OnTogetherButton);

    const char* const apszStates[4] = {"Disabled", "Neutral", "Highlighted", "Pressed"};
    // The list is in order of formation number, and its size is the limit UpdateFormationPanel
    // uses to tell whether a group's formation has a picture. The state stands in the middle of
    // the key: formation 2 reads "FormationDisabledTex2" first.
    for (int32_t f = 0; f < FORMATION_COUNT; ++f)
    {
        for (int i = 0; i < 4; ++i)
            std::snprintf(aszKeys[i], sizeof(aszKeys[i]), "Formation%sTex%d", apszStates[i], f);
        LoadFamily(apszKeys, strPanel2.c_str(), aSprites);
        char szKey[32];
        std::snprintf(szKey, sizeof(szKey), "FormationLT%d", f);
        CGUIButtonWindow* pButton = MakeButton(m_pMainWindow, GetLayoutPoint(szKey, RT), aSprites);
        pButton->m_nUserID = f;
        std::snprintf(szKey, sizeof(szKey), "FormationButtonTooltip%d", f);
        pButton->SetTooltip(GetLocalizedText(szKey));
        pButton->AddClickHandler(this, &COverhead::OnFormationButton);
        m_aFormationButtons.push_back(pButton);
    }

    const char* const apszMission[4] = {"MissionTex0", "MissionTex1", "MissionTex2", "MissionTex3"};
    LoadFamily(apszMission, strPanel0.c_str(), aSprites);
    m_pMissionButton = MakeButton(m_pMainWindow, GetLayoutPoint("MissionLT", RT), aSprites);
    m_pMissionButton->SetTooltip(GetLocalizedText("CurrentMission"));
    m_pMissionButton->AddClickHandler(this, &COverhead::OnMissionButton);
}

// Makes a hidden button for each row of s_aCommandRows, with a marker picture on top of it. The
// buttons are all created at the default point, as the layout gives a place only to the panel
// around them.
void COverhead::BuildCommandButtons()
{
    const std::string strPanel0 = GetPanelTextureName(0);
    auto* pPanel = new CGUIPanelWindow;
    pPanel->Create(m_pMainWindow, GetLayoutPoint("CommandButtonsLT", LB),
                   GetLayoutPoint("CommandButtonsRB", LB));
    const char* const apszStates[4] = {"Disabled", "Neutral", "Highlighted", "Pressed"};
    const CSprite active = GetLayoutSprite("ActivePoint", "Overhead\\800\\Active_AllRes.tga");
    for (const SCommandRow& row : s_aCommandRows)
    {
        char aszKeys[4][64];
        const char* apszKeys[4] = {aszKeys[0], aszKeys[1], aszKeys[2], aszKeys[3]};
        for (int i = 0; i < 4; ++i)
            std::snprintf(aszKeys[i], sizeof(aszKeys[i]), "%s%s", row.m_pszKeyBase, apszStates[i]);
        CSprite aSprites[4]; // disabled, neutral, highlighted, pressed
        LoadFamily(apszKeys, strPanel0.c_str(), aSprites);
        CGUIButtonWindow* pButton = MakeButton(pPanel, SAnchoredPoint{}, aSprites);
        // Commands 8 and 31, the rows "Aggression" and "OpenFortressGate", can be on or off and so
        // need a checked look made from the same four pictures.
        if (row.m_nCommand == 8 || row.m_nCommand == 31)
        {
            // Toggles: unchecked it rests on Neutral and lights up with Disabled; checked it rests
            // on Pressed and shows Neutral while pressed.
            pButton->SetSprites(aSprites[1], CSpriteAnimation(aSprites[1]), CSpriteAnimation(aSprites[0]),
                                CSpriteAnimation(aSprites[3]));
            pButton->SetCheckedSprites(aSprites[3], CSpriteAnimation(aSprites[3]),
                                       CSpriteAnimation(aSprites[2]), CSpriteAnimation(aSprites[1]));
            // Command 8 has a third look for the indeterminate state, with pictures of its own;
            // command 31 knows only checked and unchecked.
            if (row.m_nCommand == 8)
            {
                const char* const apszIndeterminate[4] = {
                    "AggressionIndeterminateDisabled", "AggressionIndeterminateNeutral",
                    "AggressionIndeterminateHeighlighted", "AggressionIndeterminatePressed"};
                CSprite aMixed[4];
                LoadFamily(apszIndeterminate, strPanel0.c_str(), aMixed);
                pButton->SetIndeterminateSprites(aMixed[0], CSpriteAnimation(aMixed[1]),
                                                 CSpriteAnimation(aMixed[2]), CSpriteAnimation(aMixed[3]));
            }
        }
        // The handler is told the command number, not the row, so rows can be moved without
        // changing what a button does.
        pButton->m_nUserID = row.m_nCommand;
        pButton->AddClickHandler(this, &COverhead::OnCommandButton);
        pButton->SetTooltip(TooltipWithShortcut(row.m_pszTooltip, row.m_nAction));
        auto* pMarker = new CGUIStaticSpriteWindow;
        pMarker->Create(pButton, SAnchoredPoint{}, active);
        pMarker->SetHidden(true);
        pMarker->m_bMouseTransparent = true;
        // Until the selection's masks say which commands it has, no command button shows.
        pButton->SetHidden(true);
        // Both references of the pair are kept, and ReleaseLayout lets them go together. Every
        // button needs its marker here, as the marker is released without a null check.
        m_aCommandButtons.emplace_back(pButton, pMarker);
    }
    // The buttons stay reachable through m_aCommandButtons; the panel itself is needed only as
    // their parent, so its reference goes.
    pPanel->Release();
}

// For each resource this makes a frame with a tooltip, a button and two number texts. The index r
// runs through every array in the same way, Wood, Stone, Iron, People, and is also the button's
// user ID.
void COverhead::BuildResourceFrames()
{
    const std::string strPanel0 = GetPanelTextureName(0);
    static const char* const s_apszNames[4] = {"Wood", "Stone", "Iron", "People"};
    // Parallel to the names above. The action can't be reckoned from r, since People comes last in
    // the list but has the lowest number.
    static const int32_t s_anActions[4] = {156, 157, 158, 155};
    for (int r = 0; r < 4; ++r)
    {
        const char* pszName = s_apszNames[r];
        // The szLT buffer is reused for position and tooltip keys in turn, so each key has to be
        // used before the next one is written. For Wood it holds "WoodFrameLT" first and
        // "WoodTooltip" next.
        char szLT[48], szRB[48];
        std::snprintf(szLT, sizeof(szLT), "%sFrameLT", pszName);
        std::snprintf(szRB, sizeof(szRB), "%sFrameRB", pszName);
        auto* pFrame = new CGUIPanelWindow;
        pFrame->Create(m_pMainWindow, GetLayoutPoint(szLT, LB), GetLayoutPoint(szRB, LB));
        std::snprintf(szLT, sizeof(szLT), "%sTooltip", pszName);
        pFrame->SetTooltip(GetLocalizedText(szLT));
        m_apResourceFrames[r] = pFrame;

        char aszKeys[4][48];
        const char* apszKeys[4] = {aszKeys[0], aszKeys[1], aszKeys[2], aszKeys[3]};
        for (int i = 0; i < 4; ++i)
            std::snprintf(aszKeys[i], sizeof(aszKeys[i]), "%sButtonTex%d", pszName, i);
        CSprite aSprites[4];
        LoadFamily(apszKeys, strPanel0.c_str(), aSprites);
        std::snprintf(szLT, sizeof(szLT), "%sButtonLT", pszName);
        CGUIButtonWindow* pButton = MakeButton(pFrame, GetLayoutPoint(szLT, LT), aSprites);
        std::snprintf(szLT, sizeof(szLT), "%sButtonTooltip", pszName);
        pButton->SetTooltip(TooltipWithShortcut(szLT, s_anActions[r]));
        pButton->m_nUserID = r;
        pButton->AddClickHandler(this, &COverhead::OnResourceButton);
        m_apResourceButtons[r] = pButton;

        std::snprintf(szLT, sizeof(szLT), "%sText1LT", pszName);
        m_apResourceTexts1[r] = MakeText(pFrame, GetLayoutPoint(szLT, LT), u"0", "UIMediumNumbers");
        m_apResourceTexts1[r]->m_bMouseTransparent = true;
        std::snprintf(szLT, sizeof(szLT), "%sText2LT", pszName);
        // The second number gets its own position and colour; both texts let the mouse through, so
        // the frame and button under them still get it.
        m_apResourceTexts2[r] = MakeText(pFrame, GetLayoutPoint(szLT, LT), u"0", "UIMediumNumbers");
        m_apResourceTexts2[r]->m_bMouseTransparent = true;
        m_apResourceTexts2[r]->m_dwColor = 0xFFFFE6A0u;
    }
}

// The window for the selection holds the view for no selection and the one for many units, and it
// starts with the first visible and the second hidden. The outer window must exist before either,
// as it is the parent of both.
void COverhead::BuildSelectionArea()
{
    auto* pArea = new CGUIPanelWindow;
    pArea->Create(m_pMainWindow, GetLayoutPoint("SelectedUnitLT", LB), GetLayoutPoint("SelectedUnitRB", LB));
    m_pSelectedUnitWindow = pArea;
    auto* pNone = new CGUIPanelWindow;
    pNone->Create(m_pSelectedUnitWindow, GetLayoutPoint("NoSelectedUnitLT", LT),
                  GetLayoutPoint("NoSelectedUnitRB", RB));
    m_pNoSelectedUnitWindow = pNone;
    // The order here decides which entry of m_apTotalTexts stands at which position, so a change
    // has to be matched wherever those texts are filled.
    static const char* const s_apszTotals[8] = {
        "TotalAllPeopleTextLT", "TotalWorkersTextLT",   "TotalFreeWorkersTextLT", "TotalSoldiersTextLT",
        "TotalTechnicsTextLT",  "TotalBuildingsTextLT", "TotalWallsTextLT",       "TotalTowersTextLT"};
    for (int i = 0; i < 8; ++i)
        m_apTotalTexts[i] =
            MakeText(m_pNoSelectedUnitWindow, GetLayoutPoint(s_apszTotals[i], LT), u"0", "UI");

    m_pMultipleSelectedUnitsFrame = new CGUIPanelWindow;
    // The member is declared with a more general window type, and this form of Create belongs to
    // the panel class. The cast holds because the object was made as a panel on the line above.
    static_cast<CGUIPanelWindow*>(m_pMultipleSelectedUnitsFrame)
        ->Create(m_pSelectedUnitWindow, GetLayoutPoint("MultipleSelectedUnitsFrameLT", LT),
                 GetLayoutPoint("MultipleSelectedUnitsFrameRB", RB));
    m_pMultipleSelectedUnitsFrame->SetHidden(true);
    m_pSelectedUnitsText = MakeText(m_pMultipleSelectedUnitsFrame, GetLayoutPoint("SelectedUnitsTextLT", LT),
                                    u"m_pSelectedUnitsText", "UI");
    auto* pIcons = new CGUIPanelWindow;
    pIcons->Create(m_pMultipleSelectedUnitsFrame, GetLayoutPoint("SelectedUnitsFrameLT", LT),
                   GetLayoutPoint("SelectedUnitsFrameRB", RB));
    m_pSelectedUnitsFrame = pIcons;
    BuildUnitFrame();
    BuildBuildingFrame();
    BuildOtherFrame();

    // Both counters take the same point, so they would be drawn over each other if shown together.
    // They start hidden.
    const SAnchoredPoint ptCounters = GetLayoutPoint("UnitsCounterLT", RT);
    for (CGUIStaticTextWindow** ppCounter : {&m_pUnitsCounterText, &m_pGroupCounterText})
    {
        *ppCounter = MakeText(m_pMainWindow, ptCounters, u"0", "UI");
        (*ppCounter)->m_bOutline = true;
        (*ppCounter)->m_bMouseTransparent = true;
        (*ppCounter)->SetHidden(true);
    }
    BuildUpgradeFrame();
}

// Takes down what BuildLayout made and can be called when nothing was built. The handlers and the
// references to the children go first, the main window last, since the children hang on it. The
// lists are emptied as well as released, or the next build would append to dangling pointers.
void COverhead::ReleaseLayout()
{
    if (m_pMainWindow != nullptr)
    {
        // The build panel is closed first, while the windows are all still standing.
        CloseBuildPanel();
        for (auto& pair : m_aCommandButtons)
        {
            pair.first->RemoveClickHandler(this, &COverhead::OnCommandButton);
            pair.first->Release();
            pair.second->Release();
        }
        m_aCommandButtons.clear();
        // The listener is taken off before the slider's reference is released further down, while
        // the pointer is still good.
        if (m_pSpeedSlider != nullptr)
            m_pSpeedSlider->RemoveListener(this, &COverhead::OnSpeedSlider);
        for (std::vector<CGUIButtonWindow*>* pList :
             {&m_aGroupButtons, &m_aGroupNumbers, &m_aFormationButtons})
        {
            for (CGUIButtonWindow* pButton : *pList)
                pButton->Release();
            pList->clear();
        }
        // Cleared together with the icon list above, so the two are empty at the same time and
        // UpdateFormationPanel returns early until the next build.
        for (CGUIStaticTextWindow* pText : m_aGroupCountTexts)
            pText->Release();
        m_aGroupCountTexts.clear();
        ReleaseSpellButtons();
        ReleaseWindow(m_pGroupPanel);
        ReleaseWindow(m_pSpellFrame);
        ReleaseWindow(m_pAllianceFrame);
        ReleaseWindow(m_pMapWindow);
        ReleaseWindow(m_pSpeedText);
        ReleaseWindow(m_pAreaNameText);
        ReleaseWindow(m_pSpeedSlider);
        ReleaseWindow(m_pEntityTooltipText);
        ReleaseWindow(m_pEntityTooltipFrame);
        for (CGUIButtonWindow*& pButton : m_apCameraModeButtons)
            ReleaseWindow(pButton);
        ReleaseWindow(m_pCameraMode4Button);
        ReleaseWindow(m_pTogetherButton);
        ReleaseWindow(m_pMissionButton);
        for (int r = 0; r < 4; ++r)
        {
            ReleaseWindow(m_apResourceFrames[r]);
            ReleaseWindow(m_apResourceButtons[r]);
            ReleaseWindow(m_apResourceTexts1[r]);
            ReleaseWindow(m_apResourceTexts2[r]);
        }
        for (CGUIStaticTextWindow*& pText : m_apTotalTexts)
            ReleaseWindow(pText);
        ReleaseWindow(m_pSelectedUnitWindow);
        ReleaseWindow(m_pNoSelectedUnitWindow);
        ReleaseWindow(m_pUnitsCounterText);
        ReleaseWindow(m_pGroupCounterText);
        ReleaseWindow(m_pTutorialFrame);
        ReleaseWindow(m_pTutorialReminderText);
        ReleaseFrames();
        // Destroy comes before the release, so the window is still held by this reference while it
        // is being taken apart.
        m_pMainWindow->Destroy();
        ReleaseWindow(m_pMainWindow);
        // The pause text is a child of the desktop, so destroying the main window doesn't reach
        // it.
        if (m_pPauseText != nullptr)
            m_pPauseText->Destroy();
        ReleaseWindow(m_pPauseText);
    }
    // Checked on its own, outside the block above, as this text also belongs to the desktop and
    // not to the main window.
    if (m_pQuickSaveText != nullptr)
        m_pQuickSaveText->Destroy();
    ReleaseWindow(m_pQuickSaveText);
}

// Replaces the windows and carries over what the player would notice: the visibility of the main
// window and of the two counters. The flags must be read before ReleaseLayout drops the windows; a
// window that doesn't exist counts as hidden.
void COverhead::RebuildLayout()
{
    const bool bMainHidden = m_pMainWindow == nullptr || m_pMainWindow->IsHidden();
    const bool bUnitsHidden = m_pUnitsCounterText == nullptr || m_pUnitsCounterText->IsHidden();
    const bool bGroupHidden = m_pGroupCounterText == nullptr || m_pGroupCounterText->IsHidden();
    // The panel's pictures stay loaded across the rebuild: let go with the old windows, they would
    // be read and converted again for the new ones.
    std::vector<IDirect3DTexture9*> aKept;
    // Each texture loaded here adds a reference that outlives the old windows. The panel names
    // still follow the old size class, because BuildLayout sets the new one only later.
    if (D3DWrapper* pWrapper = g_pD3DWrapper)
    {
        const std::string astrPanels[3] = {GetPanelTextureName(0), GetPanelTextureName(1),
                                           GetPanelTextureName(2)};
        for (const std::string& strName : astrPanels)
            if (IDirect3DTexture9* pTexture = pWrapper->LoadTexture(strName.c_str(), true))
                aKept.push_back(pTexture);
        for (const char* pszName : s_apszLayoutTextures)
            if (IDirect3DTexture9* pTexture = pWrapper->LoadTexture(pszName, true))
                aKept.push_back(pTexture);
    }
    ReleaseLayout();
    BuildLayout();
    // Released only after the build, once the new windows have loaded their pictures; any earlier
    // and the textures could be dropped in between.
    for (IDirect3DTexture9* pTexture : aKept)
        pTexture->Release();
    // The build makes no windows when there is no GUI manager or desktop, so each pointer is
    // tested before its state is restored.
    if (m_pMainWindow != nullptr)
        m_pMainWindow->SetHidden(bMainHidden);
    if (m_pUnitsCounterText != nullptr)
        m_pUnitsCounterText->SetHidden(bUnitsHidden);
    if (m_pGroupCounterText != nullptr)
        m_pGroupCounterText->SetHidden(bGroupHidden);
    // The new windows hold only their starting content, so an update is asked for to fill them.
    m_bNeedsUpdate = true;
    // A chosen speed above the present limit is lowered to it; one at or below it is left alone.
    // With a limit of 2, a chosen 3 becomes 2 and a 1 stays 1.
    if (GetOverheadLargestSpeed() < g_GameClock.GetChosenSpeed())
        g_GameClock.SetChosenSpeed(GetOverheadLargestSpeed());
}

// Compares classes, not sizes, so a change from 1280x720 to 1366x768, both class 2, keeps the
// windows, while 1280x1024 to 1600x1200 goes from 2 to 3 and rebuilds them.
void COverhead::RebuildLayoutIfResized()
{
    if (GetSizeClass() != m_nSizeClass)
        RebuildLayout();
}

// The name is stored as well as shown, because BuildLayout reads it again for the new text window.
// Null counts as an empty name. The maps are loaded even when there is no window to show the name
// in.
void COverhead::SetArea(const char* pszArea)
{
    m_strAreaName = pszArea != nullptr ? pszArea : "";
    if (m_pAreaNameText != nullptr)
        m_pAreaNameText->SetText(Widen(m_strAreaName.c_str()));
    LoadAreaMapsByName(m_strAreaName);
}
