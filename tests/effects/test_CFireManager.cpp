// The fire manager's buffers, its vertex reservations and blend presets on both devices, its load
// factors and its saved section.

#include "platform/TempFolder.h"
#include "support/BackBuffer.h"
#include "support/RenderTestApp.h"

#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "core/CConsole.h"
#include "effects/CFireComponentSetting.h"
#include "effects/CFireManager.h"
#include "effects/FireVertex.h"
#include "platform/Window.h"
#include "render/D3DWrapper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Asks the device itself for its count of live default-pool resources, so the result can be
// checked against the wrapper's own counter, m_nDeviceBuffers. Direct3D 9 refuses a Reset while
// such resources are alive, which is why the count must return to its starting value.
uint32_t LiveDefaultPool(D3DWrapper* w)
{
    SD3DDeviceStats stats = {};
    w->m_pDevice->GetStats(&stats);
    return stats.m_nLiveDefaultPoolResources;
}

// Copies the first nCount indices out of the buffer. The caller must not ask for more than the
// buffer holds, as nothing is checked here. A failed lock gives an empty vector, which the size
// checks in the test then report before any iterator arithmetic is done on it.
std::vector<uint16_t> ReadIndices(IDirect3DIndexBuffer9* pBuffer, uint32_t nCount)
{
    void* pData = nullptr;
    std::vector<uint16_t> aIndices;
    // Offset 0 with size 0 locks the whole buffer.
    if (FAILED(pBuffer->Lock(0, 0, &pData, D3DLOCK_READONLY)))
        return aIndices;
    aIndices.assign(static_cast<const uint16_t*>(pData), static_cast<const uint16_t*>(pData) + nCount);
    pBuffer->Unlock();
    return aIndices;
}

uint32_t State(IDirect3DDevice9* pDevice, D3DRENDERSTATETYPE state)
{
    uint32_t dwValue = 0;
    pDevice->GetRenderState(state, &dwValue);
    return dwValue;
}

// Reads texture stage 0 only, the stage on which the blend presets are checked.
uint32_t StageState(IDirect3DDevice9* pDevice, D3DTEXTURESTAGESTATETYPE state)
{
    uint32_t dwValue = 0;
    pDevice->GetTextureStageState(0, state, &dwValue);
    return dwValue;
}
} // namespace

// Follows the two index buffers and both resource counters through Init, a release, a reset, a
// repeated creation and the destructor. The counts are compared with values taken beforehand,
// because the wrapper may own buffers of its own.
TEST(FireManager, BuffersAreCountedFilledAndBalancedOverADeviceLoss)
{
    CRenderTestApp app;
    D3DWrapper* w = app.CreateWrapper();
    ASSERT_NE(w->m_pDevice, nullptr);
    const int32_t nBuffersBefore = w->m_nDeviceBuffers;
    const uint32_t nPoolBefore = LiveDefaultPool(w);
    {
        // The inner scope ends the manager's life before the wrapper's, so the two checks after it
        // show what the destructor gave back.
        CFireManager manager;
        manager.Init(&app.Settings(), nullptr);
        ASSERT_TRUE(manager.HasBuffers());
        EXPECT_EQ(w->m_nDeviceBuffers, nBuffersBefore + CFireManager::BUFFER_COUNT);
        EXPECT_EQ(LiveDefaultPool(w), nPoolBefore + CFireManager::BUFFER_COUNT);

        const std::vector<uint16_t> aQuads =
            ReadIndices(manager.m_pParticleIB, CFireManager::PARTICLE_INDICES);
        ASSERT_EQ(aQuads.size(), CFireManager::PARTICLE_INDICES);
        // Each quad takes four vertices and six indices, as two triangles 0 1 3 and 3 1 2 that
        // share the edge from corner 1 to corner 3. The second quad is the same pattern with 4
        // added.
        EXPECT_EQ(std::vector<uint16_t>(aQuads.begin(), aQuads.begin() + 12),
                  (std::vector<uint16_t>{0, 1, 3, 3, 1, 2, 4, 5, 7, 7, 5, 6}));
        // The last quad starts at 19996 = 4 * 4999, so 5,000 quads cover vertices 0 to 19999. That
        // still fits 16-bit indices, whose limit is 65535.
        EXPECT_EQ(std::vector<uint16_t>(aQuads.end() - 6, aQuads.end()),
                  (std::vector<uint16_t>{19996, 19997, 19999, 19999, 19997, 19998}));
        const std::vector<uint16_t> aGroups =
            ReadIndices(manager.m_pLightningIB, CFireManager::LIGHTNING_INDICES);
        ASSERT_EQ(aGroups.size(), CFireManager::LIGHTNING_INDICES);
        // A lightning group takes seven vertices and nine indices: one triangle on vertices 0 to
        // 2, then a quad on vertices 3 to 6. Indices 9 to 17 are the second group, so its triangle
        // is 7 8 9 and its quad starts at 10.
        EXPECT_EQ(std::vector<uint16_t>(aGroups.begin() + 9, aGroups.begin() + 18),
                  (std::vector<uint16_t>{7, 8, 9, 10, 11, 13, 13, 11, 12}));
        // The last group starts at vertex 6993 = 7 * 999, which makes 1,000 groups. Its final
        // index is the quad's corner 2, at offset 3 + 2 = 5.
        EXPECT_EQ(aGroups.back(), 6993 + 5);

        // A device loss releases every buffer before the reset and makes them again after it.
        manager.ReleaseBuffers();
        EXPECT_EQ(w->m_nDeviceBuffers, nBuffersBefore);
        EXPECT_EQ(LiveDefaultPool(w), nPoolBefore);
        manager.OnDeviceReset();
        EXPECT_TRUE(manager.HasBuffers());
        EXPECT_EQ(w->m_nDeviceBuffers, nBuffersBefore + CFireManager::BUFFER_COUNT);
        // A buffer made again starts without its old contents, so the indices must be filled in a
        // second time and not just allocated.
        EXPECT_EQ(ReadIndices(manager.m_pParticleIB, 6), (std::vector<uint16_t>{0, 1, 3, 3, 1, 2}));
        // Made again while they exist: nothing more is made.
        manager.CreateBuffers();
        EXPECT_EQ(w->m_nDeviceBuffers, nBuffersBefore + CFireManager::BUFFER_COUNT);
    }
    EXPECT_EQ(w->m_nDeviceBuffers, nBuffersBefore);
    EXPECT_EQ(LiveDefaultPool(w), nPoolBefore);
}

// No wrapper exists here, so Init finds no device to make buffers on. A refused reservation
// returns null and leaves the caller's first vertex untouched, hence the marker 77. SetBlending
// has no result to check; it only has to return without a device.
TEST(FireManager, WithoutADeviceNothingIsReservedOrDrawn)
{
    CFireManager manager;
    manager.Init(nullptr, nullptr);
    EXPECT_FALSE(manager.HasBuffers());
    uint32_t nFirst = 77;
    EXPECT_EQ(manager.ReserveVertices(4, &nFirst), nullptr);
    EXPECT_EQ(nFirst, 77u);
    manager.SetBlending(MakeBlendCode("Lig2"));
}

// One manager runs through all the cases in order, so each expected value builds on the fill level
// the case before it left. Reordering or removing a case changes the ones that follow.
TEST(FireManager, ReservationsAppendUntilFullThenRestart)
{
    CRenderTestApp app;
    app.CreateWrapper();
    CFireManager manager;
    manager.Init(nullptr, nullptr);
    ASSERT_TRUE(manager.HasBuffers());
    struct SCase
    {
        uint32_t m_nReserve;
        uint32_t m_nReturn; // given back after the write
        uint32_t m_nFirst;  // expected first vertex; ~0u: refused
        uint32_t m_nUsed;
    };
    // The second case shows the arithmetic: 400 used plus 400 reserved is 800, less 100 given back
    // is 700. The third then reaches 700 + 19300 = 20000 exactly, which still counts as fitting.
    // In the last case 4 + 20000 is too much, so it restarts at 0 and the return brings the level
    // back to 0.
    const SCase aCases[] = {
        {400, 0, 0, 400},       // an empty buffer starts at 0
        {400, 100, 400, 700},   // appended; the unwritten 100 come back
        {19300, 0, 700, 20000}, // exactly fills the buffer
        {4, 0, 0, 4},           // full: a discard restarts at 0
        {0, 0, ~0u, 4},         // nothing to reserve
        {20001, 0, ~0u, 4},     // more than the buffer holds
        {20000, 20000, 0, 0},   // the whole buffer, all given back
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.m_nReserve);
        // The marker survives a refusal, since ReserveVertices writes the first vertex only when
        // it succeeds.
        uint32_t nFirst = ~0u;
        SFireVertex* pVertices = manager.ReserveVertices(c.m_nReserve, &nFirst);
        EXPECT_EQ(nFirst, c.m_nFirst);
        if (pVertices != nullptr)
        {
            pVertices[0] = SFireVertex{1.0f, 2.0f, 3.0f, 0xFF123456, 0.25f, 0.75f};
            // ReserveVertices hands out a locked pointer, and unlocking the buffer is the caller's
            // task. It must be done before a draw or the next reservation.
            manager.m_pParticleVB->Unlock();
            manager.ReturnVertices(c.m_nReturn);
        }
        EXPECT_EQ(c.m_nFirst == ~0u, pVertices == nullptr);
        // Refused requests are checked too: the level stays at 4 through both of them.
        EXPECT_EQ(manager.m_nParticleVBUsed, c.m_nUsed);
    }
}

// Runs every listed code against the device and reads the states back. All of them use source
// alpha as the source factor; they differ in the destination factor, the colour operation and, for
// "Ligh", the alpha operation.
TEST(FireManager, BlendCodesSetTheirDeviceStates)
{
    CRenderTestApp app;
    D3DWrapper* w = app.CreateWrapper();
    IDirect3DDevice9* d = w->m_pDevice;
    CFireManager manager;
    manager.Init(nullptr, nullptr);
    struct SCase
    {
        const char* m_pszCode;
        uint32_t m_dwDest, m_dwColorOp, m_dwAlphaOp;
    };
    // The "Part" and "Prt" group fades over the background with inverse source alpha, while the
    // "Lig" group adds to it with factor one. The last character is not simply the multiplier:
    // "Lig1" gives 4X and "Lig2" gives 2X.
    const SCase aCases[] = {
        {"Part", D3DBLEND_INVSRCALPHA, D3DTOP_MODULATE, D3DTOP_MODULATE},
        {"Trai", D3DBLEND_INVSRCALPHA, D3DTOP_MODULATE, D3DTOP_MODULATE},
        {"Scor", D3DBLEND_INVSRCALPHA, D3DTOP_MODULATE, D3DTOP_MODULATE},
        {"PrtX", D3DBLEND_INVSRCALPHA, D3DTOP_MODULATE, D3DTOP_MODULATE},
        {"Prt2", D3DBLEND_INVSRCALPHA, D3DTOP_MODULATE2X, D3DTOP_MODULATE},
        {"Prt4", D3DBLEND_INVSRCALPHA, D3DTOP_MODULATE4X, D3DTOP_MODULATE},
        {"Lig0", D3DBLEND_ONE, D3DTOP_MODULATE, D3DTOP_MODULATE},
        {"Lig2", D3DBLEND_ONE, D3DTOP_MODULATE2X, D3DTOP_MODULATE},
        {"Lig1", D3DBLEND_ONE, D3DTOP_MODULATE4X, D3DTOP_MODULATE},
        {"Ligh", D3DBLEND_ONE, D3DTOP_MODULATE4X, D3DTOP_SELECTARG1},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.m_pszCode);
        // Returning to the neutral states first keeps one case from passing on what the previous
        // one left behind, as neighbouring cases often share the same values.
        manager.ResetBlending();
        EXPECT_EQ(State(d, D3DRS_SRCBLEND), static_cast<uint32_t>(D3DBLEND_ONE));
        EXPECT_EQ(State(d, D3DRS_DESTBLEND), static_cast<uint32_t>(D3DBLEND_ZERO));
        EXPECT_EQ(StageState(d, D3DTSS_ALPHAOP), static_cast<uint32_t>(D3DTOP_SELECTARG1));
        manager.SetBlending(MakeBlendCode(c.m_pszCode));
        EXPECT_EQ(State(d, D3DRS_SRCBLEND), static_cast<uint32_t>(D3DBLEND_SRCALPHA));
        EXPECT_EQ(State(d, D3DRS_DESTBLEND), c.m_dwDest);
        EXPECT_EQ(StageState(d, D3DTSS_COLOROP), c.m_dwColorOp);
        EXPECT_EQ(StageState(d, D3DTSS_ALPHAOP), c.m_dwAlphaOp);
    }
    // Unknown codes, a three-letter code among them, leave the device as it is.
    manager.SetBlending(MakeBlendCode("Lig2"));
    // The comparison is exact: a missing fourth character, an unlisted digit and a lower-case
    // letter each make a different code.
    for (const char* pszCode : {"Lig", "Prt3", "part", ""})
    {
        manager.SetBlending(MakeBlendCode(pszCode));
        EXPECT_EQ(State(d, D3DRS_DESTBLEND), static_cast<uint32_t>(D3DBLEND_ONE)) << pszCode;
        EXPECT_EQ(StageState(d, D3DTSS_COLOROP), static_cast<uint32_t>(D3DTOP_MODULATE2X)) << pszCode;
    }
}

TEST(FireManager, BlendCodesAreBuiltBytewise)
{
    // The first character lands in the lowest byte: 'P' is 0x50, 'a' 0x61, 'r' 0x72 and 't' 0x74.
    // A shorter text leaves the upper bytes zero, and a longer one is cut after four characters.
    EXPECT_EQ(MakeBlendCode("Part"), 0x74726150u);
    EXPECT_EQ(MakeBlendCode("Lig"), 0x0067694Cu);
    EXPECT_EQ(MakeBlendCode("Lightning"), MakeBlendCode("Ligh"));
    EXPECT_EQ(GetBlendCodeLastChar(MakeBlendCode("Prt4")), '4');
}

// Update turns the sums gathered since its last call into factors and then clears the sums. A
// density of 1 means no thinning, and 0.2 is the lowest value expected here.
TEST(FireManager, LoadFactorsFollowTheQualityThresholds)
{
    struct SCase
    {
        int32_t m_nQuality;
        int32_t m_nParticles;
        int32_t m_nSystemUpdates;
        float m_fDensity;
        float m_fMean;
    };
    // At quality 0 the density falls from 1 at 750 particles to 0.2 at 1,000, so 875, halfway
    // between, gives 0.6. The mean is particles per system update plus one: 875 / 5 + 1 = 176.
    // With no updates the division is left out and the mean is 1.
    const SCase aCases[] = {
        {0, 1000, 10, 0.2f, 101.0f}, // quality 0: 1,000 particles is the upper threshold
        {0, 750, 0, 1.0f, 1.0f},     {0, 875, 5, 0.6f, 176.0f},   {1, 1750, 1, 0.6f, 1751.0f},
        {2, 4000, 4, 0.2f, 1001.0f}, {7, 3500, 1, 0.6f, 3501.0f}, // taken as quality 2
        {-3, 500, 1, 1.0f, 501.0f},                               // taken as quality 0
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(testing::Message() << c.m_nQuality << " " << c.m_nParticles);
        CFireManager manager;
        manager.m_nQuality = c.m_nQuality;
        manager.m_nParticles = c.m_nParticles;
        manager.m_nSystemUpdates = c.m_nSystemUpdates;
        manager.Update();
        EXPECT_NEAR(manager.m_fDensityFactor, c.m_fDensity, 1e-5f);
        EXPECT_FLOAT_EQ(manager.m_fMeanParticles, c.m_fMean);
        // The sums must start again from zero, otherwise each Update would count the earlier
        // particles once more.
        EXPECT_EQ(manager.m_nParticles, 0);
        EXPECT_EQ(manager.m_nSystemUpdates, 0);
        EXPECT_EQ(manager.m_fApparentSize, 0.0f);
    }
}

TEST(FireManager, SimplificationGrowsWithTheApparentSizeAtTheScreenSize)
{
    CRenderTestApp app;
    D3DWrapper* w = app.CreateWrapper(); // 800 x 600: the size limits stand as they are
    // The expected values hold only at this screen size, so another width stops the test here.
    ASSERT_EQ(w->m_nWidth, 800u);
    struct SCase
    {
        int32_t m_nQuality;
        float m_fSize;
        float m_fSimplify;
    };
    // At quality 1 the factor rises by 0.45 between sizes 100 and 300. The same pace would give
    // 1.8 at 900, but 0.9 is expected, so the growth levels off. Quality 0 reaches 0.45 at 82.5
    // already, far below the 300 of quality 1.
    const SCase aCases[] = {{1, 100.0f, 0.0f}, {1, 300.0f, 0.45f}, {1, 900.0f, 0.9f}, {0, 82.5f, 0.45f}};
    for (const SCase& c : aCases)
    {
        CFireManager manager;
        manager.m_nQuality = c.m_nQuality;
        manager.m_fApparentSize = c.m_fSize;
        manager.Update();
        EXPECT_NEAR(manager.m_fSimplify, c.m_fSimplify, 1e-5f) << c.m_fSize;
    }
}

TEST(FireManager, SettingsAndConsoleSwitches)
{
    CRenderTestApp app;
    // Stored before Init, which copies the settings into the manager's fields. "DrawFXSources" is
    // left out on purpose of the check below that it is off by default.
    app.Settings().SetBool("Debug/DrawFX", false);
    app.Settings().SetBool("Debug/DrawFXNames", true);
    app.Settings().SetInt("Options/Video/EffectsQuality", 5);
    app.m_pApp->m_pConsole = new CConsole; // the application's, deleted with it
    CConsole& console = *app.m_pApp->m_pConsole;
    {
        CFireManager manager;
        manager.Init(&app.Settings(), &console);
        EXPECT_FALSE(manager.m_bDrawFX);
        EXPECT_TRUE(manager.m_bDrawFXNames);
        EXPECT_FALSE(manager.m_bDrawFXSources);
        // The stored 5 is limited to 2, the highest quality.
        EXPECT_EQ(manager.m_nQuality, 2);
        for (const char* pszName :
             {"DrawLightningInfo", "DrawFX", "DrawFXSources", "DrawParticlesFactors", "DrawFXNames"})
            EXPECT_TRUE(console.HasEntry(pszName)) << pszName;
        // The console entry points straight at the manager's own field, so a change at the console
        // takes effect without another read of the settings.
        EXPECT_EQ(console.FindEntry("DrawFX")->m_pBound, &manager.m_bDrawFX);
        app.Settings().SetInt("Options/Video/EffectsQuality", 0);
        manager.ReadQualitySetting(&app.Settings());
        EXPECT_EQ(manager.m_nQuality, 0);
    }
    // The entries must go with the manager, as they would otherwise point into a destroyed object.
    // This also means the console has to outlive the manager.
    EXPECT_FALSE(console.HasEntry("DrawFX"));
}

TEST(FireManager, SavedSectionRoundTripsAndRefusesDamage)
{
    CTempFolder folder;
    const std::string sPath = folder / "fm.sav";
    CFireManager saved;
    saved.m_fDensityFactor = 0.4f;
    saved.m_nParticles = 321;
    saved.m_fApparentSize = 12.5f;
    saved.m_fSimplify = 0.3f;
    saved.m_fMeanParticles = 17.0f;
    {
        // The scope closes the file, so its contents are complete on disk before they are read
        // back.
        CBinaryFile file;
        ASSERT_TRUE(file.Open(sPath.c_str(), CBinaryFile::OPEN_WRITE));
        ASSERT_TRUE(saved.SaveLoad(file, true));
    }
    std::vector<uint8_t> aBytes;
    {
        FILE* f = fopen(sPath.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        // Holds the whole section as long as it is no longer than 256 bytes; the shortened copy
        // below is made from these bytes.
        uint8_t b[256];
        size_t n = fread(b, 1, sizeof(b), f);
        fclose(f);
        aBytes.assign(b, b + n);
    }
    CFireManager loaded;
    {
        CBinaryFile file;
        ASSERT_TRUE(file.Open(sPath.c_str(), CBinaryFile::OPEN_READ));
        ASSERT_TRUE(loaded.SaveLoad(file, false));
    }
    EXPECT_EQ(loaded.m_fDensityFactor, 0.4f);
    EXPECT_EQ(loaded.m_nParticles, 321);
    EXPECT_EQ(loaded.m_fApparentSize, 12.5f);
    EXPECT_EQ(loaded.m_fSimplify, 0.3f);
    EXPECT_EQ(loaded.m_fMeanParticles, 17.0f);
    // Cut short: the load fails.
    {
        FILE* f = fopen(sPath.c_str(), "wb");
        // Taking three bytes off the end leaves the section incomplete, and SaveLoad must report
        // that instead of accepting what it has read so far.
        fwrite(aBytes.data(), 1, aBytes.size() - 3, f);
        fclose(f);
        CBinaryFile file;
        ASSERT_TRUE(file.Open(sPath.c_str(), CBinaryFile::OPEN_READ));
        CFireManager cut;
        EXPECT_FALSE(cut.SaveLoad(file, false));
    }
}

// Several reservations, each drawn before the next is written, in one frame on the OpenGL device:
// every draw must show the vertices written for it, also after a discard restarted the buffer.
TEST(FireManager, SeveralLockDrawPairsInOneFrameOnOpenGL)
{
    constexpr uint32_t SIZE = 64;
    CRenderTestApp app(false);
    Platform::SWindowDesc desc;
    desc.m_sCaption = "fire manager";
    desc.m_nClientWidth = SIZE;
    desc.m_nClientHeight = SIZE;
    desc.m_bVisible = false;
    // The window and the screen size are in place before CreateWrapper, so that the device is made
    // for this hidden 64 x 64 window.
    app.m_pApp->m_pWindow = new Platform::CWindow;
    ASSERT_TRUE(app.m_pApp->m_pWindow->Create(desc));
    app.Settings().SetInt("Graphics/ScreenWidth", SIZE);
    app.Settings().SetInt("Graphics/ScreenHeight", SIZE);
    D3DWrapper* w = app.CreateWrapper();
    ASSERT_NE(w->m_pDevice, nullptr);
    IDirect3DDevice9* d = w->m_pDevice;
    CFireManager manager;
    manager.Init(nullptr, nullptr);
    ASSERT_TRUE(manager.HasBuffers());

    // With identity transforms the vertex positions are clip coordinates already: -1 to 1 spans
    // the whole target.
    D3DMATRIX identity = {};
    for (int i = 0; i < 4; ++i)
        identity.m[i][i] = 1.0f;
    d->SetTransform(D3DTS_WORLD, &identity);
    d->SetTransform(D3DTS_VIEW, &identity);
    d->SetTransform(D3DTS_PROJECTION, &identity);
    d->SetRenderState(D3DRS_LIGHTING, 0);
    d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_FOGENABLE, 0);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    d->SetTexture(0, nullptr);
    // Stage 0 passes the vertex colour through unchanged. With lighting, fog and blending off as
    // well, a pixel read back equals the colour written for its quad.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    d->SetFVF(FIRE_VERTEX_FVF);
    d->SetStreamSource(0, manager.m_pParticleVB, 0, sizeof(SFireVertex));
    d->SetIndices(manager.m_pParticleIB);
    // A quad over one quarter column of the clip square, from corner 0 round to corner 3.
    auto drawQuad = [&](uint32_t nReserve, int nColumn, D3DCOLOR color)
    {
        uint32_t nFirst = 0;
        SFireVertex* p = manager.ReserveVertices(nReserve, &nFirst);
        ASSERT_NE(p, nullptr);
        // Column 2, for example, runs from x = 0 to 0.5, which is pixels 32 to 48 of 64.
        const float x0 = -1.0f + 0.5f * static_cast<float>(nColumn);
        const float x1 = x0 + 0.5f;
        p[0] = {x0, -1.0f, 0.5f, color, 0, 0};
        p[1] = {x0, 1.0f, 0.5f, color, 0, 0};
        p[2] = {x1, 1.0f, 0.5f, color, 0, 0};
        p[3] = {x1, -1.0f, 0.5f, color, 0, 0};
        manager.m_pParticleVB->Unlock();
        // Only four vertices were written, so the rest goes back and the next reservation follows
        // directly behind them.
        manager.ReturnVertices(nReserve - 4);
        // The index buffer holds absolute vertex numbers, so the base vertex stays 0 and the start
        // index picks the quad: first vertex 8 is quad 2, at index 12. This needs a first vertex
        // divisible by 4, which holds as long as every quad keeps exactly four.
        d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, nFirst, 4, nFirst / 4 * 6, 2);
    };
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    d->BeginScene();
    drawQuad(4, 0, 0xFFFF0000);
    drawQuad(4, 1, 0xFF00FF00);
    // 8 + 19990 = 19998 still fits into 20,000. Giving back 19986 leaves 12 in use, so the next
    // request would need 12 + 19992 = 20004.
    drawQuad(19990, 2, 0xFF0000FF); // appended at vertex 8, the rest given back
    drawQuad(19992, 3, 0xFFFFFF00); // does not fit behind the 12 used: a discard restarts at 0
    d->EndScene();
    const D3DCOLOR adwExpected[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
    // Samples the middle of each column, at x = 8, 24, 40 and 56. Column 0 matters most: its
    // vertices 0 to 3 were written again for the yellow quad, yet it must still be red. Alpha is
    // forced to full so that only the colour counts.
    for (int q = 0; q < 4; ++q)
        EXPECT_EQ(Support::ReadBackBufferPixel(d, 16 * q + 8, 32) | 0xFF000000u, adwExpected[q])
            << "quad " << q;
    // The manager is declared after the app and so is destroyed first; unbinding its buffers keeps
    // the device from referring to them after that.
    d->SetStreamSource(0, nullptr, 0, 0);
    d->SetIndices(nullptr);
}
