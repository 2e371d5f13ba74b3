#pragma once

#include "core/CDynArray.h"
#include "core/CVector3.h"
#include "core/Geometry2D.h"
#include "units/CEntityVector.h"

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

class CBinaryFile;
class CEntity;

// A cluster of units of one player whose reach squares overlap, with the rectangle that covers
// them. A reset group holds exactly the creation values and no members.
struct SReviewGroup
{
    uint8_t bNew = 1;
    // top is the largest y, bottom the smallest.
    SRect2D rcArea{0.0f, 0.0f, 0.0f, 0.0f};
    float fMinZ = 0.0f;
    float fMaxZ = 0.0f;
    CEntityVector vecMembers;
    int32_t nCursor = 0;
    int32_t nStep = 50;
    int32_t nPlayer = -1;

    void Reset();
    // Grows the rectangle and the height range over the other's (the members stay as they are).
    void MergeArea(const SReviewGroup& other);
};

// The units under review: every unit with a unit AI, kept in review groups so the computer players
// can ask for the nearest enemy and walk the clusters of units when they look for a threat. The
// groups are rebuilt from the units' positions every 1.3 s of game time, once every group has
// finished its review pass. Main thread only.
//
// Groups live in blocks of 128 that are never freed until the manager goes; a freed group's index
// is reused, and walking the groups goes by index, so no order depends on an address.
class CAIReviewManager
{
public:
    static constexpr float REBUILD_PERIOD = 1.3f;
    static constexpr float NO_ENEMY = 1e20f;

    CAIReviewManager();
    ~CAIReviewManager();
    CAIReviewManager(const CAIReviewManager&) = delete;
    CAIReviewManager& operator=(const CAIReviewManager&) = delete;

    // A living unit with a unit AI joins once, in the order units join, and goes into the first
    // group of its player (in index order) whose rectangle meets its reach square, else into a new
    // group.
    void AddEntity(CEntity* pEntity);
    // Drops the dead and dying, runs the rebuild timer and the review passes (only for dt above 0)
    // and draws the groups while "DrawReviewManager" is on.
    void Update(float fGameDt);
    // The smallest squared distance from the point to a unit of a group of an enemy of the player;
    // NO_ENEMY when there is none.
    float NearestEnemyDistanceSquared(int nPlayer, const CVector3& vPoint);
    void Clear();
    // Every group again from the watched units' present positions, in watched order; the update
    // runs it when the timer is out and no pass is running.
    void Rebuild();

    int GetWatchedCount() const { return m_vecWatched.GetSize(); }
    const CEntityVector& GetWatched() const { return m_vecWatched; }
    float GetRebuildTimer() const { return m_fRebuildTimer; }
    // Group indices run 0 to GetGroupSlots() - 1; a freed index gives null.
    int GetGroupSlots() const { return m_nHandedOut; }
    const SReviewGroup* GetGroup(int nIndex) const;
    SReviewGroup* GetGroup(int nIndex);
    int GetGroupCount() const;

    // Marker, the timer, the reserved word, the watched list, the groups in index order, marker. A
    // load reads into an emptied manager; a failed load leaves it empty.
    bool SaveLoad(CBinaryFile& file, bool bSave);
    void Draw();

    // The largest of the unit AI's scream, sight, hearing and sight-angle values and its
    // locomotion reach; 0 for a unit without AI.
    static float GetReach(const CEntity* pEntity);
    // A review step for n members at the given AI power.
    static int StepFor(int nMembers, float fAIPower);

private:
    static constexpr int BLOCK_SHIFT = 7;
    static constexpr int BLOCK_SIZE = 1 << BLOCK_SHIFT;

    // Takes a freed group, else the next new index; the group is in its reset state.
    int TakeGroup();
    void FreeGroup(int nIndex);
    void ResetPool();
    void Step();
    bool SaveLoadGroups(CBinaryFile& file, bool bSave);
    static void AddToGroup(CEntity* pEntity, SReviewGroup& group);

    CEntityVector m_vecScratch;
    CEntityVector m_vecWatched;
    std::vector<std::unique_ptr<SReviewGroup[]>> m_aBlocks;
    // Whether each handed-out index is freed; walked by index only.
    std::vector<uint8_t> m_aFreed;
    CDynArray<int32_t> m_aFreeList{150};
    int m_nHandedOut = 0;
    float m_fRebuildTimer = 0.0f;
    int32_t m_nReserved = 0;
    // Membership only, never walked, so its order cannot reach the game: an entity joins the watched
    // list once. The watched list holds a reference to each member, so no address is reused while it
    // is in the set; ids would not do, as an entity not yet registered has id 0.
    std::unordered_set<const CEntity*> m_Members;
    // The group the rebuild grows one unit at a time.
    SReviewGroup m_Temporary;
};
