// The widgets reach the cursor, the input and the scripts only through their door: with a host of
// the test's own behind it, the toolkit runs without any of them.

#include "WindowTestBed.h"

#include "ui/CGUIManager.h"
#include "ui/CGUIWindow.h"
#include "ui/MessageBoxFlags.h"
#include "ui/WidgetHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using WindowTests::CProbeWindow;
using WindowTests::CWindowTestBed;

// Records what the widgets ask; its cursor stands where the test puts it.
class CRecordingHost final : public IWidgetHost
{
public:
    bool GetCursorPoint(int32_t& nX, int32_t& nY) override
    {
        nX = m_nX;
        nY = m_nY;
        return true;
    }
    void UpdateCursor() override { m_aCalls.push_back("update cursor"); }
    void ShowWaitCursor() override { m_aCalls.push_back("wait cursor"); }
    void EnterMessageBoxMode(int& nSavedMode) override
    {
        m_aCalls.push_back("enter box mode");
        nSavedMode = 7;
    }
    void LeaveMessageBoxMode(int nSavedMode) override
    {
        m_aCalls.push_back("leave box mode for " + std::to_string(nSavedMode));
    }
    void SetTextCallback(TextCallback pfnCallback, void*) override
    {
        m_aCalls.push_back(pfnCallback != nullptr ? "text to a window" : "text to nobody");
    }
    void OnMessageBoxClosed() override { m_aCalls.push_back("box closed"); }

    int32_t m_nX = 0;
    int32_t m_nY = 0;
    std::vector<std::string> m_aCalls;
};

class WidgetHostTest : public ::testing::Test
{
protected:
    void SetUp() override { g_pWidgetHost = &m_Host; }
    void TearDown() override { g_pWidgetHost = m_pOldHost; }

    IWidgetHost* m_pOldHost = g_pWidgetHost;
    CRecordingHost m_Host;
};

TEST_F(WidgetHostTest, TheMouseMovesWhereTheHostsCursorStandsNotTheControlsCursor)
{
    std::vector<std::string> aLog; // outlives the bed, whose windows write to it
    CWindowTestBed bed;
    auto* pProbe = new CProbeWindow(&aLog, "probe", SRect{100, 100, 200, 200}, &bed.Root());
    pProbe->m_nTakes = 1u << GM_MOUSEMOVE;
    pProbe->Release();
    const std::string strMoved = "probe:" + std::to_string(GM_MOUSEMOVE);
    const auto Moved = [&] { return std::count(aLog.begin(), aLog.end(), strMoved); };

    m_Host.m_nX = 150;
    m_Host.m_nY = 150;
    bed.Frame(0.1f, 10, 10); // the bed's own cursor stands outside the probe
    EXPECT_EQ(Moved(), 1);
    aLog.clear();
    m_Host.m_nX = 10;
    bed.Frame(0.1f, 150, 150);
    EXPECT_EQ(Moved(), 0);
}

TEST_F(WidgetHostTest, AMessageBoxTakesTheInputModeGivesItBackAndTellsTheScriptsItClosed)
{
    CWindowTestBed bed(true);
    bed.m_pManager->ShowMessageBox(u"", u"a", mbfOK);
    ASSERT_NE(bed.m_pManager->m_pMessageBox, nullptr);
    ASSERT_FALSE(m_Host.m_aCalls.empty());
    EXPECT_EQ(m_Host.m_aCalls.front(), "enter box mode");
    m_Host.m_aCalls.clear();
    bed.m_pManager->CloseMessageBox();
    EXPECT_EQ(m_Host.m_aCalls, (std::vector<std::string>{"leave box mode for 7", "box closed"}));
}
} // namespace
