#include "net/NetMessages.h"

#include <cstring>

namespace
{
void PutLittleEndian(uint8_t* pOut, uint32_t dwValue)
{
    for (int i = 0; i < 4; ++i)
        pOut[i] = static_cast<uint8_t>(dwValue >> (8 * i));
}

void PutFloat(uint8_t* pOut, float fValue)
{
    uint32_t dwBits = 0;
    std::memcpy(&dwBits, &fValue, sizeof(dwBits));
    PutLittleEndian(pOut, dwBits);
}
} // namespace

std::array<uint8_t, CREATE_ENTITY_ON_GROUND_SIZE> BuildCreateEntityOnGround(int32_t nType, int32_t nPlayer,
                                                                            const CVector3& vPosition)
{
    std::array<uint8_t, CREATE_ENTITY_ON_GROUND_SIZE> aMessage{};
    uint8_t* p = aMessage.data() + NET_MESSAGE_HEADER_SIZE;
    PutLittleEndian(p, static_cast<uint32_t>(nType));
    PutLittleEndian(p + 4, static_cast<uint32_t>(nPlayer));
    PutFloat(p + 8, vPosition.x);
    PutFloat(p + 12, vPosition.y);
    PutFloat(p + 16, vPosition.z);
    return aMessage;
}

std::array<uint8_t, SHOW_FLYING_HITS_SIZE> BuildShowFlyingHits(uint32_t dwThingId, int16_t nChange, uint8_t byHealth)
{
    std::array<uint8_t, SHOW_FLYING_HITS_SIZE> aMessage{};
    uint8_t* p = aMessage.data() + NET_MESSAGE_HEADER_SIZE;
    PutLittleEndian(p, dwThingId);
    p[4] = static_cast<uint8_t>(static_cast<uint16_t>(nChange));
    p[5] = static_cast<uint8_t>(static_cast<uint16_t>(nChange) >> 8);
    p[6] = byHealth;
    return aMessage;
}
