// The application's small services: player colours, network slots, the game-speed limit, the
// player's name and its fallbacks, the code-page text conversions and the video options lists.

#include "AppTestEnvironment.h"

#include "app/VideoOptions.h"
#include "platform/TextCodePage.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string NoUserName()
{
    return std::string();
}

std::string SomeUserName()
{
    return "ada";
}

class AppServices : public ::testing::Test, public CAppFixtureBase
{
};
} // namespace

TEST_F(AppServices, PlayerColoursFollowTheTableAndOthersAreWhite)
{
    const uint32_t aExpected[8] = {0xFF00C800, 0xFFC80000, 0xFF3E3EC8, 0xFFDCDC00,
                                   0xFFC800C8, 0xFF00A1C8, 0xFF646464, 0xFFDC6E00};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(CApp::GetPlayerColor(i), aExpected[i]) << i;
    EXPECT_EQ(CApp::GetPlayerColor(8), 0xFFFFFFFFu);
    EXPECT_EQ(CApp::GetPlayerColor(-1), 0xFFFFFFFFu);
}

TEST_F(AppServices, PlayerSlotIsTheNumberModuloHundredOutsideANetworkGame)
{
    m_pApp->m_PlayerSlots[5] = 7;
    EXPECT_EQ(m_pApp->GetPlayerSlot(105), 5);
    EXPECT_EQ(m_pApp->GetPlayerSlot(5), 5);
    EXPECT_EQ(m_pApp->GetPlayerSlot(-3), -3);
    EXPECT_EQ(m_pApp->GetPlayerSlot(42), 42);
}

TEST_F(AppServices, GameSpeedLimitStepsAtPointFourAndPointNine)
{
    const struct
    {
        float m_fPower;
        float m_fLimit;
    } aCases[] = {{0.0f, 1.0f}, {0.39f, 1.0f}, {0.4f, 1.5f}, {0.89f, 1.5f}, {0.9f, 2.0f}, {1.0f, 2.0f}};
    for (const auto& c : aCases)
    {
        m_pApp->SetAIPower(c.m_fPower);
        EXPECT_EQ(m_pApp->GetAIPowerFactor(), c.m_fLimit) << c.m_fPower;
    }
    EXPECT_EQ(m_pApp->m_Settings.GetFloat("Game/AIpower", 0.5f), 1.0f);
}

TEST_F(AppServices, PlayerNameFallsBackToPlayerAndIsWrittenToTheSettings)
{
    m_pApp->m_pfnUserName = NoUserName;
    EXPECT_EQ(m_pApp->GetPlayerName(), "Player");
    EXPECT_EQ(m_pApp->m_Settings.GetString("PlayerName", "x"), "Player");

    m_pApp->m_strPlayerName.Empty();
    m_pApp->m_pfnUserName = SomeUserName;
    m_pApp->m_Settings.SetString("PlayerName", "Bors");
    EXPECT_EQ(m_pApp->GetPlayerName(), "Bors");

    m_pApp->SetPlayerName("Gwen");
    EXPECT_EQ(m_pApp->m_Settings.GetString("PlayerName", "x"), "Gwen");
}

TEST_F(AppServices, AnExistingEmptyPlayerNameStaysEmpty)
{
    m_pApp->m_pfnUserName = SomeUserName;
    m_pApp->m_Settings.SetString("PlayerName", "");
    EXPECT_EQ(m_pApp->GetPlayerName(), "");
}

TEST_F(AppServices, NarrowAndWideTextRoundTripEveryCodePageByte)
{
    std::string sAll;
    for (int i = 1; i < 256; ++i)
        sAll += static_cast<char>(i);
    sAll += '\0';
    const std::u16string strWide = Platform::NarrowToWide(sAll);
    EXPECT_EQ(strWide.size(), 256u);
    EXPECT_EQ(Platform::WideToNarrow(strWide), sAll);
}

TEST_F(AppServices, RefreshListOffersOnlyRatesAboveFiftyNineOfTheChosenSize)
{
    const std::vector<SDisplayModeEntry> aModes = {
        {800, 600, 59}, {800, 600, 60}, {800, 600, 75}, {1024, 768, 85}, {800, 600, 56}};
    std::vector<SRefreshEntry> aList = BuildRefreshList(0, aModes, 75, "Default");
    ASSERT_EQ(aList.size(), 3u);
    EXPECT_EQ(aList[0].m_sText, "Default");
    EXPECT_EQ(aList[0].m_nRate, 0);
    EXPECT_FALSE(aList[0].m_bSelected);
    EXPECT_EQ(aList[1].m_sText, "60");
    EXPECT_EQ(aList[2].m_nRate, 75);
    EXPECT_TRUE(aList[2].m_bSelected);

    // No mode of the size: only the default entry, selected.
    aList = BuildRefreshList(3, aModes, 75, "Default");
    ASSERT_EQ(aList.size(), 1u);
    EXPECT_TRUE(aList[0].m_bSelected);
    EXPECT_EQ(FindVideoResolution(1280, 1024), 2);
    EXPECT_EQ(FindVideoResolution(640, 480), -1);
}
