// Selection and selection groups: clicks, double clicks, the rectangle and free lassos, the groups,
// the selection buttons and the camera jump on a second press within a second.

#include "control/CAIInputManager.h"

#include "control/CommandInputHost.h"
#include "core/Math.h"
#include "landscape/CLandscape.h"
#include "players/CAIRivalManager.h"
#include "players/CommandRunner.h"
#include "render/CModel.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "things/CGridTree.h"
#include "things/CThingGrid.h"
#include "things/Prefetch.h"
#include "things/SGridEntry.h"
#include "units/CEntity.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace
{
// Grid units across the map on each axis.
constexpr float GRID_UNITS = 1073741824.0f; // 2^30
// A second press of a group, idle-worker, gatherer or single-selection button within this many
// seconds moves the camera to the selection.
constexpr double SECOND_PRESS_TIME = 1.0;
// Fractions of the screen width: a rectangle narrower than this in both directions is a click; a
// free lasso point within this of a segment lies on it; a free lasso longer than this many widths
// stops growing.
constexpr float CLICK_FRACTION = 0.005f;
constexpr float NEAR_FRACTION = 0.01f;
constexpr float MAX_LASSO_WIDTHS = 8.0f;
constexpr uint32_t FRAME_COLOR = 0xFFFFFFFF;
// The free lasso's polygon is cut into at most this many bands.
constexpr int MAX_POLYGON_BANDS = 256;
// The lasso query's ring of grid entries read ahead of the one tested (a power of two), how far
// ahead of it a thing is asked for, and how much: of an entry the thing, the stamp and the sphere;
// of a thing what the lasso's tests read, its owner and its mind among them.
constexpr int LASSO_RING = 16;
constexpr int LASSO_THING_AHEAD = LASSO_RING / 2;
constexpr size_t GRID_ENTRY_LASSO_BYTES = offsetof(SGridEntry, m_afRayBox) + sizeof(SGridEntry::m_afRayBox);
constexpr size_t LASSO_THING_BYTES = 320;
constexpr uint32_t LASSO_CLOSE_COLOR = 0xFF009B00;
constexpr uint32_t LASSO_COLOR = 0xFF00FF00;

D3DWrapper* GetView()
{
    D3DWrapper* pWrapper = g_pD3DWrapper;
    // The size is all ones until the device exists.
    if (pWrapper == nullptr || pWrapper->m_nWidth == 0 || pWrapper->m_nWidth == 0xFFFFFFFFu)
        return nullptr;
    return pWrapper;
}

float ScreenWidth()
{
    const D3DWrapper* pView = GetView();
    return pView != nullptr ? static_cast<float>(pView->m_nWidth) : 0.0f;
}

bool IsValidPoint(const CVector3& v)
{
    return v.x > CAIInputManager::NO_POINT_LIMIT && v.y > CAIInputManager::NO_POINT_LIMIT;
}

bool IsAlive(const CEntity* pEntity)
{
    return !pEntity->IsRemoved() && (pEntity->m_dwEntityFlags & efDEAD) == 0;
}

// 0 plain, 1 an explosive, 2 a ladder: the tool state a double click matches.
int ToolOf(const CEntity* pEntity)
{
    return pEntity->HasExplosive() ? 1 : (pEntity->HasLadder() ? 2 : 0);
}

float Distance(const SPoint2D& a, const SPoint2D& b)
{
    return std::sqrt((a - b).LengthSq());
}

// Even-odd crossings of a horizontal ray from p over the closed polygon.
bool IsInsidePolygon(const SPoint2D& p, const SPoint2D* pPoints, int nCount)
{
    bool bInside = false;
    for (int i = 0, j = nCount - 1; i < nCount; j = i++)
    {
        const SPoint2D& a = pPoints[i];
        const SPoint2D& b = pPoints[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            bInside = !bInside;
    }
    return bInside;
}

// Whether the sphere (centre x, y, z and squared radius) lies wholly outside one of the planes; a
// radius that is not a number never does.
bool IsSphereOutside(const SPlane aPlanes[6], const float afSphere[4])
{
    const CVector3 vCentre(afSphere[0], afSphere[1], afSphere[2]);
    for (int i = 0; i < 6; ++i)
    {
        const float fBeyond = aPlanes[i].m_vNormal.Dot(vCentre) - aPlanes[i].m_fDist;
        if (fBeyond > 0.0f && fBeyond * fBeyond > afSphere[3])
            return true;
    }
    return false;
}

CAIRivalManager* GetRivalManager()
{
    CWorld* pWorld = g_pWorld;
    return pWorld != nullptr ? pWorld->m_pAIRivalManager : nullptr;
}
} // namespace

// --- Primitives ---

void CAIInputManager::Select(CEntity* pEntity)
{
    AddToSelection(pEntity);
    UpdateFormationState();
}

void CAIInputManager::Deselect(CEntity* pEntity)
{
    RemoveFromSelection(pEntity);
    UpdateFormationState();
}

void CAIInputManager::DeselectAll()
{
    ClearSelection();
    UpdateFormationState();
}

void CAIInputManager::SelectWithModifiers(CEntity* pEntity, bool bForceToggle)
{
    ApplyModifiers(pEntity, bForceToggle);
    UpdateFormationState();
}

void CAIInputManager::AddToSelection(CEntity* pEntity, bool bSelectable)
{
    if (pEntity == nullptr || pEntity->IsSelected())
        return;
    if (bSelectable)
        pEntity->m_nSelectionGroup = 1;
    else if (!pEntity->SetSelectionGroup(1))
        return;
    m_Selection.Add(pEntity);
}

void CAIInputManager::RemoveFromSelection(CEntity* pEntity)
{
    if (pEntity != nullptr && pEntity->IsSelected())
    {
        pEntity->SetSelectionGroup(0);
        m_Selection.Remove(pEntity);
    }
    m_nSpell = -1;
}

void CAIInputManager::ClearSelection()
{
    for (int i = 0; i < m_Selection.GetSize(); ++i)
        m_Selection.GetAt(i)->SetSelectionGroup(0);
    m_Selection.RemoveAll();
    m_nSpell = -1;
}

void CAIInputManager::ApplyModifiers(CEntity* pEntity, bool bForceToggle, bool bSelectable)
{
    if (m_bAddModifier == 0 && m_bToggleModifier == 0 && !bForceToggle)
    {
        AddToSelection(pEntity, bSelectable);
        return;
    }
    // Selected before the present click or lasso: the toggle takes it out, the add modifier keeps it.
    if (m_PrevSelection.Find(pEntity) >= 0)
    {
        if (m_bToggleModifier != 0 || bForceToggle)
            RemoveFromSelection(pEntity);
        return;
    }
    AddToSelection(pEntity, bSelectable);
}

void CAIInputManager::RestorePreviousSelection()
{
    ClearSelection();
    if (m_bAddModifier != 0 || m_bToggleModifier != 0)
        for (int i = 0; i < m_PrevSelection.GetSize(); ++i)
            AddToSelection(m_PrevSelection.GetAt(i));
}

void CAIInputManager::SnapshotSelection()
{
    m_PrevSelection.RemoveAll();
    m_PrevSelection.Assign(m_Selection);
}

void CAIInputManager::SetToggleModifier(bool bPressed)
{
    // Letting the toggle go during an order drag restarts the drag at the cursor, so that the
    // camera drag that the toggle made gives no order from where it began.
    if (!bPressed && m_bToggleModifier != 0 && IsValidPoint(m_vDragStart))
    {
        ReleaseRef(m_pDragTarget);
        m_pDragTarget = nullptr;
        m_nDragTargetPart = -1;
        float fX = 0.0f, fY = 0.0f;
        CEntity* pEntity = nullptr;
        int32_t nPart = -1;
        if (GetCommandInputHost().GetCursor(fX, fY) &&
            PickAtScreenPoint(SPoint2D{fX, fY}, m_vDragStart, pEntity, nPart))
        {
            AddRefTo(pEntity);
            m_pDragTarget = pEntity;
            m_nDragTargetPart = nPart;
        }
    }
    m_bToggleModifier = bPressed ? 1 : 0;
}

// --- The select button ---

void CAIInputManager::OnSelectButton(const SPoint2D& point, bool bPressed, bool bDoubleClick)
{
    if (!bPressed)
    {
        OnSelectReleased(point, false);
        if (m_pBuildingPreview == nullptr || m_bPlacePressed == 0)
        {
            if (IsValidPoint(m_vLassoStart))
            {
                // Units the lasso added answer.
                CEntityVector aNew;
                for (int i = 0; i < m_Selection.GetSize(); ++i)
                {
                    CEntity* pEntity = m_Selection.GetAt(i);
                    if (IsCommandable(pEntity) && m_PrevSelection.Find(pEntity) < 0)
                        aNew.Add(pEntity);
                }
                if (aNew.GetSize() > 0)
                    PlayReaction(aNew, 1);
            }
            m_PrevSelection.RemoveAll();
            m_vLassoStart.x = m_vLassoStart.y = NO_POINT;
        }
        else if (m_bPlaceValid == 0)
        {
            m_vLassoStart.x = m_vLassoStart.y = NO_POINT;
            PlayReaction(m_Selection, m_bPlaceAffordable != 0 ? 6 : 7);
            m_bPlacePressed = 0;
        }
        else
            CommitPlacement();
        return;
    }

    ReleaseRef(m_pDragTarget);
    m_pDragTarget = nullptr;
    m_vDragStart.x = m_vDragStart.y = NO_POINT;
    m_nDragTargetPart = -1;
    if (m_pBuildingPreview != nullptr)
    {
        // The release commits the placement.
        m_bPlacePressed = 1;
        return;
    }
    if (m_nCommand == COMMAND_RALLY_POINT)
    {
        ApplyRallyPoint();
        return;
    }
    m_nCommand = NO_COMMAND;
    CancelPlacement();
    SnapshotSelection();

    CVector3 vPoint;
    CEntity* pEntity = nullptr;
    int32_t nPart = -1;
    const bool bPicked = PickAtScreenPoint(point, vPoint, pEntity, nPart);
    if (!bDoubleClick)
    {
        if (bPicked)
            m_vLassoStart = vPoint;
        m_aLassoPolygon.RemoveAll();
        m_fLassoLength = 0.0f;
        m_aLassoPolygon.Add(point); // the fixed first point
        m_aLassoPolygon.Add(point); // the end that follows the cursor
        return;
    }
    if (!bPicked)
        return;
    if (pEntity == nullptr)
    {
        GetCommandInputHost().MoveCameraToPoint(vPoint, false);
        return;
    }
    if (m_bAddModifier == 0)
        ClearSelection();
    const int nTool = ToolOf(pEntity);
    if (m_bToggleModifier == 0)
    {
        // Every visible entity of its type and tool state, buildings too.
        const D3DWrapper* pView = GetView();
        if (pView != nullptr)
            SelectInScreenRect(0.0f, 0.0f, static_cast<float>(pView->m_nWidth),
                               static_cast<float>(pView->m_nHeight), pEntity->m_nType, nTool, true);
        UpdateFormationState();
        return;
    }
    // With the toggle: every living entity of the player on the whole map.
    m_bToggleModifier = 0;
    if (CAIRivalManager* pRivals = GetRivalManager())
    {
        std::vector<CEntity*> aEntities;
        pRivals->GetGeneralProxy().GetEntitiesOfPlayer(m_nPlayer, aEntities);
        for (CEntity* pOther : aEntities)
            if (IsAlive(pOther) && pOther->m_nType == pEntity->m_nType && ToolOf(pOther) == nTool)
                ApplyModifiers(pOther, false);
    }
    SnapshotSelection();
    ApplyModifiers(pEntity, false);
    m_bToggleModifier = 1;
    UpdateFormationState();
}

void CAIInputManager::OnSelectReleased(const SPoint2D& point, bool bDraw)
{
    D3DWrapper* pView = GetView();
    if (!IsValidPoint(m_vLassoStart) || pView == nullptr)
        return;
    const CVector3 vStart = pView->ProjectToScreen(m_vLassoStart);
    if (vStart.z <= 0.0f)
        return;
    const float fWidth = static_cast<float>(pView->m_nWidth);
    const SPoint2D start{vStart.x, vStart.y};

    if (m_bFreeLasso != 0 && m_aLassoPolygon.GetSize() > 1)
    {
        UpdateFreeLasso(point, fWidth);
        const int nCount = m_aLassoPolygon.GetSize();
        const SPoint2D* pPoints = m_aLassoPolygon.GetData();
        if (bDraw)
        {
            const bool bWasOn = pView->GetDrawDebug();
            pView->SetDrawDebug(true);
            pView->BeginDebugDraw();
            pView->DrawDebugLine2D(pPoints[nCount - 1].x, pPoints[nCount - 1].y, pPoints[0].x, pPoints[0].y,
                                   LASSO_CLOSE_COLOR);
            for (int i = 1; i < nCount; ++i)
                pView->DrawDebugLine2D(pPoints[i - 1].x, pPoints[i - 1].y, pPoints[i].x, pPoints[i].y,
                                       LASSO_COLOR);
            pView->EndDebugDraw();
            pView->SetDrawDebug(bWasOn);
        }
        RestorePreviousSelection();
        float fX0 = pPoints[0].x, fY0 = pPoints[0].y, fX1 = fX0, fY1 = fY0;
        for (int i = 1; i < nCount; ++i)
        {
            fX0 = std::min(fX0, pPoints[i].x);
            fY0 = std::min(fY0, pPoints[i].y);
            fX1 = std::max(fX1, pPoints[i].x);
            fY1 = std::max(fY1, pPoints[i].y);
        }
        SelectInScreenRect(fX0, fY0, fX1, fY1, -1, 0, false);
        return;
    }

    RestorePreviousSelection();
    const float fMin = CLICK_FRACTION * fWidth;
    if (std::fabs(point.x - start.x) >= fMin || std::fabs(point.y - start.y) >= fMin)
    {
        SelectInScreenRect(start.x, start.y, point.x, point.y, -1, 0, false);
        if (bDraw)
            DrawSelectionFrame(std::min(start.x, point.x), std::min(start.y, point.y),
                               std::max(start.x, point.x), std::max(start.y, point.y));
    }
    else
    {
        CVector3 vPoint;
        CEntity* pEntity = nullptr;
        int32_t nPart = -1;
        if (PickAtScreenPoint(point, vPoint, pEntity, nPart) && pEntity != nullptr)
            ApplyModifiers(pEntity, m_bClickToggles != 0 && m_bAddModifier != 0);
        UpdateFormationState();
    }
}

void CAIInputManager::UpdateFreeLasso(const SPoint2D& cursor, float fWidth)
{
    // The polygon is its fixed points and, last, the end that follows the cursor; the drawn length
    // is the length of the fixed part.
    // Retracing erases: the smallest k whose segment (k-1, k) passes by the cursor while every
    // fixed point from k on lies by the line from the last fixed point to the cursor. Point k then
    // becomes the end that follows the cursor.
    const int nCount = m_aLassoPolygon.GetSize();
    const SPoint2D* pPoints = m_aLassoPolygon.GetData();
    const SPoint2D lastFixed = pPoints[nCount - 2];
    int nCut = nCount - 1;
    for (int k = nCount - 2; k >= 1; --k)
    {
        if (!IsNearSegment(cursor, pPoints[k - 1], pPoints[k]))
            continue;
        bool bAllNear = true;
        for (int j = k; j <= nCount - 2 && bAllNear; ++j)
            bAllNear = IsNearSegment(pPoints[j], lastFixed, cursor);
        if (bAllNear)
            nCut = k;
    }
    const bool bAtLimit = m_fLassoLength >= MAX_LASSO_WIDTHS * fWidth;
    if (nCut < nCount - 1)
        m_aLassoPolygon.Shrink(nCut + 1);
    else if (bAtLimit)
        return; // at its full length the polygon stays as it is until retracing shortens it
    // Growing: the end that follows the cursor becomes fixed once it lies a hundredth of the
    // screen width from the last fixed point, and a new end follows the cursor.
    const int nLast = m_aLassoPolygon.GetSize() - 1;
    m_aLassoPolygon[nLast] = cursor;
    if (!bAtLimit && Distance(cursor, m_aLassoPolygon[nLast - 1]) >= NEAR_FRACTION * fWidth)
        m_aLassoPolygon.Add(cursor);
    float fLength = 0.0f;
    for (int i = 1; i < m_aLassoPolygon.GetSize() - 1; ++i)
        fLength += Distance(m_aLassoPolygon[i - 1], m_aLassoPolygon[i]);
    m_fLassoLength = fLength;
}

void CAIInputManager::DrawSelectionFrame(float fX0, float fY0, float fX1, float fY1) const
{
    ICommandInputHost& host = GetCommandInputHost();
    // One pixel outside the rectangle: edges 2 pixels thick between the corners, corners at their
    // own 2 x 2 size.
    const float fL = fX0 - 1.0f, fT = fY0 - 1.0f, fR = fX1 + 1.0f, fB = fY1 + 1.0f;
    struct SPiece
    {
        int nIndex;
        float fX0, fY0, fX1, fY1;
    };
    const SPiece aPieces[] = {
        {1, fL - 2.0f, fT, fL, fB},        // left edge
        {2, fR, fT, fR + 2.0f, fB},        // right edge
        {3, fL, fT - 2.0f, fR, fT},        // top edge
        {4, fL, fB, fR, fB + 2.0f},        // bottom edge
        {5, fL - 2.0f, fT - 2.0f, fL, fT}, // top-left
        {6, fR, fT - 2.0f, fR + 2.0f, fT}, // top-right
        {7, fL - 2.0f, fB, fL, fB + 2.0f}, // bottom-left
        {8, fR, fB, fR + 2.0f, fB + 2.0f}, // bottom-right
    };
    for (const SPiece& piece : aPieces)
        if (m_apSelectionFrame[piece.nIndex] != nullptr)
            host.DrawSprite(m_apSelectionFrame[piece.nIndex], piece.fX0, piece.fY0, piece.fX1, piece.fY1,
                            FRAME_COLOR);
}

// --- The lasso query ---

void CAIInputManager::SelectInScreenRect(float fX0, float fY0, float fX1, float fY1, int nType, int nTool,
                                         bool bWithBuildings)
{
    D3DWrapper* pView = GetView();
    CWorld* pWorld = g_pWorld;
    if (pView == nullptr || pWorld == nullptr || pWorld->m_pThingGrid == nullptr ||
        pWorld->m_pLandscape == nullptr)
    {
        UpdateFormationState();
        return;
    }
    const float fMinX = std::min(fX0, fX1), fMaxX = std::max(fX0, fX1);
    const float fMinY = std::min(fY0, fY1), fMaxY = std::max(fY0, fY1);
    const CVector3 vEye = pView->m_vCameraPos;
    const CVector3 aDirs[4] = {pView->ScreenToWorldDir(fMinX, fMinY), pView->ScreenToWorldDir(fMaxX, fMinY),
                               pView->ScreenToWorldDir(fMaxX, fMaxY), pView->ScreenToWorldDir(fMinX, fMaxY)};
    float fFar = pView->GetFarPlane();
    if (pView->m_fObjectsFarPlane > 0.0f)
        fFar = std::min(fFar, GetCameraZoom() * pView->m_fObjectsFarPlane);
    const float fNear = pView->m_fNearPlane;

    // Four sides through the eye and two neighbouring corner rays, the far and the near plane; each
    // turned so that the middle of the volume lies below it.
    for (int i = 0; i < 4; ++i)
        m_aLassoPlanes[i].Set(vEye, vEye + aDirs[i], vEye + aDirs[(i + 1) % 4], 0);
    m_aLassoPlanes[4].Set(vEye + aDirs[0] * fFar, vEye + aDirs[1] * fFar, vEye + aDirs[2] * fFar, 0);
    m_aLassoPlanes[5].Set(vEye + aDirs[0] * fNear, vEye + aDirs[1] * fNear, vEye + aDirs[2] * fNear, 0);
    const CVector3 vCentreDir = (aDirs[0] + aDirs[1] + aDirs[2] + aDirs[3]) * 0.25f;
    const CVector3 vInside = vEye + vCentreDir * (0.5f * (fNear + fFar));
    for (SPlane& plane : m_aLassoPlanes)
        if (plane.m_vNormal.Dot(vInside) > plane.m_fDist)
        {
            plane.m_vNormal = plane.m_vNormal * -1.0f;
            plane.m_fDist = -plane.m_fDist;
        }

    // The tree's planes: x and y in grid units, z in tenths.
    const float fScale = pWorld->m_pLandscape->GetMapSize() / GRID_UNITS;
    SPlane aTreePlanes[6];
    for (int i = 0; i < 6; ++i)
    {
        const SPlane& plane = m_aLassoPlanes[i];
        aTreePlanes[i].m_vNormal =
            CVector3(plane.m_vNormal.x * fScale, plane.m_vNormal.y * fScale, plane.m_vNormal.z * 0.1f);
        aTreePlanes[i].m_fDist = plane.m_fDist;
    }
    CGridTree& tree = pWorld->m_pThingGrid->GetTree();
    m_nLassoStamp = tree.NextStamp();
    if (m_bFreeLasso != 0)
    {
        m_LassoBands.Build(m_aLassoPolygon.GetData(), m_aLassoPolygon.GetSize());
        m_LassoBands.nStamp = m_nLassoStamp;
    }
    m_nLassoType = nType;
    m_nLassoTool = nTool;
    m_bLassoBuildings = bWithBuildings ? 1 : 0;
    tree.QueryFrustum(aTreePlanes, LassoQueryCallback, this);
    m_nLassoTool = 0;
    m_nLassoType = -1;
    m_bLassoBuildings = 0;
    UpdateFormationState();
}

void CAIInputManager::LassoQueryCallback(const SGridRun& run, void* pUser)
{
    CAIInputManager* pInput = static_cast<CAIInputManager*>(pUser);
    const int32_t nStamp = pInput->m_nLassoStamp;
    // A run holds references, entries and things that lie anywhere in memory, and each reference
    // is found only through the one before it. The walk along the references runs a ring's length
    // ahead of the entry tested: each entry is asked for as its reference is read, and its thing
    // half the ring later, so that the waits for the chain, the entries and the things overlap
    // with the tests instead of following each other. Entries are tested in the run's order.
    // Selecting leaves the tree as it is, so the references ahead stay valid.
    SGridEntry* apRing[LASSO_RING];
    int nRead = 0, nTested = 0;
    SGridRef* pRef = run.m_pFirst;
    auto ReadAhead = [&]
    {
        SGridEntry* pEntry = pRef->m_pEntry;
        Prefetch<GRID_ENTRY_LASSO_BYTES>(pEntry);
        apRing[nRead++ & (LASSO_RING - 1)] = pEntry;
        pRef = run.Next(pRef);
    };
    while (pRef != nullptr && nRead < LASSO_RING)
        ReadAhead();
    while (nTested < nRead)
    {
        if (nTested + LASSO_THING_AHEAD < nRead)
            Prefetch<LASSO_THING_BYTES>(apRing[(nTested + LASSO_THING_AHEAD) & (LASSO_RING - 1)]->m_pThing);
        SGridEntry* pEntry = apRing[nTested++ & (LASSO_RING - 1)];
        if (pRef != nullptr)
            ReadAhead();
        if (pEntry->m_nStamp == nStamp)
            continue;
        pEntry->m_nStamp = nStamp;
        // The entry's sphere round the thing's box, wholly outside a plane, holds the thing's
        // position outside it too: such a thing is passed by without reading it.
        if (!run.m_bWhole && IsSphereOutside(pInput->m_aLassoPlanes, pEntry->m_afRayBox))
            continue;
        CThing* pThing = pEntry->m_pThing;
        if (pThing->HasClassBits(cbENTITY))
            pInput->LassoTest(static_cast<CEntity*>(pThing));
    }
}

void CAIInputManager::LassoTest(CEntity* pEntity)
{
    if (m_nLassoType != -1 &&
        (pEntity->m_nType != m_nLassoType || pEntity->HasExplosive() != (m_nLassoTool == 1) ||
         pEntity->HasLadder() != (m_nLassoTool == 2)))
        return;
    // Every test must pass; the cheap ones go first: the owner, and a part hung on a unit without
    // a mind of its own (never selectable, as a weapon or a rider's mount: most of what a field of
    // armed units reports), before the volume, the polygon and the full selectability.
    if (!IsCommandable(pEntity) || (pEntity->m_pParent != nullptr && !pEntity->HasAI()))
        return;
    const CVector3& vPosition = pEntity->m_vPosition;
    for (const SPlane& plane : m_aLassoPlanes)
        if (!(plane.m_vNormal.Dot(vPosition) < plane.m_fDist))
            return;
    if (m_bFreeLasso != 0)
    {
        const D3DWrapper* pView = GetView();
        if (pView == nullptr)
            return;
        const CVector3 vScreen = pView->ProjectToScreen(vPosition);
        const SPoint2D screen{vScreen.x, vScreen.y};
        const bool bBands = m_nLassoStamp != 0 && m_LassoBands.nStamp == m_nLassoStamp;
        if (vScreen.z <= 0.0f ||
            !(bBands ? m_LassoBands.Contains(screen)
                     : IsInsidePolygon(screen, m_aLassoPolygon.GetData(), m_aLassoPolygon.GetSize())))
            return;
    }
    if (m_bLassoBuildings != 0 ? !pEntity->IsSelectable() : !pEntity->IsLassoSelectable())
        return;
    ApplyModifiers(pEntity, false, true);
}

void CAIInputManager::SPolygonBands::Build(const SPoint2D* pPolygon, int nPoints)
{
    pPoints = pPolygon;
    nCount = nPoints;
    aStarts.clear();
    aEdges.clear();
    if (nPoints <= 0)
    {
        fTop = fBottom = fBandsPerUnit = 0.0f;
        aStarts.assign(2, 0);
        return;
    }
    fTop = fBottom = pPolygon[0].y;
    for (int i = 1; i < nPoints; ++i)
    {
        fTop = std::min(fTop, pPolygon[i].y);
        fBottom = std::max(fBottom, pPolygon[i].y);
    }
    const int nBands = std::clamp(nPoints / 2, 1, MAX_POLYGON_BANDS);
    fBandsPerUnit = fBottom > fTop ? static_cast<float>(nBands) / (fBottom - fTop) : 0.0f;
    // Two passes: the number of edges of each band, then the edges in their places.
    aStarts.assign(static_cast<size_t>(nBands) + 1, 0);
    for (int i = 0; i < nPoints; ++i)
    {
        const SPoint2D& a = pPolygon[i == 0 ? nPoints - 1 : i - 1];
        const SPoint2D& b = pPolygon[i];
        for (int nBand = Band(std::min(a.y, b.y)); nBand <= Band(std::max(a.y, b.y)); ++nBand)
            ++aStarts[static_cast<size_t>(nBand) + 1];
    }
    for (int nBand = 0; nBand < nBands; ++nBand)
        aStarts[static_cast<size_t>(nBand) + 1] += aStarts[static_cast<size_t>(nBand)];
    aEdges.resize(static_cast<size_t>(aStarts[static_cast<size_t>(nBands)]));
    std::vector<int32_t> aNext(aStarts.begin(), aStarts.end() - 1);
    for (int i = 0; i < nPoints; ++i)
    {
        const SPoint2D& a = pPolygon[i == 0 ? nPoints - 1 : i - 1];
        const SPoint2D& b = pPolygon[i];
        for (int nBand = Band(std::min(a.y, b.y)); nBand <= Band(std::max(a.y, b.y)); ++nBand)
            aEdges[static_cast<size_t>(aNext[static_cast<size_t>(nBand)]++)] = i;
    }
}

int CAIInputManager::SPolygonBands::Band(float fY) const
{
    return FloorToIndex((fY - fTop) * fBandsPerUnit, 0, static_cast<int>(aStarts.size()) - 2);
}

bool CAIInputManager::SPolygonBands::Contains(const SPoint2D& p) const
{
    // An edge the horizontal ray from p crosses has p.y between its ends, so it lies in p's band.
    if (!(p.y >= fTop && p.y < fBottom))
        return false;
    const int nBand = Band(p.y);
    bool bInside = false;
    for (int32_t k = aStarts[static_cast<size_t>(nBand)]; k < aStarts[static_cast<size_t>(nBand) + 1]; ++k)
    {
        const int i = aEdges[static_cast<size_t>(k)];
        const SPoint2D& a = pPoints[i];
        const SPoint2D& b = pPoints[i == 0 ? nCount - 1 : i - 1];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            bInside = !bInside;
    }
    return bInside;
}

// --- Groups and the selection buttons ---

void CAIInputManager::UseGroup(int nGroup)
{
    if (nGroup < 1 || nGroup >= GROUP_COUNT)
        return;
    CEntityVector& group = m_aGroups[nGroup];
    if (m_bToggleModifier != 0)
    {
        // Store; with nothing of the player's selected (and no add modifier) the group is emptied.
        if (m_bAddModifier == 0)
            group.RemoveAll();
        for (int i = 0; i < m_Selection.GetSize(); ++i)
        {
            CEntity* pEntity = m_Selection.GetAt(i);
            if (!IsCommandable(pEntity) || (m_bAddModifier != 0 && group.Find(pEntity) >= 0))
                continue;
            group.Add(pEntity);
        }
        return;
    }
    if (group.GetSize() == 0)
        return;
    if (m_bAddModifier == 0)
        ClearSelection();
    for (int i = 0; i < group.GetSize(); ++i)
        AddToSelection(group.GetAt(i));
    UpdateFormationState();
    if (nGroup == m_nLastGroup && m_dGroupKeyTime < SECOND_PRESS_TIME)
        FocusCameraOnSelection();
    m_nLastGroup = nGroup;
    m_dGroupKeyTime = 0.0;
}

void CAIInputManager::SelectSingle(CEntity* pEntity, int nSpell)
{
    DeselectAll();
    Select(pEntity);
    m_nSpell = nSpell;
    if (m_dSingleSelectTime < SECOND_PRESS_TIME)
        FocusCameraOnSelection();
    m_dSingleSelectTime = 0.0;
}

void CAIInputManager::KeepOnlySelected(CEntity* pEntity)
{
    if (m_bAddModifier != 0 || m_bToggleModifier != 0)
    {
        Deselect(pEntity);
        return;
    }
    for (int i = m_Selection.GetSize() - 1; i >= 0; --i)
        if (m_Selection.GetAt(i) != pEntity)
            RemoveFromSelection(m_Selection.GetAt(i));
    UpdateFormationState();
}

void CAIInputManager::SelectIdleWorkers()
{
    CAIRivalManager* pRivals = GetRivalManager();
    if (pRivals == nullptr)
        return;
    ClearSelection();
    std::vector<CEntity*> aWorkers;
    pRivals->GetGeneralProxy().GetIdleWorkers(m_nPlayer, aWorkers);
    for (CEntity* pWorker : aWorkers)
        AddToSelection(pWorker);
    UpdateFormationState();
    if (m_dIdleWorkersTime < SECOND_PRESS_TIME)
        FocusCameraOnSelection();
    m_dIdleWorkersTime = 0.0;
}

void CAIInputManager::SelectGatherers(int nResource)
{
    CAIRivalManager* pRivals = GetRivalManager();
    if (pRivals == nullptr)
        return;
    const int nKind = nResource == 1 || nResource == 2 ? nResource : 3;
    ClearSelection();
    std::vector<CEntity*> aWorkers;
    pRivals->GetGeneralProxy().GetWorkersGathering(m_nPlayer, nKind, aWorkers);
    for (CEntity* pWorker : aWorkers)
        AddToSelection(pWorker);
    UpdateFormationState();
    double& dTimer = m_dGatherersTime[nKind - 1];
    if (dTimer < SECOND_PRESS_TIME)
        FocusCameraOnSelection();
    dTimer = 0.0;
}

void CAIInputManager::FocusCameraOnSelection()
{
    const int nCount = m_Selection.GetSize();
    if (nCount == 0)
        return;
    CVector3 vCentre(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < nCount; ++i)
        vCentre = vCentre + m_Selection.GetAt(i)->m_vPosition;
    vCentre = vCentre * (1.0f / static_cast<float>(nCount));
    // A scattered selection is not shown as the empty ground between its parts: the unit nearest
    // the centre stands for it when even that one is far.
    float fBest = 0.0f;
    const CEntity* pNearest = nullptr;
    for (int i = 0; i < nCount; ++i)
    {
        const CVector3& p = m_Selection.GetAt(i)->m_vPosition;
        const float fDX = p.x - vCentre.x, fDY = p.y - vCentre.y;
        const float fDistance = fDX * fDX + fDY * fDY;
        if (pNearest == nullptr || fDistance < fBest)
        {
            fBest = fDistance;
            pNearest = m_Selection.GetAt(i);
        }
    }
    if (fBest > 900.0f)
        vCentre = pNearest->m_vPosition;
    const CWorld* pWorld = g_pWorld;
    if (pWorld != nullptr && pWorld->m_pLandscape != nullptr)
        vCentre.z = pWorld->m_pLandscape->GetHeight(vCentre);
    GetCommandInputHost().MoveCameraToPoint(vCentre, true);
}

bool CAIInputManager::IsLassoDrawn() const
{
    const D3DWrapper* pView = GetView();
    if (!IsValidPoint(m_vLassoStart) || pView == nullptr)
        return false;
    const CVector3 vStart = pView->ProjectToScreen(m_vLassoStart);
    if (vStart.z <= 0.0f)
        return false;
    if (m_aLassoPolygon.GetSize() > 1)
        return true;
    float fX = 0.0f, fY = 0.0f;
    if (!GetCommandInputHost().GetCursor(fX, fY))
        return false;
    const float fMin = CLICK_FRACTION * static_cast<float>(pView->m_nWidth);
    return std::fabs(fX - vStart.x) >= fMin || std::fabs(fY - vStart.y) >= fMin;
}

void CAIInputManager::UpdateFormationState()
{
    int nCount = 0;
    int nFormation = 0;
    int nCustomId = -1;
    bool bMixed = false;
    float fMinX = 0.0f, fMinY = 0.0f, fMaxX = 0.0f, fMaxY = 0.0f;
    for (int i = 0; i < m_Selection.GetSize(); ++i)
    {
        const CEntity* pEntity = m_Selection.GetAt(i);
        if (!IsAlive(pEntity) || !pEntity->CanMove() || !pEntity->HasAI())
            continue;
        const CVector3& p = pEntity->m_vPosition;
        const int nOwn = pEntity->GetFormation();
        const int nOwnId = nOwn == 7 ? pEntity->GetCustomFormationID() : -1;
        if (nCount == 0)
        {
            fMinX = fMaxX = p.x;
            fMinY = fMaxY = p.y;
            nFormation = nOwn;
            nCustomId = nOwnId;
        }
        else
        {
            fMinX = std::min(fMinX, p.x);
            fMaxX = std::max(fMaxX, p.x);
            fMinY = std::min(fMinY, p.y);
            fMaxY = std::max(fMaxY, p.y);
            if (nOwn != nFormation || nOwnId != nCustomId)
                bMixed = true;
        }
        ++nCount;
    }
    int nResult = bMixed ? 0 : nFormation;
    if (nResult == 0 && nCount > 0)
    {
        // A loose group (fewer than 4 units to 45 square units of its box) gets the block.
        const float fEX = 0.5f * (fMaxX - fMinX), fEY = 0.5f * (fMaxY - fMinY);
        if ((fEX > 1.5f || fEY > 1.5f) && static_cast<float>(nCount) / (fEX * fEY + 0.01f) < 0.08888889f)
            nResult = 1;
    }
    m_nFormation = nResult;
}

bool CAIInputManager::PickAtScreenPoint(const SPoint2D& point, CVector3& vPoint, CEntity*& pEntity,
                                        int32_t& nPart) const
{
    pEntity = nullptr;
    nPart = -1;
    return GetCommandInputHost().Pick(point.x, point.y, vPoint, pEntity, nPart);
}

bool CAIInputManager::IsNearSegment(const SPoint2D& p, const SPoint2D& a, const SPoint2D& b) const
{
    const float fTolerance = NEAR_FRACTION * ScreenWidth();
    const SPoint2D ab = b - a;
    const float fLengthSq = ab.LengthSq();
    // A segment of no length is its point.
    if (fLengthSq <= GEOM_ZERO_LENGTH_SQ)
        return (p - a).LengthSq() <= fTolerance * fTolerance;
    if (p.x < std::min(a.x, b.x) - fTolerance || p.x > std::max(a.x, b.x) + fTolerance ||
        p.y < std::min(a.y, b.y) - fTolerance || p.y > std::max(a.y, b.y) + fTolerance)
        return false;
    const SPoint2D ap = p - a;
    const float fDistance = std::fabs(ab.Cross(ap)) / std::sqrt(fLengthSq);
    const float fT = ab.Dot(ap) / fLengthSq;
    return fDistance <= fTolerance && fT >= 0.0f && fT <= 1.0f;
}

// --- Committing a placement ---

void CAIInputManager::CommitPlacement()
{
    CAIRivalManager* pRivals = GetRivalManager();
    CEntity* pPreview = m_pBuildingPreview;
    if (pPreview->GetDescription() != nullptr && IsWallLineType(*pPreview->GetDescription()))
    {
        CommitWall();
        return;
    }
    std::vector<CEntity*> aBuilders;
    for (int i = 0; i < m_Selection.GetSize(); ++i)
    {
        CEntity* pEntity = m_Selection.GetAt(i);
        if (pEntity->HasAI() && pEntity->CanHarvest())
            aBuilders.push_back(pEntity);
    }
    const int nType = pPreview->m_nType;
    const CVector3 vPlace = pPreview->m_vPosition;
    const CMatrix3 mOrientation = pPreview->m_mOrientation;
    const bool bTowerOnNode = IsTowerOnWallNode(nullptr);
    CancelPlacement();

    CEntityVector aAccepted, aRefused;
    if (pRivals == nullptr)
    {
        for (CEntity* pBuilder : aBuilders)
            aRefused.Add(pBuilder);
    }
    else if (!CommandDoor().RunsHere())
    {
        // The host builds and orders the builders; here they only acknowledge. The message
        // carries at most 64 of them.
        for (CEntity* pBuilder : aBuilders)
            if (aAccepted.GetSize() < MAX_BUILDERS_SENT)
                aAccepted.Add(pBuilder);
        PostBuildBuilding(nType, vPlace.x, vPlace.y, mOrientation, aAccepted, bTowerOnNode);
    }
    else
    {
        // The builders are ordered here, one by one, so that each answers for itself.
        CEntity* pBuilding =
            PostBuildBuilding(nType, vPlace.x, vPlace.y, mOrientation, CEntityVector(), bTowerOnNode);
        const bool bBuilt = pBuilding != nullptr && (pBuilding->m_dwEntityFlags & efBUILT) != 0;
        // The trace tells a headless run (scripts/menu-walk.sh) that the player's click placed it.
        if (pBuilding != nullptr && pBuilding->GetDescription() != nullptr)
            DebugTrace("Building placed: %s\n", pBuilding->GetDescription()->m_strType.GetString());
        for (CEntity* pBuilder : aBuilders)
        {
            if (pBuilding != nullptr && (bBuilt || OrderOnEntity(pBuilder, 29, pBuilding)))
                aAccepted.Add(pBuilder);
            else
                aRefused.Add(pBuilder);
        }
    }
    if (aAccepted.GetSize() > 0)
        PlayReaction(aAccepted, 5);
    if (aRefused.GetSize() > 0)
        PlayReaction(aRefused, 8);
    ClearPlaceObstacles();
    m_bPlacePressed = 0;
}
