#pragma once

// An application object for the tests that build models from the unit table: settings in a private
// folder, no display, the null device, the build folder as the current folder (so that "Data\..."
// names the sample data), and a model manager of its own on the sample geometry pack and bounds.

#include "app/CApp.h"
#include "platform/EnvironmentGuard.h"
#include "platform/TempFolder.h"

#include <string>

class CModelManager;

// The built sample Data folder: $CASTELON_DATA, else the build's.
std::string GetSampleDataFolder();

class CUnitsTestApp
{
public:
    CUnitsTestApp();
    // The application deletes its managers, the model manager before the unit table it points into.
    ~CUnitsTestApp();
    CUnitsTestApp(const CUnitsTestApp&) = delete;
    CUnitsTestApp& operator=(const CUnitsTestApp&) = delete;

    CModelManager* Models() const { return m_pApp->m_pModelManager; }

    bool m_bPackOpened = false;

private:
    std::string m_sOldFolder;
    CTempFolder m_Folder;
    CEnvironmentGuard m_ConfigHome;
    CEnvironmentGuard m_NullDevice;
    CEnvironmentGuard m_Display;
    CEnvironmentGuard m_Wayland;

public:
    CApp* m_pApp;
};
