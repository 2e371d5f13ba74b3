#pragma once

// The force table: every "Force" block of "Data\Misc\Force.dat" in file order. A force is one kind
// of action a weapon exerts (a blow, a shot, a stream, an explosion, a missile, a teleport, a
// spell on a quality of its target). A force's position in the table is its force index; saved
// games, weapon slots and AI descriptions hold indices or IDs, never pointers into the table.

#include "core/CDynArray.h"
#include "core/CStr.h"

#include <cstdint>
#include <string_view>
#include <vector>

// "Type" of a force; a missing or unknown text gives ftSIDEBYSIDE.
enum EForceType : int32_t
{
    ftSIDEBYSIDE = 0,
    ftSHOT = 1,
    ftFIRESHOT = 2,
    ftSTREAM = 3,
    ftIMMEDIATEEXPLOSION = 4,
    ftINDIRECTLYEXPLOSION = 5,
    ftMISSILE = 6,
    ftTELEPORT = 7,
    ftTELEPORTTOWN = 8,
    ftTELEPORTLAIR = 9,
    ftTELEPORTENEMY = 10,
    ftSECTORIMPACT = 11,
    ftCOUNT = 12,
};

// The qualities a force may change ("GoalQuality"); an unknown text gives gqLIFE.
enum EGoalQuality : int32_t
{
    gqLIFE = 0,
    gqEYESIGHT = 1,
    gqHEARING = 2,
    gqEYESIGHT_HEARING = 3,
    gqMOVING = 4,
    gqSPEED = 5,
    gqARMOR = 6,
    gqRESISTANCE = 7,
    gqVISIBLE = 8,
    gqVISIBLEWITHFIRE = 9,
    gqATTACKSPEED = 10,
    gqBRAVO = 11,
    gqCONVERT = 12,
    gqCHANGESPEED = 13,
    gqCHANGEREGENERATION = 14,
    gqREMOVEALLDISEASE = 15,
    gqIMMUNE = 16,
    gqCHANGEAIM = 17,
    gqCHANGESTOMACH = 18,
    gqCHANGEMANAINFLOW = 19,
    gqCHANGESTAMINA = 20,
    gqCHANGEFIREPOWER = 21,
    gqCHANGEFIRESOURCE = 22,
    gqCHANGEARMOR = 23,
    gqCHANGERESISTANCE = 24,
    gqFIREMIRROR = 25,
    gqSUPERFIREMIRROR = 26,
    gqVISIONENEMY = 27,
    gqVISIONLAIR = 28,
    gqTELEPORTOUTIMPACT = 29,
    gqTELEPORTOUTIMPACTFULL = 30,
    gqRANDRESETIMPACT = 31,
    gqCOUNT = 32,
};

// "ObjectOperation": "Movable" 1, "Build" 2, anything else 0.
enum EObjectOperation : int32_t
{
    ooNONE = 0,
    ooMOVABLE = 1,
    ooBUILD = 2,
};

// The figures of one force. Every figure is 32 bits; the values here are a new record's.
struct SForceParams
{
    int32_t m_nType = ftSIDEBYSIDE;
    std::vector<int32_t> m_aGoalQualities; // EGoalQuality codes in "GoalQuality" list order
    float m_fOperationTime = -1.0f;        // seconds a quality-changing force lasts
    float m_fForceQuality = 0.0f;          // amount a goal quality changes by
    int32_t m_nEffectQuality = -1;
    float m_fPowerMax = 0.0f; // damage of one use; negative heals
    float m_fPowerMin = 0.0f;
    float m_fRechargeTime = 1.0f; // seconds between two uses; may be 0 (an unparsable value)
    float m_fDistanceMax = 0.0f;  // metres, times the weapon's distance factor
    float m_fDistanceMin = 0.0f;
    float m_fStreamTime = 1.0f; // seconds a stream lasts
    float m_fDispersion = 0.0f; // degrees
    float m_fRadiusDamage = 0.0f;
    float m_fSectorDamage = 0.0f; // degrees of a sector blow
    int32_t m_nEffect = -1;       // effect index; -1 none
    int32_t m_bMovable = 0;       // may attack while moving
    float m_fUnMovableFactor = 1.0f;
    int32_t m_nObjectOperation = ooNONE;
    int32_t m_nMissileType = -1; // unit type of the projectile of a ftMISSILE force; -1 none
    int32_t m_bSelfOperation = 0;
    float m_fImpactMovingFactor = 1.0f; // damage factor of a shot begun while moving

    int GetGoalQualityCount() const { return int(m_aGoalQualities.size()); }
};

struct SForce
{
    CStr m_strID; // compared exactly, case and all
    SForceParams m_Params;
};

// Owns its records; a record lives at one address until the table is emptied.
class CForceTable
{
public:
    CForceTable() : m_aForces(10 | CDynArray<SForce*>::OWNS_ELEMENTS) {}
    virtual ~CForceTable() = default;
    CForceTable(const CForceTable&) = delete;
    CForceTable& operator=(const CForceTable&) = delete;

    int GetSize() const { return m_aForces.GetSize(); }
    // Null when the index, taken as unsigned, is not below the size.
    const SForce* Get(int nIndex) const
    {
        return uint32_t(nIndex) < uint32_t(m_aForces.GetSize()) ? m_aForces[nIndex] : nullptr;
    }
    // The index of the first force of that ID; -1 when none.
    int Find(std::string_view strID) const;
    // Takes the record when true; false when the heap is exhausted (the caller keeps it).
    bool Add(SForce* pForce);
    void Clear() { m_aForces.DeleteAll(); }

private:
    CDynArray<SForce*> m_aForces;
};
