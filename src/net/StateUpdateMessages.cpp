/*
 * Packs and unpacks the per-frame state batch and its records. On the sending side a position
 * record is packed first, then added to CStateBatchWriter, which collects the parts in separate
 * buffers, or to CStateBatchBuilder, which writes into one buffer sized beforehand; both take
 * Begin, the additions, then Finish. On the receiving side ParseStateBatch checks the whole
 * message and fills a view, and CAnimationRecordReader and the unpack functions then read through
 * pointers without checking bounds again. The message must therefore outlive the view and the
 * reader.
 */
#include "net/StateUpdateMessages.h"

#include "net/NetCatalogue.h"
#include "net/NetMessages.h"
#include "net/WireBytes.h"
#include "unitai/SServerWalkTo.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

namespace
{
constexpr float TWO_PI = 2.0f * std::numbers::pi_v<float>;
} // namespace

// For example, minus half pi stays as it is after fmod, becomes 1.5 pi after the addition, and
// 0.75 x 256 gives 192. Truncation loses less than one step, about 1.4 degrees.
uint8_t PackAngleByte(float fRadians)
{
    if (!std::isfinite(fRadians))
        return 0;
    float fAngle = std::fmod(fRadians, TWO_PI);
    if (fAngle < 0.0f)
        fAngle += TWO_PI;
    // fmod leaves |result| below 2 pi, but adding 2 pi to a tiny negative rounds to 2 pi itself.
    const int nByte = static_cast<int>(fAngle / TWO_PI * 256.0f);
    return static_cast<uint8_t>(nByte >= 256 ? 0 : nByte);
}

float UnpackAngleByte(uint8_t byAngle)
{
    // Gives the lower edge of the byte's step: 192 comes back as 1.5 pi, and 255 stays just below
    // a full turn.
    return static_cast<float>(byAngle) / 256.0f * TWO_PI;
}

void PackOrientationBytes(const CMatrix3& mOrientation, uint8_t* pOut)
{
    const CVector3 vAngles = mOrientation.GetAngles();
    pOut[0] = PackAngleByte(vAngles.x);
    pOut[1] = PackAngleByte(vAngles.y);
    pOut[2] = PackAngleByte(vAngles.z);
}

bool PackPositionRecord(uint32_t dwId, const CVector3& vPosition, const uint8_t* pAngles,
                        const SBoundingBox& box, uint8_t* pOut)
{
    // Tested before anything is written, so a refused id leaves pOut as it was. A larger id would
    // lose its top byte and name another thing.
    if (dwId == 0 || dwId > POSITION_RECORD_MAX_ID)
        return false;
    // Low byte first: id 0x012345 is stored as 45 23 01.
    pOut[0] = static_cast<uint8_t>(dwId);
    pOut[1] = static_cast<uint8_t>(dwId >> 8);
    pOut[2] = static_cast<uint8_t>(dwId >> 16);
    pOut[3] = pAngles[0];
    pOut[4] = pAngles[1];
    pOut[5] = pAngles[2];
    // Each axis is scaled to the box's own extent, so the receiver must unpack with the same box
    // or every place shifts.
    PutWireU16(pOut + 6, PackMapFraction(vPosition.x, box.m_vMin.x, box.m_vMax.x));
    PutWireU16(pOut + 8, PackMapFraction(vPosition.y, box.m_vMin.y, box.m_vMax.y));
    PutWireU16(pOut + 10, PackMapFraction(vPosition.z, box.m_vMin.z, box.m_vMax.z));
    return true;
}

bool PackPositionRecord(uint32_t dwId, const CVector3& vPosition, const CMatrix3& mOrientation,
                        const SBoundingBox& box, uint8_t* pOut)
{
    uint8_t abyAngles[3];
    PackOrientationBytes(mOrientation, abyAngles);
    return PackPositionRecord(dwId, vPosition, abyAngles, box, pOut);
}

uint32_t UnpackPositionRecordPlace(const uint8_t* pIn, const SBoundingBox& box, CVector3& vPosition)
{
    // The angle bytes at +3 to +5 are skipped here; the caller reads them if it needs the
    // orientation.
    vPosition = CVector3(UnpackMapFraction(GetWireU16(pIn + 6), box.m_vMin.x, box.m_vMax.x),
                         UnpackMapFraction(GetWireU16(pIn + 8), box.m_vMin.y, box.m_vMax.y),
                         UnpackMapFraction(GetWireU16(pIn + 10), box.m_vMin.z, box.m_vMax.z));
    return uint32_t(pIn[0]) | (uint32_t(pIn[1]) << 8) | (uint32_t(pIn[2]) << 16);
}

void UnpackOrientationBytes(const uint8_t* pAngles, CMatrix3& mOrientation)
{
    mOrientation.SetAngles(UnpackAngleByte(pAngles[0]), UnpackAngleByte(pAngles[1]),
                           UnpackAngleByte(pAngles[2]));
}

void UnpackPositionRecord(const uint8_t* pIn, const SBoundingBox& box, SPositionRecord& record)
{
    record.m_dwId = UnpackPositionRecordPlace(pIn, box, record.m_vPosition);
    UnpackOrientationBytes(pIn + 3, record.m_mOrientation);
}

void CStateBatchWriter::Begin(uint32_t dwOrderEcho)
{
    m_dwEcho = dwOrderEcho;
    m_dwPositions = 0;
    m_dwAnimations = 0;
    // Clearing keeps the vectors' capacity, so a writer used again for each batch seldom has to
    // allocate.
    m_aPositions.clear();
    m_aAnimations.clear();
}

void CStateBatchWriter::AddPosition(const uint8_t* pRecord)
{
    m_aPositions.insert(m_aPositions.end(), pRecord, pRecord + POSITION_RECORD_SIZE);
    ++m_dwPositions;
}

// The state's length goes in front of its bytes because records vary in size and a reader finds
// the next one only through it.
void CStateBatchWriter::AddAnimation(uint32_t dwId, const uint8_t* pState, size_t nSize)
{
    uint8_t abyHeader[ANIMATION_RECORD_HEADER_SIZE];
    PutWireU32(abyHeader, dwId);
    PutWireU32(abyHeader + 4, static_cast<uint32_t>(nSize));
    m_aAnimations.insert(m_aAnimations.end(), abyHeader, abyHeader + ANIMATION_RECORD_HEADER_SIZE);
    m_aAnimations.insert(m_aAnimations.end(), pState, pState + nSize);
    ++m_dwAnimations;
}

namespace
{
// Where the position records start: after the header, the order echo and P.
constexpr size_t BATCH_POSITIONS_AT = 16;

// The message's fixed part up to P: header (type byte set, the rest the sender's) and order echo.
void PutBatchHead(uint8_t* p, uint32_t dwEcho, uint32_t dwPositions)
{
    // Clears the header as well, so the bytes left to the sender start as zero.
    std::memset(p, 0, BATCH_POSITIONS_AT);
    p[1] = static_cast<uint8_t>(MSG_STATE_UPDATE);
    PutWireU32(p + 8, dwEcho);
    PutWireU32(p + 12, dwPositions);
}
} // namespace

// Returns a reference to the writer's own buffer, which the next Finish overwrites; copy or send
// it before then.
const std::vector<uint8_t>& CStateBatchWriter::Finish()
{
    m_aMessage.assign(STATE_UPDATE_FIXED_SIZE + m_aPositions.size() + m_aAnimations.size(), 0);
    uint8_t* p = m_aMessage.data();
    PutBatchHead(p, m_dwEcho, m_dwPositions);
    // An empty vector may give a null pointer, which memcpy must not receive even for zero bytes.
    if (!m_aPositions.empty())
        std::memcpy(p + BATCH_POSITIONS_AT, m_aPositions.data(), m_aPositions.size());
    // The animation count has no fixed place, as it follows the last position record. With 2
    // positions it lies at 16 + 24 = 40 and the animation records start at 44.
    p += BATCH_POSITIONS_AT + m_aPositions.size();
    PutWireU32(p, m_dwAnimations);
    if (!m_aAnimations.empty())
        std::memcpy(p + 4, m_aAnimations.data(), m_aAnimations.size());
    return m_aMessage;
}

// The write pointers point into m_aMessage, so the vector must not grow until Finish. The
// additions do not check the limits given here; the caller has to keep to them.
void CStateBatchBuilder::Begin(uint32_t dwOrderEcho, size_t nMostPositions, size_t nMostAnimationBytes)
{
    const size_t nAnimationsAt = STATE_UPDATE_FIXED_SIZE + POSITION_RECORD_SIZE * nMostPositions;
    m_aMessage.assign(nAnimationsAt + nMostAnimationBytes, 0);
    uint8_t* p = m_aMessage.data();
    PutBatchHead(p, dwOrderEcho, 0); // the count is written by Finish
    m_pPosition = p + BATCH_POSITIONS_AT;
    m_pAnimations = m_pAnimation = p + nAnimationsAt;
    m_dwAnimations = 0;
}

uint32_t CStateBatchBuilder::GetPositionCount() const
{
    // No counter is kept: the count follows from how far the write pointer has moved past the
    // first record's place. The null case covers a builder before Begin or after Finish.
    return m_pPosition == nullptr
               ? 0
               : static_cast<uint32_t>(size_t(m_pPosition - m_aMessage.data()) - BATCH_POSITIONS_AT) /
                     POSITION_RECORD_SIZE;
}

std::vector<uint8_t> CStateBatchBuilder::Finish()
{
    uint8_t* const p = m_aMessage.data();
    PutWireU32(p + 12, GetPositionCount());
    // The fixed size includes these 4 bytes, so even with every position used the count ends just
    // before the first animation record and overwrites none of it.
    PutWireU32(m_pPosition, m_dwAnimations);
    const size_t nAnimationBytes = static_cast<size_t>(m_pAnimation - m_pAnimations);
    // With room for 3 positions and 1 added, the records move down 24 bytes, the two unused
    // places. The ranges may overlap, hence memmove; with no place unused there is nothing to
    // move.
    if (m_pPosition + 4 != m_pAnimations)
        std::memmove(m_pPosition + 4, m_pAnimations, nAnimationBytes);
    // Must follow the move, since it cuts off the old tail. Shrinking does not reallocate, so the
    // pointers used in the size stay valid.
    m_aMessage.resize(static_cast<size_t>(m_pPosition + 4 - p) + nAnimationBytes);
    // Cleared because the buffer they point into now passes to the caller. Begin is needed before
    // the next addition.
    m_pPosition = m_pAnimations = m_pAnimation = nullptr;
    return std::move(m_aMessage);
}

// The view is usable only when this returns true: a message that fails partway leaves it partly
// filled.
bool ParseStateBatch(const uint8_t* pMessage, size_t nSize, SStateBatchView& view)
{
    if (pMessage == nullptr || nSize < STATE_UPDATE_FIXED_SIZE || pMessage[1] != MSG_STATE_UPDATE)
        return false;
    view = SStateBatchView{};
    view.m_dwOrderEcho = GetWireU32(pMessage + 8);
    // The counts are checked by division against the bytes left, so no count can overflow a size.
    size_t nLeft = nSize - 16;
    const uint32_t dwPositions = GetWireU32(pMessage + 12);
    // The 4 bytes set aside are the animation count. In a message of 44 bytes, 28 are left here,
    // and (28 - 4) / 12 allows at most 2 positions.
    if (dwPositions > (nLeft - 4) / POSITION_RECORD_SIZE)
        return false;
    view.m_dwPositions = dwPositions;
    view.m_pPositions = pMessage + 16;
    const uint8_t* p = view.m_pPositions + size_t(dwPositions) * POSITION_RECORD_SIZE;
    nLeft -= size_t(dwPositions) * POSITION_RECORD_SIZE;
    const uint32_t dwAnimations = GetWireU32(p);
    p += 4;
    nLeft -= 4;
    // Every record needs at least its 8-byte head, so an impossible count is refused before the
    // walk starts.
    if (dwAnimations > nLeft / ANIMATION_RECORD_HEADER_SIZE)
        return false;
    view.m_dwAnimations = dwAnimations;
    view.m_pAnimations = p;
    view.m_nAnimationBytes = nLeft;
    for (uint32_t i = 0; i < dwAnimations; ++i)
    {
        if (nLeft < ANIMATION_RECORD_HEADER_SIZE)
            return false;
        const uint32_t dwState = GetWireU32(p + 4);
        nLeft -= ANIMATION_RECORD_HEADER_SIZE;
        // Compared with what is left after the head, so the subtraction below cannot wrap and p
        // stays within the message.
        if (dwState > nLeft)
            return false;
        p += ANIMATION_RECORD_HEADER_SIZE + dwState;
        nLeft -= dwState;
    }
    // Bytes after the last record make the message invalid, just as missing ones do.
    return nLeft == 0;
}

bool CAnimationRecordReader::Next(uint32_t& dwId, const uint8_t*& pState, size_t& nSize)
{
    if (m_dwLeft == 0)
        return false;
    // Relies on the lengths ParseStateBatch has checked. The state pointer handed out points into
    // the message and is not a copy; after the last record the outputs are left untouched.
    --m_dwLeft;
    dwId = GetWireU32(m_pNext);
    nSize = GetWireU32(m_pNext + 4);
    pState = m_pNext + ANIMATION_RECORD_HEADER_SIZE;
    m_pNext += ANIMATION_RECORD_HEADER_SIZE + nSize;
    return true;
}
