/*
 * Holds the settings and textures of an area's cloud layers. Names and numbers come from the area
 * file or from SetDefaults, neither of which loads a picture, so LoadTextures has to run
 * afterwards. Names from the file must pass IsSkyTextureName first; the built-in ones are used as
 * they are.
 */
#include "sky/CSkyClouds.h"

#include "core/CParamFile.h"
#include "core/Math.h"
#include "core/PlainName.h"
#include "sky/CSkyBuffers.h"

#include <strings.h>

namespace
{
// The area file's keys of one plane; plane 2's differ only in the digit.
struct SPlaneKeys
{
    const char* m_pszHeight;
    const char* m_pszTexture;
    const char* m_pszScale;
    const char* m_pszWindFactor;
};
constexpr SPlaneKeys PLANE_KEYS[CCloudLayers::PLANES] = {
    {"CloudsPlane1Height", "CloudsPlane1Texture", "CloudsPlane1Scale", "CloudsPlane1WindFactor"},
    {"CloudsPlane2Height", "CloudsPlane2Texture", "CloudsPlane2Scale", "CloudsPlane2WindFactor"},
};
constexpr const char* DEFAULT_FULL_SCREEN_TEXTURE = "Sky\\CloudsPlaneLow.tga";

// A name read for a texture: kept when the sky may load it, else emptied with a note.
bool ReadTextureName(const CParamFile& file, const char* pszKey, CStr& strName)
{
    // Read into a local first: a line without this key leaves strName as it was, while an empty or
    // refused name clears it.
    CStr strRead;
    if (!file.GetString(pszKey, strRead))
        return false;
    if (!strRead.IsEmpty() && !IsSkyTextureName(strRead))
    {
        DebugTrace("Cloud texture \"%s\" is not a picture of the sky folder: ignored\n", strRead.GetString());
        strRead.Empty();
    }
    strName = strRead;
    return true;
}
} // namespace

bool IsSkyTextureName(const CStr& strName)
{
    std::string_view name = strName.GetView();
    // The folder is taken off once, in any letter case: "sky/Clouds.tga" is checked as
    // "Clouds.tga". "Sky\" with nothing after it is too short to lose its prefix and is checked
    // whole.
    if (name.size() > 4 && strncasecmp(name.data(), "Sky", 3) == 0 && (name[3] == '\\' || name[3] == '/'))
        name.remove_prefix(4);
    return IsPlainName(name);
}

CCloudLayers::CCloudLayers()
    : m_strFullScreenTexture(DEFAULT_FULL_SCREEN_TEXTURE), m_pFullScreenTexture(nullptr)
{
}

CCloudLayers::~CCloudLayers()
{
    ReleaseTextures();
}

void CCloudLayers::ReadAreaParameters(const CParamFile& file)
{
    for (int i = 0; i < PLANES; ++i)
    {
        // All keys are tried on each call, so a value has to survive the calls whose line does not
        // name it.
        SCloudPlane& plane = m_aPlanes[i];
        file.GetFloat(PLANE_KEYS[i].m_pszHeight, plane.m_fHeight);
        ReadTextureName(file, PLANE_KEYS[i].m_pszTexture, plane.m_strTexture);
        file.GetFloat(PLANE_KEYS[i].m_pszScale, plane.m_fScale);
        file.GetFloat(PLANE_KEYS[i].m_pszWindFactor, plane.m_fWindFactor);
    }
    ReadTextureName(file, "CloudsFullScreenTexture", m_strFullScreenTexture);
}

void CCloudLayers::SetDefaults()
{
    SCloudPlane& high = m_aPlanes[0];
    high.m_fHeight = 100.0f;
    high.m_strTexture = "Sky\\CloudsPlane.tga";
    // One repeat is 1 / scale wide: 250 world units here and about 333 for the low layer, which
    // also drifts twice as fast.
    high.m_fScale = 0.004f;
    high.m_fWindFactor = 1.0f;
    SCloudPlane& low = m_aPlanes[1];
    low.m_fHeight = 0.0f;
    low.m_strTexture = "Sky\\CloudsPlaneLow.tga";
    low.m_fScale = 0.003f;
    low.m_fWindFactor = 2.0f;
}

void CCloudLayers::LoadTextures()
{
    // Gives back the references of an earlier load before the pointers are overwritten.
    ReleaseTextures();
    for (SCloudPlane& plane : m_aPlanes)
        plane.m_pTexture = LoadSkyTexture(plane.m_strTexture.GetString());
    m_pFullScreenTexture = LoadSkyTexture(m_strFullScreenTexture.GetString());
}

void CCloudLayers::ReleaseTextures()
{
    for (SCloudPlane& plane : m_aPlanes)
        ReleaseSkyTexture(&plane.m_pTexture);
    ReleaseSkyTexture(&m_pFullScreenTexture);
}
