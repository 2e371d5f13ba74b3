// Area files (".are"): the input read as an area's file in full and in header-only mode, then the
// area's section of a saved game written and read back.

#include "FuzzSupport.h"
#include "core/CBinaryFile.h"
#include "platform/FileSystem.h"
#include "script/CArea.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    for (const char* pszName : {"CastelonTest", "CastelonSkirmish", "TestHills"})
        Fuzz::AddSeed(pszName, Fuzz::ReadFile(std::string("Data/Areas/") + pszName + "/" + pszName + ".are"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    // The area's folder lives in the private folder, which is the working folder meanwhile.
    static const std::string s_strFolder = Fuzz::Folder() + "/area";
    static const bool s_bMade = Platform::CreateFolder(s_strFolder + "/Data/Areas/F");
    if (!s_bMade)
        return 0;
    const std::string strOld = Platform::GetWorkingFolder();
    if (!Platform::SetWorkingFolder(s_strFolder))
        return 0;
    if (FILE* pFile = Platform::OpenFile("Data/Areas/F/F.are", "wb"))
    {
        std::fwrite(pData, 1, nSize, pFile);
        std::fclose(pFile);
    }
    for (bool bHeaderOnly : {true, false})
    {
        CArea area;
        if (!area.ReadAreaFile("F", bHeaderOnly))
            continue;
        // What the file gave saves and loads back.
        const std::string strPath = s_strFolder + "/area.sav";
        {
            CBinaryFile file(strPath.c_str(), CBinaryFile::OPEN_WRITE);
            if (!area.SaveLoad(file, true, false, {}))
                std::abort();
        }
        CArea loaded;
        CBinaryFile file(strPath.c_str(), CBinaryFile::OPEN_READ);
        if (!loaded.SaveLoad(file, false, false, {}))
            std::abort();
    }
    Platform::SetWorkingFolder(strOld);
    return 0;
}
