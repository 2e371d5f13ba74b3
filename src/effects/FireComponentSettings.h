#pragma once

// The settings of the component types that have no keys of their own in this program yet: each
// reads the common keys of CFireComponentSetting and answers its own type code, so a file that
// uses them loads with its components in order and its indices unchanged. Running effects make no
// runtime for them.

#include "effects/CDamageFXSetting.h"
#include "effects/CFireComponentSetting.h"
#include "effects/CObjectFXSetting.h"
#include "effects/CSoundFXSetting.h"

template <EFireComponentType TYPE>
class TFireBaseComponentSetting : public CFireComponentSetting
{
public:
    uint16_t GetType() const override { return TYPE; }
};

using CLightningSetting = TFireBaseComponentSetting<fctLIGHTNING>;
using CAirTrailSetting = TFireBaseComponentSetting<fctAIRTRAIL>;
using CScorchedEarthSetting = TFireBaseComponentSetting<fctSCORCHEDEARTH>;
using CLightFXSetting = TFireBaseComponentSetting<fctLIGHT>;
using CTerramorphFXSetting = TFireBaseComponentSetting<fctTERRAMORPH>;

// A new settings object of a type code with its defaults set; null for fctNONE and unknown codes.
CFireComponentSetting* CreateFireComponentSetting(int nType);
