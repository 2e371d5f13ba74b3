#pragma once

// The scratch flags of the unit collision and proximity queries: one flag per obstacle record, per
// edge and per hole of a platform's surface map, and a byte buffer. A query
// clears the flags it uses before it starts; a set flag means "already tested in this query", so
// the flags mean something only during one query. Buffers only grow (to twice the need), and
// growing drops their contents.
//
// The entry point allocates the buffers before the application object exists and frees them after
// it is gone; a query that runs without them (tests, tools) makes them on first use. Main thread
// only, and not reentrant: one thing query of the world runs at a time.

#include <cstdint>

class CEntity;

void AllocUnitQueryBuffers();
void FreeUnitQueryBuffers();

// Zeroes the byte flags, growing them to 2 x nCount first when nCount exceeds their capacity.
void ClearByteFlags(int nCount);
// Zeroes the obstacle flags for nObstacles records (growing as above). With a platform that has
// surface maps, also the handicap flags for every edge of surface nSurface that is no exit (its
// border segments) and the node flags for every slot of its shape pool (its holes) up to the
// highest live one. Callers pass a platform only with a valid surface index.
void ClearVisitFlags(int nObstacles, const CEntity* pPlatform, int nSurface);

// The buffers and their capacities (null and 0 until first made).
int32_t* GetObstacleFlags();
int32_t* GetHandicapFlags();
int32_t* GetNodeFlags();
uint8_t* GetByteFlags();
int GetObstacleFlagCapacity();
int GetHandicapFlagCapacity();
int GetNodeFlagCapacity();
int GetByteFlagCapacity();
