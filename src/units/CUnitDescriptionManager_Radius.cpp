// A building's radius: the horizontal half diagonal of its box, learned from the first finished,
// unhurt building of the type, or measured on a probe when asked for before any stood.

#include "core/CMatrix3.h"
#include "core/Random.h"
#include "units/CEntity.h"
#include "units/CSoul.h"
#include "units/CUnitDescriptionManager.h"

#include <cmath>

namespace
{
// Far below any map, so that the probe meets nothing while it exists.
constexpr float PROBE_COORDINATE = -1000.0f;
constexpr float WHOLE_TOLERANCE = 0.0001f;
} // namespace

void CUnitDescriptionManager::LearnBuildingRadius(const CEntity& entity)
{
    if (uint32_t(entity.m_nType) >= uint32_t(GetCount()))
        return;
    SUnitDescription& description = *m_aDescriptions[entity.m_nType];
    // An unfinished, hurt or upgraded building may show another model than the finished one.
    // Upgrades of the body come with the unit's upgrade state; until then every level is 0.
    const bool bBuilt = (entity.m_dwEntityFlags & efBUILT) != 0 && (entity.m_dwEntityFlags & efDEAD) == 0;
    const CSoul* pSoul = entity.m_pSoul;
    if (description.m_fBuildingRadius >= 0.0f || !bBuilt ||
        (pSoul != nullptr && std::fabs(pSoul->GetHP() - pSoul->GetMaxHP()) >= WHOLE_TOLERANCE))
        return;
    const CVector3& vExtents = entity.m_vExtents;
    description.m_fBuildingRadius = std::sqrt(vExtents.x * vExtents.x + vExtents.y * vExtents.y);
}

float CUnitDescriptionManager::GetBuildingRadius(int nIndex)
{
    const SUnitDescription* pDescription = GetDescription(nIndex);
    if (pDescription == nullptr)
        return 0.0f;
    if (pDescription->m_fBuildingRadius >= 0.0f)
        return pDescription->m_fBuildingRadius;
    // Thing id 0: the registry never knows the probe; it stays out of the navigation maps and is
    // announced to no one. It keeps its moving reference: a shadow caster that never stood still
    // asks the lightmaps for nothing.
    // The probe is a measurement, not a unit of the game: what its creation draws from the
    // generator is given back, or the game's numbers would hang on whether the radius was known
    // already (it is not in a game loaded into a fresh program).
    const uint32_t nSeed = GetRandomSeed();
    CEntity* pProbe = new CEntity;
    const CVector3 vPlace(PROBE_COORDINATE, PROBE_COORDINATE, PROBE_COORDINATE);
    CEntity::SCreateOptions options;
    options.m_bNoMapAtOnce = true;
    options.m_bKeepMoving = true;
    options.m_bNoBroadcast = true;
    options.m_bNotStateListed = true;
    if (pProbe->Create(nIndex, 0, vPlace, CMatrix3(), options))
        LearnBuildingRadius(*pProbe);
    pProbe->Destroy();
    SetRandomSeed(nSeed);
    return pDescription->m_fBuildingRadius;
}
