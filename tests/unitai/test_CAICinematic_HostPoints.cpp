// The entering and leaving steps of a host and the door points on its model: the house's In_Dir
// ('J'), In ('I') and Out_Dir ('L'), the workshop's work points, a host with no points at all, the
// training buildings' queues before their doors.

#include "unitai/CAICinematic.h"

#include "core/CMatrix3.h"
#include "movement/CUnit.h"
#include "movement/MovementFixtures.h"
#include "movement/PlaceTests.h"
#include "things/CRefCounted.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"

#include <gtest/gtest.h>

namespace
{
using namespace MovementFixtures;

class HostPoints : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_World.Started());
        m_pHouse = m_World.Spawn("Aldor_House", 0, 30.0f, 30.0f);
        ASSERT_NE(m_pHouse, nullptr);
        m_pHouse->m_dwEntityFlags |= efBUILT;
        for (int i = 0; i < 2; ++i)
        {
            m_apWorkers[i] = m_World.Spawn("Aldor_Worker", 0, 40.0f + 2.0f * static_cast<float>(i), 20.0f);
            ASSERT_NE(m_apWorkers[i], nullptr);
        }
    }
    CAICinematic& AI(int i) { return *m_apWorkers[i]->GetAICinematic(); }
    void SetHost(int i, CEntity* pHost, int nBehaviour)
    {
        CAICinematic& ai = AI(i);
        AddRefTo(pHost);
        if (ai.m_pHost != nullptr)
            ai.m_pHost->Release();
        ai.m_pHost = pHost;
        ai.m_tubBehaviour = nBehaviour;
    }
    // The door point of the letter on the host: its place and the direction away from the door.
    static void DoorPoint(CEntity& host, char cLetter, CVector3& vPlace, CVector3& vDirection)
    {
        CMatrix3 mPoint;
        ASSERT_TRUE(host.GetBonePosition(cLetter, vPlace, mPoint)) << cLetter;
        vDirection = mPoint.GetRow(0);
    }
    static void ExpectNear(const CVector3& a, const CVector3& b)
    {
        EXPECT_NEAR(a.x, b.x, 0.001f);
        EXPECT_NEAR(a.y, b.y, 0.001f);
        EXPECT_NEAR(a.z, b.z, 0.001f);
    }

    CMovementWorld m_World;
    CEntity* m_pHouse = nullptr;
    CEntity* m_apWorkers[2] = {nullptr, nullptr};
};

TEST_F(HostPoints, TheSecondInTheHouseQueueWaitsFourDiametersOutTheFirstTwo)
{
    CVector3 vDoor, vAway;
    DoorPoint(*m_pHouse, 'J', vDoor, vAway);
    ASSERT_NE(m_pHouse->GetAIInfo(), nullptr);
    CEntityVector& queue = m_pHouse->GetAIInfo()->GetVisitorQueue();
    for (int i = 0; i < 2; ++i)
    {
        SetHost(i, m_pHouse, tubHARVEST);
        queue.Add(m_apWorkers[i]);
    }
    for (int i = 0; i < 2; ++i)
    {
        const float fDiameter = AI(i).m_Unit.GetEntitySize();
        CVector3 vPoint;
        AI(i).GetHostMovePoint(vPoint, true);
        ExpectNear(vPoint, vDoor + vAway * (2.0f * fDiameter * static_cast<float>(i + 1)));
        // Without the queue every visitor goes to the first place.
        AI(i).GetHostMovePoint(vPoint, false);
        ExpectNear(vPoint, vDoor + vAway * (2.0f * fDiameter));
    }
    // One not yet in the queue waits behind all of it.
    queue.Remove(m_apWorkers[1]);
    CVector3 vPoint;
    AI(1).GetHostMovePoint(vPoint, true);
    ExpectNear(vPoint, vDoor + vAway * (2.0f * AI(1).m_Unit.GetEntitySize() * 2.0f));
}

TEST_F(HostPoints, EachStepTakesItsDoorPointAndAHostWithoutPointsItsCentre)
{
    CEntity* pBox = m_World.Spawn("TestBox", -1, 50.0f, 50.0f);
    ASSERT_NE(pBox, nullptr);
    CVector3 vIn, vInDir, vOutDir, vAway;
    DoorPoint(*m_pHouse, 'I', vIn, vAway);
    DoorPoint(*m_pHouse, 'J', vInDir, vAway);
    DoorPoint(*m_pHouse, 'L', vOutDir, vAway);
    const float fDiameter = AI(0).m_Unit.GetEntitySize();
    struct SCase
    {
        int m_nState;
        CVector3 m_vHouse;
    } const aCases[] = {
        {mhINDIR, vInDir},   {mhIN, vIn},
        {mhOUT, vOutDir}, // no 'K': 'L'
        {mhOUTDIR, vOutDir}, {mhLAST, vOutDir + vAway * (1.5f * fDiameter)},
    };
    CUnit& unit = AI(0).m_Unit;
    CAICinematic& ai = AI(0);
    for (const SCase& c : aCases)
    {
        unit.m_StateMovingInHouse = c.m_nState;
        SetHost(0, m_pHouse, tubHARVEST);
        CVector3 vPoint;
        ai.GetHostMovePoint(vPoint, true);
        ExpectNear(vPoint, c.m_vHouse);
        SetHost(0, pBox, tubIN_WORKHOUSE);
        ai.GetHostMovePoint(vPoint, true);
        ExpectNear(vPoint, pBox->m_vOrigin);
        ai.GetEntrancePoint(vPoint);
        if (c.m_nState != mhOUT)
            ExpectNear(vPoint, pBox->m_vOrigin);
    }
    // No host at all: the point that is none.
    SetHost(0, nullptr, tubHARVEST);
    CVector3 vPoint;
    ai.GetHostMovePoint(vPoint, true);
    ExpectNear(vPoint, CVector3(-1.0f, -1.0f, -1.0f));
    ai.GetApproachPoint(vPoint, nullptr, tubHARVEST);
    ExpectNear(vPoint, CVector3(-1.0f, -1.0f, -1.0f));
    // The approach point: two diameters out from the first letter's point; the position for a
    // behaviour that enters nothing.
    ai.GetApproachPoint(vPoint, m_pHouse, tubHARVEST);
    ExpectNear(vPoint, vInDir + vAway * (2.0f * fDiameter));
    ai.GetApproachPoint(vPoint, m_pHouse, tubGO_TO_POINT);
    ExpectNear(vPoint, m_pHouse->m_vOrigin);
}

// A worker sent to be trained queues before the training building's door: every place of the queue
// lies outside the building, where a walker can stand, and the door is the one the building has.
TEST_F(HostPoints, TheTrainingQueuesWaitOutsideTheBuildings)
{
    for (const char* pszType : {"Aldor_BarrackKeeper", "Aldor_Barracks", "Aldor_Range", "Aldor_Stables"})
    {
        CEntity* pHost = m_World.Spawn(pszType, 0, 60.0f, 60.0f);
        ASSERT_NE(pHost, nullptr) << pszType;
        pHost->m_dwEntityFlags |= efBUILT;
        SetHost(0, pHost, tubCHANGE_PROFESSION);
        AI(0).m_Unit.m_StateMovingInHouse = mhFIRST;
        CEntityVector& queue = pHost->GetAIInfo()->GetVisitorQueue();
        for (int nPlace = 0; nPlace < 4; ++nPlace)
        {
            CVector3 vPoint;
            AI(0).GetHostMovePoint(vPoint, true);
            float fGap = 0.0f;
            GetFootprintDistance(m_apWorkers[0], vPoint, pHost, pHost->m_vOrigin, nullptr, &fGap, nullptr);
            EXPECT_GT(fGap, 0.0f) << pszType << " queue place " << nPlace;
            queue.Add(m_apWorkers[1]);
        }
        queue.RemoveAll();
        SetHost(0, nullptr, tubHARVEST);
        pHost->RemoveFromWorld();
    }
}

TEST_F(HostPoints, TheStepsAfterEachOtherFollowTheDoorPointsTheHostHas)
{
    CEntity* pDen = m_World.Spawn("Wolf_Den", -1, 50.0f, 50.0f);           // 'I' only
    CEntity* pWorkshop = m_World.Spawn("Aldor_Workshop", 0, 50.0f, 10.0f); // 'H' and 'G'
    ASSERT_TRUE(pDen != nullptr && pWorkshop != nullptr);
    CAICinematic& ai = AI(0);
    struct SCase
    {
        CEntity* m_pHost;
        int m_nBehaviour;
        int m_nState;
        int m_nLeave;
        int m_nEnter;
    } const aCases[] = {
        {m_pHouse, tubHARVEST, mhFIRST, mhINDIR, mhIN},
        {m_pHouse, tubHARVEST, mhINDIR, mhIN, mhIN},
        {m_pHouse, tubHARVEST, mhIN, mhOUT, mhIN},
        {m_pHouse, tubHARVEST, mhOUT, mhOUTDIR, mhIN},
        {m_pHouse, tubHARVEST, mhOUTDIR, mhLAST, mhIN},
        {m_pHouse, tubHARVEST, mhLAST, mhIN, mhIN},
        {pDen, tubHARVEST, mhFIRST, mhIN, mhIN},
        {pDen, tubHARVEST, mhOUT, mhLAST, mhIN},
        {pWorkshop, tubIN_WORKHOUSE, mhFIRST, mhIN, mhINDIR},
        {m_pHouse, tubIN_WORKHOUSE, mhFIRST, mhINDIR, mhIN},
        {nullptr, tubIN_WORKHOUSE, mhFIRST, mhLAST, mhLAST},
    };
    for (const SCase& c : aCases)
    {
        SetHost(0, c.m_pHost, c.m_nBehaviour);
        EXPECT_EQ(ai.GetLeaveState(c.m_nState), c.m_nLeave) << c.m_nBehaviour << " " << c.m_nState;
        EXPECT_EQ(ai.GetEnterState(c.m_nState), c.m_nEnter) << c.m_nBehaviour << " " << c.m_nState;
    }
    SetHost(0, nullptr, tubHARVEST);
}
} // namespace
