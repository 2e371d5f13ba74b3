#include "support/TestSettings.h"

#include "platform/FileSystem.h"
#include "platform/FolderRedirect.h"
#include "platform/Registry.h"

#include <filesystem>

namespace
{
const char* const ROOT = "Software\\Tarvel\\Castelon";

// Writes one value below the game's root key, as the settings store lays keys out.
void WriteSetting(const char* pszKey, uint32_t nType, const std::string& sText, uint32_t nNumber)
{
    std::string sKey = pszKey;
    std::string sPath = ROOT;
    std::string sName = sKey;
    const size_t nSlash = sKey.rfind('/');
    if (nSlash != std::string::npos)
    {
        std::string sSub = sKey.substr(0, nSlash);
        for (char& c : sSub)
            if (c == '/')
                c = '\\';
        sPath += "\\" + sSub;
        sName = sKey.substr(nSlash + 1);
    }
    Platform::CRegistry registry;
    if (!registry.OpenUser())
        return;
    if (nType == Platform::REG_DWORD)
        registry.SetDWord(sPath, sName, nNumber);
    else
        registry.SetString(sPath, sName, sText);
}
} // namespace

std::string GetGameFolder()
{
    return CASTELON_SUPPORT_GAME_DIR;
}

std::string GetTestDataFolder()
{
    return GetGameFolder() + "/Data";
}

CTestSettingsFolder::CTestSettingsFolder(bool bNullDevice)
    : m_ConfigHome("XDG_CONFIG_HOME", m_Folder.Path().c_str()),
      m_NullDevice("CASTELON_NULL_DEVICE", bNullDevice ? "1" : nullptr), m_Display("DISPLAY", nullptr),
      m_Wayland("WAYLAND_DISPLAY", nullptr), m_SoundDrivers("ALSOFT_DRIVERS", "none")
{
}

void CTestSettingsFolder::UseNullDevice(bool bNullDevice)
{
    if (bNullDevice)
        setenv("CASTELON_NULL_DEVICE", "1", 1);
    else
        unsetenv("CASTELON_NULL_DEVICE");
}

void CTestSettingsFolder::SetString(const char* pszKey, const std::string& sValue)
{
    WriteSetting(pszKey, Platform::REG_SZ, sValue, 0);
}

void CTestSettingsFolder::SetBool(const char* pszKey, bool bValue)
{
    WriteSetting(pszKey, Platform::REG_DWORD, std::string(), bValue ? 1 : 0);
}

void CTestSettingsFolder::SetInt(const char* pszKey, int nValue)
{
    WriteSetting(pszKey, Platform::REG_SZ, std::to_string(nValue), 0);
}

void CTestSettingsFolder::Install(const std::string& sGameFolder)
{
    SetString("Installation/Destination", sGameFolder);
}

namespace
{
// The game folder's "Saves" would be shared by every test process run from the build at once: a
// quick save one process leaves is the newest save another loads. Each process keeps its saved
// games in a folder of its own instead, made at the first game folder entered and removed at exit.
// The redirection is set again at each entry: a test of the file system may have ended it.
void UseOwnSavesFolder()
{
    static const CTempFolder s_Saves;
    static const std::string s_sGameSaves = []
    {
        // Named as the working folder names it: with links followed.
        std::error_code error;
        const std::filesystem::path game = std::filesystem::weakly_canonical(GetGameFolder(), error);
        return ((error ? std::filesystem::path(GetGameFolder()) : game) / "Saves").string();
    }();
    Platform::RedirectFolder(s_sGameSaves, s_Saves / "Saves");
}
} // namespace

CRunFromGameFolder::CRunFromGameFolder(const std::string& sFolder)
    : m_sOldFolder(Platform::GetWorkingFolder()), m_bEntered(Platform::SetWorkingFolder(sFolder))
{
    UseOwnSavesFolder();
}

CRunFromGameFolder::~CRunFromGameFolder()
{
    Platform::SetWorkingFolder(m_sOldFolder);
}
