/*
 * Chooses the axis for a torch's objects and reports where an object component would start. Both
 * work through g_pCurrentFireComponent: the axis is read from the settings it points to, and the
 * placement query redirects it for one call.
 */
#include "effects/CTorch.h"

#include "core/CMatrix3.h"
#include "effects/CFireComponentRuntime.h"
#include "effects/CFireSetting.h"
#include "effects/CObjectFX.h"
#include "effects/CParticleSystemSetting.h"
#include "landscape/CLandscape.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <cmath>

CVector3 CTorch::GetObjectAxis() const
{
    const CFireComponentSetting* pComponent = g_pCurrentFireComponent;
    if (pComponent != nullptr && pComponent->GetType() == fctSYSTEM &&
        static_cast<const CParticleSystemSetting*>(pComponent)->m_bAimToTarget)
    {
        const CVector3 v = GetTargetPoint() - m_vPosition;
        const float fLengthSquared = v.x * v.x + v.y * v.y + v.z * v.z;
        // A target closer than 1e-6 (1e-12 squared) gives a zero vector, which avoids dividing by
        // almost nothing.
        const CVector3 vUnit =
            fLengthSquared < 1e-12f ? CVector3(0.0f, 0.0f, 0.0f) : v * (1.0f / std::sqrt(fLengthSquared));
        return PerpendicularVector(vUnit);
    }
    const int nNormal = pComponent != nullptr ? pComponent->m_nVerticalNormal : 0;
    if (nNormal == 0)
        return m_vUp;
    if (nNormal == 2)
    {
        // Without a world or landscape the normal stays straight up.
        CVector3 n(0.0f, 0.0f, 1.0f);
        if (g_pWorld != nullptr && g_pWorld->m_pLandscape != nullptr)
            g_pWorld->m_pLandscape->GetSmoothNormal(n, CVector3(m_vPosition.x, m_vPosition.y, 0.0f));
        return PerpendicularVector(n);
    }
    return CVector3(1.0f, 0.0f, 0.0f);
}

bool CTorch::GetObjectPlacement(int nComponent, CVector3& vPosition, CMatrix3& mOrientation)
{
    for (CFireComponentRuntime* p = m_apRuntimes[rlOBJECT]; p != nullptr; p = p->m_pNext)
    {
        // The index is checked before GetComponent uses it; when nothing matches, both outputs
        // stay untouched.
        if (p->m_nComponent != nComponent || m_pSetting == nullptr || nComponent < 0 ||
            nComponent >= m_pSetting->GetComponentCount())
            continue;
        CFireComponentSetting* pKept = g_pCurrentFireComponent;
        g_pCurrentFireComponent = m_pSetting->GetComponent(nComponent);
        static_cast<CObjectFX*>(p)->GetStartPlacement(vPosition, mOrientation);
        // The old component is put back so that a query made during another component's work does
        // not disturb it.
        g_pCurrentFireComponent = pKept;
        return true;
    }
    return false;
}
