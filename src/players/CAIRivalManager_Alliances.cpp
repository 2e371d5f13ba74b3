#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"

bool CAIRivalManager::AreAllied(int nPlayerA, int nPlayerB) const
{
    for (const SAlliancePair& pair : m_vecAlliances)
        if ((pair.m_nPlayerA == nPlayerA && pair.m_nPlayerB == nPlayerB) ||
            (pair.m_nPlayerA == nPlayerB && pair.m_nPlayerB == nPlayerA))
            return true;
    return false;
}

void CAIRivalManager::AddAlliance(int nPlayerA, int nPlayerB)
{
    if (AreAllied(nPlayerA, nPlayerB))
        return;
    const int nOldCapacity = m_vecAlliances.GetCapacity();
    if (m_vecAlliances.Add(SAlliancePair{nPlayerA, nPlayerB}) < 0)
        return;
    // Slots gained by growing read as "no pair": they are saved with the list.
    for (int i = nOldCapacity; i < m_vecAlliances.GetCapacity(); ++i)
        if (i >= m_vecAlliances.GetSize())
            m_vecAlliances.GetData()[i] = SAlliancePair{-1, -1};
}

void CAIRivalManager::RemoveAlliance(int nPlayerA, int nPlayerB)
{
    for (int nPass = 0; nPass < 2; ++nPass)
    {
        const int nFirst = nPass == 0 ? nPlayerA : nPlayerB;
        const int nSecond = nPass == 0 ? nPlayerB : nPlayerA;
        for (int i = 0; i < m_vecAlliances.GetSize(); ++i)
            if (m_vecAlliances[i].m_nPlayerA == nFirst && m_vecAlliances[i].m_nPlayerB == nSecond)
            {
                m_vecAlliances.RemoveAt(i);
                return;
            }
    }
}

bool CAIRivalManager::AreEnemies(int nPlayerA, int nPlayerB) const
{
    return nPlayerA != -1 && nPlayerB != -1 && nPlayerA != nPlayerB && !AreAllied(nPlayerA, nPlayerB);
}

void CAIRivalManager::CollectPlayers(int nPlayer, bool bEnemies, CDynArray<int>& aPlayers) const
{
    aPlayers.Add(-1);
    for (const CAIGeneral* pGeneral : m_vecGenerals)
    {
        const int nOther = pGeneral->GetPlayer();
        const bool bFriend = nOther == nPlayer || AreAllied(nPlayer, nOther);
        if (bFriend != bEnemies)
            aPlayers.Add(nOther);
    }
}
