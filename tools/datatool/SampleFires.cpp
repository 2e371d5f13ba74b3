#include "datatool/SampleFires.h"

#include "datatool/ToolFiles.h"

#include <algorithm>
#include <set>

namespace DataTool
{

namespace
{
struct SGroup
{
    int32_t m_nOrder;
    std::string m_sName;
    std::vector<SSampleFire> m_aFires;
};

// Made on first use: registrations run while static objects are constructed, in no set order.
std::vector<SGroup>& GetGroups()
{
    static std::vector<SGroup> s_aGroups;
    return s_aGroups;
}

constexpr const char* SPEECH_NAME = "System\\Speech.fir";
} // namespace

CSampleFireGroup::CSampleFireGroup(int32_t nOrder, const char* pGroupName,
                                   std::initializer_list<SSampleFire> files)
{
    GetGroups().push_back(SGroup{nOrder, pGroupName, std::vector<SSampleFire>(files)});
}

std::vector<SSampleFire> GetSampleFires()
{
    std::vector<const SGroup*> groups;
    for (const SGroup& group : GetGroups())
        groups.push_back(&group);
    std::stable_sort(groups.begin(), groups.end(),
                     [](const SGroup* a, const SGroup* b) {
                         return a->m_nOrder != b->m_nOrder ? a->m_nOrder < b->m_nOrder
                                                           : a->m_sName < b->m_sName;
                     });
    std::vector<SSampleFire> fires;
    for (const SGroup* pGroup : groups)
        fires.insert(fires.end(), pGroup->m_aFires.begin(), pGroup->m_aFires.end());
    return fires;
}

std::string MakeFiresList(const std::vector<SSampleFire>& fires)
{
    std::string sText =
        "# The effect files under Data\\Fires\\; an effect's index is 10000 + its place here.\n"
        "# Made by the data tool; the first is the speech effect.\n";
    for (size_t i = 0; i < fires.size(); ++i)
        sText += (i == 0 ? "Fire = \"" : "       \"") + fires[i].m_sName +
                 (i + 1 < fires.size() ? "\",\n" : "\"\n");
    return sText;
}

bool MakeFires(const std::string& sDataFolder, const std::string& sTarget, std::string& sError)
{
    const std::vector<SSampleFire> fires = GetSampleFires();
    if (fires.empty() || fires.front().m_sName != SPEECH_NAME)
    {
        sError = std::string("the first effect file must be ") + SPEECH_NAME;
        return false;
    }
    std::set<std::string> names;
    for (const SSampleFire& fire : fires)
    {
        std::string sPath = fire.m_sName;
        std::replace(sPath.begin(), sPath.end(), '\\', '/');
        std::string sKey = sPath;
        std::transform(sKey.begin(), sKey.end(), sKey.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        if (!IsSafeRelativePath(sPath) || !names.insert(sKey).second)
        {
            sError = "effect file listed twice or not a plain relative name: " + fire.m_sName;
            return false;
        }
        if (!WriteWholeFile(JoinPath(JoinPath(sDataFolder, "Fires"), sPath), fire.m_sText.data(),
                            fire.m_sText.size(), sError))
            return false;
    }
    const std::string sList = MakeFiresList(fires);
    return WriteWholeFile(sTarget, sList.data(), sList.size(), sError);
}

} // namespace DataTool
