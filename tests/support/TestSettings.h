#pragma once

// A private settings folder and the game folder, for tests, benchmarks and fuzz targets that run
// the game or parts of it in their own process: the settings of the user running them are never
// touched, no window may appear on a developer's screen and no box may wait for an answer.

#include "platform/EnvironmentGuard.h"
#include "platform/TempFolder.h"

#include <string>

// The folder that holds the sample Data folder: the build folder, where the game itself lies.
std::string GetGameFolder();
// The sample Data folder in it.
std::string GetTestDataFolder();

// For the life of the object XDG_CONFIG_HOME names a fresh folder, no display is named, OpenAL Soft
// finds no output device (sound stays off; tests that listen use the loopback device), and the
// null graphics device is asked for unless bNullDevice is false (the OpenGL device then draws off
// screen); each variable is put back as it was at the end.
class CTestSettingsFolder
{
public:
    explicit CTestSettingsFolder(bool bNullDevice = true);
    CTestSettingsFolder(const CTestSettingsFolder&) = delete;
    CTestSettingsFolder& operator=(const CTestSettingsFolder&) = delete;

    const std::string& Path() const { return m_Folder.Path(); }
    // The folder itself, for files a test keeps beside the settings.
    const CTempFolder& Folder() const { return m_Folder; }
    // The device asked for from now on: the null one, or OpenGL.
    void UseNullDevice(bool bNullDevice);
    // Writes one setting as the game's store would (e.g. "Debug/SkipMenu").
    void SetString(const char* pszKey, const std::string& sValue);
    void SetBool(const char* pszKey, bool bValue);
    void SetInt(const char* pszKey, int nValue);
    // "Installation/Destination", without which the game refuses to start: the folder that holds
    // the Data folder, as the setup tool records it.
    void Install(const std::string& sGameFolder = GetGameFolder());

private:
    CTempFolder m_Folder;
    CEnvironmentGuard m_ConfigHome;
    CEnvironmentGuard m_NullDevice;
    CEnvironmentGuard m_Display;
    CEnvironmentGuard m_Wayland;
    CEnvironmentGuard m_SoundDrivers;
};

// Makes a folder the working folder for the life of the object, as the game's entry point does
// with the executable's folder: the data paths ("Data\\Textures.res") are relative.
class CRunFromGameFolder
{
public:
    explicit CRunFromGameFolder(const std::string& sFolder = GetGameFolder());
    ~CRunFromGameFolder();
    CRunFromGameFolder(const CRunFromGameFolder&) = delete;
    CRunFromGameFolder& operator=(const CRunFromGameFolder&) = delete;

    // Whether the folder could be entered.
    bool IsEntered() const { return m_bEntered; }

private:
    std::string m_sOldFolder;
    bool m_bEntered;
};
