#include "platform/d3d9/CGLProgramObject.h"

#include "platform/d3d9/CGLDevice9.h"

#include <epoxy/gl.h>

namespace Platform
{

CGLProgramObject::~CGLProgramObject()
{
    if (m_pDevice->MakeCurrent())
    {
        m_pDevice->ForgetProgram(m_nName);
        GLuint nName = m_nName;
        glDeleteProgramsARB(1, &nName);
    }
}

} // namespace Platform
