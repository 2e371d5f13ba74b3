#pragma once

// An application object for the tests that build models from the unit table: the render tests'
// application (private settings, no display, the null device, the build folder as the current
// folder) with a model manager of its own on the sample geometry pack and bounds.

#include "support/RenderTestApp.h"

class CModelManager;

class CUnitsTestApp : public CRenderTestApp
{
public:
    // The application deletes its managers, the model manager before the unit table it points into.
    CUnitsTestApp();

    CModelManager* Models() const { return m_pApp->m_pModelManager; }

    bool m_bPackOpened = false;
};
