#pragma once

// A dynamic vertex buffer filled as a ring within a frame: each lock appends after what was drawn
// from it already (no-overwrite, the driver may still be reading the earlier vertices); a lock
// that would run past the end starts again at 0 and discards, so that the driver hands out a fresh
// buffer instead of waiting.

#include <cstdint>

class IDirect3DVertexBuffer9;

// Locks nCount vertices of nStride bytes in a ring of nCapacity, of which nUsed are taken; on
// success moves nUsed past them and gives the first vertex and the lock's flags. Null when there is
// no buffer, nothing or more than the whole ring is asked for, or the lock fails (nUsed then stays).
void* LockVertexRing(IDirect3DVertexBuffer9* pBuffer, uint32_t& nUsed, uint32_t nCapacity, uint32_t nCount,
                     uint32_t nStride, uint32_t& nFirst, uint32_t& dwFlags);
