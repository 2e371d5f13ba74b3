// The effect list ("Data\Misc\Fires.dat"): any bytes as the list, then every listed name and
// index asked for, as the unit table and the spawning operations ask.

#include "FuzzSupport.h"
#include "effects/CFireSetting.h"
#include "effects/CFireSettings.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::AddSeed("list.dat",
                  "Fire = \"System\\Speech.fir\", \"Fire/CampFire.fir\", \"fire\\campfire.fir\",\n"
                  "       \"Fire\\Sparks.fir\", \"\", \"..\\Misc\\Fires.dat\"\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string sPath = Fuzz::WriteFile("Fires.dat", pData, nSize);
    CFireSettings library;
    library.LoadList(sPath.c_str());
    const int nListed = library.GetListedCount();
    for (int i = 0; i < nListed && i < 64; ++i)
    {
        CFireSetting* pSetting = library.GetSetting(CFireSettings::FIRST_INDEX + i);
        // A definition found by an index carries that index.
        if (pSetting != nullptr && pSetting->m_nIndex != CFireSettings::FIRST_INDEX + i)
            std::abort();
    }
    library.ReloadChanged();
    return 0;
}
