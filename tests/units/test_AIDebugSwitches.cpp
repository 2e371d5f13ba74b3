// The AI's debug switches: registered in their order, toggled by their commands, given their
// state by the settings at each registration; the two commands without a switch do nothing.

#include "core/ConsoleTestHost.h"

#include "units/AIDebugSwitches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace AIDebugSwitches;

class AIDebugSwitchesTest : public ::testing::Test, public CConsoleTestBase
{
protected:
    void TearDown() override { ReadSettings(nullptr); }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> aNames;
        for (int i = 0; i < m_pConsole->GetEntryCount(); ++i)
            aNames.emplace_back(m_pConsole->GetEntry(i)->m_strName.GetString());
        return aNames;
    }
};

TEST_F(AIDebugSwitchesTest, EachCommandTogglesItsSwitchOnly)
{
    RegisterConsoleEntries(m_pConsole.get(), m_pSettings.get());
    for (int i = 0; i < adsCOUNT; ++i)
        EXPECT_FALSE(Get(ESwitch(i))) << GetCommandName(ESwitch(i));
    struct
    {
        const char* pszLine;
        ESwitch eSwitch;
        bool (*pfnRead)();
    } const aCases[] = {
        {"DrawContour2D", adsDRAW_CONTOUR_2D, DrawContour2D},
        {"drawvision", adsDRAW_VISION, DrawVision},
        {"DrawAIInfo", adsDRAW_AI_INFO, DrawAIInfo},
        {"DrawReviewManager", adsDRAW_REVIEW_MANAGER, DrawReviewManager},
        {"DrawAIBehavior", adsDRAW_AI_BEHAVIOR, DrawAIBehavior},
        {"DrawUnitsCount", adsDRAW_UNITS_COUNT, DrawUnitsCount},
        {"AIBehaviour", adsAI_BEHAVIOUR, AIBehaviour},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.pszLine);
        EXPECT_EQ(RunLine(c.pszLine), "");
        EXPECT_TRUE(c.pfnRead());
        for (int i = 0; i < adsCOUNT; ++i)
            EXPECT_EQ(Get(ESwitch(i)), ESwitch(i) == c.eSwitch) << GetCommandName(ESwitch(i));
        RunLine(c.pszLine);
        EXPECT_FALSE(c.pfnRead());
    }
    // The two commands without a switch are there and change nothing.
    EXPECT_EQ(RunLine("AIMoving"), "");
    EXPECT_EQ(RunLine("DebugTrace"), "");
    for (int i = 0; i < adsCOUNT; ++i)
        EXPECT_FALSE(Get(ESwitch(i)));
}

TEST_F(AIDebugSwitchesTest, EntriesComeInTheirOrderAndOnlyOnce)
{
    const size_t nBefore = Names().size();
    RegisterConsoleEntries(m_pConsole.get(), m_pSettings.get());
    RegisterConsoleEntries(m_pConsole.get(), m_pSettings.get());
    const std::vector<std::string> aNames = Names();
    const std::vector<std::string> aAdded(aNames.begin() + long(nBefore), aNames.end());
    EXPECT_EQ(aAdded, (std::vector<std::string>{"DrawContour2D", "DrawVision", "DrawAIInfo",
                                                "DrawReviewManager", "DrawAIBehavior", "DrawUnitsCount",
                                                "AIMoving", "AIBehaviour", "DebugTrace"}));
}

// Each registration (a map or scenery load) sets the switches from the settings again.
TEST_F(AIDebugSwitchesTest, TheSettingsGiveTheStateAtEachRegistration)
{
    m_pSettings->SetBool("Debug/AI/DrawVision", true);
    m_pSettings->SetBool("Debug/AI/DrawUnitsCount", true);
    RegisterConsoleEntries(m_pConsole.get(), m_pSettings.get());
    EXPECT_TRUE(DrawVision());
    EXPECT_TRUE(DrawUnitsCount());
    EXPECT_FALSE(DrawAIBehavior());
    RunLine("DrawVision");
    RunLine("DrawAIBehavior");
    EXPECT_FALSE(DrawVision());
    EXPECT_TRUE(DrawAIBehavior());
    RegisterConsoleEntries(m_pConsole.get(), m_pSettings.get());
    EXPECT_TRUE(DrawVision());
    EXPECT_FALSE(DrawAIBehavior());
    EXPECT_STREQ(GetSettingKey(adsAI_BEHAVIOUR), "Debug/AI/AIBehaviour");
    // Without a console the settings are still read; without a store every switch is off.
    RegisterConsoleEntries(nullptr, nullptr);
    EXPECT_FALSE(DrawVision());
    EXPECT_FALSE(Get(ESwitch(-1)));
    EXPECT_FALSE(Get(adsCOUNT));
}
} // namespace
