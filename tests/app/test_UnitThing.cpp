// The unit thing in the running game: creation (ids, AI objects, radius, owners), the messages the
// host sends about units, the queries on the host and on a network client, and the saved record.

#include "AppTestEnvironment.h"

#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"
#include "net/NetMessages.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "render/CModel.h"
#include "render/CModelManager.h"
#include "things/CThingRegistry.h"
#include "unitai/CAICinematic.h"
#include "unitai/EntityVulnerability.h"
#include "units/AreEnemies.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/EntitySpawn.h"
#include "units/SClientAIInfo.h"
#include "units/SNavPoint.h"
#include "units/SUnitDescription.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
int32_t ReadInt(const std::vector<uint8_t>& aBytes, size_t nOffset)
{
    int32_t nValue = 0;
    std::memcpy(&nValue, aBytes.data() + nOffset, 4);
    return nValue;
}

float ReadFloat(const std::vector<uint8_t>& aBytes, size_t nOffset)
{
    float fValue = 0.0f;
    std::memcpy(&fValue, aBytes.data() + nOffset, 4);
    return fValue;
}

class UnitThing : public CAppSteppedClockFixture
{
protected:
    void SetUp() override
    {
        CAppSteppedClockFixture::SetUp();
        m_Settings.SetBool("Debug/SkipMenu", true);
        ASSERT_TRUE(Start());
    }
    void TearDown() override
    {
        BecomeSinglePlayer();
        CAppSteppedClockFixture::TearDown();
    }

    CNetServer* BecomeHost()
    {
        BecomeSinglePlayer();
        m_pApp->m_pNetworkManager->m_pServer = new CNetServer;
        return m_pApp->m_pNetworkManager->m_pServer;
    }
    CNetClient* BecomeClient()
    {
        BecomeSinglePlayer();
        m_pApp->m_pNetworkManager->m_pClient = new CNetClient;
        return m_pApp->m_pNetworkManager->m_pClient;
    }
    void BecomeSinglePlayer()
    {
        CNetworkManager* pNetwork = m_pApp->m_pNetworkManager;
        delete pNetwork->m_pServer;
        delete pNetwork->m_pClient;
        pNetwork->m_pServer = nullptr;
        pNetwork->m_pClient = nullptr;
    }

    int Type(const char* pszName) const { return m_pApp->m_pUnitDescriptions->GetIndexByName(pszName); }
    CEntity* Spawn(const char* pszName, int nPlayer, float fX = 60.0f)
    {
        return SpawnEntityByName(pszName, nPlayer, CEntity::OnGround(CVector3(fX, 60.0f, 0.0f)), CMatrix3(),
                                 false, false, false, false, false);
    }
    // An entity made directly with an id of the caller's choice (0: none).
    CEntity* Make(const char* pszName, uint32_t dwId)
    {
        CEntity* pEntity = new CEntity;
        if (!pEntity->Create(Type(pszName), dwId, CEntity::OnGround(CVector3(70.0f, 60.0f, 0.0f)), CMatrix3(),
                             CEntity::SCreateOptions{}))
        {
            pEntity->Destroy();
            return nullptr;
        }
        return pEntity;
    }
    static std::vector<const CNetServer::SMessage*> Sent(const CNetServer& server, int32_t nType)
    {
        std::vector<const CNetServer::SMessage*> aFound;
        for (const CNetServer::SMessage& message : server.GetOutbox())
            if (message.m_nType == nType)
                aFound.push_back(&message);
        return aFound;
    }
};
} // namespace

TEST_F(UnitThing, AUnitWithoutIdIsNeitherRegisteredNorSentNorRefreshed)
{
    CNetServer* pServer = BecomeHost();
    const uint32_t dwNext = m_pApp->m_pThingRegistry->NewId();
    // A knight with an id brings its banner and his sword, which get ids of their own; without an
    // id none has one.
    struct SCase
    {
        uint32_t dwId;
        bool bKnown;
        size_t nSent;
    } const aCases[] = {{0, false, 0}, {dwNext + 5, true, 3}};
    for (const SCase& c : aCases)
    {
        pServer->ClearOutbox();
        CEntity* pKnight = Make("Aldor_Knight", c.dwId);
        ASSERT_NE(pKnight, nullptr);
        const std::string strCase = "id " + std::to_string(c.dwId);
        EXPECT_EQ(pKnight->m_dwId, c.dwId) << strCase;
        if (c.dwId != 0)
        {
            EXPECT_EQ(m_pApp->m_pThingRegistry->FindEntity(c.dwId), pKnight) << strCase;
        }
        EXPECT_EQ(Sent(*pServer, MSG_ENTITY_CREATED).size(), c.nSent) << strCase;
        const auto& aRefresh = pServer->GetRefreshList();
        EXPECT_EQ(std::count(aRefresh.begin(), aRefresh.end(), pKnight), c.bKnown ? 1 : 0) << strCase;
        pKnight->Destroy();
        EXPECT_EQ(Sent(*pServer, MSG_ENTITY_REMOVED).size(), c.nSent) << strCase;
    }
}

TEST_F(UnitThing, TheHostsUnitEventsAreByteExact)
{
    CNetServer* pServer = BecomeHost();
    const uint32_t dwId = m_pApp->m_pThingRegistry->NewId();
    CEntity* pBox = Make("TestBox", dwId);
    ASSERT_NE(pBox, nullptr);
    const auto aCreated = Sent(*pServer, MSG_ENTITY_CREATED);
    ASSERT_EQ(aCreated.size(), 1u);
    const std::vector<uint8_t>& a = aCreated[0]->m_aBytes;
    ASSERT_EQ(a.size(), 68u);
    EXPECT_TRUE(aCreated[0]->m_bGuaranteed);
    EXPECT_EQ(a[0], 1); // guaranteed
    EXPECT_EQ(a[1], MSG_ENTITY_CREATED);
    EXPECT_EQ(ReadInt(a, 8), Type("TestBox"));
    EXPECT_EQ(uint32_t(ReadInt(a, 12)), dwId);
    EXPECT_EQ(ReadFloat(a, 16), pBox->m_vOrigin.x);
    EXPECT_EQ(ReadFloat(a, 24), pBox->m_vOrigin.z);
    EXPECT_EQ(ReadFloat(a, 28), 1.0f); // the identity's first row
    EXPECT_EQ(ReadFloat(a, 60), 1.0f); // and its last element
    EXPECT_EQ(a[64], 0);               // neither no-map nor keep-moving
    EXPECT_EQ(a[66], 0);               // not lowered to the ground
    EXPECT_EQ(a[67], 0);

    CEntity* pKnight = Spawn("Aldor_Knight", 1);
    ASSERT_NE(pKnight, nullptr);
    pServer->ClearOutbox();
    pBox->AttachToBone(pKnight, 26, false);
    pBox->Detach(false);
    pKnight->SetTeamNumber(2);
    pBox->AttachToBone(pKnight, 26, true); // quiet: nothing goes out
    pBox->Detach(true);

    const auto aAttach = Sent(*pServer, MSG_ATTACH_TO_BONE);
    ASSERT_EQ(aAttach.size(), 1u);
    const std::vector<uint8_t>& b = aAttach[0]->m_aBytes;
    ASSERT_EQ(b.size(), 24u);
    EXPECT_EQ(uint32_t(ReadInt(b, 8)), dwId);
    EXPECT_EQ(uint32_t(ReadInt(b, 12)), pKnight->m_dwId);
    EXPECT_EQ(ReadInt(b, 16), 26);
    EXPECT_EQ(ReadInt(b, 20), -1);
    const auto aDetach = Sent(*pServer, MSG_DETACH);
    ASSERT_EQ(aDetach.size(), 1u);
    ASSERT_EQ(aDetach[0]->m_aBytes.size(), 12u);
    EXPECT_EQ(uint32_t(ReadInt(aDetach[0]->m_aBytes, 8)), dwId);
    // The knight's banner and his sword follow their carrier, and say so too.
    const auto aTeam = Sent(*pServer, MSG_SET_TEAM_NUMBER);
    ASSERT_EQ(aTeam.size(), 3u);
    ASSERT_EQ(aTeam[0]->m_aBytes.size(), 16u);
    EXPECT_EQ(uint32_t(ReadInt(aTeam[0]->m_aBytes, 8)), pKnight->m_dwId);
    EXPECT_EQ(ReadInt(aTeam[0]->m_aBytes, 12), 2);
    EXPECT_EQ(pKnight->m_nOwner, 2);

    pServer->ClearOutbox();
    pBox->Destroy();
    const auto aRemoved = Sent(*pServer, MSG_ENTITY_REMOVED);
    ASSERT_EQ(aRemoved.size(), 1u);
    ASSERT_EQ(aRemoved[0]->m_aBytes.size(), 12u);
    EXPECT_EQ(aRemoved[0]->m_aBytes[1], MSG_ENTITY_REMOVED);
    EXPECT_EQ(uint32_t(ReadInt(aRemoved[0]->m_aBytes, 8)), dwId);
}

TEST_F(UnitThing, CreationMakesTheAIOnlyForTypesThatNameOne)
{
    struct SCase
    {
        const char* pszType;
        int nSide; // 0 single player, 1 host, 2 client with LAN speed 0, 3 client with LAN speed 1
        bool bAI;
    } const aCases[] = {
        {"Walker", 0, false},      {"Walker", 2, false},      {"Walker", 3, false},
        {"Aldor_Knight", 0, true}, {"Aldor_Knight", 1, true}, {"Aldor_Knight", 2, false},
        {"Aldor_Knight", 3, true},
    };
    for (const SCase& c : aCases)
    {
        BecomeSinglePlayer();
        if (c.nSide == 1)
            BecomeHost();
        if (c.nSide >= 2)
            BecomeClient()->m_nLanSpeed = c.nSide == 3 ? 1 : 0;
        const std::string strCase = std::string(c.pszType) + " side " + std::to_string(c.nSide);
        CEntity* pUnit = Make(c.pszType, m_pApp->m_pThingRegistry->NewId());
        ASSERT_NE(pUnit, nullptr) << strCase;
        EXPECT_EQ(pUnit->GetAI() != nullptr, c.bAI) << strCase;
        // The authoritative AI exists only where the game is decided.
        EXPECT_EQ(pUnit->GetAICinematic() != nullptr, c.bAI && c.nSide < 2) << strCase;
        if (pUnit->GetAI() != nullptr)
        {
            // A client's AI stands until the host tells it otherwise.
            EXPECT_EQ(pUnit->GetAI()->GetBehaviour(), c.nSide >= 2 ? tubSIMPLE_STAY : tubPATROL_STAY)
                << strCase;
            EXPECT_EQ(pUnit->GetAI()->GetAggressive(), agAGGRESSIVE) << strCase;
        }
        pUnit->Destroy();
    }
}

TEST_F(UnitThing, AnExplicitCollisionRadiusCountsOnlyOffTheNavigationMap)
{
    // The rider gives a radius of its own; the house gives one too but stands in the navigation
    // map, so its radius is measured on its model.
    CEntity* pRider = Spawn("Rider", 0);
    CEntity* pHouse = Spawn("Aldor_House", 0, 90.0f);
    ASSERT_NE(pRider, nullptr);
    ASSERT_NE(pHouse, nullptr);
    ASSERT_NE(pHouse->GetDescription()->m_fRadius2DCollision, -1.0f);
    EXPECT_EQ(pRider->m_bExplicitRadius, 1);
    EXPECT_EQ(pRider->GetRadius(), pRider->GetDescription()->m_fRadius2DCollision);
    EXPECT_EQ(pHouse->m_bExplicitRadius, 0);
    EXPECT_NE(pHouse->GetRadius(), pHouse->GetDescription()->m_fRadius2DCollision);
    EXPECT_GT(pHouse->m_fRadius, 2.0f); // the box's reach from the model's origin
    // A knight (an AI, no explicit radius, a slim box) uses its half depth.
    CEntity* pKnight = Spawn("Aldor_Knight", 0, 80.0f);
    EXPECT_EQ(pKnight->m_bExplicitRadius, 1);
    EXPECT_GT(pKnight->GetRadius(), 0.0f);
}

TEST_F(UnitThing, ATypeWhoseModelCannotBeMadeFailsCreation)
{
    CModelManager* pModels = m_pApp->m_pModelManager;
    m_pApp->m_pModelManager = nullptr;
    CEntity* pEntity = new CEntity;
    const bool bMade = pEntity->Create(Type("Aldor_Knight"), 0, CVector3(60.0f, 60.0f, 0.0f), CMatrix3(),
                                       CEntity::SCreateOptions{});
    m_pApp->m_pModelManager = pModels;
    EXPECT_FALSE(bMade);
    pEntity->Destroy();
    CEntity* pNoType = new CEntity;
    EXPECT_FALSE(
        pNoType->Create(9999, 0, CVector3(60.0f, 60.0f, 0.0f), CMatrix3(), CEntity::SCreateOptions{}));
    pNoType->Destroy();
}

TEST_F(UnitThing, AnEmptyWorkPlaceKeepsItsBuildingNeutralUntilAWorkerEnters)
{
    CEntity* pWorkshop = Spawn("Aldor_Workshop", 1, 90.0f);
    CEntity* pWorker = Spawn("Aldor_Worker", 3);
    ASSERT_NE(pWorkshop, nullptr);
    ASSERT_NE(pWorker, nullptr);
    EXPECT_EQ(pWorkshop->m_nOwner, -1);
    EXPECT_TRUE(pWorkshop->IsUnmanned());
    EXPECT_TRUE(pWorkshop->IsAttackable());
    EXPECT_FALSE(pWorkshop->HasRequiredCrew());
    // The counters' walk over a type answers as the crew check.
    EXPECT_FALSE(pWorkshop->IsOperationalWithCrew(pWorkshop->IsWorkPlacePresent()));

    pWorkshop->GetAIInfo()->SetOccupant(pWorker);
    EXPECT_FALSE(pWorkshop->IsUnmanned());
    EXPECT_TRUE(pWorkshop->IsOperational(true));
    EXPECT_TRUE(pWorkshop->IsOperationalWithCrew(pWorkshop->IsWorkPlacePresent()));
    pWorkshop->SetTeamNumber(1);
    EXPECT_EQ(pWorkshop->m_nOwner, 3); // the worker's player, whatever was asked

    // The worker dies: the place is empty again.
    pWorker->m_dwEntityFlags |= efDEAD;
    pWorkshop->SetTeamNumber(1);
    EXPECT_EQ(pWorkshop->m_nOwner, -1);
    EXPECT_TRUE(pWorkshop->IsUnmanned());
    // A unit without work place or crew places is never "unmanned".
    EXPECT_FALSE(pWorker->IsUnmanned());
}

TEST_F(UnitThing, AnOwnerChangeTellsThePlayersAndRecolours)
{
    CEntity* pKnight = Spawn("Aldor_Knight", -1);
    ASSERT_NE(pKnight, nullptr);
    CAIRivalManager* pRivals = m_pApp->m_pWorld->m_pAIRivalManager;
    ASSERT_NE(pRivals, nullptr);
    const CEntityVector& aPending = pRivals->GetPendingEntities();
    pKnight->SetTeamNumber(2);
    EXPECT_GE(aPending.Find(pKnight), 0);
    // A second change hands the knight to its new general at once; its banner, a part without a
    // mind of its own, follows the knight and joins no general.
    pKnight->SetTeamNumber(4);
    CAIGeneral* pGeneral = pRivals->GetGeneral(4);
    ASSERT_NE(pGeneral, nullptr);
    EXPECT_GE(pGeneral->GetClassEntitiesOf(pKnight).Find(pKnight), 0);
    int nHeld = 0;
    for (int i = 0; i < pGeneral->GetClassRecordCount(); ++i)
        nHeld += pGeneral->GetClassRecordAt(i)->m_vecEntities.GetSize();
    EXPECT_EQ(nHeld, 1);
    const CVector3 vOwnerColour = pKnight->GetCurrentModel()->m_vTeamColor;
    pKnight->SetTeamSlot(1);
    EXPECT_FALSE(pKnight->GetCurrentModel()->m_vTeamColor == vOwnerColour);
    pKnight->SetTeamSlot(CEntity::TEAM_SLOT_OWNER);
    EXPECT_TRUE(pKnight->GetCurrentModel()->m_vTeamColor == vOwnerColour);
}

TEST_F(UnitThing, QueriesAnswerFromTheAIOnTheHostAndFromTheMirrorOnAClient)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 0);
    CEntity* pHouse = Spawn("Aldor_House", 0, 90.0f);
    CEntity* pWalker = Spawn("Walker", 0, 80.0f);
    ASSERT_TRUE(pKnight != nullptr && pHouse != nullptr && pWalker != nullptr);
    // Holding position drops a soldier's orders: the order comes after.
    pKnight->GetAICinematic()->SetAggressive(agHOLD_POSITION);
    pKnight->GetAICinematic()->SetNewBehavior(tubSIMPLE_STAY, false);
    const float fBricks = pHouse->GetDescription()->m_fBricksToBuild;
    pHouse->m_fBricksBuilt = 7.0f;

    struct SCase
    {
        bool bClient;
        CEntity* pUnit;
        bool bHasAI, bCanMove;
        int nBehaviour, nAggressive;
        float fBricks;
    } const aCases[] = {
        // Host: the AI, or its defaults without one; the bricks as counted.
        {false, pKnight, true, true, tubSIMPLE_STAY, agHOLD_POSITION, 0.0f},
        {false, pWalker, false, false, tubPATROL_STAY, agAGGRESSIVE, 0.0f},
        {false, pHouse, false, false, tubPATROL_STAY, agAGGRESSIVE, 7.0f},
        // Client without mirrors: the mirror's defaults; a built building shows all its bricks.
        {true, pKnight, false, false, tubPATROL_STAY, agAGGRESSIVE, 0.0f},
        {true, pHouse, false, false, tubPATROL_STAY, agAGGRESSIVE, fBricks},
    };
    for (size_t i = 0; i < std::size(aCases); ++i)
    {
        const SCase& c = aCases[i];
        BecomeSinglePlayer();
        if (c.bClient)
            BecomeClient();
        EXPECT_EQ(c.pUnit->HasAI(), c.bHasAI) << i;
        EXPECT_EQ(c.pUnit->CanMove(), c.bCanMove) << i;
        EXPECT_EQ(c.pUnit->GetBehaviour(), c.nBehaviour) << i;
        EXPECT_EQ(c.pUnit->GetAggressive(), c.nAggressive) << i;
        EXPECT_EQ(c.pUnit->GetBricksBuilt(), c.fBricks) << i;
    }

    // A client with a received mirror answers from it, whatever its AI object says.
    BecomeClient();
    SClientAIInfo* pMirror = pKnight->GetClientAIInfo();
    ASSERT_NE(pMirror, nullptr);
    pMirror->m_dwFlags = caiHAS_AI | caiCAN_MOVE;
    pMirror->m_byBehaviour = 27;
    pMirror->m_byAggressive = 1;
    pMirror->m_byLevel = 3;
    EXPECT_TRUE(pKnight->HasAI());
    EXPECT_TRUE(pKnight->CanMove());
    EXPECT_EQ(pKnight->GetBehaviour(), 27);
    EXPECT_EQ(pKnight->GetAggressive(), 1);
    EXPECT_EQ(pKnight->GetLevel(), 3);
    // An unbuilt building shows one brick; a local preview without id asks its description.
    pHouse->m_dwEntityFlags &= ~efBUILT;
    EXPECT_EQ(pHouse->GetBricksBuilt(), 1.0f);
    CEntity* pPreview = Make("Aldor_Knight", 0);
    ASSERT_NE(pPreview, nullptr);
    EXPECT_TRUE(pPreview->HasAI());
    EXPECT_EQ(pPreview->GetAI(), nullptr);
    pPreview->Destroy();
    // Only the client makes mirrors.
    BecomeSinglePlayer();
    EXPECT_EQ(pWalker->GetClientAIInfo(), nullptr);
}

TEST_F(UnitThing, TheEntrancePointTakesTheFirstBoneThenTheSecondThenThePosition)
{
    CEntity* pWorkshop = Spawn("Aldor_Workshop", 0, 90.0f);
    CEntity* pHouse = Spawn("Aldor_House", 0, 70.0f);
    CEntity* pBox = Spawn("TestBox", 0, 50.0f);
    CEntity* pDen = Spawn("Wolf_Den", 0, 30.0f);
    ASSERT_TRUE(pWorkshop != nullptr && pHouse != nullptr && pBox != nullptr && pDen != nullptr);
    const int WORK = CUnitDescriptionManager::FindBoneByName("Work");
    const int WORK_DIR = CUnitDescriptionManager::FindBoneByName("Work_Dir");
    const int EXIT = CUnitDescriptionManager::FindBoneByName("Exit");
    CVector3 vBone;
    CMatrix3 mBone;
    // The workshop has both work bones: the direction bone comes first.
    ASSERT_TRUE(pWorkshop->GetBonePosition(WORK_DIR, vBone, mBone));
    SNavPoint point = pWorkshop->GetEntrancePoint(tubIN_WORKHOUSE);
    const CVector3 vExpected = vBone + mBone.GetRow(0) * pWorkshop->GetDiameter();
    EXPECT_FLOAT_EQ(point.x, vExpected.x);
    EXPECT_FLOAT_EQ(point.y, vExpected.y);
    EXPECT_EQ(point.m_nOwner, -1);
    EXPECT_EQ(point.m_nSurface, 0);
    // The den has only the second harvest bone ("In", 73): that one serves.
    ASSERT_TRUE(pDen->GetBonePosition(73, vBone, mBone));
    ASSERT_FALSE(pDen->GetBonePosition(74, vBone, mBone));
    point = pDen->GetEntrancePoint(tubHARVEST);
    const CVector3 vSecond = vBone + mBone.GetRow(0) * pDen->GetDiameter();
    EXPECT_FLOAT_EQ(point.x, vSecond.x);
    // The house has both: the direction bone ("In_Dir", 74) comes first.
    ASSERT_TRUE(pHouse->GetBonePosition(74, vBone, mBone));
    point = pHouse->GetEntrancePoint(tubHARVEST);
    const CVector3 vFirst = vBone + mBone.GetRow(0) * pHouse->GetDiameter();
    EXPECT_FLOAT_EQ(point.x, vFirst.x);
    // Without either bone, or for a behaviour that enters nothing: the position.
    point = pBox->GetEntrancePoint(tubIN_WORKHOUSE);
    EXPECT_EQ(point.x, pBox->m_vOrigin.x);
    EXPECT_EQ(point.y, pBox->m_vOrigin.y);
    point = pWorkshop->GetEntrancePoint(tubPATROL_STAY);
    EXPECT_EQ(point.x, pWorkshop->m_vOrigin.x);
    (void)WORK;
    (void)EXIT;
}

TEST_F(UnitThing, FriendOrFoeGoesByPlayersAndAnimalKind)
{
    CEntity* pOne = Spawn("Aldor_Knight", 1);
    CEntity* pTwo = Spawn("Aldor_Knight", 2, 62.0f);
    CEntity* pAlly = Spawn("Aldor_Knight", 1, 64.0f);
    CEntity* pNeutral = Spawn("Walker", -1, 66.0f);
    CEntity* pWolf = Spawn("Wolf", -1, 68.0f);
    ASSERT_TRUE(pOne && pTwo && pAlly && pNeutral && pWolf);
    EXPECT_TRUE(AreEnemies(pOne, pTwo));
    EXPECT_FALSE(AreEnemies(pOne, pAlly));
    EXPECT_FALSE(AreEnemies(pOne, pNeutral));
    EXPECT_FALSE(AreEnemies(pOne, pOne));
    EXPECT_FALSE(AreEnemies(pOne, nullptr));
    EXPECT_TRUE(pWolf->IsAnimal());
    EXPECT_TRUE(AreEnemies(pOne, pWolf));
    EXPECT_TRUE(AreEnemies(pWolf, pOne));
    // A unit without an AI of its own is no prey.
    EXPECT_FALSE(AreEnemies(pWolf, pNeutral));
    // A removed unit is nobody's enemy (held here, so that it outlives its removal).
    pTwo->AddRef();
    pTwo->Destroy();
    EXPECT_FALSE(AreEnemies(pOne, pTwo));
    pTwo->Release();
}

// Stonereach's objective: the den must fall to the player's knights, and the wolves it makes must
// not wear it down first (the campaign makes it ownerless, as the wolves are).
TEST_F(UnitThing, TheWolvesDenFallsToBlowsAndItsOwnWolvesLeaveItAlone)
{
    CEntity* pDen = Spawn("Wolf_Den", -1, 70.0f);
    CEntity* pWolf = Spawn("Wolf", -1, 74.0f);
    CEntity* pKnight = Spawn("Aldor_Knight", 0, 78.0f);
    ASSERT_TRUE(pDen && pWolf && pKnight);
    EXPECT_GT(pDen->GetMaxHP(), 0.0f);
    EXPECT_TRUE(IsEntityVulnerable(pDen, 1.0f));
    EXPECT_TRUE(AreEnemies(pKnight, pDen));
    EXPECT_FALSE(AreEnemies(pWolf, pDen));
}

TEST_F(UnitThing, OrdersAreCheckedStoredAndTheBirthExitEndsAfterASecond)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 0);
    CEntity* pHouse = Spawn("Aldor_House", 0, 90.0f);
    ASSERT_TRUE(pKnight != nullptr && pHouse != nullptr);
    CAICinematic* pAI = pKnight->GetAICinematic();
    EXPECT_FALSE(pAI->SetNewBehavior(62, false));
    EXPECT_FALSE(pAI->SetNewBehavior(-1, false));
    EXPECT_TRUE(pAI->SetNewBehaviorOnEntity(tubOUT_BIRTHHOUSE, pHouse, false, 0, 0));
    EXPECT_FALSE(pAI->SetNewBehavior(tubGO_TO_POINT, true)) << "an internal code is no order";
    const SNavPoint place(75.0f, 64.0f, 0.0f);
    EXPECT_TRUE(pAI->SetNewBehaviorAtPoint(tubPATROL_TO_POINT, &place, 0, true, 0));
    EXPECT_TRUE(pAI->HasOrderOnEntity(pHouse, tubOUT_BIRTHHOUSE));
    EXPECT_FALSE(pAI->HasOrderOnEntity(pHouse, tubBUILD));
    EXPECT_TRUE(pKnight->IsBusy());
    pAI->StepBehaviour(0.6f);
    EXPECT_EQ(pAI->GetBehaviour(), tubOUT_BIRTHHOUSE);
    pAI->StepBehaviour(0.5f);
    // The queued order follows, with its own place (not the house's rally point).
    EXPECT_EQ(pAI->GetBehaviour(), tubPATROL_TO_POINT);
    ASSERT_GT(pAI->GetOrders().GetSize(), 0);
    EXPECT_EQ(pAI->GetOrders()[0].m_Target.x, place.x);
    pKnight->m_dwEntityFlags |= efDEAD;
    EXPECT_FALSE(pAI->SetNewBehavior(tubPATROL_STAY, false));
}

TEST_F(UnitThing, AKnightCarriesItsBannerOnItsWeaponBoneInItsOwnersColours)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 2);
    ASSERT_NE(pKnight, nullptr);
    CEntity* pBanner = nullptr;
    // Its other child is its sword.
    for (int i = 0; i < pKnight->m_aChildren.GetSize(); ++i)
        if (CEntity* pChild = dynamic_cast<CEntity*>(pKnight->m_aChildren[i]))
            if (std::string(pChild->GetName()) == "Aldor_Banner")
                pBanner = pChild;
    ASSERT_NE(pBanner, nullptr);
    EXPECT_EQ(pBanner->m_nParentBone, CUnitDescriptionManager::FindBoneByName("Weapon"));
    EXPECT_EQ(pBanner->GetAI(), nullptr);
    EXPECT_NE(pBanner->m_dwId, 0u);
    EXPECT_NE(pBanner->m_dwId, pKnight->m_dwId);
    EXPECT_EQ(pBanner->m_nOwner, 2);
    EXPECT_TRUE(pBanner->GetCurrentModel()->m_vTeamColor == pKnight->GetCurrentModel()->m_vTeamColor);
    pKnight->SetTeamNumber(5);
    EXPECT_EQ(pBanner->m_nOwner, 5);
    pBanner->AddRef();
    pKnight->Destroy();
    EXPECT_TRUE(pBanner->IsRemoved());
    pBanner->Release();
}
