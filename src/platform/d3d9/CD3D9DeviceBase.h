#pragma once

// What the null and the OpenGL device share: argument checks, every state with its default,
// bound objects (counted while bound), resource creation and bookkeeping, the lost-device
// protocol and the statistics. A device implementation overrides the On... hooks to draw.
// Internal to the device implementations.

#include "platform/d3d9/D3D9.h"

#include <map>
#include <vector>

namespace Platform
{

class CD3D9ResourceCore;
class CD3D9TextureData;
class CD3D9BufferData;
class CD3D9IndexBuffer;
class CD3D9Surface;
class CD3D9VertexShader;

// Groups of state that changed since a device implementation last looked (m_dwDirty).
enum ED3D9Dirty : uint32_t
{
    edDepth = 1u << 0,        // Z enable, write, function
    edBlend = 1u << 1,        // blending, blend factors and operation
    edAlphaTest = 1u << 2,    // alpha test, reference, function
    edStencil = 1u << 3,      // stencil states
    edRaster = 1u << 4,       // fill, shade and cull mode
    edFog = 1u << 5,          // fog states
    edLighting = 1u << 6,     // lighting switches, ambient, material
    edLights = 1u << 7,       // lights (they depend on the view transform too)
    edDepthBias = 1u << 8,    // depth bias, slope-scaled depth bias
    edColorWrite = 1u << 9,   // colour write mask
    edStages = 1u << 10,      // texture stage states, texture factor, bound textures
    edSamplers = 1u << 11,    // sampler states
    edWorldView = 1u << 12,   // world and view transforms
    edProjection = 1u << 13,  // projection transform
    edTexMatrices = 1u << 14, // texture transforms
    edViewport = 1u << 15,    // viewport (and the render target's size with it)
    edTarget = 1u << 16,      // render target
    edProgram = 1u << 17,     // vertex program bound (its constants: m_nDirtyConstantsBegin/End)
    edAll = 0xFFFFFFFFu,
};

class CD3D9DeviceBase : public IDirect3DDevice9
{
public:
    // pD3D gets a reference for the device's life; desc is copied.
    CD3D9DeviceBase(IDirect3D9* pD3D, const SAdapterDescription& desc, uint32_t nAdapter, void* hFocusWindow,
                    uint32_t dwBehaviorFlags);
    CD3D9DeviceBase(const CD3D9DeviceBase&) = delete;
    CD3D9DeviceBase& operator=(const CD3D9DeviceBase&) = delete;

    // Completes and checks the parameters (written back), then lets the implementation set
    // itself up. On failure the caller releases the device.
    HRESULT Init(D3DPRESENT_PARAMETERS* pPresentationParameters);

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    // IDirect3DDevice9
    HRESULT TestCooperativeLevel() override;
    uint32_t GetAvailableTextureMem() override;
    HRESULT EvictManagedResources() override;
    HRESULT GetDirect3D(IDirect3D9** ppD3D9) override;
    HRESULT GetDeviceCaps(D3DCAPS9* pCaps) override;
    HRESULT GetDisplayMode(uint32_t nSwapChain, D3DDISPLAYMODE* pMode) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) override;
    HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, void* hDestWindowOverride,
                    const void* pDirtyRegion) override;
    HRESULT GetBackBuffer(uint32_t nSwapChain, uint32_t nBackBuffer, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** ppBackBuffer) override;
    void SetGammaRamp(uint32_t nSwapChain, uint32_t dwFlags, const D3DGAMMARAMP* pRamp) override;
    void GetGammaRamp(uint32_t nSwapChain, D3DGAMMARAMP* pRamp) override;
    HRESULT SetCursorProperties(uint32_t nHotSpotX, uint32_t nHotSpotY,
                                IDirect3DSurface9* pCursorBitmap) override;
    void SetCursorPosition(int32_t nX, int32_t nY, uint32_t dwFlags) override;
    bool ShowCursor(bool bShow) override;

    HRESULT CreateTexture(uint32_t nWidth, uint32_t nHeight, uint32_t nLevels, uint32_t dwUsage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** ppTexture) override;
    HRESULT CreateCubeTexture(uint32_t nEdgeLength, uint32_t nLevels, uint32_t dwUsage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DCubeTexture9** ppCubeTexture) override;
    HRESULT CreateVertexBuffer(uint32_t nLength, uint32_t dwUsage, uint32_t dwFVF, D3DPOOL pool,
                               IDirect3DVertexBuffer9** ppVertexBuffer) override;
    HRESULT CreateIndexBuffer(uint32_t nLength, uint32_t dwUsage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** ppIndexBuffer) override;
    HRESULT CreateOffscreenPlainSurface(uint32_t nWidth, uint32_t nHeight, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** ppSurface) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* pRenderTarget, IDirect3DSurface9* pDestSurface) override;
    HRESULT SetRenderTarget(uint32_t nIndex, IDirect3DSurface9* pRenderTarget) override;
    HRESULT GetRenderTarget(uint32_t nIndex, IDirect3DSurface9** ppRenderTarget) override;

    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(uint32_t nCount, const RECT* pRects, uint32_t dwFlags, D3DCOLOR color, float fZ,
                  uint32_t nStencil) override;

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* pMatrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* pMatrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* pViewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* pViewport) override;
    HRESULT SetMaterial(const D3DMATERIAL9* pMaterial) override;
    HRESULT GetMaterial(D3DMATERIAL9* pMaterial) override;
    HRESULT SetLight(uint32_t nIndex, const D3DLIGHT9* pLight) override;
    HRESULT GetLight(uint32_t nIndex, D3DLIGHT9* pLight) override;
    HRESULT LightEnable(uint32_t nIndex, bool bEnable) override;
    HRESULT GetLightEnable(uint32_t nIndex, bool* pEnable) override;

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t dwValue) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, uint32_t* pValue) override;
    HRESULT SetTexture(uint32_t nStage, IDirect3DBaseTexture9* pTexture) override;
    HRESULT GetTexture(uint32_t nStage, IDirect3DBaseTexture9** ppTexture) override;
    HRESULT SetTextureStageState(uint32_t nStage, D3DTEXTURESTAGESTATETYPE type, uint32_t dwValue) override;
    HRESULT GetTextureStageState(uint32_t nStage, D3DTEXTURESTAGESTATETYPE type, uint32_t* pValue) override;
    HRESULT SetSamplerState(uint32_t nSampler, D3DSAMPLERSTATETYPE type, uint32_t dwValue) override;
    HRESULT GetSamplerState(uint32_t nSampler, D3DSAMPLERSTATETYPE type, uint32_t* pValue) override;
    HRESULT SetSoftwareVertexProcessing(bool bSoftware) override;
    bool GetSoftwareVertexProcessing() override;

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t nStartVertex, uint32_t nPrimitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t nBaseVertexIndex, uint32_t nMinVertexIndex,
                                 uint32_t nNumVertices, uint32_t nStartIndex,
                                 uint32_t nPrimitiveCount) override;
    HRESULT DrawIndexedPrimitiveInstanced(D3DPRIMITIVETYPE type, int32_t nBaseVertexIndex,
                                          uint32_t nMinVertexIndex, uint32_t nNumVertices,
                                          uint32_t nStartIndex, uint32_t nPrimitiveCount,
                                          uint32_t nStartRegister, uint32_t nRegisters,
                                          const float* pInstanceConstants, uint32_t nInstances) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t nPrimitiveCount, const void* pVertexData,
                            uint32_t nVertexStride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t nMinVertexIndex, uint32_t nNumVertices,
                                   uint32_t nPrimitiveCount, const void* pIndexData, D3DFORMAT indexFormat,
                                   const void* pVertexData, uint32_t nVertexStride) override;
    HRESULT ProcessVertices(uint32_t nSrcStartIndex, uint32_t nDestIndex, uint32_t nVertexCount,
                            IDirect3DVertexBuffer9* pDestBuffer, IDirect3DVertexDeclaration9* pVertexDecl,
                            uint32_t dwFlags) override;

    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* pElements,
                                    IDirect3DVertexDeclaration9** ppDecl) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl) override;
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl) override;
    HRESULT SetFVF(uint32_t dwFVF) override;
    HRESULT GetFVF(uint32_t* pFVF) override;
    HRESULT CreateVertexShader(const char* pszProgram, IDirect3DVertexShader9** ppShader) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* pShader) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9** ppShader) override;
    HRESULT SetVertexShaderConstantF(uint32_t nStartRegister, const float* pConstantData,
                                     uint32_t nVector4fCount) override;
    HRESULT GetVertexShaderConstantF(uint32_t nStartRegister, float* pConstantData,
                                     uint32_t nVector4fCount) override;
    HRESULT SetStreamSource(uint32_t nStream, IDirect3DVertexBuffer9* pStreamData, uint32_t nOffsetInBytes,
                            uint32_t nStride) override;
    HRESULT GetStreamSource(uint32_t nStream, IDirect3DVertexBuffer9** ppStreamData, uint32_t* pOffsetInBytes,
                            uint32_t* pStride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* pIndexData) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** ppIndexData) override;

    void SimulateDeviceLoss(uint32_t nLostTests) override;
    void GetStats(SD3DDeviceStats* pStats) override;
    void CaptureDraws(bool bOn) override;
    const std::vector<SD3DCapturedDraw>& GetCapturedDraws() override;
    void GetCursorState(SD3DCursorState* pState) override;

    // For the resources.
    void RegisterResource(CD3D9ResourceCore* pResource);
    void UnregisterResource(CD3D9ResourceCore* pResource);
    void ForgetBackBufferSurface(CD3D9Surface* pSurface);
    HRESULT LockBackBuffer(CD3D9TextureData& data, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                           uint32_t dwFlags);
    HRESULT UnlockBackBuffer(CD3D9TextureData& data);
    const D3DPRESENT_PARAMETERS& GetPresentParameters() const { return m_PresentParams; }
    // A texture level or buffer range was written (a write lock ended).
    virtual void OnTextureUnlocked(CD3D9ResourceCore& texture, CD3D9TextureData& data, uint32_t nFace,
                                   uint32_t nLevel, const RECT& rect);
    virtual void OnBufferUnlocked(CD3D9ResourceCore& buffer, CD3D9BufferData& data, uint32_t nOffset,
                                  uint32_t nSize, uint32_t dwFlags);

protected:
    virtual ~CD3D9DeviceBase();

    // One draw, checked: every vertex and index it reads lies inside its buffer.
    struct SDrawCall
    {
        D3DPRIMITIVETYPE m_Type;
        uint32_t m_nPrimitives;
        uint32_t m_nElementCount; // vertices (not indexed) or indices (indexed)
        const std::vector<D3DVERTEXELEMENT9>* m_pElements;
        bool m_bPretransformed; // a POSITIONT element: pixels, not transformed or lit
        // Vertex 0 of the draw: the base vertex for indexed draws, the start vertex else.
        const uint8_t* m_pVertices;
        CD3D9ResourceCore* m_pVertexBuffer; // null for user memory
        uint32_t m_nVertexOffset;           // byte offset of vertex 0 in the vertex buffer
        // The same place as the stream's offset and a vertex count from it (m_nVertexOffset =
        // m_nStreamOffset + m_nFirstVertex x m_nStride): an implementation that sets its
        // arrays up at the stream's offset can keep them for draws that start elsewhere.
        uint32_t m_nStreamOffset;
        int32_t m_nFirstVertex;
        uint32_t m_nStride;
        bool m_bIndexed;
        const uint8_t* m_pIndices;         // first index of the draw
        CD3D9ResourceCore* m_pIndexBuffer; // null for user memory
        uint32_t m_nIndexOffset;           // byte offset of the first index in the index buffer
        uint32_t m_nIndexSize;             // 2 or 4
        uint32_t m_nMinIndex;              // lowest and highest index the draw uses
        uint32_t m_nMaxIndex;
    };

    // Hooks of a device implementation.
    // Set up for the (checked) parameters; the device is not lost.
    virtual HRESULT OnInit(D3DPRESENT_PARAMETERS& params) = 0;
    // Apply changed parameters; every state has already returned to its default.
    virtual HRESULT OnReset(D3DPRESENT_PARAMETERS& params) = 0;
    // The device is going away: bindings are released and the resources detached.
    virtual void OnShutdown() = 0;
    // The size a windowed back buffer takes when the parameters give none.
    virtual void GetWindowSize(void* hWindow, uint32_t* pWidth, uint32_t* pHeight) = 0;
    virtual HRESULT OnCreateTexture(CD3D9ResourceCore& texture, CD3D9TextureData& data);
    virtual HRESULT OnCreateBuffer(CD3D9ResourceCore& buffer, CD3D9BufferData& data, bool bIndices);
    // A parsed vertex program; a failure refuses it.
    virtual HRESULT OnCreateVertexShader(CD3D9VertexShader& shader);
    // Rectangles are already clipped to the viewport and never empty.
    virtual void OnClear(const std::vector<RECT>& aRects, uint32_t dwFlags, D3DCOLOR color, float fZ,
                         uint32_t nStencil) = 0;
    virtual void OnDraw(const SDrawCall& draw) = 0;
    // Every instance of an indexed program draw at once (see DrawIndexedPrimitiveInstanced);
    // false when the implementation cannot, and the draws are then made one by one.
    virtual bool OnDrawInstanced(const SDrawCall& draw, uint32_t nStartRegister, uint32_t nRegisters,
                                 const float* pInstanceConstants, uint32_t nInstances);
    virtual HRESULT OnPresent() = 0;
    virtual void OnGammaRamp(const D3DGAMMARAMP& ramp) = 0;
    // A rectangle of the back buffer into the same place of data (made to its size and format).
    virtual HRESULT OnReadBackBuffer(CD3D9TextureData& data, const RECT& rect) = 0;
    virtual HRESULT OnWriteBackBuffer(CD3D9TextureData& data, const RECT& rect) = 0;
    // A render target (level surface or back buffer) into a system-memory surface of its size.
    virtual HRESULT OnReadRenderTarget(CD3D9Surface& target, CD3D9TextureData& dest) = 0;

    // The cursor's picture changed (m_Cursor holds it; m_bHasImage false after a reset), it was
    // asked to move, or shown or hidden. Called for every request, changed or not: the window
    // system's own state may have moved on in between (the window hides the pointer when it is
    // entered).
    virtual void OnCursorImage() {}
    virtual void OnCursorPosition(int32_t /*nX*/, int32_t /*nY*/) {}
    virtual void OnCursorShow() {}

    // Helpers for implementations.
    // Current render target: null for the back buffer.
    CD3D9Surface* GetRenderTargetSurface() const { return m_pRenderTarget; }
    void GetTargetSize(CD3D9Surface* pTarget, uint32_t* pWidth, uint32_t* pHeight) const;
    // The elements of the current vertex format (declaration or FVF); null when there is none.
    const std::vector<D3DVERTEXELEMENT9>* GetCurrentElements() const;
    static float AsFloat(uint32_t dwValue);
    // Sums the memory of the live default-pool and managed textures.
    uint64_t GetTextureBytesInUse() const;
    // The constant registers a vertex program may read: program.env[0 .. n - 1].
    uint32_t GetConstantCount() const;
    // The bound program's parsed form; null when none is bound.
    const CD3D9VertexShader* GetBoundProgram() const;

    // State, readable by implementations; change it only through the interface.
    uint32_t m_adwRenderStates[D3DRS_COUNT];
    uint32_t m_adwStageStates[D3D_MAX_TEXTURE_STAGES][D3DTSS_COUNT];
    uint32_t m_adwSamplerStates[D3D_MAX_SAMPLERS][D3DSAMP_COUNT];
    D3DMATRIX m_World;
    D3DMATRIX m_View;
    D3DMATRIX m_Projection;
    D3DMATRIX m_aTextureMatrices[D3D_MAX_TEXTURE_STAGES];
    D3DVIEWPORT9 m_Viewport;
    D3DMATERIAL9 m_Material;
    struct SLight
    {
        D3DLIGHT9 m_Light;
        bool m_bEnabled;
    };
    std::map<uint32_t, SLight> m_Lights; // by index, in index order
    IDirect3DBaseTexture9* m_apTextures[D3D_MAX_SAMPLERS];
    IDirect3DVertexShader9* m_pVertexShader = nullptr;
    float m_afVSConstants[D3D_MAX_VS_CONSTANTS][4];
    // Constant registers [begin, end) changed since an implementation last took them.
    uint32_t m_nDirtyConstantsBegin = 0;
    uint32_t m_nDirtyConstantsEnd = D3D_MAX_VS_CONSTANTS;
    D3DGAMMARAMP m_GammaRamp;
    uint32_t m_dwDirty = edAll;
    // Changes whenever the vertex format (declaration or FVF) may have changed: an
    // implementation that keeps arrays set up for one format compares it.
    uint32_t m_nVertexFormatSerial = 0;
    D3DPRESENT_PARAMETERS m_PresentParams;
    D3DCAPS9 m_Caps;
    SAdapterDescription m_Desc;
    uint32_t m_dwBehaviorFlags;
    void* m_hFocusWindow;
    SD3DCursorState m_Cursor;

private:
    enum ELossState
    {
        elsOk,
        elsLost,
        elsNotReset,
    };

    HRESULT CompletePresentParameters(D3DPRESENT_PARAMETERS& params) const;
    // A reset takes the cursor's picture away (the show word and the position stay).
    void ForgetCursorImage();
    void SetDefaultStates();
    void ReleaseBindings();
    void Shutdown();
    bool IsFormatIn(const std::vector<D3DFORMAT>& aFormats, D3DFORMAT format) const;
    HRESULT CheckTextureArgs(uint32_t nWidth, uint32_t nHeight, uint32_t* pLevels, uint32_t dwUsage,
                             D3DFORMAT format, D3DPOOL pool) const;
    // A checked texture of nFaces faces (1, or 6 for a cube), its levels made and handed to the
    // implementation; on failure *ppTexture stays null and nothing is kept.
    template <class TTexture, class TInterface>
    HRESULT NewTexture(uint32_t nWidth, uint32_t nHeight, uint32_t nLevels, uint32_t nFaces, uint32_t dwUsage,
                       D3DFORMAT format, D3DPOOL pool, TInterface** ppTexture);
    // Binds a counted object to a slot: the new one gets a reference, the old one loses it.
    template <class T>
    static void Bind(T*& pSlot, T* pObject);
    HRESULT GetImplicitBackBuffer(IDirect3DSurface9** ppSurface);
    // Fills the vertex side of a draw and checks that vertices [nFirst, nFirst + nCount) of
    // the stream exist. Returns false when the draw cannot be made.
    bool PrepareVertices(SDrawCall& draw, int64_t nFirstVertex, uint32_t nCount);
    bool ScanIndices(SDrawCall& draw, uint32_t nLimit);
    // The checked draw of DrawIndexedPrimitive from the bound stream and indices.
    HRESULT PrepareIndexedDraw(SDrawCall& draw, D3DPRIMITIVETYPE type, int32_t nBaseVertexIndex,
                               uint32_t nStartIndex, uint32_t nPrimitiveCount);
    void CountDraws(const SDrawCall& draw, uint32_t nDraws);
    HRESULT SubmitDraw(SDrawCall& draw);
    // Runs the bound program (or the fixed-function transform) over the draw's vertices into
    // m_aCapturedDraws.
    void CaptureDraw(const SDrawCall& draw);
    void TransformFixedFunctionPosition(const float afIn[4], float afOut[4]) const;
    static uint32_t RenderStateGroup(D3DRENDERSTATETYPE state);

    // The current elements' extent (the bytes a vertex needs) and whether they are
    // pre-transformed, for the vertex format of m_nElementsExtentSerial.
    uint32_t m_nElementsExtent = 0;
    uint32_t m_nElementsExtentSerial = 0;
    bool m_bElementsPretransformed = false;
    bool m_bElementsExtentKnown = false;
    uint32_t m_nRefCount = 1;
    IDirect3D9* m_pD3D;
    uint32_t m_nAdapter;
    ELossState m_LossState = elsOk;
    uint32_t m_nLostTests = 0;
    bool m_bInScene = false;
    bool m_bSoftwareVP;
    IDirect3DVertexBuffer9* m_pStream = nullptr;
    uint32_t m_nStreamOffset = 0;
    uint32_t m_nStreamStride = 0;
    IDirect3DIndexBuffer9* m_pIndices = nullptr;
    // The bound buffers' own objects, found once when they are bound rather than at every draw.
    CD3D9ResourceCore* m_pStreamCore = nullptr;
    CD3D9IndexBuffer* m_pIndicesCore = nullptr;
    uint32_t m_dwFVF = 0;
    std::vector<D3DVERTEXELEMENT9> m_aFVFElements;
    IDirect3DVertexDeclaration9* m_pDecl = nullptr;
    // The bound declaration's elements and the bound program's core, found once when bound.
    const std::vector<D3DVERTEXELEMENT9>* m_pDeclElements = nullptr;
    const CD3D9VertexShader* m_pShaderCore = nullptr;
    CD3D9Surface* m_pRenderTarget = nullptr;      // counted; null for the back buffer
    CD3D9Surface* m_pBackBufferSurface = nullptr; // not counted: it tells us when it goes
    CD3D9ResourceCore* m_pFirstResource = nullptr;
    uint32_t m_nLiveResources = 0;
    SD3DDeviceStats m_Stats;
    bool m_bCaptureDraws = false;
    std::vector<SD3DCapturedDraw> m_aCapturedDraws;
};

template <class T>
void CD3D9DeviceBase::Bind(T*& pSlot, T* pObject)
{
    if (pSlot == pObject)
    {
        return;
    }
    if (pObject)
    {
        pObject->AddRef();
    }
    // The old object may go with this release and call back into the device: the slot
    // already holds the new one.
    T* pOld = pSlot;
    pSlot = pObject;
    if (pOld)
    {
        pOld->Release();
    }
}

} // namespace Platform
