#pragma once

// The life of a unit or building whose type has a "Soul" block: hit points, regeneration, armour,
// who has hurt it and by how much. The owning entity routes its damage (after armour, difficulty
// and the AI's reaction) and healing here; the soul decides when the owner dies, plays the death
// and the hit animations, shares the kill's experience among the attackers, destroys an overkilled
// corpse and shows the rising hit numbers.
//
// Stored hit points are not what readers see while the owner's AI has its life boost on: GetHP and
// GetMaxHP show 1.5 times the stored values, and every change to m_fHP is scaled by GetHealScale so
// that the shown hit points move by the full amount.
//
// The owner holds the soul by pointer and deletes it; the soul holds one reference to each attacker
// in its records (FreeReferences lets them go). Runs on the host and in single player only.
//
// Code outside the soul that raises m_fHP, lowers m_fMaxHP or ends a life notes it in
// units/LifeChanges.h, as the soul's own members do: the unit AI's lists rely on it.

#include "core/CDynArray.h"

#include <cmath>
#include <cstdint>

class CBinaryFile;
class CEntity;
struct SUnitDescription;

// One attacker and the damage it has dealt; the attacker is the root of the damaging entity's
// author chain (a missile's shooter, not the missile), holding one reference.
struct SDamageRecord
{
    float m_fDamage;
    CEntity* m_pAttacker;

    // Adds the amount to the entity's record, or appends a record that holds one reference.
    static void Add(CDynArray<SDamageRecord>& aRecords, CEntity* pEntity, float fAmount);
};

class CSoul
{
public:
    // Animation ids of the model animation table.
    static constexpr uint32_t ANIMATION_DEAD = 0x1000F;
    static constexpr uint32_t ANIMATION_DAMAGE_SHAKE = 0x10141;
    // Experience a unit holds at most, and what a unit that is no hero holds at most.
    static constexpr float MAX_EXPERIENCE = 299400288.0f;
    // A saved attacker list longer than this comes from a damaged file.
    static constexpr int32_t MAX_SAVED_RECORDS = 100000;

    CSoul();
    virtual ~CSoul();
    CSoul(const CSoul&) = delete;
    CSoul& operator=(const CSoul&) = delete;

    // Takes the owner's description values and starts at full health.
    virtual void Init(CEntity* pOwner);
    // One tick: purge, regeneration (bAuthoritative false: a mirror that never kills or caps), the
    // end of a pending death.
    virtual void Update(float fDt, bool bAuthoritative);
    virtual bool IsSoul() const { return true; }
    // Hit points, maximum, regeneration, the two death flags, the five armour values, the last
    // damage time (from version bit 32 on) and the attacker records; false at the first failure.
    // The regeneration factor is not kept; a last damage time that is no number fails the load. A record
    // count beyond the bytes left or MAX_SAVED_RECORDS, and an attacker reference that names no entity, fail
    // the load.
    virtual bool SaveLoad(CBinaryFile& file, bool bSave);
    // Lets go of every attacker and empties the list.
    virtual void FreeReferences();
    // Damage that has passed the owner's armour; bFeedback false makes the hit silent.
    virtual void Damage(CEntity* pAttacker, float fAmount, bool bFeedback);
    virtual void Heal(float fAmount, bool bShowNumber);

    float GetHP() const;
    // The base maximum plus a quarter of the type's maximum for each level above 1.
    float GetMaxHP() const;
    float GetHealScale() const { return HealScale(HasLifeBoost()); }
    // True when the stored hit points lie a whole point or more below the stored maximum, the
    // maximum is of a sane size and the type's per-level bonus cannot lower it: then GetMaxHP()
    // - GetHP() is at least 1 whatever the owner's level and life boost, and a damage test can
    // answer without reading the owner's AI. False says nothing. Asked of every wounded friend in
    // every sub-step, so the hit point test stays inline and only a gap reads the type.
    bool IsClearlyBelowMax() const { return HasClearHitPointGap() && IsLevelBonusNonNegative(); }
    // The stored part of IsClearlyBelowMax. A pass over many souls asks the type's part itself
    // (IsLevelBonusNonNegative of the owner's type), once for each run of one type.
    bool HasClearHitPointGap() const
    {
        // The boost scales both values by 1.5 and a level only adds the bonus: neither can close a
        // gap of a whole point, and below this size their rounding stays far under it.
        constexpr float SANE_MAX_HP = 1e6f;
        return m_fMaxHP - m_fHP >= 1.0f && std::fabs(m_fMaxHP) <= SANE_MAX_HP;
    }
    // Whether a level above 1 can only raise the maximum of a soul owned by an entity of the type:
    // the type's own maximum is not negative (true outside the table).
    static bool IsLevelBonusNonNegative(int nType);
    // GetMaxHP() - GetHP(), the same value, with the owner's AI and type read once.
    float GetMissingHP() const;
    // Stores the value; a value of (almost) 0 kills without narrator notices.
    void SetHP(float fHP);
    // Absolute armour from the front and from behind.
    void GetArmor(float& fFront, float& fRear) const;
    void Die(bool bNotify);
    // After a type change of the owner: the new type's values, keeping what upgrades added.
    void ChangeType(int nOldType, int nNewType);
    bool CanBeRepaired() const;
    bool HasMinHPLimit() const;
    // Drops, in order, the records of attackers that are gone, removed or dead.
    void PurgeDamageRecords();
    // fMaxHP and bBoost: the owner's present maximum and life boost.
    void ShowHitNumber(int nHPBefore, float fHPAfter, float fMaxHP, bool bBoost);
    void FinishDeath();

    CEntity* GetOwner() const { return m_pOwner; }
    int GetDamageRecordCount() const { return m_aDamage.GetSize(); }
    const SDamageRecord& GetDamageRecord(int i) const { return m_aDamage[i]; }
    // Sets the owner of a soul made for a load or taken over by another entity.
    void SetOwner(CEntity* pOwner) { m_pOwner = pOwner; }

    CEntity* m_pOwner; // not counted
    float m_fHP;
    float m_fMaxHP;
    float m_fRegeneration; // per second; negative loses hit points
    float m_fRegenerationFactor;
    float m_fArmorAbs;
    float m_fArmorRel;
    float m_fArmorStayAddition;
    float m_fArmorAbsRear;
    float m_fArmorRelRear;
    uint8_t m_bDeathPending; // the "Dead" animation plays; the death is not finished
    uint8_t m_bDeathDone;    // the owner's OnDeath has run; it never runs twice
    CDynArray<SDamageRecord> m_aDamage{10};
    double m_dLastDamageTime;

private:
    const SUnitDescription* GetDescription() const;
    // IsLevelBonusNonNegative of the owner's type.
    bool IsLevelBonusNonNegative() const;
    bool HasLifeBoost() const;
    // The maximum with the level's bonus; the shown value of a stored one under the life boost.
    float GetMaxHPBeforeBoost() const;
    static float ShowLife(float fStored, bool bBoost);
    static float HealScale(bool bBoost) { return bBoost ? 2.0f / 3.0f : 1.0f; }
    // The end of a hit or a heal: the hit points no higher than the maximum, the friends told, the
    // number shown and the model's stage set. The boost and the maximum are read once for all of it.
    void SettleChange(int nHPBefore, float fHPAfter, bool bShowNumber, bool bQuietStage);
    bool HasArmorBoost() const;
    bool HasRegenerationBoost() const;
    // The kill's experience to the attackers by their share of the damage, and a tenth of each
    // share to their allies close by.
    void ShareExperience(bool bFeedback);
    void PlayDamageShake();
    void DestroyCorpse(bool bFeedback);
    // Stops the owner's animations for the death pose.
    void StopOwnerAnimations();
    // The owner's OnDeath, once.
    void RunOnDeath();
};
