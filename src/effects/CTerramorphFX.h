#pragma once

// A running effect's change of the ground: at its start it places the height and colour pictures
// of its actions on the map and hands them to the landscape's morph scheduler as one sequence,
// which the scheduler plays (and, with a lifetime, undoes) by itself and keeps in its own saved
// section. The component then only keeps its timing: it is removed 30 seconds after its first
// action's start. The torch's Stop does nothing to it.

#include "core/SIntRect.h"
#include "core/SMatrix2.h"
#include "effects/CFireComponentRuntime.h"

#include <cstdint>

class CBinaryFile;
class MorphScheduler;
class CTerramorphFXSetting;
struct STerramorphAction;

class CTerramorphFX : public CFireComponentRuntime
{
public:
    // How long a finished component stays before it goes.
    static constexpr float LINGER_TIME = 30.0f;

    explicit CTerramorphFX(CTorch* pTorch);
    virtual ~CTerramorphFX();
    CTerramorphFX(const CTerramorphFX&) = delete;
    CTerramorphFX& operator=(const CTerramorphFX&) = delete;

    void Start(int32_t nComponent);
    // Start with a given morph scheduler (the landscape's); null schedules nothing.
    void StartOn(int32_t nComponent, MorphScheduler* pScheduler);
    void Relink();
    // Whether the component lives on; on false it has deleted itself.
    bool Update();
    bool SaveLoad(CBinaryFile& file, bool bSave);

    // The world rectangle (minimum and maximum corners) an image of w x h pixels covers under the
    // transform m, centred at (x, y).
    static void GetCoveredArea(const SMatrix2& m, int32_t nWidth, int32_t nHeight, float fX, float fY,
                               float& fMinX, float& fMinY, float& fMaxX, float& fMaxY);

    // Resamples a picture of w x h pixels (4 bytes each), turned and scaled by m and centred at
    // world (fX, fY), onto the raster of rc in units of fUnit metres (w x h elements of 4 bytes,
    // pitch rc's width x 4). Mode 0 writes pixels; mode 1 writes heights over pBase (see
    // ResampleAffine) with {bias, scale} pBiasScale.
    static void ResamplePicture(const uint8_t* pPixels, int32_t nWidth, int32_t nHeight, const SMatrix2& m,
                                float fX, float fY, float fUnit, const SIntRect& rc, void* pDest,
                                const int32_t* pBase, int nMode, const float* pBiasScale);

    float m_fEndTime; // game time at which the first action starts; -1 before Start

private:
    const CTerramorphFXSetting* GetSetting() const;
    // The centre and rotation of the placement.
    void GetPlacement(const CTerramorphFXSetting& setting, float& fX, float& fY, SMatrix2& rotation) const;
    // One action's pictures into the sequence being built; bFirstHeight and nReference carry the
    // levelling height of the first height picture.
    void AddAction(MorphScheduler& scheduler, const CTerramorphFXSetting& setting,
                   const STerramorphAction& action, float fX, float fY, const SMatrix2& rotation,
                   double dStart, double dHorizon, bool& bFirstHeight, int32_t& nReference);
};
