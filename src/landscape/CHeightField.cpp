/*
 * Owns the terrain's height grid: fills it from a grey picture or a file section, writes it, parks
 * it and derives vertex normals from it. The grid and its sizes are globals shared with the code
 * that reads heights directly, while the object itself keeps the changed rectangles. Loading frees
 * the old grid first, checks the input, allocates, fills the heights and rebuilds the triangle
 * cache last, when the heights are final. A refused input therefore leaves no grid, not the
 * previous one.
 */
#include "landscape/CHeightField.h"

#include "core/CBinaryFile.h"
#include "core/CTgaImage.h"
#include "landscape/CLandscapeData.h"
#include "landscape/TerrainParameters.h"

#include <cmath>
#include <new>

int16_t* g_pHeights = nullptr;
int32_t g_nHeightCells = 0;
int32_t g_nHeightLevels = 0;
int32_t g_nHeightSide = 0;

CHeightField g_HeightField;

namespace
{
// Squared lengths at or below this count as zero, which keeps the normal code from dividing by
// almost nothing.
constexpr float NORMAL_EPSILON = 1e-12f;

// The picture's grey at column x, row y; a column or row past the picture reads its last one.
int32_t PictureHeight(const CTgaImage& picture, int32_t nX, int32_t nY)
{
    const int32_t nWidth = picture.GetWidth(), nHeight = picture.GetHeight();
    if (nX >= nWidth)
        nX = nWidth - 1;
    if (nY >= nHeight)
        nY = nHeight - 1;
    // Grey 0 gives -2550, 128 gives 10 and 255 gives 2550, so the result fits the grid's 16 bits.
    return picture.GetPixels()[static_cast<size_t>(nY) * static_cast<size_t>(nWidth) +
                               static_cast<size_t>(nX)] *
               20 -
           2550;
}

CVector3 GridVertex(int32_t nX, int32_t nY)
{
    return CVector3(static_cast<float>(nX) * g_fGridScale, static_cast<float>(nY) * g_fGridScale,
                    static_cast<float>(HeightAt(nX, nY)) * g_fHeightScale);
}

bool Inside(int32_t nX, int32_t nY)
{
    // N itself is inside, because N cells have N + 1 vertices a side.
    return nX >= 0 && nY >= 0 && nX <= g_nHeightCells && nY <= g_nHeightCells;
}

// Adds the triangle (v, a, b)'s upward unit normal weighted by its angle at v.
void AddTriangle(CVector3& vSum, int32_t nX, int32_t nY, int32_t nAX, int32_t nAY, int32_t nBX, int32_t nBY)
{
    // Triangles past the map edge are left out, so a border vertex averages only the ones that
    // exist.
    if (!Inside(nAX, nAY) || !Inside(nBX, nBY))
        return;
    const CVector3 v = GridVertex(nX, nY);
    const CVector3 e1 = GridVertex(nAX, nAY) - v, e2 = GridVertex(nBX, nBY) - v;
    CVector3 n = e1.Cross(e2);
    // The callers pass the two neighbours in either turning order; flipping a downward normal
    // makes the order irrelevant.
    if (n.z < 0.0f)
        n = -n;
    const float fLength2 = n.LengthSquared();
    if (fLength2 <= NORMAL_EPSILON)
        return;
    // Unit length first, so that the angle alone sets the weight and not the triangle's area.
    n *= 1.0f / std::sqrt(fLength2);
    const float fLengths = std::sqrt(e1.LengthSquared() * e2.LengthSquared());
    float fCos = fLengths > 0.0f ? e1.Dot(e2) / fLengths : 1.0f;
    // Rounding can push the quotient just past 1 or -1, where acos would give NaN and spoil the
    // whole sum.
    fCos = fCos > 1.0f ? 1.0f : fCos < -1.0f ? -1.0f : fCos;
    vSum += n * std::acos(fCos);
}
} // namespace

int32_t GridLevelsOf(int32_t nCells)
{
    // 1024 gives 10; 1000 is no power of two and 1 lies below the smallest grid, so both give -1.
    for (int32_t n = MIN_HEIGHT_LEVELS; n <= MAX_HEIGHT_LEVELS; ++n)
        if (nCells == (1 << n))
            return n;
    return -1;
}

void GetHeightFieldPointer(int32_t nX, int32_t nY, int16_t*& pHeight, int32_t& nStride)
{
    pHeight = g_pHeights + static_cast<ptrdiff_t>(nY) * g_nHeightSide + nX;
    // The stride counts bytes although pHeight points to 16-bit heights: 1024 cells give 2050,
    // which is 1025 steps of the pointer.
    nStride = 2 * g_nHeightSide;
}

CHeightField::CHeightField() : m_bAlive(1) {}

CHeightField::~CHeightField()
{
    Free();
    m_bAlive = 0;
}

void CHeightField::Free()
{
    FreeTriangleCells();
    delete[] g_pHeights;
    g_pHeights = nullptr;
    g_nHeightCells = g_nHeightLevels = g_nHeightSide = 0;
    // The recorded rectangles belong to the grid that has just gone.
    ClearChanges();
}

bool CHeightField::Allocate(int32_t nLevels)
{
    Free();
    if (nLevels < MIN_HEIGHT_LEVELS || nLevels > MAX_HEIGHT_LEVELS)
        return false;
    // One more vertex than cells: n = 10 gives 1024 cells and a side of 1025.
    const int32_t nSide = (1 << nLevels) + 1;
    g_pHeights = new (std::nothrow) int16_t[static_cast<size_t>(nSide) * static_cast<size_t>(nSide)]();
    if (g_pHeights == nullptr)
        return false;
    g_nHeightLevels = nLevels;
    g_nHeightCells = nSide - 1;
    g_nHeightSide = nSide;
    // Free cleared the set while n was 0; its extent follows n, so it is cleared again now that n
    // is known.
    ClearChanges();
    return true;
}

bool CHeightField::CreateFromPicture(int32_t nLevels, const CTgaImage& picture, bool bSquare)
{
    Free();
    if (nLevels < MIN_HEIGHT_LEVELS || nLevels > MAX_HEIGHT_LEVELS || picture.GetPixels() == nullptr ||
        picture.GetBitsPerPixel() != 8)
        return false;
    const int32_t nCells = 1 << nLevels;
    // For n = 10 a square picture needs 1024 pixels each way, any other 1025. A larger picture is
    // accepted, and its further columns and rows are ignored.
    const int32_t nCovered = bSquare ? nCells : nCells + 1;
    if (picture.GetWidth() < nCovered || picture.GetHeight() < nCovered || !Allocate(nLevels))
        return false;
    for (int32_t y = 0; y < nCovered; ++y)
        for (int32_t x = 0; x < nCovered; ++x)
            g_pHeights[y * g_nHeightSide + x] = static_cast<int16_t>(PictureHeight(picture, x, y));
    if (bSquare)
    {
        // The last column is filled before the last row, whose copy runs to x = N and so takes the
        // far corner from a finished column.
        for (int32_t y = 0; y < nCells; ++y)
            g_pHeights[y * g_nHeightSide + nCells] = g_pHeights[y * g_nHeightSide + nCells - 1];
        for (int32_t x = 0; x <= nCells; ++x)
            g_pHeights[nCells * g_nHeightSide + x] = g_pHeights[(nCells - 1) * g_nHeightSide + x];
    }
    RebuildTriangleCells();
    return true;
}

bool CHeightField::Read(CBinaryFile& file, bool bEightBit, int32_t nCells)
{
    Free();
    uint16_t anSizes[3] = {};
    if (!file.CheckMarker(nullptr) || !file.Read(anSizes, sizeof(anSizes)))
        return false;
    // The three stored sizes must agree with each other and with the caller: 1024 cells need 1025
    // and 10 beside them.
    const int32_t nLevels = GridLevelsOf(anSizes[0]);
    if (anSizes[0] != nCells || nLevels < 0 || anSizes[1] != nCells + 1 || anSizes[2] != nLevels)
        return false;
    const size_t nCount = static_cast<size_t>(nCells + 1) * static_cast<size_t>(nCells + 1);
    const size_t nBytes = nCount * (bEightBit ? 1 : 2);
    // The remaining length is checked first, so a truncated file does not cause a large
    // allocation.
    if (file.GetRemaining() < static_cast<int64_t>(nBytes) || !Allocate(nLevels))
        return false;
    bool bRead = true;
    if (!bEightBit)
        bRead = file.Read(g_pHeights, nBytes);
    else
    {
        // Converted in place from the back: each byte widens into the 2 bytes it came before.
        uint8_t* pBytes = reinterpret_cast<uint8_t*>(g_pHeights);
        // The bytes fill the first half of the grid's own memory, so no second buffer is needed.
        bRead = file.Read(pBytes, nBytes);
        // Height i covers bytes 2i and 2i + 1, and the bytes still to be read lie below i. Going
        // forwards, height 0 would overwrite byte 1 before it was read.
        for (size_t i = nCount; bRead && i-- > 0;)
            g_pHeights[i] = static_cast<int16_t>(pBytes[i] * 20 - 2550);
    }
    // Without the end marker the heights are not trusted, even if all of them were read.
    if (!bRead || !file.CheckMarker(nullptr))
    {
        Free();
        return false;
    }
    RebuildTriangleCells();
    return true;
}

bool CHeightField::Write(CBinaryFile& file) const
{
    if (g_pHeights == nullptr)
        return false;
    // The largest grid has 32,768 cells and a side of 32,769, which still fit 16 unsigned bits.
    const uint16_t anSizes[3] = {static_cast<uint16_t>(g_nHeightCells), static_cast<uint16_t>(g_nHeightSide),
                                 static_cast<uint16_t>(g_nHeightLevels)};
    const size_t nCount = static_cast<size_t>(g_nHeightSide) * static_cast<size_t>(g_nHeightSide);
    // Heights go out as 16-bit values whatever they were loaded from, so the section is read back
    // with bEightBit false.
    return file.WriteMarker(nullptr) && file.Write(anSizes, sizeof(anSizes)) &&
           file.Write(g_pHeights, nCount * sizeof(int16_t)) && file.WriteMarker(nullptr);
}

CVector3& CHeightField::GetVertexNormal(CVector3& vOut, int32_t nX, int32_t nY) const
{
    // Stays zero without a grid or for a vertex outside it, and the caller then gets the zero
    // vector instead of a unit normal.
    CVector3 vSum(0.0f, 0.0f, 0.0f);
    if (g_pHeights != nullptr && Inside(nX, nY))
    {
        // The cells' diagonals alternate, so the parity of x + y decides which triangles meet
        // here. On flat ground an odd vertex has four angles of 90 degrees and an even one eight
        // of 45.
        if (((nX + nY) & 1) != 0)
        {
            // Only the four neighbours along the axes share a triangle edge with an odd vertex.
            AddTriangle(vSum, nX, nY, nX + 1, nY, nX, nY + 1);
            AddTriangle(vSum, nX, nY, nX - 1, nY, nX, nY + 1);
            AddTriangle(vSum, nX, nY, nX - 1, nY, nX, nY - 1);
            AddTriangle(vSum, nX, nY, nX + 1, nY, nX, nY - 1);
        }
        else
        {
            // An even vertex lies on the diagonal of all four cells around it: two triangles each.
            for (int32_t dy = -1; dy <= 1; dy += 2)
                for (int32_t dx = -1; dx <= 1; dx += 2)
                {
                    AddTriangle(vSum, nX, nY, nX + dx, nY + dy, nX + dx, nY);
                    AddTriangle(vSum, nX, nY, nX + dx, nY + dy, nX, nY + dy);
                }
        }
    }
    const float fLength2 = vSum.LengthSquared();
    // The sum's length depends on the angles and on how far the normals differ, so it is scaled
    // back to 1.
    vOut = fLength2 > NORMAL_EPSILON ? vSum * (1.0f / std::sqrt(fLength2)) : CVector3(0.0f, 0.0f, 0.0f);
    return vOut;
}

void CHeightField::MoveToSnapshot(CLandscapeData& data)
{
    data.m_pHeights = g_pHeights;
    data.m_nHeightCells = g_nHeightCells;
    data.m_nHeightSide = g_nHeightSide;
    data.m_nHeightLevels = g_nHeightLevels;
    MoveChangesTo(data);
    // The cache is not parked with the grid; MoveFromSnapshot builds it anew.
    FreeTriangleCells();
    // The snapshot owns the heights from here, and clearing the pointer keeps a later Free from
    // deleting them.
    g_pHeights = nullptr;
    g_nHeightCells = g_nHeightLevels = g_nHeightSide = 0;
}

void CHeightField::MoveFromSnapshot(CLandscapeData& data)
{
    // The current grid and its changes are discarded, so they must have been parked before if they
    // are still wanted.
    Free();
    g_pHeights = data.m_pHeights;
    g_nHeightCells = data.m_nHeightCells;
    g_nHeightSide = data.m_nHeightSide;
    g_nHeightLevels = data.m_nHeightLevels;
    MoveChangesFrom(data);
    // The grid has one owner again, and the snapshot reads as empty.
    data.m_pHeights = nullptr;
    data.m_nHeightCells = data.m_nHeightSide = data.m_nHeightLevels = 0;
    // Needs the pointer and sizes set above; for an empty snapshot it just leaves no cache.
    RebuildTriangleCells();
}
