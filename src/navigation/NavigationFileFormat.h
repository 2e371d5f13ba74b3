#pragma once

#include <cstdint>

// The two navigation files kept beside an area's landscape: the obstacle quadtree (".ai") and the
// landscape vector map's dump (".vm"). Both are 32-bit little-endian with no padding; every reader
// and writer of them uses these numbers.
namespace NavFile
{

// --- ".ai": the obstacle quadtree ----------------------------------------------------------------
// int32 format word, the map square as an SRect2D (top, left, bottom, right), then the root's
// node record. A node record: int32 free flag (-1 or 0), int32 passable flag (-1 or 0), int32
// children flag (1 or 0); with children, four (int32 byte length, child record) pairs in the order
// top-left, top-right, bottom-left, bottom-right.
constexpr int32_t AI_FORMAT = 4;
constexpr uint32_t AI_HEADER_SIZE = 20;
constexpr uint32_t AI_LEAF_SIZE = 12;
constexpr uint32_t AI_INNER_SIZE = 28; // a node with children, without its children's records
// Deepest node a file may hold. A node's side halves at each level, so 24 levels reach below a
// thousandth of the largest landscape and far below the smallest node a map splits to.
constexpr int AI_MAX_DEPTH = 24;

// --- ".vm": the landscape vector map -------------------------------------------------------------
constexpr uint32_t VM_VERSION = 3;
// Version, origin, size, cell size, columns, rows, class count, rotation (4 floats), position.
constexpr uint32_t VM_HEADER_SIZE = 64;
constexpr uint32_t VM_EXIT_SIZE = 60;          // first, last, height, bounds, 32 bytes of zeros
constexpr uint32_t VM_EXIT_SPARE = 32;         // written as zeros, skipped on reading
constexpr uint32_t VM_NODE_SIZE = 22;          // kind, x, y, cell, class, u16 link count
constexpr uint32_t VM_LINK_SIZE = 8;           // target record (bit 31 blocked), length
constexpr uint32_t VM_HANDICAP_SIZE = 41;      // without its points and node references
constexpr uint32_t VM_NO_RECORD = 0xFFFFFFFFu; // a link or reference to a node not recorded

} // namespace NavFile
