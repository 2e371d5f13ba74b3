#pragma once

// The model description of a unit type, as the unit code reads it from the "Model" blocks of the
// unit table and hands it to the model manager. The manager builds one template per description
// and variant from it and keeps pointers into it, so a description must stay in place (and
// unchanged) while the model manager lives.

#include "core/CStr.h"

#include <cstdint>
#include <vector>

// One animation event as the template keeps it: 28 bytes, seven 32-bit fields.
struct SAnimationEvent
{
    uint32_t m_nEventId = 0;     // 0 effect, 1 to 4 unit AI callbacks
    float m_fTime = 0.0f;        // seconds into the clip
    uint32_t m_nAnimationId = 0; // the animation the event belongs to
    int32_t m_nEffectIndex = 0;  // event 0: the effect to create
    int32_t m_nBoneId = 0;       // event 0: where on the owner
    float m_fStopTime = 0.0f;    // event 0: when the effect stops; 0 or 1e20 and above: never
    uint8_t m_bOnce = 0;         // fires a single time until the animation is started again
    uint8_t m_anPad[3] = {};
};
static_assert(sizeof(SAnimationEvent) == 28, "an animation event is seven 32-bit fields");

// A controller animation of an aiming description: its animation and the angles (radians) that its
// start and its end stand for.
struct SControllerAxis
{
    uint32_t m_nAnimationId = 0;
    float m_fStartAngle = 0.0f;
    float m_fEndAngle = 0.0f;
};

struct SAimCorrection
{
    uint32_t m_nAnimationId = 0;
    float m_fHorizontal = 0.0f;
    float m_fVertical = 0.0f;
};

// One "Targeting" entry of a unit type.
struct SControllerDescription
{
    enum : uint32_t
    {
        cfHORIZONTAL = 1,
        cfVERTICAL = 2,
    };
    enum : int32_t
    {
        ckWINDOW = 1,      // an aiming window inside one animation
        ckDIRECTIONAL = 2, // up to nine animations blended by the aim direction
    };
    // Directions of a directional description, in the order of m_anDirectional.
    enum
    {
        cdLEFT_UP,
        cdUP,
        cdRIGHT_UP,
        cdLEFT,
        cdRIGHT,
        cdLEFT_DOWN,
        cdDOWN,
        cdRIGHT_DOWN,
        cdCOUNT,
    };

    int32_t m_nKind = 0;
    uint32_t m_dwFlags = 0;      // cfHORIZONTAL, cfVERTICAL
    uint32_t m_nAnimationId = 0; // window: the animation holding it; directional: the centre
    float m_fStartTime = 0.0f;   // window times, seconds
    float m_fCenterTime = 0.0f;
    float m_fStopTime = 0.0f;
    SControllerAxis m_Horizontal;
    SControllerAxis m_Vertical;
    uint32_t m_anDirectional[cdCOUNT] = {}; // 0 when absent
    std::vector<SAimCorrection> m_aCorrections;
};

// One tweening parameter of a tweening level.
struct STweenParameter
{
    int32_t m_nId = 0;
    CStr m_strFirstMesh;
    CStr m_strSecondMesh;
    std::vector<CStr> m_aBoneNames;
};

// One level of detail of a mesh set.
struct SLevelDescription
{
    CStr m_strMesh;
    float m_fDistance = 1e10f; // "MeshDistance"; 1e10 when the description gives none
    bool m_bTweening = false;
    CStr m_strBaseMesh; // tweening levels: the mesh the level is a private copy of
    std::vector<STweenParameter> m_aTweens;
};

struct SMeshSetDescription
{
    std::vector<SLevelDescription> m_aLevels;
    // What the unit code chooses a mesh set by (the template ignores them): health fraction, build
    // progress, body upgrade level and remaining resource fraction.
    float m_fRelativeHP = 1.0f;
    float m_fBuildingProgress = 1.0f;
    int32_t m_nBodyUpgrade = 0;
    float m_fResource = 1.0f;
    int32_t m_nDamageEffect = -1; // effect indices, -1 for none
    int32_t m_nMissileDamageEffect = -1;
};

struct SAnimationDescription
{
    enum : uint32_t
    {
        adEXTRA_VALUE = 2, // m_nExtra is given
    };
    uint32_t m_nId = 0;
    CStr m_strClip;         // geometry pack entry of the clip
    uint32_t m_dwFlags = 0; // bits 0 and 1 are copied to the template's slot
    int32_t m_nExtra = 0;
    // For the unit code; the template does not read them.
    uint32_t m_nCoupledId = 0;      // a vertical aiming animation: its horizontal partner,
    float m_fCouplingFactor = 0.0f; // and the time in the partner's clip where it aims straight
    bool m_bExclusive = false;
    bool m_bThrowTargeting = false; // the aiming animation of a throwing ("Throw") targeting
    bool m_bCatch = false;
    bool m_bSwallow = false;
    float m_fFrameTime = 0.0f; // catch and swallow: seconds into the clip
    int32_t m_nPredatorBone = 0;
    int32_t m_nPreyBone = 0;
};

// One variant of a model description: its own meshes, animations and aiming.
struct SModelVariant
{
    std::vector<SMeshSetDescription> m_aMeshSets;
    std::vector<SAnimationDescription> m_aAnimations;
    std::vector<SControllerDescription> m_aControllers;
    bool m_bBump = false;
    float m_fReflection = 0.0f;
    float m_fScale = 1.0f;
    int32_t m_nColor = -1; // packed colour of the variant, -1 when none is given
};

struct SModelDescription
{
    CStr m_strName;
    uint32_t m_dwAlphaFlags = 0; // bits 0 and 1 are copied to the template's flags
    std::vector<SModelVariant> m_aVariants;
    std::vector<SAnimationEvent> m_aEvents;

    // The position of the variant in m_aVariants, -1 when it is not one of them.
    int GetVariantIndex(const SModelVariant* pVariant) const
    {
        for (size_t i = 0; i < m_aVariants.size(); ++i)
            if (&m_aVariants[i] == pVariant)
                return int(i);
        return -1;
    }
};
