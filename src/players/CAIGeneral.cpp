#include "players/CAIGeneral.h"

#include <algorithm>

void CAIGeneral::AddResource(int nKind, int nAmount, bool bGathered)
{
    if (!IsKind(nKind))
        return;
    m_anStock[nKind] += nAmount;
    if (bGathered)
        m_anGathered[nKind] += nAmount;
}

void CAIGeneral::TakeResource(int nKind, int nAmount)
{
    if (IsKind(nKind))
        m_anStock[nKind] = std::max(0, m_anStock[nKind] - nAmount);
}
