// Effect definition files (".fir"): the components of every kind read from any bytes, their values
// limited and derived, and each component written back in the reader's syntax and read again.

#include "FuzzSupport.h"
#include "core/CParamFile.h"
#include "effects/CFireComponentSetting.h"
#include "effects/CFireSetting.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::AddSeed("all-kinds.fir", "FIRE SETTINGS\nDescription = \"all\"\nParticles = 3\n"
                                   "System = \"s\"\nParticles = 600\nParticleStartDeviation = 120\n"
                                   "Blending = \"Lig\"\nColor = 1; 2; 3\nEndColorMAX = 4; 5; 6\n"
                                   "Lightning = \"l\"\nAirTrail = \"a\"\nSound = \"so\"\nObject = \"o\"\n"
                                   "ScorchedEarth = \"se\"\nLight = \"li\"\nNormalTiltX = 30\n"
                                   "Terramorph = \"t\"\nDamage = \"d\"\nVerticalNormal = 2\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string sPath = Fuzz::WriteFile("input.fir", pData, nSize);
    CFireSetting setting("input.fir");
    if (!setting.Read(sPath.c_str()))
        return 0;
    const std::string sCopy = Fuzz::Folder() + "/copy.fir";
    for (int i = 0; i < setting.GetComponentCount(); ++i)
    {
        const CFireComponentSetting* pComponent = setting.GetComponent(i);
        {
            CParamFile file;
            if (!file.Open(sCopy.c_str(), CFireSetting::HEADER, true) || !pComponent->Save(file))
                continue;
        }
        CFireSetting copy("copy.fir");
        // What a component writes it reads back as one component of its own kind.
        if (!copy.Read(sCopy.c_str()) || copy.GetComponentCount() != 1 ||
            copy.GetComponent(0)->GetType() != pComponent->GetType())
            std::abort();
    }
    return 0;
}
