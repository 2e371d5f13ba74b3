/*
 * Gives the render test application a model manager and records whether its geometry pack opened.
 */
#include "UnitsTestApp.h"

#include "render/CModelManager.h"

CUnitsTestApp::CUnitsTestApp()
{
    m_pApp->m_pModelManager = new CModelManager;
    m_bPackOpened =
        m_pApp->m_pModelManager->OpenGeometryPack("Data\\Geometry.res", "Data\\Geometry", nullptr);
    m_pApp->m_pModelManager->ReadBoundsFile("Data\\Misc\\Bounds.bin");
}
