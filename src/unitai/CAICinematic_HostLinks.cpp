// The ties between a unit and its host entity: the host's door as the unit passes it, a ladder
// place on a wall, the place the unit gives up in its host, attaching and leaving, and the thing
// the unit carries (dropped, or set off when it is a charge).

#include "unitai/CAICinematic.h"

#include "movement/PlaceTests.h"
#include "movement/Proximity.h"
#include "navigation/CAIMap.h"
#include "render/CModel.h"
#include "unitai/CFactory.h"
#include "unitai/OrderTargets.h"
#include "unitai/SortPoints.h"
#include "units/CAIDescriptionManager.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"
#include "units/CMissile.h"
#include "units/UnitClasses.h"

#include <vector>

namespace
{
// The attachment point a unit hangs on its host by, when its model has one.
constexpr int HOST_ATTACH_POINT = 40;
// The gap between two ladder places along a wall.
constexpr float LADDER_PLACE_GAP = 2.0f;

// This relies on the order of the class enum: any value placed between the two bounds counts as a
// wall as well.
bool IsWallClass(int nClass)
{
    return nClass >= ucWALLLIGHT && nClass <= ucWALLTOWER;
}

// The behaviours whose host door follows the unit through it.
bool WorksHostDoor(int nCode)
{
    switch (nCode)
    {
    case tubIN_WORKHOUSE:
    case tubOUT_WORKHOUSE:
    case tubIN_FACTORY:
    case tubOUT_FACTORY:
    case tubOUT_BIRTHHOUSE:
    case tubIN_GUNNER_PASSIVE:
    case tubOUT_GUNNER_PASSIVE:
    case tubIN_LANDINGSHIP:
        return true;
    default:
        return false;
    }
}
} // namespace

// The unit's own build, not the host's, picks the way in: a unit with a drive place or gunner
// places works the gate, any other the door.
void CAICinematic::SetHostDoor(bool bOpen)
{
    CAIInfo* pLinks = m_pHost != nullptr ? m_pHost->GetAIInfo() : nullptr;
    if (pLinks == nullptr)
        return;
    const bool bGate = m_bHasDrivePlace != 0 || HasGunnerPlaces();
    const bool bOpenOrOpening = bGate ? pLinks->IsGateOpen() || pLinks->IsGateOpening()
                                      : pLinks->IsDoorOpen() || pLinks->IsDoorOpening();
    // Opening already counts as open, so calling this on every update does not start the movement
    // again, while a request to close during opening still goes through.
    if (bOpen == bOpenOrOpening)
        return;
    if (bGate)
        bOpen ? pLinks->OpenGate() : pLinks->CloseGate();
    else
        bOpen ? pLinks->OpenDoor() : pLinks->CloseDoor();
}

void CAICinematic::UpdateDoors()
{
    if (WorksHostDoor(m_tubBehaviour) && m_pHost != nullptr)
    {
        const float s = m_Unit.GetEntitySize();
        const float d = m_fActionDistance;
        const int nState = m_Unit.m_StateMovingInHouse;
        // With a size of 2, a unit in mhIN keeps the door open at distance 3 and at exactly 2, and
        // shuts it at 1.5. In mhLAST a distance of 3 changes nothing and 1.5 shuts it. The states
        // not named here leave the door as it is.
        if (nState == mhINDIR || nState == mhOUTDIR || (nState == mhIN && !(s > d)))
            SetHostDoor(true);
        else if ((nState == mhIN || nState == mhLAST) && s > d)
            SetHostDoor(false);
    }
    // The host's door above is worked on clients too; only the flyer's own door is left out there.
    if (m_bFly == 0 || CEntity::IsNetClient())
        return;
    // A flyer's own door: open while it is down, loading troops or putting them out.
    CAIInfo* pOwn = m_pOwner->GetAIInfo();
    if (pOwn == nullptr)
        return;
    const bool bOpen = !(m_fHeightToGo > 0.0f) || IsLandingShipReadyLoad() ||
                       (m_tubBehaviour == tubEJECT_TROOPS && m_nEjectPhase == 1);
    if (bOpen)
    {
        if (!pOwn->IsDoorOpen() && !pOwn->IsDoorOpening())
            pOwn->OpenDoor();
    }
    else if (pOwn->IsDoorOpen())
    {
        // A close is asked for only once the door reports open, so one still opening is left for a
        // later call.
        pOwn->CloseDoor();
    }
}

// With bCompute the search runs anew and its result stays in m_aLadderPlaces and m_nLadderPlace;
// without it the last result is answered again. That result does not record its wall, so a change
// of wall needs a new search.
bool CAICinematic::FindLadderPlace(bool bCompute, CEntity* pWall, CVector3* pOut)
{
    if (pWall == nullptr || !IsWallClass(pWall->GetUnitClass()) || m_pCarried == nullptr ||
        m_pCarried->m_nType != m_LadderInfo.m_nMovedType)
        return false;
    if (bCompute)
    {
        // Cleared before the first early return, so that after a failed search a call without
        // bCompute fails too and does not hand out an old place.
        m_nLadderPlace = -1;
        m_aLadderPlaces.RemoveAll();
        const float s = m_Unit.GetEntitySize();
        const SNavPoint P = GetOwnNavPosition();
        const SNavPoint Q(pWall->m_vOrigin.x, pWall->m_vOrigin.y, pWall->m_vOrigin.z);
        if (!OrderTargets::IsPlaceFree(*this, m_bFly != 0, Q, pWall))
            return false;
        // Where the unit comes up to the wall: straight from here, else the path's last bend.
        SPoint2D approach{P.x, P.y};
        CAIMap* pMap = OrderTargets::GetAIMap();
        if (pMap != nullptr && !pMap->IsPassageFree(m_bFly != 0, s, m_vPosition.z, P, Q, pWall, false))
        {
            // The place list serves as scratch space for the path here, which is why it is emptied
            // again before the ladder places go in.
            if (!pMap->FindPath(m_bFly != 0, s, P, Q, pWall, &m_aLadderPlaces))
                return false;
            // Of a path with four points this takes index 2, the one before the end. A shorter
            // path than two points keeps the unit's own position.
            if (m_aLadderPlaces.GetSize() >= 2)
                approach = m_aLadderPlaces[m_aLadderPlaces.GetSize() - 2];
        }
        m_aLadderPlaces.RemoveAll();
        std::vector<SPoint2D> aPlaces;
        if (!pWall->GetLadderPlaces(m_LadderInfo.m_nBasedType, approach.x, approach.y, LADDER_PLACE_GAP,
                                    aPlaces))
            return false;
        for (const SPoint2D& place : aPlaces)
            m_aLadderPlaces.Add(place);
        SortPointsByDistance(SPoint2D{P.x, P.y}, m_aLadderPlaces);
        int i = 0;
        // Occupied places stay in the list and are stepped over; unreachable ones are removed, and
        // i stays put because the next place slides into the gap. With the first occupied, the
        // second unreachable and the third good, the result is index 1 in a list that has lost one
        // entry.
        while (m_nLadderPlace == -1 && i < m_aLadderPlaces.GetSize())
        {
            const SPoint2D place = m_aLadderPlaces[i];
            if (FindEntityAtPlace(place, 0.5f * s, m_pOwner, true) != nullptr)
            {
                ++i;
                continue;
            }
            if (IsReachable(SNavPoint(place.x, place.y, pWall->m_vOrigin.z), false, nullptr))
                m_nLadderPlace = i;
            else
                m_aLadderPlaces.RemoveAt(i);
        }
    }
    if (m_nLadderPlace == -1)
        return false;
    if (pOut != nullptr && m_nLadderPlace >= 0 && m_nLadderPlace < m_aLadderPlaces.GetSize())
    {
        // The height comes from the ground at the place, whereas the reachability test used the
        // wall's own height.
        const SPoint2D place = m_aLadderPlaces[m_nLadderPlace];
        *pOut = CVector3(place.x, place.y, GetGroundHeight(place));
    }
    return true;
}

// The behaviour comes in as a parameter, and each way out shares its case with the matching stay
// inside. The unit's m_pHost is left set.
void CAICinematic::VacateHostPlace(int nCode)
{
    CEntity* pHost = m_pHost;
    if (pHost == nullptr)
        return;
    CAICinematic* pHostAI = pHost->GetAICinematic();
    CAIInfo* pLinks = pHost->m_pAIInfo;
    switch (nCode)
    {
    case tubOUT_WORKHOUSE:
    case tubWORK_IN_HOUSE:
        // Only the present occupant may clear the place; otherwise a unit that has already lost it
        // would put out its successor.
        if (pLinks != nullptr && pLinks->GetOccupant() == m_pOwner)
        {
            pLinks->SetOccupant(nullptr);
            pHost->SetTeamNumber(-1);
        }
        break;
    case tubOUT_FACTORY:
    case tubWORK_IN_FACTORY:
        if (pLinks != nullptr && pLinks->HasFactory())
            pLinks->GetFactory()->RemoveWorker(m_pOwner);
        break;
    case tubOUT_GUNNER_PASSIVE:
    case tubGUNNER_PASSIVE:
        if (pHostAI != nullptr && pHostAI->IsGunner(m_pOwner))
        {
            pHostAI->RemoveGunner(m_pOwner);
            pHost->SetTeamNumber(-1);
        }
        break;
    case tubOUT_DRIVE_PLACE:
    case tubDRIVE:
        if (pHostAI != nullptr && pHostAI->m_pDriver == m_pOwner)
        {
            // The driver is a counted reference, so it is released while the pointer still names
            // it and cleared afterwards.
            ReleaseRef(pHostAI->m_pDriver);
            pHostAI->m_pDriver = nullptr;
            pHostAI->m_Unit.Stop();
            pHost->SetTeamNumber(-1);
        }
        break;
    case tubOUT_PASSENGER:
    case tubOUT_LANDINGSHIP:
    case tubPASSENGER:
    case tubLANDINGSHIP_PASSENGER:
        if (pHostAI != nullptr)
            pHostAI->m_aPassengers.Remove(m_pOwner);
        break;
    default:
        break;
    }
}

// nBone is the bone on the host, while the attachment point belongs to the unit's own model. The
// matrix is fetched only to learn whether that point exists; without it m_nOwnBone keeps its
// earlier value.
void CAICinematic::AttachToHost(CEntity* pHost, int nBone)
{
    if (pHost == nullptr)
        return;
    CModel* pModel = m_pOwner->GetCurrentModel();
    CMatrix4 mPoint;
    if (pModel != nullptr && pModel->GetAttachmentMatrix(HOST_ATTACH_POINT, &mPoint))
        m_pOwner->m_nOwnBone = HOST_ATTACH_POINT;
    m_pOwner->AttachToBone(pHost, nBone, false);
    SendStateChanges(true);
}

void CAICinematic::LeaveHost()
{
    if (m_pOwner->m_pParent == nullptr)
        return;
    m_pOwner->Detach();
    ResetMoveAnimations();
    const CModel* pModel = m_pOwner->GetCurrentModel();
    // Only a fully invisible model is made opaque again; a partly faded one keeps its opacity.
    if (pModel != nullptr && pModel->GetOpacity() == 0.0f)
        m_pOwner->SetAlpha(1.0f);
    StartMoveAnimation();
}

void CAICinematic::DropCarried(bool bDestroy)
{
    if (m_pCarried == nullptr)
        return;
    // An entity already removed is neither detached nor destroyed, but the unit's reference to it
    // must still be given back below.
    if (!m_pCarried->IsRemoved())
    {
        m_pCarried->Detach();
        if (bDestroy)
            m_pCarried->Destroy();
    }
    ReleaseRef(m_pCarried);
    m_pCarried = nullptr;
    m_bCarriesLoad = 0;
    // The load is cleared by now, so the walk animations and the speed limit are set for a unit
    // with empty hands.
    if (m_nGearCount >= 2)
    {
        RestoreWalkAnimations();
        SendChangeAnim(0);
        m_Unit.SetVelocityLimit(GetSpeedForBehaviour(m_tubBehaviour));
    }
}

void CAICinematic::SetOffCarriedCharge(bool bDropped)
{
    // The class bit is what makes the cast to CMissile below valid.
    if (m_pCarried == nullptr || m_pCarried->IsRemoved() || !m_pCarried->HasAnyClassBit(cbMISSILE))
        return;
    CMissile* pCharge = static_cast<CMissile*>(m_pCarried);
    // Dropping lets go of the unit's reference: hold one while the charge is armed and placed.
    AddRefTo(pCharge);
    DropCarried(false);
    if (bDropped)
        pCharge->SetAuthor(nullptr);
    // Armed: it ages again; a charge its dead carrier let fall counts its whole fuse anew.
    pCharge->SetFuse(true, false);
    if (bDropped)
        pCharge->m_fAge = 0.0f;
    CVector3 vPlace = m_vPosition;
    // A unit at height 10 and a base offset of -0.5 put the charge at 10.5; without a model it
    // lands at the unit's own position.
    if (const CModel* pModel = pCharge->GetCurrentModel())
        vPlace.z -= pModel->GetBaseOffset();
    pCharge->SetPosition(&vPlace, nullptr, false);
    ReleaseRef(pCharge);
}

void CAICinematic::DropChargeOnDeath()
{
    // No check is needed first: with nothing carried, or something other than a missile, the call
    // returns and the carried thing stays where it is.
    SetOffCarriedCharge(true);
}
