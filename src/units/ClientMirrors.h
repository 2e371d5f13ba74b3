#pragma once

// How the host tells whether a unit's mirrors changed since it last sent them. A record goes out
// only when it differs from the last one sent: the AI mirror in every field exactly, except the
// custom formation place and the rally point (within 0.001) and the opacity (within 0.0001); the
// health mirror in its hit points within 0.0001 and the rest exactly. Small drifts of those floats
// are not worth a message.

#include "units/SClientAIInfo.h"
#include "units/SClientHealth.h"

bool IsSameAIInfo(const SClientAIInfo& a, const SClientAIInfo& b);
bool IsSameHealth(const SClientHealth& a, const SClientHealth& b);
