// The order of the things in the thing grids' cells in a saved game: a load puts every cell back in
// the order the running game had it in, a file without the order loads in load order, and a
// damaged order is refused with the running game left as it was.

#include "AppTestEnvironment.h"
#include "SavedGameBytes.h"

#include "core/CBinaryFile.h"
#include "core/CMatrix3.h"
#include "things/CThingGrid.h"
#include "things/CUpdateManager.h"
#include "units/CEntity.h"
#include "units/EntitySpawn.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// Every grid's references in list order, each as its grid, its cell and its thing's id.
std::vector<std::string> GridLists(CWorld& world)
{
    std::vector<std::pair<int32_t, CThingGrid*>> aGrids = {{GRID_KEY_MAIN, world.m_pThingGrid},
                                                           {GRID_KEY_MOBILE, world.m_pMobileGrid}};
    int32_t nKey = 0;
    for (CThingGrid** ppGrid = world.m_PlayerGrids.First(&nKey); ppGrid != nullptr;
         ppGrid = world.m_PlayerGrids.Next(&nKey))
        aGrids.emplace_back(nKey, *ppGrid);
    std::vector<std::string> aLines;
    for (const auto& [nGridKey, pGrid] : aGrids)
    {
        if (pGrid == nullptr)
            continue;
        for (const SGridRef* pRef = pGrid->GetTree().GetFirst(); pRef != nullptr; pRef = pRef->m_pNext)
        {
            const SGridRect cell = CGridTree::GetNodeRect(pRef->m_pNode);
            const CThing* pThing = pRef->m_pEntry->m_pThing;
            const uint32_t dwId =
                pThing->HasClassBits(cbENTITY) ? static_cast<const CEntity*>(pThing)->m_dwId : 0;
            aLines.push_back(std::to_string(nGridKey) + " " + std::to_string(cell.m_nX0) + "," +
                             std::to_string(cell.m_nY0) + "," + std::to_string(cell.m_nX1) + " " +
                             std::to_string(dwId));
        }
    }
    return aLines;
}

void WriteBytes(const std::string& sPath, const std::string& sBytes)
{
    std::ofstream out(sPath, std::ios::binary);
    out << sBytes;
}

// The sample scene past the menu, with three knights of player 1 on one spot: the first one moved
// last, so every cell of theirs lists it first and the other two newest first, an order no load
// that files them one by one gives.
class SavedGridOrderGame : public CAppSteppedClockFixture
{
protected:
    void SetUp() override
    {
        CAppSteppedClockFixture::SetUp();
        m_Settings.SetBool("Debug/SkipMenu", true);
    }

    void StartWithKnights()
    {
        ASSERT_TRUE(Start());
        Frames(2);
        const CVector3 vSpot(70.0f, 60.0f, 0.0f);
        for (CEntity*& pKnight : m_apKnights)
        {
            pKnight = SpawnEntityByName("Aldor_Knight", 1, CEntity::OnGround(vSpot), CMatrix3(), false, false,
                                        true, false, false);
            ASSERT_NE(pKnight, nullptr);
        }
        const CVector3 vNudged = m_apKnights[0]->m_vOrigin + CVector3(0.01f, 0.0f, 0.0f);
        m_apKnights[0]->SetPosition(&vNudged, nullptr, false);
        for (int i = 0; i < 3; ++i)
            m_adwKnights[i] = m_apKnights[i]->m_dwId;
    }

    // The ids of the knights as the mobile-units grid lists them. A load makes new knights, so they
    // are known by their ids, not by the objects spawned.
    std::vector<uint32_t> KnightOrder() const
    {
        std::vector<uint32_t> aIds;
        CThingGrid* pGrid = m_pApp->m_pWorld->m_pMobileGrid;
        for (const SGridRef* pRef = pGrid->GetTree().GetFirst(); pRef != nullptr; pRef = pRef->m_pNext)
        {
            const CEntity* pEntity = dynamic_cast<const CEntity*>(pRef->m_pEntry->m_pThing);
            for (const uint32_t dwKnight : m_adwKnights)
                if (pEntity != nullptr && pEntity->m_dwId == dwKnight)
                    aIds.push_back(dwKnight);
        }
        return aIds;
    }

    bool Save(const std::string& sPath) { return m_pApp->SaveLoadGame(sPath.c_str(), true); }
    bool Load(const std::string& sPath) { return m_pApp->SaveLoadGame(sPath.c_str(), false); }

    CEntity* m_apKnights[3] = {};
    uint32_t m_adwKnights[3] = {};
    CTempFolder m_Saves;
};
} // namespace

// Read back, every grid lists its things cell by cell as the saved game did, and the game saves to
// the same bytes; a file that ends before the order (as older files do) loads with its cells in load
// order.
TEST_F(SavedGridOrderGame, ALoadListsEveryCellAsTheSavedGameDid)
{
    StartWithKnights();
    const std::vector<uint32_t> aMoved = {m_apKnights[0]->m_dwId, m_apKnights[2]->m_dwId,
                                          m_apKnights[1]->m_dwId};
    ASSERT_EQ(KnightOrder(), aMoved) << "the nudged knight first, the others newest first";
    const std::vector<std::string> aBefore = GridLists(*m_pApp->m_pWorld);
    const std::string sSaved = m_Saves / "order.sav", sAgain = m_Saves / "again.sav";
    ASSERT_TRUE(Save(sSaved));

    ASSERT_TRUE(Load(sSaved));
    EXPECT_EQ(GridLists(*m_pApp->m_pWorld), aBefore);
    ASSERT_TRUE(Save(sAgain));
    EXPECT_EQ(FirstDifference(ReadSavedBytes(sSaved), ReadSavedBytes(sAgain)), -1);

    const std::string sBytes = ReadSavedBytes(sSaved);
    const uint32_t dwMarker = SectionMarker("CThingGridOrder");
    const size_t nBlock = sBytes.find(std::string(reinterpret_cast<const char*>(&dwMarker), 4));
    ASSERT_NE(nBlock, std::string::npos);
    const std::string sOlder = m_Saves / "older.sav";
    WriteBytes(sOlder, sBytes.substr(0, nBlock));
    ASSERT_TRUE(Load(sOlder));
    EXPECT_EQ(KnightOrder().size(), 3u);
    EXPECT_NE(KnightOrder(), aMoved) << "the load's own order";
    Frames(2);
}

// Each damage of the order's block is refused: the running game keeps its things, its cells' order,
// and goes on.
TEST_F(SavedGridOrderGame, ADamagedOrderIsRefusedAndTheRunningGameStays)
{
    StartWithKnights();
    const std::string sSaved = m_Saves / "good.sav";
    ASSERT_TRUE(Save(sSaved));
    const std::string sGood = ReadSavedBytes(sSaved);
    const uint32_t dwMarker = SectionMarker("CThingGridOrder");
    const size_t nBlock = sGood.find(std::string(reinterpret_cast<const char*>(&dwMarker), 4));
    ASSERT_NE(nBlock, std::string::npos);
    // The block: marker, grid count, then the main grid's key, its cell count and its first cell's
    // reference count, object position and slot.
    const size_t nGridCount = nBlock + 4, nFirstKey = nBlock + 8, nFirstCells = nBlock + 12,
                 nFirstRefs = nBlock + 16, nFirstIndex = nBlock + 20, nFirstSlot = nBlock + 24;
    int32_t nCells = 0;
    std::memcpy(&nCells, sGood.data() + nFirstCells, 4);
    ASSERT_GT(nCells, 0) << "the main grid has a cell of several things";

    struct SDamage
    {
        const char* pszWhat;
        size_t nOffset;
        int32_t nValue;
    };
    const SDamage aDamages[] = {
        {"a grid count past the bytes left", nGridCount, 0x7FFFFFFF},
        {"a negative grid count", nGridCount, -1},
        {"a grid the world lacks", nFirstKey, 1234},
        {"a cell count past the bytes left", nFirstCells, 0x7FFFFFF},
        {"a cell of one reference", nFirstRefs, 1},
        {"a reference count past the bytes left", nFirstRefs, 0x7FFFFFF},
        {"an object past the table", nFirstIndex, 0xFFFFFF},
        {"a negative object position", nFirstIndex, -5},
        {"a slot past an entry's four", nFirstSlot, 4},
    };
    const std::vector<std::string> aBefore = GridLists(*m_pApp->m_pWorld);
    const int nEntities = m_pApp->m_pWorld->m_pUpdateManager->GetEntityCount();
    const std::string sDamaged = m_Saves / "damaged.sav";
    auto expectRefused = [&](const std::string& sBytes, const char* pszWhat)
    {
        WriteBytes(sDamaged, sBytes);
        EXPECT_FALSE(Load(sDamaged)) << pszWhat;
        EXPECT_EQ(GridLists(*m_pApp->m_pWorld), aBefore) << pszWhat;
        EXPECT_EQ(m_pApp->m_pWorld->m_pUpdateManager->GetEntityCount(), nEntities) << pszWhat;
    };
    for (const SDamage& damage : aDamages)
    {
        std::string sBytes = sGood;
        std::memcpy(sBytes.data() + damage.nOffset, &damage.nValue, 4);
        expectRefused(sBytes, damage.pszWhat);
    }
    expectRefused(sGood.substr(0, sGood.size() - 6), "a block cut short");
    Frames(2);
    EXPECT_TRUE(Load(sSaved)) << "the good file still loads";
}
