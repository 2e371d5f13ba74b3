#pragma once

// The graphics device door. The game draws through these interfaces, shaped after the
// Direct3D 9 device it was designed for: one adapter object that describes the display and
// creates the device, one device with fixed-function states, reference-counted resources
// (textures, cube textures, surfaces, vertex and index buffers, vertex declarations, vertex
// programs) and the lost-device protocol. Two implementations stand behind it: OpenGL
// (Direct3DCreate9GL) and a null device that keeps every state and draws nothing
// (Direct3DCreate9Null), for tests.
//
// Conventions of the Direct3D 9 interface this stands in for, kept so that the game's numbers
// work unchanged:
// - matrices are row-major with row vectors (p' = p x World x View x Projection), left-handed,
//   projected depth 0..1; pixel centres lie on integer coordinates; row 0 of every surface,
//   texture and read-back is the top row;
// - triangles wound clockwise on the screen are front faces (D3DCULL_CCW culls the others);
// - colours are 0xAARRGGBB and a D3DCOLOR in a vertex is stored as bytes B, G, R, A;
// - resources in D3DPOOL_DEFAULT must be released before Reset; managed ones survive it.
//
// Every call must come from the thread that created the device. Nothing here throws.

#include "platform/d3d9/D3D9Types.h"

#include <vector>

class IDirect3D9;
class IDirect3DDevice9;

class IDirect3DResource9 : public IUnknown
{
public:
    // Adds a reference to the device.
    virtual HRESULT GetDevice(IDirect3DDevice9** ppDevice) = 0;
    // With D3DSPD_IUNKNOWN, pData is itself an IUnknown pointer (the size is not used): the
    // resource adds a reference to it and releases it when the data is replaced, freed or the
    // resource is destroyed. Otherwise nSizeOfData bytes are copied.
    virtual HRESULT SetPrivateData(REFGUID refguid, const void* pData, uint32_t nSizeOfData,
                                   uint32_t dwFlags) = 0;
    // *pSizeOfData in: room in pData; out: the size stored (D3DERR_MOREDATA when pData is too
    // small or null). An IUnknown is handed out as a pointer with one more reference.
    virtual HRESULT GetPrivateData(REFGUID refguid, void* pData, uint32_t* pSizeOfData) = 0;
    virtual HRESULT FreePrivateData(REFGUID refguid) = 0;
    virtual D3DRESOURCETYPE GetType() = 0;

protected:
    ~IDirect3DResource9() = default;
};

class IDirect3DBaseTexture9 : public IDirect3DResource9
{
public:
    virtual uint32_t GetLevelCount() = 0;

protected:
    ~IDirect3DBaseTexture9() = default;
};

// A texture level, the back buffer or an off-screen surface. A level surface keeps its
// texture alive.
class IDirect3DSurface9 : public IDirect3DResource9
{
public:
    virtual HRESULT GetDesc(D3DSURFACE_DESC* pDesc) = 0;
    // pRect null locks the whole surface. Compressed formats lock whole 4x4 blocks. The back
    // buffer locks only when it was created with D3DPRESENTFLAG_LOCKABLE_BACKBUFFER.
    virtual HRESULT LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, uint32_t dwFlags) = 0;
    virtual HRESULT UnlockRect() = 0;

protected:
    ~IDirect3DSurface9() = default;
};

class IDirect3DTexture9 : public IDirect3DBaseTexture9
{
public:
    virtual HRESULT GetLevelDesc(uint32_t nLevel, D3DSURFACE_DESC* pDesc) = 0;
    virtual HRESULT GetSurfaceLevel(uint32_t nLevel, IDirect3DSurface9** ppSurface) = 0;
    // Default-pool textures lock only when dynamic; render targets never.
    virtual HRESULT LockRect(uint32_t nLevel, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                             uint32_t dwFlags) = 0;
    virtual HRESULT UnlockRect(uint32_t nLevel) = 0;

protected:
    ~IDirect3DTexture9() = default;
};

class IDirect3DCubeTexture9 : public IDirect3DBaseTexture9
{
public:
    virtual HRESULT GetLevelDesc(uint32_t nLevel, D3DSURFACE_DESC* pDesc) = 0;
    virtual HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, uint32_t nLevel,
                                      IDirect3DSurface9** ppSurface) = 0;
    virtual HRESULT LockRect(D3DCUBEMAP_FACES face, uint32_t nLevel, D3DLOCKED_RECT* pLockedRect,
                             const RECT* pRect, uint32_t dwFlags) = 0;
    virtual HRESULT UnlockRect(D3DCUBEMAP_FACES face, uint32_t nLevel) = 0;

protected:
    ~IDirect3DCubeTexture9() = default;
};

class IDirect3DVertexBuffer9 : public IDirect3DResource9
{
public:
    // nOffset and nSize 0 lock the whole buffer. D3DLOCK_DISCARD gives up the previous
    // contents (dynamic buffers); D3DLOCK_NOOVERWRITE promises not to touch data that a
    // queued draw still uses; D3DLOCK_READONLY writes nothing back.
    virtual HRESULT Lock(uint32_t nOffset, uint32_t nSize, void** ppData, uint32_t dwFlags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* pDesc) = 0;

protected:
    ~IDirect3DVertexBuffer9() = default;
};

class IDirect3DIndexBuffer9 : public IDirect3DResource9
{
public:
    virtual HRESULT Lock(uint32_t nOffset, uint32_t nSize, void** ppData, uint32_t dwFlags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* pDesc) = 0;

protected:
    ~IDirect3DIndexBuffer9() = default;
};

class IDirect3DVertexDeclaration9 : public IUnknown
{
public:
    virtual HRESULT GetDevice(IDirect3DDevice9** ppDevice) = 0;
    // pElements null: *pNumElements receives the count, end marker included.
    virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9* pElements, uint32_t* pNumElements) = 0;

protected:
    ~IDirect3DVertexDeclaration9() = default;
};

// A vertex program of shader model 1.1, held as ARB vertex program text.
//
// The program reads the elements of the current vertex declaration (or vertex format) as
// generic attributes, vertex.attrib[n] with n by usage: position 0, blend weight 1, normal 2,
// colour 0 and 1 3 and 4, fog 5, blend indices 6, point size 7, texture coordinates k 8 + k.
// An element of type D3DCOLOR reads as (R, G, B, A) / 255, so its blue byte is z and its green
// byte y; an attribute the declaration lacks reads (0, 0, 0, 1). The constant registers
// (SetVertexShaderConstantF) are program.env[0 .. MaxVertexShaderConst - 1].
//
// The program writes result.position in this interface's clip space (depth 0..w, pixel centres on
// integer coordinates): the device converts it itself. result.fogcoord is the fog factor of the
// vertex (1 clear, 0 fully fogged, clamped), used whenever fog is on (D3DRS_FOGENABLE) while a
// program runs, whatever the fog modes say. Texture stage n reads result.texcoord[n]. Draws of
// pre-transformed vertices (a POSITIONT element) do not run the program.
//
// Instructions: MOV, ADD, MUL, MAD, DP3, DP4, ARL, MAX, MIN, RSQ, RCP, EXP, EX2, LIT, SGE, SLT,
// with relative addressing into parameter arrays; a text outside this subset is refused by both
// devices (platform/CVertexProgram.h has the details).
class IDirect3DVertexShader9 : public IUnknown
{
public:
    virtual HRESULT GetDevice(IDirect3DDevice9** ppDevice) = 0;
    virtual const char* GetProgramText() = 0;

protected:
    ~IDirect3DVertexShader9() = default;
};

// What a vertex program gave one vertex (a captured draw's vertex, see CaptureDraws).
struct SD3DProgramVertex
{
    float m_afPosition[4]; // clip space of this interface (depth 0..w)
    float m_afColor[2][4]; // primary, secondary
    float m_fFog;
    float m_aafTexCoords[8][4];
};

// One draw (not a pre-transformed one), with the result for every vertex it read, in draw order
// (indices resolved): a triangle list gives three vertices per triangle.
struct SD3DCapturedDraw
{
    D3DPRIMITIVETYPE m_Type;
    uint32_t m_nPrimitives;
    std::vector<SD3DProgramVertex> m_aVertices;
};

// What the null device and the OpenGL device count; the null device's only output.
struct SD3DDeviceStats
{
    uint32_t m_nClears;
    uint32_t m_dwLastClearFlags;
    D3DCOLOR m_dwLastClearColor;
    float m_fLastClearZ;
    uint32_t m_nLastClearStencil;
    uint32_t m_nScenes;   // BeginScene calls that succeeded
    uint32_t m_nPresents; // Present calls that succeeded
    uint32_t m_nResets;   // Reset calls that succeeded
    uint32_t m_nDraws;    // draw calls that reached the device (not dropped while lost)
    uint32_t m_nPrimitives;
    uint32_t m_nTriangles;       // primitives of triangle lists, strips and fans
    uint32_t m_anDrawsByType[7]; // indexed by D3DPRIMITIVETYPE
    D3DPRIMITIVETYPE m_LastDrawType;
    uint32_t m_nLastDrawPrimitives;
    uint32_t m_dwLastDrawFVF; // 0 when the last draw used a vertex declaration
    uint32_t m_nLiveResources;
    uint32_t m_nLiveDefaultPoolResources; // what Reset requires to be 0
};

// The device's own cursor as a test reads it back (GetCursorState).
struct SD3DCursorState
{
    bool m_bShown = false;    // ShowCursor's last word
    bool m_bHasImage = false; // a picture was set since the device was made or last reset
    uint32_t m_nHotSpotX = 0;
    uint32_t m_nHotSpotY = 0;
    uint32_t m_nWidth = 0;
    uint32_t m_nHeight = 0;
    std::vector<uint32_t> m_adwPixels; // 0xAARRGGBB, top row first
    int32_t m_nX = 0;                  // the last position set, client pixels
    int32_t m_nY = 0;
    uint32_t m_nImagesSet = 0;    // SetCursorProperties calls that took a picture
    uint32_t m_nPositionsSet = 0; // SetCursorPosition calls
};

// SetCursorPosition: move the picture now, not at the next Present.
constexpr uint32_t D3DCURSOR_IMMEDIATE_UPDATE = 1;
// The largest cursor picture a device takes, in each direction.
constexpr uint32_t D3D_MAX_CURSOR_SIZE = 256;

class IDirect3DDevice9 : public IUnknown
{
public:
    // D3D_OK, D3DERR_DEVICELOST (wait) or D3DERR_DEVICENOTRESET (call Reset).
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual uint32_t GetAvailableTextureMem() = 0; // bytes, rounded to megabytes
    virtual HRESULT EvictManagedResources() = 0;
    virtual HRESULT GetDirect3D(IDirect3D9** ppD3D9) = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS9* pCaps) = 0;
    virtual HRESULT GetDisplayMode(uint32_t nSwapChain, D3DDISPLAYMODE* pMode) = 0;
    // Fails with D3DERR_INVALIDCALL while any default-pool resource (the back buffer surface
    // from GetBackBuffer included) is still alive; every state returns to its default.
    // Fills in the sizes and formats that were left 0 or unknown.
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) = 0;
    // The arguments are not used (pass null). D3DERR_DEVICELOST while the device is lost.
    virtual HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, void* hDestWindowOverride,
                            const void* pDirtyRegion) = 0;
    virtual HRESULT GetBackBuffer(uint32_t nSwapChain, uint32_t nBackBuffer, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface9** ppBackBuffer) = 0;
    // Acts in full screen only, as under Direct3D 9 (a window must not recolour the whole
    // desktop); a window system that refuses the ramp is ignored (the ramp is still kept and read
    // back).
    virtual void SetGammaRamp(uint32_t nSwapChain, uint32_t dwFlags, const D3DGAMMARAMP* pRamp) = 0;
    virtual void GetGammaRamp(uint32_t nSwapChain, D3DGAMMARAMP* pRamp) = 0;

    // The device's cursor: a picture drawn over the window by the window system at the pointer,
    // so it moves at the pointer's rate whatever the frame rate. The picture is copied from an
    // A8R8G8B8 surface whose sides are powers of two up to D3D_MAX_CURSOR_SIZE; the hot spot is
    // the pixel of it that lies on the position and must lie inside it. D3DERR_INVALIDCALL (and
    // the picture in use kept) for anything else. A reset forgets the picture: it is set again
    // after every reset.
    virtual HRESULT SetCursorProperties(uint32_t nHotSpotX, uint32_t nHotSpotY,
                                        IDirect3DSurface9* pCursorBitmap) = 0;
    // Client pixels of the device window. The OpenGL device moves the system pointer there only
    // while the pointer is over the window and not held for relative motion, and the pointer
    // motion of that move reaches no one.
    virtual void SetCursorPosition(int32_t nX, int32_t nY, uint32_t dwFlags) = 0;
    // Shows the picture (once one is set) or hides it; gives the previous word.
    virtual bool ShowCursor(bool bShow) = 0;

    // nLevels 0 makes the full chain down to 1x1.
    virtual HRESULT CreateTexture(uint32_t nWidth, uint32_t nHeight, uint32_t nLevels, uint32_t dwUsage,
                                  D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** ppTexture) = 0;
    virtual HRESULT CreateCubeTexture(uint32_t nEdgeLength, uint32_t nLevels, uint32_t dwUsage,
                                      D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DCubeTexture9** ppCubeTexture) = 0;
    virtual HRESULT CreateVertexBuffer(uint32_t nLength, uint32_t dwUsage, uint32_t dwFVF, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** ppVertexBuffer) = 0;
    virtual HRESULT CreateIndexBuffer(uint32_t nLength, uint32_t dwUsage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** ppIndexBuffer) = 0;
    virtual HRESULT CreateOffscreenPlainSurface(uint32_t nWidth, uint32_t nHeight, D3DFORMAT format,
                                                D3DPOOL pool, IDirect3DSurface9** ppSurface) = 0;
    // Copies a render target (a render-target texture level or the back buffer) into a
    // system-memory surface of the same size and format.
    virtual HRESULT GetRenderTargetData(IDirect3DSurface9* pRenderTarget,
                                        IDirect3DSurface9* pDestSurface) = 0;
    // Index 0 only. Setting a target resets the viewport to the whole target.
    virtual HRESULT SetRenderTarget(uint32_t nIndex, IDirect3DSurface9* pRenderTarget) = 0;
    virtual HRESULT GetRenderTarget(uint32_t nIndex, IDirect3DSurface9** ppRenderTarget) = 0;

    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // Clears the viewport, or the given rectangles within it; ignores the write masks.
    virtual HRESULT Clear(uint32_t nCount, const RECT* pRects, uint32_t dwFlags, D3DCOLOR color, float fZ,
                          uint32_t nStencil) = 0;

    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* pMatrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* pMatrix) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT9* pViewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT9* pViewport) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL9* pMaterial) = 0;
    virtual HRESULT GetMaterial(D3DMATERIAL9* pMaterial) = 0;
    // Any index may be set; at most D3D_MAX_LIGHTS may be enabled at once.
    virtual HRESULT SetLight(uint32_t nIndex, const D3DLIGHT9* pLight) = 0;
    virtual HRESULT GetLight(uint32_t nIndex, D3DLIGHT9* pLight) = 0;
    virtual HRESULT LightEnable(uint32_t nIndex, bool bEnable) = 0;
    virtual HRESULT GetLightEnable(uint32_t nIndex, bool* pEnable) = 0;

    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t dwValue) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, uint32_t* pValue) = 0;
    // The device keeps a reference to a bound texture until it is unbound.
    virtual HRESULT SetTexture(uint32_t nStage, IDirect3DBaseTexture9* pTexture) = 0;
    virtual HRESULT GetTexture(uint32_t nStage, IDirect3DBaseTexture9** ppTexture) = 0;
    virtual HRESULT SetTextureStageState(uint32_t nStage, D3DTEXTURESTAGESTATETYPE type,
                                         uint32_t dwValue) = 0;
    virtual HRESULT GetTextureStageState(uint32_t nStage, D3DTEXTURESTAGESTATETYPE type,
                                         uint32_t* pValue) = 0;
    virtual HRESULT SetSamplerState(uint32_t nSampler, D3DSAMPLERSTATETYPE type, uint32_t dwValue) = 0;
    virtual HRESULT GetSamplerState(uint32_t nSampler, D3DSAMPLERSTATETYPE type, uint32_t* pValue) = 0;
    // Only on a device created with D3DCREATE_MIXED_VERTEXPROCESSING.
    virtual HRESULT SetSoftwareVertexProcessing(bool bSoftware) = 0;
    virtual bool GetSoftwareVertexProcessing() = 0;

    // Draws only between BeginScene and EndScene; while the device is lost they succeed and
    // draw nothing.
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t nStartVertex, uint32_t nPrimitiveCount) = 0;
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t nBaseVertexIndex,
                                         uint32_t nMinVertexIndex, uint32_t nNumVertices,
                                         uint32_t nStartIndex, uint32_t nPrimitiveCount) = 0;
    // nInstances times in turn: constant registers [nStartRegister, nStartRegister + nRegisters)
    // take the next nRegisters x 4 floats of pInstanceConstants, then the indexed draw. The
    // picture, the statistics and the registers afterwards are those of the same calls of
    // SetVertexShaderConstantF and DrawIndexedPrimitive; a device may draw all instances at once.
    virtual HRESULT DrawIndexedPrimitiveInstanced(D3DPRIMITIVETYPE type, int32_t nBaseVertexIndex,
                                                  uint32_t nMinVertexIndex, uint32_t nNumVertices,
                                                  uint32_t nStartIndex, uint32_t nPrimitiveCount,
                                                  uint32_t nStartRegister, uint32_t nRegisters,
                                                  const float* pInstanceConstants, uint32_t nInstances) = 0;
    // From memory: stream 0 is unbound afterwards (and the index buffer too by the indexed form).
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t nPrimitiveCount, const void* pVertexData,
                                    uint32_t nVertexStride) = 0;
    virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t nMinVertexIndex,
                                           uint32_t nNumVertices, uint32_t nPrimitiveCount,
                                           const void* pIndexData, D3DFORMAT indexFormat,
                                           const void* pVertexData, uint32_t nVertexStride) = 0;
    // Transforms vertices [nSrcStartIndex, nSrcStartIndex + nVertexCount) of stream 0 (positions of
    // the current vertex format, which must be untransformed) by world x view x projection and the
    // viewport into pre-transformed positions (x and y in pixels, z from the viewport's depth
    // range, rhw = 1 / w) of pDestBuffer, whose FVF must be XYZRHW, from nDestIndex on. Only
    // D3DPV_DONOTCOPYDATA is supported: nothing else of a destination vertex is touched.
    // pVertexDecl is not used (pass null). Only in software vertex processing; no lighting or
    // clipping is applied.
    virtual HRESULT ProcessVertices(uint32_t nSrcStartIndex, uint32_t nDestIndex, uint32_t nVertexCount,
                                    IDirect3DVertexBuffer9* pDestBuffer,
                                    IDirect3DVertexDeclaration9* pVertexDecl, uint32_t dwFlags) = 0;

    virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* pElements,
                                            IDirect3DVertexDeclaration9** ppDecl) = 0;
    virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl) = 0;
    virtual HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl) = 0;
    // Setting a vertex format replaces the declaration, and the other way round.
    virtual HRESULT SetFVF(uint32_t dwFVF) = 0;
    virtual HRESULT GetFVF(uint32_t* pFVF) = 0;
    // pszProgram: an ARB vertex program ("!!ARBvp1.0 ... END", see IDirect3DVertexShader9).
    // D3DERR_NOTAVAILABLE where the device runs no vertex programs (VertexShaderVersion 0 in the
    // caps), D3DERR_INVALIDCALL for a text the devices do not run.
    virtual HRESULT CreateVertexShader(const char* pszProgram, IDirect3DVertexShader9** ppShader) = 0;
    virtual HRESULT SetVertexShader(IDirect3DVertexShader9* pShader) = 0;
    virtual HRESULT GetVertexShader(IDirect3DVertexShader9** ppShader) = 0;
    virtual HRESULT SetVertexShaderConstantF(uint32_t nStartRegister, const float* pConstantData,
                                             uint32_t nVector4fCount) = 0;
    virtual HRESULT GetVertexShaderConstantF(uint32_t nStartRegister, float* pConstantData,
                                             uint32_t nVector4fCount) = 0;
    // Stream 0 only.
    virtual HRESULT SetStreamSource(uint32_t nStream, IDirect3DVertexBuffer9* pStreamData,
                                    uint32_t nOffsetInBytes, uint32_t nStride) = 0;
    virtual HRESULT GetStreamSource(uint32_t nStream, IDirect3DVertexBuffer9** ppStreamData,
                                    uint32_t* pOffsetInBytes, uint32_t* pStride) = 0;
    virtual HRESULT SetIndices(IDirect3DIndexBuffer9* pIndexData) = 0;
    virtual HRESULT GetIndices(IDirect3DIndexBuffer9** ppIndexData) = 0;

    // Test and debug hook: the device behaves as lost (TestCooperativeLevel and Present answer
    // D3DERR_DEVICELOST) for the next nLostTests calls of TestCooperativeLevel, then answers
    // D3DERR_DEVICENOTRESET until Reset succeeds.
    virtual void SimulateDeviceLoss(uint32_t nLostTests) = 0;
    virtual void GetStats(SD3DDeviceStats* pStats) = 0;
    // Test hook: while on, every draw that is not pre-transformed is also run on the processor
    // (through its vertex program, or the world, view and projection transforms without one) and
    // kept, for GetCapturedDraws. Switching it on or off forgets the draws kept so far. Slow.
    virtual void CaptureDraws(bool bOn) = 0;
    virtual const std::vector<SD3DCapturedDraw>& GetCapturedDraws() = 0;
    // Test hook: the cursor's picture, position and show state, and how often they were set.
    virtual void GetCursorState(SD3DCursorState* pState) = 0;

protected:
    ~IDirect3DDevice9() = default;
};

// A (render-target format, depth format) pair that the adapter cannot use together.
struct SFormatPair
{
    D3DFORMAT m_RenderTarget;
    D3DFORMAT m_Depth;
};

// Everything the adapter object answers from. The OpenGL adapter builds it from the window
// system and a probe context; a test builds its own (MakeNullAdapterDescription is a start).
struct SAdapterDescription
{
    D3DADAPTER_IDENTIFIER9 m_Identifier;
    D3DDISPLAYMODE m_DesktopMode;
    std::vector<D3DDISPLAYMODE> m_aModes;          // full-screen modes, each under its format
    std::vector<D3DFORMAT> m_aBackBufferFormats;   // display and back-buffer formats
    std::vector<D3DFORMAT> m_aDepthFormats;        // depth-stencil surface formats
    std::vector<SFormatPair> m_aDepthMismatches;   // pairs refused by CheckDepthStencilMatch
    std::vector<D3DFORMAT> m_aTextureFormats;      // 2D and cube texture formats
    std::vector<D3DFORMAT> m_aRenderTargetFormats; // render-target texture formats
    D3DCAPS9 m_Caps;
    uint32_t m_nTextureMemory; // bytes available to textures before any is made
};

class IDirect3D9 : public IUnknown
{
public:
    virtual uint32_t GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(uint32_t nAdapter, uint32_t dwFlags,
                                         D3DADAPTER_IDENTIFIER9* pIdentifier) = 0;
    virtual uint32_t GetAdapterModeCount(uint32_t nAdapter, D3DFORMAT format) = 0;
    virtual HRESULT EnumAdapterModes(uint32_t nAdapter, D3DFORMAT format, uint32_t nMode,
                                     D3DDISPLAYMODE* pMode) = 0;
    virtual HRESULT GetAdapterDisplayMode(uint32_t nAdapter, D3DDISPLAYMODE* pMode) = 0;
    virtual HRESULT CheckDeviceType(uint32_t nAdapter, D3DDEVTYPE devType, D3DFORMAT adapterFormat,
                                    D3DFORMAT backBufferFormat, bool bWindowed) = 0;
    virtual HRESULT CheckDeviceFormat(uint32_t nAdapter, D3DDEVTYPE devType, D3DFORMAT adapterFormat,
                                      uint32_t dwUsage, D3DRESOURCETYPE resourceType,
                                      D3DFORMAT checkFormat) = 0;
    virtual HRESULT CheckDepthStencilMatch(uint32_t nAdapter, D3DDEVTYPE devType, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) = 0;
    virtual HRESULT GetDeviceCaps(uint32_t nAdapter, D3DDEVTYPE devType, D3DCAPS9* pCaps) = 0;
    // hFocusWindow and pPresentationParameters->hDeviceWindow are the window layer's native
    // handle; the device window wins when both are given.
    virtual HRESULT CreateDevice(uint32_t nAdapter, D3DDEVTYPE devType, void* hFocusWindow,
                                 uint32_t dwBehaviorFlags, D3DPRESENT_PARAMETERS* pPresentationParameters,
                                 IDirect3DDevice9** ppReturnedDeviceInterface) = 0;
    // The whole description at once, for choosing modes and formats without many queries.
    virtual HRESULT GetAdapterDescription(uint32_t nAdapter, SAdapterDescription* pDescription) = 0;

protected:
    ~IDirect3D9() = default;
};

namespace Platform
{

// The OpenGL adapter: null when nSdkVersion is not D3D_SDK_VERSION or when no OpenGL 3.0 (or
// later) compatibility context can be made. Probes the driver with a hidden window, so the
// video subsystem may be started here. With neither DISPLAY nor WAYLAND_DISPLAY set the
// off-screen video driver is used.
IDirect3D9* Direct3DCreate9GL(uint32_t nSdkVersion);

// What a test takes away from an adapter to run the paths of a weaker device.
struct SAdapterRestriction
{
    uint32_t m_nMaxTextureUnits = 0; // simultaneous textures and blend stages; 0 keeps the adapter's
    bool m_bNoDxt1 = false;          // no DXT1 textures
};

// Applies a restriction to a description (a null adapter's, or the OpenGL adapter's probe).
void RestrictAdapterDescription(SAdapterDescription& desc, const SAdapterRestriction& restriction);

// The OpenGL adapter answering as the restricted device; its devices use no more texture units.
IDirect3D9* Direct3DCreate9GLRestricted(uint32_t nSdkVersion, const SAdapterRestriction& restriction);

// The null adapter, answering from desc; its devices keep state and draw nothing.
IDirect3D9* Direct3DCreate9Null(uint32_t nSdkVersion, const SAdapterDescription& desc);

// A capable adapter for tests: 800x600 and 1024x768 modes in R5G6B5, X1R5G5B5 and X8R8G8B8,
// the common depth and texture formats, DXT1 to DXT5, cube maps, fog, vertex programs 1.1.
SAdapterDescription MakeNullAdapterDescription();

} // namespace Platform
