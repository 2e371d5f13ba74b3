// Placement on the wall grid: the wall line dragged from node to node with its pieces shown, gates
// that take the diagonal form on slanting stretches, towers that snap onto a node (and take the
// heading of the wall there), the grid node markers, and the wall's confirmation.

#include "control/CAIInputManager.h"

#include "control/CommandInputHost.h"
#include "effects/CFire.h"
#include "effects/CFireManager.h"
#include "landscape/CLandscape.h"
#include "players/CAIRivalManager.h"
#include "players/CGeneralProxy.h"
#include "players/CommandRunner.h"
#include "players/WallGrid.h"
#include "players/WallPlan.h"
#include "render/CModel.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/EntitySpawn.h"
#include "units/SRequirements.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <cmath>
#include <vector>

namespace
{
constexpr const char* GRID_NODE = "System\\WallsGridNode.fir";
constexpr const char* DIRECTION_MARKER = "WallDirectionMarker";
// A tower this near a node (squared, in ground units) snaps onto it.
constexpr float TOWER_SNAP_DISTANCE_SQ = 9.0f;
// The node markers fade out over this distance from the picked point.
constexpr float GRID_MARKER_FADE = 30.0f;
constexpr int GRID_MARKER_REACH = 2; // nodes each way: a square of 5 x 5
// The gate's direction marker stands this far out along the gate's first axis.
constexpr float GATE_MARKER_REACH = 2.0f;
// While it follows the cursor the wall line's own preview entity keeps out of sight below the ground.
constexpr float HIDDEN_DEPTH = 1000.0f;
constexpr float PI_F = 3.14159265f;

// Without a world or landscape the ground counts as height 0, so callers can place things without
// testing for either.
float GroundHeight(float x, float y)
{
    const CWorld* pWorld = g_pWorld;
    return pWorld != nullptr && pWorld->m_pLandscape != nullptr
               ? pWorld->m_pLandscape->GetHeight(CVector3(x, y, 0.0f))
               : 0.0f;
}

// May be null while there is no world, so callers test the result before using the grid.
CAIRivalManager* Rivals()
{
    return g_pWorld != nullptr ? g_pWorld->m_pAIRivalManager : nullptr;
}

float BaseOffset(const CEntity* pEntity)
{
    const CModel* pModel = pEntity->GetCurrentModel();
    return pModel != nullptr ? pModel->GetBaseOffset() : 0.0f;
}

void Tint(CEntity* pEntity, float r, float g, float b)
{
    if (CModel* pModel = pEntity->GetCurrentModel())
        pModel->SetTint(r, g, b);
}

// Returns null when the marker's type is not in the table. The callers then leave the marker out
// and carry on with the placement.
CEntity* SpawnDirectionMarker(const CVector3& vPlace, const CMatrix3& mOrientation)
{
    const CUnitDescriptionManager* pTable = g_GameTables.m_pUnitDescriptions;
    const int nType = pTable != nullptr ? pTable->GetIndexByName(DIRECTION_MARKER) : -1;
    CEntity* pMarker =
        nType >= 0 ? SpawnEntity(nType, 0, vPlace, mOrientation, -1, true, true, false, true, false, false)
                   : nullptr;
    if (pMarker != nullptr)
        pMarker->SetAlpha(1.0f);
    return pMarker;
}

// Trims from the back, so the entries kept hold their indices. UpdateWallLine relies on this,
// because it pairs markers with pieces by index.
void DestroyFrom(CEntityVector& list, int nFrom)
{
    while (list.GetSize() > nFrom)
    {
        CEntity* pEntity = list.GetAt(list.GetSize() - 1);
        if (!pEntity->IsRemoved())
            pEntity->Destroy();
        list.RemoveAt(list.GetSize() - 1);
    }
}
} // namespace

bool CAIInputManager::IsWallLineType(const SUnitDescription& type)
{
    return type.m_nWallTower >= 0;
}

// The wall line test comes first, so a type that names a wall tower is never taken for a gate,
// even if it names a base gate too.
bool CAIInputManager::IsGateType(const SUnitDescription& type)
{
    return !IsWallLineType(type) && (type.m_nWallGate >= 0 || type.m_nUnitClass == ucGATE);
}

// Without a point the preview's own position is tested, and only the two tower classes can answer
// yes.
bool CAIInputManager::IsTowerOnWallNode(const SPoint2D* pPoint) const
{
    if (m_pBuildingPreview == nullptr)
        return false;
    const int nClass = m_pBuildingPreview->GetUnitClass();
    if (nClass != ucLIGHTTOWER && nClass != ucHEAVYTOWER)
        return false;
    const SPoint2D point =
        pPoint != nullptr ? *pPoint
                          : SPoint2D{m_pBuildingPreview->m_vPosition.x, m_pBuildingPreview->m_vPosition.y};
    const SPoint2D node = SnapToGridNode(point);
    // Both sides are squared, which saves the root: a tower 2.9 away gives 8.41 and snaps, while
    // one exactly 3 away does not.
    return (point - node).LengthSq() < TOWER_SNAP_DISTANCE_SQ;
}

// Gives the two ends of the line. Until the button is pressed both are the picked point;
// afterwards the start stays at the preview's position. If nothing is picked, both ends are the
// preview's position.
void CAIInputManager::GetPreviewCursorPoint(CVector3& vStart, CVector3& vCursor) const
{
    vStart = m_pBuildingPreview != nullptr ? m_pBuildingPreview->m_vPosition : CVector3(0.0f, 0.0f, 0.0f);
    vCursor = vStart;
    float fX = 0.0f, fY = 0.0f;
    CVector3 vHit;
    CEntity* pHit = nullptr;
    int32_t nPart = -1;
    if (!GetCommandInputHost().GetCursor(fX, fY) ||
        !PickAtScreenPoint(SPoint2D{std::floor(fX), std::floor(fY)}, vHit, pHit, nPart))
        return;
    vCursor = vHit;
    if (m_bPlacePressed == 0)
        vStart = vHit;
}

void CAIInputManager::ClearGridNodeMarkers(bool bDestroy)
{
    for (int i = 0; i < m_aGridNodeMarkers.GetSize(); ++i)
    {
        CFire* pMarker = m_aGridNodeMarkers[i];
        // With bDestroy false the effects are left to themselves and only the references held here
        // are given back.
        if (bDestroy && !pMarker->IsRemoved())
            pMarker->Destroy();
        pMarker->Release();
    }
    m_aGridNodeMarkers.RemoveAll();
}

// The wall's class is read from the tower its type names. A missing table or an unknown tower
// gives -1.
int CAIInputManager::GetWallClass(const SUnitDescription& type) const
{
    const CUnitDescriptionManager* pTable = g_GameTables.m_pUnitDescriptions;
    const SUnitDescription* pTower = pTable != nullptr ? pTable->GetDescription(type.m_nWallTower) : nullptr;
    return pTower != nullptr ? pTower->m_nUnitClass : -1;
}

// Plans the line afresh each frame and shows it as separate pieces, each with a direction marker.
// The building preview itself stays invisible and serves only to remember where the line starts.
void CAIInputManager::UpdateWallLine(const SUnitDescription& type, float fOpacity)
{
    CEntity* pPreview = m_pBuildingPreview;
    pPreview->SetAlpha(0.0f);
    CAIRivalManager* pRivals = Rivals();
    if (pRivals == nullptr)
        return;

    CVector3 vStart, vEnd;
    GetPreviewCursorPoint(vStart, vEnd);
    // While the preview's x is negative no line is planned and the flags stay as they were. The
    // end of this method moves the preview under the cursor, so planning can begin on a later
    // frame.
    if (pPreview->m_vPosition.x >= 0.0f)
    {
        // The old obstacles must go before the planner is handed the list, or the markers
        // refreshed after it would still show those of the last frame.
        ClearPlaceObstacles();
        std::vector<SWallPlacement> aPlacements;
        const bool bPlanned = pRivals->PlanWall(SPoint2D{vStart.x, vStart.y}, SPoint2D{vEnd.x, vEnd.y},
                                                m_nPlayer, &aPlacements, &m_aPlaceObstacles, nullptr, true);
        UpdateObstacleMarkers();
        const int nFamily = pRivals->FindTypeForNation(m_nPlayer, GetWallClass(type));
        if (bPlanned && nFamily >= 0)
        {
            // The pieces shown are nobody's: no general, selection or client counts them.
            pRivals->PlaceWall(aPlacements, nFamily, -1, m_WallPiecePreviews, true, false);
            // The costs of all pieces are added up first, because the line is paid for as a whole:
            // pieces that could each be afforded alone may be too much together.
            SRequirements sum;
            for (int k = 0; k < m_WallPiecePreviews.GetSize(); ++k)
            {
                CEntity* pPiece = m_WallPiecePreviews.GetAt(k);
                const SUnitDescription* pPieceType = pPiece->GetDescription();
                CMatrix3 mMarker = pPiece->m_mOrientation;
                // Pieces whose type names no wall tower have their marker turned by a further
                // quarter turn against the piece's own orientation.
                if (pPieceType != nullptr && pPieceType->m_nWallTower < 0)
                {
                    CMatrix3 mQuarter;
                    mQuarter.SetRotationZ(0.5f * PI_F);
                    Matrix3Multiply(mMarker, mMarker, mQuarter);
                }
                // Marker k belongs to piece k. Existing markers are moved, and a new one is
                // spawned only when the line has grown past the list.
                if (k < m_DirectionMarkers.GetSize())
                    m_DirectionMarkers.GetAt(k)->SetPosition(&pPiece->m_vPosition, &mMarker, false);
                else if (CEntity* pMarker = SpawnDirectionMarker(pPiece->m_vPosition, mMarker))
                    m_DirectionMarkers.Add(pMarker);
                if (pPieceType != nullptr)
                {
                    sum.m_nWood += pPieceType->m_Requirements.m_nWood;
                    sum.m_nStone += pPieceType->m_Requirements.m_nStone;
                    sum.m_nIron += pPieceType->m_Requirements.m_nIron;
                }
            }
            // A line that has become shorter leaves markers over, and those beyond the last piece
            // are destroyed.
            DestroyFrom(m_DirectionMarkers, m_WallPiecePreviews.GetSize());
            const bool bAffordable =
                pRivals->GetGeneralProxy().CheckRequirements(m_nPlayer, sum, nullptr, false, 0);
            m_bPlaceAffordable = bAffordable ? 1 : 0;
            // White leaves the pieces as they are. Taking out green and blue turns the whole line
            // red when it costs too much.
            for (int k = 0; k < m_WallPiecePreviews.GetSize(); ++k)
                Tint(m_WallPiecePreviews.GetAt(k), 1.0f, bAffordable ? 1.0f : 0.0f,
                     bAffordable ? 1.0f : 0.0f);
            // The plan has already succeeded in this branch, so the price is all that can still
            // make the placement invalid.
            m_bPlaceValid = m_bPlaceAffordable;
        }
        else
        {
            DestroyFrom(m_WallPiecePreviews, 0);
            DestroyFrom(m_DirectionMarkers, 0);
            m_bPlaceValid = 0;
        }
    }
    // Done outside the planning block, so the opacity also reaches pieces left from an earlier
    // frame when no new plan was made.
    for (int k = 0; k < m_WallPiecePreviews.GetSize(); ++k)
        m_WallPiecePreviews.GetAt(k)->SetAlpha(fOpacity);
    if (m_bPlacePressed == 0)
    {
        // Out of sight under the cursor: its position is where the line starts.
        CVector3 vHidden(vEnd.x, vEnd.y, GroundHeight(vEnd.x, vEnd.y) - HIDDEN_DEPTH);
        // With the ground at 12 the preview goes to -988. Once the button is pressed it is no
        // longer moved, and its x and y remain the start of the line.
        pPreview->SetPosition(&vHidden, &pPreview->m_mOrientation, false);
    }
}

// Moves the point onto the grid, changes the preview to the form the stretch needs, then sets the
// preview and its marker. The result says whether the wall place is free; the point and the
// preview have moved even when it is not.
bool CAIInputManager::SnapGate(const SUnitDescription& type, CVector3& vPoint)
{
    SWallGridSnap snap;
    SnapToWallGrid(SPoint2D{vPoint.x, vPoint.y}, snap);
    vPoint.x = snap.m_ptPlace.x;
    vPoint.y = snap.m_ptPlace.y;
    CUnitDescriptionManager* pTable = g_GameTables.m_pUnitDescriptions;
    CEntity* pPreview = m_pBuildingPreview;
    // The preview is replaced only when its own form and the snapped stretch disagree, so
    // following a straight wall does not spawn an entity every frame.
    if ((type.m_bWallDiagonal != 0) != snap.m_bDiagonal && pTable != nullptr)
    {
        // A gate that names no base gate is its own base.
        const int nBase = type.m_nWallGate >= 0 ? type.m_nWallGate : pPreview->m_nType;
        int nVariant = pTable->FindWallForGate(nBase, snap.m_bDiagonal);
        const SUnitDescription* pBase = pTable->GetDescription(nBase);
        // If the search finds no variant, the base gate will do when it already has the wanted
        // form, as when a diagonal variant comes back to a straight stretch.
        if (nVariant < 0 && pBase != nullptr && (pBase->m_bWallDiagonal != 0) == snap.m_bDiagonal)
            nVariant = nBase;
        CVector3 vPlace(vPoint.x, vPoint.y, GroundHeight(vPoint.x, vPoint.y));
        CEntity* pVariant = nVariant >= 0 ? SpawnEntity(nVariant, 0, vPlace, snap.m_mOrientation, -1, true,
                                                        true, false, true, false, false)
                                          : nullptr;
        // The new entity is spawned before the old one is given up, so a failed spawn leaves the
        // present preview in use.
        if (pVariant != nullptr)
        {
            pPreview->RemoveAttachedFires(true);
            if (!pPreview->IsRemoved())
                pPreview->Destroy();
            pPreview->Release();
            pVariant->AddRef();
            // The local pointer has to follow the member, because the code below positions the
            // preview through it.
            m_pBuildingPreview = pPreview = pVariant;
            pTable->LearnBuildingRadius(*pVariant);
        }
    }
    CVector3 vPlace(vPoint.x, vPoint.y, GroundHeight(vPoint.x, vPoint.y) - BaseOffset(pPreview));
    pPreview->SetPosition(&vPlace, &snap.m_mOrientation, false);

    // The marker stands two units out along the first row of the orientation and takes the ground
    // height at its own place, which on a slope differs from the gate's.
    CVector3 vMarker(vPoint.x + GATE_MARKER_REACH * snap.m_mOrientation.m00,
                     vPoint.y + GATE_MARKER_REACH * snap.m_mOrientation.m01, 0.0f);
    vMarker.z = GroundHeight(vMarker.x, vMarker.y) - BaseOffset(pPreview);
    // A gate has exactly one marker. Any other number, such as those left by a wall line, is
    // cleared away and started again.
    if (m_DirectionMarkers.GetSize() != 1)
    {
        DestroyFrom(m_DirectionMarkers, 0);
        if (CEntity* pMarker = SpawnDirectionMarker(vMarker, snap.m_mOrientation))
            m_DirectionMarkers.Add(pMarker);
    }
    else
        m_DirectionMarkers.GetAt(0)->SetPosition(&vMarker, &snap.m_mOrientation, false);

    CAIRivalManager* pRivals = Rivals();
    return pRivals != nullptr &&
           pRivals->IsWallPlaceFree(snap.m_nNodeX, snap.m_nNodeY, snap.m_nDirX, snap.m_nDirY, false, true, -1,
                                    false, &m_aPlaceObstacles);
}

// The point is moved to the node even when the result is false, so the tower is still shown there
// while the place is refused.
bool CAIInputManager::SnapTower(CVector3& vPoint)
{
    const SPoint2D node = SnapToGridNode(SPoint2D{vPoint.x, vPoint.y});
    vPoint = CVector3(node.x, node.y, GroundHeight(node.x, node.y));
    CAIRivalManager* pRivals = Rivals();
    if (pRivals == nullptr)
        return false;
    const int nNodeX = WallNodeIndex(node.x), nNodeY = WallNodeIndex(node.y);
    if (!pRivals->IsWallPlaceFree(nNodeX, nNodeY, 0, 0, true, false, -1, false, &m_aPlaceObstacles))
        return false;
    std::vector<CEntity*> aWall;
    for (int nClass : {ucWALLTOWER, ucWALLLIGHT, ucWALLWALK, ucWALLRAMP})
        pRivals->GetGeneralProxy().GetEntitiesOfClass(m_nPlayer, nClass, aWall);
    // A heading of -1 means none was given. In that case, or when no piece type is found, the
    // angle and the lock stay as they were and the tower may still be placed.
    int nHeading = -1;
    if (pRivals->FindWallPieceType(nNodeX, nNodeY, aWall, nHeading) && nHeading >= 0)
    {
        // Headings come in whole degrees and the preview's angle is in radians: 90 becomes 1.57.
        m_fPreviewAngle = static_cast<float>(nHeading) * PI_F / 180.0f;
        m_bHeadingLocked = 1;
    }
    return true;
}

void CAIInputManager::UpdateGridNodeMarkers(const SUnitDescription& type, const CVector3* pPicked)
{
    const int nClass = type.m_nUnitClass;
    const bool bGridType =
        type.m_nWallTower >= 0 || nClass == ucLIGHTTOWER || nClass == ucHEAVYTOWER || nClass == ucGATE;
    CAIRivalManager* pRivals = Rivals();
    // A picked point within a hundredth of a unit of the world's origin counts as no pick at all
    // and clears the markers like a type that does not use the grid.
    if (!bGridType || pPicked == nullptr || pRivals == nullptr ||
        pPicked->x * pPicked->x + pPicked->y * pPicked->y <= 0.0001f)
    {
        ClearGridNodeMarkers(true);
        return;
    }
    const int nI = WallNodeIndex(pPicked->x), nJ = WallNodeIndex(pPicked->y);
    int nOrdinal = 0;
    for (int i = nI - GRID_MARKER_REACH; i <= nI + GRID_MARKER_REACH; ++i)
        for (int j = nJ - GRID_MARKER_REACH; j <= nJ + GRID_MARKER_REACH; ++j, ++nOrdinal)
        {
            const SPoint2D node{static_cast<float>(i) * WALL_GRID_STEP,
                                static_cast<float>(j) * WALL_GRID_STEP};
            const float fDistance = std::hypot(node.x - pPicked->x, node.y - pPicked->y);
            // A node 15 away is drawn at half strength, and from 30 on the strength is 0.
            const float fStrength = std::fmin(1.0f, std::fmax(0.0f, 1.0f - fDistance / GRID_MARKER_FADE));
            if (!pRivals->IsPlaceFreeOnAIMap(node))
                continue;
            const CVector3 vNode(node.x, node.y, GroundHeight(node.x, node.y));
            if (nOrdinal < m_aGridNodeMarkers.GetSize())
            {
                m_aGridNodeMarkers[nOrdinal]->SetPosition(vNode);
                m_aGridNodeMarkers[nOrdinal]->m_fStrength = fStrength;
                continue;
            }
            // Only appended: a refused node before it keeps the ordinals of the list behind.
            if (m_aGridNodeMarkers.GetSize() != nOrdinal)
                continue;
            if (CFire* pFire = CreatePreviewRing(GRID_NODE, vNode, CVector3(1.0f, 0.0f, 0.0f),
                                                 CVector3(0.0f, 0.0f, 1.0f), fStrength))
                m_aGridNodeMarkers.Add(pFire);
        }
}

// Expects a live building preview. The ends of the line are read first because they depend on that
// preview and on the pressed flag, both of which are dealt with at the end.
void CAIInputManager::CommitWall()
{
    CAIRivalManager* pRivals = Rivals();
    const SUnitDescription* pType = m_pBuildingPreview->GetDescription();
    CVector3 vStart, vEnd;
    GetPreviewCursorPoint(vStart, vEnd);
    const int nWallClass = pType != nullptr ? GetWallClass(*pType) : -1;
    CEntityVector aBuilders;
    for (int i = 0; i < m_Selection.GetSize(); ++i)
    {
        CEntity* pEntity = m_Selection.GetAt(i);
        if (pEntity->HasAI() && pEntity->CanHarvest())
            aBuilders.Add(pEntity);
    }

    CEntityVector aAccepted, aRefused;
    if (!CommandDoor().RunsHere())
    {
        // The host builds and orders the builders; here they only acknowledge.
        while (aBuilders.GetSize() > MAX_BUILDERS_SENT)
            aBuilders.RemoveAt(aBuilders.GetSize() - 1);
        CEntityVector aNone;
        PostBuildWall(nWallClass, vStart, vEnd, aBuilders, m_bAddModifier != 0, aNone);
        for (int i = 0; i < aBuilders.GetSize(); ++i)
            aAccepted.Add(aBuilders.GetAt(i));
    }
    else if (pRivals != nullptr)
    {
        CEntityVector aPieces;
        PostBuildWall(nWallClass, vStart, vEnd, aBuilders, m_bAddModifier != 0, aPieces);
        // The first piece's order replaces what the builders do unless the add modifier is held; the
        // rest queue behind it.
        const uint8_t bAdd = m_bAddModifier;
        for (int k = 0; k < aPieces.GetSize(); ++k)
        {
            if (k > 0)
                m_bAddModifier = 1;
            for (int i = 0; i < aBuilders.GetSize(); ++i)
            {
                CEntity* pBuilder = aBuilders.GetAt(i);
                // A builder is given every piece in turn and counts as accepting if any one order
                // succeeds. AddUnique keeps it from being listed once for each piece.
                if (OrderOnEntity(pBuilder, 29, aPieces.GetAt(k)))
                    aAccepted.AddUnique(pBuilder);
            }
        }
        m_bAddModifier = bAdd;
        // Only builders that took no order at all are refused. If no piece was placed the order
        // loop does not run, so all of them end up here.
        for (int i = 0; i < aBuilders.GetSize(); ++i)
            if (aAccepted.Find(aBuilders.GetAt(i)) < 0)
                aRefused.Add(aBuilders.GetAt(i));
    }
    if (aAccepted.GetSize() > 0)
        PlayReaction(aAccepted, 5);
    if (aRefused.GetSize() > 0)
        PlayReaction(aRefused, 8);
    // This happens whatever the outcome, so the placement ends even when no builder could take the
    // work.
    CancelPlacement();
    ClearPlaceObstacles();
    m_bPlacePressed = 0;
}

void CAIInputManager::PostBuildWall(int nWallClass, const CVector3& vStart, const CVector3& vEnd,
                                    const CEntityVector& aBuilders, bool bAppend, CEntityVector& aPieces)
{
    SBuildWallCommand command;
    command.m_nWallClass = nWallClass;
    command.m_vStart = vStart;
    command.m_vEnd = vEnd;
    // Builders travel as ids rather than pointers, and those beyond the command's limit are left
    // out without notice.
    for (int i = 0; i < aBuilders.GetSize() && i < BUILD_COMMAND_MAX_WORKERS; ++i)
        command.m_aWorkers.push_back(aBuilders.GetAt(i)->m_dwId);
    command.m_bAppend = bAppend ? 1 : 0;
    // When the command runs here, CommitWall reads the placed pieces back through aPieces and
    // orders its builders onto them.
    CommandDoor().PostBuildWall(command, m_nPlayer, aPieces);
}
