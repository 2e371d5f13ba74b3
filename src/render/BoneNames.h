#pragma once

// The renderer: the graphics wrapper over the device, textures and image readers, models (meshes,
// animation, levels of detail, picking, shadows), the model draw queue and debug text. It may use platform
// and core; the world's thing model (for model shadows) and the control and interface doors are reached
// through reviewed ways up (scripts/upward-includes.txt).
//
// Bone ids: skeleton nodes and the unit tables name attachment points (effects, weapons, riders,
// doors, wheels ...) through one fixed table of 158 names. A node takes the id of the first row
// whose name equals its own without regard to case, else 0; 0 is never an attachment point.

#include <cstdint>

constexpr int BONE_NAME_COUNT = 158;
// "Center": an attachment asked for by this id falls back to the root when no node carries it.
constexpr int BONE_CENTER = 77;

// The id of the first row named pName (ASCII case ignored); 0 when no row matches or pName is null.
int GetBoneId(const char* pName);
// The name of the first row with this id; null for 0 and for ids the table lacks (124 to 127 ...).
const char* GetBoneName(int nId);
// Row access for the unit tables' completion and the tests: name and id of row nRow, 0..157.
bool GetBoneRow(int nRow, const char*& pName, int& nId);
