#pragma once

// A unit's own upgrade progress: the upgrades it has finished (in order of completion), the body
// upgrade level of its model, and the upgrade now running with the seconds it has left. The
// entity makes it on its first upgrade (or body upgrade) and deletes it with itself.

#include "core/CDynArray.h"

#include <cstdint>

class CBinaryFile;

class CUpgradeState
{
public:
    // A saved finished list longer than this is damage, whatever the bytes left could hold.
    static constexpr int32_t MAX_SAVED_UPGRADES = 100000;

    CUpgradeState() = default;
    CUpgradeState(const CUpgradeState&) = delete;
    CUpgradeState& operator=(const CUpgradeState&) = delete;
    virtual ~CUpgradeState() = default;

    bool IsFinished(int nUpgrade) const;
    void AddFinished(int nUpgrade) { m_aFinished.Add(nUpgrade); }
    const CDynArray<int32_t>& GetFinished() const { return m_aFinished; }

    // The count of finished upgrades and their indices, the body upgrade, the upgrade in progress
    // and its remaining time. A load replaces the finished list; a count below 0, above
    // MAX_SAVED_UPGRADES or beyond the bytes left fails before anything is allocated.
    virtual bool SaveLoad(CBinaryFile& file, bool bSave);

    int32_t m_nBodyUpgrade = 0;
    int32_t m_nUpgradeInProgress = -1; // -1: none
    float m_fRemainingTime = 0.0f;

private:
    CDynArray<int32_t> m_aFinished{10};
};
