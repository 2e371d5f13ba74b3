/*
 * Frees the ARB programs behind a vertex program, the base one and its instanced forms, if the
 * device's context can be made current.
 */
#include "platform/d3d9/CGLProgramObject.h"

#include "platform/d3d9/CGLDevice9.h"

#include <epoxy/gl.h>

namespace Platform
{

CGLProgramObject::~CGLProgramObject()
{
    if (m_pDevice->MakeCurrent())
    {
        // Forgotten before deletion, because OpenGL may hand a freed name out again.
        m_pDevice->ForgetProgram(m_nName);
        GLuint nName = m_nName;
        glDeleteProgramsARB(1, &nName);
        for (const SInstancedForm& form : m_aInstancedForms)
        {
            if (form.m_nName)
            {
                m_pDevice->ForgetProgram(form.m_nName);
                nName = form.m_nName;
                glDeleteProgramsARB(1, &nName);
            }
        }
    }
}

} // namespace Platform
