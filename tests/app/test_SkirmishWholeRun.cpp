// Whole runs of the skirmish area: two computer players, each with its House, LumberMill, six
// workers and gate. Their generals lead from the start; a game saved while they work is read back
// and written out the same, and a recording of ten minutes of it, console commands typed midway,
// plays back frame by frame.

#include "AppTestEnvironment.h"
#include "SavedGameBytes.h"
#include "WholeRunFixture.h"
#include "WorldHash.h"

#include "app/AutoLog.h"
#include "app/CAppState.h"
#include "control/CCamera.h"
#include "core/CStr.h"
#include "core/Random.h"
#include "platform/VirtualKeys.h"
#include "platform/Window.h"
#include "players/CAIGeneral.h"
#include "players/CAIProvider.h"
#include "players/CAIRivalManager.h"
#include "players/CFortressPlan.h"
#include "players/CGeneralProxy.h"
#include "render/D3DWrapper.h"
#include "support/LongRuns.h"
#include "support/PumpedInput.h"
#include "support/ReplayRun.h"
#include "things/CThingRegistry.h"
#include "unitai/CAICinematic.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/UnitClasses.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"
#include "world/GridRayCopies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr int FRAMES_PER_MINUTE = 600;

class SkirmishWholeRun : public CWholeRunFixture
{
protected:
    void SetUp() override
    {
        CWholeRunFixture::SetUp();
        m_Settings.SetString("Debug/StartArea", "CastelonSkirmish");
    }

    CAIRivalManager* Rivals() const
    {
        return m_pApp->m_pWorld != nullptr ? m_pApp->m_pWorld->m_pAIRivalManager : nullptr;
    }
};
} // namespace

// The skirmish opens over the local player's camp (its TownPlace, 512; 300), south of it looking
// north towards the middle, and not on the empty plain where the settings' start eye falls off this
// map; the camp has its stock.
TEST_F(SkirmishWholeRun, TheGameOpensOverTheLocalPlayersCamp)
{
    ASSERT_TRUE(Start());
    Run(20);
    const CCamera& camera = *m_pApp->m_pCamera;
    const CVector3 vCamp(512.0f, 300.0f, 0.0f);
    const CVector3 vFlat(camera.m_vEye.x - vCamp.x, camera.m_vEye.y - vCamp.y, 0.0f);
    EXPECT_LT(vFlat.Length(), 150.0f) << camera.m_vEye.x << ", " << camera.m_vEye.y;
    EXPECT_LT(camera.m_vEye.y, vCamp.y) << "south of the camp, looking north";
    const CVector3 vForward = camera.m_mBasis.GetRow(0);
    EXPECT_GT(vForward.y, 0.5f);
    EXPECT_LT(vForward.z, 0.0f) << "looking down at it";

    CAIRivalManager* pRivals = Rivals();
    ASSERT_NE(pRivals, nullptr);
    CAIGeneral* pGeneral = pRivals->GetGeneral(0);
    ASSERT_NE(pGeneral, nullptr);
    // Three workers and the keeper of the camp's iron mine.
    EXPECT_EQ(pGeneral->GetClassEntities(ucWORKER).GetSize(), 4);
    int nWood = 0, nStone = 0, nIron = 0;
    pRivals->GetGeneralProxy().GetResources(0, nWood, nStone, nIron);
    EXPECT_EQ(nWood, 300);
    EXPECT_EQ(nStone, 150);
}

// Both players' towns stand and their generals lead; half a minute in, a save read back writes
// out the same bytes, review groups, chiefs and build orders included.
TEST_F(SkirmishWholeRun, BothGeneralsLeadAndASaveReadBackIsByteIdentical)
{
    ASSERT_TRUE(Start());
    Run(300);
    CAIRivalManager* pRivals = Rivals();
    ASSERT_NE(pRivals, nullptr);
    for (int nPlayer : {1, 2})
    {
        CAIGeneral* pGeneral = pRivals->GetGeneral(nPlayer);
        ASSERT_NE(pGeneral, nullptr) << "player " << nPlayer;
        EXPECT_FALSE(pGeneral->IsAIOff()) << "the local player owns nothing: both lead";
        // The town's six and any born since (when depends on the game's random numbers).
        const int nWorkers = pGeneral->GetClassEntities(ucWORKER).GetSize();
        EXPECT_GE(nWorkers, 6);
        EXPECT_EQ(pGeneral->GetClassEntities(ucGATE).GetSize(), 1);
        // A worker no chief takes now waits among the free units for the next second; a knight
        // the house made goes to the defend chief.
        int nHeld = pGeneral->GetFreeUnits().GetSize();
        for (int nKind = cnLUMBERCHIEF; nKind <= cnDEFENDCHIEF; ++nKind)
            nHeld += pGeneral->GetChief(nKind)->GetUnitCount();
        int nSoldiers = 0;
        for (int nClass = ucKEEPER; nClass <= ucMOBILSHOOTER; ++nClass)
            nSoldiers += pGeneral->GetClassEntities(nClass).GetSize();
        EXPECT_EQ(nHeld, nWorkers + nSoldiers) << "every worker and soldier is with a chief or free";
        // A LightTower is on order or stands already (an order leaves when its building stands).
        EXPECT_GE(pGeneral->GetBuildChief().CountOrdersOfClass(ucLIGHTTOWER) +
                      pGeneral->GetClassEntities(ucLIGHTTOWER).GetSize(),
                  1);
    }
    EXPECT_GE(pRivals->GetReviewManager().GetGroupCount(), 2);
    // Ray casts read the grid entries' copies of where the things stand: none may lag behind.
    EXPECT_EQ(CountStaleRayCopies(*m_pApp->m_pWorld), 0);

    const std::string sFirst = m_Saves / "first.sav", sSecond = m_Saves / "second.sav";
    ASSERT_TRUE(Save(sFirst));
    ASSERT_TRUE(Load(sFirst));
    EXPECT_EQ(CountStaleRayCopies(*m_pApp->m_pWorld), 0) << "read back";
    ASSERT_TRUE(Save(sSecond));
    EXPECT_EQ(FirstDifference(ReadSavedBytes(sFirst), ReadSavedBytes(sSecond)), -1);
    Run(20);
    EXPECT_EQ(CountStaleRayCopies(*m_pApp->m_pWorld), 0) << "played on after the load";
}

// Workers raise the generals' first ordered buildings; a game saved while a site stands half
// built is read back and written out the same.
TEST_F(SkirmishWholeRun, ASaveMidConstructionReadBackIsByteIdentical)
{
    ASSERT_TRUE(Start());
    CAIRivalManager* pRivals = Rivals();
    ASSERT_NE(pRivals, nullptr);
    auto FindRisingSite = [&]() -> CEntity*
    {
        for (int nPlayer : {1, 2})
        {
            CAIGeneral* pGeneral = pRivals->GetGeneral(nPlayer);
            if (pGeneral == nullptr)
                continue;
            const CAIBuilder& chief = pGeneral->GetBuildChief();
            for (int i = 0; i < chief.GetOrderCount(); ++i)
            {
                CEntity* pSite = chief.GetOrderSite(i);
                if (pSite != nullptr && (pSite->m_dwEntityFlags & efBUILT) == 0 &&
                    chief.CountBuildersAt(pSite) > 0)
                    return pSite;
            }
        }
        return nullptr;
    };
    CEntity* pSite = nullptr;
    for (int nFrame = 0; nFrame < 2 * FRAMES_PER_MINUTE && pSite == nullptr; nFrame += 10)
    {
        Run(10);
        pSite = FindRisingSite();
    }
    ASSERT_NE(pSite, nullptr) << "a placed site with builders at it";
    // Some work on it before the save; a site still rises then.
    Run(50);
    ASSERT_NE(FindRisingSite(), nullptr);

    const std::string sFirst = m_Saves / "first.sav", sSecond = m_Saves / "second.sav";
    ASSERT_TRUE(Save(sFirst));
    ASSERT_TRUE(Load(sFirst));
    ASSERT_TRUE(Save(sSecond));
    EXPECT_EQ(FirstDifference(ReadSavedBytes(sFirst), ReadSavedBytes(sSecond)), -1);
    Run(20);
}

// The generals' woodcutters find the woods; a game saved while workers carry their loads reads back
// and writes out the same bytes.
TEST_F(SkirmishWholeRun, ASaveWithLoadsCarriedIsByteIdentical)
{
    ASSERT_TRUE(Start());
    CAIRivalManager* pRivals = Rivals();
    ASSERT_NE(pRivals, nullptr);
    auto Carriers = [&](int nPlayer)
    {
        int nCarrying = 0;
        const CEntityDataVector& workers = pRivals->GetGeneral(nPlayer)->GetClassEntities(ucWORKER);
        for (int i = 0; i < workers.GetSize(); ++i)
        {
            const CAICinematic* pAI = workers.GetAt(i)->GetAI();
            nCarrying += pAI != nullptr && pAI->m_bCarriesLoad != 0 && pAI->m_pCarried != nullptr ? 1 : 0;
        }
        return nCarrying;
    };
    auto Ready = [&]
    {
        for (int nPlayer : {1, 2})
        {
            CAIGeneral* pGeneral = pRivals->GetGeneral(nPlayer);
            if (pGeneral == nullptr || Carriers(nPlayer) == 0 || pGeneral->GetGroup(1).GetSize() == 0)
                return false;
        }
        return true;
    };
    // Three minutes of game at most; the first loads are carried within a minute.
    for (int nFrame = 0; nFrame < 3 * FRAMES_PER_MINUTE && !Ready(); nFrame += 10)
        Run(10);
    for (int nPlayer : {1, 2})
    {
        SCOPED_TRACE(nPlayer);
        EXPECT_GT(pRivals->GetGeneral(nPlayer)->GetGroup(1).GetSize(), 0) << "the woods are known";
        EXPECT_GT(Carriers(nPlayer), 0) << "workers carry loads while the game is saved";
    }

    const std::string sFirst = m_Saves / "carrying.sav", sSecond = m_Saves / "again.sav";
    ASSERT_TRUE(Save(sFirst));
    ASSERT_TRUE(Load(sFirst));
    ASSERT_TRUE(Save(sSecond));
    EXPECT_EQ(FirstDifference(ReadSavedBytes(sFirst), ReadSavedBytes(sSecond)), -1);
    Run(20);
}

// Each player's mine starts with a worker of the player inside, so its iron chief's miners can work
// it: the ore is delivered, the iron stock rises, and the Blacksmith the chief asks for gets its
// worker inside.
TEST_F(SkirmishWholeRun, EachPlayersMineIsMannedAndItsIronStockRises)
{
    ASSERT_TRUE(Start());
    Run(20);
    CAIRivalManager* pRivals = Rivals();
    ASSERT_NE(pRivals, nullptr);
    for (int nPlayer : {1, 2})
    {
        SCOPED_TRACE(nPlayer);
        const CEntityDataVector& mines = pRivals->GetGeneral(nPlayer)->GetClassEntities(ucIRONMINE);
        ASSERT_EQ(mines.GetSize(), 1);
        const CAIInfo* pLinks = mines.GetAt(0)->GetAIInfo();
        ASSERT_NE(pLinks, nullptr);
        ASSERT_NE(pLinks->GetOccupant(), nullptr) << "the mine is manned from the start";
        EXPECT_EQ(pLinks->GetOccupant()->m_nOwner, nPlayer);
    }
    auto Smith = [&](int nPlayer) -> const CEntity*
    {
        CEntity* pStorage =
            static_cast<CAIProvider*>(pRivals->GetGeneral(nPlayer)->GetChief(cnIRONCHIEF))->GetStorage();
        return pStorage != nullptr && pStorage->GetAIInfo() != nullptr ? pStorage->GetAIInfo()->GetOccupant()
                                                                       : nullptr;
    };
    auto Mined = [&]
    {
        for (int nPlayer : {1, 2})
            if (pRivals->GetGeneral(nPlayer)->GetGathered(3) == 0 || Smith(nPlayer) == nullptr)
                return false;
        return true;
    };
    for (int nFrame = 0; nFrame < 4 * FRAMES_PER_MINUTE && !Mined(); nFrame += 10)
        Run(10);
    for (int nPlayer : {1, 2})
    {
        SCOPED_TRACE(nPlayer);
        const CAIGeneral* pGeneral = pRivals->GetGeneral(nPlayer);
        EXPECT_GT(pGeneral->GetGathered(3), 0) << "ore delivered";
        EXPECT_GT(pGeneral->GetResource(3), 0) << "the iron stock rose";
        EXPECT_NE(Smith(nPlayer), nullptr) << "a worker inside the Blacksmith";
    }
}

// The sources by each town run out within ten minutes; the workers then find those further out
// and go on gathering every resource: wood, stone and iron all rise between minutes 10 and 13.
TEST_F(SkirmishWholeRun, BothSidesGoOnGatheringAfterTheSourcesByTheirTownsRunOut)
{
    if (!LongGameRunsAreWanted())
        GTEST_SKIP() << kLongGameRunSkipped;
    ASSERT_TRUE(Start());
    Run(10 * FRAMES_PER_MINUTE);
    CAIRivalManager* pRivals = Rivals();
    ASSERT_NE(pRivals, nullptr);
    int aAtTen[2][3] = {};
    for (int nPlayer : {1, 2})
        for (int nKind = 1; nKind <= 3; ++nKind)
            aAtTen[nPlayer - 1][nKind - 1] = pRivals->GetGeneral(nPlayer)->GetGathered(nKind);
    Run(3 * FRAMES_PER_MINUTE);
    for (int nPlayer : {1, 2})
        for (int nKind = 1; nKind <= 3; ++nKind)
        {
            SCOPED_TRACE(testing::Message() << "player " << nPlayer << ", resource " << nKind);
            EXPECT_GT(pRivals->GetGeneral(nPlayer)->GetGathered(nKind), aAtTen[nPlayer - 1][nKind - 1]);
        }
}

// An enemy knight made beside player 1's gate shuts it within the strategic second; harmed to death,
// it leaves the gate to open again.
TEST_F(SkirmishWholeRun, AnEnemyKnightBesideTheGateShutsItAndItsDeathOpensIt)
{
    ASSERT_TRUE(Start());
    Run(20);
    CAIRivalManager* pRivals = Rivals();
    ASSERT_NE(pRivals, nullptr);
    // The town's gate starts with its keeper at the work place: it is the player's and answers
    // the player's general.
    const CEntityDataVector& gates = pRivals->GetGeneral(1)->GetClassEntities(ucGATE);
    ASSERT_EQ(gates.GetSize(), 1);
    CEntity* pGate = gates.GetAt(0);
    ASSERT_TRUE(pGate->HasOccupant());
    ASSERT_TRUE(pGate->IsGateOpen()) << "no enemy near";

    const CVector3 vBeside = pGate->m_vPosition + CVector3(12.0f, 0.0f, 0.0f);
    CEntity* pKnight = pRivals->CreateUnit("Aldor_Knight", CEntity::OnGround(vBeside), CMatrix3(), 2);
    ASSERT_NE(pKnight, nullptr);
    for (int nFrame = 0; nFrame < 60 && pGate->IsGateOpen(); ++nFrame)
        Run(1);
    EXPECT_FALSE(pGate->IsGateOpen()) << "an enemy within 50 units";

    // As the console's "Harm 500" strikes the unit under the cursor.
    const CVector3 vHit = pKnight->m_vPosition;
    pKnight->Damage(nullptr, 0, 500.0f, &vHit, -1, 0, &vHit, nullptr, true);
    ASSERT_NE(pKnight->m_dwEntityFlags & efDEAD, 0u) << "500 is more than a knight's life";
    for (int nFrame = 0; nFrame < 60 && !pGate->IsGateOpen(); ++nFrame)
        Run(1);
    EXPECT_TRUE(pGate->IsGateOpen()) << "the enemy is dead";
}

namespace
{
// Types the lines into the open console as a player's keyboard does, through the window's pump: each
// line's characters and Enter, then the console key that closes it. The console key that opens it
// is pushed a frame before (PushKey): the frame that reads the key's items opens the console. The
// window hands the game one message per pass.
void PushConsoleLines(const std::vector<std::string>& aLines)
{
    for (const std::string& sLine : aLines)
    {
        EXPECT_GT(PumpedInput::PushText(std::u16string(sLine.begin(), sLine.end())), 0);
        EXPECT_GT(PumpedInput::PushKey(Platform::VK_RETURN), 0);
    }
    EXPECT_GT(PumpedInput::PushKey(Platform::VK_OEM_3, u'`'), 0);
}

// The ids of the player's units of a type, in id order.
std::vector<uint32_t> UnitIds(const CApp& app, const char* pszType, int nPlayer)
{
    std::vector<uint32_t> aIds;
    const int nType = app.m_pUnitDescriptions->GetIndexByName(pszType);
    for (uint32_t nId = 0; nId < app.m_pThingRegistry->GetNextId(); ++nId)
    {
        const CEntity* pEntity = static_cast<const CEntity*>(app.m_pThingRegistry->FindEntity(nId));
        if (pEntity != nullptr && pEntity->m_nType == nType && pEntity->m_nOwner == nPlayer &&
            !pEntity->IsRemoved())
            aIds.push_back(nId);
    }
    return aIds;
}
} // namespace

// The fortress round each town: once the defend chief has sent a worker into the ram workshop
// every wished army building stands and the build chief plans its ring on the wall
// grid, with a gate; its builders raise the pieces one element after the other, slanting sections
// and gates included, so each town soon has finished pieces of its wall and a gate rising in it.
TEST_F(SkirmishWholeRun, EachTownPlansItsFortressWithAGateAndRaisesItsPieces)
{
    ASSERT_TRUE(Start());
    CAIRivalManager* pRivals = Rivals();
    ASSERT_NE(pRivals, nullptr);
    struct SWall
    {
        int nFinished = 0;
        int nFinishedSlanting = 0;
        int nGates = 0;
        int nGatePieces = 0;
    };
    auto Survey = [&](int nPlayer)
    {
        SWall wall;
        CAIGeneral* pGeneral = pRivals->GetGeneral(nPlayer);
        if (pGeneral == nullptr)
            return wall;
        const CFortressPlan& fortress = pGeneral->GetBuildChief().GetFortress();
        for (int s = 0; s < fortress.GetSideCount(); ++s)
            for (const SWallElementInfo& element : fortress.GetSide(s).aElements)
            {
                wall.nGates += element.bGate != 0 ? 1 : 0;
                if (!element.pPiece)
                    continue;
                wall.nGatePieces += element.pPiece->GetUnitClass() == ucGATE ? 1 : 0;
                if (!element.IsFinished())
                    continue;
                ++wall.nFinished;
                wall.nFinishedSlanting +=
                    element.ptStart.x != element.ptEnd.x && element.ptStart.y != element.ptEnd.y;
            }
        return wall;
    };
    auto Done = [&]
    {
        for (int nPlayer : {1, 2})
        {
            const SWall wall = Survey(nPlayer);
            if (wall.nFinished < 6 || wall.nFinishedSlanting == 0 || wall.nGatePieces == 0)
                return false;
        }
        return true;
    };
    for (int nFrame = 0; nFrame < 10 * FRAMES_PER_MINUTE && !Done(); nFrame += 10)
        Run(10);
    for (int nPlayer : {1, 2})
    {
        SCOPED_TRACE(nPlayer);
        ASSERT_NE(pRivals->GetGeneral(nPlayer), nullptr);
        const CFortressPlan& fortress = pRivals->GetGeneral(nPlayer)->GetBuildChief().GetFortress();
        ASSERT_TRUE(fortress.IsPlanned());
        for (int s = 0; s < fortress.GetSideCount(); ++s)
            for (const SWallElementInfo& element : fortress.GetSide(s).aElements)
                for (const SPoint2D& pt : {element.ptStart, element.ptEnd})
                {
                    EXPECT_EQ(std::fmod(pt.x, 15.0f), 0.0f) << "on the wall grid";
                    EXPECT_EQ(std::fmod(pt.y, 15.0f), 0.0f) << "on the wall grid";
                }
        const SWall wall = Survey(nPlayer);
        EXPECT_GE(wall.nGates, 1) << "a way in and out";
        EXPECT_GE(wall.nFinished, 6) << "finished pieces of the wall";
        EXPECT_GE(wall.nFinishedSlanting, 1) << "a slanting section stands";
        EXPECT_GE(wall.nGatePieces, 1) << "a gate rises in the wall";
    }
}

// With the quick-build switch on from the start, towns rise in seconds: each ram workshop is
// manned although it stands finished long before its worker arrives, so every wished army building
// stands within two minutes and both towns plan their fortress.
TEST_F(SkirmishWholeRun, UnderQuickBuildEachTownPlansItsFortressWithinTwoMinutes)
{
    m_Settings.SetBool("Debug/QuickBuild", true);
    ASSERT_TRUE(Start());
    CAIRivalManager* pRivals = Rivals();
    ASSERT_NE(pRivals, nullptr);
    auto Planned = [&](int nPlayer)
    {
        CAIGeneral* pGeneral = pRivals->GetGeneral(nPlayer);
        return pGeneral != nullptr && pGeneral->GetBuildChief().GetFortress().IsPlanned();
    };
    for (int nFrame = 0; nFrame < 2 * FRAMES_PER_MINUTE && !(Planned(1) && Planned(2)); nFrame += 10)
        Run(10);
    for (int nPlayer : {1, 2})
    {
        SCOPED_TRACE(nPlayer);
        CAIGeneral* pGeneral = pRivals->GetGeneral(nPlayer);
        ASSERT_NE(pGeneral, nullptr);
        EXPECT_EQ(pGeneral->GetClassEntities(ucFACTORY_RAM).GetSize(), 1) << "the workshop is manned";
        EXPECT_TRUE(pGeneral->GetDefendChief().HasArmyBuildings(2));
        EXPECT_TRUE(Planned(nPlayer));
    }
}

// Ten minutes of the skirmish, recorded at a coarse frame time, play back frame-exact: every
// frame's world and seed are the recorded ones and the game saved at the end is the same. The
// towns place and raise sites through those minutes, so the playback passes through construction.
// Midway the player opens the console and types a unit into the world and an upgrade for the other
// player: the playback types the same lines from the log, and makes the same knight with the same
// id. The playback's clock runs at another pace; only the recorded frame times count.
TEST_F(SkirmishWholeRun, TenRecordedMinutesPlayBackFrameExact)
{
    if (!LongGameRunsAreWanted())
        GTEST_SKIP() << kLongGameRunSkipped;
    constexpr int FRAMES = 10 * FRAMES_PER_MINUTE;
    constexpr int TYPED_FRAME = FRAMES / 2;
    // The developer commands answer once "Debug 1" is typed. The camera is taken over the middle
    // of the map first, looking down, so that the pointer in the middle of the view is over the
    // ground: the unit is made there in a later frame, the view having followed the camera.
    const std::vector<std::string> aPointed = {"Debug 1", "TeleportToPlace 512 512 80 60 0"};
    const std::vector<std::string> aTyped = {"CreateUnit Aldor_Knight 2", "Upgrade Fortify 1"};
    struct STyped
    {
        bool m_bPointed = false, m_bPointedLines = false, m_bReached = false, m_bTypedLines = false;
        std::vector<uint32_t> m_aKnightsBefore, m_aKnightsAfter;
        // The new knights standing at the ground under the pointer: the typed one. The computer
        // player of side 2 may finish a knight of its own in the same frames, at its barracks.
        std::vector<uint32_t> m_aMadeAtPointer;
        bool m_bFortifiedBefore = false, m_bFortifiedAfter = false;
    };
    const std::string sLog = m_Saves / "Auto.log";
    m_Settings.SetString("Debug/AutoLog/Logfile", sLog.c_str());
    auto RunSession = [&](int64_t nStep, const std::string& sSave, bool bType, STyped& typed)
    {
        EXPECT_TRUE(Start(FormatString("-frames %d", FRAMES).c_str()));
        auto Fortified = [&]
        {
            CAIRivalManager* pRivals = Rivals();
            const CAIGeneral* pGeneral = pRivals != nullptr ? pRivals->GetGeneral(1) : nullptr;
            return pGeneral != nullptr &&
                   pGeneral->HasResearched(m_pApp->m_pUnitDescriptions->GetUpgradeIndex("Fortify"));
        };
        CReplayRun run;
        run.m_pfnBeforePass = [&](int nFrame)
        {
            // A second before, the player points at the middle of the view and moves the camera.
            // The recording keeps the pointer with every frame.
            if (bType && nFrame == TYPED_FRAME - 10 && !typed.m_bPointed)
            {
                typed.m_bPointed = true;
                m_pApp->m_pWindow->SetCursorPos(m_pApp->m_pD3DWrapper->m_nWidth / 2,
                                                m_pApp->m_pD3DWrapper->m_nHeight / 2);
                EXPECT_GT(PumpedInput::PushKey(Platform::VK_OEM_3, u'`'), 0);
            }
            if (bType && nFrame == TYPED_FRAME - 9 && !typed.m_bPointedLines)
            {
                typed.m_bPointedLines = true;
                PushConsoleLines(aPointed);
            }
            if (nFrame == TYPED_FRAME && !typed.m_bReached)
            {
                typed.m_bReached = true;
                typed.m_aKnightsBefore = UnitIds(*m_pApp, "Aldor_Knight", 2);
                typed.m_bFortifiedBefore = Fortified();
                // The console opens in the frame after its key, the lines run in the passes before
                // the next. A playback types them from the log, its real keys shut out.
                if (bType)
                    EXPECT_GT(PumpedInput::PushKey(Platform::VK_OEM_3, u'`'), 0);
            }
            if (bType && nFrame == TYPED_FRAME + 1 && !typed.m_bTypedLines)
            {
                typed.m_bTypedLines = true;
                PushConsoleLines(aTyped);
            }
        };
        run.m_pfnAfterFrame = [&](int nFrame)
        {
            if (nFrame == TYPED_FRAME + 2)
            {
                typed.m_aKnightsAfter = UnitIds(*m_pApp, "Aldor_Knight", 2);
                typed.m_bFortifiedAfter = Fortified();
                CVector3 vPointer;
                if (m_pApp->m_pWorld->GetHost()->PickUnderCursor(vPointer))
                    for (uint32_t nId : typed.m_aKnightsAfter)
                    {
                        const auto* pKnight =
                            static_cast<const CEntity*>(m_pApp->m_pThingRegistry->FindEntity(nId));
                        const CVector3 vOffset = pKnight->m_vOrigin - vPointer;
                        if (std::find(typed.m_aKnightsBefore.begin(), typed.m_aKnightsBefore.end(), nId) ==
                                typed.m_aKnightsBefore.end() &&
                            std::hypot(vOffset.x, vOffset.y) < 5.0f)
                            typed.m_aMadeAtPointer.push_back(nId);
                    }
            }
        };
        run.m_pfnHash = [&] { return HashWorld(*m_pApp); };
        const std::vector<SReplayFrame> aFrames =
            run.Run(*m_pApp, s_nCounter, 3 * FRAMES, [&](int) { return nStep; });
        EXPECT_GE(m_pApp->m_pGameState->GetGameTime(), 590.0) << "ten minutes of game";
        EXPECT_TRUE(Save(sSave));
        m_pApp->Finish();
        return aFrames;
    };

    m_Settings.SetBool("Debug/AutoLog/Record", true);
    STyped recordedTyping;
    const std::vector<SReplayFrame> aRecorded =
        RunSession(FRAME_MICROSECONDS, m_Saves / "recorded.sav", true, recordedTyping);
    ASSERT_GE(aRecorded.size(), size_t(FRAMES - 1));
    ASSERT_TRUE(recordedTyping.m_bReached);
    // The typed line made one knight of player 2 under the pointer and the upgrade was given.
    EXPECT_EQ(recordedTyping.m_aMadeAtPointer.size(), 1u) << "the typed CreateUnit made a knight";
    EXPECT_FALSE(recordedTyping.m_bFortifiedBefore);
    EXPECT_TRUE(recordedTyping.m_bFortifiedAfter) << "the typed Upgrade was given";

    NewApp();
    PlayBackFirstSession(m_Settings);
    STyped playedTyping;
    const std::vector<SReplayFrame> aPlayed =
        RunSession(FRAME_MICROSECONDS / 3, m_Saves / "played.sav", false, playedTyping);
    EXPECT_EQ(m_pApp->m_pAutoLog->GetDesyncCount(), 0);
    ASSERT_TRUE(playedTyping.m_bReached);
    EXPECT_EQ(playedTyping.m_aKnightsBefore, recordedTyping.m_aKnightsBefore);
    EXPECT_EQ(playedTyping.m_aKnightsAfter, recordedTyping.m_aKnightsAfter) << "the same knight, the same id";
    EXPECT_TRUE(playedTyping.m_bFortifiedAfter);
    ASSERT_EQ(aPlayed.size(), aRecorded.size());
    EXPECT_EQ(FirstDifferentFrame(aRecorded, aPlayed), -1) << "the first frame that differs";
    EXPECT_EQ(
        FirstDifference(ReadSavedBytes(m_Saves / "recorded.sav"), ReadSavedBytes(m_Saves / "played.sav")),
        -1);
}

// A skirmish read back from a save in a freshly started game, fifteen minutes into the war, plays
// on as the unbroken one: with the generator's seed set back to its value at the save (no part of
// a saved game), every frame of the next two seconds draws the same numbers and leaves the same
// world. Units that see enemies at the save call their alarms on their own countdowns, not all at
// once in the first step after the load; a turret holds or fires as its remembered line of fire
// says. The navigation map walked after the load is the one the running game grew through every
// site placed, built and removed, not one built again from the buildings standing, and the thing
// grids' cells list their units in the order the running game had them in (they last moved in that
// order), so scans after the load find near enemies in the same order: a dying knight's attack
// clip ends and is played again in both games alike.
TEST_F(SkirmishWholeRun, AGameResumedFromASaveMidWarPlaysOnAsTheUnbrokenOne)
{
    if (!LongGameRunsAreWanted())
        GTEST_SKIP() << kLongGameRunSkipped;
    constexpr int SAVE_FRAME = 15 * FRAMES_PER_MINUTE;
    constexpr int FRAMES_AFTER = 20;
    const std::string sHalf = m_Saves / "half.sav";
    ASSERT_TRUE(Start());
    Run(SAVE_FRAME);
    ASSERT_TRUE(Save(sHalf));
    const uint32_t dwSeed = GetRandomSeed();
    std::vector<uint64_t> aWhole;
    std::vector<uint32_t> aWholeSeeds;
    for (int i = 0; i < FRAMES_AFTER; ++i)
    {
        Run(1);
        aWhole.push_back(HashWorld(*m_pApp));
        aWholeSeeds.push_back(GetRandomSeed());
    }

    NewApp();
    m_pApp->m_pfnStartSeed = [] { return START_SEED; };
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Load(sHalf));
    SetRandomSeed(dwSeed);
    int nFirstDifference = -1;
    for (int i = 0; i < FRAMES_AFTER && nFirstDifference < 0; ++i)
    {
        Run(1);
        if (HashWorld(*m_pApp) != aWhole[size_t(i)] || GetRandomSeed() != aWholeSeeds[size_t(i)])
            nFirstDifference = i;
    }
    EXPECT_EQ(nFirstDifference, -1) << "the first frame that differs";
}
