// The long run of the skirmish area: two computer players play up to thirty minutes of game on
// the stepped clock. Each trains soldiers, plans its fortress and raises pieces of it, and sends
// its Attacker's lines out at the other side's army or town. The game ends when a side has lost
// its last building: the run stops at the end of that minute. The game saved at the end is the
// same on two runs of the seed, and the same again when the second run's save from the half of
// the game is read back and played on to the end.
//
// It is a war, not a parade: in every ten minutes of game each side gathers resources and loses
// units to the other. A table of both sides, one line a game minute, closes the whole run, and
// the last line of the output names the winner ("winner: player N at minute M") or says that
// none won ("no winner in N minutes").
//
// The run takes about a minute of CPU time, so the suite only plays when CASTELON_SOAK is set
// (scripts/soak.sh sets it); without it every test is skipped. CASTELON_SOAK_MINUTES plays a
// shorter game; the conditions of a window are checked for every whole window the game holds.

#include "SavedGameBytes.h"
#include "WholeRunFixture.h"

#include "app/CAppState.h"
#include "app/CGameState.h"
#include "core/Random.h"
#include "platform/Timer.h"
#include "players/CAIAttacker.h"
#include "players/CAIDefender.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "players/CFortressPlan.h"
#include "unitai/CAICinematic.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

namespace
{
constexpr int FRAMES_PER_MINUTE = 600;
constexpr int SOAK_MINUTES = 30;
constexpr int WINDOW_MINUTES = 10;
// An assault: an Attacker's soldier under the assault order stands this far out from its own town
// (beyond its guard points). One that stands this near the other town has crossed the map.
constexpr float ASSAULT_OUT = 100.0f;
constexpr float ENEMY_TOWN_REACH = 90.0f;

// A general's entities of a class and its sources of a resource, read without making the empty
// record that GetClassEntities and GetGroup make for what it has none of: the soak's counting must
// leave the saved game as the game alone leaves it, verbose or not.
const CEntityDataVector& ClassEntities(const CAIGeneral& general, int nClass)
{
    static const CEntityDataVector s_Empty{0};
    for (int r = 0; r < general.GetClassRecordCount(); ++r)
        if (general.GetClassRecordAt(r)->m_nClass == nClass)
            return general.GetClassRecordAt(r)->m_vecEntities;
    return s_Empty;
}

const CEntityDataVector& ResourceGroup(const CAIGeneral& general, int nResource)
{
    static const CEntityDataVector s_Empty{0};
    for (int g = 0; g < general.GetResourceGroupCount(); ++g)
        if (general.GetResourceGroupAt(g)->m_nResource == nResource)
            return general.GetResourceGroupAt(g)->m_vecSources;
    return s_Empty;
}

// What one side did over the run, sampled once a game second.
struct SSideCounts
{
    int nMostSoldiers = 0;
    int nSoldiersAtEnd = 0;
    int nWorkersAtEnd = 0;
    int nBuildingsAtEnd = 0;
    int nBarracksAtEnd = 0;
    bool bFortressPlanned = false;
    int nWallElements = 0;
    int nFinishedPieces = 0;
    int nCrewedHosts = 0;
    int nKeptGates = 0;
    int nMannedFactories = 0;
    // The most gates worked by their keepers and factories run from their work places at one time:
    // a town the other side broke into may have neither at the end.
    int nMostKeptGates = 0;
    int nMostMannedFactories = 0;
    // Seconds in which at least one Attacker soldier was out on an assault, the game minute of the
    // first, and the most out at once; the same near the other town.
    int nAssaultSeconds = 0;
    int nFirstAssaultMinute = -1;
    int nMostAssaulting = 0;
    int nSecondsAtEnemyTown = 0;
    int nMostAtEnemyTown = 0;
    // Units (workers, medics, soldiers and machines) and buildings that left the side since the
    // start: killed, or taken over. The minute the side's last building went, -1 while it has one.
    int nUnitsLost = 0;
    int nBuildingsLost = 0;
    int nLastBuildingMinute = -1;
};

// One side at the end of a game minute: a line of the closing table.
struct SMinuteRow
{
    int nWood = 0, nStone = 0, nIron = 0;
    int nGathered = 0; // wood, stone and iron gathered since the start
    int nWorkers = 0, nSoldiers = 0, nBuildings = 0;
    int nUnitsLost = 0, nBuildingsLost = 0;
};

bool IsUnitClass(int nClass)
{
    return nClass == ucWORKER || nClass == ucMEDIC ||
           (nClass >= ucKEEPER && nClass <= ucLANDINGSHIP && nClass != ucSTATIONARYARTILLERY);
}

class SkirmishSoak : public CWholeRunFixture
{
protected:
    void SetUp() override
    {
        if (std::getenv("CASTELON_SOAK") == nullptr)
            GTEST_SKIP() << "the soak plays only with CASTELON_SOAK set (scripts/soak.sh)";
        CWholeRunFixture::SetUp();
        m_Settings.SetString("Debug/StartArea", "CastelonSkirmish");
        m_bVerbose = std::getenv("CASTELON_SOAK_VERBOSE") != nullptr;
        if (const char* pszMinutes = std::getenv("CASTELON_SOAK_MINUTES"))
            m_nMinutes = std::clamp(std::atoi(pszMinutes), 2, SOAK_MINUTES);
    }

    CAIRivalManager* Rivals() const
    {
        return m_pApp->m_pWorld != nullptr ? m_pApp->m_pWorld->m_pAIRivalManager : nullptr;
    }

    // A fresh application on the same stepped clock and seed.
    void Restart()
    {
        NewApp();
        m_pApp->m_pfnStartSeed = [] { return START_SEED; };
    }

    // Plays frames up to nEndFrame (counted from the start of the game), sampling both sides once
    // a game second; the CPU time of every frame goes into the step figures. The game is over, and
    // the run stops, at the end of the minute in which a side lost its last building.
    void PlayTo(int nEndFrame)
    {
        CAIRivalManager* pRivals = Rivals();
        ASSERT_NE(pRivals, nullptr);
        while (m_nFrame < nEndFrame)
        {
            s_nCounter += FRAME_MICROSECONDS;
            // The main thread's time alone: std::clock would add every thread of the process (a
            // sound device's mixing thread, where there is one). The pass draws as well; the
            // update's own share is read from the game state.
            const int64_t nStart = Platform::GetThreadCpuNanoseconds();
            const int64_t nUpdateStart = UpdateCpuNanoseconds();
            ASSERT_TRUE(m_pApp->RunOnePass());
            const double dStep = double(Platform::GetThreadCpuNanoseconds() - nStart) * 1e-9;
            m_dUpdateCpuSeconds += double(UpdateCpuNanoseconds() - nUpdateStart) * 1e-9;
            m_dCpuSeconds += dStep;
            m_dWorstStep = std::max(m_dWorstStep, dStep);
            ++m_nSteps;
            ++m_nFrame;
            CountLosses(*pRivals);
            if (m_nFrame % 10 == 0)
                Sample(*pRivals);
            if (m_nFrame % FRAMES_PER_MINUTE == 0)
                TakeRow(*pRivals);
            if (m_bVerbose && m_nFrame % FRAMES_PER_MINUTE == 0)
                PrintMinute(*pRivals);
            if (m_nFrame % FRAMES_PER_MINUTE == 0 && IsOver())
                break;
        }
    }

    // The game state's update time so far; 0 outside a game state.
    int64_t UpdateCpuNanoseconds() const
    {
        const CAppState* pState = m_pApp->GetState();
        return pState != nullptr ? pState->GetUpdateCpuNanoseconds() : 0;
    }

    bool IsOver() const
    {
        return m_aSides[0].nLastBuildingMinute >= 0 || m_aSides[1].nLastBuildingMinute >= 0;
    }

    // The winner's line: the side that kept a building when the other lost its last one, in the
    // game minute (counted from 1, as the table's) of that loss.
    std::string WinnerLine() const
    {
        const int nFirst = m_aSides[0].nLastBuildingMinute, nSecond = m_aSides[1].nLastBuildingMinute;
        char szLine[96];
        if (nFirst < 0 && nSecond < 0)
            std::snprintf(szLine, sizeof(szLine), "no winner in %d minutes", m_nFrame / FRAMES_PER_MINUTE);
        else if (nFirst >= 0 && nSecond >= 0)
            std::snprintf(szLine, sizeof(szLine),
                          "no winner: both sides lost their last building by minute %d",
                          std::max(nFirst, nSecond) + 1);
        else
            std::snprintf(szLine, sizeof(szLine), "winner: player %d at minute %d", nFirst < 0 ? 1 : 2,
                          std::max(nFirst, nSecond) + 1);
        return szLine;
    }

    void Sample(CAIRivalManager& rivals)
    {
        for (int nSide = 0; nSide < 2; ++nSide)
        {
            CAIGeneral* pGeneral = rivals.GetGeneral(nSide + 1);
            CAIGeneral* pOther = rivals.GetGeneral(2 - nSide);
            if (pGeneral == nullptr || pOther == nullptr)
                continue;
            SSideCounts& counts = m_aSides[nSide];
            counts.nMostSoldiers = std::max(counts.nMostSoldiers, CountSoldiers(*pGeneral));
            counts.nMostKeptGates = std::max(counts.nMostKeptGates, CountOccupied(*pGeneral, ucGATE, ucGATE));
            counts.nMostMannedFactories =
                std::max(counts.nMostMannedFactories,
                         CountOccupied(*pGeneral, ucFACTORY_ARTILLERY, ucFACTORY_LANDINGSHIP));
            SPoint2D ptOwn{0.0f, 0.0f}, ptOther{0.0f, 0.0f};
            if (!pGeneral->GetTownPosition(ptOwn) || !pOther->GetTownPosition(ptOther))
                continue;
            const CEntityVector& warriors = pGeneral->GetDefendChief().GetAttacker().GetWarriors();
            int nOut = 0, nNear = 0;
            for (int i = 0; i < warriors.GetSize(); ++i)
            {
                const CEntity* pUnit = warriors.GetAt(i);
                const CAICinematic* pAI = pUnit->GetAI();
                if (pAI == nullptr || EntityRefs::IsDeadOrDying(pUnit) || pAI->GetBehaviour() != tubASSAULT)
                    continue;
                const float fOwn = DistanceSq(pUnit->m_vOrigin, ptOwn);
                const float fOther = DistanceSq(pUnit->m_vOrigin, ptOther);
                nOut += fOwn > ASSAULT_OUT * ASSAULT_OUT ? 1 : 0;
                nNear += fOther < ENEMY_TOWN_REACH * ENEMY_TOWN_REACH ? 1 : 0;
            }
            counts.nMostAssaulting = std::max(counts.nMostAssaulting, nOut);
            counts.nMostAtEnemyTown = std::max(counts.nMostAtEnemyTown, nNear);
            if (nOut > 0)
            {
                ++counts.nAssaultSeconds;
                if (counts.nFirstAssaultMinute < 0)
                    counts.nFirstAssaultMinute = m_nFrame / FRAMES_PER_MINUTE;
            }
            if (nNear > 0)
                ++counts.nSecondsAtEnemyTown;
        }
    }

    // The side's living entities against those of the frame before: one that is gone (dead, dying
    // or taken over) is a loss. The earlier frame's entities are compared by address only; an
    // entity the general still lists is never freed, and one freed since is no longer listed.
    void CountLosses(CAIRivalManager& rivals)
    {
        for (int nSide = 0; nSide < 2; ++nSide)
        {
            CAIGeneral* pGeneral = rivals.GetGeneral(nSide + 1);
            if (pGeneral == nullptr)
                continue;
            std::unordered_set<const CEntity*> living;
            int nBuildings = 0;
            for (int r = 0; r < pGeneral->GetClassRecordCount(); ++r)
            {
                const SClassEntities* pRecord = pGeneral->GetClassRecordAt(r);
                for (int i = 0; i < pRecord->m_vecEntities.GetSize(); ++i)
                {
                    const CEntity* pEntity = pRecord->m_vecEntities.GetAt(i);
                    if (EntityRefs::IsDeadOrDying(pEntity) || pEntity->m_nOwner != nSide + 1)
                        continue;
                    living.insert(pEntity);
                    nBuildings += IsUnitClass(pRecord->m_nClass) ? 0 : 1;
                }
            }
            SSideCounts& counts = m_aSides[nSide];
            for (const auto& [pEntity, bUnit] : m_aLiving[nSide])
                if (living.count(pEntity) == 0)
                    ++(bUnit ? counts.nUnitsLost : counts.nBuildingsLost);
            m_aLiving[nSide].clear();
            for (int r = 0; r < pGeneral->GetClassRecordCount(); ++r)
            {
                const SClassEntities* pRecord = pGeneral->GetClassRecordAt(r);
                for (int i = 0; i < pRecord->m_vecEntities.GetSize(); ++i)
                    if (living.count(pRecord->m_vecEntities.GetAt(i)) != 0)
                        m_aLiving[nSide].emplace_back(pRecord->m_vecEntities.GetAt(i),
                                                      IsUnitClass(pRecord->m_nClass));
            }
            if (nBuildings == 0 && m_aHadBuilding[nSide] && counts.nLastBuildingMinute < 0)
                counts.nLastBuildingMinute = m_nFrame / FRAMES_PER_MINUTE;
            m_aHadBuilding[nSide] = m_aHadBuilding[nSide] || nBuildings > 0;
        }
    }

    void TakeRow(CAIRivalManager& rivals)
    {
        for (int nSide = 0; nSide < 2; ++nSide)
        {
            CAIGeneral* pGeneral = rivals.GetGeneral(nSide + 1);
            if (pGeneral == nullptr)
                continue;
            SMinuteRow row;
            pGeneral->GetResources(row.nWood, row.nStone, row.nIron);
            row.nGathered = pGeneral->GetGathered(1) + pGeneral->GetGathered(2) + pGeneral->GetGathered(3);
            row.nWorkers = ClassEntities(*pGeneral, ucWORKER).GetSize();
            row.nSoldiers = CountSoldiers(*pGeneral);
            row.nBuildings = CountBuildings(*pGeneral);
            row.nUnitsLost = m_aSides[nSide].nUnitsLost;
            row.nBuildingsLost = m_aSides[nSide].nBuildingsLost;
            m_aRows[nSide].push_back(row);
        }
    }

    // The closing table: both sides at the end of every minute played since the last reset.
    void PrintTable() const
    {
        std::printf(
            "min | side: wood stone iron (gathered) workers soldiers buildings lost units/buildings\n");
        const size_t nRows = std::min(m_aRows[0].size(), m_aRows[1].size());
        for (size_t i = 0; i < nRows; ++i)
        {
            std::printf("%3d", m_nFirstRowMinute + int(i) + 1);
            for (int nSide = 0; nSide < 2; ++nSide)
            {
                const SMinuteRow& r = m_aRows[nSide][i];
                std::printf(" | p%d: %4d %4d %4d (%5d) %3d %3d %3d lost %3d/%2d", nSide + 1, r.nWood,
                            r.nStone, r.nIron, r.nGathered, r.nWorkers, r.nSoldiers, r.nBuildings,
                            r.nUnitsLost, r.nBuildingsLost);
            }
            std::printf("\n");
        }
        for (int nSide = 0; nSide < 2; ++nSide)
            if (m_aSides[nSide].nLastBuildingMinute >= 0)
                std::printf("player %d lost its last building in minute %d\n", nSide + 1,
                            m_aSides[nSide].nLastBuildingMinute + 1);
        std::fflush(stdout);
    }

    // In every whole window of the rows, each side gathered and each side lost units.
    void CheckWindows() const
    {
        const int nRows = int(std::min(m_aRows[0].size(), m_aRows[1].size()));
        for (int nEnd = WINDOW_MINUTES; nEnd <= nRows; nEnd += WINDOW_MINUTES)
            for (int nSide = 0; nSide < 2; ++nSide)
            {
                SCOPED_TRACE(testing::Message() << "player " << nSide + 1 << ", minutes "
                                                << nEnd - WINDOW_MINUTES << " to " << nEnd);
                // A side beaten earlier has nothing left to gather with or to lose.
                if (m_aSides[nSide].nLastBuildingMinute >= 0 &&
                    m_aSides[nSide].nLastBuildingMinute < nEnd - WINDOW_MINUTES)
                    continue;
                const SMinuteRow& last = m_aRows[nSide][nEnd - 1];
                const SMinuteRow before =
                    nEnd > WINDOW_MINUTES ? m_aRows[nSide][nEnd - WINDOW_MINUTES - 1] : SMinuteRow{};
                EXPECT_GT(last.nGathered, before.nGathered) << "resources gathered";
                EXPECT_GT(last.nUnitsLost, before.nUnitsLost) << "units lost to the other side";
            }
    }

    static int CountBuildings(CAIGeneral& general)
    {
        int nCount = 0;
        for (int r = 0; r < general.GetClassRecordCount(); ++r)
        {
            const SClassEntities* pRecord = general.GetClassRecordAt(r);
            if (!IsUnitClass(pRecord->m_nClass))
                nCount += pRecord->m_vecEntities.GetSize();
        }
        return nCount;
    }

    static float DistanceSq(const CVector3& vAt, const SPoint2D& pt)
    {
        const float dx = vAt.x - pt.x, dy = vAt.y - pt.y;
        return dx * dx + dy * dy;
    }

    static int CountSoldiers(CAIGeneral& general)
    {
        int nSoldiers = 0;
        for (int nClass = ucKEEPER; nClass <= ucMOBILSHOOTER; ++nClass)
            nSoldiers += ClassEntities(general, nClass).GetSize();
        return nSoldiers;
    }

    static int CountClasses(CAIGeneral& general, int nFirst, int nLast)
    {
        int nCount = 0;
        for (int nClass = nFirst; nClass <= nLast; ++nClass)
            nCount += ClassEntities(general, nClass).GetSize();
        return nCount;
    }

    // Towers and gates with at least one crew member inside: a gunner or commander, or the one
    // who works a gate from its work place.
    static int CountCrewedHosts(CAIGeneral& general)
    {
        int nCrewed = 0;
        for (int nClass : {ucLIGHTTOWER, ucHEAVYTOWER, ucGATE})
        {
            const CEntityDataVector& hosts = ClassEntities(general, nClass);
            for (int i = 0; i < hosts.GetSize(); ++i)
            {
                CEntity* pHost = hosts.GetAt(i);
                nCrewed += pHost->GetCrewCount() > 0 || pHost->HasOccupant() ? 1 : 0;
            }
        }
        return nCrewed;
    }

    // The general's buildings of the classes with a worker at their work place.
    static int CountOccupied(CAIGeneral& general, int nFirst, int nLast)
    {
        int nCount = 0;
        for (int nClass = nFirst; nClass <= nLast; ++nClass)
        {
            const CEntityDataVector& buildings = ClassEntities(general, nClass);
            for (int i = 0; i < buildings.GetSize(); ++i)
                nCount += buildings.GetAt(i)->HasOccupant() ? 1 : 0;
        }
        return nCount;
    }

    // The end state of both sides.
    void CountEnd()
    {
        CAIRivalManager* pRivals = Rivals();
        ASSERT_NE(pRivals, nullptr);
        for (int nSide = 0; nSide < 2; ++nSide)
        {
            CAIGeneral* pGeneral = pRivals->GetGeneral(nSide + 1);
            ASSERT_NE(pGeneral, nullptr);
            SSideCounts& counts = m_aSides[nSide];
            counts.nSoldiersAtEnd = CountSoldiers(*pGeneral);
            counts.nWorkersAtEnd = ClassEntities(*pGeneral, ucWORKER).GetSize();
            counts.nBuildingsAtEnd = CountBuildings(*pGeneral);
            counts.nBarracksAtEnd = CountClasses(*pGeneral, ucBARRACK_KEEPER, ucBARRACK_MOBIL_SHOOTER);
            const CFortressPlan& fortress = pGeneral->GetBuildChief().GetFortress();
            counts.bFortressPlanned = fortress.IsPlanned();
            counts.nWallElements = 0;
            counts.nFinishedPieces = 0;
            for (int s = 0; s < fortress.GetSideCount(); ++s)
                for (const SWallElementInfo& element : fortress.GetSide(s).aElements)
                {
                    counts.nWallElements += element.bWall != 0 ? 1 : 0;
                    counts.nFinishedPieces +=
                        element.bWall != 0 && element.pPiece && element.IsFinished() ? 1 : 0;
                }
            counts.nCrewedHosts = CountCrewedHosts(*pGeneral);
            counts.nKeptGates = CountOccupied(*pGeneral, ucGATE, ucGATE);
            counts.nMannedFactories = CountOccupied(*pGeneral, ucFACTORY_ARTILLERY, ucFACTORY_LANDINGSHIP);
        }
    }

    // Where the side's leaders send its army: the threat the general finds (the other side's
    // entity nearest to it stands for it), how far it and the other side's buildings stand from
    // the other town, and how many of the Attacker's warriors are near it.
    static void PrintTarget(CAIGeneral& general, CAIGeneral& other)
    {
        SPoint2D ptThreat{0.0f, 0.0f}, ptOther{0.0f, 0.0f};
        float fStrength = 0.0f, fTowers = 0.0f;
        if (!other.GetTownPosition(ptOther) ||
            !general.FindNearestThreat(&ptThreat, &fStrength, &fTowers, nullptr))
        {
            std::printf("       target: none\n");
            return;
        }
        const CEntity* pTarget = nullptr;
        float fTarget = 0.0f, fNearestBuilding = 0.0f, fFarthestBuilding = 0.0f;
        bool bBuilding = false;
        for (int r = 0; r < other.GetClassRecordCount(); ++r)
        {
            const SClassEntities* pRecord = other.GetClassRecordAt(r);
            for (int i = 0; i < pRecord->m_vecEntities.GetSize(); ++i)
            {
                const CEntity* pEntity = pRecord->m_vecEntities.GetAt(i);
                const float fToThreat = DistanceSq(pEntity->m_vOrigin, ptThreat);
                if (pTarget == nullptr || fToThreat < fTarget)
                {
                    pTarget = pEntity;
                    fTarget = fToThreat;
                }
                if (IsUnitClass(pRecord->m_nClass))
                    continue;
                const float fFromTown = std::sqrt(DistanceSq(pEntity->m_vOrigin, ptOther));
                fNearestBuilding = bBuilding ? std::min(fNearestBuilding, fFromTown) : fFromTown;
                fFarthestBuilding = std::max(fFarthestBuilding, fFromTown);
                bBuilding = true;
            }
        }
        const CEntityVector& warriors = general.GetDefendChief().GetAttacker().GetWarriors();
        int nNear = 0;
        for (int i = 0; i < warriors.GetSize(); ++i)
            nNear += DistanceSq(warriors.GetAt(i)->m_vOrigin, ptThreat) < 30.0f * 30.0f ? 1 : 0;
        const SUnitDescription* pDescription = pTarget != nullptr ? pTarget->GetDescription() : nullptr;
        std::printf("       target: %s %.0f from the other town (its buildings %.0f to %.0f), strength %.0f "
                    "(towers %.0f) | attacker warriors there %d of %d\n",
                    pDescription != nullptr ? pDescription->m_strType.GetString() : "?",
                    std::sqrt(DistanceSq(CVector3(ptThreat.x, ptThreat.y, 0.0f), ptOther)), fNearestBuilding,
                    fFarthestBuilding, fStrength, fTowers, nNear, warriors.GetSize());
    }

    void PrintMinute(CAIRivalManager& rivals)
    {
        for (int nPlayer = 1; nPlayer <= 2; ++nPlayer)
        {
            CAIGeneral* pGeneral = rivals.GetGeneral(nPlayer);
            if (pGeneral == nullptr)
                continue;
            int nWood = 0, nStone = 0, nIron = 0;
            pGeneral->GetResources(nWood, nStone, nIron);
            CAIDefender& defender = pGeneral->GetDefendChief();
            const CFortressPlan& fortress = pGeneral->GetBuildChief().GetFortress();
            int nElements = 0, nFinished = 0;
            for (int s = 0; s < fortress.GetSideCount(); ++s)
                for (const SWallElementInfo& element : fortress.GetSide(s).aElements)
                {
                    nElements += element.bWall;
                    nFinished += element.bWall != 0 && element.pPiece && element.IsFinished() ? 1 : 0;
                }
            std::printf("min %2d p%d wood %d stone %d iron %d | workers %d soldiers %d barracks %d farms %d "
                        "towers %d gates %d crewed %d | orders %d | def units %d prot w%d/%d att w%d/%d | "
                        "fortress %d "
                        "%d/%d | assault %d\n",
                        m_nFrame / FRAMES_PER_MINUTE, nPlayer, nWood, nStone, nIron,
                        ClassEntities(*pGeneral, ucWORKER).GetSize(), CountSoldiers(*pGeneral),
                        CountClasses(*pGeneral, ucBARRACK_KEEPER, ucBARRACK_MOBIL_SHOOTER),
                        ClassEntities(*pGeneral, ucFARM).GetSize(),
                        CountClasses(*pGeneral, ucLIGHTTOWER, ucHEAVYTOWER),
                        ClassEntities(*pGeneral, ucGATE).GetSize(), CountCrewedHosts(*pGeneral),
                        pGeneral->GetBuildChief().GetOrderCount(), defender.GetUnitCount(),
                        defender.GetProtector().GetWorkers().GetSize(),
                        defender.GetProtector().GetWarriors().GetSize(),
                        defender.GetAttacker().GetWorkers().GetSize(),
                        defender.GetAttacker().GetWarriors().GetSize(), fortress.IsPlanned() ? 1 : 0,
                        nFinished, nElements, m_aSides[nPlayer - 1].nAssaultSeconds);
            PrintTarget(*pGeneral, *rivals.GetGeneral(3 - nPlayer));
        }
        if ((m_nFrame / FRAMES_PER_MINUTE) % 5 == 0)
            for (int nPlayer = 1; nPlayer <= 2; ++nPlayer)
            {
                CAIGeneral* pGeneral = rivals.GetGeneral(nPlayer);
                std::printf("  p%d classes:", nPlayer);
                for (int r = 0; r < pGeneral->GetClassRecordCount(); ++r)
                    std::printf(" %d:%d", pGeneral->GetClassRecordAt(r)->m_nClass,
                                pGeneral->GetClassRecordAt(r)->m_vecEntities.GetSize());
                int nWishes = 0;
                const int32_t* pWishes = pGeneral->GetDefendChief().GetProtector().GetWishes(nWishes);
                std::printf(" | prot wishes");
                for (int i = 0; i < nWishes; ++i)
                    std::printf(" %d", pWishes[i]);
                pWishes = pGeneral->GetDefendChief().GetAttacker().GetWishes(nWishes);
                std::printf(" | att wishes");
                for (int i = 0; i < nWishes; ++i)
                    std::printf(" %d", pWishes[i]);
                std::printf(" | gathered %d %d %d\n", pGeneral->GetGathered(1), pGeneral->GetGathered(2),
                            pGeneral->GetGathered(3));
                // Each tower, gate and training building: crew places, crew in, finished.
                std::printf("  p%d hosts waiting %d |", nPlayer,
                            pGeneral->GetDefendChief().GetCrewHosts().GetSize());
                for (int nClass : {ucLIGHTTOWER, ucGATE, ucFACTORY_RAM})
                {
                    const CEntityDataVector& hosts = ClassEntities(*pGeneral, nClass);
                    for (int i = 0; i < hosts.GetSize(); ++i)
                    {
                        CEntity* pHost = hosts.GetAt(i);
                        std::printf(" %s:%d/%d%s",
                                    pHost->GetDescription() != nullptr
                                        ? pHost->GetDescription()->m_strType.GetString()
                                        : "?",
                                    pHost->GetCrewCount() + (pHost->HasOccupant() ? 1 : 0),
                                    pHost->GetCrewPlaceCount(),
                                    (pHost->m_dwEntityFlags & efBUILT) != 0 ? "" : "u");
                    }
                }
                std::printf("\n  p%d crew lists:", nPlayer);
                const CAIDefender& chief = pGeneral->GetDefendChief();
                for (int h = 0; h < chief.GetCrewHosts().GetSize(); ++h)
                {
                    CEntity* pHost = chief.GetCrewHosts().GetAt(h);
                    std::printf(" [%s o%d %d/%d:", pHost->GetDescription()->m_strType.GetString(),
                                pHost->m_nOwner, chief.GetCrewList(h).GetSize(), pHost->GetCrewPlaceCount());
                    for (int w = 0; w < chief.GetCrewList(h).GetSize(); ++w)
                    {
                        CEntity* pW = chief.GetCrewList(h).GetAt(w);
                        std::printf(" b%d", pW->GetAI() != nullptr ? pW->GetAI()->GetBehaviour() : -1);
                    }
                    std::printf("]");
                }
                std::printf("\n");
                std::printf("  p%d chiefs:", nPlayer);
                for (int nKind = cnLUMBERCHIEF; nKind <= cnDEFENDCHIEF; ++nKind)
                    std::printf(" %d", pGeneral->GetChief(nKind)->GetUnitCount());
                std::printf(" free %d | workers by chief:", pGeneral->GetFreeUnits().GetSize());
                {
                    // The general's own record of each worker's chief: 0 to 4, and 5 for none.
                    const CEntityDataVector& workers = ClassEntities(*pGeneral, ucWORKER);
                    int aByChief[7] = {0, 0, 0, 0, 0, 0, 0};
                    int nHarvestingUnled = 0;
                    for (int i = 0; i < workers.GetSize(); ++i)
                    {
                        const int nKind = std::clamp(int(workers.GetValue(i)), 0, 6);
                        ++aByChief[nKind];
                        const CAICinematic* pAI = workers.GetAt(i)->GetAI();
                        nHarvestingUnled +=
                            nKind >= cnNONDEFINE && pAI != nullptr && pAI->GetBehaviour() == tubHARVEST ? 1
                                                                                                        : 0;
                    }
                    for (int nKind = 0; nKind < 7; ++nKind)
                        std::printf(" %d", aByChief[nKind]);
                    std::printf(" (unled harvesting %d)", nHarvestingUnled);
                }
                std::printf(" | groups:");
                for (int nRes = 1; nRes <= 3; ++nRes)
                {
                    const CEntityDataVector& group = ResourceGroup(*pGeneral, nRes);
                    int aMarks[4] = {0, 0, 0, 0};
                    for (int i = 0; i < group.GetSize(); ++i)
                        ++aMarks[std::clamp(int(group.GetValue(i)), 0, 3)];
                    std::printf(" r%d n%d [%d %d %d %d]", nRes, group.GetSize(), aMarks[0], aMarks[1],
                                aMarks[2], aMarks[3]);
                }
                std::printf("\n");
            }
        std::fflush(stdout);
    }

    void Report(const char* pszRun) const
    {
        std::printf(
            "%s: %d steps, CPU %.1f s (update %.1f s, drawing and the rest %.1f s), mean step %.3f ms "
            "(update %.3f ms), worst step %.3f ms\n",
            pszRun, m_nSteps, m_dCpuSeconds, m_dUpdateCpuSeconds, m_dCpuSeconds - m_dUpdateCpuSeconds,
            m_nSteps > 0 ? 1000.0 * m_dCpuSeconds / m_nSteps : 0.0,
            m_nSteps > 0 ? 1000.0 * m_dUpdateCpuSeconds / m_nSteps : 0.0, 1000.0 * m_dWorstStep);
        for (int nSide = 0; nSide < 2; ++nSide)
        {
            const SSideCounts& c = m_aSides[nSide];
            std::printf(
                "  player %d: soldiers %d at end (most %d), workers %d, buildings %d (barracks %d), "
                "fortress %s with %d of %d wall pieces finished, crewed towers and gates %d (kept gates %d), "
                "manned factories %d, assault seconds %d (first at minute %d, most soldiers out %d), seconds "
                "at the other town %d "
                "(most soldiers there %d), lost %d units and %d buildings\n",
                nSide + 1, c.nSoldiersAtEnd, c.nMostSoldiers, c.nWorkersAtEnd, c.nBuildingsAtEnd,
                c.nBarracksAtEnd, c.bFortressPlanned ? "planned" : "not planned", c.nFinishedPieces,
                c.nWallElements, c.nCrewedHosts, c.nKeptGates, c.nMannedFactories, c.nAssaultSeconds,
                c.nFirstAssaultMinute, c.nMostAssaulting, c.nSecondsAtEnemyTown, c.nMostAtEnemyTown,
                c.nUnitsLost, c.nBuildingsLost);
        }
        std::fflush(stdout);
    }

    void ResetCounts()
    {
        m_nFrame = 0;
        m_nSteps = 0;
        m_dCpuSeconds = 0.0;
        m_dUpdateCpuSeconds = 0.0;
        m_dWorstStep = 0.0;
        m_aSides[0] = SSideCounts{};
        m_aSides[1] = SSideCounts{};
        for (int nSide = 0; nSide < 2; ++nSide)
        {
            m_aRows[nSide].clear();
            m_aLiving[nSide].clear();
            m_aHadBuilding[nSide] = false;
        }
        m_nFirstRowMinute = 0;
    }

    int m_nFrame = 0;
    int m_nSteps = 0;
    double m_dCpuSeconds = 0.0;
    double m_dUpdateCpuSeconds = 0.0;
    double m_dWorstStep = 0.0;
    SSideCounts m_aSides[2];
    std::vector<SMinuteRow> m_aRows[2];
    int m_nFirstRowMinute = 0;
    // Each side's living entities at the last frame, and whether each was a unit.
    std::vector<std::pair<const CEntity*, bool>> m_aLiving[2];
    bool m_aHadBuilding[2] = {false, false};
    bool m_bVerbose = false;
    int m_nMinutes = SOAK_MINUTES;
};
} // namespace

// The local player of the skirmish area as a newcomer who does nothing: his camp (a house, three
// workers, two knights) beside two computer towns, played at each difficulty for fifteen minutes.
// A line a level: the minute the first computer soldier came within reach of the camp, how many
// computer soldiers stood there then, and the minute the camp lost its last building (-1 while it
// stands). The levels scale only the harm the two sides' blows do and the newcomer's healing, so
// the computer comes when its army first outweighs half of the camp, whatever the level; the camp
// holds out at least as long at the easiest level as at the hardest.
TEST_F(SkirmishSoak, AnIdleNewcomerAtEachDifficulty)
{
    constexpr int NEWCOMER_MINUTES = 15;
    constexpr float CAMP_X = 512.0f, CAMP_Y = 300.0f, CAMP_REACH = 50.0f;
    int nEasiestFall = -1, nHardestFall = -1;
    std::printf("level | first soldier at the camp (minute, soldiers there) | camp's last building lost\n");
    for (int nLevel = 0; nLevel <= 4; ++nLevel)
    {
        if (nLevel > 0)
            Restart();
        ResetCounts();
        m_Settings.SetInt("Options/Game/Difficulty", nLevel);
        ASSERT_TRUE(Start());
        CAIRivalManager* pRivals = Rivals();
        ASSERT_NE(pRivals, nullptr);
        int nFirstMinute = -1, nThere = 0, nFallMinute = -1;
        bool bHadBuilding = false;
        for (int nFrame = 1; nFrame <= NEWCOMER_MINUTES * FRAMES_PER_MINUTE && nFallMinute < 0; ++nFrame)
        {
            s_nCounter += FRAME_MICROSECONDS;
            ASSERT_TRUE(m_pApp->RunOnePass());
            if (nFrame % 10 != 0)
                continue;
            if (nFirstMinute < 0)
                for (int nPlayer = 1; nPlayer <= 2; ++nPlayer)
                    if (CAIGeneral* pGeneral = pRivals->GetGeneral(nPlayer))
                        for (int nClass = ucKEEPER; nClass <= ucMOBILSHOOTER; ++nClass)
                        {
                            const CEntityDataVector& soldiers = ClassEntities(*pGeneral, nClass);
                            for (int i = 0; i < soldiers.GetSize(); ++i)
                            {
                                const CVector3& v = soldiers.GetAt(i)->m_vOrigin;
                                const float dx = v.x - CAMP_X, dy = v.y - CAMP_Y;
                                nThere += dx * dx + dy * dy < CAMP_REACH * CAMP_REACH ? 1 : 0;
                            }
                        }
            if (nFirstMinute < 0 && nThere > 0)
                nFirstMinute = nFrame / FRAMES_PER_MINUTE + 1;
            CAIGeneral* pNewcomer = pRivals->GetGeneral(0);
            const int nBuildings = pNewcomer != nullptr ? CountBuildings(*pNewcomer) : 0;
            if (bHadBuilding && nBuildings == 0)
                nFallMinute = nFrame / FRAMES_PER_MINUTE + 1;
            bHadBuilding = bHadBuilding || nBuildings > 0;
        }
        std::printf("%5d | %2d (%d) | %d\n", nLevel, nFirstMinute, nThere, nFallMinute);
        std::fflush(stdout);
        const int nFall = nFallMinute < 0 ? NEWCOMER_MINUTES + 1 : nFallMinute;
        if (nLevel == 0)
            nEasiestFall = nFall;
        if (nLevel == 4)
            nHardestFall = nFall;
    }
    EXPECT_GE(nEasiestFall, nHardestFall) << "the camp holds out at least as long at the easiest level";
}

// A war played whole to its end (a side's last building gone, or thirty minutes), then the seed
// again, saved at the half of the game, and that save read back and played to the same end: all
// three end states save to the same bytes. Each side trained soldiers, raised pieces of its
// planned fortress, sent its Attacker out on an assault, and in every ten minutes gathered and
// lost units to the other.
TEST_F(SkirmishSoak, AWarToItsEndRepeatsAndSurvivesAReload)
{
    const int END_FRAME = m_nMinutes * FRAMES_PER_MINUTE;
    const std::string sWhole = m_Saves / "whole.sav", sHalf = m_Saves / "half.sav",
                      sResumed = m_Saves / "resumed.sav", sAgain = m_Saves / "again.sav",
                      sResaved = m_Saves / "resaved.sav";

    // The whole run, its counts checked.
    ASSERT_TRUE(Start());
    PlayTo(END_FRAME);
    const int nEndFrame = m_nFrame;
    const std::string strWinner = WinnerLine();
    ASSERT_TRUE(Save(sWhole));
    PrintSavedBytesFingerprint(sWhole);
    CountEnd();
    Report("whole run");
    PrintTable();
    CheckWindows();
    for (int nSide = 0; nSide < 2; ++nSide)
    {
        SCOPED_TRACE(nSide + 1);
        const SSideCounts& counts = m_aSides[nSide];
        EXPECT_GT(counts.nMostSoldiers, 0) << "soldiers trained";
        EXPECT_TRUE(counts.bFortressPlanned);
        EXPECT_GT(counts.nFinishedPieces, 0) << "finished pieces of the planned fortress";
        EXPECT_GT(counts.nAssaultSeconds, 0) << "an assault went out";
        EXPECT_GT(counts.nMostKeptGates, 0) << "the town gate worked by its keeper";
        EXPECT_GT(counts.nMostMannedFactories, 0) << "a factory run from its work place";
    }
    // Save, load, save of the end state: the same bytes.
    ASSERT_TRUE(Load(sWhole));
    ASSERT_TRUE(Save(sResaved));
    EXPECT_EQ(FirstDifference(ReadSavedBytes(sWhole), ReadSavedBytes(sResaved)), -1);

    // The seed once more from the start, saved at the half of the game the whole run played.
    const int nHalfFrame = (nEndFrame / FRAMES_PER_MINUTE / 2) * FRAMES_PER_MINUTE;
    Restart();
    ResetCounts();
    ASSERT_TRUE(Start());
    PlayTo(nHalfFrame);
    ASSERT_EQ(m_nFrame, nHalfFrame) << "the second run ended before the half of the first";
    ASSERT_TRUE(Save(sHalf));
    const uint32_t dwHalfSeed = GetRandomSeed();
    PlayTo(nEndFrame);
    ASSERT_TRUE(Save(sAgain));
    CountEnd();
    Report("second run");
    EXPECT_EQ(FirstDifference(ReadSavedBytes(sWhole), ReadSavedBytes(sAgain)), -1)
        << "two runs of one seed end the same";
    EXPECT_EQ(WinnerLine(), strWinner);

    // The second half again from the save at the half.
    Restart();
    ResetCounts();
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Load(sHalf));
    // The generator's seed is no part of a saved game: the resumed game draws on from where the
    // saved one stood at the save.
    SetRandomSeed(dwHalfSeed);
    m_nFrame = nHalfFrame;
    PlayTo(nEndFrame);
    ASSERT_TRUE(Save(sResumed));
    EXPECT_EQ(FirstDifference(ReadSavedBytes(sWhole), ReadSavedBytes(sResumed)), -1)
        << "a game read back at its half ends as the whole run did";

    std::printf("%s\n", strWinner.c_str());
    std::fflush(stdout);
}
