// Building placement: the preview under the cursor with its pulse and tint, what stands in its way,
// the ring under it, its heading and entrance markers, turning it with the mouse; the rally point
// markers of a selected building; the client's BuildBuilding command.

#include "control/CAIInputManager.h"

#include "control/CommandInputHost.h"
#include "core/CMatrix4.h"
#include "core/Random.h"
#include "core/SBoundingBox.h"
#include "effects/CFire.h"
#include "effects/CFireManager.h"
#include "effects/CFireSettings.h"
#include "landscape/CLandscape.h"
#include "navigation/CAIMap.h"
#include "players/CAIRivalManager.h"
#include "players/CGeneralProxy.h"
#include "players/CommandRunner.h"
#include "render/CModel.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "things/CThingGrid.h"
#include "things/CThingQuery.h"
#include "things/WorldLinks.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/EntitySpawn.h"
#include "units/SNavPoint.h"
#include "units/SUnitDescription.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cmath>

namespace
{
// FollowCursor picks between the first two by the ground test alone; the third is drawn around
// each obstacle by UpdateObstacleMarkers.
constexpr const char* PLACE_GOOD = "System\\BuildingPlaceGood.fir";
constexpr const char* PLACE_BAD = "System\\BuildingPlaceBad.fir";
constexpr const char* OBSTACLE_PLACE = "System\\BuildingObstaclePlace.fir";
constexpr const char* DIRECTION_MARKER = "WallDirectionMarker";
constexpr const char* RALLY_MARKER = "RallyPointMarker";
// The preview's opacity swings between these; an invalid place makes it swing three times as fast.
constexpr float PULSE_LOW = 0.3f, PULSE_HIGH = 0.6f;
constexpr double PULSE_INVALID_RATE = 3.0;
// A move of the mouse across the whole screen turns a held building by this many radians.
constexpr float TURN_PER_SCREEN = 20.0f;
// Entrance markers stand this far out along their attachment's first axis, this high above ground.
constexpr float WALK_MARKER_REACH = 2.0f;
constexpr float WALK_MARKER_LIFT = 1.0f;
// A rally point is good where a disc this wide is free and a passage this wide leads to it.
constexpr float RALLY_CLEARANCE = 1.0f;
constexpr float TWO_PI = 6.2831853f;
// Units are looked for this much beyond the building's radius (more than any unit's half width).
constexpr float FOOTPRINT_MARGIN = 10.0f;

// PostBuildBuilding stops copying builders at the message's maximum, so a larger limit on the
// input side would silently drop the surplus ones.
static_assert(CAIInputManager::MAX_BUILDERS_SENT == BUILD_COMMAND_MAX_WORKERS,
              "the command input sends no more builders than the message holds");

const CVector3 WHITE(1.0f, 1.0f, 1.0f);
const CVector3 RED(1.0f, 0.0f, 0.0f);
const CVector3 ORANGE(1.0f, 0.4f, 0.0f);
// Direction and up vector handed to every ring of the preview, which lays them all out the same
// way whatever the building's heading.
const CVector3 X_AXIS(1.0f, 0.0f, 0.0f);
const CVector3 Z_AXIS(0.0f, 0.0f, 1.0f);

CWorld* World()
{
    return g_pWorld;
}

CAIRivalManager* Rivals()
{
    CWorld* pWorld = World();
    return pWorld != nullptr ? pWorld->m_pAIRivalManager : nullptr;
}

CUnitDescriptionManager* UnitTable()
{
    return g_GameTables.m_pUnitDescriptions;
}

// Falls back to height 0 without a world or a landscape, so callers use the result without a test
// of their own.
float GroundHeight(float x, float y)
{
    const CWorld* pWorld = World();
    return pWorld != nullptr && pWorld->m_pLandscape != nullptr
               ? pWorld->m_pLandscape->GetHeight(CVector3(x, y, 0.0f))
               : 0.0f;
}

// Accepts a null entity and an entity without a model, doing nothing for either. Passing WHITE is
// how a tint is taken off again.
void Tint(CEntity* pEntity, const CVector3& vColour)
{
    if (CModel* pModel = pEntity != nullptr ? pEntity->GetCurrentModel() : nullptr)
        pModel->SetTint(vColour.x, vColour.y, vColour.z);
}

// The entity must not be null; a missing model counts as an offset of 0.
float BaseOffset(const CEntity* pEntity)
{
    const CModel* pModel = pEntity->GetCurrentModel();
    return pModel != nullptr ? pModel->GetBaseOffset() : 0.0f;
}

// Takes the pointer by reference and leaves it null, so a second call does nothing and the update
// methods see that a new object has to be made. The holder's own reference keeps the object alive
// until Release, which is why IsRemoved can still be asked of something the world has already
// removed.
template <class T>
void DestroyAndRelease(T*& pObject)
{
    if (pObject == nullptr)
        return;
    if (!pObject->IsRemoved())
        pObject->Destroy();
    pObject->Release();
    pObject = nullptr;
}

// A marker entity of the named type, owned by nobody and counted; null when the type is unknown.
CEntity* SpawnMarker(const char* pszType, const CVector3& vPlace, const CMatrix3& mOrientation, int nOwner)
{
    const CUnitDescriptionManager* pTable = UnitTable();
    const int nType = pTable != nullptr ? pTable->GetIndexByName(pszType) : -1;
    if (nType < 0)
        return nullptr;
    CEntity* pMarker =
        SpawnEntity(nType, 0, vPlace, mOrientation, nOwner, true, true, false, true, false, false);
    // This reference belongs to the caller, who must give it back, either through
    // DestroyAndRelease or, as for the heading marker, once a list has taken its own.
    if (pMarker != nullptr)
        pMarker->AddRef();
    return pMarker;
}

// Stands the marker on vPoint lowered by its model's base, in the orientation.
void PlaceMarker(CEntity* pMarker, const CVector3& vPoint, const CMatrix3& mOrientation)
{
    CVector3 vPlace = vPoint;
    // With a base offset of -0.5 and a point at height 10, the entity goes to 10.5 and the bottom
    // of its model rests on the point.
    vPlace.z -= BaseOffset(pMarker);
    pMarker->SetPosition(&vPlace, &mOrientation, false);
}
} // namespace

// Looks the effect up by name and returns a ring with one reference for the caller to release.
// Returns null when the name is unknown, the fire manager is absent or the creation fails, so
// every caller has to test the result.
CFire* CAIInputManager::CreatePreviewRing(const char* pszEffect, const CVector3& vPoint,
                                          const CVector3& vDirection, const CVector3& vUp, float fSize)
{
    CWorld* pWorld = World();
    const CFireSettings* pSettings = g_GameTables.m_pFireSettings;
    const int nEffect = pSettings != nullptr ? pSettings->GetIndex(pszEffect) : -1;
    if (nEffect < 0 || pWorld == nullptr || pWorld->m_pFireManager == nullptr)
        return nullptr;
    const CDrawingRandomScope drawing;
    CFire* pFire = pWorld->m_pFireManager->CreateFire(nEffect, 0, vPoint, vDirection, vUp, nullptr, nullptr,
                                                      nullptr, fSize, 0.0f, -1.0f, 0, 0, nullptr);
    if (pFire == nullptr)
        return nullptr;
    pFire->m_dwFlags |= tfDRAWING_ONLY;
    pFire->AddRef();
    return pFire;
}

// The entrance markers: the model's attachment, the marker's type and whether it turns to face
// the building.
const CAIInputManager::SWalkMarkerSlot CAIInputManager::s_aWalkMarkerSlots[WALK_MARKERS] = {
    {'H', "WalkMarker", true}, {'J', "WalkMarkerWork", true}, {'L', "WalkMarkerWork", false},
    {'P', "WalkMarker", true}, {'{', "WalkMarker", false},
};

// Each entry is expected to carry the reference that UpdateObstacleMarkers took, so a freshly
// filled list has to pass through that method before it comes here.
void CAIInputManager::ClearPlaceObstacles()
{
    for (int i = 0; i < m_aPlaceObstacles.GetSize(); ++i)
    {
        CEntity* pObstacle = m_aPlaceObstacles[i];
        // The tint comes off before Release, since the reference given back may be the last one.
        Tint(pObstacle, WHITE);
        pObstacle->Release();
    }
    m_aPlaceObstacles.RemoveAll();
}

// With bDestroy false only the list's references are dropped and the rings themselves are left
// alone. Entries are used without a null test, so no empty slot may stay in the list.
void CAIInputManager::ClearObstacleMarkers(bool bDestroy)
{
    for (int i = 0; i < m_aObstacleMarkers.GetSize(); ++i)
    {
        CFire* pMarker = m_aObstacleMarkers[i];
        if (bDestroy && !pMarker->IsRemoved())
            pMarker->Destroy();
        pMarker->Release();
    }
    m_aObstacleMarkers.RemoveAll();
}

void CAIInputManager::ReleasePlacementMarkers()
{
    ClearObstacleMarkers(true);
    for (int i = 0; i < m_aGridNodeMarkers.GetSize(); ++i)
    {
        CFire* pMarker = m_aGridNodeMarkers[i];
        if (!pMarker->IsRemoved())
            pMarker->Destroy();
        pMarker->Release();
    }
    m_aGridNodeMarkers.RemoveAll();
}

// The array itself stays; its slots become null, which makes UpdateWalkMarkers spawn the markers
// anew for the next preview.
void CAIInputManager::ReleaseWalkMarkers()
{
    if (m_apWalkMarkers != nullptr)
        for (int i = 0; i < WALK_MARKERS; ++i)
            DestroyAndRelease(m_apWalkMarkers[i]);
}

void CAIInputManager::ReleaseCurrentRallyMarker()
{
    DestroyAndRelease(m_pCurrentRallyMarker);
}

// Tints every obstacle and puts a ring around it, reusing last frame's rings by index. If three
// rings exist and one obstacle is left, ring 0 is moved and rings 1 and 2 are destroyed. Call it
// once for each filling of the obstacle list: it takes a reference on every entry, and
// ClearPlaceObstacles gives back just one.
void CAIInputManager::UpdateObstacleMarkers()
{
    CUnitDescriptionManager* pTable = UnitTable();
    int nUsed = 0;
    for (int i = 0; i < m_aPlaceObstacles.GetSize(); ++i)
    {
        CEntity* pObstacle = m_aPlaceObstacles[i];
        Tint(pObstacle, ORANGE);
        pObstacle->AddRef();
        float fRadius = 0.0f;
        if (pTable != nullptr)
        {
            // The entity is shown to the table first so that the radius asked for on the next line
            // can be known; a negative answer is turned into 0.
            pTable->LearnBuildingRadius(*pObstacle);
            fRadius = std::max(0.0f, pTable->GetBuildingRadius(pObstacle->m_nType));
        }
        const CVector3 vPoint(pObstacle->m_vPosition.x, pObstacle->m_vPosition.y,
                              GroundHeight(pObstacle->m_vPosition.x, pObstacle->m_vPosition.y));
        // nUsed counts rings, not obstacles: when a ring can't be created it falls behind i, and
        // the next obstacle tries to create one again.
        if (nUsed < m_aObstacleMarkers.GetSize())
        {
            CFire* pMarker = m_aObstacleMarkers[nUsed++];
            pMarker->SetPosition(vPoint);
            pMarker->m_fStrength = fRadius;
        }
        else if (CFire* pMarker = CreatePreviewRing(OBSTACLE_PLACE, vPoint, X_AXIS, Z_AXIS, fRadius))
        {
            m_aObstacleMarkers.Add(pMarker);
            ++nUsed;
        }
    }
    for (int i = nUsed; i < m_aObstacleMarkers.GetSize(); ++i)
        DestroyAndRelease(m_aObstacleMarkers[i]);
    // Cuts off the slots that were just set to null, which ClearObstacleMarkers would otherwise
    // dereference.
    m_aObstacleMarkers.Shrink(nUsed);
}

// Advances the preview by one frame. Wall lines take their own path and return early; otherwise
// the building follows the cursor until the button is held on a valid place, and from then on
// mouse movement turns it where it stands.
void CAIInputManager::UpdatePlacement()
{
    // What the preview shows is the player's drawing, whatever it makes or moves.
    const CDrawingRandomScope drawing;
    CEntity* pPreview = m_pBuildingPreview;
    // Without a preview the leftovers of the last one are removed. The helpers do nothing once
    // their markers are gone, so this may run every frame.
    if (pPreview == nullptr)
    {
        DestroyAndRelease(m_pPlaceEffect);
        ReleasePlacementMarkers();
        ReleaseWalkMarkers();
        return;
    }
    const SUnitDescription* pType = pPreview->GetDescription();
    if (pType == nullptr)
        return;
    const bool bWallLine = IsWallLineType(*pType);
    const bool bGate = IsGateType(*pType);

    const double dFrame = ReadWorldClock().dAppFrameTime;
    // The phase is accumulated instead of being computed from the clock, so a change between valid
    // and invalid alters the speed without a jump in opacity.
    m_dPulsePhase += dFrame * (m_bPlaceValid != 0 ? 1.0 : PULSE_INVALID_RATE);
    // Phase 0 gives k = 1 and opacity 0.6, phase 0.25 gives k = 0.5 and 0.45, phase 0.5 gives k =
    // 0 and 0.3. One full swing takes a phase of 1.
    const float k = static_cast<float>((std::cos(TWO_PI * m_dPulsePhase) + 1.0) * 0.5);
    const float fOpacity = PULSE_LOW * (1.0f - k) + PULSE_HIGH * k;
    pPreview->SetAlpha(fOpacity);

    float fCursorX = 0.0f, fCursorY = 0.0f;
    const bool bCursor = GetCommandInputHost().GetCursor(fCursorX, fCursorY);
    fCursorX = std::floor(fCursorX);
    fCursorY = std::floor(fCursorY);
    CVector3 vHit;
    CEntity* pHit = nullptr;
    int32_t nPart = -1;
    // vHit has a meaning only when bHit is true; the pick is not even tried without a cursor.
    const bool bHit = bCursor && PickAtScreenPoint(SPoint2D{fCursorX, fCursorY}, vHit, pHit, nPart);

    if (bWallLine)
    {
        UpdateWallLine(*pType, fOpacity);
        UpdateGridNodeMarkers(*pType, bHit ? &vHit : nullptr);
        return;
    }
    if (m_bPlacePressed == 0 || m_bPlaceValid == 0)
    {
        // The old obstacles must be untinted and released before FollowCursor gathers new ones
        // into the same list.
        ClearPlaceObstacles();
        m_bHeadingLocked = 0;
        // Negative coordinates mean that no cursor has been recorded yet, so the first frame of a
        // press stores the position and turns nothing.
        m_vRotateCursor = SPoint2D{-1.0f, -1.0f};
        if (bHit)
            FollowCursor(vHit);
        // A gate may have become its other variant.
        pPreview = m_pBuildingPreview;
        pType = pPreview->GetDescription();
        if (pType == nullptr)
            return;
    }
    else if (!bWallLine && !bGate && m_bHeadingLocked == 0)
    {
        ClearPlaceObstacles();
        const D3DWrapper* pView = g_pD3DWrapper;
        // A width of 0 or 0xFFFFFFFF becomes 0, which the next test takes as a reason not to turn,
        // so the division below never has a zero divisor.
        const float fWidth = pView != nullptr && pView->m_nWidth != 0xFFFFFFFFu && pView->m_nWidth != 0
                                 ? static_cast<float>(pView->m_nWidth)
                                 : 0.0f;
        if (m_vRotateCursor.x >= 0.0f && fWidth > 0.0f && bCursor)
        {
            // Moving right or towards smaller y adds to the angle. On a screen 1000 wide, 10
            // pixels to the right give 10 * 20 / 1000 = 0.2 radians; 10 to the right together with
            // 10 towards larger y cancel out.
            m_fPreviewAngle +=
                ((m_vRotateCursor.y - fCursorY) + (fCursorX - m_vRotateCursor.x)) * TURN_PER_SCREEN / fWidth;
            CMatrix3 mTurn;
            mTurn.SetRotationZ(m_fPreviewAngle);
            CVector3 vPlace = pPreview->m_vPosition;
            // Only the heading changes, but the height is worked out again so that the base stays
            // on the ground.
            vPlace.z = GroundHeight(vPlace.x, vPlace.y) - BaseOffset(pPreview);
            pPreview->SetPosition(&vPlace, &mTurn, false);
        }
        // Recorded every frame, so each frame adds just the movement since the one before.
        if (bCursor)
            m_vRotateCursor = SPoint2D{fCursorX, fCursorY};
        // The ring and the obstacle markers are hidden during the turn. This branch does not test
        // the place again; FollowCursor recreates them once it runs again.
        DestroyAndRelease(m_pPlaceEffect);
        ReleasePlacementMarkers();
    }

    // The heading marker of a building (and of every gate).
    if ((pPreview->HasAI() && !pPreview->CanMove()) || bGate)
    {
        pPreview->UpdateFireSectorMarkers();
        const CVector3 vPoint = pPreview->m_vPosition;
        // One heading marker is kept: spawned the first time, moved along with the preview
        // afterwards.
        if (m_DirectionMarkers.GetSize() == 0)
        {
            if (CEntity* pMarker = SpawnMarker(DIRECTION_MARKER, vPoint, pPreview->m_mOrientation, -1))
            {
                pMarker->SetAlpha(1.0f);
                m_DirectionMarkers.Add(pMarker);
                pMarker->Release(); // the list holds its own reference
            }
        }
        else
            m_DirectionMarkers.GetAt(0)->SetPosition(&vPoint, &pPreview->m_mOrientation, false);
        while (m_DirectionMarkers.GetSize() > 1)
        {
            // Extras go from the end, and each is destroyed before RemoveAt because the list may
            // hold its last reference.
            CEntity* pExtra = m_DirectionMarkers.GetAt(m_DirectionMarkers.GetSize() - 1);
            if (!pExtra->IsRemoved())
                pExtra->Destroy();
            m_DirectionMarkers.RemoveAt(m_DirectionMarkers.GetSize() - 1);
        }
    }

    UpdateGridNodeMarkers(*pType, bHit ? &vHit : nullptr);
    UpdateWalkMarkers();
}

// Moves the preview to the picked point, snapping gates and towers to the wall, then judges the
// place and the player's means and shows the verdict as tint, ring and obstacle markers. It needs
// a preview that has a description, and an obstacle list already emptied by the caller.
void CAIInputManager::FollowCursor(const CVector3& vCursorHit)
{
    CVector3 vHit = vCursorHit;
    const SUnitDescription* pStartType = m_pBuildingPreview->GetDescription();
    const SPoint2D hit{vHit.x, vHit.y};
    bool bSnapped = false, bPlaceFree = false, bGroundFree = true;
    const bool bGate = IsGateType(*pStartType);
    if (bGate)
    {
        bSnapped = true;
        bPlaceFree = SnapGate(*pStartType, vHit);
    }
    else if (IsTowerOnWallNode(&hit))
    {
        bSnapped = true;
        bPlaceFree = SnapTower(vHit);
    }
    // Read again after the snapping, because a gate may have been replaced by its other variant;
    // everything below must refer to the entity now shown.
    CEntity* pPreview = m_pBuildingPreview;
    const SUnitDescription& type = *pPreview->GetDescription();
    if (!bGate)
    {
        CMatrix3 mOrientation = pPreview->m_mOrientation;
        if (m_bHeadingLocked != 0)
            mOrientation.SetRotationZ(m_fPreviewAngle);
        CVector3 vPlace(vHit.x, vHit.y, GroundHeight(vHit.x, vHit.y) - BaseOffset(pPreview));
        pPreview->SetPosition(&vPlace, &mOrientation, false);
    }

    CAIRivalManager* pRivals = Rivals();
    // A snapped building keeps the verdict of its snap method. bGroundFree then stays true, so its
    // ring is the good one even if the tint turns red.
    if (!bSnapped)
    {
        bPlaceFree =
            pRivals != nullptr && pRivals->CheckBuildingPlace(pPreview->m_nType, SPoint2D{vHit.x, vHit.y},
                                                              &m_aPlaceObstacles, &bGroundFree);
        // Units in the way forbid the place without touching bGroundFree: the preview turns red
        // while the ring can still show good ground.
        if (AddUnitsInFootprint(SPoint2D{vHit.x, vHit.y}))
            bPlaceFree = false;
    }
    // Has to follow both searches, so that obstacles from either one get their tint, ring and
    // reference.
    UpdateObstacleMarkers();

    bool bAffordable = false;
    // Without a rival manager neither the place test nor the means can succeed, and the preview
    // stays red.
    if (pRivals != nullptr)
    {
        const CGeneralProxy& proxy = pRivals->GetGeneralProxy();
        bAffordable = proxy.CheckRequirements(m_nPlayer, type.m_Requirements, nullptr, false, 0) &&
                      proxy.IsBelowLimit(m_nPlayer, type.m_nUnitClass) &&
                      proxy.IsBuildingAvailable(m_nPlayer, type.m_nUnitClass);
    }
    m_bPlaceAffordable = bAffordable ? 1 : 0;
    const bool bValid = bPlaceFree && bAffordable;
    Tint(pPreview, bValid ? WHITE : RED);
    m_bPlaceValid = bValid ? 1 : 0;

    // The ring under the preview tells of the ground alone; the tint tells of the means as well.
    const CVector3 vRing(pPreview->m_vPosition.x, pPreview->m_vPosition.y, vHit.z);
    const CVector3 vGround(vRing.x, vRing.y, GroundHeight(vRing.x, vRing.y));
    // Good and bad are two different effects, so a change of verdict discards the ring and the
    // next step creates the other. While the verdict holds, the same ring is merely moved.
    if (m_pPlaceEffect != nullptr && (m_bPlaceEffectGood != 0) != bGroundFree)
        DestroyAndRelease(m_pPlaceEffect);
    if (m_pPlaceEffect == nullptr)
    {
        CUnitDescriptionManager* pTable = UnitTable();
        const float fRadius =
            pTable != nullptr ? std::max(0.0f, pTable->GetBuildingRadius(pPreview->m_nType)) : 0.0f;
        m_pPlaceEffect =
            CreatePreviewRing(bGroundFree ? PLACE_GOOD : PLACE_BAD, vGround, X_AXIS, Z_AXIS, fRadius);
        m_bPlaceEffectGood = bGroundFree ? 1 : 0;
    }
    if (m_pPlaceEffect != nullptr)
        m_pPlaceEffect->SetPosition(vGround);
}

// Appends to m_aPlaceObstacles the movable units that overlap the building's circle around the
// point, and returns whether there were any.
bool CAIInputManager::AddUnitsInFootprint(const SPoint2D& point)
{
    // The computer players' place test leaves out whatever can walk away; the player is shown the
    // units standing where the building would go, and may not build on them.
    CUnitDescriptionManager* pTable = UnitTable();
    const float fRadius =
        pTable != nullptr ? std::max(0.0f, pTable->GetBuildingRadius(m_pBuildingPreview->m_nType)) : 0.0f;
    // The box is a coarse first choice; the margin brings in units whose centre lies outside the
    // radius but whose body reaches inside.
    const float fReach = fRadius + FOOTPRINT_MARGIN;
    SBoundingBox box;
    box.AddPoint(CVector3(point.x - fReach, point.y - fReach, -1.0e6f));
    box.AddPoint(CVector3(point.x + fReach, point.y + fReach, 1.0e6f));
    CThingQuery query(box, GRID_KEY_MAIN);
    bool bFound = false;
    while (CThing* pThing = query.Next(cbENTITY))
    {
        CEntity* pUnit = static_cast<CEntity*>(pThing);
        // Passes over the preview itself, other previews, removed entities, anything attached to a
        // parent, and whatever has no AI or cannot move.
        if (pUnit == m_pBuildingPreview || pUnit->IsRemoved() || (pUnit->m_dwEntityFlags & efPREVIEW) != 0 ||
            pUnit->m_pParent != nullptr || !pUnit->HasAI() || !pUnit->CanMove())
            continue;
        const float dx = pUnit->m_vPosition.x - point.x, dy = pUnit->m_vPosition.y - point.y;
        const float fTouch = fRadius + pUnit->GetHalfWidth();
        // Compares squares to avoid a root. With radius 6 and half width 1.5 the limit is 7.5 *
        // 7.5 = 56.25; a unit at offset (6, 4.5) gives exactly 56.25 and does not count, as mere
        // contact is allowed.
        if (dx * dx + dy * dy >= fTouch * fTouch)
            continue;
        bFound = true;
        // The place test may have listed this unit already; a second entry would get a second ring
        // and a second reference. The unit still counts as found.
        if (std::find(m_aPlaceObstacles.begin(), m_aPlaceObstacles.end(), pUnit) == m_aPlaceObstacles.end())
            m_aPlaceObstacles.Add(pUnit);
    }
    return bFound;
}

void CAIInputManager::UpdateWalkMarkers()
{
    CEntity* pPreview = m_pBuildingPreview;
    CModel* pModel = pPreview->GetCurrentModel();
    if (pModel == nullptr || m_apWalkMarkers == nullptr)
        return;
    for (int i = 0; i < WALK_MARKERS; ++i)
    {
        const SWalkMarkerSlot& slot = s_aWalkMarkerSlots[i];
        CMatrix4 mAttachment;
        // An attachment the model lacks just skips its slot.
        if (!pModel->GetAttachmentMatrix(slot.nAttachment, &mAttachment))
            continue;
        // Row 0 of the matrix is the attachment's first axis and row 3 its position. An attachment
        // at (10, 5) with axis (0, 1) puts the marker at (10, 7).
        const CVector3 vAxis(mAttachment.m[0][0], mAttachment.m[0][1], mAttachment.m[0][2]);
        CVector3 vPoint(mAttachment.m[3][0], mAttachment.m[3][1], mAttachment.m[3][2]);
        vPoint = vPoint + vAxis * WALK_MARKER_REACH;
        // Taken after the shift along the axis, so the height is that of the ground where the
        // marker really stands.
        vPoint.z = GroundHeight(vPoint.x, vPoint.y) + WALK_MARKER_LIFT;
        CMatrix3 mOrientation;
        for (int r = 0; r < 3; ++r)
            mOrientation.SetRow(r, CVector3(mAttachment.m[r][0], mAttachment.m[r][1], mAttachment.m[r][2]));
        if (slot.bTurned)
        {
            CMatrix3 mHalfTurn;
            mHalfTurn.SetRotationZ(3.14159265f);
            Matrix3Multiply(mOrientation, mOrientation, mHalfTurn);
        }
        // A reference to the array slot, so a spawned marker is stored there with its counted
        // reference until ReleaseWalkMarkers gives it back.
        CEntity*& pMarker = m_apWalkMarkers[i];
        if (pMarker == nullptr)
            pMarker = SpawnMarker(slot.pszType, vPoint, mOrientation, -1);
        else
            pMarker->SetPosition(&vPoint, &mOrientation, false);
    }
}

// Handles two markers: one on the rally point the building has now, and one under the cursor while
// the rally point command is active. Both vanish unless exactly one commandable building with a
// rally point is selected.
void CAIInputManager::UpdateRallyPointMarkers()
{
    const CDrawingRandomScope drawing;
    CEntity* pBuilding = m_Selection.GetSize() == 1 ? m_Selection.GetAt(0) : nullptr;
    if (pBuilding == nullptr || !pBuilding->HasRallyPoint() || !IsCommandable(pBuilding))
    {
        ReleaseCurrentRallyMarker();
        ReleaseRallyPointMarker();
        return;
    }
    const CMatrix3 mIdentity;
    CVector3 vRally;
    bool bStored = false;
    pBuilding->GetRallyPoint(vRally, bStored);
    // The height that came with the rally point is replaced by that of the ground.
    vRally.z = GroundHeight(vRally.x, vRally.y);
    if (m_pCurrentRallyMarker == nullptr)
        m_pCurrentRallyMarker = SpawnMarker(RALLY_MARKER, vRally, mIdentity, -1);
    // Runs for a new marker as well, since SpawnMarker does not allow for the model's base offset.
    if (m_pCurrentRallyMarker != nullptr)
        PlaceMarker(m_pCurrentRallyMarker, vRally, mIdentity);

    float fCursorX = 0.0f, fCursorY = 0.0f;
    CVector3 vHit;
    CEntity* pHit = nullptr;
    int32_t nPart = -1;
    // The order matters: cursor and hit are filled in only when the tests before them succeed, and
    // past this block vHit can be relied on.
    if (m_nCommand != COMMAND_RALLY_POINT || !GetCommandInputHost().GetCursor(fCursorX, fCursorY) ||
        !PickAtScreenPoint(SPoint2D{std::floor(fCursorX), std::floor(fCursorY)}, vHit, pHit, nPart))
    {
        ReleaseRallyPointMarker();
        return;
    }
    if (m_pRallyPointMarker == nullptr)
        m_pRallyPointMarker = SpawnMarker(RALLY_MARKER, vHit, mIdentity, -1);
    if (m_pRallyPointMarker == nullptr)
        return;
    PlaceMarker(m_pRallyPointMarker, vHit, mIdentity);
    CAIRivalManager* pRivals = Rivals();
    bool bGood = false;
    if (pRivals != nullptr)
    {
        CAIMap& map = pRivals->GetAIMap();
        // The passage is tested from the building's default rally point, not from the one set at
        // present.
        const CVector3 vFrom = pBuilding->GetDefaultRallyPoint();
        const SNavPoint to(vHit.x, vHit.y, vHit.z);
        bGood = map.IsPlaceFree(false, RALLY_CLEARANCE, to, nullptr, false) &&
                map.IsPassageFree(false, RALLY_CLEARANCE, vHit.z, SNavPoint(vFrom.x, vFrom.y, vFrom.z), to,
                                  pBuilding, false);
    }
    // Without a rival manager nothing could be tested, and the marker is red.
    Tint(m_pRallyPointMarker, bGood ? WHITE : RED);
}

// Packs the order into a message and hands it to the command door in the name of m_nPlayer,
// returning the door's answer. Nothing is checked here, neither place nor means.
CEntity* CAIInputManager::PostBuildBuilding(int nType, float fX, float fY, const CMatrix3& mOrientation,
                                            const CEntityVector& aBuilders, bool bTowerOnNode)
{
    SBuildBuildingCommand command;
    command.m_nType = nType;
    command.m_fX = fX;
    command.m_fY = fY;
    command.m_mOrientation = mOrientation;
    // Builders travel as ids, not pointers. Those beyond the maximum are left out in list order,
    // and an empty list sends no workers.
    for (int i = 0; i < aBuilders.GetSize() && i < BUILD_COMMAND_MAX_WORKERS; ++i)
        command.m_aWorkers.push_back(aBuilders.GetAt(i)->m_dwId);
    command.m_bTowerOnNode = bTowerOnNode ? 1 : 0;
    return CommandDoor().PostBuildBuilding(command, m_nPlayer);
}
