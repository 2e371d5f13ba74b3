// The input manager's frame work: reading the devices' items into actions, and dispatching a full
// queue. The cursor's: a pick the frame already asked, a pick of the sample game's world under the
// middle of the screen, and the cursor's update. The camera's saved section written and read back.

#include "BenchGame.h"
#include "BenchTempFolder.h"

#include "control/CCamera.h"
#include "control/CCursor.h"
#include "control/CInput.h"
#include "core/CBinaryFile.h"
#include "landscape/CLandscape.h"
#include "platform/InputDevices.h"
#include "render/CModel.h"
#include "render/D3DWrapper.h"
#include "support/WorldLinksRelay.h"
#include "things/CThingGrid.h"
#include "things/CThingQuery.h"
#include "things/WorldLinks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iterator>
#include <vector>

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

// The cursor's queries of a frame, with the same flags and pixel: all but the first are answered
// from the cache (a frame asks four kinds of pick, so the search passes three entries).
void BM_PickCached(benchmark::State& state)
{
    D3DWrapper view;
    view.m_nWidth = 800;
    view.m_nHeight = 600;
    CCursor cursor;
    cursor.Attach(nullptr, &view);
    cursor.SetPosition(400.0f, 300.0f);
    int nPart = -1;
    cursor.Pick(nullptr, nullptr, nullptr, false, false, nullptr);
    cursor.Pick(nullptr, nullptr, nullptr, false, true, nullptr);
    cursor.Pick(nullptr, nullptr, nullptr, true, false, nullptr);
    cursor.Pick(nullptr, nullptr, nullptr, true, true, &nPart);
    for (auto _ : state)
    {
        CVector3 vPoint;
        CThing* pThing = nullptr;
        benchmark::DoNotOptimize(cursor.Pick(&vPoint, nullptr, &pThing, true, true, &nPart));
        benchmark::DoNotOptimize(pThing);
    }
}
BENCHMARK(BM_PickCached);

// A new pick each time: the passes of a thing pick through the middle of the sample game's view.
// The cursor's cache is cleared, and so are the picking caches of the models near the ray (their
// skinned positions): in play every animated unit has a new pose each frame, so the first pick of
// a frame skins the models it tests. Without that the models kept their skinning from the first
// iteration and the figure was that of a ray through ready triangles.
void BM_PickUncached(benchmark::State& state)
{
    CBenchGame game;
    if (!game.m_bStarted)
    {
        state.SkipWithError("the sample game did not start");
        return;
    }
    // Looking down at the middle of the area over its scenery, as a player looks at the ground.
    CApp& app = *game.m_pApp;
    CVector3 vTarget(412.0f, 377.0f, 0.0f);
    vTarget.z = app.m_pWorld->m_pLandscape->GetHeight(vTarget);
    app.m_pCamera->BindToThing(nullptr, false);
    app.m_pCamera->LookAt(vTarget + CVector3(-60.0f, -40.0f, 80.0f), vTarget, CVector3(0.0f, 0.0f, 1.0f),
                          true);
    app.RunOnePass();
    CCursor& cursor = *app.m_pCursor;
    const D3DWrapper& view = *app.m_pD3DWrapper;
    cursor.SetPosition(float(view.m_nWidth / 2), float(view.m_nHeight / 2));
    // The models of the things round the ray from the eye to what it hits.
    CVector3 vPoint;
    CThing* pHit = nullptr;
    cursor.Pick(&vPoint, nullptr, &pHit, true, true, nullptr);
    cursor.ClearPickCache();
    if (pHit == nullptr)
    {
        state.SkipWithError("no thing under the middle of the view");
        return;
    }
    std::vector<CModel*> apModels;
    {
        SBoundingBox box;
        box.AddSphere(view.m_vCameraPos, 10.0f);
        box.AddSphere(vPoint, 10.0f);
        CThingQuery query(box, GRID_KEY_MAIN);
        while (CThing* pThing = query.Next(cbENTITY))
            if (CModel* pModel = pThing->GetCurrentModel())
                apModels.push_back(pModel);
    }
    int64_t nHits = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        cursor.ClearPickCache();
        for (CModel* pModel : apModels)
            pModel->UpdateRootFromOwner();
        state.ResumeTiming();
        int nPart = -1;
        CThing* pThing = nullptr;
        nHits += cursor.Pick(nullptr, nullptr, &pThing, true, true, &nPart) && pThing != nullptr ? 1 : 0;
    }
    cursor.ClearPickCache();
    state.counters["thing_hit"] = double(nHits) / double(std::max<int64_t>(1, state.iterations()));
    state.counters["models"] = double(apModels.size());
}
BENCHMARK(BM_PickUncached);

// The cursor's frame in the game: the pointer, the kind rules, the position and the effects.
void BM_CursorUpdate(benchmark::State& state)
{
    CBenchGame game;
    if (!game.m_bStarted)
    {
        state.SkipWithError("the sample game did not start");
        return;
    }
    CCursor& cursor = *game.m_pApp->m_pCursor;
    for (auto _ : state)
    {
        cursor.Update();
        benchmark::DoNotOptimize(cursor.GetKind());
    }
}
BENCHMARK(BM_CursorUpdate);

// One save and one load of the camera's section with a motion and two path points. As in a saved
// game, the streams run on through many sections, so their buffers reach the system only now and
// then: the sections follow each other in one file, and the streams are rewound (untimed) at the end
// of the copies. The camera is free: its thing references are the null ones.
void BM_CameraSaveLoad(benchmark::State& state)
{
    constexpr int COPIES = 1024;
    struct SNoneRefs : CWorldLinksRelay
    {
        bool SaveLoadRef(CRefCounted*& pObject, CBinaryFile& file, bool bSave) override
        {
            int32_t nIndex = -1;
            if (!file.SaveLoadInt(nIndex, bSave))
                return false;
            if (!bSave)
                pObject = nullptr;
            return nIndex == -1;
        }
    } refs;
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
    g_pWorldLinks = nullptr;
}
BENCHMARK(BM_CameraSaveLoad);

} // namespace
