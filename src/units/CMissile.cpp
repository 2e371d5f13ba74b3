// The missile's life: launch, targets, fuse, the update and the saved record. The flight step is
// in CMissile_Flight.cpp, the explosion and the damage in CMissile_Explode.cpp.

#include "units/CMissile.h"

#include "core/CBinaryFile.h"
#include "core/Random.h"
#include "things/SavedRefs.h"
#include "things/WorldLinks.h"
#include "units/CEntityPtr.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"
#include "world/CGameTables.h"

#include <algorithm>

namespace
{
// Null when the tables are absent, the type is unknown or it is no missile. The block belongs to
// the unit description and is only borrowed, never deleted here.
const SMissileDescription* FindMissileDescription(int nType)
{
    const CUnitDescriptionManager* pDescriptions = g_GameTables.m_pUnitDescriptions;
    const SUnitDescription* pDescription =
        pDescriptions != nullptr ? pDescriptions->GetDescription(nType) : nullptr;
    return pDescription != nullptr ? pDescription->m_pMissile.get() : nullptr;
}
} // namespace

// Both references start null, so they can be released or replaced before any was set. Ageing is on
// from the start, so the fuse runs unless SetFuse stops it.
CMissile::CMissile()
    : m_vVelocity(0.0f, 0.0f, 0.0f), m_bStuck(0), m_vHitNormal(0.0f, 0.0f, 1.0f), m_pHitThing(nullptr),
      m_fAge(0.0f), m_bAgeing(1), m_vDeflection(0.0f, 0.0f, 0.0f), m_vLaunchOffset(0.0f, 0.0f, 0.0f),
      m_pMissileDesc(nullptr), m_fDamage(1.0f), m_fSplashRadius(1.0f), m_vAimPoint(0.0f, 0.0f, 0.0f),
      m_pTarget(nullptr), m_vLastTargetPos(1e10f, 1e10f, 1e10f), m_nWeapon(0), m_nHitKind(0),
      m_fEffectParameter(0.0f)
{
    // Added to the bits the base classes have set, not put in their place.
    m_dwClassBits |= cbMISSILE;
}

CMissile::~CMissile()
{
    ReleaseRef(m_pTarget);
    ReleaseRef(m_pHitThing);
}

// Sets up the missile and brings it into the world. When it returns false, the author and weapon
// are already stored but there is no flight block, speed or damage.
bool CMissile::Launch(int nType, uint32_t nId, const CVector3& vStart, const CVector3& vDirection,
                      float fDamage, float fSplashRadius, int nWeapon, int /*nUnused*/, CEntity* pAuthor,
                      float fEffectParameter)
{
    m_nWeapon = nWeapon;
    m_fEffectParameter = fEffectParameter;
    m_nHitKind = 1;
    SetAuthor(pAuthor);
    CVector3 vForward = vDirection;
    // Only the direction matters, not its length; the speed comes from the flight block.
    vForward.Normalize();
    CMatrix3 mOrientation;
    BuildOrientation(vForward, mOrientation);
    // Every flight step reads the flight block: a type without one never enters the world.
    const SMissileDescription* pMissile = FindMissileDescription(nType);
    if (pMissile == nullptr || !Create(nType, nId, vStart, mOrientation, SCreateOptions()))
        return false;
    m_pMissileDesc = pMissile;
    const float fDeflection = pMissile->m_fDeflection;
    // Each axis gets its own random share, centred on 0: for draws from 0 to 32767 a deflection of
    // 2 gives -1 to 1. The draws are taken in the order z, y, x, and reordering them would give
    // the axes other numbers from the same random sequence.
    m_vDeflection.z = fDeflection * (float(NextRandom()) / 32767.0f - 0.5f);
    m_vDeflection.y = fDeflection * (float(NextRandom()) / 32767.0f - 0.5f);
    m_vDeflection.x = fDeflection * (float(NextRandom()) / 32767.0f - 0.5f);
    m_fDamage = fDamage;
    m_fSplashRadius = fSplashRadius;
    // Uses the orientation that Create has stored, so it must come after it.
    m_vVelocity = m_mOrientation.GetRow(0) * pMissile->m_fSpeed;
    StartEventEffects(EVENT_MISSILE_FLIGHT, 0, nullptr, nullptr);
    return true;
}

// Call it after Launch, because the offset is measured from where the missile is at that moment. A
// null target drops the old one but keeps the last aim point.
void CMissile::SetTarget(CEntity* pTarget)
{
    if (pTarget == m_pTarget)
        return;
    // The new reference is taken before the old one is given up, so the target cannot vanish in
    // between.
    AddRefTo(pTarget);
    ReleaseRef(m_pTarget);
    m_pTarget = pTarget;
    if (pTarget != nullptr)
    {
        m_vAimPoint = pTarget->m_vOrigin;
        // For a missile at (0, 0, 10) and a target at (30, 0, 0) the offset is (30, 0, -10).
        m_vLaunchOffset = pTarget->m_vOrigin - m_vOrigin;
    }
}

// Aims at a fixed spot and lets go of any target, so the two kinds of aim never mix.
void CMissile::SetTargetPoint(const CVector3& vPoint)
{
    ReleaseRef(m_pTarget);
    m_pTarget = nullptr;
    m_vAimPoint = vPoint;
    m_vLaunchOffset = vPoint - m_vOrigin;
}

void CMissile::SetFuse(bool bAgeing, bool bIgniteNow)
{
    m_bAgeing = bAgeing ? 1 : 0;
    // Igniting only moves the age to the end of the life time; the explosion follows in the next
    // Update, even with ageing off. Before Launch there is no flight block, so the request has no
    // effect.
    if (bIgniteNow && m_pMissileDesc != nullptr)
        m_fAge = m_pMissileDesc->m_fLifeTime;
}

void CMissile::Update(float fGameDt, float fAppDt)
{
    // A missile whose type has no flight block (a saved game read with another table) cannot fly.
    if (m_pMissileDesc == nullptr)
    {
        Destroy();
        return;
    }
    // A removed target is let go so that the missile does not keep it in memory; the aim point
    // stays as it was.
    if (m_pTarget != nullptr && m_pTarget->IsRemoved())
    {
        ReleaseRef(m_pTarget);
        m_pTarget = nullptr;
    }
    if (m_pHitThing != nullptr && m_pHitThing->IsRemoved())
    {
        ReleaseRef(m_pHitThing);
        m_pHitThing = nullptr;
    }
    if (m_bAgeing != 0)
        m_fAge += fGameDt;
    // Tested whether or not the missile is ageing, so an ignited fuse works either way. With a
    // life time of 3, an age of 2.9 and a step of 0.2 it explodes now and does not fly this step.
    if (m_fAge >= m_pMissileDesc->m_fLifeTime)
    {
        Explode(true);
        return;
    }
    // With no game time passing there is no flight, but the base update still runs. When Fly
    // returns true the update ends here, without the base step.
    if (fGameDt > 0.0f && Fly(fGameDt))
        return;
    CEntity::Update(fGameDt, fAppDt);
}

int CMissile::GetUpdatePeriod()
{
    // At least every fifth of a second, whatever the unit code would allow.
    return std::min(CEntity::GetUpdatePeriod(), int(prFIFTH));
}

// The pointers are nulled after the release, or the destructor would release the same references a
// second time.
void CMissile::FreeReferences()
{
    ReleaseRef(m_pTarget);
    m_pTarget = nullptr;
    ReleaseRef(m_pHitThing);
    m_pHitThing = nullptr;
    CEntity::FreeReferences();
}

bool CMissile::SaveLoad(CBinaryFile& file, bool bSave)
{
    // One chain both writes and reads, so the order of the fields is the file format and a change
    // to it breaks existing saved games. The first failure stops the chain, and a failed load
    // leaves the later fields untouched. The flight block is a pointer into the tables, so it is
    // not saved but looked up again by type.
    if (!CEntity::SaveLoad(file, bSave) || !file.SaveLoadMarker("CMissileStart", bSave) ||
        !file.SaveLoadValue(m_vVelocity, bSave) || !file.SaveLoadValue(m_bStuck, bSave) ||
        !file.SaveLoadValue(m_vHitNormal, bSave) || !SaveLoadRefOf(m_pHitThing, file, bSave) ||
        !file.SaveLoadValue(m_fAge, bSave) || !file.SaveLoadValue(m_bAgeing, bSave) ||
        !file.SaveLoadValue(m_vDeflection, bSave) || !file.SaveLoadValue(m_vLaunchOffset, bSave) ||
        !file.SaveLoadValue(m_fDamage, bSave) || !file.SaveLoadValue(m_fSplashRadius, bSave) ||
        !file.SaveLoadValue(m_vAimPoint, bSave) || !EntityRefs::SaveLoad(m_pTarget, file, bSave) ||
        !file.SaveLoadValue(m_vLastTargetPos, bSave) || !file.SaveLoadInt(m_nWeapon, bSave) ||
        !file.SaveLoadInt(m_nHitKind, bSave) || !file.SaveLoadValue(m_fEffectParameter, bSave) ||
        !file.SaveLoadMarker("CMissileEnd", bSave))
        return false;
    // Null when the type lost its flight block: the next update then destroys the missile.
    if (!bSave)
        m_pMissileDesc = FindMissileDescription(m_nType);
    return true;
}
