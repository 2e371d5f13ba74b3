// Device creation from the settings, gamma, depth bias, mode changes, the console entries and the
// reset with its hooks, on the null device.

#include "support/RenderTestApp.h"

#include "app/CAppConsoleHost.h"
#include "app/CAppState.h"
#include "control/CCursor.h"
#include "core/CConsole.h"
#include "render/CModelManager.h"
#include "render/D3DWrapper.h"
#include "ui/CGUIManager.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Outlives a single test, so it has to be cleared before a sequence of hooks is recorded.
std::vector<std::string> g_aHooks;
void RecordHook(const char* pszWhat)
{
    g_aHooks.push_back(pszWhat);
}

// Returns a copy of the device's counters, so a value taken before an action can be compared with
// one taken after it.
SD3DDeviceStats Stats(D3DWrapper* w)
{
    SD3DDeviceStats stats = {};
    w->m_pDevice->GetStats(&stats);
    return stats;
}

// A 3D state that counts its updates and renders.
class CCountingState : public CAppState
{
public:
    CCountingState() : CAppState(true) {}
    void Update() override { ++m_nUpdates; }
    void Render() override { ++m_nRenders; }
    int m_nUpdates = 0;
    int m_nRenders = 0;
};
} // namespace

TEST(WrapperDevice, WindowedDeviceFromTheSettings)
{
    CRenderTestApp app;
    D3DWrapper* w = app.CreateWrapper();
    ASSERT_NE(w->m_pDevice, nullptr);
    // A reference to the wrapper's own parameters, so the checks read what the device was created
    // with.
    const D3DPRESENT_PARAMETERS& pp = w->m_PresentParams;
    EXPECT_TRUE(pp.Windowed);
    EXPECT_EQ(w->m_nWidth, 800u);
    EXPECT_EQ(w->m_nHeight, 600u);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8); // the desktop's
    EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D16);
    EXPECT_EQ(pp.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_EQ(pp.Flags, D3DPRESENTFLAG_LOCKABLE_BACKBUFFER);
    EXPECT_EQ(pp.BackBufferCount, 1u);
    EXPECT_EQ(w->m_nRefreshRate, 0u);
    EXPECT_EQ(w->GetBackBufferFormat(), D3DFMT_X8R8G8B8);
    EXPECT_TRUE(w->IsTextureFormatSupported(D3DFMT_DXT1));
    EXPECT_FALSE(w->IsTextureFormatSupported(D3DFMT_R3G3B2));
    // Reset hooks ran once: the projection follows the settings' fields of view at 4:3.
    EXPECT_EQ(w->m_fHorizontalFOV, 70.0f);
    // At 4:3 the vertical angle is 2 atan(tan 35° x 3/4), about 55.4 degrees.
    EXPECT_NEAR(w->m_fVerticalFOV, 55.4, 0.05);
    uint32_t dwCull = 0;
    w->m_pDevice->GetRenderState(D3DRS_CULLMODE, &dwCull);
    EXPECT_EQ(dwCull, static_cast<uint32_t>(D3DCULL_CW));
    EXPECT_EQ(w->m_nGammaDelay, 10u);
}

TEST(WrapperDevice, FullScreenModeFromTheSettings)
{
    struct SCase
    {
        const char* m_pszName;
        int m_nWidth, m_nHeight, m_nColorBits, m_nRefresh;
        bool m_bVSync, m_bTriple;
        D3DFORMAT m_Format;
        uint32_t m_nRefreshRate;
        uint32_t m_nInterval;
    };
    // The 24-bit row ends up with a 16-bit format, the first one the adapter offers. A refresh
    // setting of 0 leaves the rate to the adapter, which gives 60, and triple buffering shows as
    // two back buffers.
    const SCase aCases[] = {
        {"32 bits", 1024, 768, 32, 0, false, false, D3DFMT_X8R8G8B8, 60, D3DPRESENT_INTERVAL_IMMEDIATE},
        {"16 bits, vsync, triple", 640, 480, 16, 60, true, true, D3DFMT_R5G6B5, 60, D3DPRESENT_INTERVAL_ONE},
        {"24 bits takes the first format offered", 800, 600, 24, 0, false, false, D3DFMT_R5G6B5, 60,
         D3DPRESENT_INTERVAL_IMMEDIATE},
    };
    for (const SCase& c : aCases)
    {
        // The device is created from the settings as they stand, so each row gets an app of its
        // own and sets them before CreateWrapper.
        CRenderTestApp app;
        CSettings& s = app.Settings();
        s.SetBool("Graphics/Windowed", false);
        // The app object exists before the setting is changed, so its own flag is brought into
        // line by hand.
        app.m_pApp->m_bWindowed = false;
        s.SetInt("Graphics/ScreenWidth", c.m_nWidth);
        s.SetInt("Graphics/ScreenHeight", c.m_nHeight);
        s.SetInt("Graphics/ColorBits", c.m_nColorBits);
        s.SetInt("Graphics/Refresh", c.m_nRefresh);
        s.SetBool("Graphics/VSync", c.m_bVSync);
        s.SetBool("Graphics/TripleBuffer", c.m_bTriple);
        D3DWrapper* w = app.CreateWrapper();
        const D3DPRESENT_PARAMETERS& pp = w->m_PresentParams;
        EXPECT_FALSE(pp.Windowed) << c.m_pszName;
        EXPECT_EQ(pp.BackBufferFormat, c.m_Format) << c.m_pszName;
        EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D16) << c.m_pszName;
        EXPECT_EQ(w->m_nRefreshRate, c.m_nRefreshRate) << c.m_pszName;
        EXPECT_EQ(pp.FullScreen_RefreshRateInHz, c.m_nRefreshRate) << c.m_pszName;
        EXPECT_EQ(pp.PresentationInterval, c.m_nInterval) << c.m_pszName;
        EXPECT_EQ(pp.BackBufferCount, c.m_bTriple ? 2u : 1u) << c.m_pszName;
    }
}

// A desktop that runs only its own resolution has no full-screen mode of the settings' size: the
// device is made in a window of that size instead of failing.
TEST(WrapperDevice, NoQualifyingFullScreenModeStartsWindowed)
{
    CRenderTestApp app;
    CSettings& s = app.Settings();
    s.SetBool("Graphics/Windowed", false);
    app.m_pApp->m_bWindowed = false;
    s.SetInt("Graphics/ScreenWidth", 1280);
    s.SetInt("Graphics/ScreenHeight", 1024);
    testing::internal::CaptureStderr();
    D3DWrapper* w = app.CreateWrapper();
    // The capture is ended before the first ASSERT, which would leave the test early and keep
    // stderr redirected.
    const std::string sSaid = testing::internal::GetCapturedStderr();
    ASSERT_NE(w->m_pDevice, nullptr);
    const D3DPRESENT_PARAMETERS& pp = w->m_PresentParams;
    EXPECT_TRUE(pp.Windowed);
    // The app's flag was false going in: the fallback changes it along with the present
    // parameters, so both agree on the window.
    EXPECT_TRUE(app.m_pApp->m_bWindowed);
    EXPECT_EQ(pp.BackBufferWidth, 1280u);
    EXPECT_EQ(pp.BackBufferHeight, 1024u);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8); // the desktop's
    EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 0u);
    // The message has to name the size that was asked for, so the user can tell which mode is
    // missing.
    EXPECT_NE(sSaid.find("1280 x 1024"), std::string::npos) << sSaid;
    EXPECT_FALSE(s.GetBool("Graphics/Windowed", true)); // the wish stays for a display that has the mode
}

TEST(WrapperDevice, BehaviourFlagsFromSettingsAndCapabilities)
{
    struct SCase
    {
        const char* m_pszKey; // set on, or null
        bool m_bValue;
        uint32_t m_dwFlags;
    };
    const uint32_t MT = D3DCREATE_MULTITHREADED;
    // Turning the hardware cursor off is what removes the multithreaded flag. NoPureDevice is a
    // negative setting: with false the pure-device flag is added, and the first row shows that it
    // is absent by default.
    const SCase aCases[] = {
        {nullptr, false, MT | D3DCREATE_HARDWARE_VERTEXPROCESSING},
        {"Graphics/CursorHW", false, D3DCREATE_HARDWARE_VERTEXPROCESSING},
        {"Graphics/VertexProcessing/SoftwareVertexProcessing", true,
         MT | D3DCREATE_SOFTWARE_VERTEXPROCESSING},
        {"Graphics/VertexProcessing/MixedVertexProcessing", true, MT | D3DCREATE_MIXED_VERTEXPROCESSING},
        {"Graphics/VertexProcessing/DisableVS", true, MT | D3DCREATE_MIXED_VERTEXPROCESSING},
        {"Graphics/VertexProcessing/NoPureDevice", false,
         MT | D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE},
    };
    for (const SCase& c : aCases)
    {
        CRenderTestApp app;
        if (c.m_pszKey)
            app.Settings().SetBool(c.m_pszKey, c.m_bValue);
        D3DWrapper* w = app.CreateWrapper();
        EXPECT_EQ(w->m_dwBehaviorFlags, c.m_dwFlags) << (c.m_pszKey ? c.m_pszKey : "defaults");
        // MixedVertexProcessing and DisableVS lead to the same creation flags, so m_bDisableVS is
        // what tells them apart. The null test comes first because strcmp must not be given the
        // null key of the default row.
        EXPECT_EQ(w->m_bDisableVS,
                  c.m_pszKey && std::strcmp(c.m_pszKey, "Graphics/VertexProcessing/DisableVS") == 0);
    }
}

TEST(WrapperDevice, BadDepthSettingsAreFatal)
{
    // The child process starts the test program afresh and runs up to the statement, instead of
    // forking a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::pair<int, const char*> aCases[] = {
        {32, "Stencil shadows and 32-bit Z-buffer are incompatible"}, {20, "Incorrect Z-buffer depth"}};
    // A depth of 32 is refused together with stencil shadows, and 20 is refused as a depth. The
    // app is built inside the statement, so both the device creation and the exit with code 3 take
    // place in the child.
    for (const auto& [nDepth, pszText] : aCases)
    {
        EXPECT_EXIT(
            {
                CRenderTestApp app;
                app.Settings().SetInt("Graphics/ZBufferDepth", nDepth);
                app.Settings().SetBool("Graphics/StencilShadows", true);
                app.CreateWrapper();
            },
            testing::ExitedWithCode(3), pszText);
    }
}

// The ramp is built by a static function, so the curve is checked without a device.
TEST(WrapperGamma, RampFollowsTheExponent)
{
    D3DGAMMARAMP ramp = {};
    D3DWrapper::BuildGammaRamp(0.5f, ramp);
    for (int i = 0; i < 256; ++i)
    {
        // 0.5 is the neutral setting, with exponent 1. As 65535 / 255 is exactly 257, the ramp is
        // a straight line: entry 128 is 32896.
        ASSERT_EQ(ramp.red[i], i * 65535 / 255) << i;
        ASSERT_EQ(ramp.green[i], ramp.red[i]);
        ASSERT_EQ(ramp.blue[i], ramp.red[i]);
    }
    // g = 1 gives the exponent 1/3, g = 0 the exponent 2; 0.75 gives 1/2.
    const std::pair<float, double> aCases[] = {{1.0f, 1.0 / 3.0}, {0.0f, 2.0}, {0.75f, 0.5}, {0.25f, 1.5}};
    // The exponents fall as the setting rises, so a higher setting brightens the middle of the
    // ramp while 0 and 255 stay at its ends. The tolerance of 1 allows for truncation to an
    // integer after slightly different rounding.
    for (const auto& [fGamma, dExponent] : aCases)
    {
        D3DWrapper::BuildGammaRamp(fGamma, ramp);
        for (int i : {0, 1, 64, 128, 200, 255})
            EXPECT_NEAR(ramp.red[i], static_cast<int>(std::pow(i / 255.0, dExponent) * 65535.0), 1)
                << fGamma << " " << i;
    }
}

TEST(WrapperGamma, RampOnlyInFullScreen)
{
    // Direct3D applies a gamma ramp in full screen alone. In a window the value is still kept in
    // m_fGamma, but the device's ramp stays as it was.
    for (bool bWindowed : {true, false})
    {
        CRenderTestApp app;
        app.Settings().SetBool("Graphics/Windowed", bWindowed);
        app.m_pApp->m_bWindowed = bWindowed;
        D3DWrapper* w = app.CreateWrapper();
        D3DGAMMARAMP before = {};
        w->m_pDevice->GetGammaRamp(0, &before);
        w->SetGamma(0.8f);
        EXPECT_EQ(w->m_fGamma, 0.8f);
        // The expected ramp comes from the same function the previous test checks, so this one is
        // about whether the ramp reaches the device.
        D3DGAMMARAMP after = {}, expected = {};
        w->m_pDevice->GetGammaRamp(0, &after);
        D3DWrapper::BuildGammaRamp(0.8f, expected);
        if (bWindowed)
            EXPECT_EQ(std::memcmp(&after, &before, sizeof(after)), 0);
        else
            EXPECT_EQ(std::memcmp(&after, &expected, sizeof(after)), 0);
    }
}

TEST(WrapperDevice, DepthBiasLevels)
{
    CRenderTestApp app;
    D3DWrapper* w = app.CreateWrapper();
    struct SCase
    {
        int m_nLevel;
        bool m_bNVidia;
        uint32_t m_dwState;
    };
    // The state is a 32-bit word. Other adapters get the bits of a float, so level 1 is written as
    // 0x3F800000, while NVidia ones get the level itself as an integer. Levels above 2 count as 2
    // in both forms: 7 gives 5.0 and 3 gives 2.
    const SCase aCases[] = {
        {0, false, 0},
        {1, false, std::bit_cast<uint32_t>(1.0f)},
        {2, false, std::bit_cast<uint32_t>(5.0f)},
        {7, false, std::bit_cast<uint32_t>(5.0f)},
        {0, true, 0},
        {1, true, 1},
        {2, true, 2},
        {3, true, 2},
    };
    // One device serves all the rows, so a level of 0 also has to clear what the row before it
    // left in the state.
    for (const SCase& c : aCases)
    {
        w->m_bNVidiaAdapter = c.m_bNVidia;
        w->SetDepthBias(c.m_nLevel);
        // Starts from a value no row expects, so a query that writes nothing cannot pass for a
        // bias of 0.
        uint32_t dwState = 0xDEADu;
        w->m_pDevice->GetRenderState(D3DRS_DEPTHBIAS, &dwState);
        EXPECT_EQ(dwState, c.m_dwState) << c.m_nLevel << " " << c.m_bNVidia;
    }
}

TEST(WrapperDisplayMode, SameModeOrDisabledChangesNothing)
{
    CRenderTestApp app;
    D3DWrapper* w = app.CreateWrapper();
    const uint32_t nResets = Stats(w).m_nResets;
    // True means that there is nothing left to do, not that the mode changed: both calls in this
    // test return it without a reset.
    EXPECT_TRUE(w->SetDisplayMode(800, 600, 0));
    EXPECT_EQ(Stats(w).m_nResets, nResets);

    app.Settings().SetBool("Debug/DisableVideoMode", true);
    EXPECT_TRUE(w->SetDisplayMode(1024, 768, 0));
    EXPECT_EQ(Stats(w).m_nResets, nResets);
    // With mode changes disabled the wrapper keeps its old size, so a caller has to read the size
    // back rather than assume the one it asked for.
    EXPECT_EQ(w->m_nWidth, 800u);
}

TEST(WrapperDisplayMode, ChangeResetsAndFollowsTheNewAspect)
{
    CRenderTestApp app;
    D3DWrapper* w = app.CreateWrapper();
    const uint32_t nResets = Stats(w).m_nResets;
    EXPECT_TRUE(w->SetDisplayMode(1280, 720, 0));
    EXPECT_EQ(Stats(w).m_nResets, nResets + 1);
    EXPECT_EQ(w->m_nWidth, 1280u);
    EXPECT_EQ(w->m_PresentParams.BackBufferHeight, 720u);
    // The horizontal angle is held and the vertical one follows the shape of the screen: 2
    // atan(tan 35° x 720 / 1280) is about 43 degrees, down from 55.4 at 4:3.
    EXPECT_EQ(w->m_fHorizontalFOV, 70.0f);
    EXPECT_NEAR(w->m_fVerticalFOV,
                2.0 * std::atan(std::tan(35.0 * 3.14159265 / 180) * 720 / 1280) * 180 / 3.14159265, 1e-3);
    EXPECT_EQ(w->m_nFrameNumber, 0u);

    // A reset that fails (a default-pool buffer still alive) keeps the previous size.
    IDirect3DVertexBuffer9* pBuffer = nullptr;
    // Direct3D 9 refuses a reset while a resource of the default pool is alive, which makes this
    // buffer a dependable way to have one fail.
    ASSERT_EQ(w->m_pDevice->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &pBuffer), D3D_OK);
    EXPECT_FALSE(w->SetDisplayMode(1024, 768, 0));
    EXPECT_EQ(w->m_nWidth, 1280u);
    EXPECT_EQ(w->m_nHeight, 720u);
    // The present parameters return to the old size along with the wrapper's own, or the next
    // reset would ask for the refused one.
    EXPECT_EQ(w->m_PresentParams.BackBufferWidth, 1280u);
    // Released before the app goes, as the buffer belongs to the device.
    pBuffer->Release();
}

// Full screen offers the adapter's modes of the back-buffer format; a window any size within the
// desktop (1024 x 768 on the null adapter), at the default rate only.
TEST(WrapperDisplayMode, ModesOfTheAdapterOrSizesThatFitTheDesktop)
{
    CRenderTestApp app;
    D3DWrapper* w = app.CreateWrapper();
    struct SCase
    {
        bool m_bWindowed;
        uint32_t m_nWidth;
        uint32_t m_nHeight;
        bool m_bOffered;
        std::vector<uint32_t> m_anRates;
    };
    // 1025 x 768 is one pixel too wide for the desktop, and a width of 0 is refused as well. Sizes
    // that are not offered still yield the default rate 0, so the list of rates does not tell
    // whether a mode exists; HasDisplayMode does.
    const SCase aCases[] = {
        {false, 1024, 768, true, {0, 60}}, {false, 640, 480, true, {0, 60}}, {false, 800, 600, true, {0, 60}},
        {false, 1000, 700, false, {0}},    {true, 800, 600, true, {0}},      {true, 1000, 700, true, {0}},
        {true, 1024, 768, true, {0}},      {true, 1025, 768, false, {0}},    {true, 1280, 1024, false, {0}},
        {true, 0, 600, false, {0}},
    };
    const bool bWindowed = w->m_PresentParams.Windowed;
    for (const SCase& c : aCases)
    {
        // Switches the flag without a reset: both queries read it from the present parameters, so
        // one device can answer for either case.
        w->m_PresentParams.Windowed = c.m_bWindowed;
        EXPECT_EQ(w->HasDisplayMode(c.m_nWidth, c.m_nHeight), c.m_bOffered)
            << c.m_bWindowed << " " << c.m_nWidth << "x" << c.m_nHeight;
        EXPECT_EQ(w->GetDisplayModes(c.m_nWidth, c.m_nHeight), c.m_anRates)
            << c.m_bWindowed << " " << c.m_nWidth << "x" << c.m_nHeight;
    }
    // Puts the flag back so that the parameters describe the actual device again before the app is
    // taken down.
    w->m_PresentParams.Windowed = bWindowed;
}

TEST(WrapperConsole, EntriesDriveTheWrapper)
{
    CRenderTestApp app;
    D3DWrapper* w = app.CreateWrapper();
    CAppConsoleHost host;
    app.m_pApp->m_pConsole = new CConsole;
    // The console is set up before RegisterDebugVariables, which puts the wrapper's entries into
    // it.
    app.m_pApp->m_pConsole->Init(&app.Settings(), &host);
    w->RegisterDebugVariables();
    CConsole* pConsole = app.m_pApp->m_pConsole;
    for (const char* pszName :
         {"DisplayDepth", "FOV", "Wireframe", "ResourceStats", "DisplayCounters", "DrawDebug"})
        EXPECT_TRUE(pConsole->HasEntry(pszName)) << pszName;

    // Developer entries: hidden until the console's Debug switch is on.
    pConsole->Execute("Wireframe 1");
    // The entry exists but has no effect yet. The same command is given again after Debug 1, so
    // the switch is the sole difference between the two.
    EXPECT_FALSE(w->m_bWireframe);
    pConsole->Execute("Debug 1");
    pConsole->Execute("Wireframe 1");
    EXPECT_TRUE(w->m_bWireframe);
    uint32_t dwFill = 0;
    // Read back from the device, so the test covers the render state as well as the wrapper's
    // flag.
    w->m_pDevice->GetRenderState(D3DRS_FILLMODE, &dwFill);
    EXPECT_EQ(dwFill, static_cast<uint32_t>(D3DFILL_WIREFRAME));
    pConsole->Execute("Wireframe 0");
    w->m_pDevice->GetRenderState(D3DRS_FILLMODE, &dwFill);
    EXPECT_EQ(dwFill, static_cast<uint32_t>(D3DFILL_SOLID));

    pConsole->Execute("FOV 90");
    EXPECT_EQ(w->m_fHorizontalFOV, 90.0f);
    // At 4:3 this is 2 atan(3/4), about 73.74 degrees: the command sets the horizontal angle and
    // the vertical one is derived from it.
    EXPECT_NEAR(w->m_fVerticalFOV, 73.74, 0.01);

    pConsole->Execute("DrawDebug 1");
    EXPECT_TRUE(w->IsDrawDebugOn());
    pConsole->Execute("DrawDebug 0");
    EXPECT_FALSE(w->IsDrawDebugOn());

    pConsole->Execute("DisplayCounters 1");
    EXPECT_TRUE(w->m_bDisplayCounters);
    pConsole->Execute("DisplayDepth 1");
    EXPECT_TRUE(w->m_bDisplayDepth);
}

// Follows a loss pass by pass: two frames find the device lost, the third resets it without
// drawing, the fourth draws what was already updated, and the fifth updates again.
TEST(WrapperDeviceLoss, NothingDrawnWhileLostThenHooksRunInOrderAndDrawingResumes)
{
    CRenderTestApp app;
    CApp* pApp = app.m_pApp;
    D3DWrapper* w = app.CreateWrapper();
    pApp->m_pWorld = new CWorld;
    pApp->m_pCursor = new CCursor;
    pApp->m_pModelManager = new CModelManager;
    pApp->m_pGUIManager = new CGUIManager;
    w->SetDrawDebug(true); // the debug text holds default-pool buffers, which a reset needs gone
    CCountingState state;
    pApp->m_pState = &state;
    state.Frame();
    ASSERT_EQ(state.m_nRenders, 1);

    // A managed texture survives the reset.
    IDirect3DTexture9* pTexture = nullptr;
    ASSERT_EQ(w->m_pDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture), D3D_OK);

    // Set once the holders exist, so the list receives what the reset calls and nothing from their
    // creation.
    w->m_pfnTrace = RecordHook;
    g_aHooks.clear();
    w->m_pDevice->SimulateDeviceLoss(2);
    // Taken after the frame that did draw, so equal counters below mean that no clear, scene or
    // draw was issued during the loss.
    const SD3DDeviceStats before = Stats(w);
    for (int i = 0; i < 2; ++i)
    {
        state.Frame();
        EXPECT_EQ(state.m_nUpdates, 2); // updated once, then kept
        EXPECT_EQ(state.m_nRenders, 1);
    }
    SD3DDeviceStats lost = Stats(w);
    EXPECT_EQ(lost.m_nClears, before.m_nClears);
    EXPECT_EQ(lost.m_nScenes, before.m_nScenes);
    EXPECT_EQ(lost.m_nDraws, before.m_nDraws);
    EXPECT_TRUE(g_aHooks.empty());

    // The next pass finds the device ready to reset: the hooks run, nothing is drawn yet.
    state.Frame();
    EXPECT_EQ(state.m_nRenders, 1);
    const std::vector<std::string> aExpected = {"CDebugText",    "CWorld",     "CCursor", "CModelManager",
                                                "CGUIManager",   "CDebugText", "CWorld",  "CCursor",
                                                "CModelManager", "CGUIManager"};
    // The list is gone through twice for one reset, in the same order both times. The debug text
    // comes first, then the four holders in the order this test created them.
    EXPECT_EQ(g_aHooks, aExpected);
    EXPECT_EQ(Stats(w).m_nResets, before.m_nResets + 1);
    // The reset starts the frame number and the gamma delay afresh, as after the creation of the
    // device.
    EXPECT_EQ(w->m_nFrameNumber, 0u);
    EXPECT_EQ(w->m_nGammaDelay, 10u);

    state.Frame();
    EXPECT_EQ(state.m_nRenders, 2);
    // The update made during the loss is drawn now, so no step of the game is skipped or run
    // twice. The next frame goes on to update number 3.
    EXPECT_EQ(state.m_nUpdates, 2);
    state.Frame();
    EXPECT_EQ(state.m_nUpdates, 3);
    EXPECT_GT(Stats(w).m_nScenes, lost.m_nScenes);

    D3DSURFACE_DESC desc = {};
    // Direct3D keeps managed resources across a reset, so the texture can be used again without
    // being reloaded.
    EXPECT_EQ(pTexture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 4u);
    pTexture->Release();

    // A destroyed holder has left the list: the next reset passes it by.
    delete pApp->m_pCursor;
    // Cleared along with the delete, so the app is not left pointing at the destroyed cursor.
    pApp->m_pCursor = nullptr;
    g_aHooks.clear();
    const uint32_t nResets = Stats(w).m_nResets;
    w->m_pDevice->SimulateDeviceLoss(1);
    // Runs frames until the reset has happened, but four at most, so a device that does not
    // recover fails the comparison below instead of hanging the test.
    for (int i = 0; i < 4 && Stats(w).m_nResets == nResets; ++i)
        state.Frame();
    const std::vector<std::string> aWithoutCursor = {"CDebugText", "CWorld", "CModelManager", "CGUIManager",
                                                     "CDebugText", "CWorld", "CModelManager", "CGUIManager"};
    EXPECT_EQ(g_aHooks, aWithoutCursor);
    // The state is a local declared after the app and is destroyed before it, so the app must let
    // go of it first.
    pApp->m_pState = nullptr;
}

// Three retries 1 ms apart keep the wait short, and a loss of 1000 outlasts them. The code in the
// pattern is D3DERR_DEVICELOST, and the parentheses are escaped because the text is matched as a
// regular expression.
TEST(WrapperDeviceLoss, DeviceThatNeverComesBackIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CRenderTestApp app;
            D3DWrapper* w = app.CreateWrapper();
            w->m_nResetRetryMs = 1;
            w->m_nResetRetries = 3;
            // Lost for longer than the wait: the reset keeps answering that the device is lost.
            w->m_pDevice->SimulateDeviceLoss(1000);
            w->ResetDevice();
        },
        testing::ExitedWithCode(3), "Direct3D error: 0x88760868.*Reset\\(\\)");
}
