#include "render/DeviceListeners.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Each listener writes "<name>:<event>" when it hears; the names are the trace's.
class DeviceListeners : public ::testing::Test
{
protected:
    CDeviceListener::Handler Recorder(const char* pszName)
    {
        return [this, pszName](EDeviceEvent eEvent)
        { m_aHeard.push_back(std::string(pszName) + ":" + std::to_string(static_cast<int>(eEvent))); };
    }
    std::vector<std::string> Notify(EDeviceEvent eEvent)
    {
        m_aHeard.clear();
        std::vector<std::string> aTraced;
        CDeviceListener::NotifyAll(eEvent,
                                   [&aTraced](const char* pszName) { aTraced.emplace_back(pszName); });
        return aTraced;
    }
    std::vector<std::string> m_aHeard;
};

TEST_F(DeviceListeners, EachHearsOnceInRankOrderWhateverOrderTheyJoinedIn)
{
    CDeviceListener gui(dlrINTERFACE, "gui", Recorder("gui"));
    CDeviceListener models(dlrMODELS, "models", Recorder("models"));
    CDeviceListener world(dlrWORLD, "world", Recorder("world"));
    auto pCursor = std::make_unique<CDeviceListener>(dlrCURSOR, "cursor", Recorder("cursor"));
    CDeviceListener secondWorld(dlrWORLD, "world2", Recorder("world2"));

    const std::vector<std::string> aTraced = Notify(deLOST);
    EXPECT_EQ(m_aHeard, (std::vector<std::string>{"world:0", "world2:0", "cursor:0", "models:0", "gui:0"}));
    EXPECT_EQ(aTraced, (std::vector<std::string>{"world", "world2", "cursor", "models", "gui"}));

    // A destroyed listener has left: it is never called again, and the others keep their order.
    pCursor.reset();
    Notify(deRESET);
    EXPECT_EQ(m_aHeard, (std::vector<std::string>{"world:1", "world2:1", "models:1", "gui:1"}));
    Notify(dePROJECTION);
    EXPECT_EQ(m_aHeard, (std::vector<std::string>{"world:2", "world2:2", "models:2", "gui:2"}));
}

TEST(DeviceListenerHandlers, ReleaseAndRecreateAnswerLossAndResetAndIgnoreTheProjection)
{
    struct SHolder
    {
        void Release() { m_aCalls.push_back("release"); }
        void Recreate() { m_aCalls.push_back("recreate"); }
        std::vector<std::string> m_aCalls;
    } holder;
    const CDeviceListener::Handler handler =
        ReleaseAndRecreate(&holder, &SHolder::Release, &SHolder::Recreate);
    for (const EDeviceEvent eEvent : {deLOST, dePROJECTION, deRESET})
        handler(eEvent);
    EXPECT_EQ(holder.m_aCalls, (std::vector<std::string>{"release", "recreate"}));
}
} // namespace
