// Landscape files (".land"): header, height grid, pyramid and error map of every format variant,
// read into the program-wide terrain; a terrain that was read is written back and must read again.

#include "FuzzSupport.h"
#include "core/CBinaryFile.h"
#include "landscape/CLandscape.h"
#include "landscape/LandFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    // The sample area's terrain, rebuilt from its height map as the first load of an area does.
    CBinaryFile picture("Data\\Areas\\CastelonTest\\CastelonTest-HM.tga", CBinaryFile::OPEN_READ);
    SLandHeader header;
    const char* pszReason = "";
    if (Fuzz::Landscape().RebuildFromPicture(picture, header, pszReason))
    {
        g_LandHeader = header;
        const std::string sPath = Fuzz::Folder() + "/seed.land";
        if (WriteLandFile(sPath.c_str()))
            Fuzz::AddSeed("sample-area.land", Fuzz::ReadFile(sPath));
    }
    Fuzz::Landscape().FreeData();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const char* pszReason = "";
    bool bRead = false;
    {
        CBinaryFile file(Fuzz::WriteFile("input.land", pData, nSize).c_str(), CBinaryFile::OPEN_READ);
        bRead = ReadLandFile(file, pszReason);
    }
    if (bRead)
    {
        Fuzz::Landscape().RecomputeParameters();
        const std::string sCopy = Fuzz::Folder() + "/copy.land";
        if (!WriteLandFile(sCopy.c_str()))
            std::abort();
        CBinaryFile copy(sCopy.c_str(), CBinaryFile::OPEN_READ);
        if (!ReadLandFile(copy, pszReason))
            std::abort();
    }
    Fuzz::Landscape().FreeData();
    return 0;
}
