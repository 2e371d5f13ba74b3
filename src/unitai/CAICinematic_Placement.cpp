// Where a unit stands: the height of the ground, the water or the walkable surface under it, its
// orientation on a slope, and a flyer's height over what lies below.
//
// Orientation rows are forward, left and up, as CMatrix3::SetRotationZ builds them for a heading,
// so a unit aligned to flat ground gets exactly the matrix of an upright one.

#include "unitai/CAICinematic.h"

#include "landscape/CLandscape.h"
#include "movement/FootprintTests.h"
#include "movement/PlaceTests.h"
#include "movement/Proximity.h"
#include "movement/SectorQueries.h"
#include "navigation/CEntityContourMaps.h"
#include "render/CModel.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cmath>

namespace
{
// Below this an up vector is taken as lying flat (no slope can be aligned to it).
constexpr float MIN_UP_Z = 0.0001f;
// Vectors shorter than this become zero instead of being blown up by normalising.
constexpr float MIN_VECTOR_LENGTH = 1e-12f;
constexpr float RADIANS_PER_DEGREE = 0.017453292f;

const CLandscape* GetLandscape()
{
    const CWorld* pWorld = g_pWorld;
    return pWorld != nullptr ? pWorld->m_pLandscape : nullptr;
}

float GetBaseOffset(const CEntity* pOwner)
{
    const CModel* pModel = pOwner != nullptr ? pOwner->GetCurrentModel() : nullptr;
    return pModel != nullptr ? pModel->GetBaseOffset() : 0.0f;
}

CVector3 NormalisedOrZero(const CVector3& v)
{
    const float fLength = v.Length();
    if (!(fLength >= MIN_VECTOR_LENGTH))
        return CVector3(0.0f, 0.0f, 0.0f);
    return v * (1.0f / fLength);
}

bool IsDying(const CEntity* pOwner)
{
    return pOwner != nullptr && (pOwner->m_dwEntityFlags & efDEAD) != 0;
}

// Towers and stationary guns stand on their own foundations; they never ride another's surface.
bool TakesNoWalkSurface(const CEntity* pOwner)
{
    if (pOwner == nullptr)
        return true;
    const int nClass = pOwner->GetUnitClass();
    return nClass == ucLIGHTTOWER || nClass == ucHEAVYTOWER || nClass == ucSTATIONARYARTILLERY;
}
} // namespace

void CAICinematic::SetWalkOnEntity(CEntity* pEntity, int nContour)
{
    if (pEntity != nullptr && !TakesNoWalkSurface(m_pOwner))
    {
        m_WalkOnEntity = pEntity;
        m_nWalkOnContour = nContour;
        return;
    }
    m_WalkOnEntity = nullptr;
    m_nWalkOnContour = -1;
}

void CAICinematic::LeaveWalkSurface()
{
    m_Unit.ReleaseObstacles();
    m_fGroundHeight = GetGroundHeight(SPoint2D{m_Unit.m_vPosition.x, m_Unit.m_vPosition.y});
    m_Unit.m_nAvoidSide = 0;
    m_Unit.m_nAvoidState = 0;
    m_Unit.m_bRecomputeAvoidance = 1;
    m_WalkOnEntity = nullptr;
    m_fSurfaceHeight = 0.0f;
    m_nWalkOnContour = -1;
}

void CAICinematic::ComputePlacement(const CVector3& vPoint, CVector3& vPosition, CMatrix3* pOrientation)
{
    ComputePlacementOnGround(vPoint, GetGroundHeight(SPoint2D{vPoint.x, vPoint.y}), vPosition, pOrientation);
}

void CAICinematic::ComputePlacementOnGround(const CVector3& vPoint, float fGround, CVector3& vPosition,
                                            CMatrix3* pOrientation)
{
    const SPoint2D p{vPoint.x, vPoint.y};
    const bool bDying = IsDying(m_pOwner);
    const CLandscape* pLandscape = GetLandscape();
    auto takeLandscapeNormal = [&]
    {
        m_vUp = CVector3(0.0f, 0.0f, 1.0f);
        if (pLandscape == nullptr || !pLandscape->IsLoaded())
            return;
        if (m_Values.m_nSetAtNormale != 0 || bDying)
            pLandscape->GetSmoothNormal(m_vUp, vPoint);
        else
            pLandscape->GetNormal(m_vUp, vPoint);
    };

    float fHeight = fGround;
    CEntity* pDeck = m_WalkOnEntity.Get();
    if (pDeck == nullptr)
    {
        takeLandscapeNormal();
    }
    else
    {
        bool bOnSurface = false;
        const CEntityContourMaps* pMaps = pDeck->m_pContourMaps;
        if (pMaps != nullptr && m_nWalkOnContour >= 0 &&
            static_cast<uint32_t>(m_nWalkOnContour) < pMaps->GetMapCount())
            fHeight =
                pMaps->GetContourHeight(static_cast<uint32_t>(m_nWalkOnContour), p, &bOnSurface, &m_vUp);
        if (!bOnSurface)
        {
            // Walked off the surface's edge: whatever surface now lies under the unit carries it,
            // else the ground does.
            CEntity* pHost = nullptr;
            const int nContour = FindHostContour(m_pOwner, pHost);
            SetWalkOnEntity(pHost, nContour);
            pDeck = m_WalkOnEntity.Get();
            const CEntityContourMaps* pNewMaps = pDeck != nullptr ? pDeck->m_pContourMaps : nullptr;
            if (pNewMaps == nullptr || m_nWalkOnContour < 0)
            {
                fHeight = fGround;
                takeLandscapeNormal();
            }
            else
            {
                const CVector3 vOwner = m_pOwner != nullptr ? m_pOwner->m_vOrigin : vPoint;
                fHeight = pNewMaps->GetContourHeight(static_cast<uint32_t>(m_nWalkOnContour),
                                                     SPoint2D{vOwner.x, vOwner.y}, nullptr, &m_vUp);
            }
        }
        // A surface below the ground (a sunken deck, a ramp's foot) never sinks the unit.
        if (!(fHeight >= fGround))
            fHeight = fGround;
    }
    m_vPosition.z = fHeight;

    const float fBase = GetBaseOffset(m_pOwner);
    const float fHeading = m_Unit.m_fDirection * RADIANS_PER_DEGREE;
    if ((m_Values.m_nSetAtNormale == 0 && !bDying) || std::fabs(m_vUp.z) < MIN_UP_Z)
    {
        vPosition = CVector3(vPoint.x, vPoint.y, fHeight - fBase);
        if (pOrientation != nullptr)
            pOrientation->SetRotationZ(fHeading);
        return;
    }

    // Aligned to the ground: forward is the heading's direction carried into the plane of n.
    const CVector3 n = m_vUp;
    const float c = std::cos(fHeading);
    const float s = std::sin(fHeading);
    const CVector3 vForward = NormalisedOrZero(CVector3(c, s, -(n.x * c + n.y * s) / n.z));
    CVector3 vLeft;
    CVector3 vUp;
    if (m_Values.m_nSetAtNormale == gfHORSE && !bDying)
    {
        // Pitches with the slope but never rolls: its sides stay level.
        vLeft = NormalisedOrZero(CVector3(0.0f, 0.0f, 1.0f).Cross(vForward));
        vUp = NormalisedOrZero(vForward.Cross(vLeft));
    }
    else
    {
        vLeft = NormalisedOrZero(n.Cross(vForward));
        vUp = NormalisedOrZero(n);
    }
    vPosition = CVector3(vPoint.x, vPoint.y, fHeight) - vUp * fBase;
    if (pOrientation != nullptr)
    {
        pOrientation->SetRow(0, vForward);
        pOrientation->SetRow(1, vLeft);
        pOrientation->SetRow(2, vUp);
    }
}

void CAICinematic::SetPlacement(bool bFindSurface, CVector3* pPosition, const CVector3* pDirection)
{
    if (pDirection != nullptr)
    {
        const float fAngle = std::atan2(pDirection->y, pDirection->x) * GEOM_DEGREES_PER_RADIAN;
        const float fHeading = std::isfinite(fAngle) ? NormalizeAngle(fAngle) : 0.0f;
        m_Unit.SetDirection(fHeading);
        m_fStayDirection = fHeading;
    }
    if (m_bFly == 0)
    {
        if (bFindSurface)
        {
            CEntity* pHost = nullptr;
            const int nContour = FindHostContour(m_pOwner, pHost);
            SetWalkOnEntity(pHost, nContour);
        }
        if (pPosition == nullptr)
            return;
        m_vPosition = *pPosition;
        ComputePlacement(m_vPosition, *pPosition, nullptr);
        return;
    }
    if (pPosition == nullptr)
        return;
    const SPoint2D p{pPosition->x, pPosition->y};
    float fFloor = GetGroundHeight(p);
    float fWater = 0.0f;
    if (GetWaterLevelAt(p, fWater) && fWater > fFloor)
        fFloor = fWater;
    // An unmanned flying machine stands where it was put; anything flying on its own hovers.
    const bool bGrounded = m_bHasDrivePlace != 0 && m_pDriver == nullptr;
    pPosition->z = fFloor + (bGrounded ? 0.0f : m_Values.m_fAltitude);
}

float CAICinematic::GetHeightAboveGround(float fZ, float* pPresent) const
{
    const float fUnderside = fZ - (m_pOwner != nullptr ? m_pOwner->m_fOriginHeight : 0.0f);
    const SPoint2D p{m_vPosition.x, m_vPosition.y};

    float fBelow = GetGroundHeight(p);
    if (m_pOwner != nullptr && IsRoundEntity(*m_pOwner))
    {
        fBelow = GetMaxGroundHeightInDisc(p.x, p.y, m_pOwner->GetRadius());
    }
    else if (m_pOwner != nullptr && m_pOwner->GetFootprint().GetPolygonCount() > 0)
    {
        const SEntityFootprint& footprint = m_pOwner->GetFootprint();
        fBelow = -1e20f;
        for (int i = 0; i < footprint.GetPolygonCount(); ++i)
            fBelow = std::max(fBelow, MaxGroundHeightInPolygon(footprint.aPolygons[i], footprint.aCounts[i]));
    }
    float fWater = 0.0f;
    if (GetWaterLevelAt(p, fWater) && fWater >= fBelow)
        fBelow = fWater;
    if (pPresent != nullptr)
        *pPresent = fUnderside - fBelow;

    float fHighest = fBelow;
    if (m_Unit.m_fVelocity > 0.0f)
    {
        int nCount = 0;
        const SPoint2D* pQuad = m_Unit.GetStepQuad(nCount);
        float fAhead = pQuad != nullptr && nCount > 0 ? MaxGroundHeightInPolygon(pQuad, nCount) : fBelow;
        float fAheadWater = 0.0f;
        if (pQuad != nullptr && nCount > 0 && GetMaxWaterLevel(pQuad, nCount, fAheadWater) &&
            fAheadWater > fAhead)
            fAhead = fAheadWater;
        fHighest = std::max(fHighest, fAhead);
    }
    return fUnderside - fHighest;
}

CVector3 CAICinematic::GetGroundContactPoint(const CVector3& vPoint) const
{
    const float fBase = GetBaseOffset(m_pOwner);
    // The model's up axis, the orientation's third row, read in place: every sub-step comes here.
    const float fAxisX = m_pOwner != nullptr ? m_pOwner->m_mOrientation.m20 : 0.0f;
    const float fAxisY = m_pOwner != nullptr ? m_pOwner->m_mOrientation.m21 : 0.0f;
    const SPoint2D p{vPoint.x - fAxisX * fBase, vPoint.y - fAxisY * fBase};
    return CVector3(p.x, p.y, GetGroundHeight(p));
}

float CAICinematic::GetClimbSpeed() const
{
    const float fTop = m_nGearCount >= 2 ? GetMaxSpeed() : 0.0f;
    return m_Values.m_fFlyClimb + fTop / 3.0f;
}
