/*
 * Answers questions about a unit type that depend on its AI description: the class is left to the
 * type manager, the animal test looks the description up by name.
 */
#include "units/SUnitDescription.h"

#include "units/CAIDescriptionManager.h"
#include "units/CUnitDescriptionManager.h"

SUnitDescription::SUnitDescription() = default;

SUnitDescription::~SUnitDescription() = default;

int SUnitDescription::DeriveUnitClass(const SUnitDescription* pDescription,
                                      const CUnitDescriptionManager& types, const CAIDescriptionManager* pAI)
{
    return types.DeriveUnitClass(pDescription, pAI, false);
}

bool SUnitDescription::IsAnimal(const SUnitDescription* pDescription, const CAIDescriptionManager* pAI)
{
    if (pDescription == nullptr || pAI == nullptr)
        return false;
    // A name without a description gives false, as does any other animal kind.
    const SAIDescription* pBrain = pAI->FindDescription(pDescription->m_strAI.GetView());
    return pBrain != nullptr && (pBrain->m_nAnimalKind == akPREDATOR || pBrain->m_nAnimalKind == akHERBIVORE);
}
