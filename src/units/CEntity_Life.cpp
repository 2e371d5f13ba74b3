// The unit's life: damage through its armour to its life component, healing, death and the
// experience of kills. Runs on the host and in single player; a network client shows the host's
// health mirror and never changes a life here.

#include "units/CEntity.h"

#include "core/CBinaryFile.h"
#include "core/CMatrix3.h"
#include "core/Random.h"
#include "effects/CFireManager.h"
#include "effects/CGrimReaper.h"
#include "landscape/CLandscape.h"
#include "players/CAIGeneral.h"
#include "render/CModel.h"
#include "render/CModelTemplate.h"
#include "render/SModelDescription.h"
#include "things/CThingRegistry.h"
#include "units/BehaviourCodes.h"
#include "units/CAIInfo.h"
#include "units/CEntityPtr.h"
#include "units/CEntityVector.h"
#include "units/CSoul.h"
#include "units/CUnitDescriptionManager.h"
#include "units/IUnitBrain.h"
#include "units/LifeChanges.h"
#include "units/SClientHealth.h"
#include "units/SUnitDescription.h"
#include "units/UnitGenerals.h"
#include "units/UnitLife.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Experience a unit that is no hero holds at most.
constexpr float SOLDIER_EXPERIENCE_CAP = 2700.0f;
constexpr float EXPERIENCE_CAP = 299400288.0f;
// Riders and carried things take a share of what hits their carrier.
constexpr float RIDER_SHARE = 0.1f;
constexpr float VISIBLE_PART_SHARE = 0.5f;
constexpr float CARRYING_FACTOR = 0.25f;
// A hit within this of the forward axis counts as a hit from the front.
constexpr float SIDE_TOLERANCE = 0.0001f;
// A hit's effect at its largest is this part of the unit's half width.
constexpr float DAMAGE_EFFECT_SCALE = 13.0f;

bool IsWallClass(int nClass)
{
    return nClass == ucWALLLIGHT || nClass == ucWALLWALK || nClass == ucWALLRAMP;
}

// The description of the mesh set the unit's model shows; null without one.
const SMeshSetDescription* CurrentMeshSet(const CEntity& entity)
{
    const CModel* pModel = entity.GetCurrentModel();
    const CModelTemplate* pTemplate = pModel != nullptr ? pModel->GetTemplate() : nullptr;
    const SModelVariant* pVariant = pTemplate != nullptr ? pTemplate->GetVariant() : nullptr;
    if (pVariant == nullptr)
        return nullptr;
    const int nMeshSet = pModel->GetMeshSet();
    return nMeshSet >= 0 && size_t(nMeshSet) < pVariant->m_aMeshSets.size()
               ? &pVariant->m_aMeshSets[size_t(nMeshSet)]
               : nullptr;
}

float ModelOpacity(const CEntity& entity)
{
    const CModel* pModel = entity.GetCurrentModel();
    return pModel != nullptr ? pModel->GetOpacity() : 0.0f;
}
} // namespace

void CEntity::CreateSoul()
{
    DeleteSoul();
    m_pSoul = new CSoul;
    m_pSoul->Init(this);
}

void CEntity::DeleteSoul()
{
    if (m_pSoul != nullptr)
        m_pSoul->FreeReferences();
    delete m_pSoul;
    m_pSoul = nullptr;
    LifeChanges::Note();
}

bool CEntity::SaveLoadSoul(CBinaryFile& file, bool bSave)
{
    // Presence is an int32 0 or 1, never pointer bits.
    int32_t nPresent = m_pSoul != nullptr ? 1 : 0;
    if (!file.SaveLoadInt(nPresent, bSave) || (nPresent != 0 && nPresent != 1))
        return false;
    if (!bSave)
    {
        DeleteSoul();
        if (nPresent == 1)
        {
            // A loaded soul keeps what the record says, not the type's values.
            m_pSoul = new CSoul;
            m_pSoul->SetOwner(this);
        }
    }
    return m_pSoul == nullptr || m_pSoul->SaveLoad(file, bSave);
}

void CEntity::Damage(CEntity* pAttacker, int nHitKind, float fAmount, const CVector3* pPoint, int nWeapon,
                     int nValue, const CVector3* pHitPoint, const CVector3* pNormal, bool bFeedback)
{
    if (IsNetClient())
        return;
    if (!bFeedback)
        m_dwEntityFlags |= efQUIET_HIT;
    const SUnitDescription* pDescription = GetDescription();
    if (pDescription == nullptr)
        return;

    // A part that hands its hits on: the whole hit goes to what it hangs on.
    if (pDescription->m_bAITransmitDamage && bFeedback)
        if (CEntity* pParent = UnitLife::AsEntity(m_pParent))
        {
            pParent->Damage(pAttacker, nHitKind, fAmount, pPoint, nWeapon, nValue, pHitPoint, pNormal,
                            bFeedback);
            return;
        }
    // A sectioned building shares a hit among its sections.
    if (pDescription->m_nWallTower != -1 && m_pParts != nullptr && m_pParts->GetSize() > 0)
    {
        const float fShare = fAmount / float(m_pParts->GetSize());
        // The parts are held for the loop: a section destroyed by its share must not take the
        // list's next entry with it.
        CEntityVector parts;
        parts = *m_pParts;
        for (int i = 0; i < parts.GetSize(); ++i)
            if (CEntity* pPart = parts.GetAt(i); pPart != nullptr && !pPart->IsRemoved())
                pPart->Damage(pAttacker, nHitKind, fShare, pPoint, nWeapon, nValue, pHitPoint, pNormal,
                              bFeedback);
        return;
    }
    DamageRiders(pAttacker, nHitKind, fAmount, pPoint, nWeapon, nValue, pHitPoint, pNormal);

    if (fAmount < 0.0f)
    {
        Heal(-fAmount, bFeedback);
        return;
    }
    if (m_pAIInfo != nullptr)
        m_pAIInfo->CheckOccupant();

    float fDamage = fAmount;
    if (m_pSoul != nullptr)
        fDamage = ApplyArmor(pAttacker, fAmount, pPoint);
    if (IUnitBrain* pAI = m_pBrain)
        fDamage =
            pAI->OnDamaged(pAttacker, pPoint != nullptr ? *pPoint : m_vOrigin, fDamage, nWeapon, nValue);
    PlayDamageEffect(nHitKind, fDamage, pHitPoint, pNormal, bFeedback);
    if (m_pSoul != nullptr && fDamage > 0.0f)
        m_pSoul->Damage(pAttacker, fDamage, bFeedback);
}

void CEntity::DamageRiders(CEntity* pAttacker, int nHitKind, float fAmount, const CVector3* pPoint,
                           int nWeapon, int nValue, const CVector3* pHitPoint, const CVector3* pNormal)
{
    // Most units carry nothing: no list to make.
    if (m_aChildren.GetSize() == 0)
        return;
    // Riders are gathered first (with a reference each): a rider that dies of its share leaves
    // the list of children, and the next one must still get its share.
    CDynArray<CEntity*> aRiders(8);
    for (int c = 0; c < m_aChildren.GetSize(); ++c)
    {
        CEntity* pRider = UnitLife::AsEntity(m_aChildren[c]);
        if (pRider == nullptr || (pRider->m_pSoul == nullptr && pRider->m_pClientHealth == nullptr))
            continue;
        const SUnitDescription* pRiderType = pRider->GetDescription();
        if (pRiderType != nullptr && pRiderType->m_bAITransmitDamage)
            continue;
        const CModel* pModel = pRider->GetCurrentModel();
        if (pModel != nullptr && pModel->GetOpacity() > 0.5f)
            continue;
        if (aRiders.Add(pRider) >= 0)
            pRider->AddRef();
    }
    for (int i = 0; i < aRiders.GetSize(); ++i)
    {
        aRiders[i]->Damage(pAttacker, nHitKind, RIDER_SHARE * fAmount, pPoint, nWeapon, nValue, pHitPoint,
                           pNormal, false);
        aRiders[i]->Release();
    }
}

float CEntity::ApplyArmor(const CEntity* pAttacker, float fAmount, const CVector3* pPoint) const
{
    // A unit standing on another (a gunner on a tower) is covered by it.
    if (const CEntity* pParent = UnitLife::AsEntity(m_pParent);
        pParent != nullptr && !(pParent->m_dwEntityFlags & efDEAD))
        fAmount *= ModelOpacity(*this) > 0.5f ? VISIBLE_PART_SHARE : RIDER_SHARE;

    float fFront = 0.0f, fRear = 0.0f;
    m_pSoul->GetArmor(fFront, fRear);
    float fMultiplier = m_pSoul->m_fArmorRel;
    // The stand's armour is for a unit holding its ground: one in hold position that still moves
    // (pushed aside, turning to a new place) takes its hits as any walking unit does.
    if (m_pBrain != nullptr && m_pBrain->GetAggressive() == agHOLD_POSITION &&
        m_pBrain->GetVelocity() == CVector3(0.0f, 0.0f, 0.0f))
        fFront += m_pSoul->m_fArmorStayAddition;
    if (IsCarrying() != 0)
        fMultiplier *= CARRYING_FACTOR;

    // Front or rear: the blend runs from the rear armour for a hit from straight behind to the
    // front armour for a hit from the side or the front.
    const int nClass = GetUnitClass();
    const CVector3 vAxis = m_mOrientation.GetRow(IsWallClass(nClass) ? 1 : 0);
    CVector3 vDirection = pPoint != nullptr ? *pPoint - m_vOrigin : CVector3(0.0f, 0.0f, 0.0f);
    const float fLengthSquared = vDirection.LengthSquared();
    vDirection = fLengthSquared > 1e-12f ? vDirection * (1.0f / std::sqrt(fLengthSquared))
                                         : CVector3(0.0f, 0.0f, 0.0f);
    const float t = std::clamp(2.0f * (vDirection.Dot(vAxis) + 0.5f), 0.0f, 1.0f);
    if (std::fabs(t - 1.0f) >= SIDE_TOLERANCE)
    {
        if (fRear >= 0.0f)
            fFront = t * fFront + (1.0f - t) * fRear;
        fMultiplier = t * fMultiplier + (1.0f - t) * m_pSoul->m_fArmorRelRear;
    }
    // Scaffolding has no armour.
    if (!(m_dwEntityFlags & efBUILT))
        fFront = 0.0f;
    float fDamage = (fAmount - fFront) * fMultiplier;

    if (pAttacker != nullptr && UnitLife::HasAIRoot())
    {
        const bool bFriendly = !UnitLife::IsEnemyOfLocalPlayer(pAttacker->m_nOwner) ||
                               UnitLife::IsHumanPlayer(pAttacker->m_nOwner);
        fDamage *= UnitLife::GetDifficultyFactor(bFriendly ? UnitLife::dfFRIENDLY_DAMAGE
                                                           : UnitLife::dfHOSTILE_DAMAGE);
    }
    return fDamage < 0.0f ? 0.0f : fDamage;
}

void CEntity::PlayDamageEffect(int nHitKind, float fDamage, const CVector3* pHitPoint,
                               const CVector3* pNormal, bool bFeedback)
{
    // Nothing shows for a silent hit, a hit that did no harm, or one on a unit riding on another.
    if (pHitPoint == nullptr || !(fDamage > 0.0f) || !bFeedback || m_pParent != nullptr)
        return;
    const bool bMissile = nHitKind != 0;
    int nEffect = -1;
    if (const SMeshSetDescription* pMeshSet = CurrentMeshSet(*this))
        nEffect = bMissile ? pMeshSet->m_nMissileDamageEffect : pMeshSet->m_nDamageEffect;
    if (nEffect < 0)
        if (const SUnitDescription* pDescription = GetDescription())
            nEffect = bMissile ? pDescription->m_nMissileDamageEffect : pDescription->m_nDamageEffect;
    CWorld* pWorld = g_pWorld;
    CFireManager* pFires = pWorld != nullptr ? pWorld->m_pFireManager : nullptr;
    if (nEffect < 0 || pFires == nullptr)
        return;
    // The effect grows with the hit up to half the maximum hit points; a unit without a maximum
    // shows it whole.
    const float fMax = GetMaxHP();
    const float fShare = fMax > 0.0f ? std::clamp(fDamage / (0.5f * fMax), 0.0f, 1.0f) : 1.0f;
    const CVector3 vDirection = pNormal != nullptr ? *pNormal : CVector3(0.0f, 0.0f, 1.0f);
    const uint32_t dwId =
        g_GameTables.m_pThingRegistry != nullptr ? g_GameTables.m_pThingRegistry->NewId() : 0;
    pFires->CreateFire(nEffect, dwId, *pHitPoint, vDirection, PerpendicularVector(vDirection), nullptr,
                       nullptr, nullptr, GetHalfWidth() * fShare / DAMAGE_EFFECT_SCALE, 0.0f, -1.0f, 0, 0,
                       nullptr);
}

void CEntity::Heal(float fAmount, bool bShowNumber)
{
    if (!bShowNumber)
        m_dwEntityFlags |= efQUIET_HIT;
    const SUnitDescription* pDescription = GetDescription();
    if (pDescription != nullptr && pDescription->m_nWallTower != -1 && m_pParts != nullptr &&
        m_pParts->GetSize() > 0)
    {
        CEntityVector parts;
        for (int i = 0; i < m_pParts->GetSize(); ++i)
            if (CEntity* pPart = m_pParts->GetAt(i);
                pPart != nullptr && (pPart->CanBeRepaired() || pPart->CanBeHealed()))
                parts.Add(pPart);
        if (parts.GetSize() == 0)
            return;
        const float fShare = fAmount / float(parts.GetSize());
        for (int i = 0; i < parts.GetSize(); ++i)
            parts.GetAt(i)->Heal(fShare, bShowNumber);
        return;
    }
    if (m_dwEntityFlags & efDEAD)
        fAmount = 0.0f;
    if (m_pSoul != nullptr && fAmount > 0.0f)
        m_pSoul->Heal(fAmount, bShowNumber);
}

void CEntity::Kill(bool bFeedback)
{
    if (IsRemoved())
        return;
    // The blow may destroy the unit; whether it fell is read afterwards.
    CEntityHold hold(this);
    for (int nBlow = 0; nBlow < 2; ++nBlow)
    {
        // A blow of the hit points and a third of the maximum more: armour takes its part, and a
        // unit still standing takes a second one.
        const float fAmount = GetHP() + 0.3f * GetMaxHP();
        Damage(nullptr, 0, fAmount, &m_vOrigin, -1, 0, nullptr, nullptr, bFeedback);
        if ((m_dwEntityFlags & efDEAD) || IsRemoved())
            return;
    }
}

void CEntity::AddExperience(float fAmount)
{
    // Experience goes to the root of the author chain; nobody dead on the way gets any.
    CEntity* pRoot = this;
    for (int i = 0; i < 1000; ++i)
    {
        if (pRoot->m_dwEntityFlags & efDEAD)
            return;
        if (pRoot->m_pAuthor == nullptr)
            break;
        pRoot = pRoot->m_pAuthor;
    }
    pRoot->CreditExperience(fAmount);
}

void CEntity::CreditExperience(float fAmount)
{
    IUnitBrain* pAI = m_pBrain;
    if (pAI == nullptr || !(fAmount > 0.0f) || (m_dwEntityFlags & efDEAD))
        return;
    const SUnitDescription* pDescription = GetDescription();
    const int nClass = GetUnitClass();
    if (UnitLife::IsCrewedClass(nClass))
    {
        // Machines and towers keep no experience: every gunner of every turret and the driver
        // aboard share it equally, the gunners first in turret and place order.
        CThingRegistry* pRegistry = g_GameTables.m_pThingRegistry;
        CEntity* pDriver = pRegistry != nullptr && pAI->GetDriverId() != 0
                               ? UnitLife::AsEntity(pRegistry->FindEntity(pAI->GetDriverId()))
                               : nullptr;
        const bool bDriver = pDriver != nullptr && !(pDriver->m_dwEntityFlags & efDEAD);
        const int nCrew = pAI->GetGunnerCount() + (bDriver ? 1 : 0);
        if (nCrew < 1)
            return;
        const float fShare = fAmount / float(nCrew);
        pAI->AddGunnersExperience(fShare);
        if (bDriver)
            pDriver->AddExperience(fShare);
        return;
    }
    const bool bHero = pDescription != nullptr && pDescription->m_nHero != hpNONE;
    float fGain = fAmount;
    if (bHero && UnitLife::IsHumanPlayer(m_nOwner))
    {
        const float fFactor = UnitLife::GetDifficultyFactor(UnitLife::dfFRIENDLY_DAMAGE);
        if (fFactor > 1.0f)
            fGain = fAmount / fFactor;
    }
    // The AI keeps whole experience points.
    const float fCap = bHero ? EXPERIENCE_CAP : SOLDIER_EXPERIENCE_CAP;
    const float fExperience = std::min(float(pAI->GetExperience()) + fGain, fCap);
    const int nExperience = std::max(UnitLife::TruncateToInt(fExperience), pAI->GetExperience());

    const int nOldLevel = pAI->GetLevel();
    const float fOldMax = std::max(GetMaxHP(), 1.0f);
    int nLevel = nOldLevel;
    while (float(nExperience) > 300.0f * float(nLevel) * float(nLevel))
        ++nLevel;
    pAI->SetExperienceAndLevel(nExperience, nLevel);
    if (nLevel == nOldLevel)
        return;
    if (m_pSoul != nullptr)
    {
        // A unit that rises heals half its new maximum on top of keeping its share of health.
        const float fMax = GetMaxHP();
        const float fHP = std::min(fMax, GetHP() * fMax / fOldMax + 0.5f * fMax);
        m_pSoul->m_fHP = fHP * m_pSoul->GetHealScale();
        LifeChanges::Note();
    }
    // The ring of the new level, for the units of the local player and its friends.
    if (UnitLife::HasAIRoot() && !UnitLife::IsEnemyOfLocalPlayer(m_nOwner))
    {
        if (bHero)
            ShowUIEffect(UI_LEVEL_UP_HERO);
        else if (nLevel >= 2 && nLevel <= 4)
            ShowUIEffect(UI_LEVEL_UP_UNIT2 + nLevel - 2);
    }
}

void CEntity::ShowExperienceNumber(int nAmount)
{
    if (m_pSoul != nullptr && g_pUnitLifeHost != nullptr)
        g_pUnitLifeHost->AddFlyingHit(0, nAmount, this, EXPERIENCE_NUMBER_COLOUR, false);
}

void CEntity::ReleaseOnDying()
{
    if (m_pBrain != nullptr)
    {
        // A charge the unit carried goes off where it falls.
        m_pBrain->DropChargeOnDeath();
        m_pBrain->SetAIDead();
    }
    // The owner's general puts back what it rebuilds (generals exist on the host only); the player
    // grid lets the unit go.
    if (CAIGeneral* pGeneral = UnitGenerals::GetGeneralOf(this))
        pGeneral->OnBuildingDestroyed(this);
    if (CWorld* pWorld = g_pWorld)
        pWorld->UnregisterFromPlayerGrid(this);
}

void CEntity::OnDeath()
{
    const SUnitDescription* pDescription = GetDescription();
    const bool bDestroy = (pDescription != nullptr && pDescription->m_bDestroyCorpseAfterDeath) ||
                          (m_dwEntityFlags & efFROM_OBJECT_COMPONENT) != 0;
    if (g_pUnitLifeHost != nullptr)
    {
        g_pUnitLifeHost->OnEntityKilled(this);
        g_pUnitLifeHost->UpdateAreaProduction();
    }
    CEntity* pRemains = nullptr;
    if (pDescription != nullptr && pDescription->m_strPostMortemObject.GetLength() > 0 &&
        !(m_dwEntityFlags & efQUIET_HIT) && !pDescription->m_pLair)
        pRemains = CreatePostMortemObject(*pDescription);
    // A type that leaves no corpse shows where it went, made by what it left behind.
    if (pDescription != nullptr && pDescription->m_bDestroyCorpseAfterDeath &&
        pDescription->m_nCorpseDestroyEffect >= 0)
        PlayCorpseEffect(pDescription->m_nCorpseDestroyEffect, pRemains);
    if (bDestroy && !IsRemoved())
    {
        Delete();
        return;
    }
    CWorld* pWorld = g_pWorld;
    if (pWorld != nullptr && pWorld->m_pGrimReaper != nullptr)
        pWorld->m_pGrimReaper->Add(this, false);
}

void CEntity::PlayCorpseEffect(int nEffect, CEntity* pRemains)
{
    CWorld* pWorld = g_pWorld;
    if (pWorld == nullptr || pWorld->m_pFireManager == nullptr)
        return;
    const uint32_t dwId =
        g_GameTables.m_pThingRegistry != nullptr ? g_GameTables.m_pThingRegistry->NewId() : 0;
    const CVector3 vAt = m_vOrigin + CVector3(0.0f, 0.0f, 10.0f);
    pWorld->m_pFireManager->CreateFire(nEffect, dwId, vAt, CVector3(1.0f, 0.0f, 0.0f),
                                       CVector3(0.0f, 0.0f, 1.0f), this, nullptr, pRemains, 0.0f, 0.0f, -1.0f,
                                       0, 0, nullptr);
}

CEntity* CEntity::CreatePostMortemObject(const SUnitDescription& description)
{
    const CUnitDescriptionManager* pDescriptions = g_GameTables.m_pUnitDescriptions;
    CThingRegistry* pRegistry = g_GameTables.m_pThingRegistry;
    const int nType = pDescriptions != nullptr
                          ? pDescriptions->GetIndexByName(description.m_strPostMortemObject.GetString())
                          : -1;
    if (nType < 0 || pRegistry == nullptr)
        return nullptr;
    // What remains falls from a little above the ground, turned at random.
    CVector3 vPosition = OnGround(m_vOrigin);
    vPosition.z += 20.0f;
    const float fAngle = float(NextRandom()) * 6.2831855f / 32768.0f;
    CMatrix3 mOrientation;
    mOrientation.SetRotationZ(fAngle);
    CEntity* pObject = new CEntity;
    if (pObject->Create(nType, pRegistry->NewId(), vPosition, mOrientation, SCreateOptions()))
        return pObject;
    pObject->Delete();
    return nullptr;
}

void CEntity::RefreshGridBox() {}

// ---- Life queries: the host reads the unit's soul, a network client its health mirror ----

float CEntity::GetHP() const
{
    if (IsNetClient())
        return m_pClientHealth != nullptr ? m_pClientHealth->m_fHP : 0.0f;
    return m_pSoul != nullptr ? m_pSoul->GetHP() : 0.0f;
}

float CEntity::GetMaxHP() const
{
    if (IsNetClient())
        return m_pClientHealth != nullptr ? m_pClientHealth->m_fMaxHP : 0.0f;
    return m_pSoul != nullptr ? m_pSoul->GetMaxHP() : 0.0f;
}

float CEntity::GetRegeneration() const
{
    if (IsNetClient() || m_pSoul == nullptr)
        return 0.0f;
    return m_pSoul->m_fRegenerationFactor * m_pSoul->m_fRegeneration;
}

void CEntity::GetArmor(float afArmor[2]) const
{
    afArmor[0] = afArmor[1] = 0.0f;
    if (IsNetClient())
    {
        if (m_pClientHealth != nullptr)
            afArmor[0] = float(m_pClientHealth->m_nArmor);
        return;
    }
    if (m_pSoul != nullptr && (m_dwEntityFlags & efBUILT) != 0)
        m_pSoul->GetArmor(afArmor[0], afArmor[1]);
}

void CEntity::GetArmorValues(float afValues[5]) const
{
    if (m_pSoul == nullptr)
    {
        const float afNone[5] = {0.0f, 1.0f, 0.0f, -1.0f, -1.0f};
        for (int i = 0; i < 5; ++i)
            afValues[i] = afNone[i];
        return;
    }
    afValues[0] = m_pSoul->m_fArmorAbs;
    afValues[1] = m_pSoul->m_fArmorRel;
    afValues[2] = m_pSoul->m_fArmorStayAddition;
    afValues[3] = m_pSoul->m_fArmorAbsRear;
    afValues[4] = m_pSoul->m_fArmorRelRear;
}

bool CEntity::IsDamaged() const
{
    return IsDamaged(IsNetClient());
}

namespace
{
constexpr float DAMAGED_GAP = 0.0001f;

// The hit point gap of IsDamaged, out of line: the fast answers below stay small enough to inline.
// bClient is IsNetClient(), which the caller has asked; the entity has the life it names.
[[gnu::noinline]] bool HasHitPointGap(const CEntity& entity, bool bClient)
{
    if (bClient)
        return entity.m_pClientHealth->m_fMaxHP - entity.m_pClientHealth->m_fHP >= DAMAGED_GAP;
    return entity.m_pSoul->GetMissingHP() >= DAMAGED_GAP;
}

// The soul's type test for a pass over many entities: friends share few types, so the answers
// for the last two types asked are kept (the type table does not change during the pass). Two,
// because an army's friends mostly alternate between two types, which one answer kept would ask
// again at nearly every friend.
class CLevelBonusMemo
{
public:
    bool IsNonNegative(const CSoul& soul)
    {
        const CEntity* pOwner = soul.GetOwner();
        const int nType = pOwner != nullptr ? pOwner->m_nType : -1;
        if (nType == m_anType[0])
            return m_abNonNegative[0];
        if (nType == m_anType[1])
            return m_abNonNegative[1];
        // The newest answer goes first, the older one second.
        m_anType[1] = m_anType[0];
        m_abNonNegative[1] = m_abNonNegative[0];
        m_anType[0] = nType;
        m_abNonNegative[0] = CSoul::IsLevelBonusNonNegative(nType);
        return m_abNonNegative[0];
    }

private:
    // No table has this index: the answer outside the table is true.
    static constexpr int NO_TYPE = std::numeric_limits<int>::min();
    int m_anType[2] = {NO_TYPE, NO_TYPE};
    bool m_abNonNegative[2] = {true, true};
};

// Most damaged units of a battle are far below their maximum: the soul answers those alone.
inline bool IsClearlyBelowMax(const CSoul& soul, CLevelBonusMemo* pMemo)
{
    if (!soul.HasClearHitPointGap())
        return false;
    return pMemo != nullptr ? pMemo->IsNonNegative(soul) : soul.IsClearlyBelowMax();
}

inline bool IsEntityDamaged(const CEntity& entity, bool bClient, CLevelBonusMemo* pMemo)
{
    if ((entity.m_dwEntityFlags & efBUILT) == 0 || (entity.m_dwEntityFlags & efDEAD) != 0)
        return false;
    if (bClient ? entity.m_pClientHealth == nullptr : entity.m_pSoul == nullptr)
        return false;
    if (!bClient && IsClearlyBelowMax(*entity.m_pSoul, pMemo))
        return true;
    return HasHitPointGap(entity, bClient);
}
} // namespace

bool CEntity::IsDamaged(bool bClient) const
{
    return IsEntityDamaged(*this, bClient, nullptr);
}

namespace
{
template <bool bClient>
void DropUndamagedOf(CEntityVector& aEntities)
{
    CLevelBonusMemo memo;
    for (int i = aEntities.GetSize() - 1; i >= 0; --i)
    {
        const CEntity* pEntity = aEntities.GetAt(i);
        if (pEntity->IsRemoved() || !IsEntityDamaged(*pEntity, bClient, &memo))
            aEntities.RemoveAt(i);
    }
}
} // namespace

void CEntity::DropUndamaged(CEntityVector& aEntities, bool bNetClient)
{
    // One loop for each side, so the host's pass asks nothing of the client's mirror.
    if (bNetClient)
        DropUndamagedOf<true>(aEntities);
    else
        DropUndamagedOf<false>(aEntities);
}

bool CEntity::IsDeathDone() const
{
    return m_pSoul == nullptr || m_pSoul->m_bDeathDone != 0;
}

bool CEntity::CanBeRepaired() const
{
    if (IsNetClient())
        return m_pClientHealth != nullptr && m_pClientHealth->m_bCanBeRepaired != 0;
    const bool bRepairable = IsBuilding() || IsWorkPlacePresent() || HasDriverPlace() || HasGunnerPlaces();
    return bRepairable && m_pSoul != nullptr && m_pSoul->CanBeRepaired() && (m_dwEntityFlags & efDEAD) == 0;
}

bool CEntity::CanBeHealed() const
{
    if (IsNetClient())
        return m_pClientHealth != nullptr && m_pClientHealth->m_bCanBeRepaired != 0;
    return IsLivingUnit() && m_pBrain != nullptr && m_pSoul != nullptr && m_pSoul->CanBeRepaired() &&
           (m_dwEntityFlags & efDEAD) == 0;
}

bool CEntity::HasUnrepairableParts() const
{
    if (m_pParts == nullptr || m_pParts->GetSize() == 0)
        return false;
    for (int i = 0; i < m_pParts->GetSize(); ++i)
    {
        const CEntity* pPart = m_pParts->GetAt(i);
        if (pPart->CanBeRepaired() || pPart->CanBeHealed())
            return false;
    }
    return true;
}
