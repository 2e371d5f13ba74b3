#pragma once

// The state batch (StateUpdate 5) that the host sends each client every frame, and its records.
//
//   +0  header; bytes 4-7 the slot's next guaranteed number (the batch waits for the guaranteed
//       messages before it)
//   +8  u32 order echo: the number of the last order the host received from this client
//   +12 u32 P, then P position records of 12 bytes
//       u32 A, then A animation records: u32 thing id, u32 n, n bytes of the model's state
//
// Position record: the low 24 bits of the thing id (little endian), three angle bytes (the
// orientation's angles brought into [0, 2 pi) as angle / 2 pi x 256), then x, y and z as 16-bit
// fractions of the world's box. An id over 24 bits cannot travel in it.
//
// A received batch is checked whole before anything of it applies: P and A must fit the bytes
// left, every n too, and the records must end exactly where the message ends.

#include "core/CMatrix3.h"
#include "core/CVector3.h"
#include "core/SBoundingBox.h"
#include "net/WireBytes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t POSITION_RECORD_SIZE = 12;
constexpr size_t ANIMATION_RECORD_HEADER_SIZE = 8;
constexpr uint32_t POSITION_RECORD_MAX_ID = 0xFFFFFF;

// An angle in radians as its byte: brought into [0, 2 pi), then angle / 2 pi x 256 truncated. A
// value that is no number gives 0.
uint8_t PackAngleByte(float fRadians);
float UnpackAngleByte(uint8_t byAngle);

// Writes one position record; false (nothing written) for an id of 0 or over 24 bits.
bool PackPositionRecord(uint32_t dwId, const CVector3& vPosition, const CMatrix3& mOrientation,
                        const SBoundingBox& box, uint8_t* pOut);
// The same in two steps, for a caller that keeps the angle bytes of an orientation that did not
// change: the three angle bytes, and the record of angle bytes already packed.
void PackOrientationBytes(const CMatrix3& mOrientation, uint8_t* pOut);
bool PackPositionRecord(uint32_t dwId, const CVector3& vPosition, const uint8_t* pAngles,
                        const SBoundingBox& box, uint8_t* pOut);
struct SPositionRecord
{
    uint32_t m_dwId = 0; // 24 bits
    CVector3 m_vPosition;
    CMatrix3 m_mOrientation;
};
void UnpackPositionRecord(const uint8_t* pIn, const SBoundingBox& box, SPositionRecord& record);
// The same in two steps, for a caller that takes the orientation from the angle bytes (at +3) its
// own way: the id (returned) and the position, and the orientation of three angle bytes.
uint32_t UnpackPositionRecordPlace(const uint8_t* pIn, const SBoundingBox& box, CVector3& vPosition);
void UnpackOrientationBytes(const uint8_t* pAngles, CMatrix3& mOrientation);

// Builds one batch. The parts are kept apart while records are added, so that the counts can
// lead each part; Finish joins them into the message.
class CStateBatchWriter
{
public:
    void Begin(uint32_t dwOrderEcho);
    void AddPosition(const uint8_t* pRecord);
    void AddAnimation(uint32_t dwId, const uint8_t* pState, size_t nSize);
    uint32_t GetPositionCount() const { return m_dwPositions; }
    uint32_t GetAnimationCount() const { return m_dwAnimations; }
    // The whole message, header's type byte set (the rest of the header is the sender's).
    const std::vector<uint8_t>& Finish();

private:
    uint32_t m_dwEcho = 0;
    uint32_t m_dwPositions = 0;
    uint32_t m_dwAnimations = 0;
    std::vector<uint8_t> m_aPositions;
    std::vector<uint8_t> m_aAnimations;
    std::vector<uint8_t> m_aMessage;
};

// Builds one batch in place, for a caller that knows before it adds how much it may add at most:
// the message is made once at that size and each record is written straight to its place. The
// animation records start after room for every position; Finish moves them down by the room the
// positions left and cuts the message to its size.
class CStateBatchBuilder
{
public:
    // At most nMostPositions position records and nMostAnimationBytes bytes of animation records
    // (their 8-byte heads included) may follow.
    void Begin(uint32_t dwOrderEcho, size_t nMostPositions, size_t nMostAnimationBytes);
    void AddPosition(const uint8_t* pRecord)
    {
        std::memcpy(m_pPosition, pRecord, POSITION_RECORD_SIZE);
        m_pPosition += POSITION_RECORD_SIZE;
    }
    void AddAnimation(uint32_t dwId, const uint8_t* pState, size_t nSize)
    {
        PutWireU32(m_pAnimation, dwId);
        PutWireU32(m_pAnimation + 4, static_cast<uint32_t>(nSize));
        if (nSize != 0) // an empty state may come without bytes
            std::memcpy(m_pAnimation + ANIMATION_RECORD_HEADER_SIZE, pState, nSize);
        m_pAnimation += ANIMATION_RECORD_HEADER_SIZE + nSize;
        ++m_dwAnimations;
    }
    uint32_t GetPositionCount() const;
    uint32_t GetAnimationCount() const { return m_dwAnimations; }
    // The whole message, header's type byte set (the rest of the header is the sender's). The
    // builder is empty after it.
    std::vector<uint8_t> Finish();

private:
    std::vector<uint8_t> m_aMessage;
    uint8_t* m_pPosition = nullptr;
    uint8_t* m_pAnimations = nullptr; // the first animation record's room
    uint8_t* m_pAnimation = nullptr;
    uint32_t m_dwAnimations = 0;
};

// A received batch's parts, pointing into the message.
struct SStateBatchView
{
    uint32_t m_dwOrderEcho = 0;
    uint32_t m_dwPositions = 0;
    const uint8_t* m_pPositions = nullptr;
    uint32_t m_dwAnimations = 0;
    const uint8_t* m_pAnimations = nullptr; // the first animation record
    size_t m_nAnimationBytes = 0;
};
// False for a message that is no state batch of consistent counts (see above).
bool ParseStateBatch(const uint8_t* pMessage, size_t nSize, SStateBatchView& view);

// Walks the animation records of a parsed batch (their bounds already checked).
class CAnimationRecordReader
{
public:
    explicit CAnimationRecordReader(const SStateBatchView& view)
        : m_pNext(view.m_pAnimations), m_dwLeft(view.m_dwAnimations)
    {
    }
    // False after the last record.
    bool Next(uint32_t& dwId, const uint8_t*& pState, size_t& nSize);

private:
    const uint8_t* m_pNext;
    uint32_t m_dwLeft;
};
