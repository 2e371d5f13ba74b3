#pragma once

// An application for the benchmarks that draw on the null device: the graphics tests' application
// (settings in a folder of this run's own, no display), the sample texture pack the build made
// with the run's folder for loose textures, and a game state whose clocks the benchmark sets.

#include "app/CAppState.h"
#include "render/D3DWrapper.h"
#include "support/RenderTestApp.h"

#include <filesystem>

class CBenchClockState : public CAppState
{
public:
    CBenchClockState() : CAppState(true) {}
    void Update() override {}
    void Render() override {}
};

class CNullDeviceBench : public CRenderTestApp
{
public:
    // What uses the device must be gone before the destructor.
    CNullDeviceBench()
    {
        std::filesystem::create_directories(m_Folder / "Textures");
        D3DWrapper* pWrapper = CreateWrapper();
        pWrapper->OpenTexturePack((GetGameFolder() + "/Data/Textures.res").c_str(),
                                  (m_Folder / "Textures").c_str());
        m_pState = new CBenchClockState;
        m_pApp->m_pGameState = m_pState;
        m_pApp->m_pState = m_pState;
    }

    D3DWrapper* Wrapper() const { return m_pApp->m_pD3DWrapper; }

    CBenchClockState* m_pState = nullptr; // owned by the application
};
