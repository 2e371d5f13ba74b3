/*
 * Keeps terrain textures from a mapped tile file in one cache per detail level, all drawn from a
 * common texture pool. Load maps and reads the file, SetupLevels derives the levels in use, their
 * tile capacity and switch distances, and the levels marked whole are then filled at once. Tile
 * records point into the pool, so releasing the pool also clears the records, and the two change
 * owner together when caches are swapped.
 */
#include "landscape/CTileCache.h"

#include "landscape/CLandscape.h"
#include "landscape/TerrainParameters.h"
#include "landscape/TileFileFormat.h"
#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/DeviceSetup.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <utility>

CTileCache g_TileCache;

namespace
{
// Levels 5 and 6 keep a wider ring of tiles: they are the ones seen at the usual camera heights.
constexpr int WIDE_LEVEL_FIRST = 5;
constexpr int WIDE_LEVEL_LAST = 6;
constexpr int32_t TOP_LEVEL_RADIUS = 30000;
constexpr float SWITCH_MARGIN = 1.5f;

float FieldOfViewRadians()
{
    // Without a hook the angle is 90 degrees; tan(45 degrees) = 1 then makes the pixels per unit
    // in SetupLevels half the screen height.
    const float fDegrees =
        g_LandscapeLinks.pfnGetFieldOfView != nullptr ? g_LandscapeLinks.pfnGetFieldOfView() : 90.0f;
    return fDegrees * 3.14159265f / 180.0f;
}
} // namespace

CTileCache::CTileCache()
    : m_nFinestLevel(NO_LEVEL), m_nTopLevel(0), m_bLoaded(0), m_pMappedFile(nullptr),
      m_PoolFormat(D3DFMT_DXT1), m_nPoolLog(TileFileFormat::WHOLE_IMAGE_LOG)
{
    for (int i = 0; i < LEVEL_COUNT; ++i)
        m_aLevels[i].m_nLevel = i;
}

CTileCache::~CTileCache()
{
    Reset(true);
}

void CTileCache::Reset(bool bFull)
{
    // A partial reset stops here and keeps the mapping, the tiles and the file name, so that Load
    // with the same name only has to set the flag again.
    m_bLoaded = 0;
    if (!bFull)
        return;
    ReleasePool();
    for (CTileLevel& level : m_aLevels)
        level.Clear();
    m_File.Reset();
    delete m_pMappedFile;
    m_pMappedFile = nullptr;
    m_strFileName = "";
    m_nFinestLevel = NO_LEVEL;
    m_nTopLevel = 0;
    for (int i = 0; i < LEVEL_COUNT; ++i)
        m_aNeeded[i] = m_aFinerCovered[i] = m_aFinerNeeded[i] = STileRect();
}

bool CTileCache::Load(const char* pszFileName)
{
    if (m_pMappedFile != nullptr && m_strFileName.EqualNoCase(CStr(pszFileName)))
    {
        m_bLoaded = 1;
        return true;
    }
    Reset(true);
    m_pMappedFile = new CMappedFile;
    // This reason stands when Open fails, because Read is then not called.
    const char* pszReason = "the file is missing or cannot be mapped";
    const uint8_t* pData = m_pMappedFile->Open(pszFileName);
    if (pData == nullptr || !m_File.Read(pData, m_pMappedFile->GetSize(), IsDxt1Supported(), pszReason))
    {
        std::fprintf(stderr, "Tile file \"%s\": %s.\n", pszFileName, pszReason);
        // Back to the empty state, so that a later Load of this name tries the file again and does
        // not take the shortcut above.
        Reset(true);
        return false;
    }
    // Must come before the fill below, which needs the level flags and the allocated tile records.
    SetupLevels();
    // Whole levels stay resident: fill every one of their tiles now, coarsest first.
    for (int nLevel = LEVEL_COUNT - 1; nLevel >= 0; --nLevel)
    {
        const CTileLevel& level = m_aLevels[nLevel];
        if (!level.m_bUsed || !level.m_bWhole)
            continue;
        // Tiles per side halve with each level: nA = 10 gives 4 x 4 tiles at level 8 and a single
        // one at level 10.
        const int32_t nSide = 1 << (m_File.m_nA - nLevel);
        for (int32_t y = 0; y < nSide; ++y)
            for (int32_t x = 0; x < nSide; ++x)
                GetTexture(nLevel, x, y);
    }
    m_strFileName = pszFileName;
    m_bLoaded = 1;
    return true;
}

void CTileCache::SetupLevels()
{
    const int nA = m_File.m_nA, nB = m_File.m_nB, nC = m_File.m_nC;
    const bool bDxt1 = m_File.m_bDxt1;
    // a is the base-2 logarithm of the texture side. The first operand of the min below keeps
    // nFirst from passing nA: with nA = 10, nB = 7 and nC = 6 it is 9, and nFirst = 9 + 7 - 6 =
    // 10.
    int a = nC;
    if (bDxt1)
        a = TileFileFormat::WHOLE_IMAGE_LOG;
    else if (nC <= TileFileFormat::WHOLE_IMAGE_LOG)
        a = std::min(nC + nA - nB, TileFileFormat::WHOLE_IMAGE_LOG);
    SetPool(m_File.m_Format, a);

    const int nFirst = a + nB - nC;
    const int nTop = std::min(nA, a + nB);
    m_nTopLevel = static_cast<uint16_t>(nTop);
    const float fFov = FieldOfViewRadians();
    const float fPixelsPerUnit = GetScreenHeight() / (2.0f * std::tan(fFov / 2.0f));
    for (int nLevel = 0; nLevel < LEVEL_COUNT; ++nLevel)
    {
        CTileLevel& level = m_aLevels[nLevel];
        level.Clear();
        if (nLevel < nFirst || nLevel > nTop)
            continue;
        level.m_bUsed = true;
        level.m_nTextureLog = a;
        level.m_nRadius = 1;
        if (nLevel >= WIDE_LEVEL_FIRST && nLevel <= WIDE_LEVEL_LAST && !m_bDisableLevels)
            level.m_nRadius = 2;
        // The shift binds after the product, so this is 2^(2 * (nA - nLevel)), the square of the
        // tiles per side.
        const int64_t nAllTiles = int64_t(1) << 2 * (nA - nLevel);
        level.m_bWhole = bDxt1 ? nLevel >= nB + TileFileFormat::WHOLE_LEVEL_START : nLevel > a + nB;
        if (level.m_bWhole)
            level.m_nCapacity = static_cast<int32_t>(nAllTiles);
        else
        {
            const int64_t nSide = 2 * level.m_nRadius + 1;
            // Room for two full rings of tiles, but no more than the level has: radius 1 gives 2 *
            // 3 * 3 = 18, radius 2 gives 50, and a level of 2 x 2 tiles gets 4.
            level.m_nCapacity = static_cast<int32_t>(std::min(2 * nSide * nSide, nAllTiles));
        }
        // World size of a texel times the pixels per unit at distance 1: the distance at which a
        // texel covers one pixel, then widened by the margin. With grid scale 1, level 5, a = 8,
        // 600 pixels and 90 degrees: 32 / 256 * 300 * 1.5 = 56.25. Each coarser level doubles it.
        level.m_fSwitchDistance =
            std::ldexp(g_fGridScale, nLevel) / std::ldexp(1.0f, a) * fPixelsPerUnit * SWITCH_MARGIN;
    }
    // No coarser level can take over from the top one, so its distance has no limit. The huge
    // radius is set after the loop, so the capacity formula there does not see it.
    CTileLevel& top = m_aLevels[nTop];
    top.m_fSwitchDistance = FLT_MAX;
    top.m_nRadius = TOP_LEVEL_RADIUS;
    if (!bDxt1)
        top.m_nCapacity = static_cast<int32_t>(int64_t(1) << 2 * (nA - nTop));
    // Allocation waits until here because the top level's capacity may just have changed.
    for (CTileLevel& level : m_aLevels)
        if (level.m_bUsed)
            level.AllocateTiles(level.m_nCapacity);
}

void CTileCache::SetPool(D3DFORMAT format, int nLog)
{
    // The pool holds textures of a single format and size, so a change of either makes the present
    // ones useless.
    if (format != m_PoolFormat || nLog != m_nPoolLog)
        ReleasePool();
    m_PoolFormat = format;
    m_nPoolLog = nLog;
}

void CTileCache::ReleasePool()
{
    for (IDirect3DTexture9* pTexture : m_apPool)
        pTexture->Release();
    // Emptied along with the release, so that a second call cannot release the same textures
    // again.
    m_apPool.clear();
    // The records pointed at the released textures: they are filled again when next asked for.
    for (CTileLevel& level : m_aLevels)
        level.ClearTiles();
}

void CTileCache::ClearUsedFlags()
{
    for (CTileLevel& level : m_aLevels)
        level.ClearUsedFlags();
}

void CTileCache::MoveTo(CTileCache& other)
{
    // The target is emptied first, so the swap brings nothing of its old content here. It must be
    // a different cache: on itself, this call would drop the tiles to be moved.
    other.Reset(true);
    SwapWith(other);
    // Set explicitly, since this cache may have been marked unloaded by a partial reset while
    // still holding its tiles.
    other.m_bLoaded = 1;
    Reset(true);
}

void CTileCache::SwapWith(CTileCache& other)
{
    // The device pointer and m_bDisableLevels are not exchanged. Levels and pool must go together,
    // as must the file data and its mapping.
    std::swap(m_nFinestLevel, other.m_nFinestLevel);
    std::swap(m_nTopLevel, other.m_nTopLevel);
    std::swap(m_bLoaded, other.m_bLoaded);
    std::swap(m_strFileName, other.m_strFileName);
    std::swap(m_aLevels, other.m_aLevels);
    m_File.Swap(other.m_File);
    std::swap(m_pMappedFile, other.m_pMappedFile);
    std::swap(m_aNeeded, other.m_aNeeded);
    std::swap(m_aFinerCovered, other.m_aFinerCovered);
    std::swap(m_aFinerNeeded, other.m_aFinerNeeded);
    std::swap(m_PoolFormat, other.m_PoolFormat);
    std::swap(m_nPoolLog, other.m_nPoolLog);
    std::swap(m_apPool, other.m_apPool);
}

bool CTileCache::IsDxt1Supported() const
{
    // With no device to ask, DXT1 counts as supported.
    return m_pDevice == nullptr || Platform::IsTextureFormatSupportedOn(m_pDevice, D3DFMT_DXT1);
}

float CTileCache::GetScreenHeight() const
{
    D3DVIEWPORT9 viewport = {};
    // A missing device, a failed query or a zero height falls back to 600 pixels; a height of 0
    // would turn the switch distances below the top level to 0.
    if (m_pDevice != nullptr && SUCCEEDED(m_pDevice->GetViewport(&viewport)) && viewport.Height > 0)
        return static_cast<float>(viewport.Height);
    return 600.0f;
}
