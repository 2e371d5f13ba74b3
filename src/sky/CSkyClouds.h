#pragma once

#include "core/CStr.h"

class CParamFile;
class IDirect3DTexture9;

// One cloud layer: a picture repeated over the sky dome at a height, drifting with the wind.
struct SCloudPlane
{
    float m_fHeight = 0.0f;
    CStr m_strTexture;     // with its folder ("Sky\...")
    float m_fScale = 0.0f; // texture repeats per world unit
    float m_fWindFactor = 0.0f;
    float m_fOffsetU = 0.0f;
    float m_fOffsetV = 0.0f;
    IDirect3DTexture9* m_pTexture = nullptr;
};

// The two cloud layers and the full-screen cloud picture (loaded with them, drawn by nothing).
class CCloudLayers
{
public:
    static constexpr int PLANES = 2;

    CCloudLayers();
    ~CCloudLayers();
    CCloudLayers(const CCloudLayers&) = delete;
    CCloudLayers& operator=(const CCloudLayers&) = delete;

    // One line of the area file's "CloudsPlanes" section. A texture name must be a plain file
    // name, optionally under "Sky\"; anything else is refused and leaves the plane without one.
    void ReadAreaParameters(const CParamFile& file);
    void SetDefaults();
    void LoadTextures();
    void ReleaseTextures();

    SCloudPlane m_aPlanes[PLANES];
    CStr m_strFullScreenTexture;
    IDirect3DTexture9* m_pFullScreenTexture;
};

// True for a texture name the sky may load from an area file: a plain name, or "Sky\" or "Sky/"
// and a plain name.
bool IsSkyTextureName(const CStr& strName);
