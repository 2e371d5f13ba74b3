#include "landscape/CLandscape.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "players/WallGrid.h"
#include "players/WallPieces.h"
#include "render/CModel.h"
#include "things/CThingRegistry.h"
#include "unitai/CAICinematic.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/EntitySpawn.h"
#include "units/SNavPoint.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cmath>

using namespace WallPieces;

namespace
{
// Ground steeper than this over a building's radius takes no building.
constexpr float MAX_BUILDING_SLOPE = 8.0f;
// A light or heavy tower this near a node is put on the wall tower standing there.
constexpr float TOWER_ON_NODE_DISTANCE_SQ = 9.0f;
constexpr float TOWER_MATCH_DISTANCE_SQ = 0.5f;
// A piece this near a new gate is where the gate goes.
constexpr float GATE_OVERLAP_DISTANCE = 3.75f;

CUnitDescriptionManager* Descriptions()
{
    return g_GameTables.m_pUnitDescriptions;
}

// The player's finished wall tower on the node nearest the point, when the point is within 3 of it.
CEntity* FindWallTowerAt(SPoint2D pt, int nPlayer)
{
    const SPoint2D ptNode = SnapToGridNode(pt);
    if (DistanceSq(ptNode, pt) >= TOWER_ON_NODE_DISTANCE_SQ)
        return nullptr;
    std::vector<CEntity*> aNear;
    CollectAround(pt, 1.0f, aNear);
    for (CEntity* pEntity : aNear)
        if (!pEntity->IsRemoved() && (pEntity->m_dwEntityFlags & (efPREVIEW | efDEAD)) == 0 &&
            pEntity->m_nOwner == nPlayer && pEntity->GetUnitClass() == ucWALLTOWER &&
            (pEntity->m_dwEntityFlags & efBUILT) != 0 &&
            DistanceSq({pEntity->m_vPosition.x, pEntity->m_vPosition.y}, pt) < TOWER_MATCH_DISTANCE_SQ)
            return pEntity;
    return nullptr;
}

// The upgrade of the tower that turns it into the type; -1 when it has none.
int FindTypeChangeUpgrade(const CEntity& tower, int nType)
{
    const CUnitDescriptionManager* pDescriptions = Descriptions();
    const SUpgradeSet* pSet =
        pDescriptions != nullptr ? pDescriptions->GetUpgradeSet(tower.m_nType) : nullptr;
    const SUnitDescription* pWanted =
        pDescriptions != nullptr ? pDescriptions->GetDescription(nType) : nullptr;
    if (pSet == nullptr || pWanted == nullptr)
        return -1;
    for (const SUpgradeResult& result : pSet->m_aResults)
        for (const SUpgradeEffect& effect : result.m_aEffects)
            if (effect.m_nKind == ueCHANGE_UNIT_TYPE && effect.m_strText == pWanted->m_strType)
                return result.m_nUpgrade;
    return -1;
}

// A new gate takes the place of the wall pieces under it and becomes a part of the pieces that held
// them.
void FitGateIntoWall(CEntity* pGate, int nPlayer)
{
    const SPoint2D ptGate{pGate->m_vPosition.x, pGate->m_vPosition.y};
    const CVector3 vSide = pGate->m_mOrientation.GetRow(1);
    const SPoint2D ptHalf{vSide.x * WALL_GRID_STEP * 0.5f, vSide.y * WALL_GRID_STEP * 0.5f};
    const SPoint2D ea = ptGate - ptHalf, eb = ptGate + ptHalf;
    const int32_t anA[2] = {WallNodeIndex(ea.x), WallNodeIndex(ea.y)};
    const int32_t anB[2] = {WallNodeIndex(eb.x), WallNodeIndex(eb.y)};
    std::vector<CEntity*> aNear;
    CollectAround(ptGate, WALL_GRID_STEP, aNear);
    std::vector<CEntity*> aPieces, aGone;
    for (CEntity* pEntity : aNear)
    {
        const int nClass = pEntity->GetUnitClass();
        if (pEntity == pGate || pEntity->IsRemoved() || pEntity->m_nOwner != nPlayer ||
            nClass < ucWALLLIGHT || nClass > ucGATE)
            continue;
        aPieces.push_back(pEntity);
        bool bGone = DistanceSq({pEntity->m_vPosition.x, pEntity->m_vPosition.y}, ptGate) <
                     GATE_OVERLAP_DISTANCE * GATE_OVERLAP_DISTANCE;
        if (!bGone && IsMinisegment(*pEntity))
        {
            int32_t anNode[2], anNext[2];
            GetWallPieceNodes(*pEntity, anNode, anNext);
            bGone =
                (anNode[0] == anA[0] && anNode[1] == anA[1] && anNext[0] == anB[0] && anNext[1] == anB[1]) ||
                (anNode[0] == anB[0] && anNode[1] == anB[1] && anNext[0] == anA[0] && anNext[1] == anA[1]);
        }
        if (bGone)
            aGone.push_back(pEntity);
    }
    for (CEntity* pPiece : aPieces)
    {
        bool bHeld = false;
        if (pPiece->m_pParts != nullptr)
            for (CEntity* pGone : aGone)
                if (pPiece->m_pParts->Find(pGone) >= 0)
                {
                    pPiece->m_pParts->Remove(pGone);
                    bHeld = true;
                }
        if (bHeld)
            pPiece->AddPart(pGate);
    }
    for (CEntity* pGone : aGone)
    {
        pGone->Kill(false);
        if (!pGone->IsRemoved())
            pGone->Delete();
    }
}
} // namespace

bool CAIRivalManager::CheckBuildingPlace(int nType, SPoint2D pt, CDynArray<CEntity*>* pBlockers,
                                         bool* pMapFree)
{
    CUnitDescriptionManager* pDescriptions = Descriptions();
    if (pDescriptions == nullptr || pDescriptions->GetDescription(nType) == nullptr || !std::isfinite(pt.x) ||
        !std::isfinite(pt.y))
    {
        if (pMapFree != nullptr)
            *pMapFree = false;
        return false;
    }
    const float fRadius = std::max(0.0f, pDescriptions->GetBuildingRadius(nType));
    bool bFree = true;
    std::vector<CEntity*> aNear;
    CollectAround(pt, fRadius + 10.0f, aNear);
    for (CEntity* pEntity : aNear)
    {
        if (!IsPlacementBlocker(*pEntity))
            continue;
        const float fReach = fRadius + GetBuildingRadius(*pEntity);
        if (DistanceSq({pEntity->m_vPosition.x, pEntity->m_vPosition.y}, pt) >= fReach * fReach &&
            !BlocksDoorOf(*pEntity, pt, fRadius))
            continue;
        // A caller that wants neither the blockers nor the map's answer has its answer at the
        // first blocker: the build chief's place search refuses most candidates here.
        if (pBlockers == nullptr && pMapFree == nullptr)
            return false;
        bFree = false;
        if (pBlockers != nullptr &&
            std::find(pBlockers->begin(), pBlockers->end(), pEntity) == pBlockers->end())
            pBlockers->Add(pEntity);
    }

    const CLandscape* pLandscape = g_pWorld != nullptr ? g_pWorld->m_pLandscape : nullptr;
    float fLow = 0.0f, fHigh = 0.0f;
    if (pLandscape != nullptr)
        pLandscape->GetHeightRange(CVector3(pt.x - fRadius, pt.y - fRadius, 0.0f),
                                   CVector3(pt.x + fRadius, pt.y + fRadius, 0.0f), true, fLow, fHigh);
    bool bMapFree = false;
    if (fHigh - fLow <= MAX_BUILDING_SLOPE)
        bMapFree = m_AIMap.IsPlaceFree(false, fRadius, SNavPoint(pt.x, pt.y, fHigh), nullptr, false);
    if (pMapFree != nullptr)
        *pMapFree = bMapFree;
    return bFree && bMapFree;
}

CEntity* CAIRivalManager::BuildBuilding(int nType, float fX, float fY, const CMatrix3& mOrientation,
                                        int nPlayer, bool bSite, const std::vector<CEntity*>& aWorkers)
{
    const CUnitDescriptionManager* pDescriptions = Descriptions();
    const SUnitDescription* pDescription =
        pDescriptions != nullptr && nType >= 0 ? pDescriptions->GetDescription(nType) : nullptr;
    if (pDescription == nullptr || !std::isfinite(fX) || !std::isfinite(fY))
        return nullptr;

    // A light or heavy tower ordered on a wall tower grows out of it.
    const int nClass = pDescription->m_nUnitClass;
    if (nClass == ucLIGHTTOWER || nClass == ucHEAVYTOWER)
        if (CEntity* pTower = FindWallTowerAt({fX, fY}, nPlayer))
        {
            const int nUpgrade = FindTypeChangeUpgrade(*pTower, nType);
            if (nUpgrade >= 0 && bSite)
            {
                pTower->StartUpgrade(nUpgrade);
                return pTower;
            }
            if (nUpgrade >= 0)
            {
                pTower->Kill(false);
                if (!pTower->IsRemoved())
                    pTower->Delete();
            }
        }

    const CVector3 vPoint = CEntity::OnGround(CVector3(fX, fY, 0.0f));
    // By index, not by name: two types may share a name.
    const uint32_t dwId =
        g_GameTables.m_pThingRegistry != nullptr ? g_GameTables.m_pThingRegistry->NewId() : 0;
    CEntity* pBuilding =
        SpawnEntity(nType, dwId, vPoint, mOrientation, nPlayer, true, true, true, false, bSite, false);
    if (pBuilding == nullptr)
        return nullptr;
    if (bSite)
        pBuilding->MakeFoundation();
    else
    {
        pBuilding->SetAlpha(1.0f);
        if (!IsWallPieceClass(nClass) && nClass != ucGATE)
            pBuilding->PlaceSubstrateEffect();
    }
    if (nClass == ucGATE)
        FitGateIntoWall(pBuilding, nPlayer);

    // The model's base, not its origin, stands on the ground.
    const CModel* pModel = pBuilding->GetCurrentModel();
    const float fBaseOffset = pModel != nullptr ? pModel->GetBaseOffset() : 0.0f;
    pBuilding->ApplyPlacement(vPoint - mOrientation.GetRow(2) * fBaseOffset, mOrientation);
    if (!bSite && pDescription->m_bAISetIntoMap != 0)
        pBuilding->RegisterInAIMap(false);
    if (pBuilding->IsShadowCaster())
        pBuilding->ReleaseMovingRef();
    const bool bHidden = bSite && (pBuilding->m_dwEntityFlags & efHIDDEN) != 0;
    SendEntityPosition(static_cast<int>(pBuilding->m_dwId), pBuilding->m_vPosition, bHidden ? 13 : 5, true);

    if (bSite)
        if (CAIGeneral* pGeneral = GetGeneral(nPlayer))
            pGeneral->PayForEntity(pBuilding, -1.0f);
    if (bSite)
        for (CEntity* pWorker : aWorkers)
            if (pWorker != nullptr && !pWorker->IsRemoved() && pWorker->m_nOwner == nPlayer)
                pWorker->SetNewBehaviorOnEntity(tubBUILD, pBuilding, false, 0, 0);
    return pBuilding;
}

void CAIRivalManager::AddCrew(CEntity* pEntity, int nPlayer)
{
    if (pEntity == nullptr || pEntity->IsRemoved())
        return;
    const CAIGeneral* pGeneral = GetGeneral(nPlayer);
    const CUnitDescriptionManager* pDescriptions = Descriptions();
    const int nNation = pGeneral != nullptr                    ? pGeneral->GetNation()
                        : pEntity->GetDescription() != nullptr ? pEntity->GetDescription()->m_nNational
                                                               : 0;
    std::vector<int> aWorkerTypes;
    GetUnitTypesByClass(ucWORKER, nNation, aWorkerTypes);
    if (aWorkerTypes.empty() || pDescriptions == nullptr)
        return;
    auto fnNewWorker = [&]() -> CEntity*
    {
        const uint32_t dwId =
            g_GameTables.m_pThingRegistry != nullptr ? g_GameTables.m_pThingRegistry->NewId() : 0;
        return SpawnEntity(aWorkerTypes[0], dwId, pEntity->m_vPosition, pEntity->m_mOrientation, nPlayer,
                           false, false, true, false, false, false);
    };
    // A crewman who finds no place is not left standing beside the machine or building.
    auto fnDropUnplaced = [](CEntity* pWorker, bool bPlaced)
    {
        if (!bPlaced && !pWorker->IsRemoved())
            pWorker->Delete();
    };
    if (CAICinematic* pAI = pEntity->GetAICinematic())
    {
        if (pAI->HasDriverPlace())
            if (CEntity* pWorker = fnNewWorker())
                fnDropUnplaced(pWorker, pAI->PutIntoDrivePlace(pWorker));
        for (int i = pAI->GetGunnerPlaceCount(); i > 0; --i)
            if (CEntity* pWorker = fnNewWorker())
                fnDropUnplaced(pWorker, pAI->PutIntoGunnerPlace(pWorker));
        return;
    }
    // Put in at once: made at the building's middle, inside its footprint, a worker sent to walk in
    // would have to find its way out of the walls first.
    if (pEntity->IsWorkPlacePresent())
        if (CEntity* pWorker = fnNewWorker())
        {
            CAICinematic* pWorkerAI = pWorker->GetAICinematic();
            fnDropUnplaced(pWorker, pWorkerAI != nullptr && pWorkerAI->PutIntoHouse(pEntity));
        }
}
