#pragma once

// Effect names inside effect files ("Effect", "BurningEffect", ...): read as effect indices of the
// application's library and written back as the names of those indices.

#include <cstdint>

class CParamFile;

// The effect index of the current line's value when the line has the key (the library loads the
// file on first use; -1 for a name it lacks or without a library). False when the key differs.
bool GetEffectIndex(const CParamFile& file, const char* pKey, int32_t& nIndex);
// Writes the key with the name of the index; nothing (and true) for a negative index or one the
// library cannot name.
bool WriteEffectName(CParamFile& file, const char* pKey, int32_t nIndex);
