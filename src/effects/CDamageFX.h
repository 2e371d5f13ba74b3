#pragma once

// The damage area of a running effect: every torch update it hurts the units within the reach of
// its centre and sets them on fire, each unit on timers of its own, so that hits arrive at
// randomised intervals per unit (0.75 to 1.25 times the mean). A unit that enters is first hit
// about one interval later; a unit that leaves is forgotten. The fire's author, everything
// related to it and missiles are never targets.
//
// Runs on the host and in single player alike; the amount is the fire's damage spread over the
// component's life time.

#include "core/CDynArray.h"
#include "effects/CFireComponentRuntime.h"

#include <cstdint>

class CBinaryFile;
class CDamageFXSetting;
class CEntity;

// One unit in reach and its timers (game seconds).
struct SDamageTarget
{
    CEntity* m_pUnit; // counted
    double m_dLastHit;
    double m_dHitInterval;
    double m_dLastIgnition;
    double m_dIgnitionInterval;
};

class CDamageFX : public CFireComponentRuntime
{
public:
    // A saved target: the unit's reference and the four times.
    static constexpr int64_t SAVED_TARGET_BYTES = 4 + 4 * 8;
    // More targets than this in one saved component come from a damaged file.
    static constexpr int32_t MAX_SAVED_TARGETS = 100000;

    explicit CDamageFX(CTorch* pTorch);
    // Unlinks from the torch and releases the targets.
    ~CDamageFX();
    CDamageFX(const CDamageFX&) = delete;
    CDamageFX& operator=(const CDamageFX&) = delete;

    void Start(int32_t nComponent);
    // The component ends at its next update.
    void Stop() { m_bStopping = true; }
    // False when the component has deleted itself.
    bool Update();
    void DoDamage();
    void FreeReferences();
    // A load checks that the component index names a damage section of the torch's definition.
    bool SaveLoad(CBinaryFile& file, bool bSave);

    int GetTargetCount() const { return m_aTargets.GetSize(); }
    const SDamageTarget& GetTarget(int i) const { return m_aTargets[i]; }

    float m_fStartTime;
    float m_fDamageStart;
    CDynArray<SDamageTarget> m_aTargets;
    bool m_bStopping;

private:
    const CDamageFXSetting* GetSetting() const;
    void ReleaseTargets();
};
