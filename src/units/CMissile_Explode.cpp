// The missile's end: the explosion effect, the direct hit and the splash.

#include "units/CMissile.h"

#include "core/CDynArray.h"
#include "core/Random.h"
#include "core/SBoundingBox.h"
#include "effects/CFireManager.h"
#include "render/CModel.h"
#include "things/CThingGrid.h"
#include "things/CThingQuery.h"
#include "things/CThingRegistry.h"
#include "units/SUnitDescription.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

namespace
{
// The things one splash reaches, each held. Every explosion reuses the one list (main thread):
// the query must end before any damage runs, since damage may query the world itself.
CDynArray<CEntity*>& SplashList()
{
    static CDynArray<CEntity*> s_aList(64);
    return s_aList;
}

// A part whose hits go to the thing it is attached to takes none of its own.
bool PassesDamageOn(const CEntity& entity)
{
    const SUnitDescription* pDescription = entity.GetDescription();
    return pDescription != nullptr && pDescription->m_bAITransmitDamage != 0 && entity.m_pParent != nullptr;
}

// A charge held by an entity that may not fall below its minimum hit points is never set off.
bool IsHeldByMinHPCarrier(const CEntity& missile)
{
    const CAgent* pParent = missile.m_pParent;
    return pParent != nullptr && pParent->HasAnyClassBit(cbENTITY) &&
           (static_cast<const CEntity*>(pParent)->m_dwEntityFlags & efMIN_HP_LIMIT) != 0;
}
} // namespace

void CMissile::Explode(bool bEndOfLife)
{
    const int32_t nEffect = m_pMissileDesc == nullptr ? -1
                                                      : (bEndOfLife ? m_pMissileDesc->m_nEndOfLifeEffect
                                                                    : m_pMissileDesc->m_nExplosionEffect);
    CWorld* pWorld = g_pWorld;
    CFireManager* pFires = pWorld != nullptr ? pWorld->m_pFireManager : nullptr;
    if (nEffect >= 0 && pFires != nullptr)
    {
        CThingRegistry* pRegistry = g_GameTables.m_pThingRegistry;
        const CVector3 vTargetPoint = m_vOrigin + m_vHitNormal;
        pFires->CreateFire(nEffect, pRegistry != nullptr ? pRegistry->NewId() : 0, m_vOrigin, m_vHitNormal,
                           PerpendicularVector(m_vHitNormal), nullptr, &vTargetPoint, m_pAuthor,
                           m_fEffectParameter, m_fDamage, m_fSplashRadius, 0, 0, nullptr);
    }
    if (m_fSplashRadius > 0.0f)
        SplashDamage();
    else
        DirectHit();
    Destroy();
}

void CMissile::DirectHit()
{
    if (m_pHitThing == nullptr || m_pHitThing->IsRemoved() || !m_pHitThing->HasAnyClassBit(cbENTITY))
        return;
    static_cast<CEntity*>(m_pHitThing)
        ->Damage(m_pAuthor, m_nHitKind, m_fDamage, &m_vOrigin, m_nWeapon, 0, &m_vOrigin, &m_vHitNormal, true);
}

void CMissile::SplashDamage()
{
    CDynArray<CEntity*>& aList = SplashList();
    aList.RemoveAll();
    SBoundingBox box;
    box.AddSphere(m_vOrigin, m_fSplashRadius);
    {
        CThingQuery query(box, GRID_KEY_MAIN);
        while (CThing* pThing = query.Next(cbENTITY))
        {
            CEntity* pEntity = static_cast<CEntity*>(pThing);
            if (pEntity == this || pEntity->IsRemoved())
                continue;
            const bool bMissile = pEntity->HasAnyClassBit(cbMISSILE);
            const bool bLiving = pEntity->m_pSoul != nullptr || pEntity->FindClientHealth() != nullptr;
            if (!bMissile && (!bLiving || PassesDamageOn(*pEntity)))
                continue;
            if (aList.Add(pEntity) >= 0)
                AddRefTo(pEntity);
        }
    }
    for (int i = 0; i < aList.GetSize(); ++i)
    {
        CEntity* pEntity = aList[i];
        if (pEntity->IsRemoved())
            continue;
        const CVector3 vCentre = pEntity->m_vPosition;
        const float fHalfSize = pEntity->m_vExtents.Length();
        if ((vCentre - m_vOrigin).Length() - fHalfSize > m_fSplashRadius)
            continue;
        if (pEntity->HasAnyClassBit(cbMISSILE))
        {
            // Charges in a blast set each other off at their next update.
            CMissile* pOther = static_cast<CMissile*>(pEntity);
            if (!IsHeldByMinHPCarrier(*pOther))
            {
                pOther->m_bAgeing = 1;
                if (pOther->m_pMissileDesc != nullptr)
                    pOther->m_fAge = pOther->m_pMissileDesc->m_fLifeTime;
            }
            continue;
        }
        CVector3 vNormal = m_vOrigin - vCentre;
        vNormal.Normalize();
        CVector3 vHitPoint = pEntity->m_vOrigin;
        // Up to five points ever further out around the entity: the first one its blast reaches
        // on the model is where the damage shows.
        CModel* pModel = pEntity->GetCurrentModel();
        for (int j = 0; j < 5; ++j)
        {
            const float fSpread = fHalfSize * float(j) * 0.1f;
            CVector3 vPoint = pEntity->m_vOrigin;
            vPoint.x += fSpread * (2.0f * float(NextRandom()) / 32767.0f - 1.0f);
            vPoint.y += fSpread * (2.0f * float(NextRandom()) / 32767.0f - 1.0f);
            vPoint.z += fSpread * (2.0f * float(NextRandom()) / 32767.0f - 1.0f);
            float fFraction = 2.0f;
            CVector3 vModelNormal;
            if (pModel != nullptr &&
                pModel->IntersectSegment(m_vOrigin, vPoint, 6, &fFraction, &vModelNormal, nullptr))
            {
                vHitPoint = m_vOrigin + (vPoint - m_vOrigin) * fFraction;
                vNormal = vModelNormal;
                break;
            }
        }
        pEntity->Damage(m_pAuthor, m_nHitKind, m_fDamage, &m_vOrigin, m_nWeapon, 0, &vHitPoint, &vNormal,
                        true);
    }
    for (int i = 0; i < aList.GetSize(); ++i)
        ReleaseRef(aList[i]);
    aList.RemoveAll();
}
