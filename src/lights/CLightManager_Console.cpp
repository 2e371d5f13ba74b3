/*
 * Ties the light manager to the console: two switches bound to its drawing flags, and two commands
 * that hang a test light over the ground the camera looks at or remove the test lights again. The
 * commands arrive in static callbacks, which turn the registered context back into the manager.
 * The test lights share one halo description, made with the first light and dropped when they are
 * cleared.
 */
#include "core/CConsole.h"
#include "core/CoreServices.h"
#include "landscape/CLandscape.h"
#include "lights/CLightManager.h"
#include "lights/CLightSource.h"
#include "lights/CTestLight.h"
#include "render/D3DWrapper.h"
#include "sky/CSkyBuffers.h"

#include <iterator>

namespace
{
// UnregisterConsoleEntries works from these two lists, so a name added in RegisterConsoleEntries
// has to be listed here as well or its entry stays behind.
const char* const CONSOLE_VARIABLES[] = {"DrawLightSources", "DrawLightSpots"};
const char* const CONSOLE_COMMANDS[] = {"TestLight", "TestLightClear"};

// How far the camera's look is followed to the ground, and how high the light hangs over it.
constexpr float TEST_LIGHT_REACH = 3000.0f;
constexpr float TEST_LIGHT_HEIGHT = 3.0f;
constexpr float TEST_LIGHT_RANGE = 20.0f;
const CVector3 TEST_LIGHT_COLOR(1.0f, 0.6f, 0.25f);

CConsole* Console()
{
    return g_pConsole;
}
} // namespace

void CLightManager::RemoveConsoleEntries(const char* const* apszNames, int nNames, const void* pOwner,
                                         const void* pBound1, const void* pBound2)
{
    CConsole* pConsole = Console();
    if (pConsole == nullptr)
        return;
    // Only the entries that point here: another owner may have registered the names first.
    for (int i = 0; i < nNames; ++i)
    {
        const SConsoleEntry* pEntry = pConsole->FindEntry(apszNames[i]);
        if (pEntry != nullptr &&
            (pEntry->m_pCallbackContext == pOwner ||
             (pEntry->m_pBound != nullptr && (pEntry->m_pBound == pBound1 || pEntry->m_pBound == pBound2))))
            pConsole->RemoveEntry(apszNames[i]);
    }
}

void CLightManager::RegisterConsoleEntries()
{
    CConsole* pConsole = Console();
    if (pConsole == nullptr)
        return;
    pConsole->AddVariable(CONSOLE_BOOL, "DrawLightSources", &m_bDrawLightSources, false, nullptr, nullptr,
                          false);
    pConsole->AddVariable(CONSOLE_BOOL, "DrawLightSpots", &m_bDrawLightSpots, false, nullptr, nullptr, false);
    pConsole->AddCommand("TestLight", OnTestLight, this, false);
    pConsole->AddCommand("TestLightClear", OnTestLightClear, this, false);
}

void CLightManager::UnregisterConsoleEntries()
{
    RemoveConsoleEntries(CONSOLE_VARIABLES, static_cast<int>(std::size(CONSOLE_VARIABLES)), nullptr,
                         &m_bDrawLightSources, &m_bDrawLightSpots);
    // Commands are bound to no field; the context they were added with, this manager, identifies
    // them.
    RemoveConsoleEntries(CONSOLE_COMMANDS, static_cast<int>(std::size(CONSOLE_COMMANDS)), this, nullptr,
                         nullptr);
}

// The returned light stays owned by m_apTestLights and dies in ClearTestLights: a caller must
// neither delete it nor keep the pointer past that.
CTestLight* CLightManager::PlaceTestLight(const CVector3& vPosition)
{
    if (m_pTestLightDesc == nullptr)
    {
        // Built for the first light only; later ones reuse it with the textures already loaded.
        m_pTestLightDesc = std::make_unique<SHaloDesc>();
        SHaloDesc& desc = *m_pTestLightDesc;
        desc.m_strGlowTexture = "FX\\Halo\\HaloSun.tga";
        desc.m_pGlowTexture = LoadSkyTexture(desc.m_strGlowTexture.GetString());
        desc.m_fGlowSize = 4.0f;
        desc.m_fD1 = 400.0f;
        desc.m_fD2 = 200.0f;
        desc.m_fD3 = 80.0f;
        desc.m_aFlares.resize(2);
        desc.m_aFlares[0].m_fPosition = 0.5f;
        desc.m_aFlares[0].m_fSize = 0.05f;
        desc.m_aFlares[0].m_fBrightness = 0.5f;
        desc.m_aFlares[1].m_fPosition = -0.3f;
        desc.m_aFlares[1].m_fSize = 0.1f;
        desc.m_aFlares[1].m_fBrightness = 0.3f;
        for (SLensFlare& flare : desc.m_aFlares)
        {
            flare.m_strTexture = "FX\\Halo\\LensFlare.tga";
            flare.m_pTexture = LoadSkyTexture(flare.m_strTexture.GetString());
        }
    }
    m_apTestLights.push_back(std::make_unique<CTestLight>(this, m_pHalo, m_pTestLightDesc.get()));
    CTestLight* pLight = m_apTestLights.back().get();
    pLight->Place(vPosition, TEST_LIGHT_COLOR, TEST_LIGHT_RANGE, 1.0f);
    return pLight;
}

void CLightManager::ClearTestLights()
{
    // The lights go first, because each was constructed with a raw pointer to the description that
    // is dropped below.
    m_apTestLights.clear();
    if (m_pTestLightDesc != nullptr)
        ReleaseSkyTexture(&m_pTestLightDesc->m_pGlowTexture);
    m_pTestLightDesc.reset();
}

void CLightManager::OnTestLight(void*, void* pContext)
{
    auto* pThis = static_cast<CLightManager*>(pContext);
    D3DWrapper* pWrapper = GetSkyWrapper();
    if (pWrapper == nullptr || pThis->m_pLandscape == nullptr)
        return;
    const CVector3& vFrom = pWrapper->m_vCameraPos;
    // The hit comes back as a fraction t of this segment. With a forward vector of length 1, t =
    // 0.01 is a hit 30 units from the camera, and the light then hangs 3 units above that point.
    const CVector3 vTo = vFrom + pWrapper->m_vForward * TEST_LIGHT_REACH;
    float t = 1.0f;
    if (!pThis->m_pLandscape->IntersectRay(vFrom, vTo, t, nullptr))
        return; // the camera does not look at the ground
    CVector3 vAt = vFrom + (vTo - vFrom) * t;
    vAt.z += TEST_LIGHT_HEIGHT;
    pThis->PlaceTestLight(vAt);
}

void CLightManager::OnTestLightClear(void*, void* pContext)
{
    static_cast<CLightManager*>(pContext)->ClearTestLights();
}
