// The "AppContext" clock record of a saved game: round trip, other ring sizes, corrupt records.

#include "AppTestEnvironment.h"

#include "app/CGameState.h"
#include "app/CMenuState.h"
#include "core/CBinaryFile.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace
{
// Saves a state's clock record to one file in the settings folder, lets a test edit its bytes, and
// loads it into another state. The tests read the ring's members directly to compare slots, index
// and full flag.
class AppContextTest : public ::testing::Test, public CAppFixtureBase
{
protected:
    std::string File() const { return m_Settings.Path() + "/context.bin"; }

    // A menu state with a ring of the given size after the given raw frame times.
    CMenuState* MakeState(int nSmoothing, const std::vector<double>& aRaw)
    {
        // Set before the state is constructed, because the new state takes the size of its ring
        // from this setting.
        m_Settings.SetInt("TimeSmoothing", nSmoothing);
        CMenuState* pState = new CMenuState;
        for (double d : aRaw)
        {
            m_pApp->m_dFrameTime = d;
            pState->AdvanceTime();
        }
        return pState;
    }

    bool Save(CAppState& state)
    {
        CBinaryFile file;
        return file.Open(File().c_str(), CBinaryFile::OPEN_WRITE) && state.SaveLoad(file, true);
    }

    bool Load(CAppState& state)
    {
        CBinaryFile file;
        return file.Open(File().c_str(), CBinaryFile::OPEN_READ) && state.SaveLoad(file, false);
    }

    std::vector<char> ReadBytes() const
    {
        std::ifstream in(File(), std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Replaces the whole file, so a shortened record leaves no old tail behind.
    void WriteBytes(const std::vector<char>& aBytes) const
    {
        std::ofstream out(File(), std::ios::binary | std::ios::trunc);
        out.write(aBytes.data(), static_cast<std::streamsize>(aBytes.size()));
    }

    // The ring in slot order, not by age: after the seven frames used below, a ring of five reads
    // 0.06, 0.07, 0.03, 0.04, 0.05.
    static std::vector<double> History(const CAppState& state)
    {
        return std::vector<double>(state.m_pTimeHistory, state.m_pTimeHistory + state.m_nHistorySize);
    }
};

// Offsets in the record: five doubles, two int32, one double, then size, index and full flag.
constexpr size_t SIZE_OFFSET = 5 * 8 + 2 * 4 + 8;
// The size stands at 40 + 8 + 8 = 56 and the index at 60; the full flag follows at 64 and the
// history at 68.
constexpr size_t INDEX_OFFSET = SIZE_OFFSET + 4;
} // namespace

TEST_F(AppContextTest, RoundTripRestoresEveryClock)
{
    std::unique_ptr<CMenuState> pSaved(MakeState(5, {0.01, 0.02, 0.03, 0.04, 0.05, 0.06, 0.07}));
    pSaved->SkipTime(100.0);
    ASSERT_TRUE(Save(*pSaved));
    // 8 doubles + 5 int32 + 5 doubles of history + the marker.
    EXPECT_EQ(ReadBytes().size(), 8u * 6 + 4u * 5 + 8u * 5 + 4u);

    // This state has run no frames, so values equal to the saved ones can only come from the
    // record.
    std::unique_ptr<CMenuState> pLoaded(MakeState(5, {}));
    ASSERT_TRUE(Load(*pLoaded));
    EXPECT_EQ(pLoaded->GetGameTime(), pSaved->GetGameTime());
    EXPECT_EQ(pLoaded->GetDayTime(), pSaved->GetDayTime());
    EXPECT_EQ(pLoaded->GetSmoothFrameTime(), pSaved->GetSmoothFrameTime());
    EXPECT_EQ(pLoaded->m_nFrameCount, pSaved->m_nFrameCount);
    EXPECT_EQ(History(*pLoaded), History(*pSaved));
    // Seven frames in five slots leave the next write at 7 - 5 = 2, which is also the oldest
    // entry.
    EXPECT_EQ(pLoaded->m_nHistoryIndex, 2);
    EXPECT_EQ(pLoaded->m_bHistoryFull, 1);
}

TEST_F(AppContextTest, OtherRingSizesKeepTheNewestEntries)
{
    // Full ring of five: oldest first 0.03, 0.04, 0.05, 0.06, 0.07.
    std::unique_ptr<CMenuState> pSaved(MakeState(5, {0.01, 0.02, 0.03, 0.04, 0.05, 0.06, 0.07}));
    ASSERT_TRUE(Save(*pSaved));

    // Loading must go by age: the first three saved slots hold 0.06, 0.07, 0.03, while the newest
    // three are 0.05, 0.06, 0.07. They fill the ring, so the index wraps to 0.
    std::unique_ptr<CMenuState> pSmaller(MakeState(3, {}));
    ASSERT_TRUE(Load(*pSmaller));
    EXPECT_EQ(History(*pSmaller), (std::vector<double>{0.05, 0.06, 0.07}));
    EXPECT_EQ(pSmaller->m_nHistoryIndex, 0);
    EXPECT_EQ(pSmaller->m_bHistoryFull, 1);

    // Five entries do not fill eight slots, so the index points at slot 5, the rest stay zero and
    // the full flag is cleared although the saved ring was full.
    std::unique_ptr<CMenuState> pLarger(MakeState(8, {}));
    ASSERT_TRUE(Load(*pLarger));
    EXPECT_EQ(History(*pLarger), (std::vector<double>{0.03, 0.04, 0.05, 0.06, 0.07, 0.0, 0.0, 0.0}));
    EXPECT_EQ(pLarger->m_nHistoryIndex, 5);
    EXPECT_EQ(pLarger->m_bHistoryFull, 0);
    // The next frame goes into the first free slot, not past the ring.
    m_pApp->m_dFrameTime = 0.02;
    pLarger->AdvanceTime();
    EXPECT_EQ(pLarger->m_pTimeHistory[5], 0.02);
}

TEST_F(AppContextTest, CorruptRecordsAreRefusedAndChangeNothing)
{
    std::unique_ptr<CMenuState> pSaved(MakeState(5, {0.01, 0.02}));
    ASSERT_TRUE(Save(*pSaved));
    const std::vector<char> aGood = ReadBytes();

    struct SCase
    {
        const char* m_pszName;
        size_t m_nOffset; // where to write the int32; SIZE_MAX truncates instead
        int32_t m_nValue;
    };
    // Each case spoils one thing in a good record of 112 bytes. An index of 5 is the first one
    // outside slots 0 to 4, and a size of 500 would need 4000 bytes of history.
    const SCase aCases[] = {
        {"index past the ring", INDEX_OFFSET, 5},   {"negative index", INDEX_OFFSET, -1},
        {"negative size", SIZE_OFFSET, -3},         {"huge size", SIZE_OFFSET, 0x7FFFFFFF},
        {"size beyond the file", SIZE_OFFSET, 500}, {"truncated", SIZE_MAX, 0},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.m_pszName);
        std::vector<char> aBytes = aGood;
        // Cutting 6 bytes removes the marker and the last 2 bytes of the history.
        if (c.m_nOffset == SIZE_MAX)
            aBytes.resize(aBytes.size() - 6);
        else
            std::memcpy(aBytes.data() + c.m_nOffset, &c.m_nValue, 4);
        WriteBytes(aBytes);
        // One frame of 0.09 gives the target values of its own, so a refused load that had already
        // overwritten something would show in the checks below.
        std::unique_ptr<CMenuState> pLoaded(MakeState(5, {0.09}));
        const double dDayTime = pLoaded->GetDayTime();
        EXPECT_FALSE(Load(*pLoaded));
        EXPECT_EQ(pLoaded->GetDayTime(), dDayTime);
        EXPECT_EQ(pLoaded->m_nHistoryIndex, 1);
        EXPECT_EQ(pLoaded->m_pTimeHistory[0], 0.09);
    }

    // A wrong marker at the end fails as well.
    std::vector<char> aBytes = aGood;
    // Flipping bits with a nonzero mask changes the byte whatever its value was.
    aBytes.back() ^= 0x5A;
    WriteBytes(aBytes);
    std::unique_ptr<CMenuState> pLoaded(MakeState(5, {}));
    EXPECT_FALSE(Load(*pLoaded));
}

TEST_F(AppContextTest, GameStateRecordIsRefusedInNetworkPlay)
{
    CGameState* pGame = new CGameState;
    m_pApp->m_pGameState = pGame;
    ASSERT_TRUE(Save(*pGame));
    // The record plus four bytes without meaning.
    EXPECT_EQ(ReadBytes().size(), 8u * 6 + 4u * 5 + 8u * 5 + 4u + 4u);
    // Cleared first, so that the true expected below must be set by the load.
    pGame->m_bSinglePlayer = false;
    ASSERT_TRUE(Load(*pGame));
    EXPECT_TRUE(pGame->m_bSinglePlayer);

    m_pApp->m_pNetworkManager = new CNetworkManager;
    m_pApp->m_pNetworkManager->m_pServer = new CNetServer;
    m_pApp->m_pNetworkManager->m_pServer->m_ServerInfo.m_dwPlayers = 2; // a client's slot beside the host's
    m_pApp->m_pState = pGame;
    // Opened here instead of through Save, so that the position can be read afterwards: still 0,
    // the refused save wrote nothing.
    CBinaryFile file;
    ASSERT_TRUE(file.Open(File().c_str(), CBinaryFile::OPEN_WRITE));
    EXPECT_FALSE(pGame->SaveLoad(file, true));
    EXPECT_EQ(file.Tell(), 0);
    // m_pGameState still points to the same object; only this second pointer is cleared before the
    // fixture is torn down.
    m_pApp->m_pState = nullptr;
}
