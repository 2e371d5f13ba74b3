// The input manager's frame work: reading the devices' items into actions, and dispatching a full
// queue; the camera's saved section written and read back.

#include "BenchTempFolder.h"
#include "control/CCamera.h"
#include "control/CInput.h"
#include "core/CBinaryFile.h"
#include "platform/InputDevices.h"
#include "world/WorldLinks.h"

#include <benchmark/benchmark.h>

#include <iterator>

namespace
{

// A manager reading scripted devices through a map the size of the game's (96 records, the mouse's
// last), so a mouse item walks the whole map. No cursor exists, so the axes queue too.
struct SInputBench
{
    SInputBench()
    {
        Platform::SetInputSystem(&m_Devices);
        m_Input.CreateDevices();
        for (int32_t nCode = 0; nCode < 93; ++nCode)
            m_Input.m_aGameMap.push_back({1000 + nCode, Platform::GUID_SysKeyboard, nCode, false, u"KEY"});
        for (uint32_t nOffset : {Platform::DIMOFS_X, Platform::DIMOFS_Y, Platform::DIMOFS_BUTTON0})
            m_Input.m_aGameMap.push_back(
                {2000 + int32_t(nOffset), Platform::GUID_SysMouse, int32_t(nOffset), false, u"MOUSE"});
        m_Input.SetMode(CInput::imGAME);
        m_Input.ReadDevices(); // the first acquisition
        m_Input.m_bResetRequest = false;
    }
    ~SInputBench() { Platform::SetInputSystem(nullptr); }

    Platform::CScriptedInputDevices m_Devices;
    CInput m_Input;
};

void BM_InputPass(benchmark::State& state)
{
    SInputBench bench;
    for (auto _ : state)
    {
        state.PauseTiming();
        bench.m_Input.m_Events.clear();
        for (uint32_t i = 0; i < 256; ++i)
        {
            bench.m_Devices.Push(Platform::idtMOUSE, i % 2 == 0 ? Platform::DIMOFS_X : Platform::DIMOFS_Y, 3,
                                 i);
            bench.m_Devices.Push(Platform::idtKEYBOARD, i % 93, i % 2 == 0 ? 0x80 : 0, i);
        }
        state.ResumeTiming();
        bench.m_Input.ReadDevices();
        benchmark::DoNotOptimize(bench.m_Input.m_Events.size());
    }
}
BENCHMARK(BM_InputPass);

void BM_DispatchActions(benchmark::State& state)
{
    // The rows a frame of play meets most: arrows, the wheel, buttons, camera keys, F-keys.
    static const int32_t s_aActions[] = {102, 103, 104, 105, 3, 110, 111, 136, 144, 146, 148, 109};
    SInputBench bench;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (size_t i = 0; i < CInput::MAX_EVENTS; ++i)
            bench.m_Input.m_Events.push_back(
                {s_aActions[i % std::size(s_aActions)], i % 2 == 0, 1.0f, 0, 0, uint32_t(i)});
        state.ResumeTiming();
        bench.m_Input.DispatchActions();
        benchmark::DoNotOptimize(bench.m_Input.m_Events.size());
    }
}
BENCHMARK(BM_DispatchActions);

// One save and one load of the camera's section with a motion and two path points. As in a saved
// game, the streams run on through many sections, so their buffers reach the system only now and
// then: the sections follow each other in one file, and the streams are rewound (untimed) at the end
// of the copies. The camera is free: its thing references are the null ones.
void BM_CameraSaveLoad(benchmark::State& state)
{
    constexpr int COPIES = 1024;
    g_WorldLinks.pfnSaveLoadRef = [](CRefCounted*& pObject, CBinaryFile& file, bool bSave)
    {
        int32_t nIndex = -1;
        if (!file.SaveLoadInt(nIndex, bSave))
            return false;
        if (!bSave)
            pObject = nullptr;
        return nIndex == -1;
    };
    CBenchTempFolder folder("bench-camera");
    folder.Write("camera.sav", std::string());
    folder.Write("out.sav", std::string());
    CCamera camera;
    camera.m_aMotions.Add(SCameraMotion());
    camera.m_aPath.Add(SCameraPathPoint());
    camera.m_aPath.Add(SCameraPathPoint());
    {
        CBinaryFile file(folder.Path("camera.sav").c_str(), CBinaryFile::OPEN_WRITE);
        for (int i = 0; i < COPIES; ++i)
            camera.SaveLoad(file, true);
        if (!file.Close())
            state.SkipWithError("the sections could not be written");
    }
    CBinaryFile out(folder.Path("out.sav").c_str(), CBinaryFile::OPEN_WRITE);
    CBinaryFile in(folder.Path("camera.sav").c_str(), CBinaryFile::OPEN_READ);
    CCamera loaded;
    int nCopy = 0;
    for (auto _ : state)
    {
        if (++nCopy == COPIES)
        {
            state.PauseTiming();
            out.Seek(0);
            in.Seek(0);
            nCopy = 0;
            state.ResumeTiming();
        }
        const bool bSaved = camera.SaveLoad(out, true);
        const bool bLoaded = loaded.SaveLoad(in, false);
        if (!bSaved || !bLoaded)
        {
            state.SkipWithError("the section did not round-trip");
            break;
        }
    }
    g_WorldLinks = SWorldLinks();
}
BENCHMARK(BM_CameraSaveLoad);

} // namespace
