#include "units/CEntity.h"

#include "render/CModel.h"
#include "things/CThingRegistry.h"
#include "units/CUnitDescriptionManager.h"
#include "units/EntitySpawn.h"
#include "units/SUnitDescription.h"
#include "world/CGameTables.h"

#include <algorithm>
#include <cmath>

namespace
{
// The height above and below the wall's top within which the wall model is looked for.
constexpr float TOP_SEARCH = 10.0f;
// The foot is looked for at twenty steps along the ladder's length.
constexpr int FOOT_STEPS = 20;
constexpr float FOOT_STEP = 0.05f;
constexpr float PI = 3.14159265f;

const SLadderDescription* FindLadder(int nType)
{
    const CUnitDescriptionManager* pDescriptions = g_GameTables.m_pUnitDescriptions;
    const SUnitDescription* pDescription =
        pDescriptions != nullptr ? pDescriptions->GetDescription(nType) : nullptr;
    return pDescription != nullptr ? pDescription->m_pLadder.get() : nullptr;
}

CVector3 Normalized(CVector3 v)
{
    const float fLengthSquared = v.LengthSquared();
    if (fLengthSquared <= 1e-12f)
        return CVector3(0.0f, 0.0f, 0.0f);
    const float fLength = std::sqrt(fLengthSquared);
    return CVector3(v.x / fLength, v.y / fLength, v.z / fLength);
}

// Rows (cos a, sin a, 0), (-sin a, cos a, 0), (0, 0, 1).
CMatrix3 RotationAboutZ(float fAngle)
{
    const float c = std::cos(fAngle);
    const float s = std::sin(fAngle);
    CMatrix3 m;
    m.SetRow(0, CVector3(c, s, 0.0f));
    m.SetRow(1, CVector3(-s, c, 0.0f));
    m.SetRow(2, CVector3(0.0f, 0.0f, 1.0f));
    return m;
}

// Rows (cos a, 0, -sin a), (0, 1, 0), (sin a, 0, cos a).
CMatrix3 RotationAboutY(float fAngle)
{
    const float c = std::cos(fAngle);
    const float s = std::sin(fAngle);
    CMatrix3 m;
    m.SetRow(0, CVector3(c, 0.0f, -s));
    m.SetRow(1, CVector3(0.0f, 1.0f, 0.0f));
    m.SetRow(2, CVector3(s, 0.0f, c));
    return m;
}
} // namespace

int CEntity::GetLadderSide(float fX, float fY) const
{
    const CVector3 vAcross = m_mOrientation.GetRow(1);
    return vAcross.x * (fX - m_vPosition.x) + vAcross.y * (fY - m_vPosition.y) > 0.0f ? 1 : 0;
}

bool CEntity::GetLadderPlacement(int nLadderType, float fOffset, int nSide, CVector3& vPosition,
                                 CMatrix3& mOrientation)
{
    const SLadderDescription* pLadder = FindLadder(nLadderType);
    if (pLadder == nullptr)
        return false;

    // 1. The top point on the wall: where the model's top is hit near m_fTopZ.
    const CVector3 vAlong = m_mOrientation.GetRow(0);
    CVector3 vTop(m_vPosition.x + fOffset * vAlong.x, m_vPosition.y + fOffset * vAlong.y, m_fTopZ);
    if (CModel* pModel = GetCurrentModel())
    {
        float fFraction = 2.0f;
        const CVector3 vStart(vTop.x, vTop.y, vTop.z + TOP_SEARCH);
        const CVector3 vEnd(vTop.x, vTop.y, vTop.z - TOP_SEARCH);
        if (pModel->IntersectSegment(vStart, vEnd, 0, &fFraction, nullptr, nullptr) && fFraction <= 1.0f)
            vTop.z = m_fTopZ + TOP_SEARCH - 2.0f * TOP_SEARCH * fFraction;
    }

    // 2. and 3. The ladder faces the wall from the chosen side.
    CMatrix3 mBase;
    Matrix3Multiply(mBase, m_mOrientation, RotationAboutZ(nSide == 1 ? 1.5f * PI : 0.5f * PI));
    const CVector3 vFirst = mBase.GetRow(0);
    const CVector3 vOut = Normalized(CVector3(vFirst.x, vFirst.y, 0.0f));

    // 4. The foot: the ground point whose distance from the top best matches the ladder's length.
    const float fDx = pLadder->m_vTop.x - pLadder->m_vBottom.x;
    const float fDz = pLadder->m_vTop.z - pLadder->m_vBottom.z;
    const float fLength = std::sqrt(fDx * fDx + fDz * fDz);
    CVector3 vFoot(0.0f, 0.0f, 0.0f);
    if (fLength > 0.0f)
    {
        float fBest = 1e20f;
        for (int i = 0; i < FOOT_STEPS; ++i)
        {
            const float fDistance = fLength * FOOT_STEP * float(i);
            CVector3 vCandidate(vTop.x - fDistance * vOut.x, vTop.y - fDistance * vOut.y, 0.0f);
            vCandidate = OnGround(vCandidate);
            const float fError = std::fabs((vTop - vCandidate).Length() - fLength);
            if (fError < fBest)
            {
                fBest = fError;
                vFoot = vCandidate;
            }
        }
    }

    // 5. The tilt that leans the ladder's axis from the foot to the top.
    const CVector3 vAxis = Normalized(pLadder->m_vTop - pLadder->m_vBottom) * mBase;
    const CVector3 vWanted = Normalized(vTop - vFoot);
    float fAngle = std::acos(std::clamp(vAxis.Dot(vWanted), -1.0f, 1.0f));
    if (vWanted.z > vAxis.z)
        fAngle = -fAngle;
    Matrix3Multiply(mOrientation, RotationAboutY(fAngle), mBase);

    // 6. The ladder's top point lands on the wall's.
    vPosition = vTop - pLadder->m_vTop * mOrientation;
    return true;
}

bool CEntity::GetLadderPlaces(int nLadderType, float fX, float fY, float fSpacing,
                              std::vector<SPoint2D>& aPlaces)
{
    aPlaces.clear();
    const SLadderDescription* pLadder = FindLadder(nLadderType);
    if (pLadder == nullptr)
        return false;
    const int nSide = GetLadderSide(fX, fY);
    const float fStep = fSpacing + pLadder->m_fWidth;
    // A step that does not advance would list the middle for ever.
    if (!(fStep > 0.0f))
        return false;
    const float fLimit = m_vExtents.x - fStep / 2.0f;
    CVector3 vPosition;
    CMatrix3 mOrientation;
    // Offsets 0, -e, +e, -2e, +2e, ...: counted, so that the offsets do not drift with the sum.
    for (int n = 0; float(n) * fStep < fLimit; ++n)
    {
        const float fAlong = float(n) * fStep;
        const float afOffsets[2] = {-fAlong, fAlong};
        for (int k = n == 0 ? 1 : 0; k < 2; ++k)
        {
            if (!GetLadderPlacement(nLadderType, afOffsets[k], nSide, vPosition, mOrientation))
                return false;
            aPlaces.push_back(SPoint2D{vPosition.x, vPosition.y});
        }
    }
    return true;
}

CEntity* CEntity::SpawnLadder(int nLadderType, float fX, float fY, int nOwner)
{
    const CVector3 vAlong = m_mOrientation.GetRow(0);
    const float fOffset = vAlong.x * (fX - m_vPosition.x) + vAlong.y * (fY - m_vPosition.y);
    CVector3 vPosition;
    CMatrix3 mOrientation;
    if (!GetLadderPlacement(nLadderType, fOffset, GetLadderSide(fX, fY), vPosition, mOrientation))
        return nullptr;
    CThingRegistry* pRegistry = g_GameTables.m_pThingRegistry;
    const uint32_t dwId = pRegistry != nullptr ? pRegistry->NewId() : 0;
    CEntity* pLadder = SpawnEntity(nLadderType, dwId, vPosition, mOrientation, nOwner, false, false, false,
                                   false, false, false);
    if (pLadder == nullptr)
        return nullptr;
    CModel* pModel = pLadder->GetCurrentModel();
    if (pModel != nullptr && pModel->HasAnimation(ANIMATION_SET_LADDER))
    {
        pModel->PlayAnimation(ANIMATION_SET_LADDER, 0.0f, 1.0f, CModel::pfONCE);
        pModel->SetAnimationWeight(ANIMATION_SET_LADDER, 1.0f);
    }
    return pLadder;
}
