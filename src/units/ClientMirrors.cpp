/*
 * Decides whether two snapshots of a unit's AI or health state match closely enough to count as
 * unchanged. Nothing is stored here, so the caller keeps the earlier snapshot. Both checks share
 * one tolerance test for floats that drift.
 */
#include "units/ClientMirrors.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace
{
constexpr float PLACE_TOLERANCE = 0.001f;
constexpr float OPACITY_TOLERANCE = 0.0001f;
constexpr float HP_TOLERANCE = 0.0001f;

// The bound is strict, and a NaN on either side gives false, so such a value counts as changed
// every time.
bool Near(float a, float b, float fTolerance)
{
    return std::fabs(a - b) < fTolerance;
}

template <typename T, size_t N>
bool SameArray(const T (&a)[N], const T (&b)[N])
{
    for (size_t i = 0; i < N; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}
} // namespace

bool IsSameAIInfo(const SClientAIInfo& a, const SClientAIInfo& b)
{
    // The fields from the flag word to the aggressive mode lie together without a gap: one
    // comparison of their bytes.
    constexpr size_t HEAD_BYTES = offsetof(SClientAIInfo, m_byAggressive) + 1;
    // Stops the build when a field added before the aggressive mode shifts it, since padding bytes
    // could make equal records differ. Fields after it need their own comparison below, or their
    // changes go unnoticed.
    static_assert(HEAD_BYTES == 21);
    if (std::memcmp(&a, &b, HEAD_BYTES) != 0)
        return false;
    // The fire sector is compared as bits, so that a sector the AI leaves at NaN is not news each time.
    if (std::memcmp(a.m_afFireSector, b.m_afFireSector, sizeof(a.m_afFireSector)) != 0 ||
        a.m_nExperience != b.m_nExperience || a.m_byLevel != b.m_byLevel ||
        a.m_nFormation != b.m_nFormation || a.m_nCustomFormationID != b.m_nCustomFormationID ||
        a.m_byUpgradeInProgress != b.m_byUpgradeInProgress ||
        !SameArray(a.m_adwUpgradeButtons, b.m_adwUpgradeButtons) ||
        !SameArray(a.m_adwStartableUpgrades, b.m_adwStartableUpgrades) ||
        !SameArray(a.m_adwFinishedUpgrades, b.m_adwFinishedUpgrades) ||
        a.m_byProductionQueueLength != b.m_byProductionQueueLength ||
        a.m_byProductionCapacity != b.m_byProductionCapacity)
        return false;
    for (int i = 0; i < 2; ++i)
        if (!Near(a.m_afCustomFormationPlace[i], b.m_afCustomFormationPlace[i], PLACE_TOLERANCE))
            return false;
    // Each axis is judged alone: a drift of 0.0009 on all three still passes, though the point
    // moved about 0.0016.
    for (int i = 0; i < 3; ++i)
        if (!Near(a.m_afRallyPoint[i], b.m_afRallyPoint[i], PLACE_TOLERANCE))
            return false;
    return Near(a.m_fOpacity, b.m_fOpacity, OPACITY_TOLERANCE);
}

bool IsSameHealth(const SClientHealth& a, const SClientHealth& b)
{
    // From 1024 hit points up, neighbouring floats lie more than 0.0001 apart, so any change there
    // counts.
    return Near(a.m_fHP, b.m_fHP, HP_TOLERANCE) && Near(a.m_fMaxHP, b.m_fMaxHP, HP_TOLERANCE) &&
           a.m_bDead == b.m_bDead && a.m_bBuilt == b.m_bBuilt && a.m_bHidden == b.m_bHidden &&
           a.m_bCanBeRepaired == b.m_bCanBeRepaired && a.m_nArmor == b.m_nArmor;
}
