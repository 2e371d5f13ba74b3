// Arbitrary near-obstacle records and footprints against the braking corridor, the turning fans
// and the avoidance search of a unit: no crash, and every loop over the finders ends within the
// number of things a pass can report.
//
// Input: a header of 8 bytes (heading, stop distance, width scale, sweep, look distance, platform
// contour, a flags byte, the record count), then one 6-byte record each (kind, marks, a rectangle
// as four signed bytes in quarter units from the unit), then the wall's footprint: polygons of a
// count byte and that many points (two signed bytes each in quarter units; with flags bit 0 raw
// little-endian floats, NaN and infinity included).

#include "FuzzSupport.h"
#include "core/CDynArray.h"
#include "core/CMatrix3.h"
#include "core/CVector3.h"
#include "movement/Avoidance.h"
#include "movement/CorridorTests.h"
#include "movement/TurnTests.h"
#include "movement/UnitQueryBuffers.h"
#include "navigation/CEntityContourMaps.h"
#include "units/CEntity.h"
#include "units/EntitySpawn.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// Enough records and polygons for any neighbourhood; each input stays quick.
constexpr int MAX_RECORDS = 48;
constexpr int MAX_POLYGONS = 40;
constexpr float ORIGIN_X = 70.0f;
constexpr float ORIGIN_Y = 60.0f;

// The unit that moves, a second unit, a wall whose footprint the input sets, and a deck.
CEntity* s_pUnit = nullptr;
CEntity* s_pOther = nullptr;
CEntity* s_pWall = nullptr;
CEntity* s_pDeck = nullptr;

CEntity* Make(const char* pszType, int nPlayer, float x, float y)
{
    CEntity* pEntity = SpawnEntityByName(pszType, nPlayer, CEntity::OnGround(CVector3(x, y, 0.0f)),
                                         CMatrix3(), false, false, true, false, false);
    if (pEntity == nullptr)
        std::abort();
    pEntity->AddRef(); // kept for the whole run
    return pEntity;
}

void MakeWorld()
{
    s_pUnit = Make("Aldor_Knight", 1, ORIGIN_X, ORIGIN_Y);
    s_pOther = Make("Aldor_Knight", 2, ORIGIN_X + 3.0f, ORIGIN_Y);
    s_pWall = Make("TestWall", -1, ORIGIN_X + 6.0f, ORIGIN_Y + 6.0f);
    s_pDeck = Make("TestRamp", -1, ORIGIN_X - 6.0f, ORIGIN_Y);
}

class CReader
{
public:
    CReader(const uint8_t* pData, size_t nSize) : m_pData(pData), m_nSize(nSize) {}
    bool Has(size_t n) const { return m_nAt + n <= m_nSize; }
    uint8_t Byte() { return Has(1) ? m_pData[m_nAt++] : 0; }
    // A coordinate from the unit's position: a signed byte in quarter units, or a raw float.
    float Coordinate(bool bRaw)
    {
        if (!bRaw)
            return static_cast<int8_t>(Byte()) / 4.0f;
        float f = 0.0f;
        if (Has(4))
            std::memcpy(&f, m_pData + m_nAt, 4);
        m_nAt += 4;
        return f;
    }

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nAt = 0;
};

// The wall's footprint from the input, in world coordinates; the points stay put once all are in.
void ReadFootprint(CReader& reader, bool bRaw)
{
    SEntityFootprint& footprint = s_pWall->m_Footprint;
    footprint.RemoveAll();
    while (reader.Has(1) && footprint.GetPolygonCount() < MAX_POLYGONS)
    {
        const int nCount = 1 + reader.Byte() % 12;
        for (int i = 0; i < nCount; ++i)
        {
            const float x = reader.Coordinate(bRaw), y = reader.Coordinate(bRaw);
            footprint.aPoints.Add({ORIGIN_X + x, ORIGIN_Y + y});
        }
        footprint.aCounts.Add(nCount);
    }
    int nAt = 0;
    for (int i = 0; i < footprint.GetPolygonCount(); ++i)
    {
        footprint.aPolygons.Add(footprint.aPoints.GetData() + nAt);
        nAt += footprint.aCounts[i];
    }
    footprint.rcBounds = nAt > 0 ? BoundingRectOfPoints(footprint.aPoints.GetData(), nAt) : SRect2D{};
    s_pWall->m_nFootprintBuiltRevision = s_pWall->m_nFootprintRevision;
}

// What one pass can report at most: a record once, a footprint once per tracked polygon.
int MostReports(const CDynArray<SNearObstacle>& aObstacles)
{
    int nMost = 0;
    for (const SNearObstacle& record : aObstacles)
        nMost += record.m_pEntity == s_pWall ? std::min(s_pWall->m_Footprint.GetPolygonCount(), 31) : 1;
    return nMost;
}

void Check(bool bHolds)
{
    if (!bHolds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::Game();
    MakeWorld();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 8)
        return 0;
    CReader reader(pData, nSize);
    const float fHeading = reader.Byte() * (360.0f / 256.0f);
    const float fStop = reader.Byte() / 8.0f;
    const float fWidth = 0.25f + reader.Byte() / 16.0f;
    const float fSweep = (static_cast<int8_t>(reader.Byte())) * (360.0f / 128.0f);
    const float fLook = reader.Byte() / 8.0f;
    const int nContour = reader.Byte() % 3 - 1;
    const uint8_t byFlags = reader.Byte();
    const bool bRaw = (byFlags & 1) != 0;
    CEntity* pPlatform = (byFlags & 2) != 0 ? s_pDeck : nullptr;
    const int nRecords = reader.Byte() % (MAX_RECORDS + 1);

    CDynArray<SNearObstacle> aObstacles(10);
    CEntity* const apKinds[4] = {nullptr, s_pOther, s_pWall, s_pDeck};
    for (int i = 0; i < nRecords && reader.Has(6); ++i)
    {
        const uint8_t byKind = reader.Byte(), byMarks = reader.Byte();
        const float x0 = static_cast<int8_t>(reader.Byte()) / 4.0f,
                    y0 = static_cast<int8_t>(reader.Byte()) / 4.0f;
        const float x1 = static_cast<int8_t>(reader.Byte()) / 4.0f,
                    y1 = static_cast<int8_t>(reader.Byte()) / 4.0f;
        SNearObstacle record{apKinds[byKind % 4],
                             {ORIGIN_Y + y1, ORIGIN_X + x0, ORIGIN_Y + y0, ORIGIN_X + x1},
                             static_cast<uint8_t>(byMarks & 1),
                             static_cast<uint8_t>((byMarks >> 1) & 1),
                             static_cast<uint8_t>((byMarks >> 2) & 1)};
        aObstacles.Add(record);
    }
    ReadFootprint(reader, bRaw);

    // The corridor as the step builds it.
    const float fRadians = fHeading * 0.017453292f;
    const SPoint2D u = {std::cos(fRadians), std::sin(fRadians)};
    const SPoint2D n = SPoint2D{-u.y, u.x} * (fWidth / 2.0f);
    const SPoint2D p = {ORIGIN_X, ORIGIN_Y};
    const SPoint2D end = p + u * fStop;
    const SPoint2D aCorridor[4] = {p + n, end + n, end - n, p - n};
    const SRect2D rcBounds = BoundingRectOfPoints(aCorridor, 4);

    IsCorridorBlocked(s_pUnit, p, aCorridor, fStop, aObstacles, pPlatform, nContour);

    // Every finder loop of one pass ends within what the pass can report.
    ClearVisitFlags(aObstacles.GetSize(), pPlatform, nContour);
    const int nMost = MostReports(aObstacles);
    const float fInvStop = fStop > 0.0001f ? 1.0f / fStop : 0.0f;
    int nReports = 0, nPolygon = -1;
    while (FindCorridorObstacle(s_pUnit, p, rcBounds, aCorridor, fStop, fInvStop, fStop * fStop, fWidth,
                                1.0f / fWidth, fWidth * fWidth, aObstacles, true, &nPolygon) != nullptr)
        Check(++nReports <= nMost);
    if (pPlatform != nullptr && nContour >= 0)
    {
        const CEntityContourMaps* pMaps = pPlatform->m_pContourMaps;
        int nMostShapes = 0;
        if (pMaps != nullptr)
        {
            nMostShapes = static_cast<int>(pMaps->GetBorderSegmentCount(static_cast<uint32_t>(nContour)));
            for (int32_t k = pMaps->GetFirstHandicapIndex(static_cast<uint32_t>(nContour)); k >= 0;
                 k = pMaps->GetNextHandicapIndex(static_cast<uint32_t>(nContour), k))
                ++nMostShapes;
        }
        int nShapes = 0, nPoints = 0;
        while (FindPlatformObstacle(pPlatform, nContour, rcBounds, aCorridor, nPoints) != nullptr)
            Check(++nShapes <= nMostShapes);
    }

    CanTurn(s_pUnit, p, fHeading, fSweep, aObstacles);
    SPoint2D aFan[TURN_FAN_POINTS];
    const int nFan = BuildTurnFan(p, fWidth * 2.0f, fRadians, fSweep, aFan);
    Check(nFan >= 3 && nFan <= TURN_FAN_POINTS);
    const SRect2D rcFan = BoundingRectOfPoints(aFan, nFan);
    for (const SNearObstacle& record : aObstacles)
        PolygonTouchesObstacle(&record, aFan, nFan, rcFan);

    const SAvoidance advice = ComputeAvoidanceAdvice(s_pUnit, p, fLook, fHeading, nullptr, aObstacles,
                                                     pPlatform, nContour < 0 ? 0 : nContour);
    Check(advice.m_nKind >= 0 && advice.m_nKind <= 4);

    // The records hold no references of their own.
    for (SNearObstacle& record : aObstacles)
        record.m_pEntity = nullptr;
    return 0;
}
