#include "players/CAIGeneral.h"
#include "units/CEntity.h"
#include "units/UnitClasses.h"

namespace
{
bool IsSoldierOrMachine(int nClass)
{
    return (nClass >= ucKEEPER && nClass <= ucARTILLERY) || (nClass >= ucRAM && nClass <= ucLANDINGSHIP);
}
} // namespace

// The chiefs' own wishes (builders wanted, workers wanted, surplus) come with their kinds; until
// then soldiers and machines go to the defence and workers to the resources by the shares.
bool CAIGeneral::AssignToChief(CEntity* pEntity)
{
    if (pEntity == nullptr || m_bAIOff != 0)
        return false;
    const int nClass = pEntity->GetUnitClass();
    if (IsSoldierOrMachine(nClass))
        return GiveToChief(&m_DefendChief, pEntity);
    if (nClass == ucWORKER)
        return AssignToProvider(pEntity);
    return true;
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
