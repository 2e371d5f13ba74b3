// A unit's projected shadows: one shadow thing per lit sky light, on the ground where the light's
// ray through the unit's bounding sphere meets the terrain.

#include "render/RenderServices.h"
#include "units/CCradle.h"
#include "units/CEntity.h"
#include "units/CSoul.h"

#include "units/CAIInfo.h"
#include "units/CCarPhysics.h"
#include "units/CEntityVector.h"
#include "units/IUnitBrain.h"

#include "core/CDynArray.h"
#include "render/CEntityShadow.h"
#include "render/CModel.h"
#include "render/CModelManager.h"
#include "things/CThingGrid.h"
#include "things/WorldLinks.h"

#include <cmath>

namespace
{
// How far along the light a shadow may fall from the unit.
constexpr float SHADOW_RAY_LENGTH = 50.0f;
// Below this squared horizontal length the light counts as vertical.
constexpr float VERTICAL_LIGHT = 0.0001f;

// The work list of the bounding sphere, shared by every unit and emptied after each use, so that
// an update allocates nothing once it has grown.
CDynArray<CAgent*> g_aSphereWork(32);

// The sphere around the unit and every entity riding on it (and on those, and so on).
void GetShadowSphere(CEntity* pUnit, CVector3& c, float& r)
{
    g_aSphereWork.RemoveAll();
    g_aSphereWork.Add(pUnit);
    bool bFirst = true;
    for (int i = 0; i < g_aSphereWork.GetSize(); ++i)
    {
        CAgent* pAgent = g_aSphereWork[i];
        if (!pAgent->HasAnyClassBit(cbENTITY))
            continue;
        for (CAgent* pChild : pAgent->m_aChildren)
            g_aSphereWork.Add(pChild);
        const CEntity* pEntity = static_cast<CEntity*>(pAgent);
        const CVector3 p = pEntity->m_vPosition;
        const float q = pEntity->m_vExtents.Length();
        if (bFirst)
        {
            c = p;
            r = q;
            bFirst = false;
            continue;
        }
        const float D = (p - c).Length();
        const float R = (D + q + r) * 0.5f;
        if (R > q && R > r)
        {
            if (D > 0.0f)
                c = c + (p - c) * ((R - r) / D);
            r = R;
        }
        else if (q > r)
        {
            c = p;
            r = q;
        }
    }
    g_aSphereWork.RemoveAll();
}

// The nearest ground hit of the segment as a fraction of it; false on a miss. The cast meets the
// terrain alone, so no thing filter takes part.
bool CastToGround(CThingGrid* pGrid, const CVector3& vFrom, const CVector3& vTo, float& t)
{
    return pGrid != nullptr && pGrid->RayCast(vFrom, vTo, RAY_LANDSCAPE, nullptr, &t, nullptr, nullptr);
}
} // namespace

void CEntity::DropShadow(int i)
{
    CEntityShadow* pShadow = m_apShadows[i];
    if (pShadow == nullptr)
        return;
    m_apShadows[i] = nullptr;
    pShadow->Destroy();
    pShadow->Release();
}

void CEntity::FreeReferences()
{
    SetAuthor(nullptr);
    if (m_pBrain != nullptr)
        m_pBrain->FreeReferences();
    if (m_pClientBrain != nullptr)
        m_pClientBrain->FreeReferences();
    if (m_pSoul != nullptr)
        m_pSoul->FreeReferences();
    if (m_pCradle != nullptr)
        m_pCradle->Clear();
    if (m_pPhysics != nullptr)
        m_pPhysics->FreeReferences();
    if (m_pParts != nullptr)
        m_pParts->RemoveAll();
    if (m_pAIInfo != nullptr)
        m_pAIInfo->FreeReferences();
    for (CEntityShadow*& pShadow : m_apShadows)
    {
        ReleaseRef(pShadow);
        pShadow = nullptr;
    }
    m_nParentBone = -1;
    CThing::FreeReferences();
}

void CEntity::UpdateShadows()
{
    // A unit whose type casts no dynamic shadow keeps whatever it has.
    if ((m_dwEntityFlags & efDYNAMIC_SHADOW) == 0)
        return;
    CModelManager* pManager = g_pModelManager;
    CModel* pModel = GetCurrentModel();
    // A unit riding on another has no shadow of its own: its parent's sphere covers it.
    const bool bCasts =
        pManager != nullptr && pManager->m_bDrawShadows && pModel != nullptr && m_pParent == nullptr;
    // The sphere reads the unit and everything riding on it: made at the first lit light, so a
    // scene whose lights cast no shadows never walks the riders.
    CVector3 c;
    float r = 0.0f;
    bool bSphere = false;
    CThingGrid* pGrid = GetWorldMainGrid();
    for (int i = 0; i < SHADOW_SLOTS; ++i)
    {
        const SSkyLight* pLight = bCasts ? &pManager->GetSkyLight(i) : nullptr;
        if (pLight == nullptr || !pLight->m_bEnabled)
        {
            DropShadow(i);
            continue;
        }
        if (!bSphere)
        {
            GetShadowSphere(this, c, r);
            bSphere = true;
        }
        const CVector3 d = pLight->m_vDirection;
        float t = 0.0f;
        if (!CastToGround(pGrid, c, c + d * SHADOW_RAY_LENGTH, t))
        {
            DropShadow(i);
            continue;
        }
        const CVector3 h = c + d * (SHADOW_RAY_LENGTH * t);
        float dx = d.x, dy = d.y;
        if (dx * dx + dy * dy < VERTICAL_LIGHT)
            dx = 1.0f;
        const float fHorizontal = std::sqrt(dx * dx + dy * dy);
        const float ux = dx / fHorizontal, uy = dy / fHorizontal;
        // Rows: along the light in the plane, across it, and up.
        CMatrix3 mOrientation;
        mOrientation.m00 = ux, mOrientation.m01 = uy, mOrientation.m02 = 0.0f;
        mOrientation.m10 = -uy, mOrientation.m11 = ux, mOrientation.m12 = 0.0f;
        mOrientation.m20 = 0.0f, mOrientation.m21 = 0.0f, mOrientation.m22 = 1.0f;
        // An enabled light stands well above the horizon, so d.z is clearly negative.
        const float L = -r / d.z;
        const CVector3 vExtents(L, r, L);

        // A shadow that falls far from the unit fades out when the ground right under the unit is
        // near: the unit stands on it, and the light comes in flat.
        float f = 1.0f;
        const float fAway = std::sqrt((h.x - c.x) * (h.x - c.x) + (h.y - c.y) * (h.y - c.y));
        if (fAway > L)
        {
            float tDown = 0.0f;
            if (CastToGround(pGrid, c, c - CVector3(0.0f, 0.0f, r), tDown))
            {
                f = (2.0f * L - fAway) / L;
                if (f <= 0.0f)
                {
                    DropShadow(i);
                    continue;
                }
            }
        }
        const float I = pModel->GetMeshSetBlend() * f * (1.0f - t);

        CEntityShadow* pShadow = m_apShadows[i];
        if (pShadow != nullptr && !pShadow->m_bEnabled)
        {
            // Loaded from a saved game: its place, flags, attachment and scheduling came back, the
            // light and the intensity did not. Taken up again rather than made anew, so the loaded
            // world keeps the same things in the same order as the saved one.
            pShadow->m_bEnabled = 1;
            pShadow->SetCaster(this);
            pShadow->m_pLight = pLight;
            pShadow->m_fIntensity = I;
        }
        if (pShadow == nullptr)
        {
            pShadow = new CEntityShadow;
            pShadow->AddRef();
            m_apShadows[i] = pShadow;
            // Paused before it is added: a shadow takes no relight phase from the generator.
            pShadow->SetLightingPaused(true);
            pShadow->AddToWorld(h, mOrientation, vExtents, false);
            pShadow->m_bEnabled = 1;
            pShadow->SetCaster(this);
            pShadow->m_pLight = pLight;
            pShadow->m_fIntensity = I;
            pShadow->AttachTo(this);
        }
        else
        {
            if (pGrid != nullptr)
                pGrid->MoveThing(pShadow, &h, &mOrientation, &vExtents);
            // A tenth of the way per update: the ray's hit jumping across a ridge does not flicker.
            pShadow->m_fIntensity = 0.9f * pShadow->m_fIntensity + 0.1f * I;
        }
        pShadow->m_vSphereCentre = c;
        pShadow->m_fSphereRadius = r;
    }
}
