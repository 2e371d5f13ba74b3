// The script callbacks are bound by name: the ordered name table gives each name its index in every
// compiled script, and thirteen topic tables bind names to functions. A misspelt, forgotten or
// doubled entry compiles, and a name left unbound would only report "not built yet" when a script
// called it. A running script's registration is checked beside the manager's other tests.

#include "script/MultiplayerCallbacks.h"
#include "script/SceneCallbacks.h"
#include "script/ScriptCallbackNames.h"
#include "script/ScriptCallbackSupport.h"
#include "script/UnitCallbackSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace
{
using ScriptCallbacks::SBuiltCallback;

struct STopicTable
{
    const char* m_pszTopic;
    std::span<const SBuiltCallback> m_aEntries;
};

std::vector<STopicTable> TopicTables()
{
    using namespace ScriptCallbacks;
    return {
        {"flow", GetFlowCallbacks()},
        {"unit create", GetUnitCreateCallbacks()},
        {"unit query", GetUnitQueryCallbacks()},
        {"unit group", GetUnitGroupCallbacks()},
        {"unit state", GetUnitStateCallbacks()},
        {"unit order", GetUnitOrderCallbacks()},
        {"unit carrier", GetUnitCarrierCallbacks()},
        {"player resource", GetPlayerResourceCallbacks()},
        {"player construction", GetPlayerConstructionCallbacks()},
        {"scene screen", GetSceneScreenCallbacks()},
        {"scene camera", GetSceneCameraCallbacks()},
        {"campaign", GetCampaignCallbacks()},
        {"multiplayer", GetMultiplayerCallbacks()},
    };
}

TEST(ScriptCallbackTable, EveryNameIsBoundByExactlyOneTopicEntry)
{
    const std::set<std::string> names(std::begin(SCRIPT_CALLBACK_NAMES), std::end(SCRIPT_CALLBACK_NAMES));
    ASSERT_EQ(names.size(), SCRIPT_CALLBACK_COUNT) << "a name stands twice in the ordered table";

    std::map<std::string, std::vector<std::string>> bindings; // name -> the topics that bind it
    for (const STopicTable& table : TopicTables())
        for (const SBuiltCallback& entry : table.m_aEntries)
        {
            EXPECT_TRUE(names.count(entry.m_pszName)) << "the " << table.m_pszTopic << " table binds \""
                                                      << entry.m_pszName << "\", which no script knows";
            EXPECT_NE(entry.m_pfnFunction, nullptr) << entry.m_pszName;
            bindings[entry.m_pszName].push_back(table.m_pszTopic);
        }
    for (const char* pszName : SCRIPT_CALLBACK_NAMES)
    {
        const std::vector<std::string>& topics = bindings[pszName];
        std::string strTopics;
        for (const std::string& strTopic : topics)
            strTopics += " " + strTopic;
        EXPECT_EQ(topics.size(), 1u) << "\"" << pszName << "\" is bound by:" << strTopics;
    }
}
} // namespace
