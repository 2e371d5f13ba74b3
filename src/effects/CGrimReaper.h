#pragma once

// The keeper of the dead: dead units, wrecked machines, destroyed and demolished buildings and
// used-up resource sources lie for a while, fade out during their kind's last seconds while the
// kind's death effect plays, and are then destroyed. The world owns one; the game state keeps it
// while the game state is left.
//
// Corpses are kept by kind, in the saved game's order. A corpse whose type is imperishable lies for
// ever; one far beyond any camera goes at the next update.

#include "core/CDynArray.h"
#include "core/CVector3.h"

#include <cstdint>

class CBinaryFile;
class CEntity;
class CThing;

class CGrimReaper
{
public:
    // Plays an effect over the unit's remains, aimed up from its feet; the effect takes a thing id
    // of its own, so a host announces it to its clients. Nothing without a running world.
    static void PlayRemainsEffect(int nEffect, CEntity* pEntity);

    // Kinds, in the saved game's order.
    enum EKind
    {
        gkRESOURCE = 0,
        gkHUMAN = 1,
        gkMACHINE = 2,
        gkBUILDING = 3,
        gkDEMOLISHED = 4,
        gkCOUNT = 5,
    };
    // Per kind: seconds of game time a corpse lies in all, and the last of them it spends fading.
    static constexpr double LYING_TIME[gkCOUNT] = {60.0, 50.0, 40.0, 80.0, 1.5};
    static constexpr double FADE_TIME[gkCOUNT] = {5.0, 8.0, 5.0, 5.0, 1.0};
    // The death effect files of kinds 1 to 4; kind 0 has none.
    static const char* const DEATH_EFFECT_FILES[gkCOUNT];
    // A corpse this far from the camera goes at once.
    static constexpr float FAR_AWAY = 200000.0f;
    // A saved list longer than this comes from a damaged file.
    static constexpr int32_t MAX_SAVED_CORPSES = 100000;

    // Looks the death effects up in the world's effect definitions (listed ones only).
    CGrimReaper();
    ~CGrimReaper();
    CGrimReaper(const CGrimReaper&) = delete;
    CGrimReaper& operator=(const CGrimReaper&) = delete;

    // Starts the clock at the game time.
    void Init();
    // Ages the corpses by the game time passed since the last update: fades them, starts each
    // one's death effect when its fading begins, destroys those that have lain long enough and
    // drops those that left the world by other means.
    void Update();
    // Destroys the dead soldiers and machines (only those) within fRadius plus their own radius of
    // the point, measured across the ground.
    void DestroyCorpsesAt(const CVector3& vPoint, float fRadius);
    // Lets go of every corpse (the world's destruction).
    void Clear();
    // Takes a dead entity (one reference) into its kind's list: a demolished building (or one that
    // was never finished) to its own kind. An entity already among the used-up resources is not
    // taken twice.
    void Add(CEntity* pEntity, bool bDemolished);
    // The kind a corpse is kept as.
    static int GetKind(const CEntity* pEntity, bool bDemolished);

    int GetCount() const;
    int GetCount(int nKind) const { return m_aCorpses[nKind].GetSize(); }
    bool Holds(const CThing* pThing) const;
    // The seconds a held corpse has lain; -1 for a thing not held.
    double GetAge(const CThing* pThing) const;
    int GetDeathEffect(int nKind) const { return m_nEffect[nKind]; }

    // The corpses with the clock they age by, moved out as a whole, and moved back in place of
    // those present (which are let go): a saved game's load sets the running game's corpses aside,
    // since it empties the lists and restarts the clock, and gives them back when it fails.
    struct SParkedCorpses;
    SParkedCorpses TakeCorpses();
    void GiveCorpses(SParkedCorpses&& parked);

    // Its section of a saved game: per kind the count, then each corpse's reference, state and age.
    // A load empties the lists first; a count beyond the bytes left, a marker that does not match
    // or a reference that names no entity fails it. No game time passes over a load.
    bool SaveLoad(CBinaryFile& file, bool bSave);

private:
    struct CGrimReaperRecord
    {
        CEntity* m_pThing; // counted
        float m_fState;    // 1 while it lies, -1 when it is to go
        double m_dAge;     // seconds it has lain
    };

public:
    struct SParkedCorpses
    {
        SParkedCorpses() = default;
        SParkedCorpses(SParkedCorpses&&) = default;
        SParkedCorpses& operator=(SParkedCorpses&&) = default;
        SParkedCorpses(const SParkedCorpses&) = delete;
        SParkedCorpses& operator=(const SParkedCorpses&) = delete;
        // Lets go of corpses never given back (the load was accepted).
        ~SParkedCorpses();

        CDynArray<CGrimReaperRecord> m_aCorpses[gkCOUNT] = {
            CDynArray<CGrimReaperRecord>(10), CDynArray<CGrimReaperRecord>(10),
            CDynArray<CGrimReaperRecord>(10), CDynArray<CGrimReaperRecord>(10),
            CDynArray<CGrimReaperRecord>(10)};
        double m_dLastTime = 0.0;
    };

private:
    void ClearKind(int nKind);
    // The step of one corpse; false when it is to go.
    bool AgeCorpse(int nKind, CGrimReaperRecord& record, double dDt, const CVector3* pEye);
    void StartDeathEffect(int nKind, CEntity* pEntity);

    CDynArray<CGrimReaperRecord> m_aCorpses[gkCOUNT] = {
        CDynArray<CGrimReaperRecord>(10), CDynArray<CGrimReaperRecord>(10), CDynArray<CGrimReaperRecord>(10),
        CDynArray<CGrimReaperRecord>(10), CDynArray<CGrimReaperRecord>(10)};
    double m_dLyingTime[gkCOUNT];
    double m_dFadeTime[gkCOUNT];
    int32_t m_nEffect[gkCOUNT];
    double m_dLastTime;
};
