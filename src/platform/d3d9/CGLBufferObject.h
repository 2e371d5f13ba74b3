#pragma once

// The OpenGL side of a vertex or index buffer: its buffer name. Internal to the OpenGL device.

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
};

} // namespace Platform
