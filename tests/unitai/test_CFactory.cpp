// The machine factory: workers, the timer under quick build, the machine at the door, the cost
// taken once the machine exists, a product that is no machine, and its record.

#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "support/UnitTestGame.h"
#include "unitai/CAICinematic.h"
#include "unitai/CFactory.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace
{
class Factory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_Game.m_pApp->m_pWorld->m_bQuickBuild = false;
        m_Game.m_pApp->m_pWorld->m_bFreeBuild = false;
        m_pWorkshop = m_Game.Spawn("Aldor_Workshop", 1, 60.0f, 60.0f);
        ASSERT_NE(m_pWorkshop, nullptr);
        ASSERT_NE(m_pWorkshop->GetAIInfo(), nullptr);
        // A workshop belongs to the player of the worker at its work place.
        CEntity* pHand = m_Game.Spawn("Aldor_Worker", 1, 70.0f, 70.0f);
        ASSERT_NE(pHand, nullptr);
        m_pWorkshop->GetAIInfo()->SetOccupant(pHand);
        m_pWorkshop->SetTeamNumber(1);
        ASSERT_EQ(m_pWorkshop->m_nOwner, 1);
        m_pFactory = m_pWorkshop->GetAIInfo()->GetFactory();
        ASSERT_NE(m_pFactory, nullptr);
        General().SetResources(100, 0, 0);
        // The ram's driver goes in before anything is made.
        m_pDriver = m_Game.Spawn("Aldor_Worker", 1, 65.0f, 60.0f);
        ASSERT_NE(m_pDriver, nullptr);
        ASSERT_EQ(m_pFactory->AddWorker(m_pDriver), 0);
    }

    CAIGeneral& General() { return *m_Game.m_pApp->m_pWorld->m_pAIRivalManager->GetOrCreateGeneral(1, 0); }
    void Run(float fSeconds)
    {
        for (int i = 0; i < int(fSeconds * 10.0f + 0.5f); ++i)
            m_pFactory->Update(0.1f);
    }
    std::string Path(const char* pszName)
    {
        const char* pszFolder = std::getenv("XDG_CONFIG_HOME");
        return std::string(pszFolder != nullptr ? pszFolder : "/tmp") + "/factory_" + pszName + ".sav";
    }
    std::string Save(CFactory& factory, const char* pszName)
    {
        const std::string sPath = Path(pszName);
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        EXPECT_TRUE(factory.SaveLoad(file, true));
        file.Close();
        std::ifstream in(sPath, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    bool Load(CFactory& factory, const std::string& sBytes)
    {
        const std::string sPath = Path("in");
        {
            std::ofstream out(sPath, std::ios::binary | std::ios::trunc);
            out << sBytes;
        }
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        return factory.SaveLoad(file, false);
    }

    CUnitTestGame m_Game;
    CEntity* m_pWorkshop = nullptr;
    CFactory* m_pFactory = nullptr;
    CEntity* m_pDriver = nullptr;
};
} // namespace

// The ram needs one worker, its driver: with him in, the workshop makes one from its materials,
// and he drives it out, so that it is his player's.
TEST_F(Factory, ARamOfSixtySecondsLeavesTheDoorAfterSixWithQuickBuildAndIsPaidOnce)
{
    EXPECT_EQ(m_pFactory->GetWorkerLimit(), 1);
    EXPECT_EQ(m_pFactory->GetProductionTime(), 60.0f);
    EXPECT_EQ(m_pFactory->AddWorker(m_Game.Spawn("Aldor_Worker", 1, 65.0f, 60.0f)), -1) << "full already";
    m_Game.m_pApp->m_pWorld->m_bQuickBuild = true;
    Run(0.1f); // the production starts; the countdown begins at the next update
    EXPECT_EQ(m_pFactory->GetRemainingTime(), 60.0f);
    Run(1.5f);
    float fProgress = 0.0f;
    ASSERT_TRUE(m_pFactory->GetProgress(fProgress));
    EXPECT_NEAR(fProgress, 0.25f, 1e-4f);
    EXPECT_EQ(General().GetResource(1), 100) << "nothing is paid before the machine exists";
    Run(4.4f);
    EXPECT_EQ(m_pFactory->GetMachine(), nullptr);
    Run(0.2f);
    CEntity* pRam = m_pFactory->GetMachine();
    ASSERT_NE(pRam, nullptr);
    EXPECT_EQ(pRam->GetDescription()->m_strType, "Aldor_Ram");
    EXPECT_EQ(General().GetResource(1), 60);
    EXPECT_EQ(pRam->GetAI()->GetBehaviour(), CFactory::BEHAVIOUR_OUT_BIRTHHOUSE);
    EXPECT_EQ(pRam->GetAI()->m_pDriver, m_pDriver);
    EXPECT_EQ(pRam->m_nOwner, 1) << "a machine is its crew's";
    EXPECT_EQ(m_pFactory->GetWorkerCount(), 0);
    // At the door: the workshop's "OutHome" lies three ahead of its origin.
    EXPECT_NEAR((pRam->m_vOrigin - m_pWorkshop->m_vOrigin).Length(), 3.0f, 0.5f);
    // While the ram leaves, no new timer starts.
    Run(0.3f);
    EXPECT_EQ(m_pFactory->GetMachine(), pRam);
    EXPECT_FALSE(m_pFactory->GetProgress(fProgress));
}

// A workshop whose work place nobody has taken yet stands without a player: its last owner's
// general neither pays for a machine there nor gets one, however long it stands.
TEST_F(Factory, AWorkshopWithoutAPlayerMakesNothing)
{
    CEntity* pIdle = m_Game.Spawn("Aldor_Workshop", 1, 90.0f, 90.0f);
    ASSERT_NE(pIdle, nullptr);
    ASSERT_NE(pIdle->GetAIInfo(), nullptr);
    // Player 1 placed it: a site keeps its player as the last owner.
    pIdle->m_nLastOwner = 1;
    ASSERT_EQ(pIdle->m_nOwner, -1) << "nobody at its work place";
    ASSERT_EQ(pIdle->GetCommandingOwner(), 1);
    CFactory* pFactory = pIdle->GetAIInfo()->GetFactory();
    ASSERT_NE(pFactory, nullptr);
    m_Game.m_pApp->m_pWorld->m_bQuickBuild = true;
    EXPECT_FALSE(pFactory->CanStartProduction());
    for (int i = 0; i < 200; ++i)
        pFactory->Update(0.1f);
    float fProgress = 0.0f;
    EXPECT_FALSE(pFactory->GetProgress(fProgress));
    EXPECT_EQ(pFactory->GetMachine(), nullptr);
    EXPECT_EQ(General().GetResource(1), 100);
}

TEST_F(Factory, AKilledMachineIsLetGoAndAPlayerWhoCannotPayPauses)
{
    General().TakeResource(1, 100);
    Run(3.0f);
    float fProgress = 0.0f;
    EXPECT_FALSE(m_pFactory->GetProgress(fProgress)) << "no wood, no production";
    General().AddResource(1, 40, false);
    m_Game.m_pApp->m_pWorld->m_bQuickBuild = true;
    Run(6.5f);
    CEntity* pRam = m_pFactory->GetMachine();
    ASSERT_NE(pRam, nullptr);
    EXPECT_EQ(General().GetResource(1), 0);
    pRam->m_dwEntityFlags |= efDEAD;
    Run(0.1f);
    EXPECT_EQ(m_pFactory->GetMachine(), nullptr);
}

TEST_F(Factory, AProductThatIsNoMachineTakesNoWorkerAndIsNeverMade)
{
    for (const char* pszProduct : {"NoSuchType", "Aldor_House"})
    {
        SFactoryInfo info;
        info.m_strProduction = pszProduct;
        info.m_Requirements.m_fTime = 1.0f;
        CFactory factory(m_pWorkshop, info);
        EXPECT_EQ(factory.GetWorkerLimit(), 0) << pszProduct;
        EXPECT_FALSE(factory.CanStartProduction()) << pszProduct;
        factory.Update(0.5f);
        factory.Update(0.5f);
        EXPECT_EQ(factory.GetMachine(), nullptr);
        EXPECT_EQ(factory.AddWorker(m_Game.Spawn("Aldor_Worker", 1, 65.0f, 60.0f)), -1);
    }
}

TEST_F(Factory, ARecordComesBackTheSameAndABrokenOneFails)
{
    m_Game.m_pApp->m_pWorld->m_bQuickBuild = true;
    Run(6.3f);
    CEntity* pRam = m_pFactory->GetMachine();
    ASSERT_NE(pRam, nullptr);
    m_Game.m_pApp->m_SaveObjects.RemoveAll();
    m_Game.m_pApp->m_SaveObjects.Add(m_pWorkshop);
    m_Game.m_pApp->m_SaveObjects.Add(pRam);
    m_Game.m_pApp->IndexSaveObjects();
    const std::string sFirst = Save(*m_pFactory, "first");

    CFactory loaded(m_pWorkshop);
    ASSERT_TRUE(Load(loaded, sFirst));
    EXPECT_EQ(loaded.GetMachine(), pRam);
    EXPECT_EQ(loaded.GetProductType(), m_pFactory->GetProductType());
    EXPECT_EQ(loaded.GetProductionTime(), 60.0f);
    EXPECT_EQ(Save(loaded, "second"), sFirst);
    for (size_t n = 0; n < sFirst.size(); n += 2)
    {
        CFactory cut(m_pWorkshop);
        EXPECT_FALSE(Load(cut, sFirst.substr(0, n))) << n;
    }
    // A remaining time that is not a number is damage.
    std::string sBad = sFirst;
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(&sBad[12], &fNaN, 4); // after the marker, type, limit and time
    CFactory bad(m_pWorkshop);
    EXPECT_FALSE(Load(bad, sBad));
    m_Game.m_pApp->ClearSaveObjects();
}
