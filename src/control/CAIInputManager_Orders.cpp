// The command input's mouse orders: the order button gives every selected unit the order that fits
// what lies under the cursor, point orders spread over the slots of the selection's formation with
// a marker under each accepted goal, and the units answer by voice. The same choice rule tells the
// cursor which picture to show.

#include "control/CAIInputManager.h"
#include "control/CCamera.h"
#include "control/ControlServices.h"

#include "control/CommandInputHost.h"
#include "effects/CFire.h"
#include "effects/CFireManager.h"
#include "effects/CFireSettings.h"
#include "landscape/CLandscape.h"
#include "navigation/CEntityContourMaps.h"
#include "players/CommandRunner.h"
#include "render/CModel.h"
#include "things/WorldLinks.h"
#include "units/AreEnemies.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"
#include "units/EntityDescription.h"
#include "units/IUnitBrain.h"
#include "units/SNavPoint.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <cmath>
#include <vector>

namespace
{
// Command numbers are shared by CanDoCommandOn, GetCursorCommand, CarryOutCommand and the table
// TARGET_COMMANDS. Many appear there as plain numbers, so a change of numbering has to be made in
// all four places.
constexpr int COMMAND_BUILD = 0;
constexpr int COMMAND_GO = 1;
constexpr int COMMAND_ATTACK = 2;
constexpr int COMMAND_HARVEST = 9;

// Behaviour codes the orders give.
constexpr int B_UNLOAD_PASSENGER = 10;
constexpr int B_PATROL_TO_POINT = 18;
constexpr int B_KILL_HIM = 19;
constexpr int B_CURE_HIM = 20;
constexpr int B_SELECT_WEAPON_ENTITY = 21;
constexpr int B_SELECT_WEAPON_POINT = 22;
constexpr int B_ASSAULT = 24;
constexpr int B_ASSAULT_CURE = 25;
constexpr int B_PATROL_PPM = 26;
constexpr int B_HARVEST = 27;
constexpr int B_REPAIR = 28;
constexpr int B_BUILD = 29;
constexpr int B_TAKE_AMMO = 30;
constexpr int B_IN_WORKHOUSE = 34;
constexpr int B_IN_FACTORY = 36;
constexpr int B_IN_DRIVE_PLACE = 40;
constexpr int B_CHANGE_PROFESSION = 42;
constexpr int B_TAKE_EXPLOSION = 43;
constexpr int B_EXPLODE_ENTITY = 44;
constexpr int B_EXPLODE_POINT = 45;
constexpr int B_IN_GUNNER_PASSIVE = 46;
constexpr int B_IN_PASSENGER = 50;
constexpr int B_IN_LANDINGSHIP = 52;
constexpr int B_DOCK = 54;
constexpr int B_LANDING_UNLOAD_POINT = 55;
constexpr int B_LANDING_UNLOAD_ENTITY = 56;
constexpr int B_TAKE_LADDER = 59;
constexpr int B_LADDER_ON_WALL = 60;

// These codes are positions in s_aMapEventKinds: 3 is "singleattack", 5 "confirmation", 8
// "refusal_abstract" and 9 "refusal_nopath". PlayReaction itself turns the single attack into the
// group one when several units answer.
constexpr int EVENT_SINGLE_ATTACK = 3;
constexpr int EVENT_CONFIRMATION = 5;
constexpr int EVENT_REFUSAL_ABSTRACT = 8;
constexpr int EVENT_REFUSAL_NOPATH = 9;

// An order drag held with the toggle modifier this long moves the camera instead of ordering.
constexpr double CAMERA_DRAG_SECONDS = 0.25;
constexpr float RADIANS_TO_DEGREES = 57.29578f;
// The limit for boarding a landing ship is exclusive: a mass of 199 may board, 200 may not.
constexpr float HEAVY_UNIT_MASS = 200.0f;

// The targets the cursor's command is looked for on, in order of precedence.
constexpr int TARGET_COMMANDS[] = {2, 0, 4, 14, 21, 22, 24, 9, 15, 16, 17, 20, 26, 27, 30, 7, 3, 18, 19};

// Accepts null and answers false, so callers can pass a target that may be missing.
bool IsAlive(const CEntity* pEntity)
{
    return pEntity != nullptr && !pEntity->IsRemoved() && (pEntity->m_dwEntityFlags & efDEAD) == 0;
}

// AI-driven, can harvest, and carries neither an explosive nor a ladder.
bool IsPlainWorker(const CEntity* pUnit)
{
    return pUnit->HasAI() && pUnit->CanHarvest() && !pUnit->HasExplosive() && !pUnit->HasLadder();
}

// Relies on the wall classes lying side by side in the enumeration: a class inserted between these
// two would count as a wall piece.
bool IsWallPieceClass(int nClass)
{
    return nClass >= ucWALLLIGHT && nClass <= ucWALLTOWER;
}

bool IsArtifactChest(const CEntity* pEntity)
{
    const SUnitDescription* pDescription = DescriptionOf(*pEntity);
    return pDescription != nullptr && pDescription->m_bArtifactChest != 0;
}

// A unit without a description issues nothing, so IsResourceSource rejects it.
int ResourceIssued(const CEntity* pEntity)
{
    const SUnitDescription* pDescription = DescriptionOf(*pEntity);
    return pDescription != nullptr ? pDescription->m_nResourcesIssue : rtNONE;
}

// A source the workers take a resource from: it produces, and its type names the resource.
bool IsResourceSource(const CEntity* pEntity)
{
    return pEntity->HasCradle() && ResourceIssued(pEntity) != rtNONE;
}

// The resource the unit carries home (1 wood, 2 stone, 3 iron), 0 for none. A network client's
// mirror does not tell the kind, so there it carries nothing the stores could take.
int CarriedResourceKind(const CEntity* pUnit)
{
    const IUnitBrain* pBrain = CEntity::IsNetClient() ? nullptr : pUnit->GetBrain();
    return pBrain != nullptr ? pBrain->GetCarriedResourceType() : rtNONE;
}

// A friend the unit can heal. The host asks the unit AI, which knows the unit's weapons; a client
// has only their mirror, and takes a medic for a healer.
bool CanCure(const CEntity* pUnit, const CEntity* pTarget)
{
    if (pUnit == pTarget || !pUnit->HasAI() || AreEnemies(pUnit, pTarget) || !pTarget->CanBeHealed())
        return false;
    if (CEntity::IsNetClient())
        return pUnit->GetUnitClass() == ucMEDIC;
    return pUnit->CheckOrder(B_CURE_HIM, pTarget, nullptr, 0, false);
}

// The effect shown at the goal of an accepted order. Behaviours not listed, such as a spell or an
// explosion at a point, give null and leave no marker.
const char* MarkerOf(int nBehaviour)
{
    switch (nBehaviour)
    {
    case B_UNLOAD_PASSENGER:
    case B_LANDING_UNLOAD_POINT:
    case B_LANDING_UNLOAD_ENTITY:
        return "UI/MarkerUnload.fir";
    case B_PATROL_TO_POINT:
        return "UI/MarkerGo.fir";
    case B_ASSAULT:
        return "UI/MarkerAttack.fir";
    case B_ASSAULT_CURE:
        return "UI/MarkerCure.fir";
    case B_PATROL_PPM:
        return "UI/MarkerPatrol.fir";
    default:
        return nullptr;
    }
}

// Classes that PlacePointOrders counts as standing further back than they do, so that they tend to
// get the rear slots of a formation.
bool IsRearClass(int nClass)
{
    switch (nClass)
    {
    case ucLIGHTTOWER:
    case ucHEAVYTOWER:
    case ucSHOOTER:
    case ucMOBILSHOOTER:
    case ucARTILLERY:
    case ucSTATIONARYARTILLERY:
    case ucCRUISER:
    case ucBATTLESHIP:
    case ucTROOPER:
    case ucLANDINGSHIP:
        return true;
    default:
        return false;
    }
}

const CLandscape* Landscape()
{
    return g_pWorld != nullptr ? g_pWorld->m_pLandscape : nullptr;
}

// Without a landscape the ground counts as flat at height 0, and GroundNormal then points straight
// up.
float GroundHeight(float x, float y)
{
    const CLandscape* pLandscape = Landscape();
    return pLandscape != nullptr ? pLandscape->GetHeight(CVector3(x, y, 0.0f)) : 0.0f;
}

CVector3 GroundNormal(const CVector3& p)
{
    CVector3 vNormal(0.0f, 0.0f, 1.0f);
    if (const CLandscape* pLandscape = Landscape())
        pLandscape->GetNormal(vNormal, p);
    return vNormal;
}

// What a unit's order came to, for the reactions.
enum EOrderOutcome
{
    ooNOTHING,  // no order (or one the unit could not take): a refusal
    ooACCEPTED, // an entity order taken
    ooREFUSED,  // an entity order refused
    ooQUEUED,   // a point order waits for its slot
    ooNO_POINT, // a point order without a point: refused for no path
};
} // namespace

// Tells whether the unit could carry out the command on the target, without giving an order. The
// cursor and the order button both go by it, so a rule changed here changes the picture and the
// order together. Both entities must be alive, and numbers without a case answer false.
bool CAIInputManager::CanDoCommandOn(CEntity* pUnit, CEntity* pTarget, int nCommand)
{
    if (!IsAlive(pUnit) || !IsAlive(pTarget) || !IsCommandable(pUnit) || nCommand < 0 || nCommand > 30)
        return false;
    const bool bWorker = IsPlainWorker(pUnit);
    const int nUnitClass = pUnit->GetUnitClass();
    const int nTargetClass = pTarget->GetUnitClass();
    // The AI links are the host's; a client answers from the target's mirror.
    const bool bLinks = CEntity::IsNetClient() || pTarget->GetAIInfo() != nullptr;
    switch (nCommand)
    {
    case 0:
        return bWorker && (pTarget->m_dwEntityFlags & efBUILT) == 0;
    case 2:
        if (AreEnemies(pUnit, pTarget) && !pUnit->HasLadder() && nUnitClass != ucLANDINGSHIP &&
            !IsArtifactChest(pTarget))
            return true;
        // While a spell is being aimed, any living target will do, friends included.
        return m_nSpell != -1;
    case 3:
        return CanCure(pUnit, pTarget);
    case 4:
        return bWorker && pTarget->IsWorkPlacePresent() && !pTarget->HasOccupant();
    case 7:
        return bWorker && !AreEnemies(pUnit, pTarget) && pTarget->CanBeRepaired();
    case 9:
    {
        // Harvest covers two jobs: taking from a source and bringing a load home. A worker
        // carrying stone (2) is accepted by a store for kind 2 or for all resources, but not by a
        // wood store (1).
        if (!bWorker)
            return false;
        if (IsResourceSource(pTarget))
            return true;
        const int nCarried = CarriedResourceKind(pUnit);
        return nCarried != rtNONE && (pTarget->IsAllStorage() || pTarget->GetResourcesStorage() == nCarried);
    }
    case 14:
        return bWorker && bLinks && pTarget->IsFactory();
    case 15:
        return pTarget->CanChangeProfessionAt(pUnit);
    case 16:
        return bWorker && bLinks && pTarget->HasExplosiveReady();
    case 17:
        return bWorker && bLinks && pTarget->HasLadderReady();
    case 18:
        return pUnit->HasAI() && pUnit->HasExplosive() && AreEnemies(pUnit, pTarget);
    case 19:
        return pUnit->HasAI() && pUnit->HasLadder() && IsWallPieceClass(nTargetClass) &&
               AreEnemies(pUnit, pTarget);
    case 20:
    {
        // Two ways to qualify: the unit has a weapon for the target's ammunition, or it is a medic
        // at an artifact chest that belongs to another owner.
        const SUnitDescription* pTargetType = DescriptionOf(*pTarget);
        if (pTarget->UsesAmmo() && pTargetType != nullptr && pUnit->HasWeapon(pTargetType->m_Ammo.m_nForce))
            return true;
        return IsArtifactChest(pTarget) && pTarget->m_nOwner != pUnit->m_nOwner && nUnitClass == ucMEDIC;
    }
    case 21:
        return bWorker && pTarget->HasAI() && pTarget->HasDriverPlace() && !pTarget->HasDriver();
    case 22:
        return bWorker && pTarget->HasAI() && pTarget->HasGunnerPlaces() && !pTarget->IsCrewComplete();
    case 24:
        // The unit needs room for itself and its crew: a machine with a crew of 3 needs 4 free
        // places. Ships from ucCRUISER to ucLANDINGSHIP cannot board, and a carrier with a
        // driver's place must have its driver.
        return pTarget->HasAI() && pTarget->CanCarryPassengers() && pUnit->HasAI() && pUnit->CanMove() &&
               !(nUnitClass >= ucCRUISER && nUnitClass <= ucLANDINGSHIP) &&
               pTarget->HasFreePassengerPlaces(pUnit->GetCrewCount() + 1) &&
               (!pTarget->HasDriverPlace() || pTarget->HasDriver());
    case 26:
        return nUnitClass == ucLANDINGSHIP && bLinks && pTarget->GetBerthCount() >= 1;
    case 27:
        return pTarget->HasAI() && pTarget->CanCarryLandingTroops() && pTarget->IsLandingShipReadyLoad() &&
               pUnit->GetMass() < HEAVY_UNIT_MASS && pUnit->CanMove();
    case 30:
        return pUnit->HasAI() && nUnitClass == ucLANDINGSHIP && !pUnit->IsFlying() &&
               IsWallPieceClass(nTargetClass);
    default:
        return false;
    }
}

// Chooses in a fixed order: a waiting command, then the first entry of TARGET_COMMANDS possible on
// the target, then the spell, walking or a rally point. Without a unit the first of the selection
// is asked. pResource is written only when harvesting is chosen here, so the caller must set it
// beforehand.
int CAIInputManager::GetCursorCommand(CEntity* pUnit, CEntity* pTarget, int* pResource,
                                      bool bIgnoreWaitingCommand)
{
    if (pUnit == nullptr)
    {
        if (m_Selection.GetSize() == 0)
            return NO_COMMAND;
        pUnit = m_Selection.GetAt(0);
    }
    // Returned without looking at the target; whether it can be done there is settled later, in
    // CarryOutCommand.
    if (m_nCommand != NO_COMMAND && !bIgnoreWaitingCommand)
        return m_nCommand;
    int nResult = pUnit->HasAI() && pUnit->CanMove() ? COMMAND_GO : NO_COMMAND;
    // An aimed spell makes the attack the default, so it also applies where there is no target,
    // and it keeps the rally point below from being chosen.
    if (m_nSpell != -1)
        nResult = COMMAND_ATTACK;
    bool bFound = false;
    // The order of the table decides between several possible commands: a plain worker over an
    // enemy's unfinished building gets 2 (attack), because it stands before 0 (build).
    if (pTarget != nullptr)
        for (int nCommand : TARGET_COMMANDS)
            if (CanDoCommandOn(pUnit, pTarget, nCommand))
            {
                nResult = nCommand;
                bFound = true;
                break;
            }
    // The rally point gives way to any command found on the target. It replaces walking too, so a
    // movable unit that has a rally point gets this command on open ground.
    if (!bFound && (nResult == COMMAND_GO || nResult == NO_COMMAND) && pUnit->HasRallyPoint() &&
        IsCommandable(pUnit))
        nResult = COMMAND_RALLY_POINT;
    if (nResult == COMMAND_HARVEST && pResource != nullptr)
    {
        const int nCarried = CarriedResourceKind(pUnit);
        // The same order as the harvest test in CanDoCommandOn: a source counts before a store,
        // and the kind reported is that of the source or of the load.
        if (pTarget != nullptr && IsResourceSource(pTarget))
            *pResource = ResourceIssued(pTarget);
        else if (pTarget != nullptr && nCarried != rtNONE &&
                 (pTarget->IsAllStorage() || pTarget->GetResourcesStorage() == nCarried))
            *pResource = nCarried;
        else
            *pResource = 0;
    }
    return nResult;
}

// Posts one behaviour against an entity, behind the unit's earlier orders when the add modifier is
// held. The result is that of this first order alone; whether the follow-up work of a builder was
// accepted is not reported.
bool CAIInputManager::OrderOnEntity(CEntity* pUnit, int nBehaviour, CEntity* pTarget)
{
    if (pUnit == nullptr || pTarget == nullptr || (nBehaviour == B_KILL_HIM && pTarget == pUnit) ||
        !pUnit->HasAI())
        return false;
    const bool bAppend = m_bAddModifier != 0;
    // No spell is held as -1 in m_nSpell but is sent as 0.
    const int nExtra = m_nSpell >= 0 ? m_nSpell : 0;
    const bool bAccepted = PostBehaviourOnEntity(pUnit, nBehaviour, pTarget, bAppend, 0, nExtra);
    // A builder goes on to work in the finished building, or to man its guns.
    if (nBehaviour == B_BUILD && bAccepted)
    {
        // The follow-up is appended whatever the modifier says, since it has to come after the
        // building and not in its place.
        if (pTarget->IsWorkPlacePresent())
            PostBehaviourOnEntity(pUnit, B_IN_WORKHOUSE, pTarget, true, 0, nExtra);
        else if (pTarget->HasAI() && pTarget->HasGunnerPlaces())
            PostBehaviourOnEntity(pUnit, B_IN_GUNNER_PASSIVE, pTarget, true, 0, nExtra);
    }
    return bAccepted;
}

// Only the first selected unit is asked, as a sample for the whole selection. No order is given.
bool CAIInputManager::CanOrderAtCursor(int nBehaviour)
{
    if (m_Selection.GetSize() == 0)
        return false;
    CEntity* pUnit = m_Selection.GetAt(0);
    if (!IsAlive(pUnit))
        return false;
    float fX = 0.0f, fY = 0.0f;
    if (!GetCommandInputHost().GetCursor(fX, fY))
        return false;
    CVector3 vPoint;
    CEntity* pTarget = nullptr;
    int32_t nPart = -1;
    if (!PickAtScreenPoint(SPoint2D{fX, fY}, vPoint, pTarget, nPart))
        return false;
    SNavPoint point(vPoint.x, vPoint.y, vPoint.z);
    // A hit on a part of an entity ties the point to that entity's id and surface, so the check is
    // made for a place on the part and not on the ground below.
    if (pTarget != nullptr && nPart >= 0)
    {
        point.m_nOwner = static_cast<int32_t>(pTarget->m_dwId);
        point.m_nSurface = nPart;
    }
    // A client cannot know: its host judges the order again.
    return !CommandDoor().RunsHere() || pUnit->CheckOrder(nBehaviour, pTarget, &point, 0, false);
}

namespace
{
// The release of the order button: the orders, their slots and markers, and the reactions. The
// command input's members are public; this keeps the steps of one release together.
struct SOrderRelease
{
    CAIInputManager& m;

    // Drops the reference taken when the button was pressed and marks the drag as over. With the
    // start at NO_POINT, a release without a new press does nothing.
    void EndOrderDrag()
    {
        m.m_vDragStart.x = m.m_vDragStart.y = CAIInputManager::NO_POINT;
        ReleaseRef(m.m_pDragTarget);
        m.m_pDragTarget = nullptr;
    }

    // Entity orders are posted at once in the loop, while point orders are only queued and placed
    // afterwards. Each unit ends up as accepted, refused or without a path, and each of these
    // groups answers with its own voice. It reads the drag target, so it has to run before
    // EndOrderDrag.
    void GiveOrders(const CVector3* pMinimapPoint)
    {
        float fFacing = 0.0f;
        CVector3 vAnchor, vTarget;
        bool bShowDirection = false;
        const bool bHasPoint = m.GetDragTarget(fFacing, vAnchor, vTarget, bShowDirection, pMinimapPoint);
        const float fSpacing = m.GetFormationSpacing();
        // A hit on a walkable part, such as a wall walk, is treated as ground: the target is then
        // null and the units are sent to points on the part.
        CEntity* pTarget = m.m_nDragTargetPart == -1 ? m.m_pDragTarget : nullptr;

        CEntityVector aAccepted, aRefused, aNoPath;
        CEntityValueVector aQueued;
        int nLastCommand = CAIInputManager::NO_COMMAND;
        // A copy: an order may change the selection (a unit that boards goes out of sight).
        std::vector<CEntity*> aUnits(m.m_Selection.m_aEntities.begin(), m.m_Selection.m_aEntities.end());
        CEntityVector aHeld;
        for (CEntity* pUnit : aUnits)
            aHeld.Add(pUnit);
        for (CEntity* pUnit : aUnits)
        {
            // Tested for each unit in turn and not when the copy is made, because an order given
            // earlier in this loop may have changed the unit's state.
            if (!m.IsCommandable(pUnit) || !IsAlive(pUnit))
                continue;
            const int nCommand = m.GetCursorCommand(pUnit, pTarget, nullptr, false);
            // The command of the last unit handled chooses the voice for all accepted units: if it
            // was an attack, the whole group answers with the attack reply.
            nLastCommand = nCommand;
            switch (CarryOutCommand(pUnit, nCommand, pTarget, vAnchor, bHasPoint, aQueued))
            {
            case ooACCEPTED:
                aAccepted.Add(pUnit);
                break;
            case ooNO_POINT:
                aNoPath.Add(pUnit);
                break;
            case ooQUEUED:
                break;
            case ooNOTHING:
            case ooREFUSED:
                aRefused.Add(pUnit);
                break;
            }
        }
        // This waits until the loop is done because the slots depend on how many units are queued
        // and where they stand. It also adds to the accepted and pathless lists, so it must come
        // before the reactions.
        PlacePointOrders(aQueued, vAnchor, fFacing, fSpacing, aAccepted, aNoPath);

        if (aAccepted.GetSize() > 0)
            m.PlayReaction(aAccepted,
                           nLastCommand == COMMAND_ATTACK ? EVENT_SINGLE_ATTACK : EVENT_CONFIRMATION);
        if (aRefused.GetSize() > 0)
            m.PlayReaction(aRefused, EVENT_REFUSAL_ABSTRACT);
        if (aNoPath.GetSize() > 0)
            m.PlayReaction(aNoPath, EVENT_REFUSAL_NOPATH);
        // With the add modifier held the waiting command stays, so that the next clicks give it
        // again.
        if (m.m_bAddModifier == 0)
            m.m_nCommand = CAIInputManager::NO_COMMAND;
    }

    // Turns a command number into a behaviour. When a target command is not possible, the case
    // sets the next number to try and breaks to the loop. Starting at 4 the chain runs 14, 15, 16,
    // 20, 17, 26, 27, 21, 22, 24, 7, 9 and ends at 0, which builds or gives up.
    EOrderOutcome CarryOutCommand(CEntity* pUnit, int nCommand, CEntity* pTarget, const CVector3& vAnchor,
                                  bool bHasPoint, CEntityValueVector& aQueued)
    {
        const auto entityOrder = [&](int nBehaviour)
        { return m.OrderOnEntity(pUnit, nBehaviour, pTarget) ? ooACCEPTED : ooREFUSED; };
        // Only puts the unit in the queue; its goal and the acceptance of the order come from
        // PlacePointOrders.
        const auto pointOrder = [&](int nBehaviour)
        {
            if (!bHasPoint)
                return ooNO_POINT;
            aQueued.Add(pUnit, nBehaviour);
            return ooQUEUED;
        };
        const bool bTargetAlive = IsAlive(pTarget);
        // The chain of target commands ends within the table's rows; the bound only guards the loop.
        for (int nStep = 0; nStep <= CAIInputManager::NO_COMMAND; ++nStep)
        {
            switch (nCommand)
            {
            case COMMAND_BUILD:
                return pTarget != nullptr && m.CanDoCommandOn(pUnit, pTarget, 0) ? entityOrder(B_BUILD)
                                                                                 : ooNOTHING;
            case COMMAND_GO:
                return pointOrder(B_PATROL_TO_POINT);
            case COMMAND_ATTACK:
            {
                const bool bSpell = m.m_nSpell != -1;
                // A living target is attacked directly, while open ground or a walkable part turns
                // the order into one at a point.
                const EOrderOutcome nOutcome = bTargetAlive && pUnit->HasAI() && m.m_nDragTargetPart == -1
                                                   ? entityOrder(bSpell ? B_SELECT_WEAPON_ENTITY : B_KILL_HIM)
                                                   : pointOrder(bSpell ? B_SELECT_WEAPON_POINT : B_ASSAULT);
                m.m_nSpell = -1;
                return nOutcome;
            }
            case 3:
            {
                // With nobody to heal under the cursor, the unit is sent to the point with the
                // healing kind of assault.
                if (!bTargetAlive)
                    return pointOrder(B_ASSAULT_CURE);
                const int nClass = pTarget->GetUnitClass();
                // Buildings, artillery and the classes from ucRAM to ucLANDINGSHIP cannot be
                // cured. Those, and a target with full hit points, end as a refusal.
                if (IsBuildingClass(nClass) || nClass == ucARTILLERY ||
                    (nClass >= ucRAM && nClass <= ucLANDINGSHIP))
                    return ooNOTHING;
                return pTarget->GetHP() < pTarget->GetMaxHP() ? entityOrder(B_CURE_HIM) : ooNOTHING;
            }
            case 4:
                if (m.CanDoCommandOn(pUnit, pTarget, 4))
                    return entityOrder(B_IN_WORKHOUSE);
                nCommand = 14;
                break;
            case 5:
                PostAbandon(pUnit);
                return ooNOTHING;
            case 6:
                return pointOrder(B_PATROL_PPM);
            case 7:
                if (m.CanDoCommandOn(pUnit, pTarget, 7))
                    return entityOrder(B_REPAIR);
                nCommand = COMMAND_HARVEST;
                break;
            case COMMAND_HARVEST:
                if (pTarget != nullptr && m.CanDoCommandOn(pUnit, pTarget, COMMAND_HARVEST))
                    return entityOrder(B_HARVEST);
                nCommand = COMMAND_BUILD;
                break;
            case CAIInputManager::COMMAND_RALLY_POINT:
                for (CEntity* pEntity : m.m_Selection.m_aEntities)
                    if (IsAlive(pEntity) && pEntity->HasRallyPoint() && m.IsCommandable(pEntity))
                        PostRallyPoint(pEntity, vAnchor.x, vAnchor.y, vAnchor.z);
                m.ReleaseRallyPointMarker();
                return ooNOTHING;
            case 14:
                if (m.CanDoCommandOn(pUnit, pTarget, 14))
                    return entityOrder(B_IN_FACTORY);
                nCommand = 15;
                break;
            case 15:
                if (m.CanDoCommandOn(pUnit, pTarget, 15))
                    return entityOrder(B_CHANGE_PROFESSION);
                nCommand = 16;
                break;
            case 16:
                if (m.CanDoCommandOn(pUnit, pTarget, 16))
                    return entityOrder(B_TAKE_EXPLOSION);
                nCommand = 20;
                break;
            case 20:
                if (m.CanDoCommandOn(pUnit, pTarget, 20))
                    return entityOrder(B_TAKE_AMMO);
                nCommand = 17;
                break;
            case 17:
                if (m.CanDoCommandOn(pUnit, pTarget, 17))
                    return entityOrder(B_TAKE_LADDER);
                nCommand = 26;
                break;
            case 26:
                if (m.CanDoCommandOn(pUnit, pTarget, 26))
                    return entityOrder(B_DOCK);
                nCommand = 27;
                break;
            case 27:
                if (m.CanDoCommandOn(pUnit, pTarget, 27))
                    return entityOrder(B_IN_LANDINGSHIP);
                nCommand = 21;
                break;
            case 21:
                if (m.CanDoCommandOn(pUnit, pTarget, 21))
                    return entityOrder(B_IN_DRIVE_PLACE);
                nCommand = 22;
                break;
            case 22:
                if (m.CanDoCommandOn(pUnit, pTarget, 22))
                    return entityOrder(B_IN_GUNNER_PASSIVE);
                nCommand = 24;
                break;
            case 24:
                if (m.CanDoCommandOn(pUnit, pTarget, 24))
                    return entityOrder(B_IN_PASSENGER);
                nCommand = 7;
                break;
            case 18:
                // On a living target the unit must carry an explosive, or the order is refused.
                // Without such a target the explosion is ordered at the point.
                if (bTargetAlive && pUnit->HasAI())
                    return pUnit->HasExplosive() ? entityOrder(B_EXPLODE_ENTITY) : ooNOTHING;
                return pointOrder(B_EXPLODE_POINT);
            case 19:
                return bTargetAlive && pUnit->HasAI() && pUnit->HasLadder() ? entityOrder(B_LADDER_ON_WALL)
                                                                            : ooNOTHING;
            case 29:
            case 30:
                // Unloading needs no point of its own: the troops get out where the carrier is.
                if (pUnit->GetUnitClass() != ucLANDINGSHIP)
                {
                    if (pUnit->GetUnitClass() != ucTROOPER)
                        return ooNOTHING;
                    // Queued directly and not through pointOrder, which would turn it down when
                    // there is no point.
                    aQueued.Add(pUnit, B_UNLOAD_PASSENGER);
                    return ooQUEUED;
                }
                // A landing ship that is not flying and has a target unloads onto that entity;
                // otherwise it gets a slot like any point order.
                if (pTarget == nullptr || pUnit->IsFlying())
                {
                    aQueued.Add(pUnit, B_LANDING_UNLOAD_POINT);
                    return ooQUEUED;
                }
                return entityOrder(B_LANDING_UNLOAD_ENTITY);
            default:
                return ooNOTHING;
            }
        }
        return ooNOTHING;
    }

    // Matches the queued units with as many formation slots, one to one, and posts each order at
    // its slot. Every unit with AI ends in aAccepted or aNoPath, which the caller uses for the
    // voices.
    void PlacePointOrders(CEntityValueVector& aQueued, const CVector3& vAnchor, float fFacing, float fSpacing,
                          CEntityVector& aAccepted, CEntityVector& aNoPath)
    {
        const int n = aQueued.GetSize();
        // Without this the averages below would divide by zero.
        if (n == 0)
            return;
        // The middle and the extent of the units to be placed.
        SPoint2D centre{0.0f, 0.0f};
        float fMinX = 0.0f, fMaxX = 0.0f, fMinY = 0.0f, fMaxY = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            const CVector3& p = aQueued.GetAt(i)->m_vPosition;
            centre.x += p.x;
            centre.y += p.y;
            fMinX = i == 0 ? p.x : std::fmin(fMinX, p.x);
            fMaxX = i == 0 ? p.x : std::fmax(fMaxX, p.x);
            fMinY = i == 0 ? p.y : std::fmin(fMinY, p.y);
            fMaxY = i == 0 ? p.y : std::fmax(fMaxY, p.y);
        }
        centre.x /= static_cast<float>(n);
        centre.y /= static_cast<float>(n);
        // Half the longer side of the box around the units: a group 40 by 20 gives 20. Rear units
        // are later shifted back by three times this, here 60.
        const float fHalf = 0.5f * std::fmax(fMaxX - fMinX, fMaxY - fMinY);
        const SPoint2D anchor{vAnchor.x, vAnchor.y};
        // The facing is in radians, with 0 looking along x. Forward (1, 0) gives right (0, -1), a
        // quarter turn clockwise.
        const SPoint2D forward{std::cos(fFacing), std::sin(fFacing)};
        const SPoint2D right{forward.y, -forward.x};

        // Each slot's offset (rows behind, columns to the right) in spacing units, and its world point.
        std::vector<SPoint2D> aSlots(static_cast<size_t>(n));
        float fMinRow = 0.0f, fMaxRow = 0.0f, fMinColumn = 0.0f, fMaxColumn = 0.0f;
        const CAIInputManager::SFormationLayout layout = m.MakeFormationLayout(centre, anchor);
        for (int i = 0; i < n; ++i)
        {
            aSlots[static_cast<size_t>(i)] = m.GetFormationSlot(i, layout);
            const SPoint2D& s = aSlots[static_cast<size_t>(i)];
            fMinRow = i == 0 ? s.x : std::fmin(fMinRow, s.x);
            fMaxRow = i == 0 ? s.x : std::fmax(fMaxRow, s.x);
            fMinColumn = i == 0 ? s.y : std::fmin(fMinColumn, s.y);
            fMaxColumn = i == 0 ? s.y : std::fmax(fMaxColumn, s.y);
        }
        // Rows count backwards from the anchor. With the anchor at (100, 100), facing 0 and
        // spacing 3, row 2 and column 1 give (100 - 6, 100 - 3) = (94, 97).
        const auto slotPoint = [&](const SPoint2D& s)
        { return anchor - forward * (s.x * fSpacing) + right * (s.y * fSpacing); };
        // The middle of the formation and not the anchor, since rows extend behind it. Slots are
        // compared with this point as units are with the centre of their group.
        const SPoint2D middle =
            slotPoint(SPoint2D{0.5f * (fMinRow + fMaxRow), 0.5f * (fMinColumn + fMaxColumn)});

        // In formations 0 and 7 unit i takes slot i; in the others units and slots are matched by
        // position.
        const bool bKeepOrder = m.m_nFormation == 0 || m.m_nFormation == 7;
        std::vector<bool> aSlotUsed(static_cast<size_t>(n), false), aUnitDone(static_cast<size_t>(n), false);
        const bool bOnPart = m.m_pDragTarget != nullptr && m.m_nDragTargetPart >= 0;
        const float fHeading = fFacing * RADIANS_TO_DEGREES;
        const int nExtra = m.m_nSpell >= 0 ? m.m_nSpell : 0;
        CWorld* pWorld = g_pWorld;
        const CFireSettings* pFireSettings = g_GameTables.m_pFireSettings;

        for (int nLeft = n; nLeft > 0; --nLeft)
        {
            // The slot: in keep-order mode the next from the back of the queue, else the free slot
            // farthest from the middle (the outer slots are filled first).
            int nSlot = -1;
            if (bKeepOrder)
            {
                // With three units the slots are taken as 2, 1, 0. The search starts at nLeft - 1,
                // which is still free at that moment.
                for (int i = nLeft - 1; i < n && nSlot < 0; ++i)
                    if (!aSlotUsed[static_cast<size_t>(i)])
                        nSlot = i;
            }
            else
            {
                // Starts below zero so that a slot exactly in the middle, at distance 0, can still
                // be chosen; a single unit has just that one. Squared distances are enough for
                // comparing.
                float fBest = -1.0f;
                for (int i = 0; i < n; ++i)
                {
                    if (aSlotUsed[static_cast<size_t>(i)])
                        continue;
                    const SPoint2D d = slotPoint(aSlots[static_cast<size_t>(i)]) - middle;
                    const float fDistance = d.Dot(d);
                    if (fDistance > fBest)
                    {
                        fBest = fDistance;
                        nSlot = i;
                    }
                }
            }
            if (nSlot < 0)
                break;
            aSlotUsed[static_cast<size_t>(nSlot)] = true;
            const SPoint2D slot = slotPoint(aSlots[static_cast<size_t>(nSlot)]);

            // The unit: in keep-order mode the one of the slot's index; else the one lying farthest
            // that way from the middle, rear units counted a group's depth further back.
            int nUnit = -1;
            if (bKeepOrder)
                nUnit = aUnitDone[static_cast<size_t>(nSlot)] ? -1 : nSlot;
            else
            {
                float fBest = 0.0f;
                // The score is the dot product of the unit's offset from its group and the slot's
                // offset from the middle. For a slot at (10, 0), a unit at (5, 0) scores 50 and
                // one at (-5, 0) scores -50, so units tend to keep their side of the group.
                const SPoint2D toSlot = slot - middle;
                for (int i = 0; i < n; ++i)
                {
                    if (aUnitDone[static_cast<size_t>(i)])
                        continue;
                    const CVector3& p = aQueued.GetAt(i)->m_vPosition;
                    const float k = IsRearClass(aQueued.GetAt(i)->GetUnitClass()) ? -3.0f * fHalf : 0.0f;
                    const SPoint2D offset = SPoint2D{p.x, p.y} - centre + forward * k;
                    const float fScore = offset.Dot(toSlot);
                    // The first candidate is taken whatever its score, because all scores may be
                    // negative.
                    if (nUnit < 0 || fScore > fBest)
                    {
                        fBest = fScore;
                        nUnit = i;
                    }
                }
            }
            if (nUnit < 0)
                continue;
            aUnitDone[static_cast<size_t>(nUnit)] = true;
            CEntity* pUnit = aQueued.GetAt(nUnit);
            const int nBehaviour = aQueued.GetValue(nUnit);
            // The slot stays used, but the unit gets no order and joins no reaction.
            if (!pUnit->HasAI())
                continue;

            // The order at the slot; when refused, at every slot in turn until one is taken.
            CVector3 vGoal, vNormal;
            bool bAccepted = false;
            // Try -1 is the unit's own slot, then come slots 0 to n - 1. The retries do not look
            // at aSlotUsed, so a unit may be sent to a slot that another one also has.
            for (int nTry = -1; nTry < n && !bAccepted; ++nTry)
            {
                const SPoint2D p = nTry < 0 ? slot : slotPoint(aSlots[static_cast<size_t>(nTry)]);
                vGoal = CVector3(p.x, p.y, GroundHeight(p.x, p.y));
                SNavPoint navPoint(vGoal.x, vGoal.y, vGoal.z);
                vNormal = GroundNormal(vGoal);
                if (bOnPart)
                {
                    // A walkable part (a wall walk): the goal lies on it, at the height of the click.
                    vGoal.z = vAnchor.z;
                    // The point names the entity and its part, so the goal is on the wall and not
                    // on the ground under it.
                    navPoint = SNavPoint(vGoal.x, vGoal.y, vGoal.z,
                                         static_cast<int32_t>(m.m_pDragTarget->m_dwId), m.m_nDragTargetPart);
                    if (m.m_pDragTarget->m_pContourMaps != nullptr)
                    {
                        bool bOnSurface = false;
                        CVector3 vPartNormal(0.0f, 0.0f, 1.0f);
                        m.m_pDragTarget->m_pContourMaps->GetContourHeight(
                            static_cast<uint32_t>(m.m_nDragTargetPart), p, &bOnSurface, &vPartNormal);
                        // Beside the part's surface the ground's normal is kept for the marker.
                        if (bOnSurface)
                            vNormal = vPartNormal;
                    }
                }
                // The heading is sent in whole degrees with the fraction cut: 1 radian is 57.29
                // degrees and goes out as 57.
                bAccepted = PostBehaviourAtPoint(pUnit, nBehaviour, navPoint, static_cast<int>(fHeading),
                                                 m.m_bAddModifier != 0, nExtra);
            }
            if (!bAccepted)
            {
                // Reached only after the unit's own slot and all slots in turn were refused.
                aNoPath.Add(pUnit);
                continue;
            }
            aAccepted.Add(pUnit);
            const char* pszMarker = MarkerOf(nBehaviour);
            // The marker goes to vGoal, the point that was finally accepted, which may differ from
            // the unit's first slot. A missing marker name, effect table or effect just leaves it
            // out; the order stands.
            const int nEffect =
                pszMarker != nullptr && pFireSettings != nullptr ? pFireSettings->GetIndex(pszMarker) : -1;
            if (nEffect >= 0 && pWorld != nullptr && pWorld->m_pFireManager != nullptr)
                pWorld->m_pFireManager->CreateFire(nEffect, 0, vGoal, vNormal, CVector3(1.0f, 0.0f, 0.0f),
                                                   nullptr, nullptr, nullptr, pUnit->GetHalfWidth(), 0.0f,
                                                   -1.0f, 0, 0, nullptr);
        }
    }
};
} // namespace

// A press only stores where the drag begins and what lies there; the orders are given on release,
// when the drag can also tell the facing. Placing a building and setting a rally point are dealt
// with on the press and store no start.
void CAIInputManager::OnOrderButton(const SPoint2D& point, bool bPressed, const CVector3* pMinimapPoint)
{
    if (bPressed)
    {
        // A right click while placing gives the placement up and goes back to the build panel.
        if (m_pBuildingPreview != nullptr)
        {
            CancelPlacement();
            // Each obstacle gets its plain white tint back and its reference is released. This has
            // to be done before RemoveAll forgets the pointers.
            for (int i = 0; i < m_aPlaceObstacles.GetSize(); ++i)
            {
                CEntity* pObstacle = m_aPlaceObstacles[i];
                if (CModel* pModel = pObstacle->GetCurrentModel())
                    pModel->m_vTint = CVector3(1.0f, 1.0f, 1.0f);
                pObstacle->Release();
            }
            m_aPlaceObstacles.RemoveAll();
            GetCommandInputHost().OpenBuildPanel();
            return;
        }
        // A target left from an earlier press is released first, or its reference would be lost
        // when the pointer is overwritten.
        ReleaseRef(m_pDragTarget);
        m_pDragTarget = nullptr;
        m_nDragTargetPart = -1;
        // The rally point is set on the press; the matching release only removes the marker and
        // ends the command.
        if (m_nCommand == COMMAND_RALLY_POINT)
        {
            ApplyRallyPoint();
            return;
        }
        // The minimap gives no height, so it is read from the ground, and no entity is picked: the
        // order goes to the point.
        if (pMinimapPoint != nullptr)
        {
            m_vDragStart = CVector3(pMinimapPoint->x, pMinimapPoint->y,
                                    GroundHeight(pMinimapPoint->x, pMinimapPoint->y));
            return;
        }
        CEntity* pPicked = nullptr;
        int32_t nPart = -1;
        if (!PickAtScreenPoint(point, m_vDragStart, pPicked, nPart))
            return;
        m_pDragTarget = pPicked;
        // Held until EndOrderDrag, as the entity may be removed from the game while the button is
        // down.
        AddRefTo(m_pDragTarget);
        m_nDragTargetPart = nPart;
        return;
    }

    if (m_nCommand == COMMAND_RALLY_POINT)
    {
        ReleaseRallyPointMarker();
        m_nCommand = NO_COMMAND;
        return;
    }
    // No press has stored a start, so there is no drag to finish.
    if (m_vDragStart.x <= NO_POINT_LIMIT || m_vDragStart.y <= NO_POINT_LIMIT)
        return;
    const double dFrameTime = ReadWorldClock().dAppFrameTime;
    // The current frame's time is taken off first: a drag of 0.27 s in a frame of 0.03 s counts as
    // 0.24 s and still gives the order.
    if (m_bToggleModifier != 0 && m_dDragTime - dFrameTime >= CAMERA_DRAG_SECONDS)
    {
        SOrderRelease{*this}.EndOrderDrag();
        return;
    }
    SOrderRelease release{*this};
    release.GiveOrders(pMinimapPoint);
    // Must follow GiveOrders, which still reads the drag target that is released here.
    release.EndOrderDrag();
    // A camera that follows a unit turns to show where the order goes.
    if (g_pCamera != nullptr)
        g_pCamera->OnPlayerOrder();
}
