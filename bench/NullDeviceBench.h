#pragma once

// An application for the benchmarks that draw on the null device: settings in a folder of this
// run's own, the sample texture pack the build made (Data/Textures.res beside the bench folder),
// and a game state whose clocks the benchmark sets.

#include "app/CApp.h"
#include "app/CAppState.h"
#include "platform/SystemInfo.h"
#include "render/D3DWrapper.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

class CBenchClockState : public CAppState
{
public:
    CBenchClockState() : CAppState(true) {}
    void Update() override {}
    void Render() override {}
};

class CNullDeviceBench
{
public:
    // pszName tells the run's folder apart from other benchmarks'.
    explicit CNullDeviceBench(const char* pszName)
        : m_Folder(std::filesystem::temp_directory_path() /
                   (std::string("castelon-bench-") + pszName + "-" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(m_Folder / "Textures");
        setenv("XDG_CONFIG_HOME", m_Folder.c_str(), 1);
        setenv("CASTELON_NULL_DEVICE", "1", 1);
        Platform::SExecutableInfo exe;
        const std::filesystem::path data =
            Platform::GetExecutableInfo(exe)
                ? std::filesystem::path(exe.m_sPath).parent_path().parent_path() / "Data"
                : std::filesystem::path();
        m_pApp.reset(new CApp);
        m_pApp->m_Settings.Open("Software\\Tarvel\\Castelon");
        m_pApp->m_Settings.SetBool("Graphics/Windowed", true);
        m_pApp->m_bWindowed = true;
        m_pApp->m_pD3DWrapper = new D3DWrapper;
        m_pApp->m_pD3DWrapper->CreateDevice(-1, -1);
        m_pApp->m_pD3DWrapper->OpenTexturePack((data / "Textures.res").c_str(),
                                               (m_Folder / "Textures").c_str());
        m_pState = new CBenchClockState;
        m_pApp->m_pGameState = m_pState;
        m_pApp->m_pState = m_pState;
    }
    // What uses the device must be gone before this.
    ~CNullDeviceBench()
    {
        m_pApp.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_Folder, ec);
    }
    CNullDeviceBench(const CNullDeviceBench&) = delete;
    CNullDeviceBench& operator=(const CNullDeviceBench&) = delete;

    D3DWrapper* Wrapper() const { return m_pApp->m_pD3DWrapper; }

    std::filesystem::path m_Folder;
    std::unique_ptr<CApp> m_pApp;
    CBenchClockState* m_pState = nullptr; // owned by the application
};
