/*
 * Builds, empties and tears down the local player's command input, and answers small questions
 * about its selection, groups and drags. The public constructor delegates to the bare one, which
 * gives the members their start values, and then adds what a working command input needs: console
 * entries, frame sprites and map event rules. The console handlers carry no object with them; they
 * find the command input through the running world and its rivals' root, and refuse or do nothing
 * when there is none. Clear and the destructor let go of the same counted entities and effects,
 * but Clear also nulls the pointers because the object lives on.
 */
#include "control/CAIInputManager.h"

#include "control/CommandInputHost.h"
#include "core/CConsole.h"
#include "core/CStringTable.h"
#include "core/CoreServices.h"
#include "effects/CFire.h"
#include "players/CAIRivalManager.h"
#include "render/CModel.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <cstdlib>
#include <new>

namespace
{
// The pieces of the lasso frame, cut from one texture: centre, the four edges, the four corners
// (pixel rectangles left, top, right, bottom).
constexpr const char* FRAME_TEXTURE = "Overhead\\SelectionFrame.tga";
// The row is also the index into m_apSelectionFrame, so reordering the rows reorders the sprites.
// Edges are 2 pixels thick and 62 long (left edge: 33 - 31 = 2 wide, 95 - 33 = 62 high), corners
// are 2 by 2, and the centre starts at 35, 2 pixels inside the inner side of the edges at 33.
constexpr int32_t FRAME_RECTS[CAIInputManager::FRAME_PIECES][4] = {
    {35, 35, 93, 93}, // centre
    {31, 33, 33, 95}, // left edge
    {95, 33, 97, 95}, // right edge
    {33, 31, 95, 33}, // top edge
    {33, 95, 95, 97}, // bottom edge
    {31, 31, 33, 33}, // top-left corner
    {95, 31, 97, 33}, // top-right corner
    {31, 95, 33, 97}, // bottom-left corner
    {95, 95, 97, 97}, // bottom-right corner
};

// The map events a new command input limits: code, window (s), radius, most entries at once.
struct SDefaultRule
{
    int32_t nCode;
    double dWindow;
    float fRadius;
    int32_t nMaxEntries;
};
// With the first row, an event of code 25 that lies 20 units from a recorded one and comes 10 s
// after it is refused; at 40 units, or after 16 s, that recorded one no longer stands in its way.
constexpr SDefaultRule DEFAULT_RULES[] = {
    {25, 15.0, 30.0f, 5}, // building_damaged
    {24, 20.0, 60.0f, 5}, // unit_lost
    {14, 20.0, 60.0f, 5}, // enemysighted
    {15, 15.0, 60.0f, 5}, // wood_toofar
    {16, 15.0, 60.0f, 5}, // stone_toofar
    {17, 30.0, 60.0f, 5}, // iron_toofar
    {20, 60.0, 60.0f, 5}, // idle
    {10, 5.0, 50.0f, 10}, // buildingcomplete
};

// Looked up afresh on each call, since a console entry can be used when no world runs or after the
// world has changed; a kept pointer could outlive its command input.
CAIInputManager* RunningInput()
{
    return GetWorldInputManager();
}

// "Formation <0-7>": the formation of the selection, until the panel has its buttons.
void OnFormation(void* pValue, void* /*pContext*/)
{
    // For a string entry the value is the address of a char pointer, hence the extra dereference;
    // a null address is treated like missing text.
    const char* pszText = pValue != nullptr ? *static_cast<char**>(pValue) : nullptr;
    CAIInputManager* pInput = RunningInput();
    char* pEnd = nullptr;
    const long nFormation = pszText != nullptr ? std::strtol(pszText, &pEnd, 10) : -1;
    // The whole text must be a number: "3" passes, "3x" stops at the x, and an empty text leaves
    // pEnd at its start.
    const bool bNumber = pszText != nullptr && pEnd != pszText && *pEnd == '\0';
    // The range is tested on the long, before the cast to int, so a huge number is refused instead
    // of being cut down to one that looks valid.
    if (pInput == nullptr || !bNumber || nFormation < 0 || nFormation >= CAIInputManager::FORMATION_COUNT)
    {
        if (g_pConsole != nullptr)
            g_pConsole->Print("Formation: give a formation from 0 to 7 while a game runs");
        return;
    }
    pInput->SetFormation(static_cast<int>(nFormation));
}

// "StartBuildingPlacement <type>": the selected workers' building preview, until the build panel
// offers its buttons.
void OnStartBuildingPlacement(void* pValue, void* /*pContext*/)
{
    const char* pszText = pValue != nullptr ? *static_cast<char**>(pValue) : nullptr;
    CAIInputManager* pInput = RunningInput();
    const CUnitDescriptionManager* pTable = g_GameTables.m_pUnitDescriptions;
    // Missing text and a missing type table both give -1, which takes the same path below as a
    // name the table does not know.
    const int nType = pszText != nullptr && pTable != nullptr ? pTable->GetIndexByName(pszText) : -1;
    if (pInput == nullptr || nType < 0)
    {
        if (g_pConsole != nullptr)
            g_pConsole->Print("StartBuildingPlacement: give a unit type's name while a game runs");
        return;
    }
    pInput->StartBuildingPlacement(nType);
}

void OnDumpUnits(void* /*pValue*/, void* /*pContext*/)
{
    CAIInputManager* pInput = RunningInput();
    // The dump itself runs inside this condition, so the order of the tests matters: the message
    // appears only after a dump was tried and failed, and not when no game runs.
    if (pInput != nullptr && !pInput->DumpUnits() && g_pConsole != nullptr)
        g_pConsole->Print("DumpUnits: Units.csv cannot be written");
}

void OnDumpStrings(void* /*pValue*/, void* /*pContext*/)
{
    if (g_pStringTable != nullptr)
        g_pStringTable->Dump();
}

// Nulling the pointer after the release keeps a later Clear or the destructor from releasing the
// same reference twice.
template <class T>
void ReleaseAndClear(T*& pObject)
{
    ReleaseRef(pObject);
    pObject = nullptr;
}

// Gives up only the list's own references; nothing is taken out of the world. The releases must
// come before RemoveAll, because the array holds plain pointers and would otherwise lose them.
template <class T>
void ReleaseAll(CDynArray<T*>& aObjects)
{
    for (int i = 0; i < aObjects.GetSize(); ++i)
        ReleaseRef(aObjects.GetData()[i]);
    aObjects.RemoveAll();
}
} // namespace

SMapEventEntry::~SMapEventEntry()
{
    ReleaseRef(m_pSound);
}

// The bare constructor has finished before this body starts, so the player id set here replaces
// its 0, and the sprite slots filled below were null until then.
CAIInputManager::CAIInputManager(int nLocalPlayer) : CAIInputManager(SBare{})
{
    m_nPlayer = nLocalPlayer;
    RegisterConsoleEntries();
    for (int i = 0; i < FRAME_PIECES; ++i)
        m_apSelectionFrame[i] = GetCommandInputHost().CreateSprite(
            FRAME_TEXTURE, FRAME_RECTS[i][0], FRAME_RECTS[i][1], FRAME_RECTS[i][2], FRAME_RECTS[i][3]);
    CreateDefaultRules();
}

std::unique_ptr<ILocalCommandInput> CAIInputManager::MakeLocal(int nLocalPlayer)
{
    return std::make_unique<CAIInputManager>(nLocalPlayer);
}

CAIInputManager* GetInputManager(CAIRivalManager* pRivals)
{
    // The cast gives null both when the root holds no command input and when it holds another
    // implementation of the interface, so callers have one case to test.
    return pRivals != nullptr ? dynamic_cast<CAIInputManager*>(pRivals->GetLocalCommandInput()) : nullptr;
}

CAIInputManager* GetWorldInputManager()
{
    const CWorld* pWorld = g_pWorld;
    return pWorld != nullptr ? GetInputManager(pWorld->m_pAIRivalManager) : nullptr;
}

// The walk marker block is allocated without throwing and may therefore be null, which is why it
// is tested before each loop over it; the empty braces null its entries, so unused ones can be
// told apart.
CAIInputManager::CAIInputManager(SBare)
    : m_nPlayer(0), m_pDragTarget(nullptr), m_nDragTargetPart(-1), m_dDragTime(0.0), m_bAddModifier(0),
      m_bToggleModifier(0), m_bFreeLasso(0), m_nSpell(-1), m_bClickToggles(1), m_nLastGroup(-1),
      m_dGroupKeyTime(0.0), m_dIdleWorkersTime(0.0), m_dGatherersTime{0.0, 0.0, 0.0},
      m_dSingleSelectTime(0.0), m_nCommand(NO_COMMAND), m_nFormation(0), m_nObservationGroup(-1),
      m_nLassoStamp(0), m_nLassoType(-1), m_nLassoTool(0), m_bLassoBuildings(0), m_aLassoPolygon(10),
      m_fLassoLength(0.0f), m_pBuildingPreview(nullptr), m_fPreviewAngle(0.0f), m_vRotateCursor{-1.0f, -1.0f},
      m_bPlacePressed(0), m_dPulsePhase(0.0), m_bPlaceValid(0), m_bPlaceAffordable(0), m_bHeadingLocked(0),
      m_aPlaceObstacles(10), m_aObstacleMarkers(10), m_aGridNodeMarkers(10), m_pCurrentRallyMarker(nullptr),
      m_pRallyPointMarker(nullptr), m_apWalkMarkers(new (std::nothrow) CEntity* [WALK_MARKERS] {}),
      m_pFormationDirectionMarker(nullptr), m_aFormationMarkersGood(10), m_aFormationMarkersBad(10),
      m_pPlaceEffect(nullptr), m_bPlaceEffectGood(1), m_aEventPlaces(10), m_bCursorReachable(1),
      m_dReachTestTime(-1000000.0), m_apSelectionFrame{}
{
    // The lasso and drag starts are not in the list above; they get NO_POINT here, without which a
    // new command input could seem to be in the middle of a lasso or drag.
    ResetDrag();
}

CAIInputManager::~CAIInputManager()
{
    DeleteRules();
    for (CSprite*& pSprite : m_apSelectionFrame)
    {
        // A bare command input never created its sprites, so its slots are still null and are
        // skipped. The others go back to the host that made them.
        if (pSprite != nullptr)
            GetCommandInputHost().ReleaseSprite(pSprite);
        pSprite = nullptr;
    }
    // Everything else the command input holds is released as the world goes: what is left is
    // let go here, so that no reference outlives the holder.
    for (CEntity* pEntity : {m_pDragTarget, m_pBuildingPreview, m_pCurrentRallyMarker, m_pRallyPointMarker,
                             m_pFormationDirectionMarker})
        ReleaseRef(pEntity);
    ReleaseRef(m_pPlaceEffect);
    if (m_apWalkMarkers != nullptr)
        for (int i = 0; i < WALK_MARKERS; ++i)
            ReleaseRef(m_apWalkMarkers[i]);
    // Frees only the block of pointers; the references in it were released just before.
    delete[] m_apWalkMarkers;
    ReleaseAll(m_aPlaceObstacles);
    ReleaseAll(m_aObstacleMarkers);
    ReleaseAll(m_aGridNodeMarkers);
    ReleaseAll(m_aFormationMarkersGood);
    ReleaseAll(m_aFormationMarkersBad);
    // Selection marks are not touched: the world that holds the entities is going too.
    m_Selection.RemoveAll();
    m_PrevSelection.RemoveAll();
}

void CAIInputManager::RegisterConsoleEntries()
{
    CConsole* pConsole = g_pConsole;
    if (pConsole == nullptr)
        return;
    pConsole->AddCommand("DumpUnits", OnDumpUnits, nullptr, false);
    pConsole->AddCommand("DumpStrings", OnDumpStrings, nullptr, false);
    pConsole->AddEntry(CONSOLE_STRING, "Formation", "", OnFormation, false, nullptr, nullptr, nullptr, false);
    pConsole->AddEntry(CONSOLE_STRING, "StartBuildingPlacement", "", OnStartBuildingPlacement, false, nullptr,
                       nullptr, nullptr, false);
}

void CAIInputManager::CreateDefaultRules()
{
    for (const SDefaultRule& rule : DEFAULT_RULES)
    {
        SMapEventRule* pRule = new (std::nothrow) SMapEventRule;
        // When memory runs out, the rules added so far stay and the remaining ones are left out.
        if (pRule == nullptr)
            return;
        pRule->m_nCode = rule.nCode;
        pRule->m_dWindow = rule.dWindow;
        pRule->m_fRadius = rule.fRadius;
        pRule->m_nMaxEntries = rule.nMaxEntries;
        // From here on the array owns the rule, and DeleteRules frees it.
        m_aMapEventRules.Add(pRule);
    }
}

void CAIInputManager::DeleteRules()
{
    // The owning arrays delete the rules and, through each rule, its entries.
    m_aMapEventRules.DeleteAll();
}

void CAIInputManager::ResetDrag()
{
    // Only x and y are set because the validity tests read nothing else. NO_POINT (-1e20) lies far
    // below NO_POINT_LIMIT (-1e10), so the test needs no exact float comparison.
    m_vLassoStart.x = m_vLassoStart.y = NO_POINT;
    m_vDragStart.x = m_vDragStart.y = NO_POINT;
    m_dDragTime = 0.0;
    m_bAddModifier = m_bToggleModifier = m_bFreeLasso = 0;
    m_nLastGroup = -1;
    m_dGroupKeyTime = m_dIdleWorkersTime = m_dSingleSelectTime = 0.0;
    m_dGatherersTime[0] = m_dGatherersTime[1] = m_dGatherersTime[2] = 0.0;
    m_nLassoStamp = 0;
    m_nLassoType = -1;
    m_nLassoTool = 0;
    m_bLassoBuildings = 0;
}

// Drag state, the waiting command and the chosen formation are not touched here; ResetDrag covers
// the first, and OnWorldReset empties the event places.
void CAIInputManager::Clear()
{
    // The entities' own marks stay: the world that holds them is being emptied.
    m_PrevSelection.RemoveAll();
    m_Selection.RemoveAll();
    m_HeroSpells.clear();
    // The world destroys its objects itself: the markers are only let go.
    ReleaseAll(m_aPlaceObstacles);
    ReleaseAll(m_aObstacleMarkers);
    ReleaseAll(m_aGridNodeMarkers);
    ReleaseAll(m_aFormationMarkersGood);
    ReleaseAll(m_aFormationMarkersBad);
    for (CEntityVector& group : m_aGroups)
        group.RemoveAll();
    // Each rule keeps its code, window, radius and limit and loses only its recorded events;
    // deleting an entry also releases its sound.
    for (int i = 0; i < m_aMapEventRules.GetSize(); ++i)
        m_aMapEventRules[i]->m_aEntries.DeleteAll();
    m_WallPiecePreviews.RemoveAll();
    m_DirectionMarkers.RemoveAll();
    ReleaseAndClear(m_pDragTarget);
    ReleaseAndClear(m_pBuildingPreview);
    ReleaseAndClear(m_pCurrentRallyMarker);
    ReleaseAndClear(m_pRallyPointMarker);
    ReleaseAndClear(m_pFormationDirectionMarker);
    ReleaseAndClear(m_pPlaceEffect);
    if (m_apWalkMarkers != nullptr)
        for (int i = 0; i < WALK_MARKERS; ++i)
            ReleaseAndClear(m_apWalkMarkers[i]);
}

// Unlike Clear, this runs while the world goes on, so entities that were tinted for standing in
// the preview's way must get their own colours back before they are let go.
void CAIInputManager::Reset()
{
    ResetDrag();
    CancelPlacement();
    for (int i = 0; i < m_aPlaceObstacles.GetSize(); ++i)
    {
        CEntity* pObstacle = m_aPlaceObstacles[i];
        // A tint of 1, 1, 1 leaves the model's colours unchanged. It is set before the release, as
        // the reference held by the list may be the last one; an entity without a current model
        // has nothing to restore.
        if (CModel* pModel = pObstacle->GetCurrentModel())
            pModel->m_vTint = CVector3(1.0f, 1.0f, 1.0f);
        pObstacle->Release();
    }
    m_aPlaceObstacles.RemoveAll();
}

void CAIInputManager::OnWorldReset()
{
    m_PrevSelection.RemoveAll();
    m_aEventPlaces.RemoveAll();
}

CEntity* CAIInputManager::GetSelectedEntity() const
{
    // The first entity in the list stands for the whole selection. No reference is added for the
    // caller.
    return m_Selection.GetSize() > 0 ? m_Selection.GetAt(0) : nullptr;
}

void CAIInputManager::GetLocalUnitCounts(int32_t anCounts[6]) const
{
    // Starts at zero, so without a world or a rivals' root all six results are 0. The buffer has
    // the size the general's state asks for, which must not drop below the six values copied out.
    uint32_t adwCounts[SGeneralState::UNIT_COUNT_VALUES] = {};
    CWorld* pWorld = g_pWorld;
    if (pWorld != nullptr && pWorld->m_pAIRivalManager != nullptr)
        pWorld->m_pAIRivalManager->GetGeneralProxy().GetUnitCounts(adwCounts, m_nPlayer);
    for (int i = 0; i < 6; ++i)
        anCounts[i] = static_cast<int32_t>(adwCounts[i]);
}

int CAIInputManager::GetGroupCommands(int /*nA*/, int /*nB*/) const
{
    // The computer players answer no group commands for a human player yet.
    return 0;
}

void CAIInputManager::AddToGroup(CEntity* pEntity, int nGroup)
{
    if (pEntity == nullptr || nGroup < 0 || nGroup >= GROUP_COUNT)
        return;
    // Membership in other groups is left alone, so one entity can be in several groups at once.
    m_aGroups[nGroup].AddUnique(pEntity);
}

void CAIInputManager::RemoveFromGroup(CEntity* pEntity, int nGroup)
{
    if (pEntity != nullptr && nGroup >= 0 && nGroup < GROUP_COUNT)
        m_aGroups[nGroup].Remove(pEntity);
}

bool CAIInputManager::IsCameraDrag() const
{
    return m_vDragStart.x > NO_POINT_LIMIT && m_vDragStart.y > NO_POINT_LIMIT && m_bToggleModifier != 0 &&
           m_dDragTime >= 0.25;
}

// True while a pressed, valid placement turns the preview. A type with a wall tower (m_nWallTower
// of 0 or more) is excluded because its drag draws out a wall line; a preview without a
// description counts as turnable.
bool CAIInputManager::IsTurningPreview() const
{
    if (m_pBuildingPreview == nullptr || m_bPlacePressed == 0 || m_bPlaceValid == 0)
        return false;
    const SUnitDescription* pDescription = m_pBuildingPreview->GetDescription();
    return pDescription == nullptr || pDescription->m_nWallTower < 0;
}

bool CAIInputManager::IsCommandable(const CEntity* pEntity) const
{
    if (pEntity == nullptr)
        return false;
    const CWorld* pWorld = g_pWorld;
    // Without a world only the owner test counts, so m_bControlAll can widen the answer but never
    // take away the player's own entities.
    return pEntity->m_nOwner == m_nPlayer || (pWorld != nullptr && pWorld->m_bControlAll);
}

bool CAIInputManager::IsBuildingClass(int nClass)
{
    // The leading :: picks the free function; without it the name would find this member again and
    // the call would recurse without end.
    return ::IsBuildingClass(nClass);
}
