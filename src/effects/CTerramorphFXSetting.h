#pragma once

// The settings of a terrain change (section "Terramorph" of an effect file): a list of actions,
// each placing a height image and/or a colour image of "Data\Fires\Terramorph\" on the map over a
// time window, with an optional undo. Keys of an action before the first "Action" line are ignored.

#include "core/CDynArray.h"
#include "core/CStr.h"
#include "effects/CFireComponentSetting.h"

#include <cstdint>

struct STerramorphAction
{
    float m_fWait = 0.0f;
    float m_fDuration = 1.0f;
    float m_fUndoWait = -1.0f; // negative keeps the change
    float m_fUndoDuration = -1.0f;
    CStr m_strHeightmap;
    CStr m_strColormap;
    float m_fShiftX = 0.0f;
    float m_fShiftY = 0.0f;
    float m_fTurn = 0.0f; // degrees
    float m_fXYScale = -1.0f;
    float m_fXYScaleMax = -1.0f; // negative unset
    float m_fZScale = 1.0f;
    float m_fGroundZero = 128.0f;
    bool m_bSkipLightmaps = false;
};

class CTerramorphFXSetting : public CFireComponentSetting
{
public:
    // More actions than this in one section come from a damaged file: the rest are ignored.
    static constexpr int32_t MAX_ACTIONS = 256;

    CTerramorphFXSetting();
    ~CTerramorphFXSetting() override;

    uint16_t GetType() const override { return fctTERRAMORPH; }
    // The base defaults; the action list is left as it is.
    void SetDefaults() override;
    void Load(const CParamFile& file) override;
    bool Save(CParamFile& file) const override;
    void Prepare(const char* pFileName) override;

    int32_t GetActionCount() const { return m_aActions.GetSize(); }
    const STerramorphAction& GetAction(int32_t i) const { return *m_aActions[i]; }

    float m_fBlurRadius; // negative levels the ground, 0 keeps it, more blurs it
    bool m_bPlaceUnderAuthor;
    bool m_bRandomDirection;

private:
    CDynArray<STerramorphAction*> m_aActions; // owned, in file order
};
