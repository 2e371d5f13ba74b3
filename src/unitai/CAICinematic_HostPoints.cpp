// The entering and leaving steps of a host and the points on its model that belong to them.
//
// A host's door points are attachment points of its model named by one letter (the letter's code is
// the bone id): a found point gives a place and a direction (the point's local x axis, pointing
// away from the door). Missing points fall back to the next letter and finally to the host's
// position, so a host without door points takes its visitors straight to its centre.

#include "unitai/CAICinematic.h"

#include "core/CMatrix3.h"
#include "units/BehaviourCodes.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"

#include <initializer_list>

namespace
{
const CVector3 NO_POINT(-1.0f, -1.0f, -1.0f);

// A door point of the host's model: its place and direction.
struct SDoorPoint
{
    CVector3 m_vPlace;
    CVector3 m_vDirection;
};

bool FindDoorPoint(CEntity& host, char cLetter, SDoorPoint& out)
{
    CMatrix3 mPoint;
    if (cLetter == 0 || !host.GetBonePosition(static_cast<unsigned char>(cLetter), out.m_vPlace, mPoint))
        return false;
    out.m_vDirection = mPoint.GetRow(0);
    return true;
}

// The first of the letters the host has (0 ends the list); false when it has none.
bool FindFirstDoorPoint(CEntity& host, std::initializer_list<char> letters, SDoorPoint& out)
{
    for (char cLetter : letters)
        if (FindDoorPoint(host, cLetter, out))
            return true;
    return false;
}

CVector3 Ahead(const SDoorPoint& point, float fDistance)
{
    return point.m_vPlace + point.m_vDirection * fDistance;
}

} // namespace

bool CAICinematic::KeepsVisitorQueue(CEntity& host)
{
    CAIInfo* pInfo = host.GetAIInfo();
    return pInfo != nullptr && (host.m_pCradle != nullptr || pInfo->HasFactory());
}

int CAICinematic::GetQueuePlace(bool bQueue) const
{
    CEntity* pHost = m_pHost;
    if (!bQueue || pHost == nullptr || !KeepsVisitorQueue(*pHost))
        return 0;
    const CEntityVector& queue = pHost->GetAIInfo()->GetVisitorQueue();
    const int nPlace = queue.Find(m_Unit.GetEntity());
    return nPlace >= 0 ? nPlace : queue.GetSize();
}

void CAICinematic::GetHostMovePoint(CVector3& vOut, bool bQueue) const
{
    CEntity* pHost = m_pHost;
    if (pHost == nullptr)
    {
        vOut = NO_POINT;
        return;
    }
    const float fDiameter = m_Unit.GetEntitySize();
    SDoorPoint point;
    switch (m_Unit.m_StateMovingInHouse)
    {
    case mhFIRST:
        if (FindFirstDoorPoint(*pHost, {'J', 'I'}, point))
        {
            vOut = Ahead(point, 2.0f * fDiameter * static_cast<float>(GetQueuePlace(bQueue) + 1));
            return;
        }
        break;
    case mhINDIR:
        if (FindFirstDoorPoint(*pHost, {'J', 'I'}, point))
        {
            vOut = point.m_vPlace;
            return;
        }
        break;
    case mhIN:
        if (FindDoorPoint(*pHost, 'I', point))
        {
            vOut = point.m_vPlace;
            return;
        }
        break;
    case mhOUT:
        if (FindFirstDoorPoint(*pHost, {'K', 'L', 'J'}, point))
        {
            vOut = point.m_vPlace;
            return;
        }
        break;
    case mhOUTDIR:
        if (FindFirstDoorPoint(*pHost, {'L', 'J', 'K'}, point))
        {
            vOut = point.m_vPlace;
            return;
        }
        break;
    case mhLAST:
        if (FindFirstDoorPoint(*pHost, {'L', 'J', 'K'}, point))
        {
            vOut = Ahead(point, 1.5f * fDiameter);
            return;
        }
        break;
    default:
        break;
    }
    vOut = pHost->m_vOrigin;
}

void CAICinematic::GetApproachPoint(CVector3& vOut, const CEntity* pEntity, int nBehaviour) const
{
    if (pEntity == nullptr)
    {
        vOut = NO_POINT;
        return;
    }
    const Behaviours::SDoorLetters letters = Behaviours::GetDoorLetters(nBehaviour);
    CEntity* pPointsOn = const_cast<CEntity*>(pEntity);
    // A flying landing ship's door points are on the ship's own host. Its berth's own letters come
    // with the crew places; until then the passenger letters stand in for them.
    if ((nBehaviour == tubIN_LANDINGSHIP || nBehaviour == tubOUT_LANDINGSHIP) && m_bFly != 0 &&
        pEntity->GetAICinematic() != nullptr && pEntity->GetAICinematic()->m_pHost != nullptr)
        pPointsOn = pEntity->GetAICinematic()->m_pHost;
    SDoorPoint point;
    if (letters.m_cFirst != 0 && FindFirstDoorPoint(*pPointsOn, {letters.m_cFirst, letters.m_cSecond}, point))
        vOut = Ahead(point, 2.0f * m_Unit.GetEntitySize());
    else
        vOut = pEntity->m_vOrigin;
}

void CAICinematic::GetEntrancePoint(CVector3& vOut) const
{
    CEntity* pHost = m_pHost;
    if (pHost == nullptr || m_Unit.m_StateMovingInHouse == mhOUT)
    {
        vOut = NO_POINT;
        return;
    }
    const Behaviours::SDoorLetters letters = Behaviours::GetDoorLetters(m_tubBehaviour);
    const bool bHasLetters = letters.m_cFirst != 0 && m_tubBehaviour != tubHARVEST &&
                             m_tubBehaviour != tubCHANGE_PROFESSION && m_tubBehaviour != tubTAKE_EXPLOSION &&
                             m_tubBehaviour != tubTAKE_LADDER;
    const float fDiameter = m_Unit.GetEntitySize();
    SDoorPoint point;
    const bool bFound =
        bHasLetters && (m_Unit.m_StateMovingInHouse == mhIN
                            ? FindDoorPoint(*pHost, letters.m_cSecond, point)
                            : FindFirstDoorPoint(*pHost, {letters.m_cFirst, letters.m_cSecond}, point));
    if (!bFound)
    {
        // The host's position, moved along no direction.
        vOut = pHost->m_vOrigin;
        return;
    }
    switch (m_Unit.m_StateMovingInHouse)
    {
    case mhFIRST:
        vOut = Ahead(point, 2.0f * fDiameter * static_cast<float>(GetQueuePlace(true) + 1));
        break;
    case mhLAST:
        vOut = Ahead(point, fDiameter);
        break;
    default:
        vOut = point.m_vPlace;
        break;
    }
}

int CAICinematic::GetEnterState(int nState) const
{
    CEntity* pHost = m_pHost;
    if (pHost == nullptr)
        return mhLAST;
    if (nState != mhFIRST)
        return mhIN;
    const Behaviours::SDoorLetters letters = Behaviours::GetDoorLetters(m_tubBehaviour);
    SDoorPoint point;
    switch (m_tubBehaviour)
    {
    case tubIN_WORKHOUSE:
    case tubIN_FACTORY:
    case tubIN_DRIVE_PLACE:
    case tubIN_GUNNER_PASSIVE:
    case tubIN_PASSENGER:
    case tubIN_LANDINGSHIP:
        return FindDoorPoint(*pHost, letters.m_cFirst, point) ? mhINDIR : mhIN;
    default:
        return mhIN;
    }
}

int CAICinematic::GetLeaveState(int nState) const
{
    CEntity* pHost = m_pHost;
    if (pHost == nullptr)
        return mhLAST;
    SDoorPoint point;
    switch (nState)
    {
    case mhFIRST:
        return FindDoorPoint(*pHost, 'J', point) ? mhINDIR : mhIN;
    case mhINDIR:
        return mhIN;
    case mhIN:
        return mhOUT;
    case mhOUT:
        return FindDoorPoint(*pHost, 'L', point) ? mhOUTDIR : mhLAST;
    case mhOUTDIR:
        return mhLAST;
    default:
        return mhIN;
    }
}
