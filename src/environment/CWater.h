#pragma once

#include "core/CDynArray.h"
#include "core/CIntRectArray.h"
#include "core/CStr.h"

#include <cstdint>

class CBinaryFile;
class CTextTreeNode;

// One ripple on a water body; also its saved form (32 bytes).
struct SWaterRipple
{
    float x;
    float y;
    float radius;
    uint32_t nUnused; // kept for the saved form
    double duration;  // seconds
    double start;     // game time in seconds
};

static_assert(sizeof(SWaterRipple) == 32, "SWaterRipple is 32 bytes in saved games");

// What the wave heights depend on beyond the body itself: the moment and where the camera is.
struct SWaterView
{
    double dTime = 0.0;    // game time in seconds
    float fCameraX = 0.0f; // camera position (horizontal)
    float fCameraY = 0.0f;
    float fInvFar = 0.0f; // 1 / far plane distance; 0 keeps the waves at full height everywhere
    const float* pRippleTable = nullptr; // RIPPLE_ROWS × RIPPLE_COLUMNS, from CNeptune
};

constexpr int RIPPLE_ROWS = 202;
constexpr int RIPPLE_COLUMNS = 102;

// Coordinates a water rectangle may use: far beyond any area, and small enough that widths and
// centres never overflow.
constexpr int32_t WATER_COORD_LIMIT = 1000000;

// One water body: a calm level over a set of disjoint rectangles, with waves and ripples on it.
class CWater
{
public:
    CWater();
    virtual ~CWater();
    CWater(const CWater&) = delete;
    CWater& operator=(const CWater&) = delete;

    // Takes the keys of a "Water" element; false (with the reason in sError) when a rectangle is
    // inside out or out of range, or the texture name is not a bare file name.
    bool ReadElement(const CTextTreeNode& node, CStr& sError);
    bool SaveLoad(CBinaryFile& file, bool bSave);

    void AddRect(const SIntRect& r);
    void ExcludeRect(const SIntRect& r);
    bool ContainsPoint(float fX, float fY) const;

    float RippleAt(const SWaterRipple& r, float dx, float dy, const SWaterView& view) const;
    float WaveHeightAt(float fX, float fY, const SWaterView& view) const;
    float LevelAt(float fX, float fY, const SWaterView& view) const
    {
        return BaseLevel + WaveHeightAt(fX, fY, view);
    }
    // The derived factors again, and the ripples whose time is up go.
    void Update(double dTime);
    void ComputeFactors();

    // A texture name from a file or a saved game must stay inside "Water\".
    static bool IsBareFileName(const CStr& sName);

    float BaseLevel = 100.0f;
    float WaveAmplitude = 15.0f;
    float WaveBaseStep = 2.0f;
    float ReflectionOpacity = 0.05f;
    CStr SurfaceTexture;
    float SurfaceTextureSize = 500.0f;
    float SurfaceTextureDistorsionSize = 5.0f;
    float SurfaceTextureDistorsion = 0.5f;
    float TransparencyDepth = 4.0f;
    float TransparencyViewDepth = 60.0f;
    float MinOpacity = 0.0f;
    float MaxOpacity = 1.0f;
    CIntRectArray m_aArea;
    CDynArray<SWaterRipple> m_aRipples;

    float m_fInvTextureSize = 0.0f;
    float m_fInvDistorsionSize = 0.0f;
    float m_fInvWaveBaseStep = 0.0f;
    float m_fTransparencyScale = 0.0f;
};
