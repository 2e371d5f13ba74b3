#pragma once

// A scorch on the ground under a running effect: it fades in and out over its component's
// lifetime, grows or shrinks, may follow the effect, and is drawn by drawing the landscape cells
// under its square again with its texture and colour. The torch's Stop does not end it: it always
// lives out its lifetime, and Update frees it then (unlinked first). The torch frees one that is
// still linked when it is destroyed itself (Unlink, then delete).

#include "core/SBoundingBox.h"
#include "effects/CFireComponentRuntime.h"

#include <cstdint>

class CBinaryFile;
class CScorchedEarthSetting;

class CScorchedEarth : public CFireComponentRuntime
{
public:
    // A scorch whose effect starts higher above the ground than this share of its radius stays
    // invisible.
    static constexpr float LEAST_HEIGHT_FACTOR = 0.3f;

    explicit CScorchedEarth(CTorch* pTorch);

    void Start(int32_t nComponent);
    // After a load: links into the torch's list again.
    void Relink();
    // Whether the scorch lives on; on false it has unlinked and freed itself.
    bool Update();
    void Render();
    // On load the component index must name a scorch section of the torch's definition.
    bool SaveLoad(CBinaryFile& file, bool bSave);
    void Unlink();

    const SBoundingBox& GetBox() const { return m_Box; }

    SBoundingBox m_Box;
    float m_fStartTime;
    uint32_t m_dwColor; // 0: nothing is drawn
    float m_fX;
    float m_fY;
    float m_fRadius;
    float m_fHeightFactor;
    float m_fAngle; // radians

private:
    const CScorchedEarthSetting* GetSetting() const;
    void UpdateBounds();
};
