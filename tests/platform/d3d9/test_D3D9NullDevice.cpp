// The null device keeps the device interface's promises without drawing: states and their
// defaults, counted resources and private data, locks, checked draws and the lost-device
// protocol that the graphics wrapper's reset path depends on.

#include "D3D9TestScene.h"

#include "platform/d3d9/D3D9.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace D3D9Test;

namespace
{

// Private data of the kind the texture cache attaches: counts its references.
class CCountedRecord : public IUnknown
{
public:
    // Refuses any interface asked for and nulls the out pointer first, as COM expects of a failed
    // query. The out pointer is written without a check, so a caller must pass a real one.
    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Counting starts at 0 rather than at COM's usual 1, because the record is a local variable of
    // the test and its creator holds no reference. The count is thus exactly the number of
    // references held by others.
    uint32_t AddRef() override { return ++m_nCount; }
    // Reaching 0 is tallied, not followed by a delete: the record lives on the stack and must
    // still be readable after its last reference has gone. A Release without a matching AddRef
    // would wrap the unsigned count to 0xFFFFFFFF and leave the tally alone.
    uint32_t Release() override
    {
        --m_nCount;
        if (m_nCount == 0)
        {
            ++m_nDestroyed;
        }
        return m_nCount;
    }
    uint32_t m_nCount = 0;
    // Times the count fell to 0. It tells a record released once from one that was never released
    // or was released, taken up and released again.
    int m_nDestroyed = 0;
};

// One key serves both halves of the private data test, first for an interface pointer and then for
// plain bytes, on two different textures.
const GUID g_RecordKey = {0x8CC941DB, 0xCEBC, 0x4D80, {0x87, 0x27, 0xAA, 0x2B, 0x55, 0x92, 0xC3, 0xE1}};

// GoogleTest builds a new fixture object for each test, so states, counters and captured draws
// start afresh on a new device and tests do not depend on their order.
class D3D9NullDeviceTest : public testing::Test
{
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, but TearDown still runs. That is
    // one reason why the device pointer is null until creation has succeeded.
    void SetUp() override
    {
        m_pD3D = Platform::Direct3DCreate9Null(D3D_SDK_VERSION, Platform::MakeNullAdapterDescription());
        ASSERT_NE(m_pD3D, nullptr);
        // Kept as a member because the tests hand the same parameters to Reset later, long after
        // the device was made from them.
        m_Params = MakeSceneParameters(nullptr);
        ASSERT_EQ(m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                       &m_Params, &m_pDevice),
                  D3D_OK);
    }

    void TearDown() override
    {
        // The device is already gone when a test released it itself and nulled the pointer, as
        // ObjectsOutliveTheirDevice does. Without this check it would be released twice.
        if (m_pDevice)
        {
            m_pDevice->Release();
        }
        m_pD3D->Release();
    }

    // Returns a snapshot by value. Counters that move afterwards do not show in it, so tests call
    // this again after further work or keep one copy to compare several fields of the same moment.
    SD3DDeviceStats Stats()
    {
        SD3DDeviceStats stats;
        m_pDevice->GetStats(&stats);
        return stats;
    }

    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
    D3DPRESENT_PARAMETERS m_Params = {};
};

TEST(D3D9NullAdapter, AnswersFromItsDescription)
{
    SAdapterDescription desc = Platform::MakeNullAdapterDescription();
    // Adds one forbidden pair, a 16-bit target with a D24S8 depth buffer. The depth match checks
    // below must refuse just this pair and still accept the same target with D16.
    desc.m_aDepthMismatches.push_back({D3DFMT_R5G6B5, D3DFMT_D24S8});
    IDirect3D9* pD3D = Platform::Direct3DCreate9Null(D3D_SDK_VERSION, desc);
    ASSERT_NE(pD3D, nullptr);
    // An SDK version other than D3D_SDK_VERSION yields no interface at all, so there is nothing to
    // release for this call.
    EXPECT_EQ(Platform::Direct3DCreate9Null(30, desc), nullptr);

    EXPECT_EQ(pD3D->GetAdapterModeCount(0, D3DFMT_R5G6B5), 3u);
    D3DDISPLAYMODE mode;
    // Mode indexes count from 0, so index 1 is the second mode. The format written to the mode is
    // the one asked for. Index 3 is refused below, which bounds the list for this format at three
    // modes.
    ASSERT_EQ(pD3D->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 1, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 800u);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(pD3D->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 3, &mode), D3DERR_INVALIDCALL);

    EXPECT_EQ(pD3D->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, false), D3D_OK);
    // The last argument false means full screen, where a 16-bit back buffer cannot be shown on a
    // 32-bit display mode. The call above differs only in its back buffer format and succeeds.
    EXPECT_EQ(pD3D->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, false),
              D3DERR_NOTAVAILABLE);
    // The formats match and the device is windowed, so the refusal comes from the device type:
    // this adapter offers no reference device.
    EXPECT_EQ(pD3D->CheckDeviceType(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, true),
              D3DERR_NOTAVAILABLE);

    EXPECT_EQ(pD3D->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, D3DFMT_D16),
              D3D_OK);
    EXPECT_EQ(pD3D->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, D3DFMT_D24S8),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(pD3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                      D3DRTYPE_SURFACE, D3DFMT_D24X8),
              D3D_OK);
    // A block-compressed format cannot be drawn to, so the render target usage is refused for
    // DXT1.
    EXPECT_EQ(pD3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET,
                                      D3DRTYPE_TEXTURE, D3DFMT_DXT1),
              D3DERR_NOTAVAILABLE);

    // Reads the description back through the interface. The single depth mismatch shows that the
    // interface answers from the description it was given, including the pair added above, and not
    // from the stock one.
    SAdapterDescription copy;
    ASSERT_EQ(pD3D->GetAdapterDescription(0, &copy), D3D_OK);
    EXPECT_EQ(copy.m_aModes.size(), desc.m_aModes.size());
    EXPECT_EQ(copy.m_aDepthMismatches.size(), 1u);
    pD3D->Release();
}

// Table-driven: each case takes the valid scene parameters, applies its own change and compares
// the result of CreateDevice. After the table come the values that CreateDevice fills in by
// itself.
TEST(D3D9NullAdapter, CreateDeviceChecksItsParameters)
{
    IDirect3D9* pD3D = Platform::Direct3DCreate9Null(D3D_SDK_VERSION, Platform::MakeNullAdapterDescription());
    struct SCase
    {
        const char* m_pszWhat;
        // A plain function pointer is enough because the lambdas capture nothing. It receives the
        // parameters and the creation flags by reference and may alter either.
        void (*m_pChange)(D3DPRESENT_PARAMETERS&, uint32_t&);
        HRESULT m_hrExpected;
    };
    // The first case changes nothing and proves the starting point valid, so a refusal in a later
    // case is due to its change. The multisample case needs to set only the sample type, because
    // the scene parameters already ask for a lockable back buffer. The case with two kinds of
    // vertex processing adds a flag to the hardware one, while the pure software case replaces the
    // flags, so that it is not refused for mixing kinds.
    const SCase aCases[] = {
        {"windowed scene parameters", [](D3DPRESENT_PARAMETERS&, uint32_t&) {}, D3D_OK},
        {"full screen in an offered mode",
         [](D3DPRESENT_PARAMETERS& p, uint32_t&)
         {
             p.Windowed = false;
             p.BackBufferWidth = 800;
             p.BackBufferHeight = 600;
             p.BackBufferFormat = D3DFMT_R5G6B5;
         },
         D3D_OK},
        {"full screen in a size not offered",
         [](D3DPRESENT_PARAMETERS& p, uint32_t&)
         {
             // Only the width differs from the accepted full screen case: 1000 x 600 is not among
             // the adapter's modes, while 800 x 600 is. Full screen sizes must match a mode
             // exactly.
             p.Windowed = false;
             p.BackBufferWidth = 1000;
             p.BackBufferHeight = 600;
             p.BackBufferFormat = D3DFMT_R5G6B5;
         },
         D3DERR_INVALIDCALL},
        {"unknown depth format",
         [](D3DPRESENT_PARAMETERS& p, uint32_t&) { p.AutoDepthStencilFormat = D3DFMT_A8; },
         D3DERR_INVALIDCALL},
        {"lockable multisampled back buffer",
         [](D3DPRESENT_PARAMETERS& p, uint32_t&) { p.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES; },
         D3DERR_INVALIDCALL},
        {"two kinds of vertex processing",
         [](D3DPRESENT_PARAMETERS&, uint32_t& flags) { flags |= D3DCREATE_SOFTWARE_VERTEXPROCESSING; },
         D3DERR_INVALIDCALL},
        {"pure software device",
         [](D3DPRESENT_PARAMETERS&, uint32_t& flags)
         { flags = D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE; },
         D3DERR_INVALIDCALL},
    };
    for (const SCase& test : aCases)
    {
        // Built anew for each case, because the change alters the parameters and CreateDevice can
        // write into them too. Reusing one set would carry a case's change into the next.
        D3DPRESENT_PARAMETERS params = MakeSceneParameters(nullptr);
        uint32_t dwFlags = D3DCREATE_HARDWARE_VERTEXPROCESSING;
        test.m_pChange(params, dwFlags);
        IDirect3DDevice9* pDevice = nullptr;
        EXPECT_EQ(pD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, dwFlags, &params, &pDevice),
                  test.m_hrExpected)
            << test.m_pszWhat;
        // The out pointer must agree with the result: a device on success, still null on refusal.
        // The release below relies on this.
        EXPECT_EQ(pDevice != nullptr, test.m_hrExpected == D3D_OK) << test.m_pszWhat;
        if (pDevice)
        {
            pDevice->Release();
        }
    }
    // A windowed device without a size takes the window's (here the desktop's) and its format.
    D3DPRESENT_PARAMETERS params = MakeSceneParameters(nullptr);
    // Zero sizes and an unknown format ask CreateDevice to choose. It writes its choice back into
    // the same structure, so after the call the caller reads the real size, 1024 wide here, from
    // its own parameters.
    params.BackBufferWidth = params.BackBufferHeight = 0;
    params.BackBufferFormat = D3DFMT_UNKNOWN;
    IDirect3DDevice9* pDevice = nullptr;
    ASSERT_EQ(
        pD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_MIXED_VERTEXPROCESSING, &params, &pDevice),
        D3D_OK);
    EXPECT_EQ(params.BackBufferWidth, 1024u);
    EXPECT_EQ(params.BackBufferFormat, D3DFMT_X8R8G8B8);
    // Only a mixed device switches vertex processing.
    EXPECT_EQ(pDevice->SetSoftwareVertexProcessing(true), D3D_OK);
    EXPECT_TRUE(pDevice->GetSoftwareVertexProcessing());
    pDevice->Release();
    pD3D->Release();
}

// Reads defaults before anything is set, then writes values and reads them back, and probes the
// first index past the end of several ranges.
TEST_F(D3D9NullDeviceTest, StatesStartAtTheirDefaultsAndRoundTrip)
{
    struct SDefault
    {
        D3DRENDERSTATETYPE m_State;
        uint32_t m_dwValue;
    };
    // Float states travel as their raw bits in a 32-bit value: the fog end default 0x3F800000 is
    // the bit pattern of 1.0f.
    const SDefault aDefaults[] = {{D3DRS_ZENABLE, D3DZB_TRUE},       {D3DRS_CULLMODE, D3DCULL_CCW},
                                  {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},   {D3DRS_LIGHTING, 1},
                                  {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF}, {D3DRS_FOGEND, 0x3F800000},
                                  {D3DRS_STENCILMASK, 0xFFFFFFFF},   {D3DRS_COLORWRITEENABLE, 0xF},
                                  {D3DRS_FOGTABLEMODE, D3DFOG_NONE}, {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS}};
    for (const SDefault& entry : aDefaults)
    {
        // Preset to a value that is no default in the table, so a getter that returned D3D_OK
        // without writing would be noticed.
        uint32_t dwValue = 0xDEAD;
        ASSERT_EQ(m_pDevice->GetRenderState(entry.m_State, &dwValue), D3D_OK);
        EXPECT_EQ(dwValue, entry.m_dwValue) << "render state " << entry.m_State;
    }
    uint32_t dwValue = 0;
    // Stage defaults depend on the stage: stage 0 modulates while stage 1 is disabled, and the
    // texture coordinate index defaults to the stage's own number, hence 3 for stage 3.
    m_pDevice->GetTextureStageState(0, D3DTSS_COLOROP, &dwValue);
    EXPECT_EQ(dwValue, D3DTOP_MODULATE);
    m_pDevice->GetTextureStageState(1, D3DTSS_COLOROP, &dwValue);
    EXPECT_EQ(dwValue, D3DTOP_DISABLE);
    m_pDevice->GetTextureStageState(3, D3DTSS_TEXCOORDINDEX, &dwValue);
    EXPECT_EQ(dwValue, 3u);
    m_pDevice->GetSamplerState(0, D3DSAMP_MAGFILTER, &dwValue);
    EXPECT_EQ(dwValue, D3DTEXF_POINT);

    EXPECT_EQ(m_pDevice->SetRenderState(D3DRS_FOGCOLOR, 0xFFD0AEC9), D3D_OK);
    m_pDevice->GetRenderState(D3DRS_FOGCOLOR, &dwValue);
    EXPECT_EQ(dwValue, 0xFFD0AEC9u);
    // D3DRS_COUNT is the first number past the valid states and D3D_MAX_TEXTURE_STAGES the first
    // past the valid stages. Both must be refused, since they would index beyond the state tables.
    EXPECT_EQ(m_pDevice->SetRenderState(static_cast<D3DRENDERSTATETYPE>(D3DRS_COUNT), 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_pDevice->SetTextureStageState(D3D_MAX_TEXTURE_STAGES, D3DTSS_COLOROP, 1), D3DERR_INVALIDCALL);

    D3DMATRIX view = IdentityMatrix();
    // With row vectors the translation sits in the last row, so this one element moves x by 5. The
    // identity has 0 there, which makes the read-back meaningful.
    view.m[3][0] = 5.0f;
    ASSERT_EQ(m_pDevice->SetTransform(D3DTS_VIEW, &view), D3D_OK);
    D3DMATRIX back;
    m_pDevice->GetTransform(D3DTS_VIEW, &back);
    EXPECT_EQ(back.m[3][0], 5.0f);

    D3DVIEWPORT9 viewport = {0, 0, 65, 64, 0.0f, 1.0f};
    EXPECT_EQ(m_pDevice->SetViewport(&viewport), D3DERR_INVALIDCALL) << "wider than the back buffer";

    // A light enabled before it was set is white along +z.
    ASSERT_EQ(m_pDevice->LightEnable(3, true), D3D_OK);
    D3DLIGHT9 light;
    ASSERT_EQ(m_pDevice->GetLight(3, &light), D3D_OK);
    EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(light.Direction.z, 1.0f);

    // Vertex-program constants stop at the device's count.
    const float afConstant[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // There are 96 registers, 0 to 95. Two from 90 fill 90 and 91; two from 95 would need register
    // 96, so the whole call is refused. Register 91 received the second group of four floats,
    // whose first value is 5.
    EXPECT_EQ(m_pDevice->SetVertexShaderConstantF(90, afConstant, 2), D3D_OK);
    EXPECT_EQ(m_pDevice->SetVertexShaderConstantF(95, afConstant, 2), D3DERR_INVALIDCALL);
    float afBack[4] = {};
    m_pDevice->GetVertexShaderConstantF(91, afBack, 1);
    EXPECT_EQ(afBack[0], 5.0f);
}

// Follows one counted record through a texture's life by its reference count: attached gives 1,
// fetched 2, given back 1, and texture destroyed 0.
TEST_F(D3D9NullDeviceTest, PrivateRecordLivesAndDiesWithItsTexture)
{
    CCountedRecord record;
    IDirect3DTexture9* pTexture = nullptr;
    // A level count of 0 asks for the full chain. From 8 x 8 that is 8, 4, 2 and 1, so four
    // levels.
    ASSERT_EQ(m_pDevice->CreateTexture(8, 8, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &pTexture), D3D_OK);
    EXPECT_EQ(pTexture->GetLevelCount(), 4u);
    // D3DSPD_IUNKNOWN stores the interface pointer and takes a reference on it instead of copying
    // the bytes behind it. The size passed is 4 whatever the width of a pointer; the size reported
    // back is that of a real pointer.
    ASSERT_EQ(pTexture->SetPrivateData(g_RecordKey, &record, 4, D3DSPD_IUNKNOWN), D3D_OK);
    EXPECT_EQ(record.m_nCount, 1u);

    IUnknown* pFound = nullptr;
    uint32_t nSize = 0;
    // A null buffer asks for the size. The call answers D3DERR_MOREDATA and writes the needed
    // size, which then serves as the buffer size of the real read.
    EXPECT_EQ(pTexture->GetPrivateData(g_RecordKey, nullptr, &nSize), D3DERR_MOREDATA);
    EXPECT_EQ(nSize, sizeof(IUnknown*));
    // Fetching an interface adds a reference for the caller, so the count rises to 2 and the
    // caller must release what it received. Left out, that release would keep the record from
    // reaching 0 later.
    ASSERT_EQ(pTexture->GetPrivateData(g_RecordKey, &pFound, &nSize), D3D_OK);
    EXPECT_EQ(pFound, &record);
    EXPECT_EQ(record.m_nCount, 2u);
    pFound->Release();

    // Bound to a stage, the texture outlives the caller's reference; unbinding destroys it.
    ASSERT_EQ(m_pDevice->SetTexture(2, pTexture), D3D_OK);
    // Drops the caller's reference while the stage still holds one. The record must not have been
    // destroyed yet, which shows that binding keeps the texture and its private data alive.
    pTexture->Release();
    EXPECT_EQ(record.m_nDestroyed, 0);
    // Unbinding gives up the last reference. The texture is destroyed, its private data with it,
    // and the record falls to 0 exactly once. This must happen before the local record goes out of
    // scope.
    m_pDevice->SetTexture(2, nullptr);
    EXPECT_EQ(record.m_nDestroyed, 1);
    EXPECT_EQ(record.m_nCount, 0u);

    // Plain bytes are copied, replaced and freed.
    ASSERT_EQ(m_pDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture), D3D_OK);
    const uint32_t dwData = 0x12345678;
    // Flags of 0 store the bytes themselves, so the texture does not depend on the caller's
    // variable.
    ASSERT_EQ(pTexture->SetPrivateData(g_RecordKey, &dwData, sizeof(dwData), 0), D3D_OK);
    uint32_t dwRead = 0;
    // On input this is the room in the caller's buffer, so it is set afresh before the read.
    nSize = sizeof(dwRead);
    ASSERT_EQ(pTexture->GetPrivateData(g_RecordKey, &dwRead, &nSize), D3D_OK);
    EXPECT_EQ(dwRead, dwData);
    EXPECT_EQ(pTexture->FreePrivateData(g_RecordKey), D3D_OK);
    EXPECT_EQ(pTexture->GetPrivateData(g_RecordKey, &dwRead, &nSize), D3DERR_NOTFOUND);
    pTexture->Release();
}

// Checks which combinations of usage, pool and level count can be created, and how locks behave on
// textures, level surfaces and buffers. Textures refuse a second lock; buffers nest them.
TEST_F(D3D9NullDeviceTest, LocksFollowThePoolRules)
{
    IDirect3DTexture9* pTarget = nullptr;
    ASSERT_EQ(m_pDevice->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                       &pTarget),
              D3D_OK);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(pTarget->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL) << "render targets do not lock";
    pTarget->Release();
    // The same render target that the default pool accepted is refused in the managed pool.
    EXPECT_EQ(m_pDevice->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                       &pTarget),
              D3DERR_INVALIDCALL);
    // A 16 x 16 texture has five levels at most, 16, 8, 4, 2 and 1, so asking for six is refused
    // rather than cut down.
    EXPECT_EQ(m_pDevice->CreateTexture(16, 16, 6, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTarget),
              D3DERR_INVALIDCALL)
        << "more levels than the chain has";

    // A compressed texture locks whole blocks; a 4x4 level of three is 8 bytes each.
    IDirect3DTexture9* pTexture = nullptr;
    ASSERT_EQ(m_pDevice->CreateTexture(16, 16, 3, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &pTexture), D3D_OK);
    // Four pixels wide and high, yet its left edge at 2 cuts through blocks. The aligned rectangle
    // after it has the same size but starts on multiples of 4 and covers one block.
    const RECT unaligned = {2, 0, 6, 4};
    EXPECT_EQ(pTexture->LockRect(0, &locked, &unaligned, 0), D3DERR_INVALIDCALL);
    const RECT block = {4, 8, 8, 12};
    ASSERT_EQ(pTexture->LockRect(0, &locked, &block, 0), D3D_OK);
    // The pitch belongs to the whole level, not to the locked rectangle, and counts a row of
    // blocks: 16 pixels are 4 blocks of 8 bytes, so 32.
    EXPECT_EQ(locked.Pitch, 32);
    EXPECT_EQ(pTexture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL) << "locked twice";
    // One lock, one unlock: the refused second lock did not raise a count, so the next unlock
    // finds nothing locked.
    EXPECT_EQ(pTexture->UnlockRect(0), D3D_OK);
    EXPECT_EQ(pTexture->UnlockRect(0), D3DERR_INVALIDCALL);
    D3DSURFACE_DESC desc;
    // Level 2 is the top size halved twice, 16 to 8 to 4. With three levels the last index is 2,
    // so level 3 is refused.
    ASSERT_EQ(pTexture->GetLevelDesc(2, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 4u);
    EXPECT_EQ(pTexture->GetLevelDesc(3, &desc), D3DERR_INVALIDCALL);

    // A level surface keeps its texture alive and writes into it.
    IDirect3DSurface9* pLevel = nullptr;
    // Asking twice for a level returns the same surface object, but each call adds a reference, so
    // pSame and pLevel are both released.
    ASSERT_EQ(pTexture->GetSurfaceLevel(1, &pLevel), D3D_OK);
    IDirect3DSurface9* pSame = nullptr;
    pTexture->GetSurfaceLevel(1, &pSame);
    EXPECT_EQ(pSame, pLevel);
    pSame->Release();
    // The caller's texture reference goes before the surface is used. The lock that follows still
    // works because the level surface keeps the texture's memory alive.
    pTexture->Release();
    ASSERT_EQ(pLevel->LockRect(&locked, nullptr, 0), D3D_OK);
    // Level 1 is 8 x 8, or two by two blocks, 32 bytes in all, so eight bytes fill its first block
    // and stay inside.
    std::memset(locked.pBits, 0xAB, 8);
    pLevel->UnlockRect();
    pLevel->Release();

    // Buffers: ranges inside the buffer, nested locks.
    IDirect3DVertexBuffer9* pBuffer = nullptr;
    ASSERT_EQ(m_pDevice->CreateVertexBuffer(100, 0, 0, D3DPOOL_MANAGED, &pBuffer), D3D_OK);
    void* pData = nullptr;
    // 90 + 20 = 110 passes the end of the 100-byte buffer, so the range is refused even though it
    // starts inside.
    EXPECT_EQ(pBuffer->Lock(90, 20, &pData, 0), D3DERR_INVALIDCALL);
    // A size of 0 is no error here: the lock is granted and the pointer stands 10 bytes into the
    // buffer.
    ASSERT_EQ(pBuffer->Lock(10, 0, &pData, 0), D3D_OK);
    void* pInner = nullptr;
    // A second lock while the first is open is granted. The two pointers are 10 bytes apart, the
    // difference of their offsets, so both look into the same memory and not into separate copies.
    ASSERT_EQ(pBuffer->Lock(0, 4, &pInner, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<uint8_t*>(pData) - static_cast<uint8_t*>(pInner), 10);
    // Two locks take two unlocks, and a third has no lock to end and is refused.
    EXPECT_EQ(pBuffer->Unlock(), D3D_OK);
    EXPECT_EQ(pBuffer->Unlock(), D3D_OK);
    EXPECT_EQ(pBuffer->Unlock(), D3DERR_INVALIDCALL);
    pBuffer->Release();
    // A vertex with XYZRHW and a diffuse colour takes 16 + 4 = 20 bytes, so a 10-byte buffer could
    // not hold one.
    EXPECT_EQ(m_pDevice->CreateVertexBuffer(10, 0, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, &pBuffer),
              D3DERR_INVALIDCALL)
        << "smaller than one vertex";
    EXPECT_EQ(m_pDevice->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC, 0, D3DPOOL_MANAGED, &pBuffer),
              D3DERR_INVALIDCALL);
}

// Draws with good and bad ranges run against a buffer of four vertices and one of six indices.
// Refused draws must return an error and stay out of the counters checked at the end.
TEST_F(D3D9NullDeviceTest, DrawsReadNothingOutsideTheirBuffers)
{
    IDirect3DVertexBuffer9* pVertices = nullptr;
    IDirect3DIndexBuffer9* pIndices = nullptr;
    ASSERT_EQ(m_pDevice->CreateVertexBuffer(4 * sizeof(SLitVertex), 0, 0, D3DPOOL_MANAGED, &pVertices),
              D3D_OK);
    ASSERT_EQ(m_pDevice->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &pIndices), D3D_OK);
    void* pData = nullptr;
    pIndices->Lock(0, 0, &pData, 0);
    // The first triangle, 0 1 2, fits the four vertices. The second ends in index 7, which lies
    // past them, so whether a draw is accepted depends on the part of the index buffer it covers.
    const uint16_t anIndices[6] = {0, 1, 2, 0, 2, 7};
    std::memcpy(pData, anIndices, sizeof(anIndices));
    pIndices->Unlock();
    m_pDevice->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    m_pDevice->SetStreamSource(0, pVertices, 0, sizeof(SLitVertex));
    m_pDevice->SetIndices(pIndices);

    EXPECT_EQ(m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL) << "outside a scene";
    ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
    // Scenes do not nest. The refused second call leaves the first scene open, as the draws below
    // need it.
    EXPECT_EQ(m_pDevice->BeginScene(), D3DERR_INVALIDCALL);
    struct SCase
    {
        const char* m_pszWhat;
        HRESULT (*m_pDraw)(IDirect3DDevice9*);
        HRESULT m_hrExpected;
    };
    // The numbers: a strip of 2 triangles reads 4 vertices, so starting at vertex 1 it would reach
    // a fifth. Start index 3 takes in the index 7, although the caller claims a range of 4
    // vertices. Base vertex 2 turns indices 0 1 2 into 2 3 4, and 4 is one too far. Two triangles
    // from index 3 need six indices where three are left.
    const SCase aCases[] = {
        {"four vertices as a strip",
         [](IDirect3DDevice9* d) { return d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2); }, D3D_OK},
        {"a fifth vertex", [](IDirect3DDevice9* d) { return d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2); },
         D3DERR_INVALIDCALL},
        {"first triangle by index",
         [](IDirect3DDevice9* d) { return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 1); },
         D3D_OK},
        {"an index past the buffer, whatever the caller's range says",
         [](IDirect3DDevice9* d) { return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 1); },
         D3DERR_INVALIDCALL},
        {"a base vertex that moves the indices out",
         [](IDirect3DDevice9* d) { return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 2, 0, 4, 0, 1); },
         D3DERR_INVALIDCALL},
        {"more indices than the buffer holds",
         [](IDirect3DDevice9* d) { return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 2); },
         D3DERR_INVALIDCALL},
        {"an unknown primitive type",
         [](IDirect3DDevice9* d) { return d->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(9), 0, 1); },
         D3DERR_INVALIDCALL},
    };
    for (const SCase& test : aCases)
    {
        EXPECT_EQ(test.m_pDraw(m_pDevice), test.m_hrExpected) << test.m_pszWhat;
    }
    // From memory: indices must stay below the vertices the caller says it has.
    const SLitVertex aVertices[3] = {};
    // Three vertices are promised, so the valid indices are 0 to 2 and the 3 must be refused
    // before memory past the array is read.
    const uint16_t anUserIndices[3] = {0, 1, 3};
    EXPECT_EQ(m_pDevice->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, anUserIndices, D3DFMT_INDEX16,
                                                aVertices, sizeof(SLitVertex)),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, aVertices, sizeof(SLitVertex)), D3D_OK);
    IDirect3DVertexBuffer9* pStream = nullptr;
    // Offset and stride start at 1 so that the stride of 0 checked below must come from the call.
    // With no buffer bound there is also no reference to give back.
    uint32_t nOffset = 1;
    uint32_t nStride = 1;
    m_pDevice->GetStreamSource(0, &pStream, &nOffset, &nStride);
    EXPECT_EQ(pStream, nullptr) << "a draw from memory unbinds stream 0";
    EXPECT_EQ(nStride, 0u);
    m_pDevice->EndScene();

    const SD3DDeviceStats stats = Stats();
    // The three accepted draws are the strip, the first indexed triangle and the draw from memory.
    // Two of them are triangle lists. The refused draws and the one made outside the scene are not
    // counted.
    EXPECT_EQ(stats.m_nDraws, 3u);
    EXPECT_EQ(stats.m_anDrawsByType[D3DPT_TRIANGLELIST], 2u);
    EXPECT_EQ(stats.m_dwLastDrawFVF, D3DFVF_XYZ | D3DFVF_DIFFUSE);
    // The device holds a reference to the bound index buffer, so it is unbound before the last
    // release. Stream 0 needs no such call, having been unbound by the draw from memory.
    m_pDevice->SetIndices(nullptr);
    pIndices->Release();
    pVertices->Release();
}

TEST_F(D3D9NullDeviceTest, IndexChecksFollowIndicesWrittenAgain)
{
    // A mesh drawn again and again has its index range checked once; writing the indices must
    // bring the check back, as must drawing while they are locked.
    IDirect3DVertexBuffer9* pVertices = nullptr;
    IDirect3DIndexBuffer9* pIndices = nullptr;
    ASSERT_EQ(m_pDevice->CreateVertexBuffer(4 * sizeof(SLitVertex), 0, 0, D3DPOOL_MANAGED, &pVertices),
              D3D_OK);
    // Sixty indices make 20 triangles, so draw(0, 20) covers the whole buffer.
    constexpr uint32_t INDICES = 60;
    ASSERT_EQ(m_pDevice->CreateIndexBuffer(INDICES * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &pIndices),
              D3D_OK);
    // Writes one index and leaves the buffer locked; the caller unlocks when it chooses. The steps
    // below use this to draw while the lock is still open. The lambda returns nothing because
    // ASSERT needs a void function, and a failure leaves only the lambda.
    const auto writeIndex = [pIndices](uint32_t i, uint16_t nValue, uint32_t dwFlags)
    {
        void* pData = nullptr;
        ASSERT_EQ(pIndices->Lock(i * 2, 2, &pData, dwFlags), D3D_OK);
        std::memcpy(pData, &nValue, 2);
    };
    // The values run 0 1 2 3 and round again, all within the four vertices, so any range of this
    // buffer is valid to begin with.
    for (uint32_t i = 0; i < INDICES; ++i)
    {
        writeIndex(i, static_cast<uint16_t>(i % 4), 0);
        pIndices->Unlock();
    }
    m_pDevice->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    m_pDevice->SetStreamSource(0, pVertices, 0, sizeof(SLitVertex));
    m_pDevice->SetIndices(pIndices);
    ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
    // Claims four vertices from base 0 in each call, so the outcome depends on the start, the
    // triangle count and the indices stored at that moment.
    const auto draw = [this](uint32_t nStart, uint32_t nTriangles)
    { return m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, nStart, nTriangles); };

    EXPECT_EQ(draw(0, 20), D3D_OK);
    EXPECT_EQ(draw(0, 20), D3D_OK) << "the same range again";
    // Index 37 belongs to triangle 12, made of indices 36 to 38. The value 4 names a fifth vertex,
    // so a remembered good result for draw(0, 20) must no longer be used.
    writeIndex(37, 4, 0);
    pIndices->Unlock();
    EXPECT_EQ(draw(0, 20), D3DERR_INVALIDCALL) << "a written index past the vertices";
    // Twelve triangles read indices 0 to 35 and stop short of 37, so they still pass. The range
    // from 30 with ten triangles reads 30 to 59 and meets it.
    EXPECT_EQ(draw(0, 12), D3D_OK) << "a range before it";
    EXPECT_EQ(draw(30, 10), D3DERR_INVALIDCALL) << "another range over it";
    // Not unlocked before the draw that follows. The check must read the memory as it stands,
    // because the caller may write through the pointer at any moment while the lock is open.
    writeIndex(37, 1, 0);
    EXPECT_EQ(draw(0, 20), D3D_OK) << "mended while locked";
    void* pLocked = nullptr;
    // A second lock on top of the one still open from writeIndex, which is why two unlocks follow.
    // The bad value 9 goes in through this pointer with no further call to the buffer before the
    // draw.
    ASSERT_EQ(pIndices->Lock(0, 0, &pLocked, 0), D3D_OK);
    static_cast<uint16_t*>(pLocked)[50] = 9;
    EXPECT_EQ(draw(0, 20), D3DERR_INVALIDCALL) << "spoilt while locked";
    pIndices->Unlock();
    pIndices->Unlock();
    // The refusal must hold once the locks are gone: the good result from before the value was
    // spoilt may not come back.
    EXPECT_EQ(draw(0, 20), D3DERR_INVALIDCALL) << "and after";
    writeIndex(50, 2, 0);
    pIndices->Unlock();
    EXPECT_EQ(draw(0, 20), D3D_OK);
    m_pDevice->EndScene();
    // Both buffers are unbound first, so that the releases below give up their last references.
    m_pDevice->SetIndices(nullptr);
    m_pDevice->SetStreamSource(0, nullptr, 0, 0);
    pIndices->Release();
    pVertices->Release();
}

TEST_F(D3D9NullDeviceTest, SceneRunsAndClearsTheBackBuffer)
{
    ASSERT_TRUE(DrawScene(m_pDevice));
    // Taken before the pixel is read back, so the counters describe the scene alone.
    const SD3DDeviceStats stats = Stats();
    EXPECT_EQ(stats.m_nScenes, 1u);
    EXPECT_EQ(stats.m_nPresents, 1u);
    EXPECT_EQ(stats.m_nDraws, 4u);
    EXPECT_EQ(stats.m_anDrawsByType[D3DPT_LINELIST], 1u);
    EXPECT_EQ(stats.m_anDrawsByType[D3DPT_TRIANGLEFAN], 2u);
    // Four draws of two primitives each give 8. Taking away the two lines leaves the 6 triangles
    // expected next.
    EXPECT_EQ(stats.m_nPrimitives, 2u + 2u + 2u + 2u);
    EXPECT_EQ(stats.m_nTriangles, 6u) << "the line list's two lines are not triangles";
    EXPECT_EQ(stats.m_dwLastClearColor, g_dwSceneClear);
    EXPECT_EQ(stats.m_dwLastClearFlags, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    // A default-pool object left alive would make a later Reset fail, so the scene must give back
    // what it created there.
    EXPECT_EQ(stats.m_nLiveDefaultPoolResources, 0u) << "the scene leaves nothing behind";
    // Nothing is drawn, but the clear reaches the back buffer's memory.
    EXPECT_EQ(ReadBackBufferPixel(m_pDevice, 16, 16), g_dwSceneClear);
}

// Walks the lost-device protocol in order: loss, polling until a reset is possible, a reset
// refused while default-pool objects live, then a successful one, and last what survived it.
TEST_F(D3D9NullDeviceTest, LostDeviceIsResetOnceDefaultPoolObjectsAreGone)
{
    IDirect3DTexture9* pManaged = nullptr;
    ASSERT_EQ(m_pDevice->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pManaged), D3D_OK);
    D3DLOCKED_RECT locked;
    pManaged->LockRect(0, &locked, nullptr, 0);
    static_cast<uint32_t*>(locked.pBits)[0] = 0xCAFEF00D;
    pManaged->UnlockRect(0);
    IDirect3DVertexBuffer9* pDynamic = nullptr;
    // Lives in the default pool, so it stands in the way of a reset until it is released.
    ASSERT_EQ(m_pDevice->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &pDynamic), D3D_OK);
    // Moved away from its default so that the check after the reset can see it come back.
    m_pDevice->SetRenderState(D3DRS_FOGENABLE, 1);

    // The argument is the number of polls that still answer "lost". The two later calls of
    // TestCooperativeLevel that return D3DERR_DEVICELOST use them up, and the third reports that a
    // reset is possible. Reset and Present return the loss without using up a poll.
    m_pDevice->SimulateDeviceLoss(2);
    EXPECT_EQ(m_pDevice->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(m_pDevice->Reset(&m_Params), D3DERR_DEVICELOST) << "not resettable yet";
    // While lost, frames go through without drawing and present reports the loss.
    const SScreenVertex aTriangle[3] = {};
    m_pDevice->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    EXPECT_EQ(m_pDevice->BeginScene(), D3D_OK);
    EXPECT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    EXPECT_EQ(m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, aTriangle, sizeof(SScreenVertex)), D3D_OK);
    EXPECT_EQ(m_pDevice->EndScene(), D3D_OK);
    EXPECT_EQ(m_pDevice->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // The calls above returned D3D_OK, yet the counters stand at 0: success while lost does not
    // mean that work was done.
    EXPECT_EQ(Stats().m_nDraws, 0u);
    EXPECT_EQ(Stats().m_nClears, 0u);
    EXPECT_EQ(m_pDevice->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(m_pDevice->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);

    // The back buffer handed out counts as a default-pool object too.
    IDirect3DSurface9* pBackBuffer = nullptr;
    m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer);
    // Released first, so that the back buffer reference taken above is the one thing left to make
    // the reset fail.
    pDynamic->Release();
    EXPECT_EQ(m_pDevice->Reset(&m_Params), D3DERR_INVALIDCALL);
    // A refused reset changes nothing: the device still waits for one, and the caller may try
    // again after releasing what was left.
    EXPECT_EQ(m_pDevice->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    pBackBuffer->Release();
    ASSERT_EQ(m_pDevice->Reset(&m_Params), D3D_OK);
    EXPECT_EQ(m_pDevice->TestCooperativeLevel(), D3D_OK);
    // Counts successful resets. Three were attempted: one while lost, one with the back buffer
    // held, and the one that worked.
    EXPECT_EQ(Stats().m_nResets, 1u);

    // States are back at their defaults; managed memory is kept.
    uint32_t dwFog = 1;
    // The variable was set to 1 beforehand, so the 0 must have been written by the getter.
    m_pDevice->GetRenderState(D3DRS_FOGENABLE, &dwFog);
    EXPECT_EQ(dwFog, 0u);
    pManaged->LockRect(0, &locked, nullptr, D3DLOCK_READONLY);
    // The pixel written before the loss is still there, so a managed texture needs no reload after
    // a reset.
    EXPECT_EQ(static_cast<uint32_t*>(locked.pBits)[0], 0xCAFEF00Du);
    pManaged->UnlockRect(0);
    pManaged->Release();
}

TEST_F(D3D9NullDeviceTest, CursorTakesA32BitPowerOfTwoPictureAndLosesItAtAReset)
{
    // A 16 x 64 picture (powers of two need not be equal) whose pixel (x, y) is 0xFF000000 | x << 8 | y.
    IDirect3DTexture9* pPicture = nullptr;
    ASSERT_EQ(m_pDevice->CreateTexture(16, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pPicture), D3D_OK);
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(pPicture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Rows are found through the pitch in bytes, since a locked row may be longer than the picture
    // is wide. Each pixel has its own value, so swapped axes or shifted rows would show in the
    // copy.
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * uint32_t(locked.Pitch))[x] =
                0xFF000000u | x << 8 | y;
    pPicture->UnlockRect(0);
    IDirect3DSurface9* pLevel = nullptr;
    ASSERT_EQ(pPicture->GetSurfaceLevel(0, &pLevel), D3D_OK);
    // The hot spot (15, 63) is the last pixel of a 16 x 64 picture, the furthest one that is
    // accepted. A hot spot equal to the width or height is outside, as two cases below show.
    ASSERT_EQ(m_pDevice->SetCursorProperties(15, 63, pLevel), D3D_OK);
    SD3DCursorState state;
    m_pDevice->GetCursorState(&state);
    ASSERT_TRUE(state.m_bHasImage);
    EXPECT_EQ(state.m_nWidth, 16u);
    EXPECT_EQ(state.m_nHeight, 64u);
    EXPECT_EQ(state.m_nHotSpotX, 15u);
    EXPECT_EQ(state.m_nHotSpotY, 63u);
    ASSERT_EQ(state.m_adwPixels.size(), 16u * 64u);
    // Pixel (3, 40) sits at 40 * 16 + 3 in the tightly packed copy. Its value is 0xFF000000 with 3
    // << 8 = 0x300 and 40 = 0x28 added, which gives 0xFF000328.
    EXPECT_EQ(state.m_adwPixels[40 * 16 + 3], 0xFF000328u) << "rows top first, pitch dropped";

    // Refused pictures keep the one in use.
    auto Offscreen = [&](uint32_t nWidth, uint32_t nHeight, D3DFORMAT format)
    {
        IDirect3DSurface9* pSurface = nullptr;
        EXPECT_EQ(
            m_pDevice->CreateOffscreenPlainSurface(nWidth, nHeight, format, D3DPOOL_SYSTEMMEM, &pSurface),
            D3D_OK);
        return pSurface;
    };
    IDirect3DSurface9* pBackBuffer = nullptr;
    // This reference is released by the loop as well. If it were kept, the reset further down
    // would be refused for a live default-pool object.
    ASSERT_EQ(m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer), D3D_OK);
    struct SCase
    {
        const char* pszWhat;
        IDirect3DSurface9* pSurface;
        uint32_t nHotX, nHotY;
    };
    // Each picture breaks one rule and keeps the others: 512 x 512 is a power of two but too
    // large, and a hot spot at 32 is one past the last column or row of a 32 x 32 picture.
    const SCase aCases[] = {
        {"no surface", nullptr, 0, 0},
        {"no alpha", Offscreen(32, 32, D3DFMT_X8R8G8B8), 0, 0},
        {"16 bits", Offscreen(32, 32, D3DFMT_A4R4G4B4), 0, 0},
        {"not a power of two", Offscreen(24, 32, D3DFMT_A8R8G8B8), 0, 0},
        {"too large", Offscreen(512, 512, D3DFMT_A8R8G8B8), 0, 0},
        {"hot spot right of it", Offscreen(32, 32, D3DFMT_A8R8G8B8), 32, 0},
        {"hot spot below it", Offscreen(32, 32, D3DFMT_A8R8G8B8), 0, 32},
        {"the back buffer", pBackBuffer, 0, 0},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszWhat);
        EXPECT_EQ(m_pDevice->SetCursorProperties(c.nHotX, c.nHotY, c.pSurface), D3DERR_INVALIDCALL);
        SD3DCursorState after;
        m_pDevice->GetCursorState(&after);
        // The count of pictures set stays at 1 and the pixels equal the first copy, so a refusal
        // leaves neither a partial nor an empty cursor.
        EXPECT_EQ(after.m_nImagesSet, 1u);
        EXPECT_EQ(after.m_nWidth, 16u);
        EXPECT_EQ(after.m_adwPixels, state.m_adwPixels);
        if (c.pSurface != nullptr)
            c.pSurface->Release();
    }
    // The lock is taken through the texture, while the cursor is set through the level surface.
    // The refusal shows that both see the same lock.
    ASSERT_EQ(pPicture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(m_pDevice->SetCursorProperties(0, 0, pLevel), D3DERR_INVALIDCALL) << "a locked picture";
    pPicture->UnlockRect(0);

    // ShowCursor returns the state before the call. A new device hides the cursor, so the first
    // call answers false and the second true.
    EXPECT_FALSE(m_pDevice->ShowCursor(true));
    EXPECT_TRUE(m_pDevice->ShowCursor(true)) << "the previous word";
    m_pDevice->SetCursorPosition(-5, 700, D3DCURSOR_IMMEDIATE_UPDATE);
    // A reset is allowed without a preceding loss. The picture texture and its level surface may
    // stay alive, being in the managed pool.
    ASSERT_EQ(m_pDevice->Reset(&m_Params), D3D_OK);
    m_pDevice->GetCursorState(&state);
    EXPECT_FALSE(state.m_bHasImage) << "a reset takes the picture away";
    EXPECT_TRUE(state.m_adwPixels.empty());
    // Shown state, position and the count of moves outlast the reset; just the picture has to be
    // set again. The position keeps its negative x, so it was not clamped to the screen.
    EXPECT_TRUE(state.m_bShown);
    EXPECT_EQ(state.m_nX, -5);
    EXPECT_EQ(state.m_nY, 700);
    EXPECT_EQ(state.m_nPositionsSet, 1u);
    pLevel->Release();
    pPicture->Release();
}

TEST_F(D3D9NullDeviceTest, TargetsAndReadBack)
{
    // The back buffer locks only when it was made lockable.
    IDirect3DSurface9* pBackBuffer = nullptr;
    ASSERT_EQ(m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer), D3D_OK);
    IDirect3DSurface9* pSecond = nullptr;
    // This device has a single back buffer, so index 1 is one past the end, and the out pointer
    // stays null.
    EXPECT_EQ(m_pDevice->GetBackBuffer(0, 1, D3DBACKBUFFER_TYPE_MONO, &pSecond), D3DERR_INVALIDCALL);
    EXPECT_EQ(pSecond, nullptr);

    IDirect3DTexture9* pTarget = nullptr;
    ASSERT_EQ(
        m_pDevice->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R5G6B5, D3DPOOL_DEFAULT, &pTarget),
        D3D_OK);
    IDirect3DSurface9* pTargetSurface = nullptr;
    pTarget->GetSurfaceLevel(0, &pTargetSurface);
    ASSERT_EQ(m_pDevice->SetRenderTarget(0, pTargetSurface), D3D_OK);
    D3DVIEWPORT9 viewport;
    m_pDevice->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 8u) << "a new target resets the viewport";
    // Clears the texture now bound as the target. The red is converted to the target's 16-bit
    // format, which the read-back below checks.
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);

    IDirect3DSurface9* pCopy = nullptr;
    // GetRenderTargetData needs a destination of the same size and format as its source. This
    // surface has both; pWrongSize below is half as wide and is refused.
    ASSERT_EQ(m_pDevice->CreateOffscreenPlainSurface(8, 8, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &pCopy), D3D_OK);
    ASSERT_EQ(m_pDevice->GetRenderTargetData(pTargetSurface, pCopy), D3D_OK);
    D3DLOCKED_RECT locked;
    pCopy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    // Pure red in R5G6B5 has the top five bits set, 0xF800. With rows of 16 bytes, element 9 is
    // pixel (1, 1), so the clear is seen beyond the first row.
    EXPECT_EQ(static_cast<uint16_t*>(locked.pBits)[9], 0xF800u);
    pCopy->UnlockRect();
    IDirect3DSurface9* pWrongSize = nullptr;
    m_pDevice->CreateOffscreenPlainSurface(4, 8, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &pWrongSize);
    EXPECT_EQ(m_pDevice->GetRenderTargetData(pTargetSurface, pWrongSize), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_pDevice->GetRenderTargetData(pCopy, pWrongSize), D3DERR_INVALIDCALL) << "not a target";
    // A plain system-memory surface cannot become the target even though its size and format fit.
    // The target set earlier stays in place.
    EXPECT_EQ(m_pDevice->SetRenderTarget(0, pCopy), D3DERR_INVALIDCALL);

    // Binding the back buffer again makes the device let go of the texture's surface, which it had
    // kept alive as the current target.
    ASSERT_EQ(m_pDevice->SetRenderTarget(0, pBackBuffer), D3D_OK);
    IDirect3DSurface9* pCurrent = nullptr;
    // Returns the very same surface object with a reference added, which is released right after
    // the comparison.
    m_pDevice->GetRenderTarget(0, &pCurrent);
    EXPECT_EQ(pCurrent, pBackBuffer);
    pCurrent->Release();

    // The target texture, its surface and the back buffer are default-pool objects. They must be
    // gone before the reset below, which would otherwise return D3DERR_INVALIDCALL.
    pWrongSize->Release();
    pCopy->Release();
    pTargetSurface->Release();
    pTarget->Release();
    pBackBuffer->Release();

    // Without the lockable flag the back buffer refuses a lock.
    D3DPRESENT_PARAMETERS params = m_Params;
    // Changed in a local copy, so the fixture's own parameters stay lockable.
    params.Flags = 0;
    ASSERT_EQ(m_pDevice->Reset(&params), D3D_OK);
    // Fetched again after the reset, since the earlier pointer was released and the reset remade
    // the buffer. Even a read-only lock is refused without the flag.
    m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer);
    EXPECT_EQ(pBackBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3DERR_INVALIDCALL);
    pBackBuffer->Release();
}

TEST_F(D3D9NullDeviceTest, ClearsReachTheTargetWhenItIsRead)
{
    // A whole-target clear is made when the memory is looked at: what is read is what the
    // clears, in their order, would have written.
    IDirect3DTexture9* pTarget = nullptr;
    ASSERT_EQ(
        m_pDevice->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &pTarget),
        D3D_OK);
    IDirect3DSurface9* pTargetSurface = nullptr;
    pTarget->GetSurfaceLevel(0, &pTargetSurface);
    IDirect3DSurface9* pCopy = nullptr;
    ASSERT_EQ(m_pDevice->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &pCopy),
              D3D_OK);
    // Reads a pixel by copying the whole target first, so a read is also the moment at which
    // waiting clears must be carried out. The offset uses the pitch for rows and 4 bytes per pixel
    // for columns.
    const auto read = [&](int x, int y)
    {
        EXPECT_EQ(m_pDevice->GetRenderTargetData(pTargetSurface, pCopy), D3D_OK);
        D3DLOCKED_RECT locked;
        pCopy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
        const uint32_t dwPixel = *reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4);
        pCopy->UnlockRect();
        return dwPixel;
    };
    ASSERT_EQ(m_pDevice->SetRenderTarget(0, pTargetSurface), D3D_OK);
    // Two whole clears and a partial one follow without a read between them, so the target must
    // show their combined effect and in the right order.
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    // Right and bottom edges are exclusive, so this covers pixels (0, 0) and (1, 0). Pixel (2, 0),
    // read below, is the first one outside and keeps the blue of the second clear.
    const RECT corner = {0, 0, 2, 1};
    m_pDevice->Clear(1, &corner, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    EXPECT_EQ(read(1, 0), 0xFF00FF00u) << "the part cleared last";
    EXPECT_EQ(read(2, 0), 0xFF0000FFu) << "the later whole clear";
    EXPECT_EQ(read(7, 7), 0xFF0000FFu);
    // Made after the memory has been looked at, and over a corner with its own colour: the new
    // clear must cover both the corner and the rest.
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    EXPECT_EQ(read(0, 0), 0xFFFFFFFFu) << "a whole clear after a read";
    EXPECT_EQ(read(7, 7), 0xFFFFFFFFu);

    // A reset makes the back buffer again: a clear made before it is gone with it.
    IDirect3DSurface9* pBackBuffer = nullptr;
    m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer);
    // The back buffer becomes the target, which frees the texture's surface from the device. Once
    // the pointers are released, no default-pool object stands in the way of the reset.
    ASSERT_EQ(m_pDevice->SetRenderTarget(0, pBackBuffer), D3D_OK);
    pBackBuffer->Release();
    pCopy->Release();
    pTargetSurface->Release();
    pTarget->Release();
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1.0f, 0);
    ASSERT_EQ(m_pDevice->Reset(&m_Params), D3D_OK);
    // Reads 0 and not the colour of the clear. A waiting clear that was carried over to the new
    // back buffer would show up here.
    EXPECT_EQ(ReadBackBufferPixel(m_pDevice, 3, 3), 0u);
}

TEST_F(D3D9NullDeviceTest, ObjectsOutliveTheirDevice)
{
    IDirect3DTexture9* pTexture = nullptr;
    ASSERT_EQ(m_pDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture), D3D_OK);
    IDirect3DVertexDeclaration9* pDecl = nullptr;
    // Offsets follow the sizes of the fields before them: 12 bytes of position, 4 of weight, 4 of
    // packed indices, 12 of normal, then the texture coordinates at 32.
    const D3DVERTEXELEMENT9 aElements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                           {0, 12, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_BLENDWEIGHT, 0},
                                           {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_BLENDINDICES, 0},
                                           {0, 20, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
                                           {0, 32, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                           D3DDECL_END()};
    ASSERT_EQ(m_pDevice->CreateVertexDeclaration(aElements, &pDecl), D3D_OK);
    uint32_t nElements = 0;
    // A null array asks for the number of elements. It includes the closing D3DDECL_END, so five
    // fields give 6.
    pDecl->GetDeclaration(nullptr, &nElements);
    EXPECT_EQ(nElements, 6u);
    m_pDevice->SetVertexDeclaration(pDecl);
    uint32_t dwFVF = 1;
    m_pDevice->GetFVF(&dwFVF);
    EXPECT_EQ(dwFVF, 0u) << "a declaration replaces the vertex format";
    IDirect3DVertexShader9* pShader = nullptr;
    ASSERT_EQ(m_pDevice->CreateVertexShader("!!ARBvp1.0\nEND\n", &pShader), D3D_OK);
    EXPECT_EQ(m_pDevice->SetVertexShader(pShader), D3D_OK);

    // Ends the device while the declaration and shader are still bound to it. The pointer is
    // nulled so that TearDown does not release it again.
    m_pDevice->Release();
    m_pDevice = nullptr;
    D3DLOCKED_RECT locked;
    // A managed texture holds its own memory, so it can be locked without a device.
    EXPECT_EQ(pTexture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(pTexture->UnlockRect(0), D3D_OK);
    IDirect3DDevice9* pDevice = nullptr;
    // The texture can no longer name its device and answers with an error. The releases that
    // follow must likewise work without one.
    EXPECT_EQ(pTexture->GetDevice(&pDevice), D3DERR_INVALIDCALL);
    pShader->Release();
    pDecl->Release();
    pTexture->Release();
}

TEST_F(D3D9NullDeviceTest, VertexProgramsAreCheckedAndRunOnTheProcessorWhenCaptured)
{
    // The null device refuses what the OpenGL device refuses: the same parser stands behind both.
    IDirect3DVertexShader9* pShader = nullptr;
    EXPECT_EQ(
        m_pDevice->CreateVertexShader("!!ARBvp1.0\nMOV result.position, program.env[96];\nEND\n", &pShader),
        D3DERR_INVALIDCALL)
        << "96 constants: env[96] does not exist";
    // The constant env[0] exists, so what is refused here is the FLR instruction.
    EXPECT_EQ(
        m_pDevice->CreateVertexShader("!!ARBvp1.0\nFLR result.position, program.env[0];\nEND\n", &pShader),
        D3DERR_INVALIDCALL);
    EXPECT_EQ(m_pDevice->CreateVertexShader(nullptr, &pShader), D3DERR_INVALIDCALL);
    // The program picks a constant by an index taken from attribute 6, adds it to the position,
    // and passes attribute 9 through as texture coordinate 1. The declaration below feeds these
    // two attributes from its blend indices and its texture coordinate with usage index 1.
    ASSERT_EQ(m_pDevice->CreateVertexShader("!!ARBvp1.0\n"
                                            "PARAM c[] = { program.env[0..3] };\n"
                                            "ADDRESS a;\n"
                                            "ARL a.x, vertex.attrib[6].z;\n"
                                            "ADD result.position, vertex.attrib[0], c[a.x];\n"
                                            "MOV result.texcoord[1], vertex.attrib[9];\n"
                                            "END\n",
                                            &pShader),
              D3D_OK);
    // The fields must lie where the declaration says: position at 0, indices at 12, texture
    // coordinates at 16.
    struct SVertex
    {
        float x, y, z;
        D3DCOLOR indices;
        float u, v;
    };
    const D3DVERTEXELEMENT9 aElements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_UBYTE4N, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDINDICES, 0},
        {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
        D3DDECL_END()};
    IDirect3DVertexDeclaration9* pDecl = nullptr;
    ASSERT_EQ(m_pDevice->CreateVertexDeclaration(aElements, &pDecl), D3D_OK);
    // UBYTE4N: byte 2 is z, so 0x00FF0000 selects c[1], 0 selects c[0].
    const SVertex aVertices[2] = {{1, 2, 3, 0x00000000, 0.5f, 0.25f}, {4, 5, 6, 0x00FF0000, 0.75f, 1.0f}};
    // The first index names vertex 1, so the first captured result belongs to the second vertex of
    // the array. This tells draw order from storage order.
    const uint16_t anIndices[3] = {1, 0, 1};
    const float aafConstants[2][4] = {{10, 20, 30, 40}, {100, 200, 300, 400}};
    // The two rows lie one after the other in memory, so a count of 2 from the first fills
    // registers 0 and 1.
    m_pDevice->SetVertexShaderConstantF(0, aafConstants[0], 2);
    m_pDevice->SetVertexDeclaration(pDecl);
    m_pDevice->SetVertexShader(pShader);
    // Switched on before the draw, since vertices are run on the processor and kept for draws made
    // while capture is on.
    m_pDevice->CaptureDraws(true);
    ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
    ASSERT_EQ(m_pDevice->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 2, 1, anIndices, D3DFMT_INDEX16,
                                                aVertices, sizeof(SVertex)),
              D3D_OK);
    // Refers to the device's own list and not to a copy, so later sizes are read through the same
    // name as more draws arrive.
    const std::vector<SD3DCapturedDraw>& aDraws = m_pDevice->GetCapturedDraws();
    ASSERT_EQ(aDraws.size(), 1u);
    ASSERT_EQ(aDraws[0].m_aVertices.size(), 3u) << "one result per index, in draw order";
    const SD3DProgramVertex& first = aDraws[0].m_aVertices[0];
    const SD3DProgramVertex& second = aDraws[0].m_aVertices[1];
    // Vertex 1 is (4, 5, 6) with its index byte at 255. UBYTE4N scales that to 1.0, which selects
    // c[1]: x is 4 + 100 = 104 and w is 1 + 400 = 401. The second result is vertex 0 with c[0], so
    // its y is 2 + 20 = 22.
    EXPECT_EQ(first.m_afPosition[0], 104.0f);
    EXPECT_EQ(first.m_afPosition[3], 401.0f) << "a missing w reads 1";
    EXPECT_EQ(second.m_afPosition[1], 22.0f);
    EXPECT_EQ(first.m_aafTexCoords[1][1], 1.0f);
    // Pre-transformed draws do not run the program; switching the hook off forgets the draws.
    m_pDevice->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    SScreenVertex aScreen[3] = {};
    // Vertices already in screen space are accepted but add no captured draw, so the list keeps
    // its one entry.
    EXPECT_EQ(m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, aScreen, sizeof(SScreenVertex)), D3D_OK);
    EXPECT_EQ(aDraws.size(), 1u);
    // Without a program the position goes through world, view and projection, as row vectors.
    m_pDevice->SetVertexShader(nullptr);
    m_pDevice->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    D3DMATRIX world = {}, view = {}, projection = {};
    for (int i = 0; i < 4; ++i)
        world.m[i][i] = view.m[i][i] = projection.m[i][i] = 1.0f;
    world.m[3][0] = 10.0f;     // move x by 10
    view.m[1][1] = 2.0f;       // double y
    projection.m[2][3] = 1.0f; // w takes z
    projection.m[3][3] = 0.0f;
    m_pDevice->SetTransform(D3DTS_WORLD, &world);
    m_pDevice->SetTransform(D3DTS_VIEW, &view);
    m_pDevice->SetTransform(D3DTS_PROJECTION, &projection);
    // The first vertex (1, 2, 3) becomes x = 1 + 10 = 11, y = 2 * 2 = 4, z = 3 and w = z = 3. The
    // results are taken before the division by w, otherwise x would not be 11. The third vertex
    // has z = 5 and so w = 5.
    const SLitVertex aWorld[3] = {{1, 2, 3, 0}, {0, 0, 4, 0}, {0, 1, 5, 0}};
    EXPECT_EQ(m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, aWorld, sizeof(SLitVertex)), D3D_OK);
    ASSERT_EQ(aDraws.size(), 2u);
    const float* pfPlaced = aDraws[1].m_aVertices[0].m_afPosition;
    EXPECT_EQ(pfPlaced[0], 11.0f);
    EXPECT_EQ(pfPlaced[1], 4.0f);
    EXPECT_EQ(pfPlaced[2], 3.0f);
    EXPECT_EQ(pfPlaced[3], 3.0f);
    EXPECT_EQ(aDraws[1].m_aVertices[2].m_afPosition[3], 5.0f);
    // Empties the list of captured draws, so pointers into it, such as pfPlaced, must not be used
    // from here on.
    m_pDevice->CaptureDraws(false);
    EXPECT_TRUE(m_pDevice->GetCapturedDraws().empty());
    m_pDevice->EndScene();
    pShader->Release();
    pDecl->Release();

    // A device whose caps offer no vertex programs refuses to make one.
    SAdapterDescription desc = Platform::MakeNullAdapterDescription();
    // Set before the interface is made, because the interface answers from the description it is
    // given.
    desc.m_Caps.VertexShaderVersion = 0;
    IDirect3D9* pD3D = Platform::Direct3DCreate9Null(D3D_SDK_VERSION, desc);
    D3DPRESENT_PARAMETERS params = MakeSceneParameters(nullptr);
    IDirect3DDevice9* pDevice = nullptr;
    // Missing vertex programs do not stop the device from being created. The refusal comes when a
    // shader is asked for, and as "not available" instead of "invalid call", although the same
    // source is accepted on the fixture's device.
    ASSERT_EQ(pD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params,
                                 &pDevice),
              D3D_OK);
    EXPECT_EQ(pDevice->CreateVertexShader("!!ARBvp1.0\nEND\n", &pShader), D3DERR_NOTAVAILABLE);
    pDevice->Release();
    pD3D->Release();
}

// An instanced draw must leave the same captures, counters and constants as a loop that loads an
// instance's registers and draws once for each instance.
TEST_F(D3D9NullDeviceTest, InstancedDrawIsItsDrawsOneByOne)
{
    // Each instance moves the triangle by its register c2 (read by its number).
    IDirect3DVertexShader9* pShader = nullptr;
    ASSERT_EQ(m_pDevice->CreateVertexShader("!!ARBvp1.0\n"
                                            "ADD result.position, vertex.attrib[0], program.env[2];\n"
                                            "END\n",
                                            &pShader),
              D3D_OK);
    IDirect3DVertexBuffer9* pVertices = nullptr;
    IDirect3DIndexBuffer9* pIndices = nullptr;
    ASSERT_EQ(m_pDevice->CreateVertexBuffer(3 * sizeof(SLitVertex), 0, 0, D3DPOOL_MANAGED, &pVertices),
              D3D_OK);
    ASSERT_EQ(m_pDevice->CreateIndexBuffer(3 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &pIndices), D3D_OK);
    void* pData = nullptr;
    pVertices->Lock(0, 0, &pData, 0);
    const SLitVertex aVertices[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    std::memcpy(pData, aVertices, sizeof(aVertices));
    pVertices->Unlock();
    pIndices->Lock(0, 0, &pData, 0);
    const uint16_t anIndices[3] = {0, 1, 2};
    std::memcpy(pData, anIndices, sizeof(anIndices));
    pIndices->Unlock();
    m_pDevice->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    m_pDevice->SetStreamSource(0, pVertices, 0, sizeof(SLitVertex));
    m_pDevice->SetIndices(pIndices);
    m_pDevice->SetVertexShader(pShader);
    m_pDevice->CaptureDraws(true);
    // One row for each instance, four floats for one register. Only x differs, so the instance
    // number can be read from the captured position.
    const float aafInstances[3][4] = {{10, 0, 0, 0}, {20, 0, 0, 0}, {30, 0, 0, 0}};
    ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
    // Two registers from 95 would need register 96, which does not exist. The last five arguments
    // are the primitive count, first register, registers per instance, their values and the number
    // of instances.
    EXPECT_EQ(m_pDevice->DrawIndexedPrimitiveInstanced(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1, 95, 2,
                                                       aafInstances[0], 3),
              D3DERR_INVALIDCALL)
        << "registers past the last one";
    EXPECT_EQ(m_pDevice->DrawIndexedPrimitiveInstanced(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1, 2, 1, nullptr, 3),
              D3DERR_INVALIDCALL);
    // Starting at index 1, one triangle needs indices 1 to 3, but the buffer ends at 2.
    EXPECT_EQ(
        m_pDevice->DrawIndexedPrimitiveInstanced(D3DPT_TRIANGLELIST, 0, 0, 3, 1, 1, 2, 1, aafInstances[0], 3),
        D3DERR_INVALIDCALL)
        << "indices past the buffer";
    ASSERT_EQ(
        m_pDevice->DrawIndexedPrimitiveInstanced(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1, 2, 1, aafInstances[0], 3),
        D3D_OK);
    m_pDevice->EndScene();
    const std::vector<SD3DCapturedDraw>& aDraws = m_pDevice->GetCapturedDraws();
    // One captured draw for each instance, and none from the three refused calls before.
    ASSERT_EQ(aDraws.size(), 3u);
    // The first vertex has x = 1, so the instances place it at 11, 21 and 31, in the order of the
    // rows.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(aDraws[i].m_aVertices[0].m_afPosition[0], 1.0f + aafInstances[i][0]) << "instance " << i;
    float afLast[4] = {};
    // The instance values go through the ordinary registers and are not put back: register 2 holds
    // the row of the last instance. Code that draws afterwards must set it again if it needs
    // another value.
    m_pDevice->GetVertexShaderConstantF(2, afLast, 1);
    EXPECT_EQ(afLast[0], 30.0f);
    const SD3DDeviceStats stats = Stats();
    // Each instance counts as a draw of its own with one triangle.
    EXPECT_EQ(stats.m_nDraws, 3u);
    EXPECT_EQ(stats.m_nTriangles, 3u);
    m_pDevice->CaptureDraws(false);
    // Program, indices and stream are unbound first, so the releases below drop the last
    // references to them.
    m_pDevice->SetVertexShader(nullptr);
    m_pDevice->SetIndices(nullptr);
    m_pDevice->SetStreamSource(0, nullptr, 0, 0);
    pShader->Release();
    pIndices->Release();
    pVertices->Release();
}

} // namespace
