/*
 * Compiles a vertex shader's parsed program into an ARB vertex program and brings OpenGL in line
 * with it before a draw. The plain form is built when the shader is created and hangs on the
 * shader as its backend object; further forms are added to that same object the first time
 * GetInstancedProgram is asked for them. ApplyProgram skips redundant calls by comparing with
 * members that mirror the context (enable flag, bound name, dirty constant range, clip size), so
 * code that changes this state directly has to restore it or update the mirror.
 */
#include "platform/d3d9/CD3D9VertexShader.h"
#include "platform/d3d9/CGLDevice9.h"
#include "platform/d3d9/CGLProgramObject.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <memory>
#include <new>

namespace Platform
{

HRESULT CGLDevice9::OnCreateVertexShader(CD3D9VertexShader& shader)
{
    if (!MakeCurrent())
    {
        return D3DERR_DRIVERINTERNALERROR;
    }
    // Decides whether ApplyProgram sends constants in one batch or one by one. The query needs a
    // current context, hence after MakeCurrent.
    m_bEnvParameters = epoxy_has_gl_extension("GL_EXT_gpu_program_parameters");
    // The program as parsed, with the conversion into OpenGL's clip space appended: it reads
    // the two registers after the constants (the adapter keeps them free).
    const GLuint nName = CompileProgram(shader.GetProgram().Write(GetConstantCount()));
    if (!nName)
    {
        return D3DERR_INVALIDCALL;
    }
    shader.SetBackend(std::unique_ptr<CD3D9BackendObject>(new (std::nothrow) CGLProgramObject(this, nName)));
    if (!shader.GetBackend())
    {
        // No object took over the name, so it has to be deleted here.
        glDeleteProgramsARB(1, &nName);
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

// Returns 0 on failure, which OpenGL never hands out as a program name. The context must already
// be current.
uint32_t CGLDevice9::CompileProgram(const std::string& sText)
{
    // Errors left by earlier calls would otherwise be blamed on this program in the check below.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    GLuint nName = 0;
    glGenProgramsARB(1, &nName);
    glBindProgramARB(GL_VERTEX_PROGRAM_ARB, nName);
    glProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(sText.size()),
                       sText.c_str());
    // A position of -1 means the text was accepted. A program may load and still exceed the native
    // limits, where it could run in software; that counts as failure too.
    GLint nErrorPosition = -1;
    glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &nErrorPosition);
    GLint nNative = 1;
    glGetProgramivARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB, &nNative);
    const bool bOk = glGetError() == GL_NO_ERROR && nErrorPosition == -1 && nNative;
    // The binding changed behind the draw's back.
    glBindProgramARB(GL_VERTEX_PROGRAM_ARB, m_nBoundProgram);
    if (!bOk)
    {
        // The former program is bound again by now, so this delete does not disturb the binding.
        glDeleteProgramsARB(1, &nName);
        return 0;
    }
    return nName;
}

// Looks the form up by register range and attribute mask and compiles it on the first request. A
// result of 0 means there is no such form and the caller has to draw one by one.
uint32_t CGLDevice9::GetInstancedProgram(const CD3D9VertexShader& shader,
                                         const CVertexProgram::SAttributeRegisters& registers)
{
    CGLProgramObject* pObject = static_cast<CGLProgramObject*>(shader.GetBackend());
    if (!pObject)
    {
        return 0;
    }
    uint32_t dwAttributes = 0;
    for (uint32_t i = 0; i < registers.m_nCount; ++i)
    {
        // Attributes 8 and 9 give 0x300. An index must stay below 32 for the shift to be defined.
        dwAttributes |= 1u << registers.m_anAttributes[i];
    }
    for (const CGLProgramObject::SInstancedForm& form : pObject->m_aInstancedForms)
    {
        if (form.m_nBegin == registers.m_nBegin && form.m_nCount == registers.m_nCount &&
            form.m_dwAttributes == dwAttributes)
        {
            // May be 0: failures are remembered as well, so a form that cannot be built is not
            // compiled again for each draw.
            return form.m_nName;
        }
    }
    const CVertexProgram& program = shader.GetProgram();
    uint32_t nName = 0;
    if (program.ReadsDirectly(registers.m_nBegin, registers.m_nCount))
    {
        try
        {
            nName = CompileProgram(program.Write(GetConstantCount(), &registers));
        }
        catch (...)
        {
            nName = 0; // out of memory: drawn one by one
        }
    }
    try
    {
        pObject->m_aInstancedForms.push_back({registers.m_nBegin, registers.m_nCount, dwAttributes, nName});
    }
    catch (...)
    {
        // Without an entry in the list nothing would hold the name. As nothing was recorded, the
        // next request tries again.
        if (nName)
        {
            GLuint n = nName;
            glDeleteProgramsARB(1, &n);
        }
        return 0;
    }
    return nName;
}

// OpenGL may give a deleted name to a new program. If m_nBoundProgram still held it, ApplyProgram
// would take the new program for bound and skip the bind.
void CGLDevice9::ForgetProgram(uint32_t nName)
{
    if (m_nBoundProgram == nName)
    {
        glBindProgramARB(GL_VERTEX_PROGRAM_ARB, 0);
        m_nBoundProgram = 0;
    }
}

void CGLDevice9::ApplyProgram()
{
    if (m_bProgramMode != m_bProgramEnabled)
    {
        if (m_bProgramMode)
        {
            glEnable(GL_VERTEX_PROGRAM_ARB);
        }
        else
        {
            glDisable(GL_VERTEX_PROGRAM_ARB);
        }
        m_bProgramEnabled = m_bProgramMode;
    }
    if (!m_bProgramMode)
    {
        // The dirty range is left alone, so constants set meanwhile go over with the next program
        // draw.
        return;
    }
    const CGLProgramObject* pObject = static_cast<const CGLProgramObject*>(GetBoundProgram()->GetBackend());
    const uint32_t nName = pObject ? pObject->m_nName : 0;
    if (nName != m_nBoundProgram)
    {
        glBindProgramARB(GL_VERTEX_PROGRAM_ARB, nName);
        m_nBoundProgram = nName;
    }
    // Environment parameters belong to the context, not to a program: only what changed since
    // the last program draw goes over.
    const uint32_t nCount = GetConstantCount();
    // Stops short of the two clip registers at nCount and nCount + 1. If the count were 96, a
    // dirty range of 94 to 100 would send only 94 and 95.
    const uint32_t nEnd = std::min(m_nDirtyConstantsEnd, nCount);
    if (m_nDirtyConstantsBegin < nEnd)
    {
        if (m_bEnvParameters)
        {
            glProgramEnvParameters4fvEXT(GL_VERTEX_PROGRAM_ARB, m_nDirtyConstantsBegin,
                                         static_cast<GLsizei>(nEnd - m_nDirtyConstantsBegin),
                                         m_afVSConstants[m_nDirtyConstantsBegin]);
        }
        else
        {
            for (uint32_t i = m_nDirtyConstantsBegin; i < nEnd; ++i)
            {
                glProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, i, m_afVSConstants[i]);
            }
        }
    }
    m_nDirtyConstantsBegin = m_nDirtyConstantsEnd = 0;
    // The conversion of the device's clip space into OpenGL's, for the viewport's size (see
    // ClipMatrix): x + w / width, -y + w / height, 2 z - w, w; in the window y - w / height.
    if (m_Viewport.Width != m_nClipWidth || m_Viewport.Height != m_nClipHeight)
    {
        m_nClipWidth = m_Viewport.Width;
        m_nClipHeight = m_Viewport.Height;
        // ApplyTarget zeroes the cached size when the row direction flips, so the sign is renewed
        // even at an unchanged size. For 800 x 600 off screen the scale is (1, -1, 2, 1) and the
        // offset (1/800, 1/600, -1, 0); in the window both y values change sign.
        const float fSign = m_bWindowTarget ? -1.0f : 1.0f;
        const GLfloat afScale[4] = {1.0f, -fSign, 2.0f, 1.0f};
        const GLfloat afOffset[4] = {1.0f / static_cast<float>(std::max<uint32_t>(m_nClipWidth, 1)),
                                     fSign / static_cast<float>(std::max<uint32_t>(m_nClipHeight, 1)), -1.0f,
                                     0.0f};
        glProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, nCount, afScale);
        glProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, nCount + 1, afOffset);
    }
}

} // namespace Platform
