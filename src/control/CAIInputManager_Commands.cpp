// The command buttons and keys of the command input: which commands the selection shows and
// allows, the buttons' states, what a button or key does at once, and the placement, rally point
// and upgrade entry points the buttons start.

#include "control/CAIInputManager.h"

#include "core/Random.h"
#include "effects/CFire.h"
#include "players/CAIRivalManager.h"
#include "players/CommandRunner.h"
#include "unitai/CAICinematic.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/EntityDescription.h"
#include "units/EntitySpawn.h"
#include "units/SUnitDescription.h"
#include "units/SUpgradeDescription.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
// Command bits of the masks (bit n is command n).
constexpr uint32_t BIT_BUILD = 1u << 0;
constexpr uint32_t BIT_GO = 1u << 1;
constexpr uint32_t BIT_ATTACK = 1u << 2;
constexpr uint32_t BIT_CURE = 1u << 3;
constexpr uint32_t BIT_ENTER = 1u << 4;
constexpr uint32_t BIT_ABANDON = 1u << 5;
constexpr uint32_t BIT_PATROL = 1u << 6;
constexpr uint32_t BIT_REPAIR = 1u << 7;
constexpr uint32_t BIT_AGGRESSION = 1u << 8;
constexpr uint32_t BIT_HARVEST = 1u << 9;
constexpr uint32_t BIT_DEMOLISH = 1u << 10;
constexpr uint32_t BIT_STOP = 1u << 11;
constexpr uint32_t BIT_RALLY_POINT = 1u << 13;
constexpr uint32_t BIT_PUT_EXPLOSIVE = 1u << 18;
constexpr uint32_t BIT_PUT_LADDER = 1u << 19;
constexpr uint32_t BIT_UNLOAD_FLYING = 1u << 29;
constexpr uint32_t BIT_UNLOAD_WALKING = 1u << 30;
// The shifted one is unsigned because bit 31 is the top bit of the 32-bit mask, where a signed
// shift would reach the sign bit.
constexpr uint32_t BIT_GATE = 1u << 31;

// These numbers have to agree with the bits above, since ExecuteCommand tests 1u << nCommand
// against the mask: command 5 is allowed by BIT_ABANDON, which is 1u << 5.
constexpr int COMMAND_ABANDON = 5;
constexpr int COMMAND_AGGRESSION = 8;
constexpr int COMMAND_DEMOLISH = 10;
constexpr int COMMAND_STOP = 11;
constexpr int COMMAND_GATE = 31;

constexpr int BEHAVIOUR_SIMPLE_STAY = 17;
constexpr int AGGRESSIVE_HOLD = 1;
// The one value that counts as aggressive; the selection tests below treat every other answer of
// GetAggressive as off.
constexpr int AGGRESSIVE_ON = 2;
constexpr int NATION_TESMAR = 2;
constexpr int EVENT_HOLD_POSITION_ON = 18;
constexpr int EVENT_HOLD_POSITION_OFF = 19;

bool IsBuilt(const CEntity* pEntity)
{
    return (pEntity->m_dwEntityFlags & efBUILT) != 0;
}

bool IsBuiltGate(const CEntity* pEntity)
{
    return pEntity->IsGate() && IsBuilt(pEntity);
}

int NationOf(const CEntity* pEntity)
{
    // A type without a description yields nation 0, which matches no nation tested here, so such
    // an entity unloads by air only if it flies.
    const SUnitDescription* pDescription = DescriptionOf(*pEntity);
    return pDescription != nullptr ? pDescription->m_nNational : 0;
}

// Troopers and landing ships that fly, or are Tesmar's, let their troops out by air.
bool UnloadsFlying(const CEntity* pEntity)
{
    return pEntity->IsFlying() || NationOf(pEntity) == NATION_TESMAR;
}

// The building's AI links: the host's record; a client answers from the unit's mirror.
bool HasLinks(CEntity* pEntity)
{
    // On a client this is true for every entity, so in the callers' conditions the questions that
    // follow it decide alone.
    return CEntity::IsNetClient() || pEntity->GetAIInfo() != nullptr;
}

// Someone is aboard to be let out: passengers, a driver or gunners. bAI: the entity has a mind.
bool HasCrewAboard(const CEntity* pEntity, bool bAI)
{
    // bAI stands first so that an entity without a mind is not asked about its crew at all.
    return bAI && (pEntity->HasPassengersOnBoard() || pEntity->HasDriver() || pEntity->GetGunnerCount() > 0);
}

bool HasCrewAboard(const CEntity* pEntity)
{
    return HasCrewAboard(pEntity, pEntity->HasAI());
}

// The entity's own mask of the commands it shows; bOwn: it is the local player's, or every
// entity is under control. The interface asks it of every selected unit every frame: the
// description and each answer of the unit's mind are asked once.
uint32_t OwnMask(CEntity* pEntity, bool bOwn)
{
    const SUnitDescription* pDescription = DescriptionOf(*pEntity);
    // Without a description the class is ucNONE, and the class tests below then decide on that
    // value.
    const int nClass = pDescription != nullptr ? pDescription->m_nUnitClass : ucNONE;
    const bool bAI = pEntity->HasAI();
    uint32_t dwMask = 0;
    if (bOwn)
    {
        if (bAI && pEntity->CanHarvest())
            dwMask = BIT_BUILD | BIT_REPAIR | BIT_HARVEST;
        if (bAI)
        {
            // Exactly one branch applies. A medic, or a worker carrying explosive or a ladder,
            // gets its special command in place of attack; CommonSelectionState makes up for this
            // when other selected units can attack.
            if (nClass == ucMEDIC)
                dwMask |= BIT_CURE | BIT_STOP;
            else if (nClass == ucWORKER && pEntity->HasExplosive())
                dwMask |= BIT_STOP | BIT_PUT_EXPLOSIVE;
            else if (nClass == ucWORKER && pEntity->HasLadder())
                dwMask |= BIT_STOP | BIT_PUT_LADDER;
            else
                dwMask |= BIT_ATTACK | BIT_STOP;
        }
        if (bAI && pEntity->CanMove())
        {
            // The range test relies on the order of the unit class values: a class inserted
            // between ucRAM and ucTROOPER would lose the enter command too. Artillery and this
            // range get aggression without enter, and a landing ship may enter only while it
            // flies.
            if (nClass == ucARTILLERY || (nClass >= ucRAM && nClass <= ucTROOPER))
                dwMask |= BIT_AGGRESSION;
            else if (nClass == ucLANDINGSHIP)
                dwMask |= pEntity->IsFlying() ? BIT_ENTER | BIT_AGGRESSION : BIT_AGGRESSION;
            else
                dwMask |= BIT_ENTER | BIT_AGGRESSION;
            dwMask |= BIT_GO | BIT_PATROL | BIT_STOP;
        }
        // IsBuiltGate with the description at hand.
        if (pDescription != nullptr && pDescription->m_fGateWide > 0.0f && IsBuilt(pEntity))
            dwMask |= BIT_GATE;
    }
    // From here on bOwn no longer matters, so a hidden entity that the player cannot command still
    // contributes these bits to the common mask.
    if (IsBuildingClass(nClass) && nClass != ucWALLTOWER)
    {
        dwMask |= BIT_DEMOLISH;
        if (pEntity->HasRallyPoint())
            dwMask |= BIT_RALLY_POINT;
    }
    // This is the broad answer, whether abandoning makes sense for such an entity.
    // GetAvailableCommands later clears the bit when nobody is inside; a factory without workers
    // or anyone else in it has the bit here and loses it there.
    if (HasCrewAboard(pEntity, bAI) ||
        (HasLinks(pEntity) && (pEntity->HasOccupant() || pEntity->IsFactory())) ||
        (nClass >= ucBARRACK_KEEPER && nClass <= ucBARRACK_MOBIL_SHOOTER))
        dwMask |= BIT_ABANDON;
    // One of the two unload bits is set, not both, so a selection mixing flying and walking
    // transports shares neither after the masks are combined.
    if (bAI && (nClass == ucTROOPER || nClass == ucLANDINGSHIP))
        dwMask |= UnloadsFlying(pEntity) ? BIT_UNLOAD_FLYING : BIT_UNLOAD_WALKING;
    return dwMask;
}

// The command a unit's present behaviour carries out, or -1 when none applies.
int CommandOfBehaviour(const CEntity* pUnit)
{
    // The results are command numbers, the same as the bit positions above: behaviour 26 gives 6,
    // which is BIT_PATROL, and behaviour 60 gives 19, which is BIT_PUT_LADDER.
    // GetCommonBehaviourCommand shifts by them.
    switch (pUnit->GetBehaviour())
    {
    case 0:
    case 19:
    case 24:
        return 2;
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 34:
    case 36:
    case 40:
    case 42:
    case 43:
    case 46:
    case 48:
    case 50:
    case 52:
    case 54:
    case 59:
        return 4;
    case 18:
    case 35:
    case 37:
    case 38:
    case 41:
    case 47:
    case 49:
    case 51:
    case 53:
        return 1;
    case 20:
        return 3;
    case 26:
        return 6;
    case 27:
        return 9;
    case 28:
        return 7;
    case 29:
        return 0;
    case 44:
    case 45:
        return 18;
    case 60:
        return 19;
    case 10:
    case 55:
        // The same behaviour belongs to either unload button, so the unit itself has to be asked,
        // by the same test that OwnMask uses to choose the button.
        return UnloadsFlying(pUnit) ? 29 : 30;
    default:
        return -1;
    }
}

// Gives up a held reference. An entity the world has already removed is not destroyed a second
// time, but its reference is still released. The pointer is passed by reference and cleared, so a
// repeated call does nothing.
void DestroyAndRelease(CEntity*& pEntity)
{
    if (pEntity == nullptr)
        return;
    if (!pEntity->IsRemoved())
        pEntity->Destroy();
    pEntity->Release();
    pEntity = nullptr;
}

// The entities of the selection, copied: the commands below may change the selection.
std::vector<CEntity*> SelectionCopy(const CEntityVector& selection)
{
    // Plain pointers are copied and no references are taken, so the copy is meant for one loop and
    // must not be stored.
    return std::vector<CEntity*>(selection.m_aEntities.begin(), selection.m_aEntities.end());
}

CUnitDescriptionManager* UnitTable()
{
    return g_GameTables.m_pUnitDescriptions;
}

// An entity the command buttons count: the local player's (or any, under control-all), or a
// hidden one.
bool TakesPart(const CAIInputManager& input, const CEntity* pEntity)
{
    return input.IsCommandable(pEntity) || (pEntity->m_dwEntityFlags & efHIDDEN) != 0;
}
} // namespace

uint32_t CAIInputManager::CommonSelectionState() const
{
    // Starts with all bits set because each entity's mask is combined by AND; the loop can only
    // clear bits.
    uint32_t dwMask = ~0u;
    bool bAny = false, bAttack = false;
    for (CEntity* pEntity : m_Selection.m_aEntities)
    {
        if (!TakesPart(*this, pEntity))
            continue;
        // A hidden entity that is not commandable is asked with bOwn false. Its mask then lacks
        // go, stop, patrol and the other orders, and the AND removes them for the whole selection.
        const uint32_t dwOwn = OwnMask(pEntity, IsCommandable(pEntity));
        dwMask &= dwOwn;
        bAttack |= (dwOwn & BIT_ATTACK) != 0;
        bAny = true;
    }
    // Without this test a selection in which nobody takes part would return the untouched mask and
    // show every command.
    if (!bAny)
        return 0;
    // Attack is offered as soon as one entity has it. A medic with cure and stop (0x808) and a
    // fighter with attack and stop (0x804) share 0x800, and the result is 0x804.
    return bAttack ? dwMask | BIT_ATTACK : dwMask;
}

uint32_t CAIInputManager::GetAvailableCommands() const
{
    // The overload with a parameter lets a caller that already holds the common state avoid
    // computing it a second time.
    return GetAvailableCommands(CommonSelectionState());
}

uint32_t CAIInputManager::GetAvailableCommands(uint32_t dwCommonState) const
{
    // Narrows the shown commands to those that can be used now. Bits are only cleared from here
    // on, so nothing missing from the common state can become available.
    uint32_t dwMask = dwCommonState;
    bool bAbandon = false, bFlying = false, bWalking = false;
    for (CEntity* pEntity : m_Selection.m_aEntities)
    {
        if (!TakesPart(*this, pEntity))
            continue;
        // One entity with somebody inside is enough for the whole selection. A visitor counts here
        // although OwnMask does not ask about visitors, and a factory counts only when it has
        // workers.
        if (HasCrewAboard(pEntity) ||
            (HasLinks(pEntity) && (pEntity->HasOccupant() || pEntity->HasVisitor() ||
                                   (pEntity->IsFactory() && pEntity->HasFactoryWorkers()))))
            bAbandon = true;
        const int nClass = pEntity->GetUnitClass();
        // Unloading needs passengers and somebody to drive, unless the transport has no driver's
        // place at all.
        if ((nClass == ucTROOPER || nClass == ucLANDINGSHIP) && pEntity->HasPassengersOnBoard() &&
            (pEntity->HasDriver() || !pEntity->HasDriverPlace()))
        {
            if (UnloadsFlying(pEntity))
                bFlying = true;
            else
                bWalking = true;
        }
    }
    if (!bAbandon)
        dwMask &= ~BIT_ABANDON;
    // The unload bits need two things: every entity taking part has the bit in its own mask, and
    // at least one transport is ready to unload that way. Two walking troopers with one of them
    // empty keep the command.
    if (!bFlying)
        dwMask &= ~BIT_UNLOAD_FLYING;
    if (!bWalking)
        dwMask &= ~BIT_UNLOAD_WALKING;
    return dwMask;
}

uint32_t CAIInputManager::GetCommandButtonState() const
{
    // Gates and aggression show the state of the selected entities, while the bits added below
    // show what the player is in the middle of ordering. Both kinds can be lit together.
    uint32_t dwState = AreSelectedGatesOpen() ? BIT_GATE : 0;
    if (IsSelectionAggressive())
        dwState |= BIT_AGGRESSION;
    // While a building is being placed the build button is lit in place of the armed command,
    // whatever m_nCommand holds.
    if (m_pBuildingPreview != nullptr)
        return dwState | BIT_BUILD;
    // The range test keeps a negative number out of the shift and leaves NO_COMMAND without a lit
    // button. An armed command 6 gives 0x40.
    if (m_nCommand >= 0 && m_nCommand < NO_COMMAND)
        dwState |= 1u << m_nCommand;
    return dwState;
}

uint32_t CAIInputManager::GetMixedAggressiveState() const
{
    return IsSelectionMixedAggressive() ? BIT_AGGRESSION : 0;
}

uint32_t CAIInputManager::GetCommonBehaviourCommand() const
{
    // Stays -1 until the first unit with a mind has answered, which is how the loop tells a first
    // answer from a disagreement.
    int nCommon = -1;
    for (CEntity* pEntity : m_Selection.m_aEntities)
    {
        if (!pEntity->HasAI())
            continue;
        const int nCommand = CommandOfBehaviour(pEntity);
        // A single unit whose behaviour matches no command, or a second unit doing something else,
        // ends the search with no button lit. Entities without a mind are passed over and do not
        // spoil the agreement.
        if (nCommand < 0 || (nCommon >= 0 && nCommand != nCommon))
            return 0;
        nCommon = nCommand;
    }
    return nCommon >= 0 ? 1u << nCommon : 0;
}

bool CAIInputManager::IsSelectionAggressive() const
{
    // An empty selection would otherwise pass the loop and count as aggressive.
    if (m_Selection.GetSize() == 0)
        return false;
    // Every entity must have a mind, be set to aggressive and be able to move; one building in the
    // selection is enough to make the answer false.
    for (CEntity* pEntity : m_Selection.m_aEntities)
        if (!pEntity->HasAI() || pEntity->GetAggressive() != AGGRESSIVE_ON || !pEntity->CanMove())
            return false;
    return true;
}

bool CAIInputManager::IsSelectionMixedAggressive() const
{
    // Entities without a mind are skipped here, whereas IsSelectionAggressive answers false for
    // them. A selection can therefore be neither aggressive nor mixed.
    bool bOn = false, bOff = false;
    for (CEntity* pEntity : m_Selection.m_aEntities)
        if (pEntity->HasAI())
            (pEntity->GetAggressive() == AGGRESSIVE_ON ? bOn : bOff) = true;
    return bOn && bOff;
}

bool CAIInputManager::AreSelectedGatesOpen() const
{
    if (m_Selection.GetSize() == 0)
        return false;
    // One entity that is not a finished gate makes the answer false, even if all the gates beside
    // it are open.
    for (CEntity* pEntity : m_Selection.m_aEntities)
        if (!IsBuiltGate(pEntity) || !pEntity->IsGateOpen())
            return false;
    return true;
}

bool CAIInputManager::CanSelectionHarvest() const
{
    bool bAnyAI = false;
    for (CEntity* pEntity : m_Selection.m_aEntities)
    {
        if (pEntity->CanHarvest())
            return true;
        bAnyAI |= pEntity->HasAI();
    }
    // With nobody able to harvest, the answer is still true if no selected entity has a mind,
    // which includes the empty selection.
    return !bAnyAI;
}

void CAIInputManager::ExecuteCommand(int nCommand)
{
    // The range is tested before the shift so that the shift count is never negative. A refused
    // command returns here and leaves the armed command and m_nSpell as they were.
    if (nCommand < 0 || nCommand >= NO_COMMAND || (GetAvailableCommands() & (1u << nCommand)) == 0)
        return;
    switch (nCommand)
    {
    case COMMAND_ABANDON:
        for (CEntity* pEntity : SelectionCopy(m_Selection))
            PostAbandon(pEntity);
        break;
    case COMMAND_AGGRESSION:
    {
        // Read once before the loop, so that all units get the same setting. A mixed selection
        // counts as not aggressive, and therefore the first press makes every unit aggressive and
        // the next one makes them hold.
        const bool bAggressive = IsSelectionAggressive();
        for (CEntity* pEntity : SelectionCopy(m_Selection))
            if (pEntity->HasAI())
                PostAggressive(pEntity, bAggressive ? AGGRESSIVE_HOLD : AGGRESSIVE_ON);
        PlayReaction(m_Selection, bAggressive ? EVENT_HOLD_POSITION_ON : EVENT_HOLD_POSITION_OFF);
        break;
    }
    case COMMAND_DEMOLISH:
        for (CEntity* pEntity : SelectionCopy(m_Selection))
            if (IsBuildingClass(pEntity->GetUnitClass()))
            {
                // The selection may hold other entities besides buildings; those are neither
                // demolished nor deselected.
                PostDemolish(pEntity);
                Deselect(pEntity);
            }
        break;
    case COMMAND_STOP:
        // Stop also drops what the player had begun to place or mark, and below it disarms the
        // command, so the next click does not carry on with an order that was stopped.
        CancelPlacement();
        ReleaseRallyPointMarker();
        for (CEntity* pEntity : SelectionCopy(m_Selection))
            if (pEntity->HasAI())
                PostBehaviour(pEntity, BEHAVIOUR_SIMPLE_STAY, m_bAddModifier != 0);
        m_nCommand = NO_COMMAND;
        break;
    case COMMAND_RALLY_POINT:
        // Arms the rally point only for a single commandable entity that has one. Otherwise
        // nothing changes here except the spell, cleared after the switch.
        if (m_Selection.GetSize() == 1 && m_Selection.GetAt(0)->HasRallyPoint() &&
            IsCommandable(m_Selection.GetAt(0)))
            m_nCommand = COMMAND_RALLY_POINT;
        break;
    case COMMAND_GATE:
    {
        // Gates are closed only when everything selected is an open, built gate. With one open and
        // one closed the value is false, so both are told to open.
        const bool bOpen = AreSelectedGatesOpen();
        for (CEntity* pEntity : SelectionCopy(m_Selection))
            if (IsBuiltGate(pEntity))
                PostOpenGate(pEntity, !bOpen);
        break;
    }
    default:
        // The remaining commands post nothing here. The old placement and marker are cleared
        // first, and the command is then just armed in m_nCommand.
        CancelPlacement();
        ReleaseRallyPointMarker();
        m_nCommand = nCommand;
        break;
    }
    // Reached by every accepted command, so a chosen spell and a newly pressed command do not stay
    // active side by side.
    m_nSpell = -1;
}

void CAIInputManager::CancelPlacement()
{
    // The fires have to go first, because the next call clears the pointer through which they are
    // reached. Each step of this method accepts null pointers and empty lists, so it may be called
    // when nothing is being placed.
    if (m_pBuildingPreview != nullptr)
        m_pBuildingPreview->RemoveAttachedFires(true);
    DestroyAndRelease(m_pBuildingPreview);
    m_bPlacePressed = m_bPlaceValid = m_bPlaceAffordable = m_bHeadingLocked = 0;
    // These entities are destroyed and dropped from their lists without a Release by hand, unlike
    // the CFire markers further down, for which this code gives up one reference each.
    for (CEntityVector* pList : {&m_WallPiecePreviews, &m_DirectionMarkers})
    {
        for (int i = 0; i < pList->GetSize(); ++i)
            if (!pList->GetAt(i)->IsRemoved())
                pList->GetAt(i)->Destroy();
        pList->RemoveAll();
    }
    if (m_pPlaceEffect != nullptr)
    {
        if (!m_pPlaceEffect->IsRemoved())
            m_pPlaceEffect->Destroy();
        m_pPlaceEffect->Release();
        m_pPlaceEffect = nullptr;
    }
    for (CDynArray<CFire*>* pList : {&m_aObstacleMarkers, &m_aGridNodeMarkers})
    {
        for (int i = 0; i < pList->GetSize(); ++i)
        {
            CFire* pMarker = (*pList)[i];
            if (!pMarker->IsRemoved())
                pMarker->Destroy();
            pMarker->Release();
        }
        pList->RemoveAll();
    }
    // The array may not exist yet, and single entries may be null. The entries are cleared while
    // the array itself is kept.
    if (m_apWalkMarkers != nullptr)
        for (int i = 0; i < WALK_MARKERS; ++i)
            DestroyAndRelease(m_apWalkMarkers[i]);
}

void CAIInputManager::ApplyRallyPoint()
{
    if (m_Selection.GetSize() == 1 && m_pRallyPointMarker != nullptr)
    {
        CEntity* pEntity = m_Selection.GetAt(0);
        // The owner is compared with the local player directly, a narrower test than
        // IsCommandable, which was used when the command was armed.
        if (pEntity->HasRallyPoint() && pEntity->m_nOwner == m_nPlayer)
        {
            // v refers into the marker, so the position must be posted before the marker is
            // released below.
            const CVector3& v = m_pRallyPointMarker->m_vOrigin;
            PostRallyPoint(pEntity, v.x, v.y, v.z);
        }
    }
    // Marker and command are cleared even when nothing was posted, so an attempt that fails does
    // not leave the rally point command armed.
    ReleaseRallyPointMarker();
    m_nCommand = NO_COMMAND;
}

void CAIInputManager::ReleaseRallyPointMarker()
{
    DestroyAndRelease(m_pRallyPointMarker);
}

void CAIInputManager::StartBuildingPlacement(int nUnitType)
{
    // Comes before the type is looked up, so a request for an unknown type still ends the
    // placement in progress.
    CancelPlacement();
    CUnitDescriptionManager* pTable = UnitTable();
    const SUnitDescription* pType = pTable != nullptr ? pTable->GetDescription(nUnitType) : nullptr;
    if (pType == nullptr)
        return;
    // A wall piece is placed as its wall's tower: the first type that names this one its tower.
    if (pType->m_nWall >= 0)
        for (int i = 0; i < pTable->GetCount(); ++i)
        {
            const SUnitDescription* pOther = pTable->GetDescription(i);
            if (pOther != nullptr && pOther->m_nWallTower == nUnitType)
            {
                // If type 7 names the requested type 12 as its tower, 12 becomes 7 here. Without
                // such a type the number stays as it was requested.
                nUnitType = i;
                break;
            }
        }
    // The first heading is the game's draw; whatever the preview's making draws is the player's
    // drawing, and so are the effects it shows.
    const float fHeading = static_cast<float>(NextRandom()) / 32768.0f * 6.2831853f;
    // A draw of 16384 gives 16384 / 32768 * 6.2831853, about 3.14, which is half a turn.
    CMatrix3 mOrientation;
    mOrientation.SetRotationZ(fHeading);
    // Works until the end of the function. It must stand after the heading's draw, which belongs
    // to the game, and before the spawn, whose draws do not.
    const CDrawingRandomScope drawing;
    CEntity* pPreview = SpawnEntity(nUnitType, 0, CVector3(-1000.0f, -1000.0f, -1000.0f), mOrientation, -1,
                                    true, true, false, true, false, false);
    m_fPreviewAngle = fHeading;
    m_vRotateCursor = SPoint2D{-1.0f, -1.0f};
    if (pPreview == nullptr)
        return;
    m_pBuildingPreview = pPreview;
    // This reference is the one that CancelPlacement gives back through DestroyAndRelease.
    pPreview->AddRef();
    pTable->LearnBuildingRadius(*pPreview);
    // For a preview with a mind that cannot move, the effects of the fire sector are started, one
    // for each event code in the range, both ends included.
    if (pPreview->HasAI() && !pPreview->CanMove())
        for (uint32_t nCode = CEntity::EVENT_FIRE_SECTOR_MIN_RANGE;
             nCode <= CEntity::EVENT_FIRE_SECTOR_SECOND_ANGLE; ++nCode)
            pPreview->StartEventEffects(nCode, 0, nullptr, nullptr);
    // Runs after the effects have been started, so that CFire children they add to the preview are
    // flagged as well.
    for (CAgent* pChild : pPreview->m_aChildren)
        if (CFire* pMarker = dynamic_cast<CFire*>(pChild))
            pMarker->m_dwFlags |= tfDRAWING_ONLY;
}

void CAIInputManager::StartUpgrade(const char* pszName)
{
    const CUnitDescriptionManager* pTable = UnitTable();
    if (m_Selection.GetSize() != 1 || pTable == nullptr || pszName == nullptr)
        return;
    CEntity* pEntity = m_Selection.GetAt(0);
    const int nUpgrade = pTable->GetUpgradeIndex(pszName);
    // An unknown name gives a negative index and leaves the set null, so nothing is posted. The
    // upgrade must also be listed for the entity's own type, not just exist in the table.
    const SUpgradeSet* pSet = nUpgrade >= 0 ? pTable->GetUpgradeSet(pEntity->m_nType) : nullptr;
    if (pSet != nullptr && pSet->FindUpgrade(nUpgrade) != nullptr)
        PostStartUpgrade(pEntity, nUpgrade);
}

int CAIInputManager::CountOwnUnitsLike(int nUnitType) const
{
    const CUnitDescriptionManager* pTable = UnitTable();
    const SUnitDescription* pType = pTable != nullptr ? pTable->GetDescription(nUnitType) : nullptr;
    CAIRivalManager* pRivals = g_pWorld != nullptr ? g_pWorld->m_pAIRivalManager : nullptr;
    if (pType == nullptr || pRivals == nullptr)
        return 0;
    const int nClass = pTable->DeriveUnitClassOf(nUnitType, g_GameTables.m_pAIDescriptions);
    // Pieces and towers of one wall share a family number. A type with m_nWall 4 gets family 4,
    // and the loop below then counts every unit whose m_nWall or m_nWallTower is 4.
    const int nFamily = pType->m_nWall >= 0 ? pType->m_nWall : pType->m_nWallTower;
    CGeneralProxy& proxy = pRivals->GetGeneralProxy();
    // A type that belongs to no wall is counted by its class alone, so other types of the same
    // class are included.
    if (nFamily < 0)
        return proxy.CountEntitiesOfClass(m_nPlayer, nClass, -1);
    std::vector<CEntity*> aEntities;
    proxy.GetEntitiesOfClass(m_nPlayer, nClass, aEntities);
    int nCount = 0;
    for (CEntity* pEntity : aEntities)
    {
        const SUnitDescription* pOther = DescriptionOf(*pEntity);
        if (pOther != nullptr && (pOther->m_nWall == nFamily || pOther->m_nWallTower == nFamily))
            ++nCount;
    }
    return nCount;
}

void CAIInputManager::SwitchWeaponOfSelection(const char* pszText)
{
    char szName[256] = {};
    int nOn = 0;
    // The width 255 leaves room for the closing zero in szName. The name ends at the first blank,
    // and both parts must be read: "Bow 1" switches Bow on, while "Bow" alone does nothing.
    if (pszText == nullptr || std::sscanf(pszText, "%255s %d", szName, &nOn) != 2)
        return;
    for (CEntity* pEntity : SelectionCopy(m_Selection))
        if (CAICinematic* pAI = pEntity->GetAI())
            pAI->EnableForce(szName, nOn != 0);
}
