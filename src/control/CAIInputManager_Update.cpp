// The command input's frame: tidying the references it holds, the timers, the drag time and the
// event places; and the formations' slots and spacing.

#include "control/CAIInputManager.h"

#include "control/CommandInputHost.h"
#include "core/AppHost.h"
#include "core/Random.h"
#include "effects/CFire.h"
#include "effects/CFireManager.h"
#include "landscape/CLandscape.h"
#include "navigation/CAIMap.h"
#include "navigation/CEntityContourMaps.h"
#include "players/CAIRivalManager.h"
#include "players/CommandRunner.h"
#include "render/CModel.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "things/WorldLinks.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/EntitySpawn.h"
#include "units/SNavPoint.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
// Event places are kept this many seconds of game time.
constexpr double EVENT_PLACE_LIFE = 30.0;
// A drag shorter than this fraction of the screen width keeps the group's layout and facing.
constexpr float LONG_DRAG_FRACTION = 0.02f;
// The formation preview's direction marker (a unit type) and its slot markers (effects).
constexpr const char* DIRECTION_MARKER = "FormationDirectionMarker";
constexpr const char* GOOD_SLOT = "UI\\MarkerFormationGood.fir";
constexpr const char* BAD_SLOT = "UI\\MarkerFormationBad.fir";
// The cursor's reachability is tested at most this often (seconds of application time).
constexpr double REACH_TEST_PERIOD = 0.25;

// Only x and y are tested, so writing NO_POINT into those two is the way a drag or lasso point is
// cleared; z may hold anything.
bool IsValidPoint(const CVector3& v)
{
    return v.x > CAIInputManager::NO_POINT_LIMIT && v.y > CAIInputManager::NO_POINT_LIMIT;
}

// SetFormation and GetGroupFormationState share this test, so the units that are given a formation
// are chosen by the same rule as those asked for theirs.
bool IsEligible(const CEntity* pEntity)
{
    return !pEntity->IsRemoved() && (pEntity->m_dwEntityFlags & efDEAD) == 0 && pEntity->CanMove() &&
           pEntity->HasAI();
}

// The pointer is taken by reference and set to null once the reference is given back, so later
// code in the frame needs no more than a null test.
template <class T>
void ReleaseIfRemoved(T*& pObject)
{
    if (pObject != nullptr && pObject->IsRemoved())
    {
        pObject->Release();
        pObject = nullptr;
    }
}

template <class T>
void PurgeRemoved(CDynArray<T*>& aObjects)
{
    // The index advances only when the element stays. After RemoveAt another element stands at i
    // and has yet to be looked at.
    for (int i = 0; i < aObjects.GetSize();)
    {
        T* pObject = aObjects[i];
        if (pObject->IsRemoved())
        {
            aObjects.RemoveAt(i);
            pObject->Release();
        }
        else
            ++i;
    }
}

// Ends an object the manager holds. One that the world has already removed is not destroyed a
// second time; it only gives back the reference held here.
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

// The column of the g-th unit of a row: 0, 1, -1, 2, -2 ...
int RowColumn(int g)
{
    // Odd g goes to the positive side and even g to the negative: g = 3 gives 3 / 2 + 1 = 2, g = 4
    // gives -2, and g = 0 gives the middle.
    return (g % 2 == 0) ? -(g / 2) : g / 2 + 1;
}

// The wedge's row of its n-th unit: the least r with r (r + 2) >= n. The square root guesses it and
// whole numbers settle it, so that it is the row counting would give.
int WedgeRow(int n)
{
    // Sixty-four bits keep the products below from overflowing for a large n. The guess starts one
    // row low: n = 8 begins at 1, where 1 * 3 < 8, and settles at 2, where 2 * 4 = 8.
    const int64_t m = n;
    int64_t r = std::max<int64_t>(0, static_cast<int64_t>(std::sqrt(static_cast<double>(m))) - 1);
    // (r - 1)(r + 1) is the row condition written for r - 1, so this steps back while the row
    // before would also do.
    while (r > 0 && (r - 1) * (r + 1) >= m)
        --r;
    while (r * (r + 2) < m)
        ++r;
    return static_cast<int>(r);
}

// The block's layer of its n-th unit: 0 for the first three, else the least r >= 1 with
// (2r + 3)(r + 1) > n (the first r + 1 layers hold that many). Guessed and settled as above.
int BlockLayer(int n)
{
    if (n <= 2)
        return 0;
    const int64_t m = n;
    // The guess is the positive root of (2r + 3)(r + 1) = n. For n = 10 it gives (9 - 5) / 4 = 1;
    // layers 0 and 1 hold exactly 5 * 2 = 10 units, so the second loop moves unit 10 on to layer
    // 2.
    int64_t r = std::max<int64_t>(
        1, static_cast<int64_t>((std::sqrt(8.0 * static_cast<double>(m) + 1.0) - 5.0) / 4.0));
    while (r > 1 && (2 * r + 1) * r > m)
        --r;
    while ((2 * r + 3) * (r + 1) <= m)
        ++r;
    return static_cast<int>(r);
}
} // namespace

// Runs once through the frame in a fixed order: references to removed objects go first, then
// groups and selections are thinned, and only then do the timers, the formation preview, the
// placement and the rally markers work on what is left.
void CAIInputManager::Update()
{
    const SWorldClock clock = ReadWorldClock();
    D3DWrapper* pView = g_pD3DWrapper;
    // The view's debug drawing is switched on for the length of this method and the former setting
    // is put back on the last line. An early return added in between would leave it switched on.
    const bool bDrawDebug = pView != nullptr && pView->GetDrawDebug();
    if (pView != nullptr)
        pView->SetDrawDebug(true);

    ReleaseIfRemoved(m_pDragTarget);
    ReleaseIfRemoved(m_pBuildingPreview);
    ReleaseIfRemoved(m_pCurrentRallyMarker);
    ReleaseIfRemoved(m_pRallyPointMarker);
    ReleaseIfRemoved(m_pFormationDirectionMarker);
    ReleaseIfRemoved(m_pPlaceEffect);

    PurgeRemoved(m_aPlaceObstacles);
    PurgeRemoved(m_aObstacleMarkers);
    PurgeRemoved(m_aGridNodeMarkers);
    PurgeRemoved(m_aFormationMarkersGood);
    PurgeRemoved(m_aFormationMarkersBad);

    // A recorded event whose speech has ended counts until its window is over.
    for (int r = 0; r < m_aMapEventRules.GetSize(); ++r)
    {
        SMapEventRule& rule = *m_aMapEventRules[r];
        for (int i = 0; i < rule.m_aEntries.GetSize();)
        {
            SMapEventEntry* pEntry = rule.m_aEntries[i];
            // An entry ages out only once its sound is gone. When the sound is released further
            // down, the entry stays for this frame and its age is tested on the next one.
            if (pEntry->m_pSound == nullptr && clock.dGameTime - pEntry->m_dTime > rule.m_dWindow)
            {
                // The rule's list owns its entries, so a removed one is deleted here. The index
                // stays put because the next entry has moved into its place.
                rule.m_aEntries.RemoveAt(i);
                delete pEntry;
                continue;
            }
            ReleaseIfRemoved(pEntry->m_pSound);
            ++i;
        }
    }

    m_WallPiecePreviews.PurgeDead(true);
    m_DirectionMarkers.PurgeDead(true);

    // Walking from the end lets RemoveAt shift only entries that were already checked.
    for (CEntityVector& group : m_aGroups)
        for (int i = group.GetSize() - 1; i >= 0; --i)
            if (!group.GetAt(i)->CanStayInGroup())
                group.RemoveAt(i);

    for (CEntityVector* pList : {&m_PrevSelection, &m_Selection})
        for (int i = pList->GetSize() - 1; i >= 0; --i)
        {
            CEntity* pEntity = pList->GetAt(i);
            if (pEntity->IsRemoved() || !pEntity->IsSelectable())
            {
                // The unit's own group mark is cleared along with its place in the list, otherwise
                // it would still carry a selection it no longer belongs to.
                pEntity->SetSelectionGroup(0);
                pList->RemoveAt(i);
            }
        }

    UpdateFormationState();

    // A placement lasts only while bit 0 of the available commands is set. The selection was
    // thinned above, so the loss of its last fitting unit can end the placement in the same frame.
    if (m_pBuildingPreview != nullptr && (GetAvailableCommands() & 1u) == 0)
        CancelPlacement();

    // Event places age in game time, unlike the timers below, which run on application frame time.
    // The place returned is not needed here; taking it is what removes it.
    for (int i = m_aEventPlaces.GetSize() - 1; i >= 0; --i)
        if (clock.dGameTime - m_aEventPlaces[i].m_dTime > EVENT_PLACE_LIFE)
            TakeEventPlace(i);

    float fCursorX = 0.0f, fCursorY = 0.0f;
    // Without a cursor the last reachability answer stays as it is.
    if (GetCommandInputHost().GetCursor(fCursorX, fCursorY))
        UpdateCursorReachability(static_cast<int>(std::lround(fCursorX)),
                                 static_cast<int>(std::lround(fCursorY)));

    if (IsInScriptScene())
    {
        // A scripted scene takes the lasso and the drag away from the player. This comes before
        // the drag test below, so that the test sees the cleared start point in the same frame.
        m_vLassoStart.x = m_vLassoStart.y = NO_POINT;
        m_vDragStart.x = m_vDragStart.y = NO_POINT;
        ReleaseRef(m_pDragTarget);
        m_pDragTarget = nullptr;
    }

    const double dFrame = clock.dAppFrameTime;
    m_dGroupKeyTime += dFrame;
    m_dIdleWorkersTime += dFrame;
    for (double& dTimer : m_dGatherersTime)
        dTimer += dFrame;
    m_dSingleSelectTime += dFrame;

    // UpdateFormationPreview raises these flags only for what it really showed. Each of its early
    // returns leaves a flag down, and the matching markers are then destroyed below, so nothing
    // stale stays on the ground.
    bool bDirectionShown = false, bSlotsShown = false;
    if (IsValidPoint(m_vDragStart) && m_nCommand != COMMAND_RALLY_POINT)
    {
        // Holding the toggle modifier hides the preview, but the drag time goes on counting.
        if (m_bToggleModifier == 0)
            UpdateFormationPreview(bDirectionShown, bSlotsShown);
        m_dDragTime += dFrame;
    }
    else
        m_dDragTime = 0.0;
    if (!bDirectionShown)
        DestroyAndRelease(m_pFormationDirectionMarker);
    if (!bSlotsShown)
        ClearFormationMarkers(0, 0);

    UpdatePlacement();
    UpdateRallyPointMarkers();
    if (pView != nullptr)
        pView->SetDrawDebug(bDrawDebug);
}

// Shows where the selection would stand if the drag ended now. The facing and anchor come from
// GetDragTarget, the slots from GetFormationSlot, and markers of the last frame are moved rather
// than made anew. The two flags are independent: the direction can be shown while no slot is.
void CAIInputManager::UpdateFormationPreview(bool& bDirectionShown, bool& bSlotsShown)
{
    // The formation's preview is the player's drawing.
    const CDrawingRandomScope drawing;
    // The drag's end: the minimap's world point when the cursor lies on an interface window over
    // the minimap, else the screen point under the cursor.
    CVector3 vMinimapPoint;
    const CVector3* pMinimapPoint = nullptr;
    float fCursorX = 0.0f, fCursorY = 0.0f;
    if (GetCommandInputHost().GetCursor(fCursorX, fCursorY) &&
        GetCommandInputHost().MinimapPointAt(fCursorX, fCursorY, vMinimapPoint))
        pMinimapPoint = &vMinimapPoint;

    // When the drag began on an entity, the first selected unit speaks for all: the preview goes
    // on only if its cursor command is one of the four listed.
    if (m_pDragTarget != nullptr && m_Selection.GetSize() > 0)
    {
        const int nCommand = GetCursorCommand(m_Selection.GetAt(0), m_pDragTarget, nullptr, false);
        if (nCommand != 1 && nCommand != 6 && nCommand != 29 && nCommand != 30)
            return;
    }
    float fFacing = 0.0f;
    CVector3 vAnchor, vTarget;
    bool bShowDirection = false;
    if (!GetDragTarget(fFacing, vAnchor, vTarget, bShowDirection, pMinimapPoint) ||
        m_Selection.GetSize() == 0)
        return;
    CWorld* pWorld = g_pWorld;

    if (bShowDirection)
    {
        // The marker is made once and then moved every frame. If the table or the type name is
        // missing, nType is -1 and the slots are still shown without it.
        if (m_pFormationDirectionMarker == nullptr)
        {
            const CUnitDescriptionManager* pTable = g_GameTables.m_pUnitDescriptions;
            const int nType = pTable != nullptr ? pTable->GetIndexByName(DIRECTION_MARKER) : -1;
            const CMatrix3 mIdentity;
            CEntity* pMarker = nType >= 0 ? SpawnEntity(nType, 0, vAnchor, mIdentity, -1, true, true, false,
                                                        true, false, false)
                                          : nullptr;
            if (pMarker != nullptr)
            {
                pMarker->SetAlpha(0.75f);
                // The member holds its own reference, which ReleaseIfRemoved or DestroyAndRelease
                // gives back in Update.
                pMarker->AddRef();
                m_pFormationDirectionMarker = pMarker;
            }
        }
        if (m_pFormationDirectionMarker != nullptr)
        {
            const CModel* pModel = m_pFormationDirectionMarker->GetCurrentModel();
            CVector3 vPlace = vAnchor;
            // The marker is lowered by its model's base offset and raised by one unit. With an
            // offset of 0.4 it ends 0.6 above the anchor; without a model, a full unit above.
            vPlace.z -= (pModel != nullptr ? pModel->GetBaseOffset() : 0.0f) - 1.0f;
            CMatrix3 mTurn;
            mTurn.SetRotationZ(fFacing);
            m_pFormationDirectionMarker->SetPosition(&vPlace, &mTurn, false);
            bDirectionShown = true;
        }
    }

    int nCount = 0;
    SPoint2D centre{0.0f, 0.0f};
    for (int i = 0; i < m_Selection.GetSize(); ++i)
    {
        const CEntity* pEntity = m_Selection.GetAt(i);
        if (pEntity->IsRemoved() || (pEntity->m_dwEntityFlags & efDEAD) != 0 || !pEntity->CanMove())
            continue;
        centre = centre + SPoint2D{pEntity->m_vPosition.x, pEntity->m_vPosition.y};
        ++nCount;
    }
    // With no unit able to move there is nothing to average, and the division below would be by
    // zero.
    if (nCount == 0)
        return;
    centre = centre * (1.0f / static_cast<float>(nCount));
    const float fSpacing = GetFormationSpacing();
    // The ring's radius is a third of the spacing, which leaves a gap between neighbours: a
    // spacing of 3 gives rings of radius 0.99 and a free-place test with 1.98.
    const float fRadius = 0.33f * fSpacing;
    const SPoint2D anchor{vAnchor.x, vAnchor.y};
    const float fCos = std::cos(fFacing), fSin = std::sin(fFacing);
    const bool bOnTarget = m_pDragTarget != nullptr && m_nDragTargetPart >= 0;
    const CAIMap* pMap = pWorld != nullptr && pWorld->m_pAIRivalManager != nullptr
                             ? &pWorld->m_pAIRivalManager->GetAIMap()
                             : nullptr;
    const CLandscape* pLandscape = pWorld != nullptr ? pWorld->m_pLandscape : nullptr;
    int nGood = 0, nBad = 0;
    // The spacing and the means each need a walk over the selection, so they are worked out once
    // here and not again for every slot.
    const SFormationLayout layout = MakeFormationLayout(centre, anchor);
    for (int n = 0; n < nCount; ++n)
    {
        const SPoint2D slot = GetFormationSlot(n, layout);
        // Slots count rows backwards in x and columns to the right in y, hence the minus signs.
        // With facing 0, slot (1, 0) lies one spacing behind the anchor along -x, and slot (0, 1)
        // one spacing along -y.
        CVector3 vPlace(anchor.x - fSpacing * (slot.x * fCos - slot.y * fSin),
                        anchor.y - fSpacing * (slot.x * fSin + slot.y * fCos), 0.0f);
        vPlace.z = pWorld != nullptr ? pWorld->SurfaceHeightAt(vPlace) : 0.0f;
        SNavPoint place(vPlace.x, vPlace.y, vPlace.z);
        CVector3 vUp(0.0f, 0.0f, 1.0f);
        if (pLandscape != nullptr)
            pLandscape->GetNormal(vUp, vPlace);
        if (bOnTarget)
        {
            place = SNavPoint(vPlace.x, vPlace.y, vPlace.z, static_cast<int32_t>(m_pDragTarget->m_dwId),
                              m_nDragTargetPart);
            if (m_pDragTarget->m_pContourMaps != nullptr)
            {
                bool bOnSurface = false;
                CVector3 vPartUp(0.0f, 0.0f, 1.0f);
                const float fHeight = m_pDragTarget->m_pContourMaps->GetContourHeight(
                    static_cast<uint32_t>(m_nDragTargetPart), SPoint2D{vPlace.x, vPlace.y}, &bOnSurface,
                    &vPartUp);
                // A slot that hangs over the edge of the target's part keeps the height and normal
                // found before.
                if (bOnSurface)
                {
                    vPlace.z = fHeight;
                    vUp = vPartUp;
                }
            }
        }
        // Without a map no slot can be tested, so all of them are shown as bad.
        const bool bGood = pMap != nullptr && pMap->IsPlaceFree(false, 2.0f * fRadius, place, nullptr, false);
        CDynArray<CFire*>& aMarkers = bGood ? m_aFormationMarkersGood : m_aFormationMarkersBad;
        // Each list is filled from its front: the counter names the next marker to reuse, and a
        // new ring is made only when it has reached the list's end. That keeps the index and the
        // count in step.
        const int nUsed = bGood ? nGood++ : nBad++;
        if (nUsed < aMarkers.GetSize())
        {
            aMarkers[nUsed]->SetPosition(vPlace);
            aMarkers[nUsed]->SetOrientation(vUp, CVector3(1.0f, 0.0f, 0.0f));
            continue;
        }
        CFire* pFire =
            CreatePreviewRing(bGood ? GOOD_SLOT : BAD_SLOT, vPlace, vUp, CVector3(1.0f, 0.0f, 0.0f), fRadius);
        if (pFire == nullptr)
        {
            // The slot stays unmarked this frame; the list keeps only live markers.
            bGood ? --nGood : --nBad;
            continue;
        }
        aMarkers.Add(pFire);
    }
    // A slot may change from good to bad between frames. If 10 were good and now 7 are, good
    // markers 7 to 9 are destroyed here, while the other three slots have taken places in the bad
    // list.
    ClearFormationMarkers(nGood, nBad);
    bSlotsShown = true;
}

void CAIInputManager::UpdateCursorReachability(int nX, int nY)
{
    if (m_Selection.GetSize() == 0)
    {
        // With nothing selected the cursor counts as reachable at once. The time of the last test
        // is left alone, so a new selection may have to wait out the rest of the period.
        m_bCursorReachable = 1;
        return;
    }
    // A path search per test: four a second of application time are enough for the cursor's picture.
    const double dAppTime = ReadWorldClock().dAppTime;
    if (dAppTime < m_dReachTestTime + REACH_TEST_PERIOD)
        return;

    CVector3 vPoint;
    CEntity* pEntity = nullptr;
    int32_t nPart = -1;
    // A pick that hits nothing leaves pChosen null, and the point then counts as unreachable.
    const bool bPicked =
        PickAtScreenPoint(SPoint2D{static_cast<float>(nX), static_cast<float>(nY)}, vPoint, pEntity, nPart);

    // The unit that answers: a clearly narrower one wins, else among units of about the same width
    // the one nearest to the point.
    const CEntity* pChosen = nullptr;
    if (bPicked)
    {
        // The huge starting values let the first unit pass the width test, so later units have
        // something real to be compared with.
        float fBestWidth = 1e20f, fBestDistance = 1e20f;
        for (int i = 0; i < m_Selection.GetSize(); ++i)
        {
            const CEntity* pUnit = m_Selection.GetAt(i);
            const float fWidth = pUnit->GetHalfWidth();
            const float fDx = pUnit->m_vOrigin.x - vPoint.x, fDy = pUnit->m_vOrigin.y - vPoint.y;
            const float fDistance = fDx * fDx + fDy * fDy;
            // With a best width of 1.5, a unit of 0.9 wins at any distance because it is below
            // 1.0. One of 1.2 wins only if it is nearer, and one of 2.3 is out because the limit
            // is 2.25.
            if (fWidth < fBestWidth * (2.0f / 3.0f))
            {
                fBestWidth = fWidth;
                fBestDistance = fDistance;
                pChosen = pUnit;
            }
            else if (fWidth < fBestWidth * 1.5f && fDistance < fBestDistance)
            {
                // The best width is deliberately not changed in this branch. If it were, a chain
                // of slightly wider units could creep away from the narrow one.
                fBestDistance = fDistance;
                pChosen = pUnit;
            }
        }
    }

    bool bReachable = false;
    if (pChosen != nullptr)
    {
        // Three kinds of goal are told apart: an entity as a whole, a bare point on the ground,
        // and a point on a numbered part of an entity, which needs both the entity's id and the
        // part.
        if (nPart < 0 && pEntity != nullptr)
            bReachable = pChosen->IsEntityReachable(pEntity);
        else if (nPart < 0)
            bReachable = pChosen->IsReachable(SNavPoint(vPoint.x, vPoint.y, vPoint.z));
        else
            bReachable = pChosen->IsReachable(
                SNavPoint(vPoint.x, vPoint.y, vPoint.z,
                          static_cast<int32_t>(pEntity != nullptr ? pEntity->m_dwId : 0), nPart),
                pEntity);
    }
    m_bCursorReachable = bReachable ? 1 : 0;
    // The time is set only after a finished test, so the period runs from the last real answer.
    m_dReachTestTime = dAppTime;
}

void CAIInputManager::ClearFormationMarkers(int nGoodFrom, int nBadFrom)
{
    // Keeps the first nGoodFrom and nBadFrom markers and ends the rest. DestroyAndRelease sets the
    // ended entries to null, so the list must be shortened straight after, before anyone walks it.
    for (CDynArray<CFire*>* pList : {&m_aFormationMarkersGood, &m_aFormationMarkersBad})
    {
        const int nFrom = std::max(0, pList == &m_aFormationMarkersGood ? nGoodFrom : nBadFrom);
        for (int i = nFrom; i < pList->GetSize(); ++i)
            DestroyAndRelease((*pList)[i]);
        pList->Shrink(nFrom);
    }
}

// Removes the place as well as returning it. An index outside the list changes nothing and gives a
// value-initialised place.
SEventPlace CAIInputManager::TakeEventPlace(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_aEventPlaces.GetSize())
        return SEventPlace{};
    return m_aEventPlaces.RemoveAt(nIndex);
}

void CAIInputManager::JumpToLastEventPlace()
{
    if (m_aEventPlaces.GetSize() == 0)
        return;
    // The place is used up by the jump, so calling this again goes to the one before it in the
    // list. Only x and y are stored, which is why the height is looked up afresh.
    const SEventPlace place = TakeEventPlace(m_aEventPlaces.GetSize() - 1);
    CVector3 vPoint(place.m_fX, place.m_fY, 0.0f);
    const CWorld* pWorld = g_pWorld;
    if (pWorld != nullptr && pWorld->m_pLandscape != nullptr)
        vPoint.z = pWorld->m_pLandscape->GetHeight(vPoint);
    GetCommandInputHost().MoveCameraToPoint(vPoint, true);
}

// One immobile unit is enough to say no, and so is an empty selection. GetDragTarget uses this to
// decide whether a direction is worth showing.
bool CAIInputManager::CanSelectionMove() const
{
    if (m_Selection.GetSize() == 0)
        return false;
    for (int i = 0; i < m_Selection.GetSize(); ++i)
        if (!m_Selection.GetAt(i)->CanMove())
            return false;
    return true;
}

float CAIInputManager::GetFormationSpacing() const
{
    // Holds the three largest half widths in falling order. A larger value swaps itself in and the
    // one it pushes out is carried on to the next place, so a single pass over the selection is
    // enough.
    float afLargest[3] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < m_Selection.GetSize(); ++i)
    {
        float fHalf = m_Selection.GetAt(i)->GetHalfWidth();
        for (float& fSlot : afLargest)
            if (fHalf > fSlot)
                std::swap(fHalf, fSlot);
    }
    // Half widths of 0.5, 1.0 and 0.75 give 2.0 + 0.75 + 0.5 + 0.5 = 3.75. The floor of 2 covers
    // small units and an empty selection, and it keeps the divisions by the spacing away from
    // zero.
    return std::max(2.0f, 2.0f * afLargest[0] + afLargest[1] + afLargest[2] + 0.5f);
}

CAIInputManager::SFormationLayout CAIInputManager::MakeFormationLayout(const SPoint2D& centre,
                                                                       const SPoint2D& anchor) const
{
    SFormationLayout layout;
    layout.nFormation = m_nFormation;
    layout.centre = centre;
    // Only the formations that keep the units' own places need the spacing and the rest.
    if (m_nFormation != 0 && m_nFormation != 7)
        return layout;
    layout.fSpacing = GetFormationSpacing();
    SPoint2D u = anchor - centre;
    const float fLengthSq = u.LengthSq();
    // When the anchor lies on the centre there is no direction to take. A zero vector stands for
    // that and avoids dividing by a zero length.
    layout.direction =
        fLengthSq > GEOM_ZERO_LENGTH_SQ ? u * (1.0f / std::sqrt(fLengthSq)) : SPoint2D{0.0f, 0.0f};
    // The stored places are averaged over the whole selection, so that subtracting the mean
    // centres the formation on the anchor whichever units are selected.
    if (m_nFormation == 7 && m_Selection.GetSize() > 0)
    {
        SPoint2D mean{0.0f, 0.0f};
        for (int i = 0; i < m_Selection.GetSize(); ++i)
        {
            SPoint2D place{0.0f, 0.0f};
            m_Selection.GetAt(i)->GetCustomFormationPlace(place.x, place.y);
            mean = mean + place;
        }
        layout.customMean = mean * (1.0f / static_cast<float>(m_Selection.GetSize()));
    }
    return layout;
}

// Builds the whole layout for a single slot. A caller that needs many slots should make the layout
// once and use the other overload.
SPoint2D CAIInputManager::GetFormationSlot(int nIndex, const SPoint2D& centre, const SPoint2D& anchor) const
{
    return GetFormationSlot(nIndex, MakeFormationLayout(centre, anchor));
}

// Slots are measured in spacings, relative to the anchor and before any turn: x grows towards the
// rear and y to the right. The caller scales and rotates them.
SPoint2D CAIInputManager::GetFormationSlot(int nIndex, const SFormationLayout& layout) const
{
    // The computed shapes treat a negative index as 0. Formations 0 and 7 look up a unit in the
    // selection instead, so they test the raw index and give the anchor's own slot when it is out
    // of range.
    const int n = std::max(0, nIndex);
    switch (layout.nFormation)
    {
    case 0:
    {
        if (nIndex < 0 || nIndex >= m_Selection.GetSize())
            return SPoint2D{0.0f, 0.0f};
        const SPoint2D& u = layout.direction;
        const CVector3& p = m_Selection.GetAt(nIndex)->m_vPosition;
        const float fSpacing = layout.fSpacing;
        const SPoint2D d{(p.x - layout.centre.x) / fSpacing, (p.y - layout.centre.y) / fSpacing};
        // Splits the unit's offset into its part along the direction, negated because x runs to
        // the rear, and its part to the right. With direction (1, 0), an offset of (2, 1) becomes
        // (-2, -1): two ahead and one to the left.
        return SPoint2D{-(d.x * u.x + d.y * u.y), d.x * u.y - d.y * u.x};
    }
    case 2:
    {
        // Three files: the middle one five deep, then the right and the left, then rows of three.
        constexpr float SIDE = 0.9f;
        // Unit 7 has 7 % 5 = 2 and stands in the right file, at (2, 0.9); unit 12 stands opposite
        // at (2, -0.9). From 15 on, rows fill across: unit 16 has k = 1 and stands at (5, 0.9).
        if (n < 15)
            return SPoint2D{static_cast<float>(n % 5), n < 5 ? 0.0f : (n < 10 ? SIDE : -SIDE)};
        const int k = n - 15;
        const float afColumns[3] = {0.0f, SIDE, -SIDE};
        return SPoint2D{static_cast<float>(5 + k / 3), afColumns[k % 3]};
    }
    case 3:
    {
        // Row r of the wedge holds 2r + 1 units, so rows 0 to r hold (r + 1)^2: the row is the least
        // r with r (r + 2) >= n.
        const int r = WedgeRow(n);
        // The rows before r hold r * r units, so the remainder is the place within the row. Unit 5
        // is in row 2 with remainder 1, which gives (2, 1).
        return SPoint2D{static_cast<float>(r), static_cast<float>(RowColumn(n - r * r))};
    }
    case 4:
    {
        // The depth equals the distance from the middle, which makes an open V with its point in
        // front: units 3 and 4 stand at (2, 2) and (2, -2).
        const int c = RowColumn(n);
        return SPoint2D{static_cast<float>(std::abs(c)), static_cast<float>(c)};
    }
    case 5:
        return SPoint2D{0.0f, static_cast<float>(RowColumn(n))};
    case 6:
    {
        // Each row of 15 bends forward on a circle of radius 8 spacings through the middle unit.
        constexpr float RADIUS = 8.0f;
        // Columns run from -7 to 7, each a sixteenth of a half turn along the circle. Unit 7 is in
        // column 4, an angle of 45 degrees, so it stands 5.66 to the right and 8 - 5.66 = 2.34
        // ahead of the middle.
        const int o = RowColumn(n % 15);
        const float fLateral =
            RADIUS * std::sin(static_cast<float>(std::abs(o)) * 3.14159265f / 16.0f) * (o < 0 ? -1.0f : 1.0f);
        // The clamp keeps a rounding error from handing a negative number to the square root.
        const float fAhead = RADIUS - std::sqrt(std::max(0.0f, RADIUS * RADIUS - fLateral * fLateral));
        return SPoint2D{static_cast<float>(n / 15) - fAhead, fLateral};
    }
    case 7:
    {
        if (nIndex < 0 || nIndex >= m_Selection.GetSize())
            return SPoint2D{0.0f, 0.0f};
        SPoint2D own{0.0f, 0.0f};
        m_Selection.GetAt(nIndex)->GetCustomFormationPlace(own.x, own.y);
        // Custom places are in ground units and slots are in spacings. The division is undone when
        // the preview multiplies by the same spacing, so the units keep their true distances.
        return (own - layout.customMean) * (1.0f / layout.fSpacing);
    }
    default:
        break;
    }
    // The block, twice as wide as deep: layer r adds a row of 2r + 1 behind the block, then a
    // column on the right and one on the left; the first r layers hold r (2r + 1) units.
    const int r = BlockLayer(n);
    // k is the place within layer r. Unit 6 is in layer 1 with k = 3, past the row of 3, so it
    // opens the right column at (0, 2); unit 8 opens the left one at (0, -2).
    const int k = n - r * (2 * r + 1);
    const int w = 2 * r + 1;
    if (k < w)
        return SPoint2D{static_cast<float>(r), static_cast<float>(RowColumn(k))};
    const int j = k - w;
    if (j < r + 1)
        return SPoint2D{static_cast<float>(j), static_cast<float>(r + 1)};
    return SPoint2D{static_cast<float>(j - r - 1), static_cast<float>(-(r + 1))};
}

// Turns the drag into an anchor, a target and a facing, and returns false only when no drag has
// begun. A long drag faces from the anchor towards the cursor; a short one faces the way the group
// would travel to the anchor.
bool CAIInputManager::GetDragTarget(float& fFacing, CVector3& vAnchor, CVector3& vTarget,
                                    bool& bShowDirection, const CVector3* pMinimapPoint) const
{
    if (!IsValidPoint(m_vDragStart))
        return false;
    vAnchor = m_vDragStart;
    const D3DWrapper* pView = g_pD3DWrapper;
    // On a screen 1920 wide the limit is 38.4 pixels. A missing view or a width of all one bits
    // counts as 0, and then any movement at all is a long drag.
    const float fWidth =
        pView != nullptr && pView->m_nWidth != 0xFFFFFFFFu ? static_cast<float>(pView->m_nWidth) : 0.0f;
    float fCursorX = 0.0f, fCursorY = 0.0f;
    const bool bCursor = GetCommandInputHost().GetCursor(fCursorX, fCursorY);
    bool bLong = false;
    CVector3 vAnchorScreen(0.0f, 0.0f, 0.0f);
    if (pView != nullptr)
        vAnchorScreen = pView->ProjectToScreen(vAnchor);
    if (pMinimapPoint != nullptr)
    {
        // Both ends are compared as world points here: the minimap's window positions come with
        // the game panel.
        bLong = std::fabs(pMinimapPoint->x - vAnchor.x) > LONG_DRAG_FRACTION * fWidth ||
                std::fabs(pMinimapPoint->y - vAnchor.y) > LONG_DRAG_FRACTION * fWidth;
    }
    else if (bCursor && pView != nullptr)
    {
        const float fDX = fCursorX - vAnchorScreen.x, fDY = fCursorY - vAnchorScreen.y;
        bLong = std::sqrt(fDX * fDX + fDY * fDY) > LONG_DRAG_FRACTION * fWidth;
    }
    if (bLong)
    {
        bShowDirection = CanSelectionMove();
        if (pMinimapPoint != nullptr)
            vTarget = *pMinimapPoint;
        else
        {
            // The view cannot be null here: without a minimap point, a long drag is found only in
            // the branch that has tested it.
            const CVector3 vEye = pView->m_vCameraPos;
            const CVector3 vRay = pView->ScreenToWorldDir(fCursorX, fCursorY);
            const CVector3 vAnchorRay = pView->ScreenToWorldDir(vAnchorScreen.x, vAnchorScreen.y);
            // The cursor's ray is cut with the level plane through the anchor. A nearly level ray
            // would meet it far away or never, and one that points to the other side of the
            // horizon than the anchor's ray would meet it behind the eye. In both cases the target
            // falls back to the anchor and no direction is shown.
            if (std::fabs(vRay.z) <= 0.01f || (vRay.z > 0.0f) != (vAnchorRay.z > 0.0f))
            {
                bShowDirection = false;
                vTarget = vAnchor;
            }
            else
                vTarget = vEye + vRay * ((vAnchor.z - vEye.z) / vRay.z);
        }
        fFacing = std::atan2(vTarget.y - vAnchor.y, vTarget.x - vAnchor.x);
        return true;
    }
    vTarget = vAnchor;
    bShowDirection = false;
    const CWorld* pWorld = g_pWorld;
    const bool bControlAll = pWorld != nullptr && pWorld->m_bControlAll != 0;
    float fX = 0.0f, fY = 0.0f;
    int nCount = 0;
    for (int i = 0; i < m_Selection.GetSize(); ++i)
    {
        const CEntity* pEntity = m_Selection.GetAt(i);
        // Only units the player commands count towards the group's centre, unless the world lets
        // the player control everyone.
        if ((pEntity->m_nOwner == m_nPlayer || bControlAll) && pEntity->HasAI())
        {
            fX += pEntity->m_vPosition.x;
            fY += pEntity->m_vPosition.y;
            ++nCount;
        }
    }
    fFacing = nCount > 0 ? std::atan2(vAnchor.y - fY / nCount, vAnchor.x - fX / nCount) : 0.0f;
    return true;
}

void CAIInputManager::SetFormation(int nFormation)
{
    if (nFormation < 0 || nFormation >= FORMATION_COUNT)
        return;
    // The choice is kept even when no selected unit can take it, so it also shapes the next
    // preview.
    m_nFormation = nFormation;
    CVector3 vCentre(0.0f, 0.0f, 0.0f);
    SPoint2D facing{0.0f, 0.0f};
    int nCount = 0;
    for (int i = 0; i < m_Selection.GetSize(); ++i)
    {
        const CEntity* pEntity = m_Selection.GetAt(i);
        if (!IsEligible(pEntity))
            continue;
        vCentre = vCentre + pEntity->m_vPosition;
        // The first row of the orientation is summed as the unit's heading. Units that look in
        // opposite directions cancel out, and the near-zero sum is then replaced by a zero vector
        // instead of being normalised.
        facing = facing + SPoint2D{pEntity->m_mOrientation.m00, pEntity->m_mOrientation.m01};
        ++nCount;
    }
    if (nCount > 0)
    {
        vCentre = vCentre * (1.0f / static_cast<float>(nCount));
        facing = facing * (1.0f / static_cast<float>(nCount));
    }
    const float fLengthSq = facing.LengthSq();
    facing = fLengthSq > GEOM_ZERO_LENGTH_SQ ? facing * (1.0f / std::sqrt(fLengthSq)) : SPoint2D{0.0f, 0.0f};
    const D3DWrapper* pView = g_pD3DWrapper;
    // All units ordered in this call share the frame number as their id. GetGroupFormationState
    // compares these ids to tell one custom formation from another.
    const int nCustomId = pView != nullptr ? static_cast<int>(pView->m_nFrameNumber) : 0;
    for (int i = 0; i < m_Selection.GetSize(); ++i)
    {
        CEntity* pEntity = m_Selection.GetAt(i);
        if (!IsEligible(pEntity))
            continue;
        PostFormation(pEntity, nFormation);
        if (nFormation == 7)
        {
            // The place is taken relative to the group's centre and heading, x to the rear and y
            // to the right. With heading (1, 0), a unit at (-3, 2) from the centre gets (3, -2):
            // three behind and two to the left.
            const float fDX = pEntity->m_vPosition.x - vCentre.x, fDY = pEntity->m_vPosition.y - vCentre.y;
            PostCustomFormationPlace(pEntity, -(fDX * facing.x + fDY * facing.y),
                                     fDX * facing.y - fDY * facing.x);
            PostCustomFormationID(pEntity, nCustomId);
        }
    }
}

// Gives the formation shared by the group's eligible units. A result of 0 can mean formation 0,
// but also a mixed group, an empty one or a number out of range.
int CAIInputManager::GetGroupFormationState(int nGroup) const
{
    // Group numbers start at -1, which is entry 0 of the array.
    const int nIndex = nGroup + 1;
    if (nIndex < 0 || nIndex >= GROUP_COUNT)
        return 0;
    const CEntityVector& group = m_aGroups[nIndex];
    bool bFirst = true;
    int nFormation = 0, nCustomId = -1;
    for (int i = 0; i < group.GetSize(); ++i)
    {
        const CEntity* pEntity = group.GetAt(i);
        if (!IsEligible(pEntity))
            continue;
        const int nOwn = pEntity->GetFormation();
        // The id matters only for formation 7. The others all get -1, so that it cannot set them
        // apart.
        const int nOwnId = nOwn == 7 ? pEntity->GetCustomFormationID() : -1;
        if (bFirst)
        {
            nFormation = nOwn;
            nCustomId = nOwnId;
            bFirst = false;
        }
        else if (nOwn != nFormation || nOwnId != nCustomId)
            return 0;
    }
    return nFormation;
}
