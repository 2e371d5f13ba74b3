/*
 * Turns a planned wall into entities on the ground, and places gates. BuildWall has the line
 * planned, finds the nation's wall type and passes both to PlaceWall, which picks a member of the
 * wall family for each placement and has PlaceWallPiece reuse or spawn it. The caller's piece list
 * is both input and output: what it held is offered for reuse, and what finds no new use is
 * destroyed. BuildGate takes a shorter way, snapping one point to the grid and building a single
 * gate there.
 */
#include "core/CMatrix3.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "players/WallGrid.h"
#include "players/WallPieces.h"
#include "render/CModel.h"
#include "things/CThingRegistry.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/EntitySpawn.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"

#include <cmath>

using namespace WallPieces;

namespace
{
constexpr float PI = 3.14159265f;
constexpr float SQRT2 = 1.41421356f;
constexpr float DEGREES_TO_RADIANS = PI / 180.0f;

CUnitDescriptionManager* Descriptions()
{
    return g_GameTables.m_pUnitDescriptions;
}

// The family's members, looked up in table order.
struct SWallFamily
{
    int m_nStraight = -1;
    int m_nStraightMini = -1;
    int m_nDiagonal = -1;
    int m_nDiagonalMini = -1;
    int m_nTower = -1;
};

// The first type in the table that fits a slot keeps it, and a slot without a match stays -1, for
// which PlaceWallPiece spawns nothing. The full straight section is nFamily itself, whatever the
// table holds.
SWallFamily FindFamily(int nFamily)
{
    SWallFamily family;
    family.m_nStraight = nFamily;
    const CUnitDescriptionManager* pDescriptions = Descriptions();
    if (pDescriptions == nullptr)
        return family;
    for (int i = 0; i < pDescriptions->GetCount(); ++i)
    {
        const SUnitDescription* p = pDescriptions->GetDescription(i);
        if (p->m_nWallTower == nFamily && family.m_nTower < 0 &&
            WallPieces::IsWallPieceClass(p->m_nUnitClass))
            family.m_nTower = i;
        if (p->m_nWall != nFamily || i == nFamily)
            continue;
        // Another full straight type that names this family has no slot and is passed over.
        int* pSlot = p->m_bWallDiagonal != 0
                         ? (p->m_bWallMinisegment != 0 ? &family.m_nDiagonalMini : &family.m_nDiagonal)
                         : (p->m_bWallMinisegment != 0 ? &family.m_nStraightMini : nullptr);
        if (pSlot != nullptr && *pSlot < 0)
            *pSlot = i;
    }
    return family;
}

// A piece that is gone for good: a real one dies (its death shows), a preview just leaves.
void DestroyEntity(CEntity* pEntity)
{
    if (pEntity == nullptr || pEntity->IsRemoved())
        return;
    if ((pEntity->m_dwEntityFlags & efPREVIEW) == 0)
        pEntity->Kill(false);
    // Kill may have removed the entity already, so this is asked again before Delete.
    if (!pEntity->IsRemoved())
        pEntity->Delete();
}

// Shifts the entity back along its own third axis by the model's base offset, so that the base
// rests on vPoint even when the orientation is tilted. Without a model the offset is 0.
void SetOnGround(CEntity* pEntity, const CVector3& vPoint, const CMatrix3& mOrientation)
{
    const CModel* pModel = pEntity->GetCurrentModel();
    const float fBaseOffset = pModel != nullptr ? pModel->GetBaseOffset() : 0.0f;
    pEntity->ApplyPlacement(vPoint - mOrientation.GetRow(2) * fBaseOffset, mOrientation);
}
} // namespace

// The nation comes from the player's general, so a player without one gets -1. When several types
// share class and nation, the first in the table wins.
int CAIRivalManager::FindTypeForNation(int nPlayer, int nUnitClass)
{
    const CAIGeneral* pGeneral = GetGeneral(nPlayer);
    const CUnitDescriptionManager* pDescriptions = Descriptions();
    if (pGeneral == nullptr || pDescriptions == nullptr)
        return -1;
    for (int i = 0; i < pDescriptions->GetCount(); ++i)
    {
        const SUnitDescription* p = pDescriptions->GetDescription(i);
        if (p->m_nUnitClass == nUnitClass && p->m_nNational == pGeneral->GetNation())
            return i;
    }
    return -1;
}

void CAIRivalManager::ClearResourcesAt(const CVector3& vPoint)
{
    const SPoint2D pt{vPoint.x, vPoint.y};
    std::vector<CEntity*> aNear;
    // A wide first catch; the loop then measures each hit with its own radius.
    CollectAround(pt, WALL_GRID_STEP * SQRT2 + 10.0f, aNear);
    for (CEntity* pEntity : aNear)
    {
        if (!IsPlacementBlocker(*pEntity) || !IsClearableSource(*pEntity))
            continue;
        // WALL_GRID_STEP / SQRT2 is half the diagonal of a grid cell, so a source is cleared when
        // its circle reaches into the circle around a cell centred on the point.
        const float fReach = WALL_GRID_STEP / SQRT2 + GetBuildingRadius(*pEntity);
        if (DistanceSq({pEntity->m_vPosition.x, pEntity->m_vPosition.y}, pt) < fReach * fReach)
            DestroyEntity(pEntity);
    }
}

namespace
{
// One piece to place. The two flags choose the side effects: a preview is not announced or
// registered, and a site becomes a foundation that the player's general is asked to pay for.
struct SPlaceRequest
{
    int m_nType = -1;
    CVector3 m_vPosition;
    CMatrix3 m_mOrientation;
    int m_nPlayer = -1;
    bool m_bPreview = false;
    bool m_bSite = false;
};

// Returns null and leaves the pieces list as it was when nothing could be placed; PlaceWall
// compares the list's size to notice this.
CEntity* PlaceWallPiece(CAIRivalManager& rivals, const SPlaceRequest& request, CEntityVector& reuse,
                        CEntityVector& pieces)
{
    CEntity* pPiece = nullptr;
    int nReused = -1;
    // A piece is reused by type alone, wherever it stood, and is moved to the new place below. A
    // preview that follows the pointer can so keep its entities from one call to the next.
    for (int i = 0; i < reuse.GetSize(); ++i)
        if (reuse.GetAt(i) != nullptr && !reuse.GetAt(i)->IsRemoved() &&
            reuse.GetAt(i)->m_nType == request.m_nType)
        {
            nReused = i;
            pPiece = reuse.GetAt(i);
            break;
        }
    const CVector3 vGround = CEntity::OnGround(request.m_vPosition);
    if (pPiece == nullptr)
    {
        if (request.m_nType < 0)
            return nullptr;
        // Previews and sites leave the resources standing; only a finished piece clears its
        // ground, and it does so before it is spawned.
        if (!request.m_bPreview && !request.m_bSite)
            rivals.ClearResourcesAt(vGround);
        // A preview gets id 0 and uses up none of the registry's ids.
        const uint32_t dwId = !request.m_bPreview && g_GameTables.m_pThingRegistry != nullptr
                                  ? g_GameTables.m_pThingRegistry->NewId()
                                  : 0;
        pPiece = SpawnEntity(request.m_nType, dwId, vGround, request.m_mOrientation, request.m_nPlayer, true,
                             true, false, request.m_bPreview, request.m_bSite, false);
        if (pPiece == nullptr)
            return nullptr;
        if (request.m_bSite)
            pPiece->MakeFoundation();
    }
    SetOnGround(pPiece, vGround, request.m_mOrientation);
    if (!request.m_bPreview)
    {
        // Sent after SetOnGround, so that the message carries the final position, for a reused
        // piece as well as for a new one.
        rivals.SendEntityPosition(static_cast<int>(pPiece->m_dwId), pPiece->m_vPosition, 5, true);
        const SUnitDescription* pDescription = pPiece->GetDescription();
        if (pDescription != nullptr && pDescription->m_bAISetIntoMap != 0 && !request.m_bSite)
            pPiece->RegisterInAIMap(false);
        if (pPiece->IsShadowCaster())
            pPiece->ReleaseMovingRef();
    }
    pieces.Add(pPiece);
    if (request.m_bSite)
        if (CAIGeneral* pGeneral = rivals.GetGeneral(request.m_nPlayer))
            pGeneral->PayForEntity(pPiece, -1.0f);
    // Once out of the reuse list, the piece escapes the sweep at the end of PlaceWall, and no
    // later placement can take it a second time.
    if (nReused >= 0)
        reuse.RemoveAt(nReused);
    return pPiece;
}
} // namespace

void CAIRivalManager::PlaceWall(const std::vector<SWallPlacement>& aPlacements, int nFamilyType, int nPlayer,
                                CEntityVector& pieces, bool bPreview, bool bSite)
{
    const SWallFamily family = FindFamily(nFamilyType);
    CEntityVector reuse;
    // The old pieces move to the reuse list, and the caller's list is filled again from empty.
    reuse.Assign(pieces);
    pieces.RemoveAll();

    // aTower[i] tells whether pieces[i] is a tower. The two stay in step only because an entry is
    // added just when PlaceWallPiece has added a piece.
    std::vector<bool> aTower;
    for (const SWallPlacement& placement : aPlacements)
    {
        SPlaceRequest request;
        request.m_nPlayer = nPlayer;
        request.m_bPreview = bPreview;
        request.m_bSite = bSite;
        const float fHeading = float(placement.m_nHeading) * DEGREES_TO_RADIANS;
        const SPoint2D ptNode{float(placement.m_nNodeX) * WALL_GRID_STEP,
                              float(placement.m_nNodeY) * WALL_GRID_STEP};
        SPoint2D ptPlace = ptNode;
        if (placement.m_bTower != 0)
        {
            request.m_mOrientation.SetRotationZ(fHeading);
            request.m_nType = family.m_nTower;
        }
        else
        {
            // A section is turned half a circle from its heading, a tower is not: a section with
            // heading 90 is rotated by 270 degrees.
            request.m_mOrientation.SetRotationZ(fHeading + PI);
            const float c = std::cos(fHeading), s = std::sin(fHeading);
            // Turns the heading back into a grid step: 45 degrees gives (1, 1) and 90 gives (0,
            // 1). The 0.1 threshold swallows the tiny cosine that rounding leaves at 90 degrees.
            const SPoint2D ptStep{std::fabs(c) > 0.1f ? (c > 0.0f ? 1.0f : -1.0f) : 0.0f,
                                  std::fabs(s) > 0.1f ? (s > 0.0f ? 1.0f : -1.0f) : 0.0f};
            const bool bEighth = placement.m_nEighth >= 0;
            // The piece's centre as a fraction of the way to the next node: 0.5 for a whole
            // section, and (2 + 0.5) / 8 = 0.3125 for eighth 2.
            const float f = bEighth ? (float(placement.m_nEighth) + 0.5f) / 8.0f : 0.5f;
            ptPlace = ptNode + ptStep * (WALL_GRID_STEP * f);
            // Headings are whole degrees, so a multiple of 90 runs along a grid axis and anything
            // else takes the diagonal types.
            const bool bStraight = placement.m_nHeading % 90 == 0;
            request.m_nType = bStraight ? (bEighth ? family.m_nStraightMini : family.m_nStraight)
                                        : (bEighth ? family.m_nDiagonalMini : family.m_nDiagonal);
        }
        request.m_vPosition = CVector3(ptPlace.x, ptPlace.y, 0.0f);
        const int nBefore = pieces.GetSize();
        PlaceWallPiece(*this, request, reuse, pieces);
        if (pieces.GetSize() > nBefore)
            aTower.push_back(placement.m_bTower != 0);
    }

    // A tower holds the sections beside it, so they fall with it.
    for (int i = 0; i < pieces.GetSize(); ++i)
    {
        if (!aTower[size_t(i)])
            continue;
        // Only sections are attached, never a tower to a tower. A section between two towers is
        // added to both.
        if (i > 0 && !aTower[size_t(i - 1)])
            pieces.GetAt(i)->AddPart(pieces.GetAt(i - 1));
        if (i + 1 < pieces.GetSize() && !aTower[size_t(i + 1)])
            pieces.GetAt(i)->AddPart(pieces.GetAt(i + 1));
    }
    // A real wall hands back its sections only, while a preview keeps its towers in the list for
    // the next call to reuse. Going from the end keeps the lower indexes matched with aTower.
    if (!bPreview)
        for (int i = pieces.GetSize() - 1; i >= 0; --i)
            if (aTower[size_t(i)])
                pieces.RemoveAt(i);
    // What no placement took is left over from the earlier wall and goes.
    for (int i = 0; i < reuse.GetSize(); ++i)
        DestroyEntity(reuse.GetAt(i));
}

// Lays the wall as foundations. The plan is made with the obstacle check on, so blocked stretches
// are already left out or cut into eighths. When both points fall on one node, or the nation has
// no type of this class, the pieces list stays untouched.
void CAIRivalManager::BuildWall(SPoint2D from, SPoint2D to, int nPlayer, int nUnitClass,
                                CEntityVector& pieces)
{
    std::vector<SWallPlacement> aPlacements;
    PlanWall(from, to, nPlayer, &aPlacements, nullptr, nullptr, true);
    if (WallNodeIndex(from.x) == WallNodeIndex(to.x) && WallNodeIndex(from.y) == WallNodeIndex(to.y))
        return;
    const int nFamily = FindTypeForNation(nPlayer, nUnitClass);
    if (nFamily >= 0)
        PlaceWall(aPlacements, nFamily, nPlayer, pieces, false, true);
}

CEntity* CAIRivalManager::BuildGate(SPoint2D from, SPoint2D to, int nPlayer)
{
    const int nGate = FindTypeForNation(nPlayer, ucGATE);
    const CUnitDescriptionManager* pDescriptions = Descriptions();
    if (nGate < 0 || pDescriptions == nullptr)
        return nullptr;
    const SPoint2D ptFrom = SnapToGridNode(from), ptTo = SnapToGridNode(to);
    SWallGridSnap snap;
    // The snapped point lies 30 percent of the way from the first node to the second: nodes at 0
    // and 10 give 3.
    SnapToWallGrid(ptFrom * 0.7f + ptTo * 0.3f, snap);
    // A gate type that names no base gate is its own base.
    const int nBase = pDescriptions->GetDescription(nGate)->m_nWallGate >= 0
                          ? pDescriptions->GetDescription(nGate)->m_nWallGate
                          : nGate;
    // The variant that fits the snapped direction is preferred. Without one of gate class, the
    // base gate serves only if its own diagonal flag agrees with the snap; otherwise no gate is
    // built.
    int nType = pDescriptions->FindWallForGate(nBase, snap.m_bDiagonal);
    if (nType < 0 || pDescriptions->GetDescription(nType)->m_nUnitClass != ucGATE)
        nType = (pDescriptions->GetDescription(nBase)->m_bWallDiagonal != 0) == snap.m_bDiagonal ? nBase : -1;
    if (nType < 0)
        return nullptr;
    return BuildBuilding(nType, snap.m_ptPlace.x, snap.m_ptPlace.y, snap.m_mOrientation, nPlayer, true);
}
