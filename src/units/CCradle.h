#pragma once

// A building's production queue: it keeps the building's people (or herd) alive. It holds counted
// references to the units it made or was given, and while fewer live than the building holds it
// draws a product type among the free places, waits the production delay and spawns the unit at
// the building's door ("OutHome"). Owned by its entity (not counted), which steps it, clears it
// before removal and saves it.
//
// The free count of the draw is signed: products beyond the capacity (given from outside) leave
// the cradle idle instead of drawing from a wrapped count, and a pair whose name names no type is
// never drawn.

#include "core/CStr.h"
#include "units/CEntityDataVector.h"

#include <cstdint>
#include <vector>

class CBinaryFile;
class CEntity;
struct SCradleDescription;

class CCradle
{
public:
    // A saved list of extra names longer than this is damage, whatever the bytes left could hold.
    static constexpr int32_t MAX_SAVED_EXTRA_NAMES = 100000;
    // The bone of the building's door.
    static constexpr int BONE_OUT_HOME = 122;
    // The behaviour that walks a new unit out of its birth house.
    static constexpr int BEHAVIOUR_OUT_BIRTHHOUSE = 38;
    // The speed-up of the world's quick-build switch.
    static constexpr double QUICK_BUILD_FACTOR = 10.0;

    // A type index and the places free for it.
    struct SFreePlaces
    {
        int32_t m_nType;
        int32_t m_nCount;
    };

    CCradle() = default;
    explicit CCradle(CEntity* pOwner) : m_pOwner(pOwner) {}
    CCradle(const CCradle&) = delete;
    CCradle& operator=(const CCradle&) = delete;
    virtual ~CCradle();

    virtual void SetOwner(CEntity* pOwner) { m_pOwner = pOwner; }
    // The owner's update step: a new draw when idle, the products that died let go, the timer run
    // down (ten times as fast with the world's quick-build switch) and the unit made at 0.
    virtual void Update(float fDt);
    // Marker "CCradleStart"; the products; the extra names (count, then each); the remaining
    // time; the chosen type (through the type list of the saved game); the total time; the
    // produced count; marker "CCradleEnd". False at the first failure; a count of extra names
    // below 0, above MAX_SAVED_EXTRA_NAMES or beyond the bytes left fails before allocating.
    virtual bool SaveLoad(CBinaryFile& file, bool bSave);
    // Lets every product go; the extra names and the timers stay.
    virtual void Clear();

    // The description's total count of products plus the extra names.
    int GetCapacity() const;
    bool CanProduce() const { return GetProductCount() < GetCapacity(); }
    bool IsProduct(const CEntity* pEntity) const { return m_Products.Find(pEntity) >= 0; }
    int GetProductCount() const { return m_Products.GetSize(); }
    // A unit housed from outside (type -1); a cradle that is now full stops its production. The
    // number of products.
    int AddProduct(CEntity* pEntity);
    int Enqueue(CEntity* pEntity) { return AddProduct(pEntity); }
    int GetMaxNumberOfProducts() const { return GetCapacity(); }
    // A type name an upgrade adds, one place. The number of extra names.
    int AddExtraProduct(const char* pszType);
    // 1 - remaining / total while the owner is operational and a production runs.
    bool GetProductionProgress(float& fProgress) const;

    // Chooses the next product and starts its timer when the cradle is idle and may produce.
    void StartNextProduction();
    // Spawns the chosen type at the door and starts the next production.
    void Produce();
    // The (type, free places) pairs of the draw: the description's pairs, then the extra names,
    // less one place per product of that type (a product of type -1 counts against the first).
    void GetFreePlaces(std::vector<SFreePlaces>& aPairs) const;
    // The draw: l = free places x r / 32768; the first pair (of a type, with places) whose count is
    // at least l, else l less its count and on. -1 when nothing qualifies or nothing is free.
    static int ChoosePair(const std::vector<SFreePlaces>& aPairs, int64_t nFree, int r);

    bool IsIdle() const { return m_dRemainingTime < 0.0; }
    int GetChosenType() const { return m_nChosenType; }
    double GetRemainingTime() const { return m_dRemainingTime; }
    double GetTotalTime() const { return m_dTotalTime; }
    int GetProducedCount() const { return m_nProducedCount; }
    const CEntityDataVector& GetProducts() const { return m_Products; }

private:
    const SCradleDescription* GetDescription() const;
    void StopProduction();

    CEntity* m_pOwner = nullptr; // not counted: the owner deletes its cradle
    CEntityDataVector m_Products;
    std::vector<CStr> m_aExtraNames;
    double m_dRemainingTime = -1.0;
    int32_t m_nChosenType = -1;
    double m_dTotalTime = -1.0;
    int32_t m_nProducedCount = 0;
};
