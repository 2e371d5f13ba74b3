// The unit's description, geometry, crew, ownership and production queries. Where the host and a
// network client answer differently, the host path reads the unit's own parts and the client path
// its mirrors (SClientAIInfo, SClientHealth).

#include "units/CEntity.h"

#include "core/CMatrix4.h"
#include "core/SBoundingBox.h"
#include "render/CModel.h"
#include "units/BehaviourCodes.h"
#include "units/CAIDescriptionManager.h"
#include "units/CAIInfo.h"
#include "units/CCradle.h"
#include "units/CUnitDescriptionManager.h"
#include "units/EntityDescription.h"
#include "units/IUnitBrain.h"
#include "units/SClientAIInfo.h"
#include "units/SNavPoint.h"
#include "units/SUnitDescription.h"
#include "units/SUpgradeDescription.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"

#include <cmath>

namespace
{
// The range test leans on the order of the class codes: a code placed between ucRAM and
// ucLANDINGSHIP counts as a machine at once, and IsLivingUnit() then stops calling it living.
// ucARTILLERY is tested apart from the range.
bool IsMachineClass(int nClass)
{
    return nClass == ucARTILLERY || (nClass >= ucRAM && nClass <= ucLANDINGSHIP);
}

// The pair of entrance bones a behaviour uses (the bones of its door letters), first tried first;
// false for a behaviour that enters nothing.
bool GetEntranceBones(int nBehaviour, int& nFirst, int& nSecond)
{
    // These behaviours are turned away before their door letters are looked at. On false the two
    // outputs stay as the caller set them.
    if (Behaviours::GetLeftState(nBehaviour) >= 0 || nBehaviour == tubOUT_BIRTHHOUSE)
        return false;
    const Behaviours::SDoorLetters letters = Behaviours::GetDoorLetters(nBehaviour);
    // Only the first letter decides. The second may still be 0, and it is handed on as it is.
    if (letters.m_cFirst == 0)
        return false;
    // The letter's character code is itself the bone number that GetBonePosition() takes.
    nFirst = letters.m_cFirst;
    nSecond = letters.m_cSecond;
    return true;
}
} // namespace

// ---- Description queries ----

int CEntity::GetUnitClass() const
{
    const SUnitDescription* pDescription = DescriptionOf(*this);
    return pDescription != nullptr ? pDescription->m_nUnitClass : ucNONE;
}

bool CEntity::IsBuilding() const
{
    return IsBuildingClass(GetUnitClass());
}

bool CEntity::IsGate() const
{
    const SUnitDescription* pDescription = DescriptionOf(*this);
    // A width of exactly 0 means no gate. OpenFortressGate() makes the same test before it moves
    // anything, so the two must agree.
    return pDescription != nullptr && pDescription->m_fGateWide > 0.0f;
}

bool CEntity::UsesAmmo() const
{
    const SUnitDescription* pDescription = DescriptionOf(*this);
    // Only -1 stands for a unit without ammunition; a force of 0 still counts as using it.
    // IsSelectableBy() reads the same mark.
    return pDescription != nullptr && pDescription->m_Ammo.m_nForce != -1;
}

bool CEntity::IsPredatorLair() const
{
    const SUnitDescription* pDescription = DescriptionOf(*this);
    return pDescription != nullptr && pDescription->m_bProducesPredator;
}

bool CEntity::IsWorkPlacePresent() const
{
    const SUnitDescription* pDescription = DescriptionOf(*this);
    return pDescription != nullptr && pDescription->m_bWorkPlacePresent != 0;
}

int CEntity::GetResourcesStorage() const
{
    const SUnitDescription* pDescription = DescriptionOf(*this);
    return pDescription != nullptr ? pDescription->m_nResourcesStorage : rtNONE;
}

bool CEntity::IsAllStorage() const
{
    const SUnitDescription* pDescription = DescriptionOf(*this);
    return pDescription != nullptr && pDescription->m_bAllStorage != 0;
}

bool CEntity::IsLivingUnit() const
{
    const int nClass = GetUnitClass();
    // Living is what remains once buildings and machines are taken out, so a new unit class counts
    // as living until one of the two tests knows it.
    return !IsBuildingClass(nClass) && !IsMachineClass(nClass);
}

bool CEntity::SkipsCollision() const
{
    const SUnitDescription* pDescription = DescriptionOf(*this);
    // A hidden entity skips collision whatever its description says, and even when it has none.
    return (pDescription != nullptr && pDescription->m_bAISkipCollision != 0) ||
           (m_dwEntityFlags & efHIDDEN) != 0;
}

// This entity is the place and pUnit the one who would change. The unit needs an AI, and its type
// name must equal one of the two names in the place's description; a null pUnit gives false.
bool CEntity::CanChangeProfessionAt(const CEntity* pUnit) const
{
    const SUnitDescription* pDescription = DescriptionOf(*this);
    const SUnitDescription* pUnitDescription = pUnit != nullptr ? pUnit->GetDescription() : nullptr;
    if (pDescription == nullptr || pDescription->m_pChangeProfession == nullptr ||
        pUnitDescription == nullptr || !pUnit->HasAI())
        return false;
    const CStr& strType = pUnitDescription->m_strType;
    return strType == pDescription->m_pChangeProfession->m_strChangeProfession1 ||
           strType == pDescription->m_pChangeProfession->m_strChangeProfession2;
}

bool CEntity::IsFreeStanding() const
{
    return (m_dwFlags & tfSHADOW_CASTER) == 0 && m_pParent == nullptr;
}

// ---- Geometry queries ----

float CEntity::GetHalfWidth() const
{
    // The sign of an extent does not matter and the height is left out: extents of -2 and 1.5 give
    // 2.
    return std::fmax(std::fabs(m_vExtents.x), std::fabs(m_vExtents.y));
}

float CEntity::GetModelRadius() const
{
    CModel* pModel = GetCurrentModel();
    if (pModel == nullptr)
        return 0.0f;
    SBoundingBox box;
    pModel->ComputeBoundingBox(box);
    // Half the box's size along y alone, so y from -1.5 to 2.5 gives 2. A box whose minimum lies
    // above its maximum holds nothing and gives 0 instead of a negative radius.
    return box.m_vMin.y > box.m_vMax.y ? 0.0f : (box.m_vMax.y - box.m_vMin.y) * 0.5f;
}

// Rows 0 to 2 take the orientation and row 3 the origin, the layout in which SplitMatrix() takes a
// bone's matrix apart. The last column of 0, 0, 0, 1 makes it a plain placement without
// projection. It cannot fail.
bool CEntity::GetMatrix(CMatrix4& mOut) const
{
    for (int i = 0; i < 3; ++i)
    {
        const CVector3 vRow = m_mOrientation.GetRow(i);
        mOut.m[i][0] = vRow.x;
        mOut.m[i][1] = vRow.y;
        mOut.m[i][2] = vRow.z;
        mOut.m[i][3] = 0.0f;
    }
    mOut.m[3][0] = m_vOrigin.x;
    mOut.m[3][1] = m_vOrigin.y;
    mOut.m[3][2] = m_vOrigin.z;
    mOut.m[3][3] = 1.0f;
    return true;
}

CVector3 CEntity::GetAIPosition() const
{
    // The AI's own position counts only on the host. A client, or an entity without a brain,
    // answers with m_vPosition, which is a different field from the m_vOrigin used by GetMatrix()
    // and GetEntrancePoint().
    return m_pBrain != nullptr && !IsNetClient() ? m_pBrain->GetPosition() : m_vPosition;
}

void CEntity::GetDestination(SNavPoint& point) const
{
    const CVector3 vPlace = GetAIPosition();
    // Resetting the whole point first keeps an owner or surface from the caller's earlier use from
    // staying beside the new coordinates.
    point = SNavPoint{};
    point.x = vPlace.x;
    point.y = vPlace.y;
    point.z = vPlace.z;
}

CVector3 CEntity::GetAITargetPoint() const
{
    return CVector3(0.0f, 0.0f, 0.0f);
}

float CEntity::GetAltitude() const
{
    // The height above the ground the unit AI keeps; a network client has no such figure.
    return m_pBrain != nullptr && !IsNetClient() ? m_pBrain->GetHeightToGo() : 0.0f;
}

// The place starts as the unit's origin and stays there for a behaviour that enters nothing.
// Otherwise the first bone is tried, the second only if the first is not found, and the point is
// moved out from the bone along row 0 of its orientation. With neither bone found, the translation
// row of GetMatrix() brings it back to the origin.
SNavPoint CEntity::GetEntrancePoint(int nBehaviour)
{
    SNavPoint point;
    CVector3 vPlace = m_vOrigin;
    int nFirst = 0, nSecond = 0;
    if (GetEntranceBones(nBehaviour, nFirst, nSecond))
    {
        CVector3 vBone;
        CMatrix3 mBone;
        // Two diameters out along the bone's forward axis: the door, not the doorstep.
        if (GetBonePosition(nFirst, vBone, mBone) || GetBonePosition(nSecond, vBone, mBone))
            vPlace = vBone + mBone.GetRow(0) * GetDiameter();
        else
        {
            CMatrix4 mPlace;
            GetMatrix(mPlace);
            vPlace = CVector3(mPlace.m[3][0], mPlace.m[3][1], mPlace.m[3][2]);
        }
    }
    point.x = vPlace.x;
    point.y = vPlace.y;
    point.z = vPlace.z;
    return point;
}

// ---- Crew queries ----

bool CEntity::IsAnimal() const
{
    // An animal belongs to nobody: once a player owns it, this answers false whatever its kind. A
    // client gets false for every entity.
    if (IsNetClient() || m_pBrain == nullptr || m_nOwner >= 0)
        return false;
    const SAIDescription* pAI = m_pBrain->GetAIDescription();
    return pAI != nullptr && (pAI->m_nAnimalKind == akPREDATOR || pAI->m_nAnimalKind == akHERBIVORE);
}

// Unmanned means that there are places and all of them are empty. A unit without any place is
// therefore not unmanned, nor is one that is dead, a preview or not yet built.
bool CEntity::IsUnmanned()
{
    if ((m_dwEntityFlags & (efDEAD | efPREVIEW)) != 0 || (m_dwEntityFlags & efBUILT) == 0)
        return false;
    // Every scan asks this of each entity it meets, and most are soldiers with neither a work place
    // nor crew places: the places are looked up once, before the AI.
    const bool bWorkPlace = IsWorkPlacePresent();
    const bool bDriverPlace = HasDriverPlace();
    const bool bGunnerPlaces = HasGunnerPlaces();
    if (!bWorkPlace && !((bDriverPlace || bGunnerPlaces) && HasAI()))
        return false;
    if (bWorkPlace && HasOccupant())
        return false;
    if (bDriverPlace && HasDriver())
        return false;
    // One gunner is enough to end the unmanned state, while HasRequiredCrew() wants
    // IsCrewComplete(). A unit with gunner places only, partly filled, is thus neither unmanned
    // nor operational with its crew.
    return !(bGunnerPlaces && GetGunnerCount() > 0);
}

bool CEntity::IsOperational(bool bCrew)
{
    if ((m_dwEntityFlags & (efDEAD | efPREVIEW)) != 0 || (m_dwEntityFlags & efBUILT) == 0)
        return false;
    // With bCrew false, a unit that stands finished and alive is operational even when nobody is
    // in it.
    return !bCrew || HasRequiredCrew();
}

// Same rules as IsOperational(true), for a caller that already knows whether there is a work
// place. On the host that answer is taken as given: passing false for a unit that has one skips
// the occupant test. A change to HasRequiredCrew() has to be made here too.
bool CEntity::IsOperationalWithCrew(bool bWorkPlacePresent)
{
    if ((m_dwEntityFlags & (efDEAD | efPREVIEW)) != 0 || (m_dwEntityFlags & efBUILT) == 0)
        return false;
    if (bWorkPlacePresent && !HasOccupant())
        return false;
    if (IsNetClient())
        return HasRequiredCrew();
    // The host's answers of HasAI, HasDriverPlace and HasGunnerPlaces, each brain asked directly.
    if (m_pBrain == nullptr)
        return true;
    // A driver place settles the answer alone; the gunners of such a unit are not asked about.
    // HasRequiredCrew() keeps the same order.
    if (m_pBrain->HasDriverPlace())
        return m_pBrain->HasDriver();
    if (m_pBrain->HasGunnerPlaces())
        return m_pBrain->IsCrewComplete();
    return true;
}

bool CEntity::HasRequiredCrew()
{
    // The work place comes before the AI test because an entity without an AI may still need an
    // occupant; the other way round, it would pass as fully crewed while empty.
    if (IsWorkPlacePresent() && !HasOccupant())
        return false;
    if (!HasAI())
        return true;
    if (HasDriverPlace())
        return HasDriver();
    if (HasGunnerPlaces())
        return IsCrewComplete();
    return true;
}

// ---- Ownership, visibility and command queries ----

bool CEntity::IsOwnedByHuman() const
{
    const CWorld* pWorld = g_pWorld;
    // Where there is no rival manager to ask about, and on every client, the answer is true. Past
    // this line only the local player's own units count.
    if (IsNetClient() || pWorld == nullptr || pWorld->m_pAIRivalManager == nullptr)
        return true;
    return m_nOwner == pWorld->GetHost()->GetLocalPlayer();
}

bool CEntity::IsHiddenFromLocalPlayer() const
{
    const CWorld* pWorld = g_pWorld;
    if ((m_dwEntityFlags & efHIDDEN) == 0 || pWorld == nullptr || pWorld->m_pAIRivalManager == nullptr)
        return false;
    // A hidden unit that has lost its owner is judged by its last one, so it does not vanish for
    // the player who had it.
    const int nOwner = m_nOwner < 0 ? m_nLastOwner : m_nOwner;
    return nOwner != pWorld->GetHost()->GetLocalPlayer();
}

namespace
{
// IsSelectable of an entity that is not a network client's mirror with a mind, whose description
// is known and whose building kind is given.
bool IsSelectableBy(const CEntity& entity, const SUnitDescription& description, bool bBuilding)
{
    // Only a non-building that is neither marked selectable nor uses ammunition has to earn it, by
    // being alive and having resources left or an AI. The dead flag is looked at in this branch
    // alone, so dead buildings and dead units with ammunition pass it.
    if (!bBuilding && description.m_bSelectable == 0 && description.m_Ammo.m_nForce == -1)
    {
        if ((entity.m_wResourceQuantity == 0 && !entity.HasAI()) || (entity.m_dwEntityFlags & efDEAD) != 0)
            return false;
    }
    // Inside a house, factory, vehicle or gunner place comes with the behaviour code.
    return entity.HasAI() || entity.m_pParent == nullptr;
}
} // namespace

bool CEntity::IsSelectable() const
{
    // For a client's unit with an AI the host's flag decides, and a missing mirror means not
    // selectable. Units without an AI are judged from the description, as on the host.
    if (IsNetClient() && HasAI())
        return m_pClientAIInfo != nullptr && (m_pClientAIInfo->m_dwFlags & caiSELECTABLE) != 0;
    const SUnitDescription* pDescription = DescriptionOf(*this);
    return pDescription != nullptr &&
           IsSelectableBy(*this, *pDescription, IsBuildingClass(pDescription->m_nUnitClass));
}

bool CEntity::IsFreeToMove() const
{
    if (IsBuilding())
        return false;
    // On a client a unit without an AI counts as free to move; on the host a brain is required.
    if (IsNetClient())
        return !HasAI() ||
               (m_pClientAIInfo != nullptr && (m_pClientAIInfo->m_dwFlags & caiFREE_TO_MOVE) != 0);
    return IsSelectable() && m_pBrain != nullptr;
}

bool CEntity::IsLassoSelectable() const
{
    // IsSelectable() && !IsBuilding() with the description found once: a lasso asks every unit it
    // covers, every frame of the drag.
    if (IsNetClient() && HasAI())
        return IsSelectable() && !IsBuilding();
    // This repeats the host path of IsSelectable(), so a new condition there belongs here as well.
    const SUnitDescription* pDescription = DescriptionOf(*this);
    return pDescription != nullptr && !IsBuildingClass(pDescription->m_nUnitClass) &&
           IsSelectableBy(*this, *pDescription, false);
}

bool CEntity::CanStayInGroup() const
{
    // The dead flag is tested here because IsSelectable() lets some dead units through.
    return !IsRemoved() && (m_dwEntityFlags & efDEAD) == 0 && IsSelectable();
}

bool CEntity::SetSelectionGroup(int nGroup)
{
    // Setting 0 works even for a unit that can no longer be selected. Any other number is refused
    // for such a unit, which then keeps its old group.
    if (nGroup != 0 && !IsSelectable())
        return false;
    m_nSelectionGroup = nGroup;
    return true;
}

bool CEntity::IsOutsideHost() const
{
    if (IsNetClient())
    {
        if (HasAI())
            return m_pClientAIInfo != nullptr && (m_pClientAIInfo->m_dwFlags & caiOUTSIDE_HOST) != 0;
        return m_pParent == nullptr;
    }
    if ((!IsBuilding() && m_wResourceQuantity == 0 && m_pBrain == nullptr) || (m_dwEntityFlags & efDEAD) != 0)
        return false;
    // A brain is enough, even for a unit hanging from a parent; only without one does the parent
    // decide.
    return m_pBrain != nullptr || m_pParent == nullptr;
}

bool CEntity::IsCommandableByLocalPlayer(bool bDeadTest)
{
    // With bDeadTest false a dead unit gets past this line, but on the host IsWorking() still
    // refuses it, so only CanMove() can carry it further.
    if (IsRemoved() || (bDeadTest && (m_dwEntityFlags & efDEAD) != 0))
        return false;
    if (!IsWorking() && !CanMove())
        return false;
    if (IsSpeaking())
        return false;
    const CWorld* pWorld = g_pWorld;
    return pWorld != nullptr && m_nOwner == pWorld->GetHost()->GetLocalPlayer();
}

// ---- Production and progress queries ----

bool CEntity::HasCradle() const
{
    if (!IsNetClient())
        return m_pCradle != nullptr;
    // A client holds no cradle and answers from the description. True here therefore does not
    // promise a pointer: GetCradle() is null on every client.
    const SUnitDescription* pDescription = DescriptionOf(*this);
    return pDescription != nullptr && pDescription->m_pCradle != nullptr;
}

CCradle* CEntity::GetCradle() const
{
    return IsNetClient() ? nullptr : m_pCradle;
}

int CEntity::GetProductionQueueLength() const
{
    if (IsNetClient())
        return m_pClientAIInfo != nullptr ? m_pClientAIInfo->m_byProductionQueueLength : 0;
    return m_pCradle != nullptr ? m_pCradle->GetProductCount() : 0;
}

int CEntity::GetProductionCapacity() const
{
    if (IsNetClient())
        return m_pClientAIInfo != nullptr ? m_pClientAIInfo->m_byProductionCapacity : 0;
    return m_pCradle != nullptr ? m_pCradle->GetCapacity() : 0;
}

float CEntity::GetBricksBuilt() const
{
    if (!IsNetClient())
        return m_fBricksBuilt;
    // A client has no brick count. A finished unit reports its full cost, and anything else, or a
    // unit without a description, the fixed value below.
    const SUnitDescription* pDescription = DescriptionOf(*this);
    if ((m_dwEntityFlags & efBUILT) != 0 && pDescription != nullptr)
        return pDescription->m_fBricksToBuild;
    return 1.0f;
}

bool CEntity::GetProgress(float& fProgress)
{
    // Set first, so that the caller finds a defined value even when the answer is false.
    fProgress = 0.0f;
    if (IsNetClient())
    {
        if (m_pClientAIInfo == nullptr)
            return false;
        // The mirror holds progress as a byte, so 51 becomes 0.2. Whether anything is under way is
        // a separate flag, and the fraction is filled in either way.
        fProgress = float(m_pClientAIInfo->m_byProgress) / 255.0f;
        return (m_pClientAIInfo->m_dwFlags & caiIN_PROGRESS) != 0;
    }
    // An upgrade hides any other progress: the cradle is asked only when none is running, and the
    // links only when the cradle reports nothing.
    if (IsUpgrading())
    {
        const CUnitDescriptionManager* pDescriptions = g_GameTables.m_pUnitDescriptions;
        const SUpgradeSet* pSet = pDescriptions != nullptr ? pDescriptions->GetUpgradeSet(m_nType) : nullptr;
        const SUpgradeButton* pButton = pSet != nullptr ? pSet->FindUpgrade(GetUpgradeInProgress()) : nullptr;
        const float fTime = pButton != nullptr ? pButton->m_Requirements.m_fTime : 0.0f;
        // With a time of 40 and 10 left this gives 0.75. An upgrade that is not found, or takes no
        // time, shows as complete, which also avoids a division by zero.
        fProgress = fTime > 0.0f ? 1.0f - GetUpgradeTimeLeft() / fTime : 1.0f;
        return true;
    }
    // Waiting in a house comes with the behaviour code.
    if (m_pCradle != nullptr && m_pCradle->GetProductionProgress(fProgress))
        return true;
    return m_pAIInfo != nullptr && m_pAIInfo->GetProgress(fProgress);
}

bool CEntity::IsWorking()
{
    if (IsNetClient())
        return m_pClientAIInfo != nullptr && (m_pClientAIInfo->m_dwFlags & caiWORKING) != 0;
    if ((m_dwEntityFlags & (efDEAD | efPREVIEW)) != 0 || (m_dwEntityFlags & efBUILT) == 0)
        return false;
    // Neither kind of work is there to do: the crew, which takes several lookups, need not be asked.
    if (m_pCradle == nullptr && m_wResourceQuantity == 0)
        return false;
    if (!HasRequiredCrew())
        return false;
    // Having a cradle is enough, even with nothing in its queue.
    if (m_pCradle != nullptr)
        return true;
    // The links' and the AI's work tests come with the behaviour code.
    const SUnitDescription* pDescription = DescriptionOf(*this);
    // Without a cradle the quantity cannot be 0 here, since that case was turned away above, so
    // the description decides.
    return m_wResourceQuantity != 0 && pDescription != nullptr && pDescription->m_nResourcesIssue == 3;
}
