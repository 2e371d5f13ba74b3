/*
 * Holds a counted caster for a projected shadow, carries that reference through saving, loading
 * and teardown, and queues the shadow with the model manager when it is rendered while enabled.
 */
#include "render/CEntityShadow.h"

#include "render/CModelManager.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "things/WorldLinks.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

namespace
{
constexpr uint32_t DEBUG_BOX_COLOR = 0xFF00FFFF;
}

CEntityShadow::CEntityShadow()
    : m_bEnabled(0), m_pLight(nullptr), m_fSphereRadius(0.0f), m_fIntensity(0.0f), m_nLevel(0), m_bSmall(0),
      m_pCaster(nullptr)
{
    m_dwClassBits |= cbENTITY_SHADOW;
}

CEntityShadow::~CEntityShadow()
{
    SetCaster(nullptr);
}

void CEntityShadow::SetCaster(CThing* pCaster)
{
    // Counting the new caster before releasing the old one keeps the object alive when both are
    // the same and the shadow holds its last reference.
    if (pCaster != nullptr)
        pCaster->AddRef();
    CThing* pOld = m_pCaster;
    m_pCaster = pCaster;
    if (pOld != nullptr)
        pOld->Release();
}

bool CEntityShadow::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (!CThing::SaveLoad(file, bSave) || g_pWorldLinks == nullptr)
        return false;
    CRefCounted* pObject = m_pCaster;
    if (!g_pWorldLinks->SaveLoadRef(pObject, file, bSave))
        return false;
    if (bSave)
        return true;
    // The reference arrives with one count that the shadow now holds; anything but a thing is damage.
    CThing* pCaster = dynamic_cast<CThing*>(pObject);
    if (pObject != nullptr && pCaster == nullptr)
    {
        pObject->Release();
        return false;
    }
    // The old caster goes through SetCaster, but the loaded one is stored directly: SetCaster
    // would add a second count that nothing gives back.
    SetCaster(nullptr);
    m_pCaster = pCaster;
    // Neither the light nor the sphere is read back here, so Render must do nothing until they are
    // set again.
    m_bEnabled = 0;
    return true;
}

void CEntityShadow::FreeReferences()
{
    CThing::FreeReferences();
    SetCaster(nullptr);
}

void CEntityShadow::Render()
{
    if (!m_bEnabled)
        return;
    const CWorld* pWorld = g_pWorld;
    if (pWorld != nullptr && pWorld->m_bDrawBoundVolumes && g_pD3DWrapper != nullptr)
        g_pD3DWrapper->DrawDebugOrientedBoxRecord(m_vPosition, m_mOrientation, m_vExtents, DEBUG_BOX_COLOR);
    if (g_pModelManager != nullptr)
        g_pModelManager->QueueShadow(this);
}

bool CEntityShadow::GetBonePosition(int, CVector3&, CMatrix3&)
{
    return false;
}
