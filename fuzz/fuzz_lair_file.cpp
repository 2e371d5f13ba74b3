// Lair files (".lair"): the input read as an area's lair file, a lair chosen from what it gave,
// production and the ticker run, then the strategic map's section written and read back.

#include "FuzzSupport.h"
#include "core/CBinaryFile.h"
#include "core/Random.h"
#include "platform/FileSystem.h"
#include "script/CArea.h"
#include "script/CGlobalWorld.h"

#include <cstdlib>

namespace
{
// Three places name Wolf_Den while its quantity is 2, and Bear_Den has no entry under Types, so
// mutations start from a surplus of places and an unlisted type.
constexpr const char* SEED = R"(Types
{
    Type { Name = "Wolf_Den"  Quantity = 2 }
}
Lair
{
    Unit = "Wolf_Den"
    X = 120
    Y = 80
    Head = 1.2
}
Lair
{
    Unit = "Wolf_Den"
    X = 160
    Y = 60
}
Lair
{
    Unit = "Wolf_Den"
    X = 90
    Y = 150
    Norm = 1
    Phi = 0.5
    Psi = 0.1
}
Lair
{
    Unit = "Bear_Den"
    X = 30
    Y = 30
}
)";
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::AddSeed("FourPlaces", SEED);
    Fuzz::AddSeed("TwoTypeBlocks", "Types { Type { Name = \"A\" } }\nTypes { }\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    static const std::string s_strFolder = Fuzz::Folder() + "/lairs";
    static const bool s_bMade = Platform::CreateFolder(s_strFolder + "/Data/Areas/L");
    if (!s_bMade)
        return 0;
    // The working folder is shared by the whole process and the lair path below is relative to it,
    // so the old one is kept and put back at the end.
    const std::string strOld = Platform::GetWorkingFolder();
    if (!Platform::SetWorkingFolder(s_strFolder))
        return 0;
    if (FILE* pFile = Platform::OpenFile("Data/Areas/L/L.lair", "wb"))
    {
        std::fwrite(pData, 1, nSize, pFile);
        std::fclose(pFile);
    }
    // Seeding from the input's size makes the random choices repeat when the same input is run
    // again.
    SetRandomSeed(static_cast<uint32_t>(nSize));
    CGlobalWorld map;
    CArea& area = *map.AddArea(new CArea);
    area.m_strName = "L";
    area.Init(0);
    // Summed in 64 bits, so that several large quantities do not wrap at 32 bits and slip under
    // the limit.
    uint64_t nQuantity = 0;
    for (const SLairType& type : area.m_aLairTypes)
        nQuantity += type.m_nQuantity;
    if (nQuantity > CArea::MAX_LAIR_QUANTITY)
        std::abort();
    area.OnGameStart();
    area.m_HumanGroups.Add().AddUnits({-1, 1});
    area.UpdateLairProduction(10.0f);
    // The sizes are cast to signed: an index of -1 passes even with an empty list, while 0 with an
    // empty list aborts.
    if (area.m_nChosenLairType >= static_cast<int32_t>(area.m_aLairTypes.size()) ||
        area.m_nChosenPlacement >= static_cast<int32_t>(area.m_aLairPlacements.size()))
        std::abort();

    const std::string strPath = s_strFolder + "/lairs.sav";
    {
        // The inner scope ends the writer before the same path is opened for reading.
        CBinaryFile file(strPath.c_str(), CBinaryFile::OPEN_WRITE);
        if (!map.SaveLoad(file, true))
            std::abort();
    }
    CGlobalWorld loaded;
    // Init is not called on this area, so its name and types are set by hand before the load.
    loaded.AddArea(new CArea)->m_strName = "L";
    loaded.GetArea(0)->m_aLairTypes = area.m_aLairTypes;
    CBinaryFile file(strPath.c_str(), CBinaryFile::OPEN_READ);
    if (!loaded.SaveLoad(file, false))
        std::abort();
    Platform::SetWorkingFolder(strOld);
    return 0;
}
