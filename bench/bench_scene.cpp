// The whole game frame on generated areas of 2,000 to 50,000 scenery boxes (the sample area's
// ground, boxes scattered over it as in its own scenery), started as a player starts it: the
// application with the menu skipped, at 800 x 600, windowed, with no display.
//
//   BM_GameFrame/<boxes>/0   null device: frame time, visible things and the cost per visible thing
//                            (wall clock, and the main thread's processor time)
//   BM_GameFrame/<boxes>/1   OpenGL device (software renderer, off screen): frame time, and a plain
//                            OpenGL program that draws the frame's triangles from one buffer in one
//                            call, timed in the same run: "ref_us" and "game/ref" with a buffer swap
//                            per frame, "ref_noswap_us" and "game/ref_noswap" with a wait for the
//                            rasterizer instead
//   both                     "faults": the main thread's minor page faults per frame
//   BM_AreaLoad/<boxes>      entering the area (area file, ground, scenery) on the null device
//   BM_LeaveGame/<boxes>     from the end of the loop until the application object is gone
//
// The areas are written into a game folder of the run's own, beside links to the build's sample
// data, and removed at the end. The plain program needs OpenGL itself, so this file (a measuring
// tool, not part of the game) includes the OpenGL and window headers.

#include "app/CApp.h"
#include "platform/FileSystem.h"
#include "platform/GLContext.h"
#include "platform/Window.h"
#include "platform/d3d9/D3D9.h"
#include "render/D3DWrapper.h"
#include "script/CGlobalWorld.h"
#include "support/TestGame.h"
#include "things/CThingGrid.h"
#include "world/CWorld.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;
constexpr int WARM_UP_FRAMES = 20;
// The warm-up of the timed frames: every slot of the scheduler's slowest row (4 s at 40 steps a second, one
// slot a frame while frames take less than a step) has taken the visible things once, so the
// rows' storage has reached its size and the frames timed are the ones that follow.
constexpr int GAME_WARM_UP_FRAMES = 170;
constexpr int REFERENCE_FRAMES = 200;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Minor page faults of the calling thread so far: memory the frame touches for the first time
// (on a virtual machine each costs several microseconds).
long ThreadPageFaults()
{
    rusage usage = {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// The processor time of the calling thread.
double ThreadCpuSeconds()
{
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The run's game folder: Data links every entry of the build's sample data except Areas, which
// holds links to the sample areas and the generated ones. Settings live in a private folder.
class CSceneFolder
{
public:
    CSceneFolder()
    {
        std::string sTemplate = (fs::temp_directory_path() / "castelon-bench-scene-XXXXXX").string();
        if (!mkdtemp(sTemplate.data()))
            return;
        m_Root = sTemplate;
        const fs::path sample = fs::path(Platform::GetExecutableFolder()).parent_path() / "Data";
        std::error_code ec;
        if (!fs::is_directory(sample / "Areas" / "CastelonTest", ec))
            return;
        fs::create_directories(m_Root / "Data" / "Areas", ec);
        for (const fs::directory_entry& entry : fs::directory_iterator(sample, ec))
            if (entry.path().filename() != "Areas")
                fs::create_directory_symlink(entry.path(), m_Root / "Data" / entry.path().filename(), ec);
        for (const fs::directory_entry& entry : fs::directory_iterator(sample / "Areas", ec))
            fs::create_directory_symlink(entry.path(), m_Root / "Data" / "Areas" / entry.path().filename(),
                                         ec);
        m_Sample = sample / "Areas" / "CastelonTest";
        m_bValid = !ec;
    }
    ~CSceneFolder()
    {
        std::error_code ec;
        if (!m_Root.empty())
            fs::remove_all(m_Root, ec);
    }
    bool IsValid() const { return m_bValid; }

    // The area "SceneN" with N boxes (written on first use): the sample area's parameters, height
    // map and ground tiles, and N boxes at random places and headings (the same ones in every run).
    std::string Area(int nBoxes)
    {
        const std::string sName = "Scene" + std::to_string(nBoxes);
        const fs::path folder = m_Root / "Data" / "Areas" / sName;
        std::error_code ec;
        if (fs::exists(folder / (sName + ".scen"), ec))
            return sName;
        fs::create_directories(folder, ec);
        fs::copy_file(m_Sample / "CastelonTest.are", folder / (sName + ".are"), ec);
        fs::create_symlink(m_Sample / "CastelonTest-HM.tga", folder / (sName + "-HM.tga"), ec);
        // The ground's tile file: the data tool makes it from the height picture alone, so the
        // sample's file is the one it would make for this area.
        fs::create_symlink(m_Sample / "CastelonTest.etl", folder / (sName + ".etl"), ec);
        std::ofstream out(folder / (sName + ".scen"), std::ios::binary);
        std::mt19937 random(20261212u);
        std::uniform_real_distribution<double> place(0.0, 1024.0);
        std::uniform_real_distribution<double> heading(0.0, 6.283);
        char szBlock[256];
        for (int i = 0; i < nBoxes; ++i)
        {
            const double x = place(random);
            const double y = place(random);
            std::snprintf(szBlock, sizeof(szBlock),
                          "Scenery\n{\n    Unit = TestBox\n    X = %.2f\n    Y = %.2f\n    Alt = 0\n"
                          "    Head = %.3f\n    Norm = 0\n    Phi = 0\n    Psi = 0\n}\n",
                          x, y, heading(random));
            out << szBlock;
        }
        return sName;
    }

    // A game on this game folder, with settings for a start straight into the area; it replaces
    // the last one (whose application must be gone or go with it).
    CTestGame& Prepare(const std::string& sArea, bool bNullDevice)
    {
        m_pGame.reset(); // first: its settings and folder are put back before the next are set
        m_pGame = std::make_unique<CTestGame>(bNullDevice, m_Root.string());
        CTestSettingsFolder& settings = m_pGame->m_Settings;
        settings.SetBool("Debug/SkipMenu", true);
        settings.SetString("Debug/StartArea", sArea);
        settings.SetInt("Graphics/ScreenWidth", WIDTH);
        settings.SetInt("Graphics/ScreenHeight", HEIGHT);
        settings.SetBool("Graphics/Windowed", true);
        return *m_pGame;
    }
    CTestGame& Game() { return *m_pGame; }

private:
    std::unique_ptr<CTestGame> m_pGame;
    fs::path m_Root;
    fs::path m_Sample;
    bool m_bValid = false;
};

CSceneFolder& GetFolder()
{
    static CSceneFolder folder;
    return folder;
}

// The application started into the area; null (with the benchmark skipped) when it refused.
CApp* StartGame(benchmark::State& state, int nBoxes, bool bNullDevice, int nWarmUpFrames = WARM_UP_FRAMES)
{
    CSceneFolder& folder = GetFolder();
    if (!folder.IsValid())
    {
        state.SkipWithError("the sample data was not found beside the build");
        return nullptr;
    }
    CTestGame& game = folder.Prepare(folder.Area(nBoxes), bNullDevice);
    CApp* pApp = game.m_pApp;
    if (!game.Start() || pApp->m_pWorld == nullptr || !pApp->m_pWorld->IsLoaded())
    {
        state.SkipWithError("the game did not start in the area");
        return nullptr;
    }
    for (int i = 0; i < nWarmUpFrames; ++i)
        pApp->RunOnePass();
    return pApp;
}

// The close request and the last passes of the loop (frames like any other).
void EndLoop(CApp* pApp)
{
    pApp->RequestClose();
    while (pApp->RunOnePass())
    {
    }
}

// After the loop: its end and the application's destruction.
void LeaveGame(CApp* pApp)
{
    pApp->Finish();
    delete pApp;
    GetFolder().Game().m_pApp = nullptr;
}

// One frame's triangles in clip space, as the vertex programs or the fixed-function transforms
// placed them (triangle lists, strips and fans; pre-transformed draws, such as screen-space
// text, are not among them).
std::vector<float> CaptureFrameTriangles(CApp* pApp)
{
    std::vector<float> aPositions;
    IDirect3DDevice9* pDevice = pApp->m_pD3DWrapper->m_pDevice;
    pDevice->CaptureDraws(true);
    pApp->RunOnePass();
    auto add = [&aPositions](const SD3DProgramVertex& vertex)
    { aPositions.insert(aPositions.end(), vertex.m_afPosition, vertex.m_afPosition + 4); };
    for (const SD3DCapturedDraw& draw : pDevice->GetCapturedDraws())
    {
        const std::vector<SD3DProgramVertex>& v = draw.m_aVertices;
        for (uint32_t i = 0; i < draw.m_nPrimitives; ++i)
        {
            size_t a = 0, b = 0, c = 0;
            if (draw.m_Type == D3DPT_TRIANGLELIST)
                a = 3 * i, b = a + 1, c = a + 2;
            else if (draw.m_Type == D3DPT_TRIANGLESTRIP)
                a = i, b = i + 1, c = i + 2;
            else if (draw.m_Type == D3DPT_TRIANGLEFAN)
                a = 0, b = i + 1, c = i + 2;
            else
                break;
            if (c >= v.size())
                break;
            add(v[a]);
            add(v[b]);
            add(v[c]);
        }
    }
    pDevice->CaptureDraws(false);
    return aPositions;
}

GLuint CompileShader(GLenum type, const char* pszSource)
{
    const GLuint nShader = glCreateShader(type);
    glShaderSource(nShader, 1, &pszSource, nullptr);
    glCompileShader(nShader);
    GLint nOk = 0;
    glGetShaderiv(nShader, GL_COMPILE_STATUS, &nOk);
    return nOk ? nShader : 0;
}

// The plain program: a window of the same size, one buffer of clip-space positions, and per
// frame a clear, one draw with the depth test on, and the buffer swap (bSwap) or a wait for the
// rasterizer (on the off-screen driver the swap copies the picture out, which costs more than the
// drawing). Seconds per frame, or a negative value when OpenGL could not be set up.
double TimeReferenceFrame(const std::vector<float>& aPositions, bool bSwap)
{
    Platform::CWindow window;
    Platform::SWindowDesc desc;
    desc.m_nClientWidth = WIDTH;
    desc.m_nClientHeight = HEIGHT;
    if (!window.Create(desc))
        return -1.0;
    void* pContext = Platform::CreateGLContext(window.GetNativeHandle());
    if (pContext == nullptr)
        return -1.0;
    double dSeconds = -1.0;
    const GLuint nVertex =
        CompileShader(GL_VERTEX_SHADER, "#version 130\n"
                                        "in vec4 position;\n"
                                        "void main() {\n"
                                        "    gl_Position = vec4(position.xy,\n"
                                        "        2.0 * position.z - position.w, position.w);\n"
                                        "}\n");
    const GLuint nFragment =
        CompileShader(GL_FRAGMENT_SHADER, "#version 130\n"
                                          "out vec4 colour;\n"
                                          "void main() { colour = vec4(0.6, 0.5, 0.4, 1.0); }\n");
    if (nVertex != 0 && nFragment != 0)
    {
        const GLuint nProgram = glCreateProgram();
        glAttachShader(nProgram, nVertex);
        glAttachShader(nProgram, nFragment);
        glBindAttribLocation(nProgram, 0, "position");
        glLinkProgram(nProgram);
        GLuint nArray = 0, nBuffer = 0;
        glGenVertexArrays(1, &nArray);
        glBindVertexArray(nArray);
        glGenBuffers(1, &nBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, nBuffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(aPositions.size() * sizeof(float)),
                     aPositions.data(), GL_STATIC_DRAW);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(0);
        glUseProgram(nProgram);
        glViewport(0, 0, WIDTH, HEIGHT);
        glEnable(GL_DEPTH_TEST);
        glClearColor(0.2f, 0.3f, 0.5f, 1.0f);
        const GLsizei nVertices = static_cast<GLsizei>(aPositions.size() / 4);
        SDL_Window* pWindow = static_cast<SDL_Window*>(window.GetNativeHandle());
        auto frame = [&]
        {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glDrawArrays(GL_TRIANGLES, 0, nVertices);
            if (bSwap)
                SDL_GL_SwapWindow(pWindow);
            else
                glFinish();
        };
        for (int i = 0; i < WARM_UP_FRAMES; ++i)
            frame();
        glFinish();
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < REFERENCE_FRAMES; ++i)
            frame();
        glFinish();
        dSeconds = Seconds(start) / REFERENCE_FRAMES;
        glDeleteBuffers(1, &nBuffer);
        glDeleteVertexArrays(1, &nArray);
        glDeleteProgram(nProgram);
    }
    if (nVertex != 0)
        glDeleteShader(nVertex);
    if (nFragment != 0)
        glDeleteShader(nFragment);
    Platform::DestroyGLContext(pContext);
    window.Destroy();
    return dSeconds;
}

// Arguments: boxes, device (0 null, 1 OpenGL).
void BM_GameFrame(benchmark::State& state)
{
    const int nBoxes = static_cast<int>(state.range(0));
    const bool bNullDevice = state.range(1) == 0;
    CApp* pApp = StartGame(state, nBoxes, bNullDevice, GAME_WARM_UP_FRAMES);
    if (pApp == nullptr)
        return;
    IDirect3DDevice9* pDevice = pApp->m_pD3DWrapper->m_pDevice;
    SD3DDeviceStats before = {};
    pDevice->GetStats(&before);
    int64_t nFrames = 0;
    const Clock::time_point start = Clock::now();
    const double dCpuStart = ThreadCpuSeconds();
    const long nFaultsStart = ThreadPageFaults();
    for (auto _ : state)
    {
        pApp->RunOnePass();
        ++nFrames;
    }
    const double dFrame = Seconds(start) / static_cast<double>(nFrames);
    const double dCpuFrame = (ThreadCpuSeconds() - dCpuStart) / static_cast<double>(nFrames);
    state.counters["faults"] =
        static_cast<double>(ThreadPageFaults() - nFaultsStart) / static_cast<double>(nFrames);
    SD3DDeviceStats after = {};
    pDevice->GetStats(&after);
    // The visible list is emptied by the drawing: the things drawn are the visible ones.
    const double dVisible = pApp->m_pWorld->m_pThingGrid->GetRenderedCount();
    state.counters["visible"] = dVisible;
    state.counters["draws"] = static_cast<double>(after.m_nDraws - before.m_nDraws) / nFrames;
    state.counters["tris"] = static_cast<double>(after.m_nPrimitives - before.m_nPrimitives) / nFrames;
    // On a loaded machine the main thread's processor time says more than the wall clock.
    if (dVisible > 0)
    {
        state.counters["ns/visible"] = dFrame * 1e9 / dVisible;
        state.counters["cpu_ns/visible"] = dCpuFrame * 1e9 / dVisible;
    }

    std::vector<float> aTriangles;
    if (!bNullDevice)
        aTriangles = CaptureFrameTriangles(pApp);
    EndLoop(pApp);
    LeaveGame(pApp);
    if (bNullDevice)
        return;
    state.counters["ref_tris"] = static_cast<double>(aTriangles.size() / 12);
    const double dReference = TimeReferenceFrame(aTriangles, true);
    if (dReference > 0.0)
    {
        state.counters["ref_us"] = dReference * 1e6;
        state.counters["game/ref"] = dFrame / dReference;
    }
    const double dDrawOnly = TimeReferenceFrame(aTriangles, false);
    if (dDrawOnly > 0.0)
    {
        state.counters["ref_noswap_us"] = dDrawOnly * 1e6;
        state.counters["game/ref_noswap"] = dFrame / dDrawOnly;
    }
}
BENCHMARK(BM_GameFrame)
    ->ArgsProduct({{2000, 8000, 20000, 50000}, {0, 1}})
    ->ArgNames({"boxes", "gl"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Entering the area again: the world emptied and its model templates let go first (not timed),
// then the area file, the ground and the scenery read and the things made.
void BM_AreaLoad(benchmark::State& state)
{
    CApp* pApp = StartGame(state, static_cast<int>(state.range(0)), true);
    if (pApp == nullptr)
        return;
    for (auto _ : state)
    {
        state.PauseTiming();
        pApp->m_pWorld->Clear(false);
        // Nothing held from before: the model templates and their instance pools are made anew,
        // as in the first entry of a run.
        pApp->m_pWorld->ReleaseModels();
        state.ResumeTiming();
        pApp->m_pGlobalWorld->LoadArea(pApp->m_pGlobalWorld->m_strStartArea.c_str());
    }
    if (!pApp->m_pWorld->IsLoaded())
        state.SkipWithError("the area did not load again");
    EndLoop(pApp);
    LeaveGame(pApp);
}
BENCHMARK(BM_AreaLoad)
    ->Arg(2000)
    ->Arg(8000)
    ->Arg(20000)
    ->Arg(50000)
    ->ArgName("boxes")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The way out of a running game: the end of the loop and the application's destruction (the
// world, its things and the registry with them).
void BM_LeaveGame(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        CApp* pApp = StartGame(state, static_cast<int>(state.range(0)), true);
        if (pApp == nullptr)
            break;
        EndLoop(pApp);
        state.ResumeTiming();
        LeaveGame(pApp);
    }
}
BENCHMARK(BM_LeaveGame)
    ->Arg(2000)
    ->Arg(8000)
    ->Arg(20000)
    ->Arg(50000)
    ->ArgName("boxes")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
} // namespace
