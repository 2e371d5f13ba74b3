#pragma once

// A chief of a general: the list of units the general has handed to it, and the operations
// through which the general drives every chief. The general holds its five chiefs by value in the
// order wood, stone, iron, build, defend; a chief's kind is its index in that order.
//
// The chiefs' own rules (gathering, building, defence) override the virtual operations; until they
// exist the five chiefs are plain CAICommanders that take any unit and give any unit back.
//
// Main thread only.

#include "units/CEntityVector.h"

#include <cstdint>
#include <vector>

class CAIGeneral;
class CBinaryFile;
class CEntity;
struct SNavPoint;
struct SPoint2D;
struct SUnitDescription;

// The kind of a chief; cnNONDEFINE is what the general stores for a unit that no chief uses.
enum ECommanderName : int32_t
{
    cnLUMBERCHIEF = 0,
    cnSTONECHIEF = 1,
    cnIRONCHIEF = 2,
    cnBUILDCHIEF = 3,
    cnDEFENDCHIEF = 4,
    cnNONDEFINE = 5,
};

// "cnLUMBERCHIEF" ... "cnDEFENDCHIEF" for kinds 0 to 4; "Default" for any other value.
const char* GetCommanderName(int nKind);

// Appends, in index order, every unit type of the class and nation (their indices, or their
// records); nothing without a unit table.
void GetUnitTypesByClass(int nUnitClass, int nNation, std::vector<int>& aTypes);
void GetUnitDescriptionsByClass(int nUnitClass, int nNation, std::vector<const SUnitDescription*>& aTypes);

class CAICommander
{
public:
    // Kinds 0 to 4 are chiefs; 5 (cnNONDEFINE) and anything else is none.
    static bool IsChiefKind(int nKind) { return nKind >= cnLUMBERCHIEF && nKind <= cnDEFENDCHIEF; }

    explicit CAICommander(CAIGeneral* pGeneral = nullptr) : m_pGeneral(pGeneral) {}
    // Chiefs live inside their general by value and are never deleted through this class.
    virtual ~CAICommander() = default;
    CAICommander(const CAICommander&) = delete;
    CAICommander& operator=(const CAICommander&) = delete;

    // ---- The virtual operations, in the order every chief kind overrides them ----
    // Whether the chief lets the unit go when another chief asks for one. The kinds decide; the
    // plain chief lets every unit go.
    virtual bool CanGiveUpUnit(CEntity* pUnit);
    // Binds the chief to its general with its kind; called once by the general's constructor.
    virtual void Init(CAIGeneral* pGeneral, int nKind);
    // Lets go of every unit without telling them (the general is cleared for a new mission).
    virtual void ClearUnits();
    // Once per strategic update: drops units that are dead or dying.
    virtual void Update();
    // False for null; else appends the unit (a duplicate is not looked for).
    virtual bool AddUnit(CEntity* pUnit);
    // Removes the unit from the list (when there) and hands it back to the general; nothing for
    // null.
    virtual void ReleaseUnit(CEntity* pUnit);
    virtual int GetWorkState();
    // The first unit in list order that CanGiveUpUnit lets go, removed from the list; the general
    // is not told. Null when none.
    virtual CEntity* GiveUpUnit();
    virtual void OnBuildingComplete(int nUnitClass, CEntity* pBuilding);
    virtual void OnUnitFree(CEntity* pUnit);
    virtual void OnUnitBehaviourChanged(CEntity* pUnit);
    virtual void OnEntityRemoved(CEntity* pEntity, int nUnitClass);
    // The general's town position; false while it has none.
    virtual bool GetBuildPlace(int nUnitClass, SPoint2D& ptPlace);
    // Marker "CAICommander", the kind, the unit list, marker "CAICommander". A load binds the chief
    // to pGeneral first; a kind outside 0 to 5 is damage. False at the first failure.
    virtual bool SaveLoad(CAIGeneral* pGeneral, CBinaryFile& file, bool bSave);
    // "ChiefName: %s; UnitsCount: %d; " at (x, y) in the player's colour; gives y plus the line step.
    virtual int DrawDebugInfo(int x, int y);

    // ---- Shared by every kind ----
    // Moves up to nCount units into vecOut (appended), in list order, skipping units that
    // CanGiveUpUnit keeps and, with a point, units that cannot reach it; with a point the list is
    // first sorted nearest first. Nothing for a count of 0 or an empty list. Gives the number of
    // units left with the chief.
    int TakeUnits(int nCount, const SNavPoint* pPoint, CEntity* pTarget, CEntityVector& vecOut);
    // Whether the build chief holds an order of this class that this chief asked for.
    bool HasBuildOrder(int nUnitClass) const;

    int GetKind() const { return m_cnCommanderName; }
    CAIGeneral* GetGeneral() const { return m_pGeneral; }
    const CEntityVector& GetUnits() const { return m_vecUnits; }
    int GetUnitCount() const { return m_vecUnits.GetSize(); }

    // Whether a unit can reach a point for TakeUnits; CEntity::IsReachable unless a test puts its
    // own answer here.
    static bool (*s_pfnIsReachable)(CEntity* pUnit, const SNavPoint& point, CEntity* pTarget);

protected:
    CAIGeneral* m_pGeneral;
    CEntityVector m_vecUnits;
    int32_t m_nDebugLineStep = 13;
    int32_t m_cnCommanderName = cnNONDEFINE;
};
