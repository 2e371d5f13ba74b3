// The sky's device buffers: made on a device reset, released before one. Stars, bands and the
// dome's indices are filled once per device; the cloud dome when its opacity or radius changes.

#include "core/Random.h"
#include "render/D3DWrapper.h"
#include "sky/CSky.h"
#include "sky/CSkyBuffers.h"
#include "sky/CSkyRainbow.h"
#include "sky/CSkyVertices.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float TWO_PI = 6.28318530717959f;
constexpr int BAND_STEPS = CSky::BAND_VERTICES / 2;
constexpr int CLOUD_RIM_STEPS = CSky::CLOUD_FAN_VERTICES - 1;
constexpr float STAR_DISTANCE = 10.0f;
constexpr float RANDOM_SCALE = 1.0f / 32768.0f;
// The share of bright stars, as a random value below this.
constexpr float BRIGHT_STAR_LIMIT = 0.04f * 32768.0f;

// A draw below 32768 keeps the result under fBase + fRange: 230 and 25 give 230 to 254, so the
// byte cannot spill over when the colour is packed.
uint32_t RandomByte(float fBase, float fRange)
{
    return static_cast<uint32_t>(fBase + fRange * static_cast<float>(NextRandom()) * RANDOM_SCALE);
}
} // namespace

// Default-pool buffers must be gone before the device can be reset. The dome's vertices go with
// their buffer, hence the cleared m_bDomeBuilt.
void CSky::OnDeviceLost()
{
    m_bDomeBuilt = false;
    ReleaseSkyBuffer(&m_pDomeBuffer);
    ReleaseSkyBuffer(&m_pDomeIndices);
    ReleaseSkyBuffer(&m_pStarBuffer);
    ReleaseSkyBuffer(&m_pMilkyWayBuffer);
    ReleaseSkyBuffer(&m_pHorizonBuffer);
    ReleaseSkyBuffer(&m_pQuadBuffer);
    ReleaseSkyBuffer(&m_pCloudFanBuffer);
    ReleaseSkyBuffer(&m_pCloudRingBuffer);
    if (m_pRainbow != nullptr)
        m_pRainbow->ReleaseBuffer();
}

void CSky::OnDeviceReset()
{
    if (GetSkyDevice() == nullptr)
        return;
    m_bDomeBuilt = false;
    CreateSkyVertexBuffer(DOME_VERTICES * sizeof(SSkyTexturedVertex), SKY_TEXTURED_FVF, &m_pDomeBuffer);
    // The null test is needed because the helper returns true for an existing buffer too, which
    // would then be filled again.
    if (m_pDomeIndices == nullptr && CreateSkyIndexBuffer(DOME_INDICES * sizeof(uint16_t), &m_pDomeIndices))
        FillDomeIndices();
    // Four corners of 28 bytes: 12 for the position and 16 for two pairs of texture coordinates.
    CreateSkyVertexBuffer(4 * 28, D3DFVF_XYZ | D3DFVF_TEX2, &m_pQuadBuffer);
    // Forced: the buffers are new, whatever the opacity they held.
    ReleaseSkyBuffer(&m_pCloudFanBuffer);
    // The stored opacity does not differ from itself, so only the missing fan buffer gets this
    // call past the early return.
    BuildCloudDome(m_fCloudAlpha);
    BuildStars();
    if (m_pHorizonBuffer == nullptr && CreateSkyVertexBuffer(BAND_VERTICES * sizeof(SSkyTexturedVertex),
                                                             SKY_TEXTURED_FVF, &m_pHorizonBuffer))
        BuildBand(m_pHorizonBuffer, 20.0f, -80.0f, 8.0f, 3.0f);
    if (m_pRainbow != nullptr)
        m_pRainbow->BuildBuffer();
}

// Writes 6 indices for each cell of the grid, (DOME_ROWS - 1) * (DOME_COLUMNS - 1) cells in all;
// the buffer has to hold them.
void CSky::FillDomeIndices()
{
    void* pData = nullptr;
    if (FAILED(m_pDomeIndices->Lock(0, 0, &pData, 0)))
        return;
    uint16_t* pIndex = static_cast<uint16_t*>(pData);
    for (int r = 0; r < DOME_ROWS - 1; ++r)
        for (int c = 0; c < DOME_COLUMNS - 1; ++c)
        {
            // The cell's first corner; v + 1 is the next column and v + DOME_COLUMNS the next row.
            // Both triangles share the edge between those two and wind the same way. With 16-bit
            // indices the dome can have at most 65536 vertices.
            const uint16_t v = static_cast<uint16_t>(DOME_COLUMNS * r + c);
            const uint16_t aTriangles[6] = {v,
                                            static_cast<uint16_t>(v + DOME_COLUMNS),
                                            static_cast<uint16_t>(v + 1),
                                            static_cast<uint16_t>(v + 1),
                                            static_cast<uint16_t>(v + DOME_COLUMNS),
                                            static_cast<uint16_t>(v + DOME_COLUMNS + 1)};
            pIndex = std::copy(aTriangles, aTriangles + 6, pIndex);
        }
    m_pDomeIndices->Unlock();
}

void CSky::BuildStars()
{
    // Filled only along with a new buffer: a refill would take further random numbers and scatter
    // the stars afresh.
    if (m_pStarBuffer == nullptr)
    {
        if (!CreateSkyVertexBuffer(STARS * sizeof(SSkyColoredVertex), SKY_COLORED_FVF, &m_pStarBuffer))
            return;
        SSkyColoredVertex* pStars = static_cast<SSkyColoredVertex*>(LockSkyBuffer(m_pStarBuffer));
        if (pStars != nullptr)
        {
            // One white star straight overhead, which takes no random number.
            pStars[0] = {0.0f, 0.0f, STAR_DISTANCE, 0xFFFFFFFFu};
            for (int i = 1; i < STARS; ++i)
            {
                // The draws' order (z, y, x, kind, alpha, red, green, blue) fixes the sky of a seed.
                const float z = static_cast<float>(NextRandom()) * RANDOM_SCALE - 0.5f;
                const float y = static_cast<float>(NextRandom()) * RANDOM_SCALE - 0.5f;
                const float x = static_cast<float>(NextRandom()) * RANDOM_SCALE - 0.5f;
                CVector3 v(x, y, z);
                const float fLength = v.Length();
                // Moves the random point of the cube out to the star sphere. Three draws of 16384
                // give the centre, which has no direction, so that star goes overhead too.
                v = fLength > 0.0f ? v * (STAR_DISTANCE / fLength) : CVector3(0.0f, 0.0f, STAR_DISTANCE);
                // The limit is 1310.72, so draws from 0 to 1310 make a bright star, about 4 in
                // 100.
                const bool bBright = static_cast<float>(NextRandom()) < BRIGHT_STAR_LIMIT;
                // Either branch takes one draw, so a star uses eight whatever its kind.
                const uint32_t nAlpha = bBright ? RandomByte(230.0f, 25.0f) : RandomByte(5.0f, 150.0f);
                // Separate statements keep the draws in order; within one expression C++ would not
                // fix which comes first.
                const uint32_t nRed = RandomByte(185.0f, 70.0f);
                const uint32_t nGreen = RandomByte(185.0f, 70.0f);
                const uint32_t nBlue = RandomByte(185.0f, 70.0f);
                pStars[i] = {v.x, v.y, v.z, nAlpha << 24 | nRed << 16 | nGreen << 8 | nBlue};
            }
            m_pStarBuffer->Unlock();
        }
    }
    if (m_pMilkyWayBuffer == nullptr && CreateSkyVertexBuffer(BAND_VERTICES * sizeof(SSkyTexturedVertex),
                                                              SKY_TEXTURED_FVF, &m_pMilkyWayBuffer))
        BuildBand(m_pMilkyWayBuffer, 20.0f, -20.0f, 10.0f, 1.0f);
}

// Fills a strip that stands as a wall of radius 100 round the origin, top and bottom vertices in
// turn. The buffer must have room for BAND_VERTICES textured vertices.
void CSky::BuildBand(IDirect3DVertexBuffer9* pBuffer, float fTop, float fBottom, float fRepeatU,
                     float fRepeatV)
{
    SSkyTexturedVertex* pVertices = static_cast<SSkyTexturedVertex*>(LockSkyBuffer(pBuffer));
    if (pVertices == nullptr)
        return;
    for (int i = 0; i < BAND_STEPS; ++i)
    {
        // Reaches 1 on the last step, which lands on the first and closes the ring. A whole
        // fRepeatU, such as the 8 and 10 used here, lets the picture meet itself without a seam.
        const float t = static_cast<float>(i) / static_cast<float>(BAND_STEPS - 1);
        const float s = 100.0f * std::sin(TWO_PI * t), c = 100.0f * std::cos(TWO_PI * t);
        pVertices[2 * i] = {s, c, fTop, fRepeatU * t, 0.0f};
        pVertices[2 * i + 1] = {s, c, fBottom, fRepeatU * t, fRepeatV};
    }
    pBuffer->Unlock();
}

// For changes of shape, which the opacity test in BuildCloudDome does not see; with the buffers
// gone it has to fill them again.
void CSky::RebuildCloudDome()
{
    ReleaseSkyBuffer(&m_pCloudFanBuffer);
    ReleaseSkyBuffer(&m_pCloudRingBuffer);
    BuildCloudDome(m_fCloudAlpha);
}

void CSky::BuildCloudDome(float fAlpha)
{
    // m_fCloudAlpha is the opacity last taken for a build, not the last one asked for, so the
    // small steps of a slow fade add up until they pass 1/255. From 0.5, a call with 0.502 is
    // skipped and one with 0.505 rebuilds.
    if (m_pCloudFanBuffer != nullptr && m_pCloudRingBuffer != nullptr &&
        std::fabs(fAlpha - m_fCloudAlpha) <= 1.0f / 255.0f)
        return;
    // Stored before the device is checked, so that OnDeviceReset can later build with it.
    m_fCloudAlpha = fAlpha;
    const D3DWrapper* pWrapper = GetSkyWrapper();
    if (pWrapper == nullptr ||
        !CreateSkyVertexBuffer(CLOUD_FAN_VERTICES * sizeof(SSkyColoredVertex), SKY_COLORED_FVF,
                               &m_pCloudFanBuffer) ||
        !CreateSkyVertexBuffer(CLOUD_RING_VERTICES * sizeof(SSkyColoredVertex), SKY_COLORED_FVF,
                               &m_pCloudRingBuffer))
        return;
    // Needs fAlpha within 0 to 1; 0.5 gives 127 and so 0x7FFFFFFF.
    const uint32_t dwColor = static_cast<uint32_t>(fAlpha * 255.0f) << 24 | 0x00FFFFFFu;
    // Held to the far plane, so the ring's outer edge, at 0.95 of this, stays short of it
    // sideways.
    const float R = std::min(m_fCloudsMaxDistance, pWrapper->m_fFarPlane);
    SSkyColoredVertex* pFan = static_cast<SSkyColoredVertex*>(LockSkyBuffer(m_pCloudFanBuffer));
    if (pFan == nullptr)
        return;
    SSkyColoredVertex* pRing = static_cast<SSkyColoredVertex*>(LockSkyBuffer(m_pCloudRingBuffer));
    if (pRing == nullptr)
    {
        // The fan is locked already and must not be left so.
        m_pCloudFanBuffer->Unlock();
        return;
    }
    pFan[0] = {0.0f, 0.0f, m_fCloudsCenterHeight, dwColor};
    for (int i = 0; i < CLOUD_RIM_STEPS; ++i)
    {
        // The last rim point closes the fan on the first.
        const float fAngle = -static_cast<float>(i) * TWO_PI / static_cast<float>(CLOUD_RIM_STEPS - 1);
        const float c = std::cos(fAngle), s = std::sin(fAngle);
        const SSkyColoredVertex rim = {R * c * m_fCloudsFadeStart, R * s * m_fCloudsFadeStart,
                                       m_fCloudsFadeStartHeight, dwColor};
        // The same point goes to the fan and to the ring's inner edge, so the two meet without a
        // gap.
        pFan[i + 1] = rim;
        pRing[2 * i] = rim;
        // The outer edge has alpha 0, so the clouds thin out across the ring instead of ending in
        // a hard line.
        pRing[2 * i + 1] = {0.95f * R * c, 0.95f * R * s, m_fCloudsHorizonHeight, 0x00FFFFFFu};
    }
    m_pCloudRingBuffer->Unlock();
    m_pCloudFanBuffer->Unlock();
}
