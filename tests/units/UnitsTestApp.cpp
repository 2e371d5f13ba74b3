#include "UnitsTestApp.h"

#include "render/CModelManager.h"

#include <cstdlib>
#include <filesystem>

std::string GetSampleDataFolder()
{
    const char* pszData = std::getenv("CASTELON_DATA");
    return pszData != nullptr && *pszData != '\0' ? std::string(pszData)
                                                  : std::string(CASTELON_TEST_DATA_DIR);
}

CUnitsTestApp::CUnitsTestApp()
    : m_sOldFolder(std::filesystem::current_path().string()),
      m_ConfigHome("XDG_CONFIG_HOME", m_Folder.Path().c_str()), m_NullDevice("CASTELON_NULL_DEVICE", "1"),
      m_Display("DISPLAY", nullptr), m_Wayland("WAYLAND_DISPLAY", nullptr), m_pApp(new CApp)
{
    const std::string sData = GetSampleDataFolder();
    std::filesystem::current_path(std::filesystem::path(sData).parent_path());
    m_pApp->m_Settings.Open("Software\\Tarvel\\Castelon");
    m_pApp->m_pModelManager = new CModelManager;
    m_bPackOpened =
        m_pApp->m_pModelManager->OpenGeometryPack("Data\\Geometry.res", "Data\\Geometry", nullptr);
    m_pApp->m_pModelManager->ReadBoundsFile("Data\\Misc\\Bounds.bin");
}

CUnitsTestApp::~CUnitsTestApp()
{
    delete m_pApp;
    std::error_code ec;
    std::filesystem::current_path(m_sOldFolder, ec);
}
