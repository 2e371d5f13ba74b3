/*
 * Builds the fixed-size network messages field by field at set byte offsets, matching the layouts
 * in the catalogue. The arrays start zeroed, so padding and unset fields go out as zeros. The
 * builders leave the 8-byte header zero, its type byte included, and FillNetHeader writes it as a
 * separate step that doesn't touch the payload.
 */
#include "net/NetMessages.h"

#include "net/WireBytes.h"

std::array<uint8_t, CREATE_ENTITY_ON_GROUND_SIZE> BuildCreateEntityOnGround(int32_t nType, int32_t nPlayer,
                                                                            const CVector3& vPosition)
{
    std::array<uint8_t, CREATE_ENTITY_ON_GROUND_SIZE> aMessage{};
    // Here p starts after the header, so p + 8 is message offset 16. Some builders below count
    // from the message's start instead; check which before changing an offset.
    uint8_t* p = aMessage.data() + NET_MESSAGE_HEADER_SIZE;
    PutWireU32(p, static_cast<uint32_t>(nType));
    PutWireU32(p + 4, static_cast<uint32_t>(nPlayer));
    PutWireFloat(p + 8, vPosition.x);
    PutWireFloat(p + 12, vPosition.y);
    PutWireFloat(p + 16, vPosition.z);
    return aMessage;
}

// Overwrites all 8 header bytes, so pMessage must have room for them and earlier header contents
// are lost. The type is cut to one byte, which the catalogue's limit of 255 allows for.
void FillNetHeader(uint8_t* pMessage, int32_t nType, bool bGuaranteed, uint8_t bySender,
                   uint8_t byDestination)
{
    pMessage[0] = bGuaranteed ? NET_HEADER_GUARANTEED : 0;
    pMessage[1] = static_cast<uint8_t>(nType);
    pMessage[2] = bySender;
    pMessage[3] = byDestination;
    PutWireU32(pMessage + 4, 0);
}

std::array<uint8_t, ENTITY_CREATED_SIZE> BuildEntityCreated(int32_t nType, uint32_t dwId,
                                                            const CVector3& vPosition,
                                                            const CMatrix3& mOrientation, bool bOption1,
                                                            bool bOption2, bool bOption3)
{
    std::array<uint8_t, ENTITY_CREATED_SIZE> aMessage{};
    uint8_t* p = aMessage.data();
    PutWireU32(p + 8, static_cast<uint32_t>(nType));
    PutWireU32(p + 12, dwId);
    PutWireFloat(p + 16, vPosition.x);
    PutWireFloat(p + 20, vPosition.y);
    PutWireFloat(p + 24, vPosition.z);
    // Each row takes 12 bytes: row 2 is written at 52, 56 and 60, and ends at 64, where the option
    // bytes begin.
    for (int nRow = 0; nRow < 3; ++nRow)
    {
        const CVector3 vRow = mOrientation.GetRow(nRow);
        PutWireFloat(p + 28 + 12 * nRow, vRow.x);
        PutWireFloat(p + 32 + 12 * nRow, vRow.y);
        PutWireFloat(p + 36 + 12 * nRow, vRow.z);
    }
    p[64] = bOption1 ? 1 : 0;
    p[65] = bOption2 ? 1 : 0;
    p[66] = bOption3 ? 1 : 0;
    return aMessage;
}

// Several message types share this 12-byte layout, and the result doesn't say which one it is; the
// type given to FillNetHeader decides that.
std::array<uint8_t, ID_MESSAGE_SIZE> BuildIdMessage(uint32_t dwId)
{
    std::array<uint8_t, ID_MESSAGE_SIZE> aMessage{};
    PutWireU32(aMessage.data() + 8, dwId);
    return aMessage;
}

std::array<uint8_t, ATTACH_TO_BONE_SIZE> BuildAttachToBone(uint32_t dwId, uint32_t dwParentId, int32_t nBone,
                                                           int32_t nOwnBone)
{
    std::array<uint8_t, ATTACH_TO_BONE_SIZE> aMessage{};
    uint8_t* p = aMessage.data();
    PutWireU32(p + 8, dwId);
    PutWireU32(p + 12, dwParentId);
    PutWireU32(p + 16, static_cast<uint32_t>(nBone));
    PutWireU32(p + 20, static_cast<uint32_t>(nOwnBone));
    return aMessage;
}

std::array<uint8_t, SET_TEAM_NUMBER_SIZE> BuildSetTeamNumber(uint32_t dwId, int32_t nOwner)
{
    std::array<uint8_t, SET_TEAM_NUMBER_SIZE> aMessage{};
    PutWireU32(aMessage.data() + 8, dwId);
    // The cast keeps the bit pattern, so an owner of -1 travels as 0xFFFFFFFF and reads back as
    // -1.
    PutWireU32(aMessage.data() + 12, static_cast<uint32_t>(nOwner));
    return aMessage;
}

std::array<uint8_t, SHOW_FLYING_HITS_SIZE> BuildShowFlyingHits(uint32_t dwThingId, int16_t nChange,
                                                               uint8_t byHealth)
{
    std::array<uint8_t, SHOW_FLYING_HITS_SIZE> aMessage{};
    uint8_t* p = aMessage.data() + NET_MESSAGE_HEADER_SIZE;
    PutWireU32(p, dwThingId);
    // A change of -5 is sent as 0xFFFB, and UnpackNetMessage sign-extends it to 0xFFFFFFFB.
    PutWireU16(p + 4, static_cast<uint16_t>(nChange));
    p[6] = byHealth;
    return aMessage;
}

std::array<uint8_t, SET_ADD_INFO_FOR_CLIENT_AI_SIZE> BuildSetAddInfoForClientAI(uint32_t dwThingId,
                                                                                const uint8_t abyInfo[4])
{
    std::array<uint8_t, SET_ADD_INFO_FOR_CLIENT_AI_SIZE> aMessage{};
    uint8_t* p = aMessage.data() + NET_MESSAGE_HEADER_SIZE;
    PutWireU32(p, dwThingId);
    // The array parameter is really a pointer, so the caller must supply at least 4 readable
    // bytes.
    for (int i = 0; i < 4; ++i)
        p[4 + i] = abyInfo[i];
    return aMessage;
}

std::array<uint8_t, FIRE_CREATED_SIZE> BuildFireCreated(const SFireCreated& fire)
{
    // Zeroed first: the bytes a kind leaves unset go out as zeros, never as stale memory.
    std::array<uint8_t, FIRE_CREATED_SIZE> aMessage{};
    uint8_t* p = aMessage.data();
    PutWireU32(p + 8, static_cast<uint32_t>(fire.m_nKind));
    // Kind 1 fills bytes 12 to 19 and leaves 20 to 47 zero. Any other kind, not just 0, takes the
    // branch with the vectors.
    if (fire.m_nKind == 1)
    {
        PutWireU32(p + 12, fire.m_dwThingId);
        PutWireU32(p + 16, static_cast<uint32_t>(fire.m_nBone));
    }
    else
    {
        // Three vectors of 12 bytes fill 12 to 47: the last one starts at 12 + 24 = 36 and ends
        // where the effect begins at 48.
        const CVector3* apVectors[3] = {&fire.m_vPosition, &fire.m_vDirection, &fire.m_vUp};
        for (int i = 0; i < 3; ++i)
        {
            PutWireFloat(p + 12 + 12 * i, apVectors[i]->x);
            PutWireFloat(p + 16 + 12 * i, apVectors[i]->y);
            PutWireFloat(p + 20 + 12 * i, apVectors[i]->z);
        }
    }
    PutWireU32(p + 48, static_cast<uint32_t>(fire.m_nEffect));
    PutWireU32(p + 52, fire.m_dwTargetId);
    // Without a target point, the flag at 56 and the coordinates at 60 to 71 stay zero, so a
    // reader must test the flag to tell that from a point at the origin.
    if (fire.m_bHasTargetPoint)
    {
        p[56] = 1;
        PutWireFloat(p + 60, fire.m_vTargetPoint.x);
        PutWireFloat(p + 64, fire.m_vTargetPoint.y);
        PutWireFloat(p + 68, fire.m_vTargetPoint.z);
    }
    PutWireU32(p + 72, fire.m_dwAuthorId);
    PutWireU32(p + 76, fire.m_dwFireId);
    // The catalogue lists this offset as a plain 32-bit word, so the generic codec gives the
    // float's bit pattern, not a converted number.
    PutWireFloat(p + 80, fire.m_fStrength);
    return aMessage;
}

std::array<uint8_t, SET_ENTITY_POSITION_SIZE> BuildSetEntityPosition(uint32_t dwId, const CVector3& vPosition,
                                                                     uint8_t byFlags)
{
    std::array<uint8_t, SET_ENTITY_POSITION_SIZE> aMessage{};
    PutWireU32(aMessage.data() + 8, dwId);
    PutWireFloat(aMessage.data() + 12, vPosition.x);
    PutWireFloat(aMessage.data() + 16, vPosition.y);
    PutWireFloat(aMessage.data() + 20, vPosition.z);
    // The flags go out unchanged as one byte, and bytes 25 to 27 stay zero to fill the 28-byte
    // message.
    aMessage[24] = byFlags;
    return aMessage;
}
