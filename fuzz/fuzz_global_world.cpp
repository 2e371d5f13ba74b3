// The strategic map's file ("Data/Areas/GlobalWorld.dat"): the input read as the file, with the
// sample areas' folders beside it for the scan, then the map's section written and read back.

#include "FuzzSupport.h"
#include "core/CBinaryFile.h"
#include "platform/FileSystem.h"
#include "script/CGlobalWorld.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::AddSeed("GlobalWorld", Fuzz::ReadFile("Data/Areas/GlobalWorld.dat"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    static const std::string s_strFolder = Fuzz::Folder() + "/map";
    static const bool s_bMade = Platform::CreateFolder(s_strFolder + "/Data/Areas/Scanned");
    if (!s_bMade)
        return 0;
    const std::string strOld = Platform::GetWorkingFolder();
    if (!Platform::SetWorkingFolder(s_strFolder))
        return 0;
    if (FILE* pFile = Platform::OpenFile("Data/Areas/GlobalWorld.dat", "wb"))
    {
        std::fwrite(pData, 1, nSize, pFile);
        std::fclose(pFile);
    }
    CGlobalWorld map;
    if (map.ReadGlobalWorldFile() && map.GetAreaCount() > 0)
    {
        map.m_pCurrentArea = map.GetArea(0);
        map.Update();
        const std::string strPath = s_strFolder + "/map.sav";
        {
            CBinaryFile file(strPath.c_str(), CBinaryFile::OPEN_WRITE);
            if (!map.SaveLoad(file, true))
                std::abort();
        }
        // The current area's file is read on load and none exists here: the load is refused,
        // and the map must stay as it was.
        const int nAreas = map.GetAreaCount();
        CBinaryFile file(strPath.c_str(), CBinaryFile::OPEN_READ);
        (void)map.SaveLoad(file, false);
        if (map.GetAreaCount() < nAreas)
            std::abort();
    }
    Platform::SetWorkingFolder(strOld);
    return 0;
}
