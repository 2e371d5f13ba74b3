#include "world/CThingPlacement.h"

#include "core/CBinaryFile.h"
#include "core/CMatrix3.h"
#include "core/CTextTreeNode.h"
#include "landscape/CLandscape.h"
#include "things/CThing.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float RAY_LENGTH = 500.0f;
// A ground hit whose normal faces the entity's up axis less than this is the underside of an
// overhang, not ground the entity could stand on.
constexpr float MIN_GROUND_FACING = -0.1f;

CVector3 Normalized(CVector3 v)
{
    v.Normalize(); // the zero vector for a (nearly) zero length
    return v;
}

CVector3 GroundNormal(const CLandscape& landscape, bool bNorm, float fX, float fY)
{
    CVector3 n(0.0f, 0.0f, 1.0f);
    if (bNorm)
        landscape.GetSmoothNormal(n, CVector3(fX, fY, 0.0f));
    return n;
}

// The entity's position less its ground position; mFrame gets its present orientation,
// orthonormalized.
CVector3 CentreOffset(CWorldHost& host, CThing* pEntity, CMatrix3& mFrame)
{
    mFrame = pEntity->m_mOrientation;
    mFrame.Orthonormalize();
    return pEntity->m_vPosition - host.GetEntityGroundPosition(pEntity);
}
} // namespace

CThingPlacement::CThingPlacement()
    : m_fX(0.0f), m_fY(0.0f), m_bNorm(0), m_fPhi(0.0f), m_fPsi(0.0f), m_fAlt(0.0f), m_fHead(0.0f)
{
}

CThingPlacement::~CThingPlacement() = default;

bool CThingPlacement::SaveLoad(CBinaryFile& file, bool bSave)
{
    return file.SaveLoadValue(m_fX, bSave) && file.SaveLoadValue(m_fY, bSave) &&
           file.SaveLoadInt(m_bNorm, bSave) && file.SaveLoadValue(m_fPhi, bSave) &&
           file.SaveLoadValue(m_fPsi, bSave) && file.SaveLoadValue(m_fAlt, bSave) &&
           file.SaveLoadValue(m_fHead, bSave);
}

void CThingPlacement::ReadText(const CTextTreeNode& node)
{
    m_fX = node.GetFloat("X", 0, 0.0f);
    m_fY = node.GetFloat("Y", 0, 0.0f);
    m_fAlt = node.GetFloat("Alt", 0, 0.0f);
    m_fHead = node.GetFloat("Head", 0, 0.0f);
    m_bNorm = node.GetBool("Norm", 0, false) ? 1 : 0;
    m_fPhi = node.GetFloat("Phi", 0, 0.0f);
    m_fPsi = node.GetFloat("Psi", 0, 0.0f);
}

void CThingPlacement::Apply(CWorld& world, CThing* pEntity, float fOffsetX, float fOffsetY) const
{
    if (pEntity == nullptr || world.m_pLandscape == nullptr)
        return;
    const CLandscape& landscape = *world.m_pLandscape;
    CWorldHost& host = *world.GetHost();

    const CVector3 p(m_fX + fOffsetX, m_fY + fOffsetY, 0.0f);
    // The tilt direction laid into the plane of the ground (or the horizontal plane).
    const CVector3 n0 = GroundNormal(landscape, m_bNorm != 0, p.x, p.y);
    const CVector3 a = Normalized(CVector3(std::cos(m_fPhi), std::sin(m_fPhi), 0.0f));
    const CVector3 b = Normalized(n0.Cross(a));
    CMatrix3 mGround;
    mGround.SetRow(0, Normalized(b.Cross(n0)));
    mGround.SetRow(1, b);
    mGround.SetRow(2, n0);
    mGround.Orthonormalize();
    const CVector3 c = mGround.GetRow(0), n = mGround.GetRow(2);
    const CVector3 u = Normalized(n * std::cos(m_fPsi) + c * std::sin(m_fPsi));

    const float h = landscape.GetHeight(p);
    const CVector3 vBase(p.x + u.x * m_fAlt, p.y + u.y * m_fAlt, h + u.z * m_fAlt);

    CMatrix3 mPresent;
    const CVector3 d = CentreOffset(host, pEntity, mPresent);
    const CVector3 L(-d.Dot(mPresent.GetRow(0)), -d.Dot(mPresent.GetRow(1)),
                     -host.GetEntityBaseOffset(pEntity));

    const CVector3 f0 = Normalized(CVector3(-std::sin(m_fHead), std::cos(m_fHead), 0.0f));
    const CVector3 s = Normalized(f0.Cross(u));
    CMatrix3 mOrientation;
    mOrientation.SetRow(0, s);
    mOrientation.SetRow(1, Normalized(u.Cross(s)));
    mOrientation.SetRow(2, u);
    mOrientation.Orthonormalize();

    const CVector3 vPosition =
        vBase + mOrientation.GetRow(0) * L.x + mOrientation.GetRow(1) * L.y + mOrientation.GetRow(2) * L.z;
    host.ApplyEntityPlacement(pEntity, vPosition, mOrientation);
    if (m_bNorm)
        pEntity->m_dwFlags |= tfGROUND_NORMAL;
    else
        pEntity->m_dwFlags &= ~static_cast<uint32_t>(tfGROUND_NORMAL);
}

void CThingPlacement::FromEntity(CWorld& world, CThing* pEntity)
{
    if (pEntity == nullptr || world.m_pLandscape == nullptr)
        return;
    const CLandscape& landscape = *world.m_pLandscape;
    CWorldHost& host = *world.GetHost();

    const CVector3 u = Normalized(pEntity->m_mOrientation.GetRow(2));
    CMatrix3 mFrame;
    const CVector3 d = CentreOffset(host, pEntity, mFrame);
    const CVector3 vBase =
        pEntity->m_vPosition + u * (host.GetEntityBaseOffset(pEntity) - d.Dot(mFrame.GetRow(2)));

    // The ground point: the nearer of the ground hits along the up axis, above or below the base.
    CVector3 vGround(vBase.x, vBase.y, 0.0f);
    float fBest = INFINITY;
    float t = 0.0f;
    CVector3 vNormal;
    if (landscape.IntersectRay(vBase, vBase + u * RAY_LENGTH, t, &vNormal) &&
        vNormal.Dot(u) > MIN_GROUND_FACING)
    {
        fBest = std::fabs(t);
        vGround = vBase + u * (RAY_LENGTH * t);
    }
    if (landscape.IntersectRay(vBase, vBase - u * RAY_LENGTH, t, &vNormal) && std::fabs(t) < fBest &&
        vNormal.Dot(u) > MIN_GROUND_FACING)
        vGround = vBase - u * (RAY_LENGTH * t);

    m_fX = vGround.x;
    m_fY = vGround.y;
    const CVector3 vOnGround(vGround.x, vGround.y, landscape.GetHeight(vGround));
    m_fAlt = (vBase - vOnGround).Dot(u);
    const CVector3 vRow0 = mFrame.GetRow(0);
    m_fHead = std::atan2(vRow0.y, vRow0.x);
    m_bNorm = (pEntity->m_dwFlags & tfGROUND_NORMAL) != 0 ? 1 : 0;
    const CVector3 n = GroundNormal(landscape, m_bNorm != 0, m_fX, m_fY);
    const CVector3 nu = n.Cross(u);
    m_fPhi = std::atan2(-nu.x, nu.y);
    m_fPsi = std::acos(std::clamp(n.Dot(u), -1.0f, 1.0f));
}
