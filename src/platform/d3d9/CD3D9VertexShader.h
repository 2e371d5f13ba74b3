#pragma once

// A vertex program: its ARB text and the parsed form both devices run. Internal to the device
// implementations.

#include "platform/d3d9/CD3D9Resource.h"
#include "platform/d3d9/CVertexProgram.h"

#include <string>

namespace Platform
{

class CD3D9VertexShader : public TD3D9Object<IDirect3DVertexShader9>
{
public:
    CD3D9VertexShader(CD3D9DeviceBase* pDevice, std::string strProgram, CVertexProgram program)
        : TD3D9Object<IDirect3DVertexShader9>(pDevice, D3DRTYPE_SURFACE, D3DPOOL_MANAGED, 0),
          m_strProgram(std::move(strProgram)), m_Program(std::move(program))
    {
    }

    const char* GetProgramText() override { return m_strProgram.c_str(); }
    const CVertexProgram& GetProgram() const { return m_Program; }

protected:
    ~CD3D9VertexShader() override = default;

private:
    std::string m_strProgram;
    CVertexProgram m_Program;
};

} // namespace Platform
