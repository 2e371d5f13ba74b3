// The landscape's part of a saved game: the area's name (its files are read from the areas folder),
// scales and stages, and the height changes with their local variance, loaded into a landscape.

#include "FuzzSupport.h"
#include "core/CBinaryFile.h"
#include "landscape/CLandscape.h"

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    // The sample area as a saved game holds it.
    const std::string sPath = Fuzz::Folder() + "/seed.sav";
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        Fuzz::Landscape().m_strLandFile = "Data/Areas/CastelonTest/CastelonTest.land";
        Fuzz::Landscape().m_strHeightMapFile = "Data/Areas/CastelonTest/CastelonTest-HM.tga";
        if (Fuzz::Landscape().LoadArea(false, true))
            Fuzz::Landscape().SaveLoad(file, true);
    }
    Fuzz::AddSeed("saved-sample-area", Fuzz::ReadFile(sPath));
    Fuzz::Landscape().FreeData();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    {
        CBinaryFile file(Fuzz::WriteFile("input.sav", pData, nSize).c_str(), CBinaryFile::OPEN_READ);
        Fuzz::Landscape().SaveLoad(file, false);
    }
    Fuzz::Landscape().FreeData();
    return 0;
}
