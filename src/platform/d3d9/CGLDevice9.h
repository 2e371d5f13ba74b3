#pragma once

// The OpenGL device: fixed-function OpenGL (compatibility profile) under the device interface.
// Where the window's own framebuffer has the asked size, format, depth and stencil and no
// multisampling is asked, the picture is drawn straight into it and Present only swaps: the
// window's rows run from the bottom, so the projection, viewport, scissor and culling turn the
// picture over as it is drawn and read-backs turn their rows over, so that a caller still sees
// row 0 as the top row. Otherwise it is drawn into an off-screen back buffer (a framebuffer
// object of the asked format, depth and multisampling) whose row 0 is the top row, as every
// texture target's is, and Present copies it to the window upside down. Projections keep
// their left-handed 0..1 depth form until they are handed to OpenGL (see ClipMatrix).
// Internal; made by Direct3DCreate9GL.
// The implementation is split by topic: CGLDevice9.cpp (set-up, targets, present, read-back),
// CGLDevice9_Resources.cpp (textures and buffers), CGLDevice9_State.cpp (fixed-function
// state), CGLDevice9_Draw.cpp (vertex arrays and draws), CGLDevice9_Program.cpp (vertex
// programs: ARB programs with their constants as program environment parameters).

#include "platform/d3d9/CD3D9DeviceBase.h"
#include "platform/d3d9/CVertexProgram.h"

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Platform
{

class CGLBufferObject;
class CGLTextureObject;
struct SGLFormat;

class CGLDevice9 : public CD3D9DeviceBase
{
public:
    using CD3D9DeviceBase::CD3D9DeviceBase;

    uint32_t GetAvailableTextureMem() override;
    void OnTextureUnlocked(CD3D9ResourceCore& texture, CD3D9TextureData& data, uint32_t nFace,
                           uint32_t nLevel, const RECT& rect) override;
    void OnBufferUnlocked(CD3D9ResourceCore& buffer, CD3D9BufferData& data, uint32_t nOffset, uint32_t nSize,
                          uint32_t dwFlags) override;

    // Makes this device's context current (backend objects call it before deleting names) and
    // draws the fans held back for joining first: every OpenGL call outside the draw path goes
    // through here, so nothing can change what a held fan reads before it is drawn.
    bool MakeCurrent();
    // A program name is being deleted: it is no longer the bound one.
    void ForgetProgram(uint32_t nName);
    // A buffer name is being deleted: arrays and the index binding that used it are unknown.
    void ForgetBuffer(uint32_t nName);

protected:
    ~CGLDevice9() override = default;

    HRESULT OnInit(D3DPRESENT_PARAMETERS& params) override;
    HRESULT OnReset(D3DPRESENT_PARAMETERS& params) override;
    void OnShutdown() override;
    void GetWindowSize(void* hWindow, uint32_t* pWidth, uint32_t* pHeight) override;
    HRESULT OnCreateTexture(CD3D9ResourceCore& texture, CD3D9TextureData& data) override;
    HRESULT OnCreateBuffer(CD3D9ResourceCore& buffer, CD3D9BufferData& data, bool bIndices) override;
    HRESULT OnCreateVertexShader(CD3D9VertexShader& shader) override;
    void OnClear(const std::vector<RECT>& aRects, uint32_t dwFlags, D3DCOLOR color, float fZ,
                 uint32_t nStencil) override;
    void OnDraw(const SDrawCall& draw) override;
    bool OnDrawInstanced(const SDrawCall& draw, uint32_t nStartRegister, uint32_t nRegisters,
                         const float* pInstanceConstants, uint32_t nInstances) override;
    HRESULT OnPresent() override;
    void OnGammaRamp(const D3DGAMMARAMP& ramp) override;
    HRESULT OnReadBackBuffer(CD3D9TextureData& data, const RECT& rect) override;
    HRESULT OnWriteBackBuffer(CD3D9TextureData& data, const RECT& rect) override;
    HRESULT OnReadRenderTarget(CD3D9Surface& target, CD3D9TextureData& dest) override;
    // The cursor is the window system's colour cursor (CGLDevice9_Cursor.cpp).
    void OnCursorImage() override;
    void OnCursorPosition(int32_t nX, int32_t nY) override;
    void OnCursorShow() override;

private:
    // Puts the window system's pointer in the state m_Cursor asks for: the picture when shown and
    // set, else none.
    void ApplyCursor();
    void DestroyCursor();

    // What a draw's vertices carry, as far as the fixed-function state depends on it.
    struct SVertexLayout
    {
        bool m_bPretransformed = false;
        bool m_bNormal = false;
        bool m_bDiffuse = false;
        bool m_bSpecular = false;
        std::array<uint8_t, 8> m_anTexCoords = {}; // components of each coordinate set, 0 when absent

        bool operator==(const SVertexLayout& other) const
        {
            return m_bPretransformed == other.m_bPretransformed && m_bNormal == other.m_bNormal &&
                   m_bDiffuse == other.m_bDiffuse && m_bSpecular == other.m_bSpecular &&
                   m_anTexCoords == other.m_anTexCoords;
        }
    };

    // CGLDevice9.cpp
    bool CreateBackBuffer(const D3DPRESENT_PARAMETERS& params);
    // Whether the window's framebuffer can serve as the back buffer (see the top).
    bool CanDrawToWindow(const D3DPRESENT_PARAMETERS& params, uint32_t nSamples);
    void DestroyBackBuffer();
    void ApplyWindowMode(const D3DPRESENT_PARAMETERS& params);
    void SetInitialGLState();
    // The framebuffer a target is drawn in: the back buffer's or the texture level's (made on
    // first use, with a depth buffer of its size). 0 when it cannot be made.
    uint32_t GetTargetFramebuffer(CD3D9Surface* pTarget);
    // The framebuffer to read a target's finished pixels from (multisampling resolved).
    uint32_t GetReadFramebuffer(CD3D9Surface* pTarget);
    uint32_t GetDepthBuffer(uint32_t nWidth, uint32_t nHeight);
    HRESULT ReadPixels(uint32_t nFramebuffer, bool bWindow, CD3D9TextureData& dest, const RECT& rect);
    // Writes a rectangle of the caller's top-first rows into the window's framebuffer.
    void WriteWindowPixels(CD3D9TextureData& data, const SGLFormat& format, uint32_t nBytesPerPixel,
                           const RECT& rect);

    // CGLDevice9_Resources.cpp
    void CreateDummyTextures();
    // Binds a texture on unit 0 for an upload; the stage states are applied again later.
    void BindForUpload(CGLTextureObject& texture);
    void UploadLevel(CGLTextureObject& texture, CD3D9TextureData& data, uint32_t nFace, uint32_t nLevel,
                     const RECT& rect);
    void ApplySamplerStates(CGLTextureObject& texture, uint32_t nSampler);
    // Hands OpenGL the buffer's written bytes that [nBegin, nEnd) needs (see OnBufferUnlocked).
    void UploadPending(CD3D9ResourceCore* pBuffer, uint64_t nBegin, uint64_t nEnd);

    // CGLDevice9_State.cpp
    void ApplyState(const SVertexLayout& layout);
    void ApplyTarget();
    // The OpenGL row of the bottom of nHeight rows that start at row nTop of the current target.
    int32_t GetGLRow(uint32_t nTop, uint32_t nHeight) const;
    void ApplyTransforms(const SVertexLayout& layout);
    void ApplyLights();
    void ApplyLighting(const SVertexLayout& layout);
    void ApplyFog(const SVertexLayout& layout);
    void ApplyRenderStates();
    void ApplyStages(const SVertexLayout& layout);
    void ApplyTextureCoordinates(uint32_t nUnit, const SVertexLayout& layout);

    // CGLDevice9_Draw.cpp
    static SVertexLayout GetLayout(const std::vector<D3DVERTEXELEMENT9>& elements);
    // The vertices and indices the draw reads from OpenGL buffers, brought up to date: a buffer's
    // pending range is uploaded only as far as the draw reads. Anything new that reads a buffer's
    // OpenGL storage must come through here, or it reads bytes still only in the memory copy.
    void UploadDrawRanges(const SDrawCall& draw);
    // What the arrays were last set up from: the same key gives the same setup, which is then
    // kept (the driver's cost per draw is mostly in setting arrays up again).
    struct SArrayKey
    {
        bool m_bProgram = false;
        uint32_t m_nFormatSerial = 0;
        uint32_t m_nBuffer = 0;
        const uint8_t* m_pVertices = nullptr; // user memory; null from a buffer
        uint32_t m_nOffset = 0;               // in the buffer
        uint32_t m_nStride = 0;

        bool operator==(const SArrayKey& other) const
        {
            return m_bProgram == other.m_bProgram && m_nFormatSerial == other.m_nFormatSerial &&
                   m_nBuffer == other.m_nBuffer && m_pVertices == other.m_pVertices &&
                   m_nOffset == other.m_nOffset && m_nStride == other.m_nStride;
        }
    };
    SArrayKey GetArrayKey(const SDrawCall& draw, bool bProgram, const CGLBufferObject* pBuffer) const;
    void SetupArrays(const SDrawCall& draw, const SVertexLayout& layout, const CGLBufferObject* pBuffer);
    // The conventional arrays are all off while a program reads generic attributes, and the
    // other way round: an enabled array left behind may be read through a stale pointer.
    void SetupProgramArrays(const SDrawCall& draw, const CGLBufferObject* pBuffer);
    void DisableAttributeArrays();
    // Binds the draw's index buffer (unless bound) and gives the indices' address for OpenGL.
    const void* BindIndices(const SDrawCall& draw);
    void ConvertPretransformed(const SDrawCall& draw, const D3DVERTEXELEMENT9& position);
    // The OpenGL call of a draw whose state, arrays and indices are in place.
    struct SIssuedDraw
    {
        D3DPRIMITIVETYPE m_Type = D3DPT_TRIANGLELIST;
        bool m_bIndexed = false;
        int32_t m_nFirstVertex = 0; // from the arrays' start
        uint32_t m_nElementCount = 0;
        uint32_t m_nIndexSize = 2;
        const void* m_pIndexData = nullptr; // as BindIndices gave it
        uint32_t m_nMinIndex = 0;
        uint32_t m_nMaxIndex = 0;
    };
    static void IssueDraw(const SIssuedDraw& issued);
    // Consecutive triangle fans from one buffer with nothing changed between them are held back
    // and drawn as one call (fans separated by a restart index), as the terrain sends them by
    // the ten thousand; each fan is still a fan, so the picture is the one the calls one by one
    // give. True when the draw was joined to the held fans or is now held itself.
    bool HoldFan(const SDrawCall& draw, const SArrayKey& key, bool bProgram);
    bool CanJoinFan(const SArrayKey& key, bool bProgram) const;
    void AddHeldFan(const SDrawCall& draw, int32_t nFirstVertex);
    void FlushFans();

    // Storage that draws read memory data through (instance registers, held fan indices):
    // kept from draw to draw and written in place, rather than new storage per draw, which
    // the driver would allocate and fault in afresh each time. OpenGL orders each write after
    // the draws issued before it, so a draw still queued keeps what it read. On Mesa's software
    // renderer such a write was measured not to wait for the queued frame (a microsecond or two
    // a write, at every scene size).
    struct SStreamBuffer
    {
        uint32_t m_nName = 0;
        size_t m_nCapacity = 0;
        size_t m_nOffset = 0; // where the next write goes
    };
    // Writes nBytes at pData into the stream, bound to nTarget; the byte offset written at. Writes
    // go at a running offset that wraps to the start; the storage is made anew, larger, only for a
    // write that does not fit in it at all.
    size_t StreamData(SStreamBuffer& stream, uint32_t nTarget, const void* pData, size_t nBytes);
    void DeleteStreamBuffer(SStreamBuffer& stream);
    bool MakeContextCurrent();

    // CGLDevice9_Program.cpp
    // Enters or leaves program mode as m_bProgramMode says; in it binds the program and hands
    // over the changed constants.
    void ApplyProgram();
    // The program's form that reads the given registers from attributes, made on first use;
    // 0 when OpenGL refuses it.
    uint32_t GetInstancedProgram(const CD3D9VertexShader& shader,
                                 const CVertexProgram::SAttributeRegisters& registers);
    // Compiles an ARB vertex program text; 0 when it is refused. The bound program is kept.
    uint32_t CompileProgram(const std::string& sText);

    void* m_pWindow = nullptr;
    void* m_pContext = nullptr;
    void* m_pCursor = nullptr; // SDL_Cursor* of the picture; null while none is set
    uint32_t m_nUnits = 1;     // texture units the fixed-function pipeline may use
    bool m_bAnisotropy = false;
    bool m_bProvokingVertex = false;
    bool m_bBaseVertex = false; // indexed draws name their first vertex apart from the arrays
    bool m_bMemInfoNVX = false;
    bool m_bMemInfoATI = false;
    uint32_t m_nMaxSamples = 0;

    // The back buffer: colour and depth, and with multisampling a resolved copy to read from.
    uint32_t m_nBackFramebuffer = 0;
    uint32_t m_nBackColorTexture = 0;
    uint32_t m_nBackColorBuffer = 0; // multisampled colour
    uint32_t m_nBackDepthBuffer = 0;
    uint32_t m_nResolveFramebuffer = 0;
    uint32_t m_nResolveTexture = 0;
    bool m_bBackStencil = false;
    bool m_bDrawToWindow = false;  // the back buffer is the window's framebuffer
    bool m_bWindowTarget = false;  // and it is the current target
    bool m_bWindowResized = false; // the window left the back buffer's size: off-screen from now
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> m_DepthBuffers; // render-target depth by size

    uint32_t m_nWhiteTexture = 0; // bound where a stage reads a texture that is not set
    uint32_t m_nWhiteCube = 0;

    // What was last handed to OpenGL.
    SVertexLayout m_LastLayout;
    bool m_bLayoutKnown = false;
    uint32_t m_nBoundFramebuffer = 0;
    uint32_t m_nActiveUnits = 0; // units with texturing enabled
    SArrayKey m_ArrayKey;
    bool m_bArraysKnown = false;
    static constexpr uint32_t UNKNOWN_BINDING = 0xFFFFFFFFu;
    uint32_t m_nBoundIndexBuffer = UNKNOWN_BINDING;

    std::vector<float> m_afConverted; // pre-transformed positions and fog of the current draw

    // Vertex programs.
    bool m_bProgramMode = false;        // the current draw runs a program
    bool m_bProgramEnabled = false;     // GL_VERTEX_PROGRAM_ARB is on
    uint32_t m_nBoundProgram = 0;       // the program name bound to GL_VERTEX_PROGRAM_ARB
    uint32_t m_dwEnabledAttributes = 0; // generic attribute arrays enabled
    uint32_t m_nClipWidth = 0;          // the viewport size the clip registers were set for
    uint32_t m_nClipHeight = 0;
    bool m_bEnvParameters = false;  // GL_EXT_gpu_program_parameters: ranges in one call
    bool m_bInstancing = false;     // instanced draws with per-instance attributes and base vertex
    SStreamBuffer m_InstanceStream; // per-instance registers of the instanced draws

    // Held fans: the first one's draw as it would have been issued, and the vertex numbers of
    // all of them from the arrays' start, fans ended by FAN_RESTART.
    static constexpr uint32_t FAN_RESTART = 0xFFFFFFFFu;
    int m_nFanRestart = -1; // primitive restart: -1 not yet asked, 0 absent, 1 present
    uint32_t m_nHeldFans = 0;
    SIssuedDraw m_FirstHeldFan;
    std::vector<uint32_t> m_anHeldFanIndices;
    SStreamBuffer m_FanIndexStream;
};

} // namespace Platform
