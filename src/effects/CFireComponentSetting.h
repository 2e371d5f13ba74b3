#pragma once

// The settings of one component of an effect definition (one section of a ".fir" file). Every
// component type derives its settings from this class; the definition (CFireSetting) owns them in
// file order, and that order is the component index running effects use.
//
// Reading: the definition opens a component at its section line, calls SetDefaults, then offers
// it every following line through Load until the next section line; after the whole file it calls
// LoadTexture and Prepare once. Keys a class does not know are ignored.

#include "core/CStr.h"

#include <cstdint>

class CParamFile;
class IDirect3DTexture9;

// The section kinds of an effect file; the value is the type code GetType answers.
enum EFireComponentType : uint16_t
{
    fctNONE = 0, // the base class only
    fctSYSTEM = 1,
    fctLIGHTNING = 2,
    fctAIRTRAIL = 3,
    fctSOUND = 4,
    fctOBJECT = 5,
    fctSCORCHEDEARTH = 6,
    fctLIGHT = 7,
    fctTERRAMORPH = 8,
    fctDAMAGE = 9,
    fctCOUNT = 10,
};

// The section key of a type code ("System", "Lightning", ...); null for fctNONE and unknown codes.
const char* GetFireSectionKey(int nType);

// A blend code packs the first four characters of a "Blending" value, the first character in the
// lowest byte; missing characters are zero, so a shorter value matches none of the known codes.
uint32_t MakeBlendCode(const char* pText);

class CFireComponentSetting
{
public:
    CFireComponentSetting();
    virtual ~CFireComponentSetting();
    CFireComponentSetting(const CFireComponentSetting&) = delete;
    CFireComponentSetting& operator=(const CFireComponentSetting&) = delete;

    virtual uint16_t GetType() const { return fctNONE; }
    // The type's defaults; a derived class calls the base first. The base leaves the blend code
    // to the derived class.
    virtual void SetDefaults();
    // Takes the current line's key when it is one of the class's keys.
    virtual void Load(const CParamFile& file);
    // Writes the section line and every key in the reader's syntax; a "MAX" key only when it
    // differs from its partner. False when a write failed.
    virtual bool Save(CParamFile& file) const;
    // Loads "FX\" + m_strTexture through the graphics wrapper (none for an empty name or when
    // there is no wrapper); the old texture is released first.
    virtual void LoadTexture();
    virtual void ReleaseTexture();
    // Clamps and derives values once the whole file is read.
    virtual void Prepare(const char* pFileName);

    CStr m_strName; // the section line's value
    float m_fLifeTime;
    float m_fStartHeight;
    float m_fDelay;
    int32_t m_nVerticalNormal; // 0 the given direction, 1 straight up, 2 the landscape normal
    float m_fNormalTiltX;      // degrees
    float m_fNormalTiltY;      // degrees
    CStr m_strTexture;
    IDirect3DTexture9* m_pTexture; // one reference held; null until loaded
    uint32_t m_dwBlending;
    bool m_bTilted;
    float m_fSinTiltX;
    float m_fCosTiltX;
    float m_fSinTiltY;
    float m_fCosTiltY;

protected:
    // The section key written by Save.
    const char* GetSectionKey() const { return GetFireSectionKey(GetType()); }
};
