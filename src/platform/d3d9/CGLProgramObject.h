#pragma once

// The OpenGL side of a vertex program: its ARB program name. Internal to the OpenGL device.

#include "platform/d3d9/CD3D9Resource.h"

#include <vector>

namespace Platform
{

class CGLDevice9;

class CGLProgramObject : public CD3D9BackendObject
{
public:
    CGLProgramObject(CGLDevice9* pDevice, uint32_t nName) : m_pDevice(pDevice), m_nName(nName) {}
    ~CGLProgramObject() override;

    CGLDevice9* m_pDevice;
    uint32_t m_nName;
    // Forms of the program that read some registers from per-instance attributes.
    struct SInstancedForm
    {
        uint32_t m_nBegin;
        uint32_t m_nCount;
        uint32_t m_dwAttributes; // bit n: attribute n carries a register
        uint32_t m_nName;        // 0: OpenGL refused it
    };
    std::vector<SInstancedForm> m_aInstancedForms;
};

} // namespace Platform
