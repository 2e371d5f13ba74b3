// Unit classes and the passes that need the AI tables: the classes of types that name none,
// ammunition forces and predator lairs.

#include "units/CAIDescriptionManager.h"
#include "units/CUnitDescriptionManager.h"
#include "units/UnitClasses.h"

namespace
{
// The building that trains the product class when it is of the kind asked for (a factory, else a
// barracks); 37 otherwise.
int GetTrainerOfKind(int nProductClass, bool bFactory)
{
    const int nClass = GetTrainingBuildingClass(nProductClass);
    const bool bIsFactory = nClass >= ucFACTORY_ARTILLERY && nClass <= ucFACTORY_LANDINGSHIP;
    return nClass != ucNONE && bIsFactory == bFactory ? nClass : ucNONE;
}
} // namespace

int CUnitDescriptionManager::DeriveUnitClass(const SUnitDescription* pDescription,
                                             const CAIDescriptionManager* pAI, bool bProduct) const
{
    if (pDescription == nullptr)
        return ucNONE;
    const SUnitDescription& d = *pDescription;
    if (d.m_nUnitClass != ucNONE)
        return d.m_nUnitClass;
    if (d.m_strAI != "None")
    {
        const SAIDescription* pBrain = pAI != nullptr ? pAI->FindDescription(d.m_strAI.GetView()) : nullptr;
        if (pBrain == nullptr)
            return ucNONE;
        if (!pBrain->m_aResourceTools.empty())
            return ucWORKER;
        if (pBrain->m_nPassengerPlaces != 0)
            return ucTROOPER;
        if (pBrain->m_nLandingPlaces != 0)
            return ucLANDINGSHIP;
        return pBrain->m_nUnitClass;
    }
    // A house of persons. A first product that names no type decides nothing: the later rules go on.
    if (d.m_pCradle != nullptr && !d.m_pCradle->m_aProducts.empty())
    {
        const SUnitDescription* pProduct = FindDescription(d.m_pCradle->m_aProducts[0].m_strType.GetView());
        if (pProduct != nullptr && !SUnitDescription::IsAnimal(pProduct, pAI))
            return ucFARM;
    }
    const int nStorage = GetStorageClassOfResource(d.m_nResourcesStorage);
    if (nStorage != ucNONE)
        return nStorage;
    if (d.m_nResourcesIssue == rtIRON)
        return ucIRONMINE;
    // Barracks and factories take the class of what they make. What they make is never itself a
    // barracks or a factory: both maps give 37 for every class they can give, so a product that
    // derives its class through its own product gives 37 without following the chain (which also
    // ends every cycle).
    if (d.m_pChangeProfession != nullptr)
        return bProduct ? ucNONE
                        : GetTrainerOfKind(
                              DeriveUnitClass(
                                  FindDescription(d.m_pChangeProfession->m_strChangeProfession2.GetView()),
                                  pAI, true),
                              false);
    if (!d.m_ExplosiveLab.m_strNameExplosive.IsEmpty())
        return ucEXPLOSIVELAB;
    if (!d.m_LadderLab.m_strNameLadderBased.IsEmpty())
        return ucLADDERLAB;
    if (d.m_pFactory == nullptr)
    {
        if (d.m_nWall != -1)
            return ucWALLLIGHT;
        if (d.m_nWallTower != -1)
            return ucWALLTOWER;
        if (d.m_nWallGate != -1)
            return ucGATE;
        return ucNONE;
    }
    return bProduct
               ? ucNONE
               : GetTrainerOfKind(
                     DeriveUnitClass(FindDescription(d.m_pFactory->m_strProduction.GetView()), pAI, true),
                     true);
}

int CUnitDescriptionManager::DeriveUnitClassOf(int nIndex, const CAIDescriptionManager* pAI) const
{
    return DeriveUnitClass(GetDescription(nIndex), pAI, false);
}

void CUnitDescriptionManager::AssignUnitClasses(const CAIDescriptionManager* pAI)
{
    // In index order, so that a type derived from a later one sees that one's own key, and a later
    // one derived from an earlier one sees the derived class.
    for (SUnitDescription* pDescription : m_aDescriptions)
    {
        const int nClass = pDescription->m_nUnitClass;
        if (nClass < ucWALLLIGHT || nClass > ucWALLTOWER)
            pDescription->m_nUnitClass = DeriveUnitClass(pDescription, pAI, false);
    }
}

void CUnitDescriptionManager::ResolveReferences(const CAIDescriptionManager* pAI)
{
    for (SUnitDescription* pDescription : m_aDescriptions)
    {
        SAmmoDescription& ammo = pDescription->m_Ammo;
        if (!ammo.m_strWeapon.IsEmpty())
            ammo.m_nForce = pAI != nullptr ? pAI->FindForce(ammo.m_strWeapon.GetView()) : -1;
        if (pDescription->m_pCradle == nullptr)
            continue;
        // The first product that is counted, known and has an AI description decides.
        for (const SProductCount& product : pDescription->m_pCradle->m_aProducts)
        {
            const SUnitDescription* pProduct = FindDescription(product.m_strType.GetView());
            const SAIDescription* pBrain = pProduct != nullptr && pAI != nullptr
                                               ? pAI->FindDescription(pProduct->m_strAI.GetView())
                                               : nullptr;
            if (product.m_nCount == 0 || pBrain == nullptr)
                continue;
            if (pBrain->m_nAnimalKind == akPREDATOR)
            {
                pDescription->m_bProducesPredator = true;
                break;
            }
        }
    }
}
