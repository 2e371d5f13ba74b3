// The AI description table ("AIDescription.dat"): every key of a "Brain" block (gears, action
// slots with fire frames and weapons, turrets with gunners, places, tools), its names looked up in
// the sample unit table and the sample forces; then every description read back by index and name
// and its crew places counted.

#include "AITableSeeds.h"
#include "FuzzSupport.h"
#include "units/CAIDescriptionManager.h"

#include <cstdlib>

namespace
{

// The sample forces, read once: weapons name them.
CAIDescriptionManager& Tables()
{
    static CAIDescriptionManager* s_pAI = nullptr;
    if (s_pAI == nullptr)
    {
        s_pAI = new CAIDescriptionManager;
        s_pAI->SetReport(nullptr);
        s_pAI->LoadForces("Data\\Misc\\Force.dat");
    }
    return *s_pAI;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::AddTableSeeds("Data/Misc/AIDescription.dat", "brains");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    Fuzz::AppWithModels();
    CAIDescriptionManager& ai = Tables();
    const std::string sPath = Fuzz::WriteFile("AIDescription.dat", pData, nSize);
    if (!ai.LoadDescriptions(sPath.c_str()))
        return 0;
    for (int i = 0; i < ai.GetCount(); ++i)
    {
        const SAIDescription* pBrain = ai.GetDescription(i);
        if (pBrain == nullptr || pBrain->m_nIndex != i ||
            pBrain->m_aGears.size() != pBrain->m_aGearAnimations.size())
            std::abort();
        const SAIDescription* pFound = ai.FindDescription(pBrain->m_strName.GetView());
        if (pFound == nullptr || pFound->m_nIndex > i)
            std::abort();
        for (const SAIActionSlot& slot : pBrain->m_aActionSlots)
            for (const SAIWeaponInfo& weapon : slot.m_aWeapons)
                if (weapon.m_nWeapon != -1 && ai.GetForce(weapon.m_nWeapon) == nullptr)
                    std::abort(); // a weapon names a force of the table or none
        if (ai.GetCrewPlaceCount(pBrain->m_strName.GetView()) < 0)
            std::abort();
    }
    if (ai.GetDescription(-1) != nullptr || ai.GetDescription(ai.GetCount()) != nullptr)
        std::abort();
    return 0;
}
