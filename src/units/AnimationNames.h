#pragma once

// Animation ids: the unit tables, the AI tables and the scripts name animations through one fixed
// table of 222 names. Ids rise by one per row from 0x10001 ("Idle") but restart at a few rows, so
// neither the id order nor the row order can be assumed to match the other.

#include <cstdint>

constexpr int ANIMATION_NAME_COUNT = 222;
constexpr uint32_t ANIMATION_ID_IDLE = 0x10001;

// The id of the row named exactly pName; 0 when no row matches or pName is null.
uint32_t FindAnimationId(const char* pName);
// The same with ASCII letters compared without regard to case.
uint32_t FindAnimationIdNoCase(const char* pName);
// The name of the row with this id; null for ids the table lacks.
const char* GetAnimationNameById(uint32_t nId);
// Row access in table order (the model reader walks the rows): name and id of row nRow, 0..221.
bool GetAnimationRow(int nRow, const char*& pName, uint32_t& nId);
