#include "net/NetMessages.h"

#include "net/WireBytes.h"


std::array<uint8_t, CREATE_ENTITY_ON_GROUND_SIZE> BuildCreateEntityOnGround(int32_t nType, int32_t nPlayer,
                                                                            const CVector3& vPosition)
{
    std::array<uint8_t, CREATE_ENTITY_ON_GROUND_SIZE> aMessage{};
    uint8_t* p = aMessage.data() + NET_MESSAGE_HEADER_SIZE;
    PutWireU32(p, static_cast<uint32_t>(nType));
    PutWireU32(p + 4, static_cast<uint32_t>(nPlayer));
    PutWireFloat(p + 8, vPosition.x);
    PutWireFloat(p + 12, vPosition.y);
    PutWireFloat(p + 16, vPosition.z);
    return aMessage;
}
