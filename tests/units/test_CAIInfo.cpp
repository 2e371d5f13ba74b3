// A building's AI links: what Init takes from the type, the purge of dead links, the door and gate
// animations with their half-way event, the fortress gate's rules, and the record (byte-identical
// round trip, truncation and bad words refused).

#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "render/CModel.h"
#include "support/UnitTestGame.h"
#include "unitai/CFactory.h"
#include "units/AnimationNames.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
class AIInfo : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Game.Started()); }
    void TearDown() override { m_Game.m_pApp->ClearSaveObjects(); }

    CUnitDescriptionManager& Types() { return *m_Game.m_pApp->m_pUnitDescriptions; }
    // A type's record, changed by a test before the first unit of it exists.
    SUnitDescription& Type(const char* pszName)
    {
        const int nIndex = Types().GetIndexByName(pszName);
        EXPECT_GE(nIndex, 0) << pszName;
        return const_cast<SUnitDescription&>(*Types().GetDescription(nIndex));
    }
    CEntity* Spawn(const char* pszType, float x = 60.0f, float y = 60.0f)
    {
        CEntity* pEntity = m_Game.Spawn(pszType, 1, x, y);
        EXPECT_NE(pEntity, nullptr) << pszType;
        return pEntity;
    }
    // The type's model gains an "OpenDoor" of the one-second walk clip. The templates hold the
    // description and the variant, never its animation list, so the list may grow.
    void GiveOpenDoor(const char* pszType)
    {
        SModelVariant& variant = Type(pszType).m_Model.m_aVariants.at(0);
        ASSERT_FALSE(variant.m_aAnimations.empty());
        SAnimationDescription animation = variant.m_aAnimations[0];
        animation.m_nId = FindAnimationId("OpenDoor");
        animation.m_strClip = "Data\\Geometry\\Models\\Walk.anm";
        variant.m_aAnimations.push_back(animation);
        // The running game built the type's template already: the new name makes a new one.
        Type(pszType).m_Model.m_strName = "DoorTestModel";
    }
    static void Run(CEntity* pEntity, float fSeconds)
    {
        for (int i = 0; i < int(fSeconds * 20.0f + 0.5f); ++i)
            pEntity->GetCurrentModel()->Update(0.05f, 0.05f, nullptr);
    }

    // The saved-object table of a save: the entities in this order.
    void Index(std::initializer_list<CEntity*> aEntities)
    {
        m_Game.m_pApp->m_SaveObjects.RemoveAll();
        for (CEntity* pEntity : aEntities)
            m_Game.m_pApp->m_SaveObjects.Add(pEntity);
        m_Game.m_pApp->IndexSaveObjects();
    }
    std::string Path(const char* pszName)
    {
        const char* pszFolder = std::getenv("XDG_CONFIG_HOME");
        return std::string(pszFolder != nullptr ? pszFolder : "/tmp") + "/aiinfo_" + pszName + ".sav";
    }
    // The type list (as a saved game holds it first) and the links' record.
    std::string Save(CAIInfo& links, const char* pszName)
    {
        const std::string sPath = Path(pszName);
        {
            CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
            EXPECT_TRUE(Types().SaveLoad(file, true));
            EXPECT_TRUE(links.SaveLoad(file, true));
        }
        std::ifstream in(sPath, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    bool Load(CAIInfo& links, const std::string& sBytes)
    {
        const std::string sPath = Path("in");
        {
            std::ofstream out(sPath, std::ios::binary | std::ios::trunc);
            out << sBytes;
        }
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        return Types().SaveLoad(file, false) && links.SaveLoad(file, false);
    }

    static size_t Marker(const std::string& sBytes, const char* pszName)
    {
        const uint32_t dwMarker = SectionMarker(pszName);
        return sBytes.find(std::string(reinterpret_cast<const char*>(&dwMarker), 4));
    }

    CUnitTestGame m_Game;
};

TEST_F(AIInfo, InitTakesTheFactoryTheBerthsAndTheLabRecordsFromTheType)
{
    SUnitDescription& house = Type("Aldor_House");
    house.m_aBerths.push_back({11, 12, 13});
    house.m_aBerths.push_back({21, 22, 23});
    house.m_ExplosiveLab.m_strNameExplosive = "Aldor_Knight";
    house.m_ExplosiveLab.m_Product.m_Cost.m_nWood = 7;
    house.m_LadderLab.m_strNameLadderBased = "TestGate";
    house.m_LadderLab.m_strNameLadderMoved = "NoSuchLadder";
    CEntity* pHouse = Spawn("Aldor_House");
    CAIInfo* pLinks = pHouse->GetAIInfo();
    ASSERT_NE(pLinks, nullptr);
    EXPECT_FALSE(pLinks->HasFactory());
    ASSERT_EQ(pLinks->GetBerthCount(), 2);
    EXPECT_EQ(pLinks->GetBerth(1).m_nPlaceBone, 22);
    EXPECT_EQ(pLinks->GetBerthShip(0), nullptr);
    EXPECT_EQ(pLinks->GetExplosiveInfo().m_nExplosiveType, Types().GetIndexByName("Aldor_Knight"));
    EXPECT_EQ(pLinks->GetExplosiveInfo().m_Cost.m_nWood, 7);
    EXPECT_TRUE(pLinks->HasExplosiveReady());
    EXPECT_EQ(pLinks->GetLadderInfo().m_nBasedType, Types().GetIndexByName("TestGate"));
    EXPECT_EQ(pLinks->GetLadderInfo().m_nMovedType, -1);
    EXPECT_TRUE(pLinks->HasLadderReady());
    // A second Init neither doubles the berths nor loses the first factory.
    pLinks->Init();
    EXPECT_EQ(pLinks->GetBerthCount(), 2);
    CAIInfo* pShopLinks = Spawn("Aldor_Workshop", 80.0f, 60.0f)->GetAIInfo();
    ASSERT_TRUE(pShopLinks->HasFactory());
    CFactory* pFactory = pShopLinks->GetFactory();
    pShopLinks->Init();
    EXPECT_EQ(pShopLinks->GetFactory(), pFactory);
    EXPECT_FALSE(pShopLinks->HasExplosiveReady());
    EXPECT_FALSE(pShopLinks->HasLadderReady());
    EXPECT_EQ(pShopLinks->GetBerthCount(), 0);
}

TEST_F(AIInfo, ThePurgeLetsTheDeadGoAndKeepsTheBerths)
{
    Type("Aldor_House").m_aBerths.push_back({1, 2, 3});
    CEntity* pHouse = Spawn("Aldor_House");
    CEntity* pWorker = Spawn("Aldor_Worker", 70.0f, 60.0f);
    CEntity* pKnight = Spawn("Aldor_Knight", 70.0f, 70.0f);
    CEntity* pShip = Spawn("Aldor_Knight", 75.0f, 70.0f);
    CEntity* pVisitorHouse = Spawn("Aldor_House", 90.0f, 90.0f);
    CAIInfo& links = *pHouse->GetAIInfo();
    links.SetOccupant(pWorker);
    links.SetVisitor(pKnight);
    links.SetBerthShip(0, pShip);
    links.GetVisitorQueue().Add(pKnight);
    links.GetVisitorQueue().Add(pWorker);
    links.AddOrderedUnit(pWorker);
    links.AddOrderedUnit(pWorker);
    links.AddOrderedUnit(nullptr);
    EXPECT_EQ(links.GetOrderedUnits().GetSize(), 1);

    // A knight that is in none of the lab behaviours is no visitor.
    links.PurgeDeadLinks();
    EXPECT_EQ(links.GetVisitor(), nullptr);
    EXPECT_EQ(links.GetOccupant(), pWorker);
    // Nor is a unit without an AI.
    links.SetVisitor(pVisitorHouse);
    links.PurgeDeadLinks();
    EXPECT_EQ(links.GetVisitor(), nullptr);

    pWorker->m_dwEntityFlags |= efDEAD;
    pShip->m_dwEntityFlags |= efDEAD;
    links.PurgeDeadLinks();
    EXPECT_EQ(links.GetOccupant(), nullptr);
    ASSERT_EQ(links.GetBerthCount(), 1);
    EXPECT_EQ(links.GetBerthShip(0), nullptr);
    EXPECT_EQ(links.GetBerth(0).m_nPlaceDirBone, 3);
    ASSERT_EQ(links.GetVisitorQueue().GetSize(), 1);
    EXPECT_EQ(links.GetVisitorQueue().GetAt(0), pKnight);
    EXPECT_EQ(links.GetOrderedUnits().GetSize(), 0);

    links.FreeReferences();
    EXPECT_EQ(links.GetBerthCount(), 0);
    EXPECT_EQ(links.GetVisitorQueue().GetSize(), 0);
}

TEST_F(AIInfo, AModelWithoutTheAnimationsOpensAtOnce)
{
    CAIInfo& links = *Spawn("TestGate")->GetAIInfo();
    links.OpenGate();
    EXPECT_TRUE(links.IsGateOpen());
    EXPECT_FALSE(links.IsGateOpening());
    links.OpenDoor();
    EXPECT_TRUE(links.IsDoorOpen());
    EXPECT_FALSE(links.IsDoorOpening());
    links.CloseGate();
    links.CloseDoor();
    EXPECT_FALSE(links.IsGateOpen());
    EXPECT_FALSE(links.IsDoorOpen());
    // The door event without an opening in progress changes nothing.
    links.FinishOpening();
    EXPECT_FALSE(links.IsDoorOpen());
}

// The door opens in the first half of "OpenDoor" and closes in the second; one caught closing
// opens again from the time mirrored about the half.
TEST_F(AIInfo, AHalfClosedDoorReopensFromTheMirroredTime)
{
    GiveOpenDoor("TestGate");
    CEntity* pGate = Spawn("TestGate");
    CModel* pModel = pGate->GetCurrentModel();
    ASSERT_NE(pModel, nullptr);
    const uint32_t nDoor = FindAnimationId("OpenDoor");
    ASSERT_TRUE(pModel->HasAnimation(nDoor));
    ASSERT_FLOAT_EQ(pModel->GetAnimationLength(nDoor), 1.0f);
    CAIInfo& links = *pGate->GetAIInfo();

    links.OpenDoor();
    EXPECT_TRUE(links.IsDoorOpening());
    EXPECT_FALSE(links.IsDoorOpen());
    EXPECT_TRUE(pModel->IsAnimationPlaying(nDoor));
    Run(pGate, 0.4f);
    EXPECT_FALSE(links.IsDoorOpen());
    Run(pGate, 0.2f); // the event at 0.5 s
    EXPECT_TRUE(links.IsDoorOpen());
    EXPECT_FALSE(links.IsDoorOpening());
    EXPECT_FALSE(pModel->IsAnimationPlaying(nDoor));

    links.CloseDoor();
    EXPECT_FALSE(links.IsDoorOpen());
    EXPECT_TRUE(pModel->IsAnimationPlaying(nDoor));
    Run(pGate, 0.2f);
    const float fClosing = pModel->GetAnimationTime(nDoor);
    ASSERT_GT(fClosing, 0.5f);
    links.OpenDoor();
    EXPECT_NEAR(pModel->GetAnimationTime(nDoor), 1.0f - fClosing, 1e-5f);
    Run(pGate, 0.5f);
    EXPECT_TRUE(links.IsDoorOpen());
}

TEST_F(AIInfo, TheFortressGateKeepsItsStateAndAnUnmannedWorkPlaceNeedsForce)
{
    CEntity* pGate = Spawn("TestGate");
    CAIInfo& links = *pGate->GetAIInfo();
    // Closed already: nothing to do.
    links.SetGateState(false, false);
    EXPECT_FALSE(links.GetGateState());
    links.SetGateState(true, false);
    EXPECT_TRUE(links.GetGateState());
    links.SetGateState(true, true);
    EXPECT_TRUE(links.GetGateState());

    // A gate with a work place and nobody at it takes only forced requests.
    Type("TestGate").m_bWorkPlacePresent = 1;
    links.SetGateState(false, false);
    EXPECT_TRUE(links.GetGateState());
    links.SetGateState(false, true);
    EXPECT_FALSE(links.GetGateState());
    links.SetOccupant(Spawn("Aldor_Worker", 70.0f, 60.0f));
    links.SetGateState(true, false);
    EXPECT_TRUE(links.GetGateState());
}

TEST_F(AIInfo, ARecordComesBackByteForByteAndDamageIsRefused)
{
    Type("Aldor_Workshop").m_aBerths.push_back({4, 5, 6});
    Type("Aldor_Workshop").m_ExplosiveLab.m_strNameExplosive = "Aldor_Knight";
    CEntity* pShop = Spawn("Aldor_Workshop");
    CEntity* pWorker = Spawn("Aldor_Worker", 70.0f, 60.0f);
    CEntity* pKnight = Spawn("Aldor_Knight", 70.0f, 70.0f);
    CAIInfo& links = *pShop->GetAIInfo();
    links.SetOccupant(pWorker);
    links.SetVisitor(pKnight);
    links.SetBerthShip(0, pKnight);
    links.GetVisitorQueue().Add(pKnight);
    links.AddOrderedUnit(pWorker);
    links.OpenGate();
    Index({pShop, pWorker, pKnight});
    const std::string sFirst = Save(links, "first");

    CAIInfo loaded(pShop);
    ASSERT_TRUE(Load(loaded, sFirst));
    EXPECT_EQ(loaded.GetOccupant(), pWorker);
    EXPECT_EQ(loaded.GetVisitor(), pKnight);
    EXPECT_EQ(loaded.GetBerthShip(0), pKnight);
    EXPECT_EQ(loaded.GetBerth(0).m_nBerthBone, 4);
    EXPECT_EQ(loaded.GetOrderedUnits().GetAt(0), pWorker);
    EXPECT_TRUE(loaded.IsGateOpen());
    ASSERT_TRUE(loaded.HasFactory());
    EXPECT_EQ(loaded.GetFactory()->GetProductType(), links.GetFactory()->GetProductType());
    EXPECT_TRUE(loaded.HasExplosiveReady());
    EXPECT_EQ(Save(loaded, "second"), sFirst);

    // Every cut fails.
    for (size_t n = 0; n + 1 < sFirst.size(); n += 3)
    {
        CAIInfo cut(pShop);
        EXPECT_FALSE(Load(cut, sFirst.substr(0, n))) << n;
    }

    // The flags and the factory word take only 0 or 1; a list that does not load is left empty.
    const size_t nLinks = Marker(sFirst, "CAIInfo");
    const size_t nFactory = Marker(sFirst, "CFactory");
    const size_t nQueue = Marker(sFirst, "CEntityVector");
    ASSERT_TRUE(nLinks != std::string::npos && nFactory != std::string::npos && nQueue != std::string::npos);
    struct
    {
        const char* pszName;
        size_t nOffset;
        int32_t nValue;
    } const aCases[] = {
        {"door open 2", nLinks + 4, 2},      {"gate state -1", nLinks + 20, -1},
        {"factory word 2", nFactory - 4, 2}, {"factory word of pointer bits", nFactory - 4, 0x5A5A5A50},
        {"queue count -1", nQueue + 4, -1},  {"queue count beyond the file", nQueue + 4, 0x00FFFFFF},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        std::string sBad = sFirst;
        std::memcpy(sBad.data() + c.nOffset, &c.nValue, 4);
        CAIInfo bad(pShop);
        EXPECT_FALSE(Load(bad, sBad));
        if (c.nOffset == nQueue + 4)
        {
            EXPECT_EQ(bad.GetVisitorQueue().GetSize(), 0);
        }
    }

    // Factory word 0: no factory.
    CEntity* pHouse = Spawn("Aldor_House", 90.0f, 90.0f);
    CAIInfo& plain = *pHouse->GetAIInfo();
    Index({pHouse});
    CAIInfo withFactory(pShop);
    withFactory.Init();
    ASSERT_TRUE(withFactory.HasFactory());
    ASSERT_TRUE(Load(withFactory, Save(plain, "plain")));
    EXPECT_FALSE(withFactory.HasFactory());
}
} // namespace
