#pragma once

// The record pools of the raster stores, shared by every store. Never destroyed: a store held by
// a global object may return its records while the program exits. Main thread only.

#include "core/CBlockPool.h"
#include "core/CRectTree.h"

namespace RasterStorePools
{
CRectTreeNodePool& GetNodePool();

template <class T>
CBlockPool<T, 250>& GetPool()
{
    static CBlockPool<T, 250>* s_pPool = new CBlockPool<T, 250>;
    return *s_pPool;
}
} // namespace RasterStorePools
