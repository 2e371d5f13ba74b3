// The force table ("Force.dat"): every key of a "Force" block with its name tables, the missile's
// type looked up in the sample unit table; then every force read back by index and by ID.

#include "AITableSeeds.h"
#include "FuzzSupport.h"
#include "units/CAIDescriptionManager.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::AddTableSeeds("Data/Misc/Force.dat", "force");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    Fuzz::AppWithModels();
    const std::string sPath = Fuzz::WriteFile("Force.dat", pData, nSize);
    CAIDescriptionManager ai;
    ai.SetReport(nullptr);
    if (!ai.LoadForces(sPath.c_str()))
        return 0;
    for (int i = 0; i < ai.GetForceCount(); ++i)
    {
        const SForceParams* pForce = ai.GetForce(i);
        if (pForce == nullptr)
            std::abort();
        // The first force of an ID is found, never a later one.
        const int nFound = ai.FindForce(ai.GetForceName(i).GetView());
        if (nFound < 0 || nFound > i)
            std::abort();
        if (pForce->m_nType < 0 || pForce->m_nType >= ftCOUNT || pForce->m_nObjectOperation < 0 ||
            pForce->m_nObjectOperation > ooBUILD)
            std::abort();
        for (int32_t nQuality : pForce->m_aGoalQualities)
            if (nQuality < 0 || nQuality >= gqCOUNT)
                std::abort();
        (void)ai.IsSelfOperation(i);
    }
    if (ai.GetForce(ai.GetForceCount()) != nullptr || ai.GetForce(-1) != nullptr)
        std::abort();
    return 0;
}
