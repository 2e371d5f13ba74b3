#pragma once

#include "core/CTextTree.h"
#include "hud/Minimap.h"
#include "hud/ShownInputs.h"
#include "ui/CGUIProgressBar.h"
#include "ui/CSprite.h"
#include "ui/SRect.h"
#include "world/CGameClock.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CBinaryFile;
class CFlyingHits;
class CGameOverhead;
class CGUIButtonWindow;
class CGUIFrameWindow;
class CGUIPanelWindow;
class CGUIProgressWindow;
class CGUISliderWindow;
class CGUIStaticSpriteWindow;
class CGUIStaticTextWindow;
class CGUIWindow;
class CAIInputManager;
class CArea;
class CEntity;
class CEntityVector;
class CVector3;
struct SAllianceSlot;
struct SHeroSpells;
struct SRequirements;
struct SSelectionInfo;
struct SUnitDescription;
struct SUpgradeResult;
struct SAnchoredPoint;
struct SGUIMessage;

// The in-game interface: the panel along the bottom of the screen, built from the layout document
// "Data\Misc\Overhead.dat" for the screen's size class, the health bars over units, the game speed
// and the pause. One object lives for the whole program; the game part (CGameOverhead) is current
// only while the game state runs and is parked otherwise.
//
// Every window member holds one reference to a window of the interface manager's tree and is null
// until the first layout is built; between ReleaseLayout and the next BuildLayout the members point
// at released windows and nothing else runs.
//
// Main thread only.
class COverhead
{
public:
    // The layout's numbers are clamped to this range: they are pixel offsets, and the document is
    // outside data.
    static constexpr int32_t LAYOUT_MIN = -32768;
    static constexpr int32_t LAYOUT_MAX = 32767;
    // A saved wide text holds at most this many characters.
    static constexpr int32_t MAX_SAVED_TEXT = 10000;
    static constexpr int32_t REVEAL_MASK_BYTES = 8192;
    static constexpr int32_t REVEAL_PICTURE_BYTES = 65536;
    static constexpr int32_t MINIMAP_SIZE = 256;
    static constexpr int32_t COMMAND_COUNT = 19;
    static constexpr int32_t FORMATION_COUNT = 8;
    static constexpr int32_t GROUP_COUNT = 10;
    static constexpr const char* LAYOUT_FILE = "Data\\Misc\\Overhead.dat";
    // The console entries the interface registers; the destructor removes every one.
    static const char* const s_apszConsoleEntries[8];
    // The pictures of the layout that do not depend on the size class or the nation.
    static const char* const s_apszLayoutTextures[12];

    // One row of the command buttons' table.
    struct SCommandRow
    {
        const char* m_pszKeyBase; // the four picture keys: the base with Disabled, Neutral, ...
        int32_t m_nCommand;       // the button's user id
        const char* m_pszTooltip;
        int32_t m_nAction; // the input action whose keys the tooltip shows; 0 for none
    };
    static const SCommandRow s_aCommandRows[COMMAND_COUNT];

    // The selection's five command masks, bit n standing for command id n.
    struct SCommandMasks
    {
        uint32_t m_dwShown = 0;         // the commands whose buttons this selection has
        uint32_t m_dwEnabled = 0;       // those it can carry out now
        uint32_t m_dwChecked = 0;       // the armed command, aggression on, the gate open
        uint32_t m_dwActive = 0;        // the command every selected unit is carrying out
        uint32_t m_dwIndeterminate = 0; // the selection's aggression is mixed
    };
    // Which of the selection frames shows.
    enum ESelectionFrame : int32_t
    {
        sfTOTALS,
        sfSEVERAL,
        sfOWN_UNIT,
        sfOWN_BUILDING,
        sfOTHER,
    };
    static constexpr int32_t UPGRADE_BUTTONS = 5;
    static constexpr int32_t TUTORIAL_PAGES = 5;
    static constexpr int32_t HERO_KINDS = 5;

    COverhead();
    ~COverhead();
    COverhead(const COverhead&) = delete;
    COverhead& operator=(const COverhead&) = delete;

    // Health bar and star pictures, the game part, the console entries, the layout document and
    // the first layout (its main window hidden).
    void Init();
    // Console command "ReloadOverhead": the document read again and the layout rebuilt.
    void ReloadOverhead();
    void Update();
    void Render();
    // Entering the game state: the parked game part becomes current.
    void Activate(bool bKeepHidden);
    // Leaving it: the game part is parked.
    void Deactivate(bool bKeepShown);
    // Resets the interface for a new game.
    void StartNewGame();

    // Layout document readers on the current size class's block; a missing key or a value that is
    // not a number reads 0, and every number is clamped to LAYOUT_MIN..LAYOUT_MAX.
    SAnchoredPoint GetLayoutPoint(const char* pszKey, int32_t nAnchor) const;
    // The rectangle as x1, y1, x2, y2.
    void GetLayoutRect(const char* pszKey, int32_t anRect[4]) const;
    int32_t GetLayoutInt(const char* pszKey) const;
    uint32_t GetLayoutColor(const char* pszKey) const;
    // Null when the key is missing.
    const char* GetLayoutString(const char* pszKey) const;
    // A picture of the texture cut by the key's rectangle; a reversed or empty rectangle gives an
    // empty picture.
    CSprite GetLayoutSprite(const char* pszKey, const char* pszTexture) const;
    // The panel picture of a kind (0 buttons, 1 background, 2 formations) for the size class and the
    // local nation.
    std::string GetPanelTextureName(int32_t nKind) const;
    void SetLocalNation(int32_t nNation) { m_nLocalNation = nNation; }

    // The layout's window tree.
    void BuildLayout();
    void ReleaseLayout();
    // Release and build, keeping the main window's and the counters' hidden flags.
    void RebuildLayout();
    void RebuildLayoutIfResized();

    // Screen-size class 0..3 of the device's back buffer.
    static int32_t GetSizeClass();
    static int32_t GetSizeClass(uint32_t nWidth, uint32_t nHeight);
    // The speed game time runs at (0 stops the simulation but not the interface): the game's clock
    // (world/CGameClock.h), held at 0 while a message box is open in a game played alone.
    float GetGameSpeed() const;
    float GetChosenSpeed() const { return g_GameClock.GetChosenSpeed(); }
    // Chooses the game speed on the game's clock and shows it; a speed that is not finite or below
    // 0 is taken as 0.
    void SetGameSpeed(float fSpeed);
    // The speed keys and the pause: the commands go to the game's clock, and the panel shows what
    // it then holds.
    void IncreaseSpeed();
    void DecreaseSpeed();
    void TogglePause();
    bool IsPaused() const { return g_GameClock.IsPaused(); }
    // Shows the clock's chosen speed on the slider and its pause on the pause text.
    void ShowGameClock();
    void UpdateVisibility();
    void OnDrawOverheadChanged(bool bDraw);
    void SetDrawFlyingHits(bool bDraw) { m_bDrawFlyingHits = bDraw; }
    // The area the game is in: its name shown under the speed slider.
    void SetArea(const char* pszArea);
    void SetMissionDescription(const std::u16string& strText) { m_strMissionDescription = strText; }
    // The tutorial's reminder line over the panel; empty hides it.
    void SetTutorialReminder(const std::u16string& strText);
    // A message box to show once no other is open.
    void QueueMessageBox(const std::u16string& strTitle, const std::u16string& strText);

    // Click handlers and the slider's listener.
    void OnCommandButton(CGUIButtonWindow* pButton);
    void OnCameraModeButton(CGUIButtonWindow* pButton);
    void OnAlliancePanelButton(CGUIButtonWindow* pButton);
    void OnTogetherButton(CGUIButtonWindow* pButton);
    void OnFormationButton(CGUIButtonWindow* pButton);
    void OnMissionButton(CGUIButtonWindow* pButton);
    void OnMenuButton(CGUIButtonWindow* pButton);
    void OnGroupButton(CGUIButtonWindow* pButton);
    void OnResourceButton(CGUIButtonWindow* pButton);
    void OnUnitIconButton(CGUIButtonWindow* pButton);
    void OnUpgradeButton(CGUIButtonWindow* pButton);
    void OnTutorialButton(CGUIButtonWindow* pButton);
    void OnSpeedSlider(CGUISliderWindow* pSlider, float fFraction);

    // --- the alliance and chat panel of a network game (COverhead_Alliances.cpp) ---
    enum EAllianceState : int32_t
    {
        asNONE,       // neither offered
        asOFFERED_TO, // the local player offered, the other did not answer
        asOFFERED_BY, // the other offered, the local player did not answer
        asALLIED,
    };
    // The rows again from the session's settings; nothing outside a network game.
    void RebuildAlliancePanel();
    // The rows from these slots, leaving out the local player's own and every gone one.
    void RebuildAlliancePanel(const std::vector<SAllianceSlot>& aSlots, int32_t nLocalPlayer);
    // The host decides: the button asks it to change the alliance or the chat with the row's slot.
    void OnAllianceButton(CGUIButtonWindow* pButton);
    void OnChatButton(CGUIButtonWindow* pButton);
    // The session's settings seen from the local player's slot (the first whose player is the
    // local player); false without a session or such a slot.
    bool HasProposedAllianceTo(int32_t nSlot) const;
    bool IsProposedAllianceBy(int32_t nSlot) const;
    bool IsChatOffTo(int32_t nSlot) const;
    // -1 when no slot holds the player.
    static int32_t FindLocalSlot(const std::vector<SAllianceSlot>& aSlots, int32_t nLocalPlayer);
    static EAllianceState GetAllianceState(const std::vector<SAllianceSlot>& aSlots, int32_t nLocalSlot,
                                           int32_t nSlot);

    // Pending or finished notice of a quick save or load.
    void ShowQuickSaveText(bool bSave, bool bPending);
    // The notice that a game shared with other people is neither saved nor loaded, in the quick
    // save's place for three seconds.
    void ShowSaveRefusedText();
    // The interface's sections of a saved game. A section that does not check out fails the load
    // and changes nothing of the running interface.
    bool SaveLoad(CBinaryFile& file, bool bSave);
    bool SaveLoad2(CBinaryFile& file, bool bSave);
    // The end of a saved game's load: the section's fields and the game part the load replaced go
    // when the load was accepted, and come back (the loaded ones going) when it was refused. Called
    // before the parked world goes or the loaded objects are let go.
    void EndLoad(bool bAccepted);
    // A data file was opened: 0 as a stream, 1 mapped whole (the file-open statistics).
    void LogFileOpen(const char* pszPath, int nKind);
    // The numbers rising over units; never null.
    CFlyingHits* GetFlyingHits() const;
    // Lets go of the world's units it holds (before the world is cleared).
    void ReleaseWorldObjects();

    // --- groups, tutorial, counters and notices (COverhead_Groups.cpp, COverhead_Tutorial.cpp,
    // COverhead_Counters.cpp, COverhead_Notices.cpp) ---
    // Each selection group's button with its formation's picture and the column of its kinds of
    // units with their counts; an empty group hides its button and icons.
    void UpdateFormationPanel();
    // The reminder under the tutorial frame: the script's text, the information line and, until a
    // topic button was pressed, the line that asks for the buttons.
    std::u16string GetTutorialReminderText() const;
    void UpdateTutorialFrame(bool bTutorialArea);
    // The scripts' counters: the living units of the list (dead and unknown ids are skipped), or
    // the player's units of the types (-1 counts none). Either shows its caption until the next
    // refresh writes the number.
    void SetGroupCounter(const std::vector<uint32_t>& aIds, const char* pszCaption);
    void SetUnitsCounter(const std::vector<int32_t>& aTypes, int32_t nPlayer, const char* pszCaption);
    void ClearCounters();
    void UpdateCounters();
    // Hides the quick-save notice 1 s after its stamp.
    void HideQuickSaveText();
    // The file-open lines still due, drawn as debug text; the list empties while switched off.
    void DrawFileOpenStatistics();
    static uint32_t GetFileOpenColor(int32_t nKind);
    // Milliseconds of the steady clock; the notice reads it through m_pfnNoticeClock (tests set
    // their own).
    static uint64_t GetNoticeClock();

    // One line of the file-open statistics.
    struct SFileOpenLine
    {
        std::string m_strPath;
        double m_dExpiry = 0.0; // game time
        int32_t m_nKind = 0;    // 0 streamed, 1 mapped
    };
    static constexpr size_t MAX_FILE_OPEN_LINES = 1000;

    // --- the minimap (COverhead_Minimap.cpp) ---
    // The current area's two pictures in m_pMapWindow: the colour map shows what the player's units
    // see now, the black-and-white map everything they have ever seen. Points that are not finite
    // lie outside everywhere.
    // World point -> minimap point (0..256) for the area's rotation; false (0, 0) for an unknown
    // rotation or no map.
    bool WorldToMinimap(const CVector3& vPoint, float& fX, float& fY) const;
    bool MinimapToWorld(float fX, float fY, float& fWorldX, float& fWorldY) const;
    // A screen point inside the map window to the world; false outside it or with the map off.
    bool MinimapWindowToWorld(int32_t nX, int32_t nY, float& fWorldX, float& fWorldY);
    // The screen point of a world point; true only strictly inside the shown part of the map.
    bool WorldToMinimapWindow(const CVector3& vPoint, float& fX, float& fY);
    bool IsRevealed(const CVector3& vPoint) const;
    bool IsRevealedBW(const CVector3& vPoint) const;
    // Whether the colour map's pixel (0 to 255 each way) is revealed; false off the grid.
    bool IsRevealedPixel(int32_t nX, int32_t nY) const;
    // The colour map's reveal mask (Minimap's layout), which IsRevealedPixel reads.
    const uint8_t* GetRevealedColourMask() const { return m_abyRevealedColor; }
    // The area's pictures are loaded (the masks mean something).
    bool IsMapLoaded() const { return m_bMapLoaded; }
    // Whether any pixel of the colour map is revealed: until the player's units see something
    // (a new game before its first reveal, a player with nothing that sees) the map counts as open.
    bool IsAnythingRevealed() const { return m_bAnyRevealed; }
    // Takes the colour mask's IsAnythingRevealed again after it changed.
    void NoteColourReveal();
    // The soft circle round the point on both locked pictures and their masks.
    void RevealMap(const CVector3& vPoint, float fRadius, const Minimap::SPixels& bw,
                   const Minimap::SPixels& colour);
    // The scripts' reveal: RevealMap on the two pictures; nothing while the map is not shown.
    void OpenMap(const CVector3& vPoint, float fRadius);
    // The area's pictures (names inside the data folder only; a name that is missing, not a plain
    // relative name, or a picture that is not a 256 x 256 32-bit one leaves the map off), the part
    // of them that shows the playable map, and the window's place. A fresh area clears the
    // black-and-white picture's reveal; bKeepReveal (a loaded game) writes the saved one back.
    void LoadAreaMaps(const CArea* pArea, bool bKeepReveal = false);
    // The same for the strategic map's area of that name (none: the map is off).
    void LoadAreaMapsByName(const std::string& strArea);
    // The map window inside its layout box, keeping the shown part's proportions.
    void PlaceMapWindow();
    // The map window's message hook: a press inside it moves the camera there.
    bool OnMinimapMessage(int32_t nKind, const SGUIMessage& msg);
    // The map window's draw hook: the pictures, the dots, the cursor and the camera; once a second
    // of game time the fog and the reveal.
    void DrawMinimap();
    // The map is loaded and the panel shown.
    bool IsMapShown() const;
    // Hangs the draw and message hooks on the map window (the layout builder).
    void AttachMinimap(CGUIWindow* pMapWindow);

    // The colour of a health bar at a share of the hit points; a share at or below 0 reads as a full
    // black bar (the share is set to 1).
    static uint32_t GetHealthColor(float& fShare);
    // The speed slider's tooltip number: the percentage, snapped to a multiple of 25 within 2.
    static int32_t GetSpeedPercent(float fLargest, float fFraction);
    // The x of experience star k of n over a bar at nLeft of width nWidth.
    static float GetStarX(int32_t nLevel, int32_t k, int32_t nLeft, int32_t nWidth, int32_t nStarWidth);
    // A unit that is no hero goes no higher than this level.
    static constexpr int32_t MAX_PLAIN_LEVEL = 4;
    // The attack figures as the frames show them: "a-b+c", "a-b", "a+c" or "a".
    static std::string FormatAttackText(int32_t nMin, int32_t nMax, int32_t nBonus);
    // The colour of a frame's hit-point indicator (a darker green than the bars over units); a share
    // at or below 0 reads as a full black bar.
    static uint32_t GetFrameHealthColor(float& fShare);
    // The experience a unit needs for a level: 300 x level x level.
    static int32_t GetLevelExperience(int32_t nLevel);
    // The own unit's level and experience tooltip: the highest level's for a unit that is no hero at
    // the top, else with the experience of the next level and what is left to it.
    static std::u16string GetExperienceTooltip(int32_t nLevel, int32_t nExperience, bool bHero);
    // A tinted unit gets a bar only as far as units are drawn: nearer to the eye than the camera's
    // zoom times the objects' draw distance, and than the far plane.
    static bool IsWithinBarDistance(const CVector3& vPosition, const CVector3& vEye, float fZoom,
                                    float fObjectsFar, float fFarPlane);
    // The units that get a bar this frame, in drawing-list order: the selection, then the tinted
    // units near enough and drawn, then the hovered unit when it is selectable and not listed yet.
    // True when the hovered unit was added by this last step.
    bool GatherHealthBars(std::vector<CEntity*>& aList, CEntity* pHovered) const;
    // The entity under the cursor for the bars and the tooltip: none while a selection box is
    // dragged or a window of the interface lies under the cursor.
    CEntity* PickHoveredEntity() const;

    // The command buttons shown, enabled, checked and marked as the masks say, the shown ones packed
    // from the left in table order, in rows as wide as the command panel.
    void RefreshCommandButtons(const SCommandMasks& masks);
    // The selection frame for n selected entities; for one, whether the local player owns it (or it
    // is hidden) and whether the selection cannot move.
    static ESelectionFrame ChooseSelectionFrame(int32_t nSelected, bool bOwnOrHidden, bool bImmobile);
    // Shows the chosen frame and hides the others; the upgrade frame goes with the own frames.
    void ShowSelectionFrame(ESelectionFrame eFrame);
    // The totals texts from the local player's twelve unit counters.
    void UpdateTotals(const int32_t anCounters[12]);
    // The text over the thing under the cursor: the name key's text, the resource left, the extra
    // text of the command input; empty when none of them says anything.
    static std::u16string GetEntityTooltipText(const char* pszNameKey, int32_t nResourceLeft,
                                               const std::u16string& strExtra);
    // Shows the tooltip over the entity (null: none), kept on screen; hidden over a window.
    void UpdateEntityTooltip(CEntity* pEntity);

    // --- the build panel and the upgrade buttons (COverhead_BuildPanel.cpp) ---
    // The build panel's grid is this many cells wide.
    static constexpr int32_t BUILD_COLUMNS = 5;
    // The cell (column, row) of each building type of the panel's list, in list order: a type
    // without a build picture takes no cell ({-1, -1}) and leaves no gap.
    static std::vector<std::pair<int32_t, int32_t>> LayBuildCells(const std::vector<bool>& abHasPicture);
    // Names joined for a requirements line: "a", "a<last>b", "a<sep>b<last>c" ... with the texts of
    // the two separator keys.
    static std::u16string JoinNames(const std::vector<std::u16string>& aNames, const char* pszSeparatorKey,
                                    const char* pszLastSeparatorKey);
    // The panel of the local player's buildings in place of the selection area; nothing when it is
    // open, without a command input, or when the selection cannot build.
    void OpenBuildPanel();
    void CloseBuildPanel();
    bool IsBuildPanelOpen() const { return m_pBuildPanel != nullptr; }
    // Each frame while open: the counts of the player's buildings, which can be built now, tooltips.
    void RefreshBuildPanel();
    // A building button starts placing that type; the cancel button (id -1) only closes.
    void OnBuildButton(CGUIButtonWindow* pButton);
    // The cost lines against the local player's stock, then the buildings and upgrades still
    // missing (an upgrade the entity, when given, has finished is not missing).
    std::u16string GetRequirementsText(const SRequirements& requirements, CEntity* pEntity) const;
    // The five upgrade buttons from the single selected entity: the running upgrade blinking and
    // not pressable, else the upgrades it offers.
    void RefreshUpgradeButtons(const CAIInputManager& input);
    // The upgrade's description text with its numbers filled in, then a line break.
    static std::u16string GetUpgradeDescription(int32_t nUpgrade);
    // The text of the key with the placeholders filled from the result's effects (none: all 0).
    static std::u16string FormatUpgradeDescription(const char* pszKey, const SUpgradeResult* pResult);

    // --- the hero and spell buttons of the spell frame (COverhead_Spells.cpp) ---

    struct SHeroButton
    {
        CGUIButtonWindow* m_pButton = nullptr; // one reference
        uint32_t m_dwHeroId = 0;
    };
    struct SSpellButton
    {
        CGUIButtonWindow* m_pButton = nullptr; // one reference
        int32_t m_nSpell = -1;
        uint32_t m_dwHeroId = 0;
    };
    // Brings the buttons in line with the listed heroes and spells: those no longer listed go, the
    // new ones come, numbers are relabelled in place; then every button is placed (heroes leftward
    // from the frame's right edge, each hero's spells below it) and the armed spell checked.
    void RefreshSpellButtons(const std::vector<SHeroSpells>& aHeroes, const CAIInputManager& input);
    void ReleaseSpellButtons();
    // A hero button: the hero alone selected; a spell button: the same with its spell armed.
    void OnPanelUnitIcon(CGUIButtonWindow* pButton);
    void OnPanelEntityIcon(CGUIButtonWindow* pButton);
    // The picture of an icon kind of a type for the size class; false when the type has none.
    static bool GetTypePicture(const SUnitDescription& type, int nIconKind, int32_t nSizeClass,
                               CSprite& sprite);

    // --- the icons of selected units and passengers (COverhead_UnitIcons.cpp) ---
    // One small icon of a selected unit or a passenger: its button (which holds the unit's thing id
    // as its user id), the health bar inside it, up to three experience stars, and what it shows.
    struct SUnitIcon
    {
        CGUIButtonWindow* m_pButton = nullptr;
        CGUIProgressWindow* m_pHealthBar = nullptr;
        CGUIStaticSpriteWindow* m_apStars[3] = {};
        uint32_t m_dwEntityId = 0;
        int32_t m_nShownType = -1;
        int32_t m_nShownKind = 0; // 0 plain, 1 carrying an explosive charge, 2 carrying a ladder
        // What the tooltip was last written from: it is formatted again only when one changes.
        const char* m_pszTooltipKey = nullptr;
        int32_t m_nTooltipType = -1;
        int32_t m_nTooltipLevel = 0;
        int32_t m_nTooltipHP = 0;
        int32_t m_nTooltipMaxHP = 0;
    };
    // The icon kind a unit shows: 1 with an explosive charge, else 2 with a ladder, else 0.
    static int32_t GetIconKind(const CEntity& entity);
    // The places of icons sorted into columns of equal keys (type, variant), packed closer when a
    // column or the columns do not fit the available width and height (the frame less one icon).
    static std::vector<std::pair<int32_t, int32_t>>
    PlaceIconColumns(const std::vector<std::pair<int32_t, int32_t>>& aKeys, int32_t nIconWidth,
                     int32_t nIconHeight, int32_t nAvailWidth, int32_t nAvailHeight);
    // A new icon of the entity in the parent; false (nothing made) when its type has no icon for
    // the size class.
    bool CreateUnitIcon(CEntity* pEntity, CGUIWindow* pParent, SUnitIcon& icon);
    void ReleaseUnitIcon(SUnitIcon& icon);
    // The picture by the unit's type and kind, its stars, tooltip and health bar; nothing when no
    // entity has the icon's id.
    void UpdateSelectedUnitIcon(SUnitIcon& icon);
    // The same for the icon's entity, already found by its id (null: nothing).
    void UpdateSelectedUnitIcon(SUnitIcon& icon, CEntity* pEntity);
    // A press on a selected unit's icon keeps that unit alone selected.
    void OnSelectedUnitIcon(CGUIButtonWindow* pButton);
    // The several-units frame's icon columns for the selection.
    void UpdateSelectedUnitIcons(const CEntityVector& selection);
    // The passengers' icons along the own-unit frame, from the last aboard to the first.
    void UpdatePassengerIcons(const CEntityVector& passengers);

    // --- state ---
    CGameOverhead* m_pGameOverhead = nullptr;
    CGameOverhead* m_pParkedGameOverhead = nullptr;
    // The game part a load replaced, kept until the load is accepted or refused (EndLoad).
    CGameOverhead* m_pReplacedGameOverhead = nullptr;
    bool m_bActionKeyHeld = false;
    int32_t m_nSizeClass = 0;
    bool m_bDrawFileOpenStatistics = false;
    bool m_bDrawTeletype = true;
    bool m_bDrawFlyingHits = true;
    bool m_bDrawOverhead = true;
    bool m_bNeedsUpdate = false;
    bool m_bSidePanelHidden = false;
    bool m_bOpenColorMap = false;
    bool m_bOpenBWMap = false;
    bool m_bHideDistantEnemies = false;
    bool m_bMapLoaded = false;
    bool m_bTutorialShown = false;
    int32_t m_nLocalNation = 1;
    double m_dLastRevealTime = -10.0;
    std::u16string m_strMissionDescription;
    std::u16string m_strTutorialReminder;
    std::string m_strAreaName;
    int32_t m_nMapLeft = 0;
    int32_t m_nMapTop = 0;
    int32_t m_nMapRight = 0;
    int32_t m_nMapBottom = 0;
    std::vector<uint8_t> m_abyRevealedPicture; // REVEAL_PICTURE_BYTES alpha bytes
    uint8_t m_abyRevealedColor[REVEAL_MASK_BYTES] = {};
    bool m_bAnyRevealed = false; // some bit of m_abyRevealedColor is set
    uint8_t m_abyRevealedBW[REVEAL_MASK_BYTES] = {};
    int32_t m_nCounterPlayer = 0;
    int32_t m_nCounterGroup = 0;
    int32_t m_nCounterArgs = 0;
    std::u16string m_strCounterText;
    std::vector<int32_t> m_aCounterUnitTypes;
    std::deque<std::pair<std::u16string, std::u16string>> m_queMessageBoxes;
    uint64_t (*m_pfnNoticeClock)() = GetNoticeClock;
    uint64_t m_nQuickSaveTime = 0; // when the notice was stamped; 0 none
    std::vector<SFileOpenLine> m_aFileOpenLines;
    // The group panel's layout numbers: horizontal offset and step, vertical offset, both steps.
    int32_t m_anGroupLayout[5] = {};
    // What the group panel last wrote into each group button and icon.
    struct SShownGroupIcon
    {
        int32_t m_nType = -1;
        int32_t m_nVariant = -1;
        int32_t m_nCount = -1;
        bool m_bHasPicture = false;
    };
    int32_t m_anShownGroupFormation[GROUP_COUNT] = {};
    std::vector<SShownGroupIcon> m_aShownGroupIcons;
    int32_t m_aptTeletype[2] = {0, 0};
    int32_t m_aptConsole[2] = {20, 300};
    // The resource numbers last written into the texts (formatted only when they change); -1 none.
    int32_t m_anShownResources[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // The totals last written, likewise.
    int32_t m_anShownTotals[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t m_nShownSelected = -1; // the count last written into the several-entities text

    CGUIProgressBar m_HealthBar;
    CSprite m_sprExperienceStar;
    CTextTree m_Layout;
    const CTextTreeNode* m_pLayoutNode = nullptr;

    // --- windows ---
    CGUIWindow* m_pMainWindow = nullptr;
    CGUIStaticTextWindow* m_pPauseText = nullptr;
    CGUIStaticTextWindow* m_pQuickSaveText = nullptr;
    CGUIWindow* m_pMapWindow = nullptr;
    CGUIWindow* m_pGroupPanel = nullptr;
    std::vector<CGUIButtonWindow*> m_aGroupButtons;
    std::vector<CGUIButtonWindow*> m_aGroupNumbers;
    std::vector<CGUIStaticTextWindow*> m_aGroupCountTexts;
    CGUIWindow* m_pSpellFrame = nullptr;
    CGUIFrameWindow* m_pAllianceFrame = nullptr;
    // The alliance panel's button picture, kept so that a rebuild does not load it again.
    CSprite m_sprAllianceButton;
    CGUIStaticTextWindow* m_pSpeedText = nullptr;
    CGUIStaticTextWindow* m_pAreaNameText = nullptr;
    CGUISliderWindow* m_pSpeedSlider = nullptr;
    CGUIFrameWindow* m_pEntityTooltipFrame = nullptr;
    CGUIStaticTextWindow* m_pEntityTooltipText = nullptr;
    CGUIButtonWindow* m_apCameraModeButtons[3] = {};
    CGUIButtonWindow* m_pCameraMode4Button = nullptr;
    CGUIButtonWindow* m_pTogetherButton = nullptr;
    std::vector<CGUIButtonWindow*> m_aFormationButtons;
    CGUIButtonWindow* m_pMissionButton = nullptr;
    std::vector<std::pair<CGUIButtonWindow*, CGUIStaticSpriteWindow*>> m_aCommandButtons;
    // Wood, stone, iron, people.
    CGUIWindow* m_apResourceFrames[4] = {};
    CGUIButtonWindow* m_apResourceButtons[4] = {};
    CGUIStaticTextWindow* m_apResourceTexts1[4] = {};
    CGUIStaticTextWindow* m_apResourceTexts2[4] = {};
    CGUIWindow* m_pSelectedUnitWindow = nullptr;
    CGUIWindow* m_pNoSelectedUnitWindow = nullptr;
    // All people, workers, free workers, soldiers, technics, buildings, walls, towers.
    CGUIStaticTextWindow* m_apTotalTexts[8] = {};
    CGUIStaticTextWindow* m_pUnitsCounterText = nullptr;
    CGUIStaticTextWindow* m_pGroupCounterText = nullptr;
    CGUIStaticSpriteWindow* m_pTutorialFrame = nullptr;
    CGUIStaticTextWindow* m_pTutorialReminderText = nullptr;
    CGUIButtonWindow* m_apTutorialButtons[TUTORIAL_PAGES] = {};
    CSprite m_asprMapIcons[6];
    // The landscape's extent and the area's rotation the transforms use (LoadAreaMaps).
    Minimap::SExtent m_MapExtent;
    CSprite m_sprColorMap;
    CSprite m_sprBWMap;
    // A loaded game's reveal waits here for its area's pictures.
    bool m_bRestoreMapReveal = false;

    // Several selected entities: the count and the area of their icons.
    CGUIWindow* m_pMultipleSelectedUnitsFrame = nullptr;
    CGUIStaticTextWindow* m_pSelectedUnitsText = nullptr;
    CGUIWindow* m_pSelectedUnitsFrame = nullptr;
    // One own unit.
    CGUIWindow* m_pFriendlyUnitFrame = nullptr;
    CGUIProgressWindow* m_pUnitHPIndicator = nullptr;
    CGUIStaticTextWindow* m_pUnitHPText = nullptr;
    CGUIStaticSpriteWindow* m_pUnitIconFrame = nullptr;
    CGUIButtonWindow* m_pUnitIconButton = nullptr;
    // What a worker carries: wood, stone, iron, an explosive charge.
    CGUIButtonWindow* m_apWorkerHave[4] = {};
    CGUIButtonWindow* m_apHeroTypeButtons[HERO_KINDS] = {};
    CGUIStaticSpriteWindow* m_apExperienceStars[3] = {};
    CGUIProgressWindow* m_pUnitExperienceProgress = nullptr;
    CGUIStaticTextWindow* m_pUnitNameText = nullptr;
    CGUIStaticTextWindow* m_pUnitArmorText = nullptr;
    CGUIStaticTextWindow* m_pUnitAttackText = nullptr;
    CGUIStaticTextWindow* m_pUnitRequirementsText = nullptr;
    CGUIStaticTextWindow* m_pUnitCureText = nullptr;
    CGUIStaticTextWindow* m_pUnitDescriptionText = nullptr;
    // One own building.
    CGUIWindow* m_pFriendlyBuildingFrame = nullptr;
    CGUIButtonWindow* m_pBuildingIconButton = nullptr;
    CGUIProgressWindow* m_pBuildingHPIndicator = nullptr;
    CGUIStaticTextWindow* m_pBuildingHPText = nullptr;
    CGUIStaticSpriteWindow* m_pBuildingIconFrame = nullptr;
    CGUIStaticTextWindow* m_pBuildingNameText = nullptr;
    CGUIStaticTextWindow* m_pBuildingArmorText = nullptr;
    CGUIStaticTextWindow* m_pBuildingAttackText = nullptr;
    // What the building needs and makes: workers, wood, stone, iron, its product; an icon and its text.
    CGUIStaticSpriteWindow* m_apBuildingNeedIcons[5] = {};
    CGUIStaticTextWindow* m_apBuildingNeedTexts[5] = {};
    // The pictures the own-unit, own-building (portrait, product) and other frames show now, by
    // type and kind; -1 for none, so that a rebuilt frame loads its picture again.
    int64_t m_anShownPortraits[4] = {-1, -1, -1, -1};
    // What the own-unit frame's texts were last made from (COverhead_FrameTexts.cpp): level,
    // experience and hero for the experience tooltip; armour and bonus; healer and the attack's
    // three figures; living, hero, level, explosive, name and description for the name; hit points
    // and most; the crew missing (0 for none or not alone).
    struct SOwnUnitTexts
    {
        CShownInputs<int32_t, int32_t, bool> m_Experience;
        CShownInputs<int32_t, int32_t> m_Armor;
        CShownInputs<bool, int32_t, int32_t, int32_t> m_Attack;
        CShownInputs<bool, bool, int32_t, bool, std::u16string, std::u16string> m_Name;
        CShownInputs<int32_t, int32_t> m_HP;
        CShownInputs<int32_t> m_Crew;
    };
    SOwnUnitTexts m_OwnUnitTexts;
    // The side-panel button's tooltip (network game, panel hidden) and the speed slider's tooltip and
    // caption (percent).
    CShownInputs<bool, bool> m_SidePanelTooltip;
    CShownInputs<int32_t> m_SpeedTooltip;
    // The frames' texts are made again at the next update, whatever they were made from (the
    // frames were rebuilt, or a test compares with texts made afresh).
    void ForgetFrameTexts();
    // The resources it accepts: wood, stone, iron.
    CGUIStaticSpriteWindow* m_apBuildingAcceptsIcons[3] = {};
    CGUIStaticTextWindow* m_pBuildingWorkWaitingWorkerText = nullptr;
    CGUIStaticTextWindow* m_pBuildingActiveWaitingWorkerText = nullptr;
    CGUIStaticTextWindow* m_pBuildingDescriptionText = nullptr;
    // The upgrades of one own unit or building, and the building's production.
    CGUIWindow* m_pUnitUpgradeFrame = nullptr;
    std::vector<CGUIButtonWindow*> m_aUpgradeButtons;
    CGUIProgressWindow* m_pBuildingProgress = nullptr;
    // One other entity: an enemy's, an ally's, an animal, a resource source.
    CGUIWindow* m_pEnemyUnitFrame = nullptr;
    CGUIProgressWindow* m_pEnemyUnitHPIndicator = nullptr;
    CGUIStaticTextWindow* m_pEnemyUnitHPText = nullptr;
    CGUIProgressWindow* m_pEnemyUnitResourceIndicator = nullptr;
    CGUIStaticTextWindow* m_pEnemyUnitResourceText = nullptr;
    CGUIButtonWindow* m_pEnemyUnitIconButton = nullptr;
    CGUIStaticTextWindow* m_pEnemyUnitNameText = nullptr;
    CGUIStaticTextWindow* m_pEnemyUnitRequirementsText = nullptr;
    // The open build panel (null when closed) and its building buttons.
    CGUIWindow* m_pBuildPanel = nullptr;
    std::vector<CGUIButtonWindow*> m_aBuildButtons;
    // The upgrade the single selected entity ran at the last refresh; empty for none.
    std::string m_strUpgradeText;
    // The icons of the several selected units, and of the one selected unit's passengers.
    std::vector<SUnitIcon> m_aSelectedUnitButtons;
    std::vector<SUnitIcon> m_aPassengerIcons;
    std::vector<SHeroButton> m_aHeroButtons;
    std::vector<SSpellButton> m_aSpellButtons;

private:
    // Moves the slider's thumb to the chosen speed without rounding the speed to the thumb.
    void ShowSpeedOnSlider();
    // The game part, whether current or parked.
    CGameOverhead* GetGamePart() const;
    // The member that holds it.
    CGameOverhead*& GetGamePartSlot();
    // Binds the console entries (Init).
    void AddConsoleEntries();
    // Lets a member's window reference go and nulls it.
    template <typename TWindow>
    static void ReleaseWindow(TWindow*& pWindow)
    {
        if (pWindow != nullptr)
            pWindow->Release();
        pWindow = nullptr;
    }
    template <typename... TWindows>
    static void ReleaseAll(TWindows*&... apWindows)
    {
        (ReleaseWindow(apWindows), ...);
    }
    // A static text in the interface manager's font of that name.
    static CGUIStaticTextWindow* MakeText(CGUIWindow* pParent, const SAnchoredPoint& pt,
                                          const std::u16string& strText, const char* pszFont);
    // The local nation's worker icon for the size class (the default picture when it has none).
    CSprite GetWorkerIcon() const;
    // The layout builder's pieces (COverhead_Layout.cpp).
    CGUIButtonWindow* MakeButton(CGUIWindow* pParent, const SAnchoredPoint& pt, const CSprite aSprites[4]);
    void LoadFamily(const char* const apszKeys[4], const char* pszTexture, CSprite aSprites[4]) const;
    void BuildGroups();
    // The group panel's layout numbers, and nothing shown yet (BuildGroups).
    void ReadGroupLayout();
    void BuildPanelButtons();
    void BuildCommandButtons();
    void BuildResourceFrames();
    void BuildSelectionArea();
    // The frames of one selected entity, the upgrade frame and the tutorial (COverhead_Frames.cpp).
    void BuildUnitFrame();
    void BuildBuildingFrame();
    void BuildOtherFrame();
    void BuildUpgradeFrame();
    void BuildTutorial();
    void ReleaseFrames();
    CGUIStaticTextWindow* MakeStatText(CGUIWindow* pFrame, const std::string& strPanel0,
                                       const char* pszTextKey, const char16_t* pszName,
                                       const char* pszTooltip, const char* pszTexKey,
                                       const char* pszTexPointKey) const;
    CGUIProgressWindow* MakeIndicator(CGUIWindow* pParent, const SAnchoredPoint& pt, const char* pszBackKey,
                                      const char* pszFillKey, const char* pszTexture, uint32_t nStart,
                                      const char* pszWidthKey);
    void UpdateResourceTexts();
    // What the panel reads of the command input each frame (COverhead_Selection.cpp): the masks,
    // the selection's frame and the totals.
    static SCommandMasks ReadCommandMasks(const CAIInputManager& input);
    void UpdateSelection(const CAIInputManager& input);
    // The frame of the one selected entity filled from the selection's details
    // (COverhead_FrameTexts.cpp): an own unit, an own building with the player's stock beside its
    // costs, or anything else.
    void FillEntityFrame(ESelectionFrame eFrame, CEntity* pEntity, const SSelectionInfo& info);
    void FillOwnUnitFrame(const SSelectionInfo& info, CEntity& entity);
    void FillOwnBuildingFrame(const SSelectionInfo& info, int32_t nWood, int32_t nStone, int32_t nIron);
    void FillOtherFrame(const SSelectionInfo& info, CEntity& entity);
    // The type's picture of the kind as all of the button's pictures (the button hidden when the type
    // has none), loaded only when the key shown changes.
    void ShowPortrait(CGUIButtonWindow* pButton, int32_t nType, int nIconKind, int64_t& nShownKey);
    // A resource source's picture from the layout (kind 1 wood, 2 stone, 3 iron).
    void ShowLayoutPicture(CGUIButtonWindow* pButton, int32_t nResourceKind, int64_t& nShownKey);
    // The once-a-second fog and reveal on the two locked pictures (COverhead_Minimap.cpp).
    void RefreshMinimap();
    // Every dot of the minimap (COverhead_Minimap.cpp).
    void DrawMinimapDots(const SRect& rcWindow, double dGameTime);
    // The view's frame on the minimap: the ground under the screen's corners, joined, clipped to
    // the map window's client rectangle (COverhead_Minimap.cpp).
    void DrawMinimapViewFrame(const SRect& rc);
    // WorldToMinimapWindow for a loaded map whose window stands at rc on the screen.
    bool WorldToMinimapRect(const CVector3& vPoint, const SRect& rc, float& fX, float& fY) const;
    // The same from a minimap point (WorldToMinimap's answer).
    bool MinimapToRect(float fMapX, float fMapY, const SRect& rc, float& fX, float& fY) const;
    // Health bars over the selection and the hovered unit (COverhead_Render.cpp).
    void DrawHealthBars();

    // A load reads into this first; the running interface changes only when the whole section
    // checked out.
    struct SSavedSection;
    bool ReadSection(CBinaryFile& file, SSavedSection& section) const;
    void ApplySection(SSavedSection& section);
    // The running fields of the section (not the game part) as they stand, and the same put in place.
    SSavedSection TakeSection() const;
    void ApplyFields(SSavedSection& section);
    // The running fields a load replaced, kept until the load is accepted or refused (EndLoad), as
    // the game part is: a load refused by a later section must leave the panel as it ran.
    std::unique_ptr<SSavedSection> m_pReplacedSection;
};
