#include "app/CAppCameraHost.h"

#include "app/CApp.h"
#include "control/CCamera.h"
#include "core/Math.h"
#include "hud/COverhead.h"
#include "script/CArea.h"
#include "script/CGlobalWorld.h"
#include "script/CMissionScriptManager.h"

#include <cmath>

namespace
{
CMissionScriptManager* Scripts()
{
    return g_pApp != nullptr ? g_pApp->m_pMissionScriptManager : nullptr;
}

const COverhead* Overhead()
{
    return g_pApp != nullptr ? g_pApp->m_pOverhead : nullptr;
}

class CAppCameraHost final : public ICameraHost
{
public:
    void OnCameraRotated() override
    {
        if (CMissionScriptManager* pScripts = Scripts())
            pScripts->OnCameraRotated();
    }
    void OnCameraShifted() override
    {
        if (CMissionScriptManager* pScripts = Scripts())
            pScripts->OnCameraShifted();
    }
    void OnCameraZoomed() override
    {
        if (CMissionScriptManager* pScripts = Scripts())
            pScripts->OnCameraZoomed();
    }

    // The current area's map rotation (whole degrees in its file) and eye height limits; an area
    // file that names none gives rotation 0 and no limits. A limit that is not a number (a
    // hand-edited file) counts as none, so the eye never takes a NaN height from it.
    bool GetAreaLimits(float& fMapRotation, float& fMinHeight, float& fMaxHeight) override
    {
        const CGlobalWorld* pGlobalWorld = g_pApp != nullptr ? g_pApp->m_pGlobalWorld : nullptr;
        if (pGlobalWorld == nullptr || pGlobalWorld->m_pCurrentArea == nullptr)
            return false;
        const CArea& area = *pGlobalWorld->m_pCurrentArea;
        fMapRotation = static_cast<float>(area.m_nMapRotated) * 0.017453292f;
        const float fMin = area.GetMinCameraHeight();
        const float fMax = area.GetMaxCameraHeight();
        fMinHeight = std::isfinite(fMin) ? fMin : -1e20f;
        fMaxHeight = std::isfinite(fMax) ? fMax : 1e20f;
        return true;
    }
};

// The free eye keeps over ground the minimap shows in colour (what the player's units see), on the
// minimap's own turned grid. Without the area's pictures, or before the units see anything, the
// whole map counts as seen: the player can always look round.
class CAppCameraMinimap final : public ICameraMinimap
{
public:
    bool WorldToMinimap(float fX, float fY, float& fMapX, float& fMapY) override
    {
        const COverhead* pOverhead = Overhead();
        return pOverhead != nullptr && pOverhead->IsMapLoaded() && pOverhead->IsAnythingRevealed() &&
               pOverhead->WorldToMinimap(CVector3(fX, fY, 0.0f), fMapX, fMapY);
    }
    bool MinimapToWorld(float fMapX, float fMapY, float& fX, float& fY) override
    {
        const COverhead* pOverhead = Overhead();
        return pOverhead != nullptr && pOverhead->MinimapToWorld(fMapX, fMapY, fX, fY);
    }
    bool IsRevealed(int32_t nX, int32_t nY) override
    {
        const COverhead* pOverhead = Overhead();
        return pOverhead == nullptr || !pOverhead->IsMapLoaded() || pOverhead->IsRevealedPixel(nX, nY);
    }
    // Without a loaded map there is no mask, and IsRevealed counts every pixel as revealed.
    const uint8_t* GetRevealMask() override
    {
        const COverhead* pOverhead = Overhead();
        return pOverhead == nullptr || !pOverhead->IsMapLoaded() ? nullptr
                                                                 : pOverhead->GetRevealedColourMask();
    }
};

CAppCameraHost s_CameraHost;
CAppCameraMinimap s_CameraMinimap;
} // namespace

void InstallCameraHost()
{
    g_pCameraHost = &s_CameraHost;
    g_pCameraMinimap = &s_CameraMinimap;
}
