// The unit AI's sight: the ray flags of its sight and fire rays.

#include "unitai/CAICinematic.h"

#include "core/GameSession.h"
#include "things/CThingGrid.h"

namespace
{
// Above this AI power, units that stand still or stand on buildings confirm their box hits.
constexpr float CONFIRM_AI_POWER = 0.1f;
} // namespace

uint32_t CAICinematic::GetShotRayFlags() const
{
    const float fAIPower = GetAIPower();
    if (fAIPower > CONFIRM_AI_POWER && (m_nGearCount < 2 || m_WalkOnEntity))
        return RAY_LANDSCAPE | RAY_THINGS | RAY_CONFIRM;
    return RAY_LANDSCAPE | RAY_THINGS;
}
