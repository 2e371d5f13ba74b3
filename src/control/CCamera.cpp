#include "control/CCamera.h"

#include "core/CBinaryFile.h"
#include "core/CSettings.h"
#include "world/CThing.h"
#include "world/WorldLinks.h"

#include <cmath>

namespace
{
constexpr float DEGREE = 0.017453292f;

// The start view when the settings name none.
constexpr CVector3 DEFAULT_EYE(623.0f, 1622.0f, 181.0f);
constexpr CVector3 DEFAULT_TARGET(635.0f, 1486.0f, 165.0f);

CVector3 Normalised(CVector3 v)
{
    v.Normalize();
    return v;
}
} // namespace

CCamera::CCamera()
    : m_vEye(0.0f, 0.0f, 0.0f), m_vUp(0.0f, 0.0f, 1.0f), m_fAngleY(0.0f), m_fAngleZ(0.0f), m_fZoom(1.0f),
      m_pBoundThing(nullptr), m_nUpdates(0)
{
    LookAt(CVector3(100.0f, 0.0f, 0.0f), CVector3(0.0f, 0.0f, 0.0f), CVector3(0.0f, 0.0f, 1.0f), true);
}

CCamera::~CCamera()
{
    ReleaseWorldObjects();
}

void CCamera::Init(CSettings* pSettings)
{
    const CVector3 vEye =
        pSettings != nullptr ? pSettings->GetVector("Debug/Camera/Position", DEFAULT_EYE) : DEFAULT_EYE;
    const CVector3 vTarget =
        pSettings != nullptr ? pSettings->GetVector("Debug/Camera/Target", DEFAULT_TARGET) : DEFAULT_TARGET;
    LookAt(vEye, vTarget, m_vUp, true);
}

void CCamera::LookAt(const CVector3& vEye, const CVector3& vTarget, const CVector3& vUp, bool bDeriveAngles)
{
    const CVector3 vForward = Normalised(vTarget - vEye);
    const CVector3 vLeft = Normalised(vUp.Cross(vForward));
    const CVector3 vNewUp = Normalised(vForward.Cross(vLeft));
    m_mBasis.SetRow(0, vForward);
    m_mBasis.SetRow(1, vLeft);
    m_mBasis.SetRow(2, vNewUp);
    if (bDeriveAngles)
    {
        const CVector3 vAngles = m_mBasis.GetAngles();
        m_fAngleY = vAngles.y;
        m_fAngleZ = vAngles.z;
    }
    m_vUp = vUp;
    m_vEye = vEye;
}

void CCamera::Reset()
{
    ResetState();
}

void CCamera::GetDebugText() {}

void CCamera::BindToThing(CThing* pThing, bool)
{
    if (pThing == m_pBoundThing)
        return;
    // The new thing first: releasing the old one may delete it, and the two may be related.
    AddRefTo(pThing);
    ReleaseWorldObjects();
    m_pBoundThing = pThing;
    m_Binding = SCameraBinding();
}

CThing* CCamera::GetBoundThing()
{
    if (m_pBoundThing != nullptr && m_pBoundThing->IsRemoved())
        ReleaseWorldObjects();
    return m_pBoundThing;
}

void CCamera::Update()
{
    ++m_nUpdates;
    if (GetBoundThing() != nullptr)
        UpdateBound();
}

void CCamera::UpdateBound()
{
    CVector3 vPosition;
    CMatrix3 mOrientation;
    if (!m_pBoundThing->GetBonePosition(0, vPosition, mOrientation))
        vPosition = m_pBoundThing->m_vPosition;
    const CVector3 vHeading(1.0f, 0.0f, 0.0f);
    const CVector3 vTarget = vPosition + m_Binding.m_vTargetOffset;

    // The eye stands behind the heading, turned by the binding's yaw and raised by its pitch.
    CMatrix3 mYaw;
    mYaw.SetRotationZ(m_Binding.m_fYaw);
    const CVector3 g = (vHeading * -1.0f) * mYaw;
    const float l = std::sqrt(g.x * g.x + g.y * g.y);
    const float e0 = l > 0.0f ? std::atan(g.z / l) : 0.0f;
    float fElevation = e0 + m_Binding.m_fPitch;
    fElevation = std::fmax(fElevation, m_Binding.m_fTilt - 20.0f * DEGREE);
    fElevation = std::fmin(fElevation, m_Binding.m_fTilt + 89.0f * DEGREE);
    const CVector3 u = Normalised(CVector3(g.x, g.y, std::tan(fElevation) * l));
    const CVector3 w = Normalised(CVector3(g.x, g.y, std::tan(fElevation - m_Binding.m_fTilt) * l));
    const float fDistance = m_Binding.m_fDistance;
    const CVector3 vEye = vTarget + u * fDistance;

    CVector3 vUp = Normalised((w * -fDistance).Cross(CVector3(w.y, -w.x, 0.0f)));
    if (vUp.z < 0.0f)
        vUp = vUp * -1.0f;
    LookAt(vEye, vEye - w * fDistance, vUp, false);
}

void CCamera::ReleaseWorldObjects()
{
    CThing* pThing = m_pBoundThing;
    m_pBoundThing = nullptr;
    ReleaseRef(pThing);
}

void CCamera::ResetState()
{
    ReleaseWorldObjects();
}

bool CCamera::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (!bSave)
        ReleaseWorldObjects();
    if (!file.SaveLoadMarker("CCameraStart", bSave) || !file.SaveLoadValue(m_vEye, bSave) ||
        !file.SaveLoadValue(m_mBasis, bSave) || !file.SaveLoadValue(m_vUp, bSave) ||
        !file.SaveLoadValue(m_fAngleY, bSave) || !file.SaveLoadValue(m_fAngleZ, bSave))
        return false;
    SCameraBinding& b = m_Binding;
    if (!file.SaveLoadValue(b.m_vTargetOffset, bSave) || !file.SaveLoadValue(b.m_vPivotOffset, bSave) ||
        !file.SaveLoadValue(b.m_fDistance, bSave) || !file.SaveLoadValue(b.m_fMinDistance, bSave) ||
        !file.SaveLoadValue(b.m_fMaxDistance, bSave) || !file.SaveLoadValue(b.m_fPitch, bSave) ||
        !file.SaveLoadValue(b.m_fYaw, bSave) || !file.SaveLoadValue(b.m_fTilt, bSave) ||
        !file.SaveLoadValue(b.m_bFollowHeading, bSave) || !file.SaveLoadValue(m_fZoom, bSave))
        return false;
    CRefCounted* pBound = m_pBoundThing;
    if (g_WorldLinks.pfnSaveLoadRef == nullptr || !g_WorldLinks.pfnSaveLoadRef(pBound, file, bSave))
        return false;
    if (!bSave && pBound != nullptr)
    {
        // The loaded reference is the one the member holds; anything but a thing is damage.
        m_pBoundThing = dynamic_cast<CThing*>(pBound);
        if (m_pBoundThing == nullptr)
        {
            pBound->Release();
            return false;
        }
    }
    return file.SaveLoadMarker("CCameraEnd", bSave);
}
