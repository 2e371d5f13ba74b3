/*
 * Sets up the in-game panel, resets it for a new game, tears it down, and writes and reads its
 * section of a saved game. One game part sits in either the current or the parked pointer, and the
 * methods here reach it through GetGamePart or GetGamePartSlot. A load works in stages: SaveLoad
 * reads the whole section aside, ApplySection puts it in place while keeping what it replaced, and
 * a later EndLoad drops or restores the replaced state. The order of reads in ReadSection and of
 * writes in SaveLoad is the file format, so the two must change together.
 */
#include "hud/COverhead.h"

#include "core/CBinaryFile.h"
#include "core/CConsole.h"
#include "core/CSettings.h"
#include "core/CoreServices.h"
#include "core/GameSession.h"
#include "hud/CGameOverhead.h"
#include "hud/OverheadHost.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIManager.h"
#include "ui/CGUISliderWindow.h"
#include "ui/CGUIStaticTextWindow.h"
#include "ui/UIServices.h"
#include "units/CUnitDescriptionManager.h"
#include "world/CGameTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>

IOverheadHost* g_pOverheadHost = nullptr;

// These must match the names Init registers: six variables, one command and the DrawOverhead
// entry. The destructor removes entries by walking this list, so a name added in Init alone would
// stay bound to a destroyed object.
const char* const COverhead::s_apszConsoleEntries[8] = {
    "DrawFileOpenStatistics", "DrawTeletype",   "DrawFlyingHits", "OpenColorMap", "OpenBWMap",
    "HideDistantEnemies",     "ReloadOverhead", "DrawOverhead",
};

namespace
{
// The context is the COverhead that Init passed when it registered the command.
void OnReloadOverhead(void*, void* pContext)
{
    static_cast<COverhead*>(pContext)->ReloadOverhead();
}

// Reads the value as an int32_t because Init registers DrawOverhead as CONSOLE_INT; the two types
// must stay in step. A null value changes nothing.
void OnDrawOverhead(void* pValue, void* pContext)
{
    if (pValue != nullptr)
        static_cast<COverhead*>(pContext)->OnDrawOverheadChanged(*static_cast<const int32_t*>(pValue) != 0);
}
} // namespace

// The picture gets its full size here, so a save can write REVEAL_PICTURE_BYTES from it even if no
// map was ever loaded.
COverhead::COverhead() : m_abyRevealedPicture(REVEAL_PICTURE_BYTES, 0)
{
    // The game part starts out parked, which gives GetGamePart an object to return from
    // construction on. Its own Init runs later.
    m_pParkedGameOverhead = new CGameOverhead;
}

COverhead::~COverhead()
{
    // A load still waiting for its verdict counts as accepted here. The part it replaced is held
    // by neither of the two pointers deleted below, so it would leak without this call.
    EndLoad(true);
    delete m_pGameOverhead;
    delete m_pParkedGameOverhead;
    m_pGameOverhead = nullptr;
    m_pParkedGameOverhead = nullptr;
    ReleaseLayout();
    // Every entry is bound to this object: a console that outlives it must not call into it.
    if (g_pConsole != nullptr)
        for (const char* pszName : s_apszConsoleEntries)
            if (g_pConsole->FindEntry(pszName) != nullptr)
                g_pConsole->RemoveEntry(pszName);
}

void COverhead::Init()
{
    const CSprite back("Overhead\\Healthbar.tga", 1, 1, 23, 5);
    const CSpriteAnimation fill(CSprite("Overhead\\Healthbar.tga", 1, 6, 23, 10));
    m_HealthBar.Init(back, fill, CGUIProgressBar::MODE_HARD_EDGE, 0, 1, 21, false, false);
    m_sprExperienceStar.Load("Overhead\\Icon\\ExperienceStar.tga", 0, 0, 8, 8);
    m_pParkedGameOverhead->Init();

    // Without settings the members keep their defaults from the class, which equal the fallbacks
    // given here.
    if (g_pSettings != nullptr)
    {
        m_bDrawFileOpenStatistics = g_pSettings->GetBool("Debug/DrawFileOpenStatistics", false);
        m_bDrawTeletype = g_pSettings->GetBool("Debug/DrawTeletype", true);
        m_bDrawFlyingHits = g_pSettings->GetBool("Debug/DrawFlyingHits", true);
        m_bHideDistantEnemies = g_pSettings->GetBool("Debug/Camera/HideDistantEnemies", false);
    }
    if (g_pConsole != nullptr)
    {
        g_pConsole->AddVariable(CONSOLE_BOOL, "DrawFileOpenStatistics", &m_bDrawFileOpenStatistics, false, {},
                                {}, false);
        g_pConsole->AddVariable(CONSOLE_BOOL, "DrawTeletype", &m_bDrawTeletype, false, {}, {}, false);
        g_pConsole->AddVariable(CONSOLE_BOOL, "DrawFlyingHits", &m_bDrawFlyingHits, false, {}, {}, false);
        g_pConsole->AddVariable(CONSOLE_BOOL, "OpenColorMap", &m_bOpenColorMap, false, {}, {}, false);
        g_pConsole->AddVariable(CONSOLE_BOOL, "OpenBWMap", &m_bOpenBWMap, false, {}, {}, false);
        g_pConsole->AddVariable(CONSOLE_BOOL, "HideDistantEnemies", &m_bHideDistantEnemies, false, {}, {},
                                false);
        g_pConsole->AddCommand("ReloadOverhead", OnReloadOverhead, this, false);
    }

    m_Layout.Load(LAYOUT_FILE, CTextTree::ttREAD | 0x08); // a missing file leaves the document empty
    BuildLayout();
    if (m_pMainWindow != nullptr)
        m_pMainWindow->SetHidden(true);
    m_bDrawOverhead = g_pSettings == nullptr || g_pSettings->GetBool("Debug/DrawOverhead", true);
    m_bMapLoaded = false;
    // Unlike the variables above, this entry is not bound to the member: a change has to run
    // OnDrawOverheadChanged, so it goes through a handler with this object as context.
    if (g_pConsole != nullptr)
        g_pConsole->AddEntry(CONSOLE_INT, "DrawOverhead", SConsoleValue(m_bDrawOverhead ? 1 : 0),
                             OnDrawOverhead, false, {}, {}, this, false);
}

void COverhead::ReloadOverhead()
{
    m_Layout.Close();
    m_Layout.Load(LAYOUT_FILE, CTextTree::ttREAD | 0x08);
    // A rebuild rather than a plain build: the windows made from the old document must be released
    // first, and the hidden flags are carried over.
    RebuildLayout();
}

CGameOverhead* COverhead::GetGamePart() const
{
    return m_pGameOverhead != nullptr ? m_pGameOverhead : m_pParkedGameOverhead;
}

// Returns the pointer member itself, so that a load can exchange the object in place and the new
// part is current or parked exactly as the old one was.
CGameOverhead*& COverhead::GetGamePartSlot()
{
    return m_pGameOverhead != nullptr ? m_pGameOverhead : m_pParkedGameOverhead;
}

CFlyingHits* COverhead::GetFlyingHits() const
{
    CGameOverhead* pPart = GetGamePart();
    // ReadSection creates a part without calling Init itself, so the check can matter after a load
    // too.
    if (pPart->GetFlyingHits() == nullptr)
        pPart->Init(); // never null, also before Init
    return pPart->GetFlyingHits();
}

void COverhead::ReleaseWorldObjects()
{
    GetGamePart()->FreeReferences();
}

void COverhead::StartNewGame()
{
    // The clock is reset before the slider is touched, because the slider shows the speed the
    // clock then holds.
    g_GameClock.StartNewGame();
    if (m_pSpeedSlider != nullptr)
        ShowSpeedOnSlider();
    GetGamePart()->StartNewGame();
    if (g_pGUIManager != nullptr)
        g_pGUIManager->CloseMessageBox();
    m_strMissionDescription.clear();
    ClearCounters();
    m_bTutorialShown = false;
    m_strTutorialReminder.clear();
    m_bOpenColorMap = false;
    // A network game starts with the alliance panel closed too: the side-panel switch opens it.
    m_bSidePanelHidden = IsNetworkGame();
    m_queMessageBoxes.clear();
    // -1 stands for "nothing written yet", so the next refresh formats each resource text again
    // even when the new game starts with the number the old one ended on.
    std::fill(std::begin(m_anShownResources), std::end(m_anShownResources), -1);
    ForgetFrameTexts();
}

void COverhead::QueueMessageBox(const std::u16string& strTitle, const std::u16string& strText)
{
    m_queMessageBoxes.emplace_back(strTitle, strText);
}

// --- saved game ---

struct COverhead::SSavedSection
{
    // Flags are bytes rather than bool because they are read straight from the file and checked
    // afterwards by ReadFlag.
    uint8_t m_bPaused = 0;
    float m_fGameSpeed = 0.0f;
    std::u16string m_strMission;
    std::u16string m_strReminder;
    uint8_t m_bSidePanelHidden = 0;
    // Left, top, right and bottom of the shown part of the map, in that order.
    int32_t m_anMap[4] = {};
    std::vector<uint8_t> m_abyPicture;
    std::vector<uint8_t> m_abyColor;
    std::vector<uint8_t> m_abyBW;
    // Index 0 is the units counter, index 1 the group counter.
    uint8_t m_abCounterHidden[2] = {};
    // Player, group and args, in that order.
    int32_t m_anCounter[3] = {};
    std::u16string m_strCounterText;
    std::vector<int32_t> m_aUnitTypes;
    // Stays null in a section made by TakeSection; the running part waits in
    // m_pReplacedGameOverhead instead.
    std::unique_ptr<CGameOverhead> m_pGamePart; // read aside: it holds loaded objects
    // Not saved: the running panel's, kept with the fields a load replaced.
    bool m_bActionKeyHeld = false;
    double m_dLastRevealTime = -10.0;
    bool m_bRestoreMapReveal = false;
};

namespace
{
// Cuts the text to the length ReadWide accepts, so a long text cannot make the save unreadable:
// 12000 characters are stored as the count 10000 and 20000 bytes. An empty text is just its count.
bool WriteWide(CBinaryFile& file, const std::u16string& str)
{
    const int32_t nCount = static_cast<int32_t>(std::min<size_t>(str.size(), COverhead::MAX_SAVED_TEXT));
    return file.WriteInt(nCount) && (nCount == 0 || file.Write(str.data(), static_cast<size_t>(nCount) * 2));
}

// The string is sized only after the count has passed its limit, so a damaged count fails the load
// before it can ask for a huge allocation.
bool ReadWide(CBinaryFile& file, std::u16string& str)
{
    int32_t nCount = 0;
    if (!file.ReadCount(nCount, COverhead::MAX_SAVED_TEXT, 2))
        return false;
    str.assign(static_cast<size_t>(nCount), u'\0');
    return nCount == 0 || file.Read(str.data(), static_cast<size_t>(nCount) * 2);
}

// A byte other than 0 or 1 is taken as damage and fails the load.
bool ReadFlag(CBinaryFile& file, uint8_t& bFlag)
{
    return file.Read(&bFlag, 1) && bFlag <= 1;
}

} // namespace

// Fills the section and touches nothing of the running panel. On false the section may be partly
// filled, and its game part may already hold references that the caller has to free.
bool COverhead::ReadSection(CBinaryFile& file, SSavedSection& s) const
{
    if (!file.CheckMarker("COverheadStart1"))
        return false;
    s.m_pGamePart = std::make_unique<CGameOverhead>();
    // The speed must be finite here: the std::clamp in ApplySection would pass a NaN through
    // unchanged.
    if (!s.m_pGamePart->SaveLoad(file, false) || !ReadFlag(file, s.m_bPaused) ||
        !file.Read(&s.m_fGameSpeed, 4) || !std::isfinite(s.m_fGameSpeed) || !ReadWide(file, s.m_strMission) ||
        !ReadWide(file, s.m_strReminder) || !ReadFlag(file, s.m_bSidePanelHidden))
        return false;
    // 256 itself is allowed because these are edges: a map shown whole is 0, 0, 256, 256.
    for (int32_t& nValue : s.m_anMap)
        if (!file.ReadInt(nValue) || nValue < 0 || nValue > MINIMAP_SIZE)
            return false;
    // These blocks have fixed sizes and no count in the file. ApplyFields copies REVEAL_MASK_BYTES
    // out of both masks and relies on this sizing.
    s.m_abyPicture.resize(REVEAL_PICTURE_BYTES);
    s.m_abyColor.resize(REVEAL_MASK_BYTES);
    s.m_abyBW.resize(REVEAL_MASK_BYTES);
    if (!file.Read(s.m_abyPicture.data(), REVEAL_PICTURE_BYTES) ||
        !file.Read(s.m_abyColor.data(), REVEAL_MASK_BYTES) ||
        !file.Read(s.m_abyBW.data(), REVEAL_MASK_BYTES) || !ReadFlag(file, s.m_abCounterHidden[0]) ||
        !ReadFlag(file, s.m_abCounterHidden[1]))
        return false;
    for (int32_t& nValue : s.m_anCounter)
        if (!file.ReadInt(nValue))
            return false;
    if (!ReadWide(file, s.m_strCounterText))
        return false;
    // Unit types index the unit table: a count beyond it is damage.
    const int32_t nTypes =
        g_GameTables.m_pUnitDescriptions != nullptr ? g_GameTables.m_pUnitDescriptions->GetCount() : 0;
    int32_t nCount = 0;
    // With no unit table the limit is 0, so just an empty list passes.
    if (!file.ReadCount(nCount, nTypes, 4))
        return false;
    s.m_aUnitTypes.resize(static_cast<size_t>(nCount));
    if (nCount > 0 && !file.Read(s.m_aUnitTypes.data(), static_cast<size_t>(nCount) * 4))
        return false;
    return file.CheckMarker("COverheadEnd1");
}

// Copies the fields and leaves the panel as it is, so the result can be put back by ApplyFields.
COverhead::SSavedSection COverhead::TakeSection() const
{
    SSavedSection s;
    s.m_bPaused = g_GameClock.IsPaused() ? 1 : 0;
    s.m_fGameSpeed = g_GameClock.GetChosenSpeed();
    s.m_strMission = m_strMissionDescription;
    s.m_strReminder = m_strTutorialReminder;
    s.m_bSidePanelHidden = m_bSidePanelHidden ? 1 : 0;
    s.m_anMap[0] = m_nMapLeft;
    s.m_anMap[1] = m_nMapTop;
    s.m_anMap[2] = m_nMapRight;
    s.m_anMap[3] = m_nMapBottom;
    s.m_abyPicture = m_abyRevealedPicture;
    s.m_abyColor.assign(std::begin(m_abyRevealedColor), std::end(m_abyRevealedColor));
    s.m_abyBW.assign(std::begin(m_abyRevealedBW), std::end(m_abyRevealedBW));
    // A counter whose window does not exist is recorded as hidden.
    s.m_abCounterHidden[0] = m_pUnitsCounterText == nullptr || m_pUnitsCounterText->IsHidden() ? 1 : 0;
    s.m_abCounterHidden[1] = m_pGroupCounterText == nullptr || m_pGroupCounterText->IsHidden() ? 1 : 0;
    s.m_anCounter[0] = m_nCounterPlayer;
    s.m_anCounter[1] = m_nCounterGroup;
    s.m_anCounter[2] = m_nCounterArgs;
    s.m_strCounterText = m_strCounterText;
    s.m_aUnitTypes = m_aCounterUnitTypes;
    s.m_bActionKeyHeld = m_bActionKeyHeld;
    s.m_dLastRevealTime = m_dLastRevealTime;
    s.m_bRestoreMapReveal = m_bRestoreMapReveal;
    return s;
}

// Serves both a loaded section and the one put back after a refusal. Texts and vectors are moved
// out, so a section can be applied just once.
void COverhead::ApplyFields(SSavedSection& s)
{
    g_GameClock.SetPaused(s.m_bPaused != 0);
    g_GameClock.SetChosenSpeed(s.m_fGameSpeed);
    if (m_pSpeedSlider != nullptr)
        ShowSpeedOnSlider();
    m_strMissionDescription = std::move(s.m_strMission);
    m_strTutorialReminder = std::move(s.m_strReminder);
    m_bSidePanelHidden = s.m_bSidePanelHidden != 0;
    m_nMapLeft = s.m_anMap[0];
    m_nMapTop = s.m_anMap[1];
    m_nMapRight = s.m_anMap[2];
    m_nMapBottom = s.m_anMap[3];
    m_abyRevealedPicture = std::move(s.m_abyPicture);
    std::memcpy(m_abyRevealedColor, s.m_abyColor.data(), REVEAL_MASK_BYTES);
    // Must follow the copy of the colour mask, since m_bAnyRevealed is derived from it.
    NoteColourReveal();
    std::memcpy(m_abyRevealedBW, s.m_abyBW.data(), REVEAL_MASK_BYTES);
    if (m_pUnitsCounterText != nullptr)
        m_pUnitsCounterText->SetHidden(s.m_abCounterHidden[0] != 0);
    if (m_pGroupCounterText != nullptr)
        m_pGroupCounterText->SetHidden(s.m_abCounterHidden[1] != 0);
    m_nCounterPlayer = s.m_anCounter[0];
    m_nCounterGroup = s.m_anCounter[1];
    m_nCounterArgs = s.m_anCounter[2];
    m_strCounterText = std::move(s.m_strCounterText);
    m_aCounterUnitTypes = std::move(s.m_aUnitTypes);
    m_bActionKeyHeld = s.m_bActionKeyHeld;
    m_dLastRevealTime = s.m_dLastRevealTime;
    m_bRestoreMapReveal = s.m_bRestoreMapReveal;
    if (m_pPauseText != nullptr)
        m_pPauseText->SetHidden(!g_GameClock.IsPaused());
}

void COverhead::ApplySection(SSavedSection& s)
{
    // The running fields and game part wait aside until the whole load is accepted.
    EndLoad(true);
    // Has to be taken before ApplyFields overwrites the running values.
    auto pRunning = std::make_unique<SSavedSection>(TakeSection());
    // Brings an out-of-range speed to the nearest limit: -1 becomes 0, and one above the largest
    // speed becomes the largest.
    s.m_fGameSpeed = std::clamp(s.m_fGameSpeed, 0.0f, GetOverheadLargestSpeed());
    s.m_bActionKeyHeld = false;
    // Any game time from 0 on is at least 10 seconds past this, so the once-a-second reveal is due
    // right away.
    s.m_dLastRevealTime = -10.0;
    // The area's pictures take the saved reveal once they are loaded (the minimap's next draw).
    s.m_bRestoreMapReveal = true;
    ApplyFields(s);
    m_pReplacedSection = std::move(pRunning);
    CGameOverhead*& pSlot = GetGamePartSlot();
    m_pReplacedGameOverhead = pSlot;
    // release() hands ownership to the slot; otherwise the section's destructor would delete the
    // part now in use.
    pSlot = s.m_pGamePart.release();
}

void COverhead::EndLoad(bool bAccepted)
{
    // Moving the section out empties the member, so a second call, or a call with no load pending,
    // changes nothing.
    const std::unique_ptr<SSavedSection> pRunning = std::move(m_pReplacedSection);
    if (!bAccepted && pRunning != nullptr)
        ApplyFields(*pRunning);
    if (m_pReplacedGameOverhead == nullptr)
        return;
    CGameOverhead*& pSlot = GetGamePartSlot();
    // After this step m_pReplacedGameOverhead is the part to discard in both cases: the old one
    // when accepted, the loaded one when refused.
    if (!bAccepted)
        std::swap(pSlot, m_pReplacedGameOverhead);
    // References are let go before the delete, while the world objects they point to still exist.
    m_pReplacedGameOverhead->FreeReferences();
    delete m_pReplacedGameOverhead;
    m_pReplacedGameOverhead = nullptr;
}

bool COverhead::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (!bSave)
    {
        SSavedSection section;
        if (!ReadSection(file, section))
        {
            // What the section read holds goes with it.
            if (section.m_pGamePart != nullptr)
                section.m_pGamePart->FreeReferences();
            return false;
        }
        // The load is not settled yet: the replaced state is kept until EndLoad gives the verdict.
        ApplySection(section);
        return true;
    }
    const uint8_t abCounterHidden[2] = {
        static_cast<uint8_t>(m_pUnitsCounterText == nullptr || m_pUnitsCounterText->IsHidden() ? 1 : 0),
        static_cast<uint8_t>(m_pGroupCounterText == nullptr || m_pGroupCounterText->IsHidden() ? 1 : 0)};
    const uint8_t bPaused = g_GameClock.IsPaused() ? 1 : 0;
    const float fChosenSpeed = g_GameClock.GetChosenSpeed();
    const uint8_t bSidePanelHidden = m_bSidePanelHidden ? 1 : 0;
    // The chain stops at the first failed write, and the loop and end marker below are then
    // skipped as well.
    bool bDone =
        file.WriteMarker("COverheadStart1") && GetGamePart()->SaveLoad(file, true) &&
        file.Write(&bPaused, 1) && file.Write(&fChosenSpeed, 4) && WriteWide(file, m_strMissionDescription) &&
        WriteWide(file, m_strTutorialReminder) && file.Write(&bSidePanelHidden, 1) &&
        file.WriteInt(m_nMapLeft) && file.WriteInt(m_nMapTop) && file.WriteInt(m_nMapRight) &&
        file.WriteInt(m_nMapBottom) && file.Write(m_abyRevealedPicture.data(), REVEAL_PICTURE_BYTES) &&
        file.Write(m_abyRevealedColor, REVEAL_MASK_BYTES) && file.Write(m_abyRevealedBW, REVEAL_MASK_BYTES) &&
        file.Write(abCounterHidden, 2) && file.WriteInt(m_nCounterPlayer) && file.WriteInt(m_nCounterGroup) &&
        file.WriteInt(m_nCounterArgs) && WriteWide(file, m_strCounterText) &&
        file.WriteInt(static_cast<int32_t>(m_aCounterUnitTypes.size()));
    // Writes four bytes per type, which ReadSection takes back as one block.
    for (size_t i = 0; bDone && i < m_aCounterUnitTypes.size(); ++i)
        bDone = file.WriteInt(m_aCounterUnitTypes[i]);
    return bDone && file.WriteMarker("COverheadEnd1");
}

// This section holds no data, just its two markers, which are written on a save and checked on a
// load.
bool COverhead::SaveLoad2(CBinaryFile& file, bool bSave)
{
    return file.SaveLoadMarker("COverheadStart2", bSave) && file.SaveLoadMarker("COverheadEnd2", bSave);
}

void COverhead::SetTutorialReminder(const std::u16string& strText)
{
    // The frame's next refresh shows it, in the tutorial's area only.
    m_strTutorialReminder = strText;
}
