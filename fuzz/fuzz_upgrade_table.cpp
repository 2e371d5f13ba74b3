// The upgrade table ("UpgradeDescription.dat"): button pictures, upgrade buttons with their
// requirements, and upgrade results of every effect kind, read after the sample unit table; then
// every type's upgrade set looked up and every button found by its upgrade.

#include "FuzzSupport.h"
#include "units/CUnitDescriptionManager.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    Fuzz::App();
    const std::string sPath = Fuzz::WriteFile("UpgradeDescription.dat", pData, nSize);
    CUnitDescriptionManager units;
    units.SetReport(nullptr);
    if (!units.LoadUnitDescriptions("Data\\Misc\\UnitDescription.dat", nullptr, nullptr, sPath.c_str()))
        std::abort(); // the sample unit table must load
    for (int i = -1; i <= units.GetCount(); ++i)
    {
        const SUpgradeSet* pSet = units.GetUpgradeSet(i);
        if (pSet == nullptr)
            continue;
        for (const SUpgradeButton& button : pSet->m_aButtons)
        {
            if (pSet->FindUpgrade(button.m_nUpgrade) == nullptr ||
                units.GetUpgradeName(button.m_nUpgrade) == nullptr)
                std::abort(); // every button's upgrade has a name and is found
            (void)units.GetButtonImage(button.m_nButtonImage);
        }
        for (const SUpgradeResult& result : pSet->m_aResults)
            if (units.GetUpgradeName(result.m_nUpgrade) == nullptr)
                std::abort();
    }
    return 0;
}
