#pragma once

// The sample effect files and their list "Misc/Fires.dat", made by the manifest step
//
//     Fires { Target = "Misc/Fires.dat" }
//
// which writes every registered effect file under "Fires/" of the Data folder and lists them all,
// in order, in the target. The game numbers effects by their place in that list, and the first
// must be the speech effect "System\Speech.fir".
//
// A source file of the data tool adds its own effect files with one registration at namespace
// scope; nothing else needs to change:
//
//     const DataTool::CSampleFireGroup s_UnitFires(DataTool::SAMPLE_FIRES_UNITS, "units",
//         {{"UI\\LevelUp.fir", "FIRE SETTINGS\n" "System = \"Ring\"\n" "Particles = 20\n"}});
//
// Groups are listed by their order key, then by group name, so the list does not depend on the
// order in which the linker happens to run the registrations; files keep their order within a
// group. A name is relative to "Data\Fires\", written with '\', and may be registered only once.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

class CTextTreeNode;

namespace DataTool
{

// Order keys of the groups: the general effects (the speech effect first) come first.
constexpr int32_t SAMPLE_FIRES_GENERAL = 0;
constexpr int32_t SAMPLE_FIRES_PARTICLES = 100;
constexpr int32_t SAMPLE_FIRES_UNITS = 200;
// After every older group, so that adding the order markers left the numbers of the others as they were.
constexpr int32_t SAMPLE_FIRES_ORDERS = 300;
// The rings of building, wall and formation placement, after the order markers for the same reason.
constexpr int32_t SAMPLE_FIRES_PLACEMENT = 400;

struct SSampleFire
{
    std::string m_sName; // relative to "Data\Fires\", with '\'
    std::string m_sText; // the whole file
};

class CSampleFireGroup
{
public:
    CSampleFireGroup(int32_t nOrder, const char* pGroupName, std::initializer_list<SSampleFire> files);
};

// Every registered file in list order.
std::vector<SSampleFire> GetSampleFires();

// The text of the list file for these names, in their order.
std::string MakeFiresList(const std::vector<SSampleFire>& fires);

// The step: checks the registered files (the speech effect first, no name twice, plain relative
// names), writes each under sDataFolder's "Fires/" and the list to sTarget.
bool MakeFires(const std::string& sDataFolder, const std::string& sTarget, std::string& sError);

} // namespace DataTool
