#include "players/CAIGeneral.h"
#include "unitai/CAICinematic.h"
#include "unitai/OrderTargets.h"
#include "units/CEntity.h"
#include "units/UnitClasses.h"

namespace
{
bool IsSoldierOrMachine(int nClass)
{
    return (nClass >= ucKEEPER && nClass <= ucARTILLERY) || (nClass >= ucRAM && nClass <= ucLANDINGSHIP);
}
// A resource chief with fewer units than this takes a free worker before anyone else asks.
constexpr int PROVIDER_MINIMUM = 3;
} // namespace

// Soldiers and machines go to the defence. A worker with its hands full goes to the defence only;
// any other worker goes to the builders when they need one, to the resources while a resource
// chief is short, to the defence when it needs workers or every resource has plenty, and else to
// the resources by the shares. Other classes need no chief.
bool CAIGeneral::AssignToChief(CEntity* pEntity)
{
    if (pEntity == nullptr || m_bAIOff != 0)
        return false;
    const int nClass = pEntity->GetUnitClass();
    if (IsSoldierOrMachine(nClass))
        return GiveToChief(&m_DefendChief, pEntity);
    if (nClass != ucWORKER)
        return true;
    // The unit AI answers on the host; the entity's own query is the client's mirror.
    const CAICinematic* pAI = pEntity->GetAI();
    if (pAI == nullptr || !OrderTargets::CanTakeTool(*pAI))
        return GiveToChief(&m_DefendChief, pEntity);
    if (m_BuildChief.NeedsBuilders() && GiveToChief(&m_BuildChief, pEntity))
        return true;
    const bool bProviderShort = m_WoodChief.GetUnitCount() < PROVIDER_MINIMUM ||
                                m_StoneChief.GetUnitCount() < PROVIDER_MINIMUM ||
                                m_IronChief.GetUnitCount() < PROVIDER_MINIMUM;
    if (bProviderShort && AssignToProvider(pEntity))
        return true;
    const bool bAllSurplus = ProviderHasSurplus(cnLUMBERCHIEF) && ProviderHasSurplus(cnSTONECHIEF) &&
                             ProviderHasSurplus(cnIRONCHIEF);
    if ((m_DefendChief.NeedsWorkers() || bAllSurplus) && GiveToChief(&m_DefendChief, pEntity))
        return true;
    return AssignToProvider(pEntity);
}

bool CAIGeneral::AssignToProvider(CEntity* pEntity)
{
    const int a = m_WoodChief.GetUnitCount();
    const int b = m_StoneChief.GetUnitCount();
    const int n = a + b + m_IronChief.GetUnitCount();
    const float fWood = n > 0 ? float(a) / float(n) : 0.0f;
    const float fStone = n > 0 ? float(b) / float(n) : 0.0f;
    if (m_fWoodShare > fWood && GiveToChief(&m_WoodChief, pEntity))
        return true;
    if (m_fStoneShare > fStone && GiveToChief(&m_StoneChief, pEntity))
        return true;
    return GiveToChief(&m_IronChief, pEntity);
}

bool CAIGeneral::GiveToChief(CAICommander* pChief, CEntity* pEntity)
{
    if (pChief == nullptr || pEntity == nullptr || !pChief->AddUnit(pEntity))
        return false;
    if (SClassEntities* pRecord = FindClassRecordOf(pEntity))
        pRecord->m_vecEntities.SetValue(pEntity, pChief->GetKind());
    return true;
}
