/*
 * Builds the general with its five chiefs and answers small queries about gathered amounts, new
 * sources, build orders and the town. The chiefs are members that receive the general's pointer
 * while it is still being constructed; Init then binds each to its kind through GetChief.
 */
#include "players/CAIGeneral.h"

#include "units/CEntity.h"

#include <algorithm>

CAIGeneral::CAIGeneral(int nPlayer, int nNation)
    : m_WoodChief(this), m_StoneChief(this), m_IronChief(this), m_BuildChief(this), m_DefendChief(this),
      m_nNation(nNation), m_nPlayer(nPlayer)
{
    // Relies on the chief kinds being consecutive and on GetChief knowing each of them, since its
    // result is used without a null test.
    for (int nKind = cnLUMBERCHIEF; nKind <= cnDEFENDCHIEF; ++nKind)
        GetChief(nKind)->Init(this, nKind);
}

CAIGeneral::~CAIGeneral() = default;

int CAIGeneral::GetGathered(int nKind) const
{
    // The range test runs before the pointer is followed; kinds outside 1 to 3 give 0.
    return IsKind(nKind) ? *m_Statistics.GatheredOf(nKind) : 0;
}

CAICommander* CAIGeneral::GetChief(int nKind)
{
    switch (nKind)
    {
    case cnLUMBERCHIEF:
        return &m_WoodChief;
    case cnSTONECHIEF:
        return &m_StoneChief;
    case cnIRONCHIEF:
        return &m_IronChief;
    case cnBUILDCHIEF:
        return &m_BuildChief;
    case cnDEFENDCHIEF:
        return &m_DefendChief;
    default:
        return nullptr;
    }
}

bool CAIGeneral::HasNewSources(int nResource) const
{
    switch (nResource)
    {
    case 1:
        return m_bWoodSourcesNew != 0;
    case 2:
        return m_bStoneSourcesNew != 0;
    case 3:
        return m_bIronSourcesNew != 0;
    default:
        return false;
    }
}

bool CAIGeneral::HasBuildOrderFor(int nUnitClass, int nChief) const
{
    return m_BuildChief.HasBuildOrder(nUnitClass, nChief);
}

bool CAIGeneral::GetTownPosition(SPoint2D& ptTown) const
{
    // Learned once, where the first entity stood when first asked: a town does not follow a worker
    // that walks away.
    for (int i = 0; m_bTownPositionKnown == 0 && i < m_aClassEntities.GetSize(); ++i)
    {
        const CEntityDataVector& entities = m_aClassEntities[i]->m_vecEntities;
        // Only the first entry of each record is tried; an empty record or null entry passes the
        // search on to the next.
        if (entities.GetSize() > 0 && entities.GetAt(0) != nullptr)
        {
            const CEntity* pFirst = entities.GetAt(0);
            m_ptTownPosition = SPoint2D{pFirst->m_vOrigin.x, pFirst->m_vOrigin.y};
            m_bTownPositionKnown = 1;
        }
    }
    if (m_bTownPositionKnown == 0)
        return false;
    // Written only on success, so the caller's point is untouched when false is returned.
    ptTown = m_ptTownPosition;
    return true;
}

void CAIGeneral::SetTownPosition(const SPoint2D& ptTown)
{
    // Replaces a position already learned and stops any later search.
    m_ptTownPosition = ptTown;
    m_bTownPositionKnown = 1;
}
