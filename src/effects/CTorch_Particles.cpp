#include "effects/CTorch.h"

// The particle pass and the drawing of particle systems come with the particle physics; until
// then a system keeps its waiting particles, which count as alive.
bool CTorch::UpdateParticleSystems(float, bool, SBoundingBox*)
{
    for (int32_t k = 0; k < m_bitsDead.GetSize(); ++k)
        if (!m_bitsDead.Test(k))
            return true;
    return false;
}

void CTorch::RenderParticleSystems() {}
