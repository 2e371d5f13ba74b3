#pragma once

// The OpenGL side of a vertex or index buffer: its buffer name, and the bytes written into the
// memory copy that OpenGL has not been given yet. Internal to the OpenGL device.

#include "platform/d3d9/CD3D9Resource.h"

namespace Platform
{

class CGLDevice9;

class CGLBufferObject : public CD3D9BackendObject
{
public:
    CGLBufferObject(CGLDevice9* pDevice, uint32_t nName) : m_pDevice(pDevice), m_nName(nName) {}
    ~CGLBufferObject() override;

    CGLDevice9* m_pDevice;
    uint32_t m_nName;
    // [m_nPendingBegin, m_nPendingEnd) of the memory copy is newer than OpenGL's storage; empty
    // when the two are equal. One range, grown to cover every write until a draw reads it.
    uint32_t m_nPendingBegin = 0;
    uint32_t m_nPendingEnd = 0;
};

} // namespace Platform
