// The input manager's frame work: reading the devices' items into actions, and dispatching a full
// queue.

#include "control/CInput.h"
#include "platform/InputDevices.h"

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

} // namespace
