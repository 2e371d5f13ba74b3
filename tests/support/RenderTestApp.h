#pragma once

// An application object for the graphics tests and benchmarks: settings in a private folder, no
// display named (no window may appear and no box may wait), the null device unless a test asks for
// OpenGL, and the build folder as the current folder, so that "Data\..." names the sample data.

#include "app/CApp.h"
#include "core/CMatrix3.h"
#include "support/TestSettings.h"

class D3DWrapper;

// The axes of a camera turned fYawDegrees about the vertical from looking along +x and pitched
// down by fPitchDegrees, for D3DWrapper::SetViewFromCamera.
CMatrix3 CameraAxes(float fYawDegrees, float fPitchDegrees);

class CRenderTestApp
{
public:
    explicit CRenderTestApp(bool bNullDevice = true);
    ~CRenderTestApp();
    CRenderTestApp(const CRenderTestApp&) = delete;
    CRenderTestApp& operator=(const CRenderTestApp&) = delete;

    CSettings& Settings() { return m_pApp->m_Settings; }
    // The wrapper with its device, made from the settings written so far (windowed unless a test
    // wrote otherwise); it becomes the application's.
    D3DWrapper* CreateWrapper();

    CTestSettingsFolder m_Settings;
    // The settings folder, where a test may keep files of its own.
    const CTempFolder& m_Folder;
    CRunFromGameFolder m_GameFolder;
    CApp* m_pApp;
};
