#pragma once

#include "core/CDynArray.h"
#include "core/CVector3.h"
#include "core/Geometry2D.h"
#include "core/SPlane.h"
#include "players/LocalCommandInput.h"
#include "players/SHeroSpells.h"
#include "units/CEntityVector.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CBinaryFile;
class CEntity;
struct SSelectionInfo;
struct SUnitDescription;
class CMatrix3;
class CFire;
class CAIRivalManager;
class CSprite;
struct SGridRun;

// A map event the command input limits: at most m_nMaxEntries events of the code are recorded at
// once, and a new one is refused within m_fRadius of a recorded one not older than m_dWindow.
struct SMapEventEntry
{
    SMapEventEntry() = default;
    SMapEventEntry(const SMapEventEntry&) = delete;
    SMapEventEntry& operator=(const SMapEventEntry&) = delete;
    ~SMapEventEntry(); // releases the sound

    CFire* m_pSound = nullptr; // counted; null once the speech has ended
    float m_fX = 0.0f, m_fY = 0.0f, m_fZ = 0.0f;
    double m_dTime = 0.0; // game time of the event
};

struct SMapEventRule
{
    int32_t m_nCode = 0;
    double m_dWindow = 0.0; // seconds
    float m_fRadius = 0.0f; // world units; ANY_DISTANCE or more counts every entry
    int32_t m_nMaxEntries = 0;
    CDynArray<SMapEventEntry*> m_aEntries; // owning, grow step 10

    static constexpr float ANY_DISTANCE = 1e9f;
};

// A place of a recent map event, newest last.
struct SEventPlace
{
    float m_fX = 0.0f;
    float m_fY = 0.0f;
    double m_dTime = 0.0; // game time
};
static_assert(sizeof(SEventPlace) == 16, "an event place is saved as its 16 bytes");

// An entity list with a 4-byte value beside each entity, kept index for index.
class CEntityValueVector : public CEntityVector
{
public:
    CEntityValueVector() : m_aValues(10) {}
    int Add(CEntity* pEntity, int32_t nValue)
    {
        const int nIndex = CEntityVector::Add(pEntity);
        if (nIndex >= 0)
            m_aValues.Add(nValue);
        return nIndex;
    }
    int32_t GetValue(int nIndex) const { return m_aValues.GetData()[nIndex]; }
    void RemoveAt(int nIndex) override
    {
        CEntityVector::RemoveAt(nIndex);
        m_aValues.RemoveAt(nIndex);
    }
    void RemoveAllValues()
    {
        RemoveAll();
        m_aValues.RemoveAll();
    }

    CDynArray<int32_t> m_aValues;
};

// The local player's command input: what the player has selected, the selection groups, the
// command that waits for a target, the lasso and the order drag, the previews of a placement and
// of a formation, the rate limits of map events and the places of recent events. Exactly one lives
// in the world's computer players' root (made by MakeLocal, the maker start-up puts in), which
// resets, clears, saves and destroys it through its door (players/LocalCommandInput.h); what it
// orders goes to the world's command door.
//
// Invariants: an entity is in m_Selection exactly when its selection mark is set
// (CEntity::SetSelectionGroup); no list holds null; every entity and effect pointer member and
// list element holds one reference of its own. A lasso is under way while m_vLassoStart is valid
// (x and y above NO_POINT_LIMIT), an order drag while m_vDragStart is. The cursor, the pick, the
// camera and the in-game interface above are reached through the command input's host
// (control/CommandInputHost.h). Main thread only.
class CAIInputManager final : public ILocalCommandInput
{
public:
    // Command ids 0..31 (the waiting command, the buttons, the masks' bits); NO_COMMAND is none.
    static constexpr int32_t NO_COMMAND = 32;
    static constexpr int32_t COMMAND_RALLY_POINT = 13;
    static constexpr int32_t GROUP_COUNT = 11;
    static constexpr int32_t FRAME_PIECES = 9;
    static constexpr int32_t WALK_MARKERS = 5;
    static constexpr int32_t FORMATION_COUNT = 8;
    static constexpr int32_t MAP_EVENT_COUNT = 30;
    // x and y of a lasso or drag start that is not under way; a point counts as valid above the limit.
    static constexpr float NO_POINT = -1e20f;
    static constexpr float NO_POINT_LIMIT = -1e10f;
    // At most this many event places; the newest is replaced when full.
    static constexpr int32_t MAX_EVENT_PLACES = 10;
    // Saved lists are bounded by this many records whatever the bytes left would allow.
    static constexpr int32_t MAX_SAVED_RECORDS = 10000;
    // A saved rule allows at most this many entries.
    static constexpr int32_t MAX_RULE_ENTRIES = 1000;
    // Player ids a saved game may give the local player: -1 to MAX_LOCAL_PLAYER - 1.
    static constexpr int MAX_LOCAL_PLAYER = 1000;
    // A client's BuildBuilding and BuildWall carry at most this many builders.
    static constexpr int32_t MAX_BUILDERS_SENT = 64;

    // What the map event of a code says and shows: its phrase (the voice or narrator file), whether
    // several units of a group may speak it, and its minimap mark (null for none).
    struct SMapEventKind
    {
        const char* pszPhrase;
        bool bSeveralSpeak;
        const char* pszMark;
    };
    static const SMapEventKind s_aMapEventKinds[MAP_EVENT_COUNT];

    // nLocalPlayer stands for the local player unless the session is a network client, whose own
    // slot it is then.
    explicit CAIInputManager(int nLocalPlayer = 0);
    ~CAIInputManager() override;
    CAIInputManager(const CAIInputManager&) = delete;
    CAIInputManager& operator=(const CAIInputManager&) = delete;
    // The maker of a computer players' root's command input (players/LocalCommandInput.h).
    static std::unique_ptr<ILocalCommandInput> MakeLocal(int nLocalPlayer);

    int GetLocalPlayer() const override { return m_nPlayer; }
    void SetLocalPlayer(int nPlayer) { m_nPlayer = nPlayer; }

    // --- Data model, lifecycle and saving (CAIInputManager.cpp, CAIInputManager_SaveLoad.cpp) ---

    // Empties everything that refers to the world, before a new mission; the rules stay.
    void Clear() override;
    // Ends drags and placements (a script scene starts or ends).
    void Reset();
    // Clears the lasso and drag state, the modifiers and timers; keeps m_pDragTarget.
    void ResetDrag();
    // Empties m_PrevSelection and m_aEventPlaces.
    void OnWorldReset() override;
    // The saved-game section. A load checks every count and value before it takes them; on a
    // failure the command input stays as it was.
    bool SaveLoad(CBinaryFile& file, bool bSave) override;
    CEntity* GetSelectedEntity() const;
    const CEntityVector& GetSelection() const override { return m_Selection; }
    // The six packed unit counters of the local player (0 each without a general).
    void GetLocalUnitCounts(int32_t anCounts[6]) const;
    int GetGroupCommands(int nA, int nB) const;
    // The local player's living heroes by thing id, each with the spells given to it: what the
    // panel's spell frame shows (CAIInputManager_Heroes.cpp).
    void GetHeroSpells(std::vector<SHeroSpells>& aOut) const;
    // Gives the hero the spell with the number its button shows; a negative number takes the spell
    // away. False when the entity is not a hero or the spell is not in the spell table.
    bool GiveHeroSpell(const CEntity* pHero, int32_t nSpell, int32_t nNumber) override;
    // Adds the entity to group nGroup (0..10) unless it is null or already there.
    void AddToGroup(CEntity* pEntity, int nGroup);
    // Takes the entity out of group nGroup (0..10) when it is there.
    void RemoveFromGroup(CEntity* pEntity, int nGroup);
    // An order drag held with the toggle modifier for 0.25 s or more: the camera stops its edge
    // scrolling meanwhile.
    bool IsCameraDrag() const;
    bool IsTurningPreview() const;
    // The console entries "DumpUnits" and "DumpStrings".
    static void RegisterConsoleEntries();
    // Whether the local player may command the entity: its own, or every entity while the world's
    // m_bControlAll is set.
    bool IsCommandable(const CEntity* pEntity) const;
    static bool IsBuildingClass(int nClass);
    // A ring effect of a preview on the ground, counted; null when the effect is not listed. It is
    // the player's drawing: no one's, made and updated on the drawing generator (core/Random.h).
    static CFire* CreatePreviewRing(const char* pszEffect, const CVector3& vPoint, const CVector3& vDirection,
                                    const CVector3& vUp, float fSize);

    // --- Selection and groups (CAIInputManager_Selection.cpp) ---

    void Select(CEntity* pEntity);
    void Deselect(CEntity* pEntity);
    void DeselectAll();
    void SelectWithModifiers(CEntity* pEntity, bool bForceToggle);
    void SnapshotSelection();
    void SetAddModifier(bool bPressed) { m_bAddModifier = bPressed ? 1 : 0; }
    void SetToggleModifier(bool bPressed);
    void SetFreeLassoModifier(bool bPressed) { m_bFreeLasso = bPressed ? 1 : 0; }
    // The select button at a screen point (the cursor decided the double click).
    void OnSelectButton(const SPoint2D& point, bool bPressed, bool bDoubleClick);
    // The live lasso: on release, and every frame with the cursor position and bDraw.
    void OnSelectReleased(const SPoint2D& point, bool bDraw);
    void SelectInScreenRect(float fX0, float fY0, float fX1, float fY1, int nType, int nTool,
                            bool bWithBuildings);
    void LassoTest(CEntity* pEntity);
    void UseGroup(int nGroup);
    void SelectSingle(CEntity* pEntity, int nSpell);
    void KeepOnlySelected(CEntity* pEntity);
    void SelectIdleWorkers();
    void SelectGatherers(int nResource);
    void FocusCameraOnSelection();
    bool IsLassoDrawn() const;
    void UpdateFormationState();
    // What lies under a screen point: true with the point, and the entity (not counted; null for
    // the ground) and its part; without an entity the point is the far point of the view ray.
    bool PickAtScreenPoint(const SPoint2D& point, CVector3& vPoint, CEntity*& pEntity, int32_t& nPart) const;
    // P lies within 1 % of the screen width of the segment A-B (a zero-length segment: of A).
    bool IsNearSegment(const SPoint2D& p, const SPoint2D& a, const SPoint2D& b) const;

    // --- Commands and buttons (CAIInputManager_Commands.cpp) ---

    uint32_t CommonSelectionState() const;
    uint32_t GetAvailableCommands() const;
    // The same for a caller that has CommonSelectionState's present answer at hand (the panel asks
    // both every frame, and each walks the whole selection).
    uint32_t GetAvailableCommands(uint32_t dwCommonState) const;
    uint32_t GetCommandButtonState() const;
    uint32_t GetMixedAggressiveState() const;
    uint32_t GetCommonBehaviourCommand() const;
    void ExecuteCommand(int nCommand);
    void StartBuildingPlacement(int nUnitType);
    void CancelPlacement();
    void ApplyRallyPoint();
    void ReleaseRallyPointMarker();
    void StartUpgrade(const char* pszName);
    bool IsSelectionAggressive() const;
    bool IsSelectionMixedAggressive() const;
    bool AreSelectedGatesOpen() const;
    bool CanSelectionHarvest() const;
    int CountOwnUnitsLike(int nUnitType) const;
    void SwitchWeaponOfSelection(const char* pszText) override;

    // --- Mouse orders and markers (CAIInputManager_Orders.cpp) ---

    // pMinimapPoint: the world point of a press over the minimap, else null.
    void OnOrderButton(const SPoint2D& point, bool bPressed, const CVector3* pMinimapPoint);
    // A null unit means the first selected one (NO_COMMAND when nothing is selected); pResource is
    // filled only for command 9.
    int GetCursorCommand(CEntity* pUnit, CEntity* pTarget, int* pResource, bool bIgnoreWaitingCommand);
    bool CanDoCommandOn(CEntity* pUnit, CEntity* pTarget, int nCommand);
    bool OrderOnEntity(CEntity* pUnit, int nBehaviour, CEntity* pTarget);
    bool CanOrderAtCursor(int nBehaviour);

    // --- Map events and reactions (CAIInputManager_Events.cpp) ---

    bool RaiseMapEvent(CEntity* pEntity, int nCode);
    bool RaiseNarratorEvent(const CVector3& vPoint, int nCode);
    void PlayReaction(const CEntityVector& aUnits, int nCode);
    bool IsMapEventAllowed(const CVector3& vPoint, int nCode, int* pRuleIndex) const;
    void AddEventMark(float fX, float fY, int nCode);

    // --- Per-frame update and formations (CAIInputManager_Update.cpp) ---

    void Update();
    void SetFormation(int nFormation);
    int GetGroupFormationState(int nGroup) const;
    float GetFormationSpacing() const;
    // What the slots of one drag share: the present formation, the spacing, the group's centre, the
    // direction from it to the anchor and the mean of the custom places. Made once for a group, so
    // that a slot then costs the same however large the group is.
    struct SFormationLayout
    {
        int32_t nFormation = 0;
        float fSpacing = 2.0f;
        SPoint2D centre{0.0f, 0.0f};
        SPoint2D direction{0.0f, 0.0f}; // of length 1, or zero when the anchor is on the centre
        SPoint2D customMean{0.0f, 0.0f};
    };
    SFormationLayout MakeFormationLayout(const SPoint2D& centre, const SPoint2D& anchor) const;
    // The slot (rows behind, columns to the right, in spacing units) of the unit at nIndex of
    // m_Selection in the layout's formation.
    SPoint2D GetFormationSlot(int nIndex, const SFormationLayout& layout) const;
    // The same for a single slot, its layout made for it.
    SPoint2D GetFormationSlot(int nIndex, const SPoint2D& centre, const SPoint2D& anchor) const;
    bool GetDragTarget(float& fFacing, CVector3& vAnchor, CVector3& vTarget, bool& bShowDirection,
                       const CVector3* pMinimapPoint) const;
    bool CanSelectionMove() const;
    void UpdateCursorReachability(int nX, int nY);
    void JumpToLastEventPlace();
    SEventPlace TakeEventPlace(int nIndex);

    // --- Building placement and rally points (CAIInputManager_Placement.cpp) ---

    // An entrance marker: the preview model's attachment, the marker's type, whether it is turned
    // by half a turn.
    struct SWalkMarkerSlot
    {
        int nAttachment;
        const char* pszType;
        bool bTurned;
    };
    static const SWalkMarkerSlot s_aWalkMarkerSlots[WALK_MARKERS];

    void UpdatePlacement();
    // Tints each entity in the preview's way orange and keeps a ring under it.
    void UpdateObstacleMarkers();
    void UpdateRallyPointMarkers();
    // Lets go of the entities in the preview's way, giving them back their own colours.
    void ClearPlaceObstacles();
    // bDestroy: the rings go from the world too, not only from the list.
    void ClearObstacleMarkers(bool bDestroy);
    // The obstacle and wall grid node rings.
    void ReleasePlacementMarkers();
    void ReleaseWalkMarkers();
    void ReleaseCurrentRallyMarker();
    // --- The wall grid (CAIInputManager_Walls.cpp) ---

    // A type that places a whole wall line (its description names a wall tower).
    static bool IsWallLineType(const SUnitDescription& type);
    // A gate: it snaps onto a piece of the grid (a type naming its base gate, or of the gate class).
    static bool IsGateType(const SUnitDescription& type);
    // The preview is a light or heavy tower within 3 units of a wall node (at the point, or at its
    // own place when null).
    bool IsTowerOnWallNode(const SPoint2D* pPoint) const;
    // The preview's place and the ground point under the cursor; before the press both are the
    // cursor's point.
    void GetPreviewCursorPoint(CVector3& vStart, CVector3& vCursor) const;
    void ClearGridNodeMarkers(bool bDestroy);
    // The player's wall and building, posted to the command door with the first 64 builders named
    // (a client's host orders them). What was placed, when it was placed here, comes back.
    void PostBuildWall(int nWallClass, const CVector3& vStart, const CVector3& vEnd,
                       const CEntityVector& aBuilders, bool bAppend, CEntityVector& aPieces);
    CEntity* PostBuildBuilding(int nType, float fX, float fY, const CMatrix3& mOrientation,
                               const CEntityVector& aBuilders, bool bTowerOnNode);
    // Destroys and releases the formation markers from the given positions of each list on.
    void ClearFormationMarkers(int nGoodFrom, int nBadFrom);

    // --- Selection info, tooltips and the unit table (CAIInputManager_Info.cpp) ---

    // Fills every field of info for the present selection.
    void GetSelectionInfo(SSelectionInfo& info) const;
    // The addition to the tooltip over pTarget: costs, a factory's work places, what a way back
    // returns. While a wall is being placed it is the cost of the wall's pieces and pTarget is set
    // to null. Empty without a target or a selection.
    const std::u16string& GetTooltipText(std::u16string& strOut, CEntity*& pTarget);
    // With exactly one entity selected, the type name of the product it is making now; else empty.
    void GetSingleSelectionName(std::string& strOut) const;
    // With exactly one entity selected, the names of its upgrade choices, and of the upgrades it may
    // start now (only for an entity the local player may command); else empty lists.
    void GetUpgradeNames(std::vector<std::string>& aOut) const;
    void GetStartableUpgradeNames(std::vector<std::string>& aOut) const;
    // Writes every unit type's figures to "Units.csv" in the working folder. The world is left as it
    // was: each type is measured on an entity the world never hears of. False when the file cannot
    // be written.
    bool DumpUnits();

    // --- Members, in the order of the model (public for the interface and the tests) ---

    int32_t m_nPlayer;
    CVector3 m_vLassoStart;
    CVector3 m_vDragStart;
    CEntity* m_pDragTarget; // counted
    int32_t m_nDragTargetPart;
    double m_dDragTime;
    uint8_t m_bAddModifier, m_bToggleModifier, m_bFreeLasso;
    CEntityVector m_Selection;
    CEntityVector m_PrevSelection;
    int32_t m_nSpell;
    uint8_t m_bClickToggles;
    CEntityVector m_aGroups[GROUP_COUNT];
    int32_t m_nLastGroup;
    double m_dGroupKeyTime, m_dIdleWorkersTime, m_dGatherersTime[3], m_dSingleSelectTime;
    int32_t m_nCommand;
    int32_t m_nFormation;
    int32_t m_nObservationGroup;
    SPlane m_aLassoPlanes[6];
    int32_t m_nLassoStamp;
    int32_t m_nLassoType, m_nLassoTool;
    uint8_t m_bLassoBuildings;
    CDynArray<SPoint2D> m_aLassoPolygon;
    float m_fLassoLength;
    CEntity* m_pBuildingPreview; // counted
    float m_fPreviewAngle;
    SPoint2D m_vRotateCursor;
    uint8_t m_bPlacePressed;
    double m_dPulsePhase;
    uint8_t m_bPlaceValid, m_bPlaceAffordable, m_bHeadingLocked;
    CDynArray<CEntity*> m_aPlaceObstacles; // counted
    CDynArray<CFire*> m_aObstacleMarkers;  // counted
    CEntityVector m_WallPiecePreviews, m_DirectionMarkers;
    CDynArray<CFire*> m_aGridNodeMarkers;                              // counted
    CDynArray<SMapEventRule*> m_aMapEventRules;                        // owning
    CEntity* m_pCurrentRallyMarker;                                    // counted
    CEntity* m_pRallyPointMarker;                                      // counted
    CEntity** m_apWalkMarkers;                                         // a block of WALK_MARKERS, counted
    CEntity* m_pFormationDirectionMarker;                              // counted
    CDynArray<CFire*> m_aFormationMarkersGood, m_aFormationMarkersBad; // counted
    CFire* m_pPlaceEffect;                                             // counted
    uint8_t m_bPlaceEffectGood;
    CDynArray<SEventPlace> m_aEventPlaces;
    uint8_t m_bCursorReachable;
    double m_dReachTestTime;
    CSprite* m_apSelectionFrame[FRAME_PIECES];
    // The spells given to heroes, by the hero's thing id, in spell order. Not saved: spells come
    // from the console for now, and a load or a new mission empties the list.
    std::map<uint32_t, std::vector<SHeroSpell>> m_HeroSpells;

private:
    // The free lasso's polygon cut into horizontal bands, each listing the edges that reach into it,
    // so that the even-odd test of a point looks only at the edges of its band. Built once for each
    // evaluation of the lasso; answers as the plain test over every edge does.
    struct SPolygonBands
    {
        void Build(const SPoint2D* pPolygon, int nPoints);
        bool Contains(const SPoint2D& p) const;
        int Band(float fY) const;

        const SPoint2D* pPoints = nullptr;
        int nCount = 0;
        float fTop = 0.0f, fBottom = 0.0f, fBandsPerUnit = 0.0f;
        int32_t nStamp = 0;           // the lasso query it was built for
        std::vector<int32_t> aStarts; // band b's edges are aEdges[aStarts[b]] to aEdges[aStarts[b + 1] - 1]
        std::vector<int32_t> aEdges;  // edge i joins point i - 1 (the last for 0) to point i
    };

    // A command input with its members at their start values and nothing more (no rules, no
    // frame, no console entries): what a load reads into before the running one takes it.
    struct SBare
    {
    };
    explicit CAIInputManager(SBare);
    // The saved fields in their order, both ways; a load checks each value as it reads it.
    bool SaveLoadFields(CBinaryFile& file, bool bSave);
    // Exchanges every saved field (and the drag state a load resets) with a loaded command input.
    void TakeLoadedFields(CAIInputManager& loaded);
    // The selection primitives without the formation update, for the operations that select many
    // entities and update the formation once at their end.
    // bSelectable: the caller has just found the entity selectable, so its mark is set without
    // asking again (the lasso asks it of every candidate).
    void AddToSelection(CEntity* pEntity, bool bSelectable = false);
    void RemoveFromSelection(CEntity* pEntity);
    void ClearSelection();
    void ApplyModifiers(CEntity* pEntity, bool bForceToggle, bool bSelectable = false);
    // Empties the selection and, with the add or toggle modifier held, selects m_PrevSelection again.
    void RestorePreviousSelection();
    // The free lasso's retracing and growing towards the cursor.
    void UpdateFreeLasso(const SPoint2D& cursor, float fWidth);
    void DrawSelectionFrame(float fX0, float fY0, float fX1, float fY1) const;
    // The eight rules a new command input limits its map events with.
    void CreateDefaultRules();
    void DeleteRules();
    // The lasso query's visit of one run of grid entries: each entity once per query stamp.
    static void LassoQueryCallback(const SGridRun& run, void* pUser);
    // The formation preview of an order drag: the direction marker and a marker under each slot,
    // good or bad. Tells which of the two it placed this frame.
    void UpdateFormationPreview(bool& bDirectionShown, bool& bSlotsShown);
    // The preview stands where the cursor points (a gate or a tower near a node snapped onto the
    // wall grid): the place and means tests, the tint, the ring.
    void FollowCursor(const CVector3& vHit);
    // The wall line from its start to the cursor: planned, its pieces shown and tinted.
    void UpdateWallLine(const SUnitDescription& type, float fOpacity);
    // The gate onto the piece of the grid nearest the point (its diagonal variant on a slanting
    // stretch); true when it may stand there.
    bool SnapGate(const SUnitDescription& type, CVector3& vPoint);
    // The tower onto the node, turned to the wall already there; true when it may stand there.
    bool SnapTower(CVector3& vPoint);
    // The 25 node markers around the picked point for the types placed on the wall grid.
    void UpdateGridNodeMarkers(const SUnitDescription& type, const CVector3* pPicked);
    // The unit class of the wall line's tower: what BuildWall takes.
    int GetWallClass(const SUnitDescription& type) const;
    void CommitWall();
    void UpdateWalkMarkers();
    // Adds the units that stand where the preview at the point would go to m_aPlaceObstacles;
    // true when there is one.
    bool AddUnitsInFootprint(const SPoint2D& point);
    // The release of the select button with a valid placement: the building or wall is placed and
    // the selected workers sent to build it.
    void CommitPlacement();

    SPolygonBands m_LassoBands; // of the present lasso query; not saved
};

// The command input the root holds; null without a root or when the root holds none. Every root
// made while an application runs holds one (start-up has put the maker in before any world is
// made), so the layers above may take it as there whenever the root is.
CAIInputManager* GetInputManager(CAIRivalManager* pRivals);
// The same for the running world's root.
CAIInputManager* GetWorldInputManager();
