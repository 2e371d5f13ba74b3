/*
 * Holds the values common to the effect components and moves them between the text of a parameter
 * file and the form used at run time. Load sees one line at a time and picks out the keys it
 * knows, so a number whose key never appears keeps its value from SetDefaults. Prepare turns the
 * tilt angles into sines and cosines and LoadTexture turns the texture name into a held reference,
 * so both have to wait for the last line.
 */
#include "effects/CFireComponentSetting.h"

#include "core/CParamFile.h"
#include "platform/d3d9/D3D9.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"

#include <cmath>

namespace
{
constexpr float DEGREES_TO_RADIANS = 0.017453292f;
// Below this a tilt is no tilt.
constexpr float LEAST_TILT = 0.0001f;

// Indexed by EFireComponentType, so the order must follow the enum; slot 0 is null because the
// base type has no section.
constexpr const char* SECTION_KEYS[fctCOUNT] = {nullptr,      "System", "Lightning",     "AirTrail",
                                                "Sound",      "Object", "ScorchedEarth", "Light",
                                                "Terramorph", "Damage"};
} // namespace

const char* GetFireSectionKey(int nType)
{
    return nType > fctNONE && nType < fctCOUNT ? SECTION_KEYS[nType] : nullptr;
}

uint32_t MakeBlendCode(const char* pText)
{
    // Built byte by byte, so the code does not depend on the machine's byte order.
    uint32_t dwCode = 0;
    // The cast to uint8_t keeps a character above 0x7F from sign-extending over the higher bytes.
    // "Lig" gives 0x0067694C, the missing fourth byte staying zero.
    for (int i = 0; i < 4 && pText != nullptr && pText[i] != '\0'; ++i)
        dwCode |= static_cast<uint32_t>(static_cast<uint8_t>(pText[i])) << (8 * i);
    return dwCode;
}

CFireComponentSetting::CFireComponentSetting()
    : m_fLifeTime(10.0f), m_fStartHeight(0.1f), m_fDelay(0.0f), m_nVerticalNormal(0), m_fNormalTiltX(0.0f),
      m_fNormalTiltY(0.0f), m_pTexture(nullptr), m_dwBlending(0), m_bTilted(false), m_fSinTiltX(0.0f),
      m_fCosTiltX(1.0f), m_fSinTiltY(0.0f), m_fCosTiltY(1.0f)
{
}

CFireComponentSetting::~CFireComponentSetting()
{
    // The derived part is already destroyed here, so this runs the base version even when a
    // derived class overrides it.
    ReleaseTexture();
}

void CFireComponentSetting::SetDefaults()
{
    m_fLifeTime = 10.0f;
    m_fStartHeight = 0.1f;
    m_fDelay = 0.0f;
    m_nVerticalNormal = 0;
    m_fNormalTiltX = 0.0f;
    m_fNormalTiltY = 0.0f;
    m_bTilted = false;
    ReleaseTexture();
}

void CFireComponentSetting::Load(const CParamFile& file)
{
    file.GetFloat("LifeTime", m_fLifeTime);
    file.GetFloat("StartHeight", m_fStartHeight);
    file.GetFloat("Delay", m_fDelay);
    int32_t nNormal = 0;
    // A number outside 0 to 2 is dropped and the earlier value stays.
    if (file.GetInt("VerticalNormal", nNormal) && nNormal >= 0 && nNormal <= 2)
        m_nVerticalNormal = nNormal;
    file.GetFloat("NormalTiltX", m_fNormalTiltX);
    file.GetFloat("NormalTiltY", m_fNormalTiltY);
    file.GetString("Texture", m_strTexture);
    if (file.IsKey("Blending"))
        m_dwBlending = MakeBlendCode(file.GetValue());
}

bool CFireComponentSetting::Save(CParamFile& file) const
{
    const char* pKey = GetSectionKey();
    if (pKey == nullptr)
        return false;
    // The fifth byte stays zero and ends the text; a code made from fewer characters ends sooner
    // and is written back at its own length.
    char szBlending[5] = {};
    for (int i = 0; i < 4; ++i)
        szBlending[i] = static_cast<char>((m_dwBlending >> (8 * i)) & 0xFF);
    return file.WriteString(pKey, m_strName) && file.WriteFloat("LifeTime", m_fLifeTime) &&
           file.WriteFloat("StartHeight", m_fStartHeight) && file.WriteFloat("Delay", m_fDelay) &&
           file.WriteInt("VerticalNormal", m_nVerticalNormal) &&
           file.WriteFloat("NormalTiltX", m_fNormalTiltX) && file.WriteFloat("NormalTiltY", m_fNormalTiltY) &&
           file.WriteString("Texture", m_strTexture) && file.WriteText("Blending", szBlending);
}

void CFireComponentSetting::LoadTexture()
{
    ReleaseTexture();
    if (m_strTexture.IsEmpty() || g_pD3DWrapper == nullptr)
        return;
    CStr strPath("FX\\");
    strPath += m_strTexture;
    m_pTexture = g_pD3DWrapper->LoadTexture(strPath.GetString());
}

void CFireComponentSetting::ReleaseTexture()
{
    if (m_pTexture != nullptr)
        m_pTexture->Release();
    // With the pointer null a repeated call does nothing, and LoadTexture can return early without
    // leaving a released texture behind.
    m_pTexture = nullptr;
}

void CFireComponentSetting::Prepare(const char*)
{
    // Either angle reaching the limit, with either sign, sets the flag. The sines and cosines are
    // computed regardless, so they always match the angles.
    m_bTilted = std::fabs(m_fNormalTiltX) >= LEAST_TILT || std::fabs(m_fNormalTiltY) >= LEAST_TILT;
    m_fSinTiltX = std::sin(m_fNormalTiltX * DEGREES_TO_RADIANS);
    m_fCosTiltX = std::cos(m_fNormalTiltX * DEGREES_TO_RADIANS);
    m_fSinTiltY = std::sin(m_fNormalTiltY * DEGREES_TO_RADIANS);
    m_fCosTiltY = std::cos(m_fNormalTiltY * DEGREES_TO_RADIANS);
}
