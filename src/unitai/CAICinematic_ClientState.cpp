// The unit AI's extra state for network clients (message 121): what the host packs and the
// client's side that stores what arrives. The send step that compares it with the last one sent is
// CAICinematic_Replication.cpp.

#include "unitai/CAICinematic.h"

#include "core/Geometry2D.h"
#include "navigation/CAIMap.h"
#include "unitai/OrderTargets.h"
#include "units/CEntity.h"

#include <algorithm>
#include <cmath>

namespace
{
// The altitude byte's top: 255 steps of 100/256.
constexpr float MAX_ALTITUDE_BYTE = 255.0f;

float GetMapDiagonal()
{
    const CAIMap* pMap = OrderTargets::GetAIMap();
    return pMap != nullptr ? pMap->GetMapDiagonal() : 0.0f;
}

} // namespace

SAddInfoForClientAI CAICinematic::MakeAddInfoForClientAI() const
{
    SAddInfoForClientAI info;
    // The heading is folded into [0, 360) first (one that is no number counts as 0): a float
    // beyond the int range must never reach the conversion. The mask keeps a rounding up to 256
    // on the byte.
    const float fHeading = std::isfinite(m_Unit.m_fDirection) ? NormalizeAngle(m_Unit.m_fDirection) : 0.0f;
    info.m_byHeading = static_cast<uint8_t>(static_cast<int>(fHeading * 256.0f / 360.0f) & 0xFF);
    // Negative (and no number) as 0; above 99.6 the byte stays at 255 rather than wrap.
    const float fAltitude = m_fHeightAboveGround * 256.0f / 100.0f;
    info.m_byAltitude =
        !(fAltitude > 0.0f) ? 0 : static_cast<uint8_t>(std::min(fAltitude, MAX_ALTITUDE_BYTE));
    const float fDiagonal = GetMapDiagonal();
    // A NaN distance falls to 0 through the clamp's comparisons being false.
    const float fShare = fDiagonal > 0.0f && m_Unit.m_fTargetDistance > 0.0f
                             ? std::min(m_Unit.m_fTargetDistance / fDiagonal, 1.0f)
                             : 0.0f;
    info.m_wDistToPoint = static_cast<uint16_t>(fShare * 65535.0f);
    return info;
}

void CAICinematic::SetAddInfoForClientAI(const SAddInfoForClientAI& info)
{
    if (!CEntity::IsNetClient())
        return;
    m_AddInfoForClientAI = info;
}
