#pragma once

// Makes the settings object of a component type code, so a definition reads each component with
// the keys of its own type.

#include "effects/CFireComponentSetting.h"

// A new settings object of a type code with its defaults set; null for fctNONE and unknown codes.
CFireComponentSetting* CreateFireComponentSetting(int nType);
