#pragma once

// The keeper of the dead: every dead unit lies for a while and then is destroyed. The world owns
// one; the game state keeps it while the game state is left.
//
// In this form every corpse lies CORPSE_TIME seconds of game time and then goes, without fading
// and without a death effect. The corpses are kept by kind, as the saved game keeps them: the
// demolished buildings, and everything else.

#include "core/CDynArray.h"

#include <cstdint>

class CBinaryFile;
class CThing;

class CGrimReaper
{
public:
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
    static constexpr double CORPSE_TIME = 10.0;
    // A saved list longer than this comes from a damaged file.
    static constexpr int32_t MAX_SAVED_CORPSES = 100000;

    CGrimReaper();
    ~CGrimReaper();
    CGrimReaper(const CGrimReaper&) = delete;
    CGrimReaper& operator=(const CGrimReaper&) = delete;

    // Starts the clock at the game time.
    void Init();
    // Ages the corpses by the game time passed since the last update and destroys those that have
    // lain long enough; drops those that left the world by other means.
    void Update();
    // Lets go of every corpse (the world's destruction).
    void Clear();
    // Takes a dead thing (one reference): a demolished building goes to its own kind.
    void Add(CThing* pThing, bool bDemolished);

    int GetCount() const;
    bool Holds(const CThing* pThing) const;

    // Its section of a saved game: per kind the count, then each corpse's reference, state and age.
    // A load empties the lists first; a count beyond the bytes left, a marker that does not match
    // or a reference that names no thing fails it.
    bool SaveLoad(CBinaryFile& file, bool bSave);

private:
    struct SCorpse
    {
        CThing* m_pThing; // counted
        float m_fState;   // 1 while it lies, -1 when it is to go
        double m_dAge;
    };
    void ClearKind(int nKind);

    CDynArray<SCorpse> m_aCorpses[gkCOUNT] = {CDynArray<SCorpse>(10), CDynArray<SCorpse>(10),
                                              CDynArray<SCorpse>(10), CDynArray<SCorpse>(10),
                                              CDynArray<SCorpse>(10)};
    double m_dLastTime;
};
