// The unit AI's extra state for network clients (message 121): what the host packs, when it sends
// it again, and the client's side that stores what arrives.
//
// The host compares the record it would send now with the one it sent last, in the values the
// clients decode, so that a standing unit that neither turns nor changes its distance costs no
// traffic however often the resend asks.

#include "unitai/CAICinematic.h"

#include "net/CNetServer.h"
#include "net/NetMessages.h"
#include "players/CAIMap.h"
#include "unitai/OrderTargets.h"
#include "units/CEntity.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// A turn on the spot this large is sent; below this speed a unit counts as turning on the spot.
constexpr float SENT_TURN = 2.0f;
constexpr float ON_THE_SPOT_SPEED = 0.1f;
// A change of the distance left beyond this many diameters is sent.
constexpr float SENT_DISTANCE_DIAMETERS = 3.0f;
// The highest altitude the byte holds below its wrap (256 steps of 100/256).
constexpr float MAX_SENT_ALTITUDE = 99.0f;

float GetMapDiagonal()
{
    const CAIMap* pMap = OrderTargets::GetAIMap();
    return pMap != nullptr ? pMap->GetMapDiagonal() : 0.0f;
}

// The two headings' difference folded into [0, 180].
float HeadingGap(float fA, float fB)
{
    const float d = std::fabs(fA - fB);
    return d > 180.0f ? 360.0f - d : d;
}
} // namespace

SAddInfoForClientAI CAICinematic::MakeAddInfoForClientAI() const
{
    SAddInfoForClientAI info;
    // A heading is kept in [0, 360); the mask keeps a rounding up to 256 on the byte.
    info.m_byHeading = static_cast<uint8_t>(static_cast<int>(m_Unit.m_fDirection * 256.0f / 360.0f) & 0xFF);
    const float fAltitude = std::clamp(m_fHeightAboveGround, 0.0f, MAX_SENT_ALTITUDE);
    info.m_byAltitude = static_cast<uint8_t>(fAltitude * 256.0f / 100.0f);
    const float fDiagonal = GetMapDiagonal();
    // A NaN distance falls to 0 through the clamp's comparisons being false.
    const float fShare = fDiagonal > 0.0f && m_Unit.m_fTargetDistance > 0.0f
                             ? std::min(m_Unit.m_fTargetDistance / fDiagonal, 1.0f)
                             : 0.0f;
    info.m_wDistToPoint = static_cast<uint16_t>(fShare * 65535.0f);
    return info;
}

void CAICinematic::SendStateChanges(bool)
{
    CNetServer* pServer = CEntity::IsNetHost() ? CEntity::GetNetServer() : nullptr;
    if (pServer == nullptr || m_pOwner->m_dwId == 0)
        return;
    const SAddInfoForClientAI info = MakeAddInfoForClientAI();
    const SAddInfoForClientAI& sent = m_AddInfoForClientAI;
    const float fDiagonal = GetMapDiagonal();
    const bool bChangeDirection = m_Unit.m_fVelocity < ON_THE_SPOT_SPEED &&
                                  HeadingGap(info.GetHeading(), sent.GetHeading()) >= SENT_TURN;
    const bool bChangeDistToPoint =
        std::fabs(info.GetDistToPoint(fDiagonal) - sent.GetDistToPoint(fDiagonal)) >
        SENT_DISTANCE_DIAMETERS * m_pOwner->GetDiameter();
    const bool bChangeNeedAlt = info.m_byAltitude != sent.m_byAltitude;
    if (!bChangeDirection && !bChangeDistToPoint && !bChangeNeedAlt)
        return;
    m_AddInfoForClientAI = info;
    uint8_t abyInfo[sizeof(SAddInfoForClientAI)];
    std::memcpy(abyInfo, &info, sizeof(abyInfo));
    const auto aMessage = BuildSetAddInfoForClientAI(m_pOwner->m_dwId, abyInfo);
    pServer->SendToAll(MSG_SET_ADD_INFO_FOR_CLIENT_AI, aMessage.data(), static_cast<int32_t>(aMessage.size()),
                       false);
}

void CAICinematic::SetAddInfoForClientAI(const SAddInfoForClientAI& info)
{
    if (!CEntity::IsNetClient())
        return;
    m_AddInfoForClientAI = info;
}
