#include "units/CEntity.h"

#include "render/CModel.h"
#include "units/SUnitDescription.h"

#include <cmath>
#include <cstring>

namespace
{
// A model's footprint block: u32 polygon count; per polygon u32 byte size of the rest of its record
// (4 + 8 x points), u32 point count, the points as two floats. The mesh reader has checked that the
// records fit the block; the walk below still stops at the first one that does not.
constexpr int MAX_FOOTPRINT_POLYGONS = 64;
constexpr uint32_t MAX_FOOTPRINT_POINTS = 4096;

uint32_t ReadWord(const uint8_t* p)
{
    uint32_t dwValue;
    std::memcpy(&dwValue, p, sizeof(dwValue));
    return dwValue;
}

float ReadFloat(const uint8_t* p)
{
    float fValue;
    std::memcpy(&fValue, p, sizeof(fValue));
    return fValue;
}
} // namespace

bool CEntity::IsPermanentObstacle() const
{
    // A gate opens; a type outside the navigation maps blocks nothing for good.
    const SUnitDescription* pDescription = GetDescription();
    return pDescription != nullptr && pDescription->m_bAISetIntoMap != 0 &&
           !(pDescription->m_fGateWide > 0.0f);
}

int CEntity::BuildPlacedFootprint(CDynArray<float>& aPoints, CDynArray<int32_t>& aCounts) const
{
    aPoints.RemoveAll();
    aCounts.RemoveAll();
    const CModel* pModel = GetCurrentModel();
    int nSize = 0;
    const uint8_t* pData = pModel != nullptr ? pModel->GetFootprintData(nSize) : nullptr;
    if (pData == nullptr || nSize < 4)
        return 0;
    // Turned by the heading (the forward row's x and y, normalised) and moved to the origin.
    const CVector3 vForward = m_mOrientation.GetRow(0);
    float fC = vForward.x, fS = vForward.y;
    const float fLength = std::sqrt(fC * fC + fS * fS);
    if (fLength > 1e-6f)
        fC /= fLength, fS /= fLength;
    else
        fC = 0.0f, fS = 0.0f;
    const uint32_t dwPolygons = ReadWord(pData);
    size_t nAt = 4;
    for (uint32_t i = 0; i < dwPolygons && aCounts.GetSize() < MAX_FOOTPRINT_POLYGONS; ++i)
    {
        if (nAt + 8 > size_t(nSize))
            break;
        const uint32_t dwBytes = ReadWord(pData + nAt);
        const uint32_t dwPoints = ReadWord(pData + nAt + 4);
        if (dwPoints > MAX_FOOTPRINT_POINTS || dwBytes != 4 + 8 * dwPoints ||
            nAt + 4 + dwBytes > size_t(nSize))
            break;
        const uint8_t* pPoint = pData + nAt + 8;
        for (uint32_t k = 0; k < dwPoints; ++k, pPoint += 8)
        {
            const float fX = ReadFloat(pPoint), fY = ReadFloat(pPoint + 4);
            aPoints.Add(fC * fX - fS * fY + m_vOrigin.x);
            aPoints.Add(fC * fY + fS * fX + m_vOrigin.y);
        }
        aCounts.Add(static_cast<int32_t>(dwPoints));
        nAt += 4 + dwBytes;
    }
    return aCounts.GetSize();
}
