#pragma once

#include "core/CHashTable.h"
#include "core/CMatrix4.h"
#include "core/CRecordArray.h"
#include "core/CStr.h"
#include "core/CVector3.h"
#include "core/SPlane.h"
#include "platform/d3d9/D3D9.h"
#include "render/CCubeTextureCacheEntry.h"
#include "render/CTextureCacheEntry.h"
#include "render/DisplayModeChoice.h"
#include "render/RenderServices.h"
#include "render/SPooledTexture.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CBinaryFile;
class CConsole;
class CDebugConsoleRenderer;
class CDebugText;
class CResourcePack;
struct SBoundingBox;
struct SImageInfo;

// The model renderer's per-frame counters, in the order it fills them. The statistics overlay shows
// each divided by the frames of its interval and clears them once a second.
struct SRenderCounters
{
    uint32_t m_nM;
    uint32_t m_nOM;
    uint32_t m_nSM;
    uint32_t m_nVB;
    uint32_t m_nIB;
    uint32_t m_nVS;
    uint32_t m_nTe;
    uint32_t m_nLi;
    uint32_t m_nUB;
    uint32_t m_nTB;
    uint32_t m_nRB;
    uint32_t m_nSh;
    uint32_t m_nFaS;
    uint32_t m_nFiS;
    uint32_t m_nFS;
    uint32_t m_nFM;
    uint32_t m_nRM;
};

// One on-screen graph: a ring of the last GRAPH_VALUES values.
struct SGraph
{
    static constexpr int GRAPH_VALUES = 100;

    float m_afValues[GRAPH_VALUES] = {};
    int32_t m_nIndex = 0; // slot of the newest value
    uint32_t m_dwColor = 0;
    bool m_bPerFrame = false; // the newest value is replaced and the ring scrolls once per frame
    bool m_bUsed = false;
    bool m_bForce = false; // drawn even while debug drawing is off
    CStr m_strLabel;
};

// One row of the named-counter table of the statistics overlay.
struct SNamedCounter
{
    std::string m_sName;
    uint32_t m_nTotal = 0;
    uint32_t m_nThisSecond = 0;
    uint32_t m_nLastSecond = 0;
    uint32_t m_nThisFrame = 0; // cleared only when the table is drawn
};

// The one owner of the graphics device, reached through g_pD3DWrapper. It creates the
// device from the settings, recovers it after a loss and tells the managers that hold device
// resources to release and re-create them, keeps the camera, projection, frustum and fog of the
// rendered world, brackets every drawn frame and draws the developer overlays.
//
// Drawing rule: the device's view transform stays the identity and the camera's view matrix is
// folded into the world transform (SetViewAsWorld, SetObjectTransform, SetLandscapeViewAsWorld).
// Only the water sets the device's view transform (SetViewTransform).
//
// Main thread only.
class D3DWrapper
{
public:
    static constexpr int GRAPH_COUNT = 10;
    static constexpr int STAT_LINE_SIZE = 1000;
    // Frustum planes, in the order they are tested.
    enum EFrustumPlane
    {
        FRUSTUM_LEFT,
        FRUSTUM_RIGHT,
        FRUSTUM_FAR,
        FRUSTUM_BOTTOM,
        FRUSTUM_TOP,
        FRUSTUM_NEAR,
        FRUSTUM_PLANES,
    };

    D3DWrapper();
    virtual ~D3DWrapper();
    D3DWrapper(const D3DWrapper&) = delete;
    D3DWrapper& operator=(const D3DWrapper&) = delete;

    // The graphics layer's adapter object: OpenGL, or the null device (draws nothing) when the
    // environment variable CASTELON_NULL_DEVICE is 1, as tests and benchmarks set it. Null when the
    // graphics layer cannot start.
    static IDirect3D9* CreateDirect3D();

    // Device creation and lifetime.
    // The arguments are not used: the size comes from the settings. Every failure is fatal.
    bool CreateDevice(int nWidth, int nHeight);
    void RegisterDebugVariables();
    // A debug key's handler (the key's value, the user pointer it was offered with), and the input's
    // registration that takes it, which lives above the renderer.
    using PFNDebugKeyHandler = void (*)(int nValue, void* pUser);
    using AddKeyHandlerFn = std::function<void(int nKeyCode, PFNDebugKeyHandler pfnHandler, void* pUser)>;
    // With "Debug/DebugKeys" on, F2 switches wireframe.
    void RegisterDebugKeys(const AddKeyHandlerFn& addKeyHandler);

    // Display modes. SetDisplayMode resets the device; false (and the previous size kept) when the
    // reset fails.
    bool SetDisplayMode(uint32_t nWidth, uint32_t nHeight, uint32_t nRefreshRate);
    // Whether the size can be shown: in a window any size that fits the desktop, in full screen
    // the adapter's modes of the back-buffer format.
    bool HasDisplayMode(uint32_t nWidth, uint32_t nHeight);
    // The refresh rates offered for one resolution (0 stands for the default rate); only 0 in a
    // window, or when the resolution is not offered.
    std::vector<uint32_t> GetDisplayModes(uint32_t nWidth, uint32_t nHeight);
    SDisplayModeList EnumerateDisplayModes();

    // Releases the managers' device resources, resets the device with m_PresentParams and re-creates
    // them. While the device stays lost the reset is retried every m_nResetRetryMs for at most
    // m_nResetRetries attempts; a device that never comes back is a fatal error. False for any other
    // failure, with nothing re-created.
    bool ResetDevice();
    // The hooks around a reset: the debug text, the world, the cursor, the model manager and the
    // interface manager, in this order, each when the application holds it.
    void OnDeviceLost();
    void OnDeviceReset();

    bool IsTextureFormatSupported(D3DFORMAT format);
    D3DFORMAT GetBackBufferFormat();
    // 0 to 1, 0.5 neutral. The ramp only acts in full screen on a device that can set it.
    void SetGamma(float fGamma);
    void ApplyGammaRamp(float fGamma);
    static void BuildGammaRamp(float fGamma, D3DGAMMARAMP& ramp);
    // 0 none, 1 a little, 2 and above more: drawn nearer the camera than coplanar geometry.
    void SetDepthBias(int nLevel);
    void EvictManagedResources();

    // View, projection, frustum and fog.
    // axes: rows forward, left and up. Also rebuilds the landscape view, the screen matrix and the
    // frustum.
    void SetViewFromCamera(const CVector3& vPosition, const CMatrix3& axes);
    void SetViewMatrix(const CMatrix4& mView);
    // Degrees. A vertical field of view of 0 or below follows from the horizontal one and the
    // aspect ratio (and the other way round); both at 0 or below make the horizontal one 90.
    void SetProjection(float fHorizontalFOV, float fVerticalFOV, float fFar, float fNear);
    void SetFarPlane(float fFar);
    float GetFarPlane() const { return m_fFarPlane; }
    // The view-space slopes of one pixel across and down.
    void GetPixelTangents(float& fTanX, float& fTanY) const
    {
        fTanX = m_fPixelTanX;
        fTanY = m_fPixelTanY;
    }
    void SetViewAsWorld();
    void SetLandscapeViewAsWorld();
    void SetViewTransform();
    // axes: the object's rows (local x, y, z); the world transform becomes placement x view.
    void SetObjectTransform(const CVector3& vPosition, const CMatrix3& axes);
    // Pixels and projected depth; a point behind the camera comes back with a negative depth.
    CVector3 ProjectToScreen(const CVector3& vPoint) const;
    // The direction through a pixel, scaled so that position + t x direction lies at view depth t.
    CVector3 ScreenToWorldDir(float fX, float fY) const;
    bool IsPointInFrustum(const CVector3& vPoint) const;
    // An oriented box: three unit axes and the half extents along them.
    bool IsBoxInFrustum(const CVector3& vCentre, const CMatrix3& axes, const CVector3& vHalfExtents) const;
    void SetupFog();
    void EnableFog();
    void DisableFog();
    void SetFogColor(uint32_t dwColor);
    // "none", "linear", "exp", "exp2" in any case; anything else is 0 (no fog).
    static int32_t ParseFogMode(const char* pszMode);
    // The wrapper's section of a saved game.
    bool SaveLoad(CBinaryFile& file, bool bSave);
    // The fields of that section, in their stored order: the view, the fog and the projection.
    struct SSavedView
    {
        CVector3 m_vCameraPos, m_vForward, m_vRight, m_vUp;
        SPlane m_aFrustum[FRUSTUM_PLANES];
        CMatrix4 m_mProjection;
        uint32_t m_dwFogColor;
        float m_fFogLinearStart, m_fFogExpVisibility, m_fFogExp2Visibility;
        float m_fPixelTanX, m_fPixelTanY;
        float m_fHorizontalFOV, m_fVerticalFOV, m_fNearPlane, m_fFarPlane, m_fObjectsFarPlane;
        CMatrix4 m_mView, m_mLandscapeView;
    };
    SSavedView TakeSavedView() const;
    // Puts the fields back as they were taken and hands the projection to the device (a failed
    // load of a saved game gives the running game's back).
    void GiveSavedView(const SSavedView& view);

    // Frames and the statistics overlay.
    // False when nothing may be drawn in this pass (device lost, or just reset).
    bool BeginFrame();
    // Nothing unless a scene was begun; false still updates the statistics but hides their text.
    void EndFrame(bool bShowStatistics);
    // Draws empty frames until the swap chain has shown every drawn one (before a video plays).
    void FlushTripleBuffer();
    void DrawStatistics(bool bHide);
    // Index 0 to 9, any other is ignored; a null label keeps the current one.
    void AddGraphValue(int nIndex, float fValue, uint32_t dwColor, bool bPerFrame, const char* pszLabel,
                       bool bForce);
    void DrawGraphs();
    // Adds to a row of the named-counter table (created on first use).
    void AddNamedCounter(const char* pszName, uint32_t nCount);
    // The spread of frame times over a statistics interval as a signed fraction of the average: 0
    // when every frame lies within 2 ms of it, else the larger deviation of the shortest and the
    // longest frame.
    static float ComputeFrameSpread(float fFPS, float fMinFrameTime, float fMaxFrameTime);

    // Textures (this section belongs to the texture code)
    // Opens the texture pack and decides the DDS switch; run by CreateDevice once the device
    // exists. Tests may name another pack and loose folder.
    void OpenTexturePack(const char* pszPackPath = "Data\\Textures.res",
                         const char* pszLooseFolder = "Data\\Textures");
    // Releases the pooled and cached textures and the texture pack; run by the destructor while
    // the device still exists, after the debug text is gone and the stages are unbound. Textures
    // that their users never released are destroyed too.
    void ReleaseTextures();
    // A texture by file name, shared: a second request for a loaded name (letter case and slash
    // kind do not matter) returns the same texture with one more reference. The caller releases
    // the reference it receives. Nothing found gives "default.tga" (whose absence is fatal), or
    // null with bNoDefault; bNoCache always loads (the new texture is still registered).
    IDirect3DTexture9* LoadTexture(const char* pszName, bool bNoDefault = false, bool bNoCache = false);
    // While a hold is open every texture LoadTexture hands out keeps one more reference, until the
    // last hold ends. A front end opens one for its life: its screens come and go over the same
    // pictures, and a picture freed with one screen would be read and converted again for the next.
    // Holds nest; an end without a hold does nothing. ReleaseTextures ends every hold.
    void BeginTextureHold() { ++m_nTextureHolds; }
    void EndTextureHold();
    int32_t GetHeldTextureCount() const { return static_cast<int32_t>(m_vecHeldTextures.size()); }
    // The six files name + "_pos_x.tga", "_neg_x.tga", "_pos_y.tga", "_neg_y.tga", "_pos_z.tga",
    // "_neg_z.tga" as one cube texture, shared by name; null on a device without cube maps.
    IDirect3DCubeTexture9* LoadCubeTexture(const char* pszName);
    // One attempt from one pack entry: a DDS file of DXT1 to DXT5 copied level by level, or with
    // bUseD3DX any image file the decoders read, converted to A8R8G8B8. E_FAIL when the entry is
    // missing or unusable.
    HRESULT CreateTextureFromPack(const char* pszName, IDirect3DTexture9** ppTexture, SImageInfo* pInfo,
                                  bool bUseD3DX);
    // The texture of a 24-bit TGA (resampled to powers of two) or a 32-bit uncompressed TGA (at its
    // size) of the pack; null for any other entry.
    IDirect3DTexture9* CreateTextureFromTga(const char* pszName);
    // A cleared square scratch texture of the smallest power-of-two side (1 to 256) that holds
    // nWidth x nHeight, A4R4G4B4 (b16Bit) or A8R8G8B8 after the lightmap format. False with no
    // texture for a side above 256: the pool does not make such textures.
    bool TakePooledTexture(uint32_t nWidth, uint32_t nHeight, IDirect3DTexture9** ppTexture, bool* pb16Bit,
                           uint32_t* pnSide);
    // Gives a scratch texture back with the rectangle its user wrote (cleared at the next take).
    void ReturnPooledTexture(IDirect3DTexture9* pTexture, const RECT& usedRect);
    // One more reference to a texture handed out while a hold is open, once per texture.
    void HoldTexture(IDirect3DTexture9* pTexture);
    void ReleaseHeldTextures();
    int32_t m_nTextureHolds = 0;
    std::vector<IDirect3DTexture9*> m_vecHeldTextures;                  // in the order first handed out
    CHashTable<CTextureCacheEntry> m_TextureCache{256, 10, 10};         // by lower-cased name
    CHashTable<CCubeTextureCacheEntry> m_CubeTextureCache{256, 10, 10}; // the same for cube maps
    bool m_bUseDDS = false;                                             // try the DDS variant of a name first
    // Count and bytes of the cached textures of X8R8G8B8, A8R8G8B8, DXT1 and DXT5, in this order.
    uint32_t m_anTextureCounters[8] = {};
    CResourcePack* m_pTexturePack = nullptr;
    static constexpr int TEXTURE_POOLS = 9; // sides 1 to 256
    // The lightmap texture format of the lighting settings: scratch textures are A8R8G8B8 when it
    // is A8R8G8B8 or X8R8G8B8, else A4R4G4B4. The lighting code sets it.
    D3DFORMAT m_LightmapFormat = D3DFMT_A8R8G8B8;
    // Free scratch textures; list i holds sides of 2^i.
    CRecordArray<SPooledTexture> m_aTexturePools[TEXTURE_POOLS] = {
        {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}};
    // End of Textures

    // Debug drawing (this section belongs to the debug drawing code)
    // Everything here draws only while debug drawing is on (setting "Debug/DrawDebug", console
    // "DrawDebug"); the brackets and the switch work always. Screen points are pixels, world
    // points world units; colours are ARGB, their alpha making filled shapes translucent.
    // Makes m_pDebugText (run by CreateDevice after the device) and deletes it (destructor).
    void CreateDebugText();
    void DeleteDebugText();
    // Gives the console its drawing with the debug font; run once the console exists.
    void AttachConsoleRenderer(CConsole* pConsole);
    // Text at pixel (nX, nY), top left of the first character; '\n' starts a new line.
    void DrawDebugText(int nX, int nY, uint32_t dwColor, const char* pszText, bool bSmall = false);
    // Lines wait for the outermost EndDebugDraw.
    void BeginDebugDraw();
    void EndDebugDraw();
    void DrawDebugLine2D(float fX0, float fY0, float fX1, float fY1, uint32_t dwColor);
    void DrawDebugLine(const CVector3& p0, const CVector3& p1, uint32_t dwColor);
    void DrawDebugLine2Colors(const CVector3& p0, const CVector3& p1, uint32_t dwColor0, uint32_t dwColor1);
    // Filled shapes are drawn at once, and only inside a scene.
    void DrawDebugTriangle(const CVector3& p0, const CVector3& p1, const CVector3& p2, uint32_t dwColor);
    void DrawDebugQuad(const CVector3& p0, const CVector3& p1, const CVector3& p2, const CVector3& p3,
                       uint32_t dwColor);
    void FillDebugRect(float fX0, float fY0, float fX1, float fY1, uint32_t dwColor);
    void DrawDebugRect(float fX0, float fY0, float fX1, float fY1, uint32_t dwColor);
    void DrawDebugBox(const SBoundingBox& box, uint32_t dwColor);
    void DrawDebugBox(const CVector3& vMin, const CVector3& vMax, uint32_t dwColor);
    // The solid box between two opposite corners.
    void DrawDebugBoxCorners(const CVector3& c0, const CVector3& c1, uint32_t dwColor);
    // The third axis is a x b; fEA, fEB, fEC are the half extents along a, b and the third.
    void DrawDebugOrientedBox(const CVector3& vCentre, const CVector3& vAxisA, const CVector3& vAxisB,
                              float fEA, float fEB, float fEC, uint32_t dwColor);
    // Rows 0 and 1 of axes are the axes a and b.
    void DrawDebugOrientedBoxRecord(const CVector3& vCentre, const CMatrix3& axes,
                                    const CVector3& vHalfExtents, uint32_t dwColor);
    // Horizontal, at the centre's height.
    void DrawDebugCircle(const CVector3& vCentre, float fRadius, uint32_t dwColor);
    // Angles in radians.
    void DrawDebugSector(const CVector3& vCentre, float fRadius, float fDirection, float fOpening,
                         uint32_t dwColor);
    // A marker facing the camera.
    void DrawDebugCross(const CVector3& vPoint, float fSize, uint32_t dwColor);
    // pAxes null: the world axes.
    void DrawDebugAxes(const CVector3& vOrigin, const CMatrix3* pAxes, float fLength);
    bool GetDrawDebug() const;
    void SetDrawDebug(bool bOn);
    // True when the debug text exists and is switched on.
    bool IsDrawDebugOn() const;
    CDebugText* m_pDebugText = nullptr;
    CDebugConsoleRenderer* m_pConsoleRenderer = nullptr;
    // End of Debug drawing

    IDirect3DDevice9* m_pDevice;
    D3DADAPTER_IDENTIFIER9 m_AdapterIdentifier;
    D3DCAPS9 m_Caps;
    bool m_bNVidiaAdapter;
    bool m_bInScene;
    uint32_t m_nTriangles;
    uint32_t m_nDeviceTriangles = 0; // the device's triangle count when last read
    uint32_t m_nWidth;               // all bits set before the device exists
    uint32_t m_nHeight;
    uint32_t m_nRefreshRate; // full screen; 0 for the adapter's default
    CVector3 m_vCameraPos;
    CVector3 m_vForward;
    CVector3 m_vRight;
    CVector3 m_vUp;
    SPlane m_aFrustum[FRUSTUM_PLANES]; // normals point out of the volume
    int32_t m_nFogMode;                // D3DFOGMODE: 0 none, 1 exp, 2 exp2, 3 linear
    uint32_t m_dwFogColor;
    float m_fFogLinearStart; // fraction of the far distance
    float m_fFogExpVisibility;
    float m_fFogExp2Visibility;
    bool m_bTableFog;
    bool m_bWireframe;
    float m_fPixelTanX; // view-space slope of one pixel
    float m_fPixelTanY;
    SRenderCounters m_RenderCounters;
    int32_t m_nDeviceBuffers; // live vertex and index buffers of the managers
    float m_fNoticeTime;      // seconds the centred notice stays
    std::u16string m_strNotice;
    IDirect3D9* m_pD3D;
    uint32_t m_nAdapter;
    uint32_t m_dwBehaviorFlags;
    bool m_bDisableVS;
    int32_t m_nAutoEvictKb;
    int32_t m_nAutoEvictFrames;
    uint32_t m_nStatFrames;
    double m_dStatTime;
    float m_fMinFrameTime;
    float m_fMaxFrameTime;
    bool m_bStatSkip; // the first interval only resets
    float m_fFPS;
    char m_szStatLine1[STAT_LINE_SIZE];
    char m_szStatLine2[STAT_LINE_SIZE];
    char m_szStatLine3[STAT_LINE_SIZE];
    bool m_bResourceStats;
    bool m_bDisplayCounters;
    D3DPRESENT_PARAMETERS m_PresentParams;
    uint32_t m_nFrameNumber; // frames presented since creation or the last reset
    float m_fHorizontalFOV;
    float m_fVerticalFOV;
    float m_fNearPlane;
    float m_fFarPlane;
    float m_fFarPlaneMultiplier;
    float m_fObjectsFarPlane;
    CMatrix4 m_mView;
    CMatrix4 m_mProjection;
    CMatrix4 m_mLandscapeView;
    CMatrix4 m_mScreen; // view x projection x viewport: world point to pixels
    bool m_bEnableDisplayDepth;
    bool m_bDisplayDepth;
    bool m_bMouseLagFix;
    float m_fGamma;
    uint32_t m_nGammaDelay; // frames until the ramp is applied again after a reset
    SGraph m_aGraphs[GRAPH_COUNT];
    std::map<std::string, SNamedCounter> m_NamedCounters;

    // The bounded wait for a lost device at reset time.
    uint32_t m_nResetRetryMs;
    uint32_t m_nResetRetries;
    // Told the name of each manager as its device-loss or reset hook runs (tests).
    void (*m_pfnTrace)(const char* pszWhat);

private:
    // The depth request of the settings.
    SDepthRequest ReadDepthRequest();
    // Windowed: the desktop's format becomes the back-buffer format, with a depth format for it.
    void ChooseWindowedFormats();
    // Whether a window of the size fits the adapter's desktop.
    bool FitsDesktop(uint32_t nWidth, uint32_t nHeight);
    // False when no full-screen mode of the wanted size qualifies.
    bool ChooseFullScreenFormats();
    // The device is made windowed at the wanted size; the window gets its frame.
    void StartWindowedInstead();
    void ChooseBehaviorFlags();
    void ReadCameraSettings();
    void SetWireframe(bool bOn);
    void UpdateFrustum();
    void UpdateScreenMatrix();
    void UpdateFogDistances();
    void CopySavedView(const SSavedView& view);
    // The projection fields changed: the device's transform, the fog distances, the screen matrix
    // and the cloud dome follow.
    void ApplyProjection();
    void UpdateStatistics();
    void DrawStatisticsText();
    void GrabFrame();
    void DrawDepthComplexity();
    void SetDepthCountingState();
    // Tells the holders of device resources to release them, or to re-create them after a reset.
    void NotifyDeviceHolders(bool bReset);
    void Trace(const char* pszWhat) const;
};

// True for a success code. A failure is fatal: "Direct3D error: 0x%X\n%s\n%s" with the code, its
// text and the name of the failed call.
bool CheckD3DResult(HRESULT hr, const char* pszWhat);

// The zoom factor of the game camera, as the render host gives it; 1.0 without one.
float GetCameraZoom();
