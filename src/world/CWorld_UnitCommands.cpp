// The world's unit, resource and scene commands: one unit of every type at random places, the
// local player's resource cheats and the fixed test scenes at the cursor. They act on the local
// world at once; the units they create are announced to clients by their ordinary creation.

#include "core/CConsole.h"
#include "core/CMatrix3.h"
#include "core/Random.h"
#include "landscape/CLandscape.h"
#include "things/CThing.h"
#include "things/CThingRegistry.h"
#include "world/CThingPlacement.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"
#include "world/WorldScenes.h"

#include <cstring>

namespace
{

// These numbers go to the host unchanged as the resource kind.
enum EResource
{
    RESOURCE_WOOD = 1,
    RESOURCE_STONE = 2,
    RESOURCE_IRON = 3,
};

enum ETestUnits
{
    // Matches neither test of the filter in CreateTestUnits, so no type is left out.
    tuALL = -1,
    tuSTUPID = 0, // AI "None"
    tuCLEVER = 1, // any other AI
};

// One function is made per scene because a console callback receives only a value and a context,
// and the context is already taken by the world. The scene number is therefore fixed at compile
// time.
template <int SCENE>
void OnSceneCommand(void*, void* pContext)
{
    if (CWorld* pWorld = static_cast<CWorld*>(pContext))
        pWorld->RunScene(SCENE);
}

// The order must follow the scene numbers: RegisterUnitCommands pairs entry i with the command
// name of g_aScenes[i]. A swapped pair would run one scene under another's name, and a missing
// entry would be a null callback.
constexpr PFNConsoleCallback SCENE_COMMANDS[scCOUNT] = {
    OnSceneCommand<scALDOR_BATTLE>, OnSceneCommand<scRIDER_BATTLE>, OnSceneCommand<scPRODUCTION>,
    OnSceneCommand<scTOWN>,         OnSceneCommand<scARMY>,         OnSceneCommand<scENEMY_ARMY>};

} // namespace

// Each command carries this world as its context, which the static callbacks turn back into an
// object, so the world must outlive any use of the commands.
void CWorld::RegisterUnitCommands(CConsole* pConsole)
{
    pConsole->AddCommand("TestAllUnits", OnTestAllUnits, this, false);
    pConsole->AddCommand("TestAllStupidUnits", OnTestAllStupidUnits, this, false);
    // Registered as an integer entry, not a plain command, because the callback reads a number
    // through pValue: the player who gets the units.
    pConsole->AddEntry(CONSOLE_INT, "TestAllCleverUnits", 0, OnTestAllCleverUnits, false, nullptr, nullptr,
                       this, false);
    pConsole->AddEntry(CONSOLE_INT, "AddWood", 0, OnAddWood, false, nullptr, nullptr, this, true);
    pConsole->AddEntry(CONSOLE_INT, "AddStone", 0, OnAddStone, false, nullptr, nullptr, this, true);
    pConsole->AddEntry(CONSOLE_INT, "AddIron", 0, OnAddIron, false, nullptr, nullptr, this, true);
    pConsole->AddEntry(CONSOLE_INT, "AddAllResources", 0, OnAddAllResources, false, nullptr, nullptr, this,
                       true);
    for (int i = 0; i < scCOUNT; ++i)
        pConsole->AddCommand(g_aScenes[i].m_pszCommand, SCENE_COMMANDS[i], this, false);
}

// Walks the host's types and makes one unit of each that nWhich lets through. nPlayer matters only
// for tuCLEVER; the other two choices spawn with owner -1.
void CWorld::CreateTestUnits(int nWhich, int nPlayer)
{
    const float fWidth = m_pLandscape->m_fWidth, fHeight = m_pLandscape->m_fHeight;
    // The count is read again after every step: a creation may add descriptions.
    for (int i = 0; i < m_pHost->GetTypeCount(); ++i)
    {
        const char* pszAI = m_pHost->GetTypeAIName(i);
        // A type with no AI name at all counts as stupid, the same as one named "None".
        const bool bStupid = pszAI == nullptr || std::strcmp(pszAI, "None") == 0;
        if ((nWhich == tuSTUPID && !bStupid) || (nWhich == tuCLEVER && bStupid))
            continue;
        // At least 20 inside the map's edges; the first number gives y.
        const float r1 = float(NextRandom()), r2 = float(NextRandom());
        // With a width of 1040 and r2 = 16384, x is 16384 * 1000 / 32768 + 20 = 520. The 40 taken
        // off the size is the margin of 20 on both sides.
        const CVector3 vPlace(r2 * (fWidth - 40.0f) * (1.0f / 32768.0f) + 20.0f,
                              r1 * (fHeight - 40.0f) * (1.0f / 32768.0f) + 20.0f, 0.0f);
        const char* pszName = m_pHost->GetTypeName(i);
        // Clever units go through the rival manager so that they belong to nPlayer; the rest are
        // spawned directly below.
        if (nWhich == tuCLEVER)
        {
            m_pHost->CreatePlayerUnit(m_pAIRivalManager, pszName != nullptr ? pszName : "", vPlace,
                                      CMatrix3(), nPlayer);
            continue;
        }
        // The type is found again by its name, and a name the host does not know gives a negative
        // index and is skipped.
        const int nType = m_pHost->GetTypeIndex(pszName != nullptr ? pszName : "");
        if (nType < 0)
            continue;
        CThingRegistry* pRegistry = m_pHost->GetThingRegistry();
        m_pHost->SpawnEntity(nType, pRegistry != nullptr ? pRegistry->NewId() : 0, vPlace, CMatrix3(), -1,
                             false, false, false, false, false, false);
    }
}

void CWorld::OnTestAllUnits(void*, void* pContext)
{
    if (CWorld* pWorld = FromContext(pContext))
        pWorld->CreateTestUnits(tuALL, -1);
}

void CWorld::OnTestAllStupidUnits(void*, void* pContext)
{
    if (CWorld* pWorld = FromContext(pContext))
        pWorld->CreateTestUnits(tuSTUPID, -1);
}

void CWorld::OnTestAllCleverUnits(void* pValue, void* pContext)
{
    CWorld* pWorld = FromContext(pContext);
    // The rival manager is required here because the clever branch of CreateTestUnits hands it to
    // the host.
    if (pWorld != nullptr && pValue != nullptr && pWorld->m_pAIRivalManager != nullptr)
        pWorld->CreateTestUnits(tuCLEVER, *static_cast<int32_t*>(pValue));
}

// The sign picks the direction: 100 adds 100, while -50 takes 50, since the host's take call is
// given a positive amount. Zero does nothing.
void CWorld::AddLocalResource(int nKind, int nAmount)
{
    if (m_pAIRivalManager == nullptr || nAmount == 0)
        return;
    const int nPlayer = m_pHost->GetLocalPlayer();
    // Counted as gathered: the general's gathering bonus and statistics apply.
    if (nAmount > 0)
        m_pHost->AddResource(m_pAIRivalManager, nPlayer, nKind, nAmount, true);
    else
        m_pHost->TakeResource(m_pAIRivalManager, nPlayer, nKind, -nAmount);
}

void CWorld::OnAddWood(void* pValue, void* pContext)
{
    if (CWorld* pWorld = FromContext(pContext); pWorld != nullptr && pValue != nullptr)
        pWorld->AddLocalResource(RESOURCE_WOOD, *static_cast<int32_t*>(pValue));
}

void CWorld::OnAddStone(void* pValue, void* pContext)
{
    if (CWorld* pWorld = FromContext(pContext); pWorld != nullptr && pValue != nullptr)
        pWorld->AddLocalResource(RESOURCE_STONE, *static_cast<int32_t*>(pValue));
}

void CWorld::OnAddIron(void* pValue, void* pContext)
{
    if (CWorld* pWorld = FromContext(pContext); pWorld != nullptr && pValue != nullptr)
        pWorld->AddLocalResource(RESOURCE_IRON, *static_cast<int32_t*>(pValue));
}

void CWorld::OnAddAllResources(void* pValue, void* pContext)
{
    CWorld* pWorld = FromContext(pContext);
    if (pWorld == nullptr || pValue == nullptr)
        return;
    // The full amount goes to each kind in turn: 100 gives 100 wood, 100 stone and 100 iron.
    for (int nKind : {RESOURCE_WOOD, RESOURCE_STONE, RESOURCE_IRON})
        pWorld->AddLocalResource(nKind, *static_cast<int32_t*>(pValue));
}

void CWorld::RunScene(int nScene)
{
    CVector3 vCentre;
    CThing* pPicked = nullptr;
    // The pick comes last, so the cursor is only asked about when the world is loaded and the
    // scene number is within the table. A pick that fails ends the command with nothing spawned.
    if (!m_bLoaded || nScene < 0 || nScene >= scCOUNT || !m_pHost->PickAtCursor(false, vCentre, pPicked))
        return;
    const SScene& scene = g_aScenes[nScene];
    CThingRegistry* pRegistry = m_pHost->GetThingRegistry();
    for (int i = 0; i < scene.GetCount(); ++i)
    {
        const SSceneElement& element = scene.Get(i);
        const int nType = m_pHost->GetTypeIndex(element.m_pszType);
        // An unknown type drops only its own element; the rest of the scene is still built.
        if (nType < 0)
            continue;
        // Element offsets count from the cursor: a centre of (500, 300) with an offset of (-10, 5)
        // gives (490, 305). The height is the centre's for every element, which on a slope is not
        // the ground at that point.
        const CVector3 vPosition(vCentre.x + element.m_fDx, vCentre.y + element.m_fDy, vCentre.z);
        CMatrix3 mOrientation;
        mOrientation.SetRotationZ(element.m_fHeading);
        CThing* pEntity =
            m_pHost->SpawnEntity(nType, pRegistry != nullptr ? pRegistry->NewId() : 0, vPosition,
                                 mOrientation, element.m_nPlayer, false, false, false, false, false, false);
        // Elements not marked as placed stay at the height of the picked point.
        if (pEntity == nullptr || !scene.IsPlaced(i))
            continue;
        // Upright with its base on the terrain at its point; its footprint registered again there.
        const bool bCaster = (pEntity->m_dwFlags & tfSHADOW_CASTER) != 0;
        if (bCaster)
            pEntity->AddMovingRef();
        CThingPlacement placement;
        placement.m_fX = vPosition.x;
        placement.m_fY = vPosition.y;
        placement.m_fHead = element.m_fHeading;
        placement.Apply(*this, pEntity);
        // Must follow Apply, so that the footprint is registered from the final position and
        // heading.
        if (m_pHost->HasNavigationFootprint(pEntity))
            m_pHost->RegisterInAIMap(pEntity, false);
        if (bCaster)
            pEntity->ReleaseMovingRef();
    }
}
