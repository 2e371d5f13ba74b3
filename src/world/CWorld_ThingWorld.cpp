// The world's answers to its grids (IThingWorld): each passes the question to the part of the world
// that keeps the answer, and answers as absent while the world lacks that part.

#include "landscape/CLandscape.h"
#include "lights/CLightManager.h"
#include "morphs/BitmapMorphManager.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"

int CWorld::GetTerrainGridDepth(float fSize) const
{
    // No landscape gives depth 0 whatever fSize is, so a caller cannot tell a missing landscape
    // from a grid of depth 0 by this number alone.
    return m_pLandscape != nullptr ? m_pLandscape->GetGridDepth(fSize) : 0;
}

bool CWorld::TerrainToGrid(float fMinX, float fMinY, float fMaxX, float fMaxY, uint32_t& nX0, uint32_t& nY0,
                           uint32_t& nX1, uint32_t& nY1) const
{
    const CLandscape* pLandscape = m_pLandscape;
    // The four outputs are written only past this test. On false they keep what the caller had in
    // them, so the result must be checked before they are used.
    if (pLandscape == nullptr)
        return false;
    // The corners are converted one coordinate at a time: the minimum corner goes to nX0 and nY0,
    // the maximum corner to nX1 and nY1. The corners are not put in order here, so the caller
    // passes them already ordered.
    nX0 = pLandscape->WorldToGridX(fMinX);
    nY0 = pLandscape->WorldToGridY(fMinY);
    nX1 = pLandscape->WorldToGridX(fMaxX);
    nY1 = pLandscape->WorldToGridY(fMaxY);
    return true;
}

float CWorld::GetTerrainSize() const
{
    return m_pLandscape != nullptr ? m_pLandscape->GetMapSize() : 0.0f;
}

bool CWorld::IntersectTerrain(const CVector3& a, const CVector3& b, float& t, CVector3& vNormal) const
{
    // The test short-circuits: without a landscape the ray counts as a miss, and t and vNormal are
    // left untouched.
    return m_pLandscape != nullptr && m_pLandscape->IntersectRay(a, b, t, &vNormal);
}

void CWorld::EndTerrainPatches()
{
    if (m_pLandscape != nullptr)
        m_pLandscape->EndPatchDrawing();
}

void CWorld::DrawGroundMorphs()
{
    // Two links must hold, since the morph manager hangs off the landscape and may itself be null.
    // The landscape has to be tested first because the second test reads through it.
    if (m_pLandscape != nullptr && m_pLandscape->m_pBitmapMorphManager != nullptr)
        m_pLandscape->m_pBitmapMorphManager->DrawMorphs();
}

void CWorld::PrepareThingLighting()
{
    if (m_pLightManager != nullptr)
        m_pLightManager->PrepareThingLighting();
}

void CWorld::UpdateThingLighting(CThing* pThing)
{
    // Without a light manager the thing keeps whatever lighting it already had, as nothing here
    // resets it.
    if (m_pLightManager != nullptr)
        m_pLightManager->UpdateThingLighting(pThing);
}

void CWorld::CollectVisibleLights(float fMargin, CThingGrid* pGrid, const SPlane* pPlanes)
{
    // Without a light manager no collection happens, and GetVisibleLightCount answers 0 to match.
    if (m_pLightManager != nullptr)
        m_pLightManager->CollectVisibleLights(fMargin, pGrid, pPlanes);
}

void CWorld::SelectLightsForThing(CThing* pThing)
{
    if (m_pLightManager != nullptr)
        m_pLightManager->SelectLightsForThing(pThing);
}

void CWorld::ApplyThingLights(CThing* pThing)
{
    if (m_pLightManager != nullptr)
        m_pLightManager->ApplyThingLights(pThing);
}

void CWorld::EndLightFrame()
{
    if (m_pLightManager != nullptr)
        m_pLightManager->EndFrame();
}

int CWorld::GetLightCount() const
{
    return m_pLightManager != nullptr ? m_pLightManager->GetLightCount() : 0;
}

int CWorld::GetVisibleLightCount() const
{
    return m_pLightManager != nullptr ? m_pLightManager->GetVisibleLightCount() : 0;
}

int CWorld::GetSoundEmitterCount()
{
    // The host does the counting, but over the emitters this world holds. m_pSoundEmitters is
    // handed on untested, so a host must be ready for whatever the pointer is.
    return m_pHost != nullptr ? m_pHost->GetSoundEmitterCount(m_pSoundEmitters) : 0;
}

bool CWorld::GetView(SWorldView& view)
{
    // On false without a host, view has not been written.
    return m_pHost != nullptr && m_pHost->GetView(view);
}

void CWorld::QueueEntityModel(CThing* pEntity)
{
    if (m_pHost != nullptr)
        m_pHost->QueueEntityModel(pEntity);
}

void CWorld::DrawModelQueue()
{
    if (m_pHost != nullptr)
        m_pHost->DrawModelQueue();
}

void CWorld::DrawModelShadows()
{
    if (m_pHost != nullptr)
        m_pHost->DrawModelShadows();
}

void CWorld::PrintModelStatistics()
{
    if (m_pHost != nullptr)
        m_pHost->PrintModelStatistics();
}

bool CWorld::GetEntityTraits(CThing* pEntity, SEntityTraits& traits)
{
    // False without a host leaves traits as the caller set them up, so its fields mean nothing
    // unless the result is true.
    return m_pHost != nullptr && m_pHost->GetEntityTraits(pEntity, traits);
}

bool CWorld::GetMotionTraits(CThing* pEntity, SEntityTraits& traits)
{
    // Fills the same record as GetEntityTraits through a separate host query. The shot filters in
    // RayFilters.cpp use it for owner, AI, moving and author, so a caller should read no further
    // fields on the strength of this call.
    return m_pHost != nullptr && m_pHost->GetMotionTraits(pEntity, traits);
}

PFNRayHitTest CWorld::GetModelHitTest()
{
    // The answer may be null, so it has to be tested before it is called as a function.
    return m_pHost != nullptr ? m_pHost->GetModelHitTest() : nullptr;
}

void CWorld::DrawDebugText(int nX, int nY, uint32_t dwColor, const char* pszText)
{
    if (m_pHost != nullptr)
        m_pHost->DrawDebugText(nX, nY, dwColor, pszText);
}

void CWorld::BeginDebugDraw()
{
    if (m_pHost != nullptr)
        m_pHost->BeginDebugDraw();
}

void CWorld::EndDebugDraw()
{
    if (m_pHost != nullptr)
        m_pHost->EndDebugDraw();
}

void CWorld::DrawDebugLine(const CVector3& a, const CVector3& b, uint32_t dwColor)
{
    if (m_pHost != nullptr)
        m_pHost->DrawDebugLine(a, b, dwColor);
}

void CWorld::DrawDebugQuad(const CVector3& a, const CVector3& b, const CVector3& c, const CVector3& d,
                           uint32_t dwColor)
{
    if (m_pHost != nullptr)
        m_pHost->DrawDebugQuad(a, b, c, d, dwColor);
}

void CWorld::DrawDebugOrientedBox(const CVector3& vCentre, const CVector3& vAxisA, const CVector3& vAxisB,
                                  const CVector3& vExtents, uint32_t dwColor)
{
    if (m_pHost != nullptr)
        m_pHost->DrawDebugOrientedBox(vCentre, vAxisA, vAxisB, vExtents, dwColor);
}
