/*
 * Applies area damage around a torch. Start links the component into the torch's damage list and
 * fixes when the damage begins. Update looks the setting up afresh and, once that time has come,
 * calls DoDamage, which gathers the units near the centre, brings the target list into line with
 * them, and then hurts and ignites those whose timers have run out. The list owns one counted
 * reference per unit, so whatever drops a record must release it. Update deletes the object when
 * it ends, so a caller must not touch it after a false result.
 */
#include "effects/CDamageFX.h"

#include "core/CBinaryFile.h"
#include "core/Random.h"
#include "core/SBoundingBox.h"
#include "effects/CDamageFXSetting.h"
#include "effects/CFire.h"
#include "effects/CFireManager.h"
#include "effects/CFireSetting.h"
#include "effects/CTorch.h"
#include "things/CThingGrid.h"
#include "things/CThingQuery.h"
#include "things/SavedRefs.h"
#include "things/WorldLinks.h"
#include "units/CEntity.h"
#include "units/SUnitDescription.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace
{
double GameTime()
{
    return ReadWorldClock().dGameTime;
}

// A fresh interval about the mean: 0.75 to 1.25 times it.
double NextInterval(float fMean)
{
    // With a mean of 2.0 a draw of 16384 gives about (0.25 + 0.75) * 2.0 = 2.0, and a draw of 0
    // gives 1.5.
    return (NextRandom() / 65535.0 + 0.75) * fMean;
}

float RandomUnit()
{
    return static_cast<float>(NextRandom()) / 32768.0f;
}

// Three numbers of 0..1 drawn for z first, then y, then x.
CVector3 RandomVectorZYX()
{
    // The draws stand in separate statements because C++ leaves the evaluation order of
    // constructor arguments open, and the random sequence must be used up in a fixed order.
    CVector3 v;
    v.z = RandomUnit();
    v.y = RandomUnit();
    v.x = RandomUnit();
    return v;
}

float Length(const CVector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

CFireManager* GetFireManager()
{
    return g_pWorld != nullptr ? g_pWorld->m_pFireManager : nullptr;
}
} // namespace

CDamageFX::CDamageFX(CTorch* pTorch)
    : CFireComponentRuntime(pTorch, -1), m_fStartTime(0.0f), m_fDamageStart(0.0f), m_aTargets(10),
      m_bStopping(false)
{
}

CDamageFX::~CDamageFX()
{
    if (m_pTorch != nullptr)
        Unlink(m_pTorch->m_apRuntimes[CTorch::rlDAMAGE]);
    ReleaseTargets();
}

void CDamageFX::Start(int32_t nComponent)
{
    LinkAtHead(m_pTorch->m_apRuntimes[CTorch::rlDAMAGE]);
    // The index has to be in place before GetSetting below, which reads it.
    m_nComponent = nComponent;
    const float fNow = static_cast<float>(GameTime());
    m_fStartTime = fNow;
    const CDamageFXSetting* pSetting = GetSetting();
    // Started at 100 with a delay of 2.5, the damage begins at 102.5.
    m_fDamageStart = fNow + (pSetting != nullptr ? pSetting->m_fDelay : 0.0f);
}

const CDamageFXSetting* CDamageFX::GetSetting() const
{
    const CFireSetting* pSetting = m_pTorch != nullptr ? m_pTorch->m_pSetting : nullptr;
    // The type is checked before the downcast. With three components an index of 3 gives null, and
    // so does a section of another type.
    if (pSetting == nullptr || m_nComponent < 0 || m_nComponent >= pSetting->GetComponentCount() ||
        pSetting->GetComponent(m_nComponent)->GetType() != fctDAMAGE)
        return nullptr;
    return static_cast<const CDamageFXSetting*>(pSetting->GetComponent(m_nComponent));
}

bool CDamageFX::Update()
{
    const CDamageFXSetting* pSetting = GetSetting();
    const double dNow = GameTime();
    if (pSetting == nullptr)
        m_bStopping = true;
    else
    {
        // Damage comes before the life time test, so an update that ends the component, even one
        // after Stop, can still deal a last round.
        if (dNow >= m_fDamageStart)
            DoDamage();
        if (dNow - m_fDamageStart >= pSetting->m_fLifeTime)
            m_bStopping = true;
    }
    if (!m_bStopping)
        return true;
    delete this;
    return false;
}

void CDamageFX::DoDamage()
{
    const CDamageFXSetting* pSetting = GetSetting();
    CFire* pFire = m_pTorch->m_pFire;
    if (pSetting == nullptr || pFire == nullptr)
        return;
    g_pCurrentFireComponent = const_cast<CDamageFXSetting*>(pSetting);
    const CDamageFXSetting::SValues values = pSetting->GetValues(pFire->m_fStrength);
    const CVector3 vCentre = m_pTorch->m_vPosition + m_pTorch->GetEmitDirection() * pSetting->m_fStartHeight;
    const double dNow = GameTime();

    // The candidates, gathered before anything is hurt: a query does not nest, and a hit may
    // start effects. The author's relatives are skipped by the query.
    static std::vector<CEntity*> s_aCandidates;
    s_aCandidates.clear();
    SBoundingBox box;
    // One query serves both reaches: radii of 3 and 5 use a cube made for 5. The exact distances
    // are tested later, per unit.
    box.AddCube(vCentre, std::max(std::max(values.m_fRadius, values.m_fBurningRadius), 0.0f));
    {
        CThing* pAuthor = pFire->m_pAuthor;
        CThingQuery query(box, GRID_KEY_MAIN);
        while (CThing* pThing =
                   query.Next(cbENTITY, pAuthor, pAuthor != nullptr ? pAuthor->GetRoot() : nullptr))
            if (!pThing->HasAnyClassBit(cbMISSILE))
                s_aCandidates.push_back(static_cast<CEntity*>(pThing));
    }

    // Targets still in reach keep their timers; the others go. Looking a unit up by its address
    // only answers membership: the order of the list is the targets' and then the candidates'.
    static std::unordered_map<const CEntity*, size_t> s_Candidates;
    s_Candidates.clear();
    for (size_t i = 0; i < s_aCandidates.size(); ++i)
        s_Candidates.emplace(s_aCandidates[i], i);
    // Survivors are moved down in place. Of the targets A, B and C with B gone, A stays at 0, C
    // moves from 2 to 1, and the list is cut to two.
    int nKept = 0;
    for (int i = 0; i < m_aTargets.GetSize(); ++i)
    {
        SDamageTarget target = m_aTargets[i];
        const auto found = s_Candidates.find(target.m_pUnit);
        // A blanked candidate is already known, so the pass below adds newcomers only. A removed
        // unit is blanked too and is not added again in this update.
        if (found != s_Candidates.end())
            s_aCandidates[found->second] = nullptr;
        if (found == s_Candidates.end() || target.m_pUnit->IsRemoved())
        {
            target.m_pUnit->Release();
            continue;
        }
        m_aTargets[nKept++] = target;
    }
    // The records cut off here need no release: their references were either moved down or
    // released above.
    m_aTargets.Shrink(nKept);
    for (CEntity* pUnit : s_aCandidates)
    {
        if (pUnit == nullptr)
            continue;
        SDamageTarget target{pUnit, dNow, 0.0, dNow, 0.0};
        target.m_dHitInterval = NextInterval(values.m_fInterval);
        target.m_dIgnitionInterval = NextInterval(values.m_fBurningInterval);
        // The reference is taken only when the record went in, so a failed Add leaves nothing to
        // release.
        if (m_aTargets.Add(target) >= 0)
            pUnit->AddRef();
    }

    // A damage of 100 with a mean interval of 0.5 and a life time of 10 gives 5 per hit. Without a
    // positive life time a hit carries the full damage.
    float fAmount = pFire->m_fDamage;
    if (pSetting->m_fLifeTime > 0.0f)
        fAmount *= values.m_fInterval / pSetting->m_fLifeTime;
    CEntity* pAttacker = pFire->m_pAuthor != nullptr && pFire->m_pAuthor->HasClassBits(cbENTITY)
                             ? static_cast<CEntity*>(pFire->m_pAuthor)
                             : nullptr;

    // A hit may change the list only through this component's own calls, never while iterating:
    // the loop works on the index and reads the record again after each call.
    for (int i = 0; i < m_aTargets.GetSize(); ++i)
    {
        CEntity* pUnit = m_aTargets[i].m_pUnit;
        // An earlier hit in this loop may have removed the unit. The list's reference keeps the
        // pointer readable.
        if (pUnit->IsRemoved())
            continue;
        // The unit's size counts in its favour for being reached: at a distance of 10 with extents
        // (2, 2, 1), whose length is 3, it is 7 away. The result can be negative.
        const float fDistance = Length(pUnit->m_vPosition - vCentre) - Length(pUnit->m_vExtents);
        const bool bHasLife = pUnit->m_pSoul != nullptr || pUnit->m_pClientHealth != nullptr;
        if (values.m_fRadius > 0.0f && fDistance <= values.m_fRadius && bHasLife &&
            m_aTargets[i].m_dLastHit + m_aTargets[i].m_dHitInterval <= dNow)
        {
            SDamageTarget& target = m_aTargets[i];
            // The hit is scaled by the time really passed, so late updates lose no damage: 1.0 s
            // after the last hit with an interval of 0.8 the factor is 1.25, and 5 becomes 6.25.
            const double dFraction =
                target.m_dHitInterval > 0.0 ? (dNow - target.m_dLastHit) / target.m_dHitInterval : 1.0;
            // The timer is set again before Damage is called, and the reference into the list is
            // not used after that call.
            target.m_dLastHit = dNow;
            target.m_dHitInterval = NextInterval(values.m_fInterval);
            pUnit->Damage(pAttacker, pFire->m_nDamageArgB, static_cast<float>(dFraction) * fAmount, &vCentre,
                          pFire->m_nDamageArgA, 1, nullptr, nullptr, true);
            if (pUnit->IsRemoved())
                continue;
        }
        const SUnitDescription* pDescription = pUnit->GetDescription();
        if (values.m_fBurningRadius > 0.0f && fDistance <= values.m_fBurningRadius &&
            pSetting->m_nBurningEffect >= 0 &&
            (pDescription == nullptr || !pDescription->m_bNeverHideByCamera) &&
            m_aTargets[i].m_dLastIgnition + m_aTargets[i].m_dIgnitionInterval <= dNow)
        {
            SDamageTarget& target = m_aTargets[i];
            target.m_dLastIgnition = dNow;
            target.m_dIgnitionInterval = NextInterval(values.m_fBurningInterval);
            const CVector3 vSource = vCentre + RandomVectorZYX() * values.m_fBurningRadius;
            const CVector3 vScale = RandomVectorZYX();
            const CVector3 vOnUnit =
                pUnit->m_vPosition + CVector3(pUnit->m_vExtents.x * vScale.x, pUnit->m_vExtents.y * vScale.y,
                                              pUnit->m_vExtents.z * vScale.z);
            CVector3 vDirection = vSource - vOnUnit;
            const float fLengthSquared =
                vDirection.x * vDirection.x + vDirection.y * vDirection.y + vDirection.z * vDirection.z;
            // A difference of (0, 3, 4) has the square 25 and becomes (0, 0.6, 0.8). Points that
            // practically coincide give a zero vector instead of a division by zero.
            vDirection = fLengthSquared > 1e-12f ? vDirection * (1.0f / std::sqrt(fLengthSquared))
                                                 : CVector3(0.0f, 0.0f, 0.0f);
            if (CFireManager* pManager = GetFireManager())
                pManager->CreateFireOnSurface(pUnit, vSource, vDirection, pSetting->m_nBurningEffect, nullptr,
                                              nullptr, pFire->m_pAuthor, Length(pUnit->m_vExtents),
                                              pSetting->m_fBurningDamage, 0.0f, pFire->m_nDamageArgA, 0);
        }
    }
}

void CDamageFX::ReleaseTargets()
{
    for (int i = 0; i < m_aTargets.GetSize(); ++i)
        m_aTargets[i].m_pUnit->Release();
    // Emptying the list lets the destructor call this again after FreeReferences without a second
    // release.
    m_aTargets.RemoveAll();
}

void CDamageFX::FreeReferences()
{
    ReleaseTargets();
}

bool CDamageFX::SaveLoad(CBinaryFile& file, bool bSave)
{
    uint8_t nStopping = m_bStopping ? 1 : 0;
    if (!file.SaveLoadMarker("CDamageFXStart", bSave) || !file.SaveLoadInt(m_nComponent, bSave) ||
        !file.SaveLoadValue(m_fStartTime, bSave) || !file.SaveLoadValue(m_fDamageStart, bSave) ||
        !file.SaveLoadValue(nStopping, bSave))
        return false;
    m_bStopping = nStopping != 0;
    if (!bSave && GetSetting() == nullptr)
        return false;
    int32_t nCount = m_aTargets.GetSize();
    if (!file.SaveLoadInt(nCount, bSave))
        return false;
    if (!bSave)
    {
        ReleaseTargets();
        // The product is computed in 64 bits. Ten targets need 360 bytes, and a count the rest of
        // the file cannot hold is refused before anything is added.
        if (nCount < 0 || nCount > MAX_SAVED_TARGETS || nCount * SAVED_TARGET_BYTES > file.GetRemaining())
            return false;
    }
    for (int32_t i = 0; i < nCount; ++i)
    {
        SDamageTarget target = bSave ? m_aTargets[i] : SDamageTarget{nullptr, 0.0, 0.0, 0.0, 0.0};
        if (!SaveLoadRefOf(target.m_pUnit, file, bSave))
            return false;
        // A target is a unit: a load that names nothing is a damaged record.
        if (!bSave && target.m_pUnit == nullptr)
            return false;
        // The loaded reference passes to the list without another AddRef, so a failed Add must
        // give it back.
        if (!bSave && m_aTargets.Add(target) < 0)
        {
            target.m_pUnit->Release();
            return false;
        }
        // The list was emptied before a load, so index i is the record just added. If a time fails
        // to load, the unit already belongs to the list and is released with it.
        SDamageTarget& stored = m_aTargets[i];
        if (!file.SaveLoadValue(stored.m_dLastHit, bSave) ||
            !file.SaveLoadValue(stored.m_dHitInterval, bSave) ||
            !file.SaveLoadValue(stored.m_dLastIgnition, bSave) ||
            !file.SaveLoadValue(stored.m_dIgnitionInterval, bSave))
            return false;
    }
    return file.SaveLoadMarker("CDamageFXEnd", bSave);
}
