// Things follow a height change of the terrain: before the change the things over the rectangle
// are captured with where they stand, after it they are put back on the new ground. Also the
// ground-or-water height and the loaded world's consistency check.

#include "landscape/CLandscape.h"
#include "lights/CLightManager.h"
#include "morphs/CHeightMorph.h"
#include "morphs/MorphManager.h"
#include "things/CThing.h"
#include "things/CThingGrid.h"
#include "things/CThingQuery.h"
#include "things/CUpdateManager.h"
#include "water/CNeptune.h"
#include "world/CThingPlacement.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

namespace
{
enum class ECaptured
{
    MORPH,
    FIRE,
    ENTITY,
};

struct SCapturedThing
{
    // The reference is taken at capture and given back once by FollowLandscapeMorph, on every
    // path.
    CThing* m_pThing; // counted
    ECaptured m_eKind;
    // Filled by kind: a morph leaves it at its default, a fire sets only X and Y, an entity sets
    // all of it.
    CThingPlacement m_Placement;
    float m_fGround; // the ground height at the placement's X and Y before the change
};

// Between the two halves of one height change only; empty otherwise.
std::vector<SCapturedThing> g_aCaptured;
// Set by the capture and cleared by the follow-up, so the two must be called in pairs; the
// capture's assertion checks this.
bool g_bCapturing = false;

// Unit classes that stand on the ground itself: buildings, walls, gates and fixed artillery. Every
// other unit keeps its altitude above the ground.
bool StandsOnGround(int32_t nUnitClass)
{
    // Both ends of each range count: 3 and 20 stand on the ground, while 2 and 21 keep their
    // altitude.
    return nUnitClass == 0 || (nUnitClass >= 3 && nUnitClass <= 20) || nUnitClass == 26 ||
           (nUnitClass >= 32 && nUnitClass <= 36);
}

bool StrictlyInside(float fX, float fY, const CVector3& vMin, const CVector3& vMax)
{
    // A point exactly on an edge is outside.
    return fX > vMin.x && fX < vMax.x && fY > vMin.y && fY < vMax.y;
}
} // namespace

// Queries the main grid for the rectangle, narrows the result by rules for each kind, and stores
// each thing left with its placement and old ground height. It must run before the heights change,
// as the old ground cannot be read afterwards.
void CWorld::CaptureThingsInRect(const CVector3& vMin, const CVector3& vMax)
{
    assert(!g_bCapturing && "terrain changes do not nest");
    // Set before the early return, so that a capture that gathers nothing still pairs with its
    // follow-up.
    g_bCapturing = true;
    if (m_pThingGrid == nullptr || m_pLandscape == nullptr)
        return;
    SBoundingBox box;
    // The box is practically unbounded in height, so only X and Y select things.
    box.m_vMin = CVector3(vMin.x, vMin.y, -1e10f);
    box.m_vMax = CVector3(vMax.x, vMax.y, 1e10f);
    CThingQuery query(box, m_pThingGrid);
    while (CThing* pThing = query.Next(0xFFFFFFFFu))
    {
        SCapturedThing captured{pThing, ECaptured::MORPH, CThingPlacement(), 0.0f};
        if (pThing->HasAnyClassBit(cbBITMAP_MORPH))
        {
            const CVector3& p = pThing->m_vPosition;
            const CVector3& e = pThing->m_vExtents;
            // Both corners must lie inside. With a rectangle from 0 to 10 in X, a morph at 8 with
            // extent 3 reaches 11 and is left out.
            if (!StrictlyInside(p.x - e.x, p.y - e.y, vMin, vMax) ||
                !StrictlyInside(p.x + e.x, p.y + e.y, vMin, vMax))
                continue;
        }
        else if (pThing->HasAnyClassBit(cbFIRE))
        {
            if (pThing->m_pParent != nullptr ||
                !StrictlyInside(pThing->m_vPosition.x, pThing->m_vPosition.y, vMin, vMax))
                continue;
            captured.m_eKind = ECaptured::FIRE;
            captured.m_Placement.m_fX = pThing->m_vPosition.x;
            captured.m_Placement.m_fY = pThing->m_vPosition.y;
        }
        else if (pThing->HasAnyClassBit(cbENTITY) && !pThing->HasAnyClassBit(cbMISSILE))
        {
            SEntityTraits traits;
            // Entities with a parent or an active AI task are not captured. The task is tested
            // again after the change, since it may start in between.
            if (pThing->m_pParent != nullptr || !m_pHost->GetEntityTraits(pThing, traits) ||
                (traits.m_bHasAI && traits.m_bAITaskActive))
                continue;
            captured.m_eKind = ECaptured::ENTITY;
            // A town's buildings would keep the placement stored with the town; no town keeps one
            // yet, so every entity's comes from where it stands.
            captured.m_Placement.FromEntity(*this, pThing);
            // The placement's own point decides, not the thing's extents, so a large building at
            // the edge is captured only if that point is inside.
            if (!StrictlyInside(captured.m_Placement.m_fX, captured.m_Placement.m_fY, vMin, vMax))
                continue;
        }
        else
            continue;
        // A morph needs no old height: its box is measured afresh from the new ground.
        if (captured.m_eKind != ECaptured::MORPH)
            captured.m_fGround =
                m_pLandscape->GetHeight(CVector3(captured.m_Placement.m_fX, captured.m_Placement.m_fY, 0.0f));
        // Keeps the object in memory until the follow-up, even if it is removed from the world
        // meanwhile.
        pThing->AddRef();
        g_aCaptured.push_back(captured);
    }
}

// Second half of a height change, run on the new heights: puts each captured thing back by its
// kind, optionally hands entities to the morph and damages them, then drops the references. Both
// pDamage and pMorph may be null.
void CWorld::FollowLandscapeMorph(const CVector3& vMin, const CVector3& vMax, const SMorphDamage* pDamage,
                                  float fAmplitude, CHeightMorph* pMorph)
{
    g_bCapturing = false;
    std::vector<SCapturedThing> aCaptured;
    // Swapping empties the shared list before any thing is touched, so nothing reached from the
    // loop can add to the list being walked.
    aCaptured.swap(g_aCaptured);
    if (m_pLandscape == nullptr)
    {
        // Nothing can be placed without terrain, but the references must still be given back.
        for (SCapturedThing& captured : aCaptured)
            captured.m_pThing->Release();
        return;
    }
    // The light spots over the changed ground were computed for the old heights.
    if (m_pLightManager != nullptr)
        m_pLightManager->InvalidateSpotsInRect(vMin, vMax);
    CVector3 vCentre((vMin.x + vMax.x) * 0.5f, (vMin.y + vMax.y) * 0.5f, 0.0f);
    vCentre.z = m_pLandscape->GetHeight(vCentre);
    // Damage per unit of height change: an amount of 50 over an amplitude of 10 gives 5, so ground
    // that moved by 2 costs 10. A zero or negative amplitude gives no damage and avoids the
    // division.
    const float fFactor = pDamage != nullptr && fAmplitude > 0.0f ? pDamage->m_fAmount / fAmplitude : 0.0f;
    CThingGrid* pMain = m_pThingGrid;

    for (SCapturedThing& captured : aCaptured)
    {
        CThing* pThing = captured.m_pThing;
        // Things removed since the capture skip straight to the release.
        if (!pThing->IsRemoved() && pMain != nullptr)
        {
            const CVector3 vGroundPoint(captured.m_Placement.m_fX, captured.m_Placement.m_fY, 0.0f);
            switch (captured.m_eKind)
            {
            case ECaptured::MORPH:
            {
                const CVector3& p = pThing->m_vPosition;
                const CVector3& e = pThing->m_vExtents;
                float fLow = 0.0f, fHigh = 0.0f;
                m_pLandscape->GetHeightRange(CVector3(p.x - e.x, p.y - e.y, 0.0f),
                                             CVector3(p.x + e.x, p.y + e.y, 0.0f), true, fLow, fHigh);
                // Level ground would give a box of no height; this leaves a half-height of 0.005.
                // Otherwise a range from 4 to 10 gives centre 7 and half-height 3.
                if (fLow == fHigh)
                    fHigh += 0.01f;
                const CVector3 vPosition(p.x, p.y, (fLow + fHigh) * 0.5f);
                const CVector3 vExtents(e.x, e.y, (fHigh - fLow) * 0.5f);
                pMain->MoveThing(pThing, &vPosition, nullptr, &vExtents);
                break;
            }
            case ECaptured::FIRE:
            {
                // Fires rise and sink with the ground under them.
                CVector3 vPosition = pThing->m_vPosition;
                // Adds the ground's change: if it sank from 5 to 3, a fire at 6 moves to 4.
                vPosition.z += m_pLandscape->GetHeight(vGroundPoint) - captured.m_fGround;
                pMain->MoveThing(pThing, &vPosition, nullptr, nullptr);
                break;
            }
            case ECaptured::ENTITY:
            {
                SEntityTraits traits;
                // An entity whose AI took up a task meanwhile goes its own way.
                if (!m_pHost->GetEntityTraits(pThing, traits) || (traits.m_bHasAI && traits.m_bAITaskActive))
                    break;
                // An entity already waiting is not queued a second time.
                if (traits.m_bInAIMap && !traits.m_bQueuedForAIMap)
                {
                    m_pHost->SetEntityFlags(pThing, AI_MAP_QUEUED_FLAG);
                    QueueForAIMap(pThing);
                }
                if (pMorph != nullptr)
                    pMorph->AddThing(pThing);
                CThingPlacement placement = captured.m_Placement;
                // Altitude zero sets these on the new ground; other units keep the altitude
                // captured before the change.
                if (StandsOnGround(traits.m_nUnitClass))
                    placement.m_fAlt = 0.0f;
                placement.Apply(*this, pThing);
                if (pDamage == nullptr)
                    break;
                // The absolute difference makes rising and sinking ground hurt alike. It is
                // measured at the captured point, where the old height was read.
                const float fDamage =
                    std::fabs(m_pLandscape->GetHeight(vGroundPoint) - captured.m_fGround) * fFactor;
                if (fDamage > 0.0f)
                {
                    CThing* pAuthor = pDamage->m_pAuthor;
                    // A removed author is not passed on, but the damage is still dealt.
                    if (pAuthor != nullptr && pAuthor->IsRemoved())
                        pAuthor = nullptr;
                    m_pHost->DamageEntity(pThing, fDamage, pAuthor, pDamage->m_nKind, pDamage->m_fValue,
                                          vCentre);
                }
                break;
            }
            }
        }
        pThing->Release();
    }
}

// The higher of ground and water: ground at 12 under water at 15 gives 15. Without a landscape the
// ground counts as 0.
float CWorld::SurfaceHeightAt(const CVector3& vPosition) const
{
    const float fGround = m_pLandscape != nullptr ? m_pLandscape->GetHeight(vPosition) : 0.0f;
    const float fWater =
        m_pNeptune != nullptr ? m_pNeptune->GetWaterLevel(vPosition.x, vPosition.y) : NO_WATER_LEVEL;
    return fGround > fWater ? fGround : fWater;
}

// Stops at the first check that fails. A container that does not exist passes, so a world without
// any of them is valid.
bool CWorld::Validate()
{
    if (m_pUpdateManager != nullptr && !m_pUpdateManager->CheckCount())
        return false;
    int32_t nKey = 0;
    for (CThingGrid* const* ppGrid = m_PlayerGrids.First(&nKey); ppGrid != nullptr;
         ppGrid = m_PlayerGrids.Next(&nKey))
        if (!(*ppGrid)->CheckCounters())
            return false;
    if (m_pMobileGrid != nullptr && !m_pMobileGrid->CheckCounters())
        return false;
    if (m_pLandscape != nullptr && m_pLandscape->m_pMorphManager != nullptr &&
        !m_pLandscape->m_pMorphManager->CheckLoadedThings())
        return false;
    return m_pThingGrid == nullptr || m_pThingGrid->CheckCounters();
}
