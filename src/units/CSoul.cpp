#include "units/CSoul.h"

#include "core/CBinaryFile.h"
#include "render/CModel.h"
#include "things/WorldLinks.h"
#include "units/CEntity.h"
#include "units/CEntityPtr.h"
#include "units/CUnitDescriptionManager.h"
#include "units/IUnitBrain.h"
#include "units/LifeChanges.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "units/UnitLife.h"
#include "world/CGameTables.h"

#include <cmath>

namespace
{
// Regeneration under the regeneration boost, and armour added by the armour boost.
constexpr float REGENERATION_BOOST = 5.0f;
constexpr float ARMOR_BOOST = 2.0f;
constexpr float LIFE_BOOST = 1.5f;
// A hit of at least this share of the maximum shakes the unit.
constexpr float SHAKE_SHARE = 0.04f;
// Narrator events of the local player's side.
constexpr int NARRATOR_UNIT_DIED = 21;
constexpr int NARRATOR_BUILDING_DESTROYED = 22;
constexpr int NARRATOR_HERO_KILLED = 23;
constexpr int NARRATOR_UNIT_KILLED = 24;
constexpr int NARRATOR_BUILDING_ATTACKED = 25;
constexpr int NARRATOR_HERO_WOUNDED = 26;
// The last damage time of a soul never hit: repairable at once.
constexpr double NEVER_DAMAGED = -1e20;
// Bit of the saved game's version word announcing a soul's last damage time. A file without it
// was written before the field: its souls load as never hit, repairable at once.
constexpr int32_t FEATURE_DAMAGE_TIME = 32;

bool HasDamageTime()
{
    // Without a loader to ask (a record read on its own), every field is there.
    return g_pWorldLinks == nullptr || (g_pWorldLinks->GetLoadedVersion() & FEATURE_DAMAGE_TIME) != 0;
}

int Truncate(float f)
{
    return UnitLife::TruncateToInt(f);
}

// The AI whose boosts count for the entity: they count only while the unit has its AI. On the host
// and in single player having it is holding it, which the life queries of every unit ask without a
// further call. Null without one: then no boost counts.
inline const IUnitBrain* GetBoostSource(const CEntity* pEntity)
{
    if (pEntity == nullptr)
        return nullptr;
    if (!CEntity::IsNetClient() || pEntity->HasAI())
        return pEntity->m_pBrain;
    return nullptr;
}

// After the hit points of a living soul rose or were clamped: the friends that list its owner
// among the wounded look again only when it no longer counts as damaged.
void NoteIfHealed(const CSoul& soul)
{
    const CEntity* pOwner = soul.GetOwner();
    if (pOwner == nullptr || !pOwner->IsDamaged(false))
        LifeChanges::Note();
}
} // namespace

CSoul::CSoul()
    : m_pOwner(nullptr), m_fHP(0.0f), m_fMaxHP(0.0f), m_fRegeneration(0.0f), m_fRegenerationFactor(1.0f),
      m_fArmorAbs(0.0f), m_fArmorRel(1.0f), m_fArmorStayAddition(0.0f), m_fArmorAbsRear(-1.0f),
      m_fArmorRelRear(-1.0f), m_bDeathPending(0), m_bDeathDone(0), m_dLastDamageTime(NEVER_DAMAGED)
{
}

CSoul::~CSoul()
{
    // FreeReferences has let the attackers go; only the storage is left.
}

const SUnitDescription* CSoul::GetDescription() const
{
    // The owner's record looked up here rather than through the owner, so the damage tests that
    // read it for every wounded unit make no further call.
    const CUnitDescriptionManager* pDescriptions = g_GameTables.m_pUnitDescriptions;
    return m_pOwner != nullptr && pDescriptions != nullptr ? pDescriptions->GetDescription(m_pOwner->m_nType)
                                                           : nullptr;
}

void CSoul::Init(CEntity* pOwner)
{
    m_pOwner = pOwner;
    if (const SUnitDescription* pDescription = GetDescription(); pDescription && pDescription->m_pSoul)
    {
        const SSoulDescription& soul = *pDescription->m_pSoul;
        m_fMaxHP = soul.m_fMaxHP;
        m_fRegeneration = soul.m_fSpeedRestoreHP;
        m_fArmorAbs = soul.m_Armor.m_fArmorAbs;
        m_fArmorRel = soul.m_Armor.m_fArmorRel;
        m_fArmorStayAddition = soul.m_Armor.m_fArmorStayAddition;
        m_fArmorAbsRear = soul.m_Armor.m_fArmorAbsRear;
        m_fArmorRelRear = soul.m_Armor.m_fArmorRelRear;
    }
    m_fHP = GetMaxHP();
    LifeChanges::Note();
}

bool CSoul::HasLifeBoost() const
{
    const IUnitBrain* pAI = GetBoostSource(m_pOwner);
    return pAI != nullptr && pAI->HasLifeBoost();
}

bool CSoul::HasArmorBoost() const
{
    const IUnitBrain* pAI = GetBoostSource(m_pOwner);
    return pAI != nullptr && pAI->HasArmorBoost();
}

bool CSoul::HasRegenerationBoost() const
{
    const IUnitBrain* pAI = GetBoostSource(m_pOwner);
    return pAI != nullptr && pAI->HasRegenerationBoost();
}

float CSoul::GetHP() const
{
    return ShowLife(m_fHP, HasLifeBoost());
}

float CSoul::GetMaxHP() const
{
    return ShowLife(GetMaxHPBeforeBoost(), HasLifeBoost());
}

float CSoul::GetMissingHP() const
{
    const bool bBoost = HasLifeBoost();
    return ShowLife(GetMaxHPBeforeBoost(), bBoost) - ShowLife(m_fHP, bBoost);
}

float CSoul::GetMaxHPBeforeBoost() const
{
    float fMax = m_fMaxHP;
    const int nLevel = m_pOwner != nullptr ? m_pOwner->GetLevel() : 1;
    if (nLevel > 1)
        if (const SUnitDescription* pDescription = GetDescription(); pDescription && pDescription->m_pSoul)
            fMax += float(nLevel - 1) * 0.25f * pDescription->m_pSoul->m_fMaxHP;
    return fMax;
}

float CSoul::ShowLife(float fStored, bool bBoost)
{
    return bBoost ? fStored * LIFE_BOOST : fStored;
}

bool CSoul::IsLevelBonusNonNegative() const
{
    return IsLevelBonusNonNegative(m_pOwner != nullptr ? m_pOwner->m_nType : -1);
}

bool CSoul::IsLevelBonusNonNegative(int nType)
{
    const CUnitDescriptionManager* pDescriptions = g_GameTables.m_pUnitDescriptions;
    const SUnitDescription* pDescription =
        pDescriptions != nullptr ? pDescriptions->GetDescription(nType) : nullptr;
    return pDescription == nullptr || pDescription->m_pSoul == nullptr ||
           pDescription->m_pSoul->m_fMaxHP >= 0.0f;
}

void CSoul::SetHP(float fHP)
{
    // A death here may destroy the owner, and this soul with it, before the model stage is set.
    CEntityHold hold(m_pOwner);
    m_fHP = fHP;
    LifeChanges::Note();
    if (std::fabs(fHP) < 0.0001f)
        Die(false);
    if (m_pOwner != nullptr)
        m_pOwner->UpdateModelStage(true);
}

void CSoul::GetArmor(float& fFront, float& fRear) const
{
    const float fBoost = HasArmorBoost() ? ARMOR_BOOST : 0.0f;
    fFront = m_fArmorAbs + fBoost;
    fRear = m_fArmorAbsRear + fBoost;
}

bool CSoul::CanBeRepaired() const
{
    return GetMaxHP() > GetHP() && m_dLastDamageTime + 10.0 <= ReadWorldClock().dGameTime &&
           !(m_pOwner != nullptr && m_pOwner->HasUnrepairableParts());
}

bool CSoul::HasMinHPLimit() const
{
    if (m_pOwner == nullptr)
        return false;
    if (m_pOwner->m_dwEntityFlags & efMIN_HP_LIMIT)
        return true;
    const CEntity* pParent = UnitLife::AsEntity(m_pOwner->m_pParent);
    return pParent != nullptr && (pParent->m_dwEntityFlags & efMIN_HP_LIMIT) != 0;
}

void CSoul::PurgeDamageRecords()
{
    int nKept = 0;
    for (int i = 0; i < m_aDamage.GetSize(); ++i)
    {
        SDamageRecord& record = m_aDamage[i];
        if (record.m_pAttacker == nullptr || EntityRefs::IsDeadOrDying(record.m_pAttacker))
        {
            ReleaseRef(record.m_pAttacker);
            continue;
        }
        m_aDamage[nKept++] = record;
    }
    m_aDamage.Shrink(nKept);
}

void SDamageRecord::Add(CDynArray<SDamageRecord>& aRecords, CEntity* pEntity, float fAmount)
{
    for (int i = 0; i < aRecords.GetSize(); ++i)
        if (aRecords[i].m_pAttacker == pEntity)
        {
            aRecords[i].m_fDamage += fAmount;
            return;
        }
    if (aRecords.Add({fAmount, pEntity}) >= 0)
        pEntity->AddRef();
}

void CSoul::FreeReferences()
{
    for (int i = 0; i < m_aDamage.GetSize(); ++i)
        ReleaseRef(m_aDamage[i].m_pAttacker);
    m_aDamage.RemoveAll();
}

void CSoul::Update(float fDt, bool bAuthoritative)
{
    PurgeDamageRecords();
    if (m_pOwner == nullptr)
        return;
    float fRate = m_fRegenerationFactor * m_fRegeneration;
    if (HasRegenerationBoost())
        fRate *= REGENERATION_BOOST;
    if (UnitLife::IsHumanPlayer(m_pOwner->m_nOwner))
        fRate *= UnitLife::GetDifficultyFactor(UnitLife::dfREGENERATION);
    if (m_fHP > 0.0f && !(fRate >= 0.0f && GetHP() == GetMaxHP()))
    {
        m_fHP += fRate * fDt;
        if (GetHP() > GetMaxHP() && bAuthoritative)
            m_fHP = GetMaxHP() * GetHealScale();
        if (HasMinHPLimit() && 0.5f * GetMaxHP() > GetHP())
            m_fHP = GetMaxHP() * GetHealScale() * 0.5f;
        NoteIfHealed(*this);
        if (m_fHP <= 0.0f)
        {
            m_fHP = 0.0f;
            if (bAuthoritative)
            {
                CEntityHold hold(m_pOwner);
                Die(true);
                if (m_pOwner->IsRemoved())
                    return;
            }
            else
                m_bDeathPending = 1;
        }
        if (bAuthoritative && fRate != 0.0f)
            m_pOwner->UpdateModelStage(false);
    }
    if (m_bDeathPending && !m_bDeathDone && bAuthoritative)
        FinishDeath();
}

void CSoul::RunOnDeath()
{
    if (m_bDeathDone)
        return;
    m_bDeathDone = 1;
    m_pOwner->OnDeath();
}

void CSoul::FinishDeath()
{
    CModel* pModel = m_pOwner->GetCurrentModel();
    if (pModel != nullptr && pModel->IsAnimationPlaying(ANIMATION_DEAD))
        return;
    m_bDeathDone = 1;
    if (m_pOwner->m_dwFlags & tfSHADOW_CASTER)
    {
        // The corpse's box follows its lying pose, and its shadow is lit once more.
        m_pOwner->RefreshGridBox();
        m_pOwner->ReleaseMovingRef();
    }
    m_pOwner->OnDeath();
}

void CSoul::StopOwnerAnimations()
{
    if (CModel* pModel = m_pOwner->GetCurrentModel())
    {
        pModel->StopAllAnimations();
        pModel->ResetAllAnimations();
        pModel->ResetControllers();
    }
}

void CSoul::Die(bool bNotify)
{
    if (m_pOwner == nullptr)
        return;
    CEntity* pOwner = m_pOwner;
    // The end of the death (OnDeath) may destroy the owner; the steps after it still read it.
    CEntityHold hold(pOwner);
    const bool bHidden = (pOwner->m_dwEntityFlags & efHIDDEN) != 0;
    pOwner->m_dwEntityFlags |= efDEAD;
    LifeChanges::Note();
    if (!bHidden)
        pOwner->ReleaseOnDying();

    if (bNotify && UnitLife::HasAIRoot() && pOwner->m_nOwner == UnitLife::GetLocalPlayer())
    {
        const SUnitDescription* pDescription = GetDescription();
        if (IsBuildingClass(pDescription != nullptr ? pDescription->m_nUnitClass : ucNONE))
        {
            if (!bHidden)
                UnitLife::RaiseNarratorEvent(NARRATOR_BUILDING_DESTROYED, pOwner->m_vOrigin);
        }
        else
        {
            const bool bHero = pDescription != nullptr && pDescription->m_nHero != hpNONE;
            UnitLife::RaiseNarratorEvent(bHero ? NARRATOR_HERO_KILLED : NARRATOR_UNIT_KILLED,
                                         pOwner->m_vOrigin);
        }
        UnitLife::RaiseMapEvent(pOwner, NARRATOR_UNIT_DIED);
    }

    // A part hanging on another thing (a rider, a section) ends at once.
    if (pOwner->m_pParent != nullptr)
    {
        RunOnDeath();
        if (!pOwner->IsRemoved())
            pOwner->Destroy();
        return;
    }
    // A building whose worker died keeps standing, and nobody owns it until the next worker.
    if (!pOwner->HasAI() && pOwner->IsWorkPlacePresent())
        pOwner->SetTeamNumber(-1);

    const bool bCaster = (pOwner->m_dwFlags & tfSHADOW_CASTER) != 0;
    CModel* pModel = pOwner->GetCurrentModel();
    if (pModel != nullptr && pModel->HasAnimation(ANIMATION_DEAD))
    {
        // The shadow moves with the falling body until FinishDeath lets it settle.
        if (bCaster)
            pOwner->AddMovingRef();
        StopOwnerAnimations();
        pModel->PlayAnimation(ANIMATION_DEAD, 0.0f, 1.0f, CModel::pfONCE);
        pModel->SetAnimationWeight(ANIMATION_DEAD, 1.0f);
        m_bDeathPending = 1;
        return;
    }
    if (m_bDeathDone)
        return;
    m_bDeathDone = 1;
    if (bCaster)
        pOwner->AddMovingRef();
    StopOwnerAnimations();
    if (bCaster)
    {
        pOwner->RefreshGridBox();
        pOwner->ReleaseMovingRef();
    }
    pOwner->OnDeath();
}

void CSoul::Damage(CEntity* pAttacker, float fAmount, bool bFeedback)
{
    if (m_pOwner == nullptr || m_pOwner->IsRemoved())
        return;
    CEntity* pOwner = m_pOwner;
    // A death or a destroyed corpse may take the owner out of the world inside this call; the
    // steps after it read the owner and this soul, which the owner frees with itself.
    CEntityHold hold(pOwner);
    if (UnitLife::IsInvulnerable() && pOwner->m_nOwner == UnitLife::GetLocalPlayer())
        fAmount = 0.0f;
    const SUnitDescription* pDescription = GetDescription();
    const bool bImperishable = pDescription != nullptr && pDescription->m_bImperishableCorpse != 0;

    bool bDestroyCorpse = false;
    if (m_fHP <= 0.0f || fAmount == 0.0f)
    {
        // A corpse takes hits too: one of the full maximum or more leaves nothing to lie there.
        if (m_fHP <= 0.0f && fAmount >= GetMaxHP() && !bImperishable)
            bDestroyCorpse = true;
    }
    else
    {
        m_dLastDamageTime = ReadWorldClock().dGameTime;
        // The boost stands still through the hit's sums.
        const bool bBoost = HasLifeBoost();
        const int nHPBefore = Truncate(ShowLife(m_fHP, bBoost));
        const float fHPAfter = ShowLife(m_fHP, bBoost) - fAmount;
        m_fHP -= fAmount * HealScale(bBoost);
        if (HasMinHPLimit() && 0.5f * GetMaxHP() > ShowLife(m_fHP, bBoost))
            m_fHP = GetMaxHP() * HealScale(bBoost) * 0.5f;

        if (m_fHP > 0.0f && UnitLife::HasAIRoot() && pOwner->m_nOwner == UnitLife::GetLocalPlayer())
        {
            const bool bBuilding =
                IsBuildingClass(pDescription != nullptr ? pDescription->m_nUnitClass : ucNONE);
            if (bBuilding)
            {
                if (!(pOwner->m_dwEntityFlags & efHIDDEN))
                    UnitLife::RaiseNarratorEvent(NARRATOR_BUILDING_ATTACKED, pOwner->m_vOrigin);
            }
            else if (pDescription != nullptr && pDescription->m_nHero != hpNONE)
            {
                // Once, when the hero's hit points cross 30 % on the way down.
                const int nLine = Truncate(0.3f * GetMaxHP() + 0.5f);
                if (Truncate(GetHP()) <= nLine && nLine < nHPBefore)
                    UnitLife::RaiseNarratorEvent(NARRATOR_HERO_WOUNDED, pOwner->m_vOrigin);
            }
        }

        if (pAttacker != nullptr && fAmount > 0.0f)
        {
            CEntity* pRoot = UnitLife::GetAuthorRoot(pAttacker);
            if (pRoot != UnitLife::GetAuthor(pOwner) &&
                (UnitLife::ArePlayersEnemies(pRoot->m_nOwner, pOwner->m_nOwner) || pRoot->IsAnimal() ||
                 pOwner->IsAnimal()))
                SDamageRecord::Add(m_aDamage, pRoot, fAmount);
        }

        if (m_fHP <= 0.0f)
        {
            if (GetHP() <= -GetMaxHP() && !bImperishable)
                bDestroyCorpse = true;
            m_fHP = 0.0f;
            Die(true);
            if (pOwner->IsRemoved())
                return;
            ShareExperience(bFeedback);
        }
        else
        {
            UnitLife::OnEntityDamaged(pOwner);
        }
        // A hit of a negative amount heals, and the clamps above may raise the hit points.
        SettleChange(nHPBefore, fHPAfter, bFeedback, !bFeedback);
    }

    if (m_fHP > 0.0f && fAmount >= SHAKE_SHARE * GetMaxHP())
        PlayDamageShake();
    if (bDestroyCorpse)
        DestroyCorpse(bFeedback);
}

void CSoul::ShareExperience(bool bFeedback)
{
    // Runs right after the death: the owner's level still counts.
    const SUnitDescription* pDescription = GetDescription();
    float fExperience =
        pDescription != nullptr && pDescription->m_pSoul ? pDescription->m_pSoul->m_fExperienceCost : 0.0f;
    const int nLevel = m_pOwner->GetLevel();
    if (nLevel >= 2)
        fExperience *= std::pow(1.25f, float(nLevel - 1));
    if (!(fExperience > 0.0f))
        return;
    PurgeDamageRecords();
    float fTotal = 0.0f;
    for (int i = 0; i < m_aDamage.GetSize(); ++i)
        fTotal += m_aDamage[i].m_fDamage;
    if (!(fTotal > 0.0f))
        return;

    UnitLife::CExperienceList list;
    for (int i = 0; i < m_aDamage.GetSize(); ++i)
    {
        CEntity* pAttacker = m_aDamage[i].m_pAttacker;
        const float fShare = (1.0f / fTotal) * m_aDamage[i].m_fDamage * fExperience;
        list.Add(pAttacker, fShare);
        UnitLife::AddAlliesShare(list, pAttacker, 0.1f * fShare);
    }
    const bool bCredited = list.GetSize() > 0;
    list.Credit();
    if (bCredited && bFeedback && UnitLife::IsEnemyOfLocalPlayer(m_pOwner->m_nOwner))
        m_pOwner->ShowExperienceNumber(Truncate(fExperience + 0.5f));
}

void CSoul::PlayDamageShake()
{
    CModel* pModel = m_pOwner->GetCurrentModel();
    if (pModel == nullptr || !pModel->HasAnimation(ANIMATION_DAMAGE_SHAKE) ||
        pModel->IsAnimationPlaying(ANIMATION_DAMAGE_SHAKE))
        return;
    pModel->PlayAnimation(ANIMATION_DAMAGE_SHAKE, 0.0f, 1.0f, CModel::pfONCE | CModel::pfFADE_OUT_ON_STOP);
    pModel->SetAnimationWeight(ANIMATION_DAMAGE_SHAKE, 1.0f);
}

void CSoul::DestroyCorpse(bool bFeedback)
{
    const SUnitDescription* pDescription = GetDescription();
    if (pDescription != nullptr && pDescription->m_nCorpseDestroyEffect >= 0 && bFeedback)
        UnitLife::CreateCorpseEffect(m_pOwner, pDescription->m_nCorpseDestroyEffect);
    RunOnDeath();
    if (!m_pOwner->IsRemoved())
        m_pOwner->Destroy();
}

void CSoul::Heal(float fAmount, bool bShowNumber)
{
    if (m_pOwner == nullptr || m_pOwner->IsRemoved() || m_fHP <= 0.0f || fAmount == 0.0f)
        return;
    const bool bBoost = HasLifeBoost();
    const int nHPBefore = Truncate(ShowLife(m_fHP, bBoost));
    const float fHPAfter = ShowLife(m_fHP, bBoost) + fAmount;
    m_fHP += fAmount * HealScale(bBoost);
    SettleChange(nHPBefore, fHPAfter, bShowNumber, false);
}

void CSoul::SettleChange(int nHPBefore, float fHPAfter, bool bShowNumber, bool bQuietStage)
{
    const bool bBoost = HasLifeBoost();
    const float fMax = ShowLife(GetMaxHPBeforeBoost(), bBoost);
    if (ShowLife(m_fHP, bBoost) > fMax)
        m_fHP = fMax * HealScale(bBoost);
    NoteIfHealed(*this);
    if (bShowNumber)
        ShowHitNumber(nHPBefore, fHPAfter, fMax, bBoost);
    m_pOwner->UpdateModelStage(bQuietStage);
}

void CSoul::ShowHitNumber(int nHPBefore, float fHPAfter, float fMax, bool bBoost)
{
    const float f = fMax != 0.0f ? ShowLife(m_fHP, bBoost) / fMax : 0.0f;
    const bool bDead = m_fHP == 0.0f;
    const int nChange = nHPBefore - Truncate(fHPAfter);
    if (nChange == 0 || (nHPBefore == Truncate(fMax) && nChange == 1))
        return;
    UnitLife::ShowFlyingHit(m_pOwner, nChange, f, bDead);
}

void CSoul::ChangeType(int nOldType, int nNewType)
{
    const SUnitDescription* pOld = UnitLife::GetDescriptionOfType(nOldType);
    const SUnitDescription* pNew = UnitLife::GetDescriptionOfType(nNewType);
    if (pOld == nullptr || pNew == nullptr || !pOld->m_pSoul || !pNew->m_pSoul)
        return;
    const SSoulDescription& oldSoul = *pOld->m_pSoul;
    const SSoulDescription& newSoul = *pNew->m_pSoul;
    // A type without hit points of its own has no proportion to keep: the unit starts at the new
    // type's full health.
    m_fHP = oldSoul.m_fMaxHP > 0.0f ? m_fHP / oldSoul.m_fMaxHP * newSoul.m_fMaxHP : newSoul.m_fMaxHP;
    m_fMaxHP = newSoul.m_fMaxHP;
    m_fRegeneration = newSoul.m_fSpeedRestoreHP;
    LifeChanges::Note();
    // What upgrades added to the old type's armour stays; a relative armour of 0 has no factor to
    // carry over.
    const float fAbsDelta = m_fArmorAbs - oldSoul.m_Armor.m_fArmorAbs;
    const float fRelFactor =
        oldSoul.m_Armor.m_fArmorRel != 0.0f ? m_fArmorRel / oldSoul.m_Armor.m_fArmorRel : 1.0f;
    const float fStayDelta = m_fArmorStayAddition - oldSoul.m_Armor.m_fArmorStayAddition;
    const SArmorDescription& armor = m_pOwner != nullptr && m_pOwner->GetDescription()
                                         ? m_pOwner->GetDescription()->m_pSoul
                                               ? m_pOwner->GetDescription()->m_pSoul->m_Armor
                                               : newSoul.m_Armor
                                         : newSoul.m_Armor;
    m_fArmorAbs = armor.m_fArmorAbs + fAbsDelta;
    m_fArmorRel = armor.m_fArmorRel * fRelFactor;
    m_fArmorStayAddition = armor.m_fArmorStayAddition + fStayDelta;
    m_fArmorAbsRear = armor.m_fArmorAbsRear;
    m_fArmorRelRear = armor.m_fArmorRelRear;
}

bool CSoul::SaveLoad(CBinaryFile& file, bool bSave)
{
    // Noted before the fields change: a load that fails half way has changed some of them.
    if (!bSave)
        LifeChanges::Note();
    if (!file.SaveLoadMarker("CSoulStart", bSave) || !file.SaveLoadValue(m_fHP, bSave) ||
        !file.SaveLoadValue(m_fMaxHP, bSave) || !file.SaveLoadValue(m_fRegeneration, bSave) ||
        !file.SaveLoadValue(m_bDeathPending, bSave) || !file.SaveLoadValue(m_bDeathDone, bSave) ||
        !file.SaveLoadValue(m_fArmorAbs, bSave) || !file.SaveLoadValue(m_fArmorRel, bSave) ||
        !file.SaveLoadValue(m_fArmorStayAddition, bSave) || !file.SaveLoadValue(m_fArmorAbsRear, bSave) ||
        !file.SaveLoadValue(m_fArmorRelRear, bSave))
        return false;
    // The repairers wait out the ten seconds after a hit: a game read back must not end the wait
    // early. A time that is no number is damage.
    if (bSave || HasDamageTime())
    {
        if (!file.SaveLoadValue(m_dLastDamageTime, bSave) || !std::isfinite(m_dLastDamageTime))
            return false;
    }
    else
        m_dLastDamageTime = NEVER_DAMAGED;
    if (bSave)
    {
        // Attackers that have left the world are not in the saved game's object list; their records
        // would come back as nothing, so they are left out as the next purge would drop them.
        int32_t nCount = 0;
        for (int i = 0; i < m_aDamage.GetSize(); ++i)
            nCount += m_aDamage[i].m_pAttacker != nullptr && !m_aDamage[i].m_pAttacker->IsRemoved() ? 1 : 0;
        if (!file.WriteInt(nCount))
            return false;
        for (int i = 0; i < m_aDamage.GetSize(); ++i)
        {
            SDamageRecord& record = m_aDamage[i];
            if (record.m_pAttacker == nullptr || record.m_pAttacker->IsRemoved())
                continue;
            if (!file.SaveLoadValue(record.m_fDamage, true) ||
                !EntityRefs::SaveLoad(record.m_pAttacker, file, true))
                return false;
        }
        return file.WriteMarker("CSoulEnd");
    }
    // A record is a float and a 4-byte reference.
    constexpr int RECORD_BYTES = 8;
    int32_t nCount = 0;
    if (!file.ReadInt(nCount) || nCount > MAX_SAVED_RECORDS ||
        !EntityRefs::IsCountPossible(nCount, file, RECORD_BYTES))
        return false;
    for (int32_t i = 0; i < nCount; ++i)
    {
        SDamageRecord record{0.0f, nullptr};
        if (!file.SaveLoadValue(record.m_fDamage, false) ||
            !EntityRefs::SaveLoad(record.m_pAttacker, file, false))
            return false;
        // Every saved record names its attacker.
        if (record.m_pAttacker == nullptr)
            return false;
        if (m_aDamage.Add(record) < 0)
        {
            record.m_pAttacker->Release();
            return false;
        }
    }
    return file.CheckMarker("CSoulEnd");
}
