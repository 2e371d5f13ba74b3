#pragma once

// What the component runtimes of a running effect ask of their torch and the world: their own
// settings, the clock they run on, the fire's strength and the landscape under them.

#include "effects/CFireComponentSetting.h"
#include "things/CThing.h"

#include <cstdint>

class CBinaryFile;
class CFireManager;
class CLandscape;
class CTorch;

// The settings of component nComponent of the torch's definition when it is a section of type
// nType; null otherwise (no definition, an index past its components, another kind).
const CFireComponentSetting* FindComponentSetting(const CTorch* pTorch, int32_t nComponent, uint16_t nType);

template <typename T>
const T* FindComponentSettingOf(const CTorch* pTorch, int32_t nComponent, uint16_t nType)
{
    return static_cast<const T*>(FindComponentSetting(pTorch, nComponent, nType));
}

// Game time, or the application time for a definition that runs in real time.
float GetEffectClock(const CTorch* pTorch);
// Game time alone.
float GetEffectGameTime();
// The fire's strength (0..1), 0 without a fire.
float GetEffectStrength(const CTorch* pTorch);
// The loaded world's landscape and fire manager, or null.
CLandscape* GetEffectLandscape();
CFireManager* GetEffectFireManager();
