/*
 * Keeps one error code byte a grid vertex and turns those codes into the distances at which the
 * tessellation splits. The codes come from the current height grid, from a landscape file or from
 * a parked landscape, and the first two need that grid loaded, because its size fixes the map's.
 * Filling the map frees the old one first, so a failed build or read leaves an empty map. Morphs
 * then trade codes with their local variance entries in place. ComputeSplitDistances is
 * independent of the map: it fills a table indexed by code, so a new zoom or tolerance needs no
 * new codes.
 */
#include "landscape/CErrorMap.h"

#include "core/CBinaryFile.h"
#include "landscape/CHeightField.h"
#include "landscape/CLandscapeData.h"
#include "landscape/CLocalVariance.h"
#include "landscape/TerrainErrors.h"
#include "landscape/TerrainParameters.h"

#include <cmath>
#include <cstring>
#include <new>

CErrorMap g_ErrorMap;
// Zero until ComputeSplitDistances has run; no squared distance is below 0, so nothing splits
// before that.
int32_t g_aSplitDistance[256];

namespace
{
bool IsCorner(int32_t nX, int32_t nY, int32_t nCells)
{
    // Both coordinates must be at an end: with 4 cells (0, 4) is a corner, while (0, 2) is an edge
    // midpoint and has a code.
    return (nX == 0 || nX == nCells) && (nY == 0 || nY == nCells);
}
} // namespace

CErrorMap::CErrorMap()
    : m_nCells(0), m_fLegacyScale0(0.0f), m_fLegacyScale1(1.0f), m_nSide(0), m_pCodes(nullptr), m_bAlive(1)
{
}

CErrorMap::~CErrorMap()
{
    Free();
    m_bAlive = 0;
}

void CErrorMap::Free()
{
    delete[] m_pCodes;
    m_pCodes = nullptr;
    m_nCells = m_nSide = 0;
}

bool CErrorMap::Allocate()
{
    // Free would also zero m_nCells, which the caller has just set and the side is derived from.
    delete[] m_pCodes;
    m_pCodes = nullptr;
    m_nSide = m_nCells + 1;
    // The block is zeroed, so the corner bytes that Build skips have a defined value when Write
    // stores the whole square.
    m_pCodes = new (std::nothrow) uint8_t[static_cast<size_t>(m_nSide) * static_cast<size_t>(m_nSide)]();
    if (m_pCodes == nullptr)
    {
        m_nCells = m_nSide = 0;
        return false;
    }
    return true;
}

bool CErrorMap::Build()
{
    Free();
    if (g_pHeights == nullptr)
        return false;
    m_nCells = g_nHeightCells;
    // -1 stands in both scales unless Read takes real ones from a file in the old encoding.
    m_fLegacyScale0 = m_fLegacyScale1 = -1.0f;
    if (!Allocate())
        return false;
    // Every vertex but the corners splits exactly one square or edge of one level.
    for (int32_t y = 0; y <= m_nCells; ++y)
        for (int32_t x = 0; x <= m_nCells; ++x)
            if (!IsCorner(x, y, m_nCells))
                m_pCodes[y * m_nSide + x] = EncodeError(SplitVertexError(x, y));
    return true;
}

bool CErrorMap::Check(int32_t nPageLevel) const
{
    // A map made for another grid size fails here, before its side is used to index the codes.
    if (m_pCodes == nullptr || g_pHeights == nullptr || m_nCells != g_nHeightCells)
        return false;
    for (int32_t y = 0; y <= m_nCells; ++y)
        for (int32_t x = 0; x <= m_nCells; ++x)
        {
            if (IsCorner(x, y, m_nCells))
                continue;
            bool bCentre = false;
            const int32_t nLevel = SplitLevelOf(x, y, bCentre);
            // With nPageLevel 3, centres are compared up to level 2 and edge midpoints up to level
            // 3.
            if ((bCentre && nLevel >= nPageLevel) || (!bCentre && nLevel > nPageLevel))
                continue;
            if (m_pCodes[y * m_nSide + x] != EncodeError(SplitVertexError(x, y)))
                return false;
        }
    return true;
}

bool CErrorMap::Read(CBinaryFile& file, bool bScaleByTwenty, bool bCurrentEncoding)
{
    Free();
    uint16_t anSizes[2] = {};
    if (!file.CheckMarker(nullptr) || !file.Read(anSizes, sizeof(anSizes)))
        return false;
    // The tessellation reads a code at every grid vertex: the map must match the grid exactly.
    if (g_pHeights == nullptr || anSizes[0] != g_nHeightCells || anSizes[1] != g_nHeightCells + 1)
        return false;
    m_fLegacyScale0 = m_fLegacyScale1 = -1.0f;
    if (!bCurrentEncoding)
    {
        float afScales[2] = {};
        if (!file.Read(afScales, sizeof(afScales)))
            return false;
        m_fLegacyScale0 = afScales[0];
        // Only the second scale is multiplied; the first is kept as the file has it.
        m_fLegacyScale1 = bScaleByTwenty ? afScales[1] * 20.0f : afScales[1];
    }
    // Allocate derives the side from m_nCells, so this has to come first.
    m_nCells = anSizes[0];
    const int64_t nBytes = int64_t(anSizes[1]) * anSizes[1];
    // The length is tested before allocating, so a truncated file is refused without claiming
    // memory for it.
    if (file.GetRemaining() < nBytes || !Allocate())
    {
        Free();
        return false;
    }
    // A short read or a missing end marker drops the whole map, so no half-filled one stays
    // behind.
    if (!file.Read(m_pCodes, static_cast<size_t>(nBytes)) || !file.CheckMarker(nullptr))
    {
        Free();
        return false;
    }
    return true;
}

bool CErrorMap::Write(CBinaryFile& file) const
{
    if (m_pCodes == nullptr)
        return false;
    // The two old scales are not written, so this section must be read back with bCurrentEncoding
    // set.
    const uint16_t anSizes[2] = {static_cast<uint16_t>(m_nCells), static_cast<uint16_t>(m_nSide)};
    return file.WriteMarker(nullptr) && file.Write(anSizes, sizeof(anSizes)) &&
           file.Write(m_pCodes, static_cast<size_t>(m_nSide) * static_cast<size_t>(m_nSide)) &&
           file.WriteMarker(nullptr);
}

void CErrorMap::ApplyVariance(CLocalVariance& variance)
{
    if (m_pCodes == nullptr)
        return;
    variance.ForEachWritten(
        [this](int32_t x, int32_t y, SVarianceEntry& entry)
        {
            uint8_t& nCode = m_pCodes[y * m_nSide + x];
            // Map 40 and entry 90 become map 90 and entry 40, marked. Map 90 and entry 40 stay as
            // they are, so the map never gets lower here.
            if (nCode < entry.m_nCode)
            {
                const uint8_t nOld = nCode;
                nCode = entry.m_nCode;
                entry.m_nCode = nOld;
                entry.m_bRaised = 1;
            }
        });
}

void CErrorMap::ApplyVarianceMarked(CLocalVariance& variance)
{
    if (m_pCodes == nullptr)
        return;
    variance.ForEachWritten(
        [this](int32_t x, int32_t y, SVarianceEntry& entry)
        {
            // Unmarked entries never changed the map, so there is nothing to take back for them.
            if (!entry.m_bRaised)
                return;
            uint8_t& nCode = m_pCodes[y * m_nSide + x];
            const uint8_t nOld = nCode;
            nCode = entry.m_nCode;
            entry.m_nCode = nOld;
            // The entry has its own code again; clearing the mark makes a second call do nothing.
            entry.m_bRaised = 0;
        });
}

void CErrorMap::WriteUnmarked(const CLocalVariance& variance)
{
    if (m_pCodes == nullptr)
        return;
    variance.ForEachWritten(
        [this](int32_t x, int32_t y, const SVarianceEntry& entry)
        {
            // A marked entry holds the map's former code, and writing that would undo the raise.
            // Unmarked ones are written even where they lower the map.
            if (!entry.m_bRaised)
                m_pCodes[y * m_nSide + x] = entry.m_nCode;
        });
}

void CErrorMap::WriteVariance(const CLocalVariance& variance)
{
    if (m_pCodes == nullptr)
        return;
    // Marks are neither looked at nor changed, so a marked entry puts the map's former code back.
    variance.ForEachWritten([this](int32_t x, int32_t y, const SVarianceEntry& entry)
                            { m_pCodes[y * m_nSide + x] = entry.m_nCode; });
}

void CErrorMap::MoveToSnapshot(CLandscapeData& data)
{
    // The snapshot may still own codes of its own; they go before the pointer is replaced.
    delete[] data.m_pErrorCodes;
    data.m_pErrorCodes = m_pCodes;
    data.m_nErrorCells = m_nCells;
    data.m_nErrorSide = m_nSide;
    data.m_fErrorScale0 = m_fLegacyScale0;
    data.m_fErrorScale1 = m_fLegacyScale1;
    // The snapshot owns the block now; keeping the pointer would have both sides delete it.
    m_pCodes = nullptr;
    m_nCells = m_nSide = 0;
}

void CErrorMap::MoveFromSnapshot(CLandscapeData& data)
{
    Free();
    m_pCodes = data.m_pErrorCodes;
    m_nCells = data.m_nErrorCells;
    m_nSide = data.m_nErrorSide;
    m_fLegacyScale0 = data.m_fErrorScale0;
    m_fLegacyScale1 = data.m_fErrorScale1;
    // Ownership passes back to the map, and the emptied snapshot cannot free the codes.
    data.m_pErrorCodes = nullptr;
    data.m_nErrorCells = data.m_nErrorSide = 0;
}

void ComputeSplitDistances(float fZoom, float fFieldOfView)
{
    const double fTolerance = static_cast<double>(g_fTolerance) * g_fInvHeightScale;
    // k is the magnification by the zoom and stays 1 when the zoom or the angle gives no usable
    // tangent.
    double k = 1.0;
    if (std::isfinite(fZoom) && fZoom > 0.0f)
    {
        // Half the field of view in radians: 90 degrees give about 0.785. At zoom 2 k is then
        // tan(45) / tan(22.5), about 2.41, and the squared distances grow about 5.8 times.
        const double a = static_cast<double>(fFieldOfView) * 0.008726646;
        const double fBelow = std::tan(a / fZoom);
        if (std::isfinite(fBelow) && fBelow != 0.0 && std::isfinite(std::tan(a)))
            k = std::tan(a) / fBelow;
    }
    for (int32_t c = 0; c < 256; ++c)
    {
        const double fError = DecodeError(c);
        // A tolerance of 0 asks for every vertex that strays at all: those split at any distance;
        // a vertex without error keeps the half-cell radius every code has on top of its own.
        double v = 0.5 * k * k;
        // Error 4 at tolerance 2 and k 1 gives 128 x 16 / 4 + 0.5, stored as 512, so the vertex
        // splits nearer than 2 cells: error over tolerance.
        if (fTolerance > 0.0 && std::isfinite(fTolerance))
            v = (128.0 * fError * fError / (fTolerance * fTolerance) + 0.5) * k * k;
        else if (fError > 0.0)
            v = 2147483648.0;
        // Converting a double beyond the int32 range is undefined, so large values stop at the
        // largest integer.
        g_aSplitDistance[c] = v < 2147483648.0 ? static_cast<int32_t>(v) : 0x7FFFFFFF;
    }
}
