// A unit in the navigation maps: its footprint (kept current by revision counters), its
// registration as obstacles of the AI map, and the maps of its walkable surfaces.

#include "units/CEntity.h"

#include "navigation/CAIMap.h"
#include "navigation/CEntityContourMaps.h"
#include "render/CModel.h"
#include "render/CModelTemplate.h"
#include "units/CAIInfo.h"
#include "units/CModelDescriptionReader.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"
#include "units/SUpgradeDescription.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{
// A model's footprint block: u32 polygon count; per polygon u32 byte size of the rest of its record
// (4 + 8 x points), u32 point count, the points as two floats. The mesh reader has checked that the
// records fit the block; the walk below still stops at the first one that does not.
constexpr int MAX_FOOTPRINT_POLYGONS = 64;
constexpr uint32_t MAX_FOOTPRINT_POINTS = 4096;

uint32_t ReadWord(const uint8_t* p)
{
    uint32_t dwValue;
    std::memcpy(&dwValue, p, sizeof(dwValue));
    return dwValue;
}

float ReadFloat(const uint8_t* p)
{
    float fValue;
    std::memcpy(&fValue, p, sizeof(fValue));
    return fValue;
}

// The model's footprint outlines in the entity's frame, appended as polygons.
void ReadModelFootprint(const CModel& model, SEntityFootprint& out)
{
    int nSize = 0;
    const uint8_t* pData = model.GetFootprintData(nSize);
    if (pData == nullptr || nSize < 4)
        return;
    const uint32_t dwPolygons = ReadWord(pData);
    size_t nAt = 4;
    for (uint32_t i = 0; i < dwPolygons && out.aCounts.GetSize() < MAX_FOOTPRINT_POLYGONS; ++i)
    {
        if (nAt + 8 > size_t(nSize))
            break;
        const uint32_t dwBytes = ReadWord(pData + nAt);
        const uint32_t dwPoints = ReadWord(pData + nAt + 4);
        if (dwPoints > MAX_FOOTPRINT_POINTS || dwBytes != 4 + 8 * dwPoints ||
            nAt + 4 + dwBytes > size_t(nSize))
            break;
        const uint8_t* pPoint = pData + nAt + 8;
        for (uint32_t k = 0; k < dwPoints; ++k, pPoint += 8)
            out.aPoints.Add(SPoint2D{ReadFloat(pPoint), ReadFloat(pPoint + 4)});
        out.aCounts.Add(static_cast<int32_t>(dwPoints));
        nAt += 4 + dwBytes;
    }
}

// The model's walkable contours in the entity's frame, one polygon each.
void ReadModelContours(const CModel& model, SEntityFootprint& out)
{
    std::vector<GeometryFormat::SOutlinePoint> aOutline;
    for (int n = 0; n < model.GetContourCount() && out.aCounts.GetSize() < MAX_FOOTPRINT_POLYGONS; ++n)
    {
        model.GetContour(aOutline, n);
        for (const GeometryFormat::SOutlinePoint& p : aOutline)
            out.aPoints.Add(SPoint2D{p.x, p.y});
        out.aCounts.Add(static_cast<int32_t>(aOutline.size()));
    }
}

// Points the polygon starts into the point list and bounds every point; false when the heap ran out
// on the way (the footprint is then emptied).
bool FinishFootprint(SEntityFootprint& footprint)
{
    footprint.aPolygons.RemoveAll();
    int nAt = 0;
    for (int i = 0; i < footprint.aCounts.GetSize(); ++i)
    {
        footprint.aPolygons.Add(footprint.aPoints.GetData() + nAt);
        nAt += footprint.aCounts[i];
    }
    if (nAt != footprint.aPoints.GetSize() || footprint.aPolygons.GetSize() != footprint.aCounts.GetSize())
    {
        footprint.RemoveAll();
        return false;
    }
    footprint.rcBounds =
        nAt > 0 ? BoundingRectOfPoints(footprint.aPoints.GetData(), nAt) : SRect2D{0.0f, 0.0f, 0.0f, 0.0f};
    return true;
}

// A counter steps on; one that would reach -1 starts again from 0, and the caller rebuilds its
// shape at once (a reader holding -1 as "never built" must not match).
bool StepRevision(int32_t& nRevision)
{
    if (nRevision + 1 == -1 || nRevision == INT32_MAX)
    {
        nRevision = 0;
        return true;
    }
    ++nRevision;
    return false;
}
} // namespace

bool CEntity::UsesContourFootprint() const
{
    const SUnitDescription* pDescription = GetDescription();
    const CModel* pModel = GetCurrentModel();
    return pDescription != nullptr && pDescription->m_pLadder != nullptr && pModel != nullptr &&
           pModel->GetContourCount() > 0;
}

bool CEntity::IsPermanentObstacle() const
{
    const CModel* pModel = GetCurrentModel();
    // A building that changes its model (stages, damage) does not keep its shape for good.
    if (pModel != nullptr && pModel->GetTemplate() != nullptr && pModel->GetTemplate()->GetMeshSetCount() > 1)
        return false;
    const SUnitDescription* pDescription = GetDescription();
    if (pDescription == nullptr)
        return false;
    if (m_pSoul != nullptr && pDescription->m_bImperishableCorpse == 0)
        return false;
    // A gate opens.
    if (GetUnitClass() == ucGATE || pDescription->m_fGateWide > 0.0f)
        return false;
    if (CanMove() || HasClassBits(cbMISSILE))
        return false;
    // A type that an upgrade turns into another leaves with its footprint.
    const CUnitDescriptionManager* pDescriptions = g_GameTables.m_pUnitDescriptions;
    if (const SUpgradeSet* pSet = pDescriptions != nullptr ? pDescriptions->GetUpgradeSet(m_nType) : nullptr)
        for (const SUpgradeResult& result : pSet->m_aResults)
            for (const SUpgradeEffect& effect : result.m_aEffects)
                if (effect.m_nKind == ueCHANGE_UNIT_TYPE)
                    return false;
    return true;
}

void CEntity::RaisePlacementRevisions()
{
    if (StepRevision(m_nPlacementRevision))
    {
        BuildBoundsQuad();
        m_nBoundsQuadRevision = m_nPlacementRevision;
    }
    if (StepRevision(m_nFootprintRevision))
    {
        BuildFootprint();
        m_nFootprintBuiltRevision = m_nFootprintRevision;
    }
}

void CEntity::OnModelChanged(int nOldMeshSet, int nNewMeshSet)
{
    if (GetCurrentModel() != nullptr)
        UpdateHeights();
    if (StepRevision(m_nPlacementRevision))
    {
        BuildBoundsQuad();
        m_nBoundsQuadRevision = m_nPlacementRevision;
    }
    // A building in the navigation maps needs its new shape now; anything else builds it when read.
    const SUnitDescription* pDescription = GetDescription();
    if (StepRevision(m_nFootprintRevision) || (pDescription != nullptr && pDescription->m_bAISetIntoMap != 0))
    {
        BuildFootprint();
        m_nFootprintBuiltRevision = m_nFootprintRevision;
    }
    // The effects of a mesh set are tagged by its index.
    if (nOldMeshSet >= 0)
        StopAttachedFire(CModelDescriptionReader::MESH_SET_EFFECT_ID + uint32_t(nOldMeshSet), -1);
    if (nNewMeshSet >= 0)
        StartEventEffects(CModelDescriptionReader::MESH_SET_EFFECT_ID + uint32_t(nNewMeshSet), -1, nullptr,
                          nullptr);
}

void CEntity::BuildBoundsQuad()
{
    // The corners of the box on the ground: centre + a ex forward + b ey side.
    const CVector3 vForward = m_mOrientation.GetRow(0) * m_vExtents.x;
    const CVector3 vSide = m_mOrientation.GetRow(1) * m_vExtents.y;
    const float afA[4] = {-1.0f, 1.0f, 1.0f, -1.0f};
    const float afB[4] = {1.0f, 1.0f, -1.0f, -1.0f};
    for (int i = 0; i < 4; ++i)
    {
        m_pBoundsQuad[2 * i] = m_vPosition.x + afA[i] * vForward.x + afB[i] * vSide.x;
        m_pBoundsQuad[2 * i + 1] = m_vPosition.y + afA[i] * vForward.y + afB[i] * vSide.y;
    }
}

const float* CEntity::GetBoundsQuad(int& nCount)
{
    if (m_nBoundsQuadRevision != m_nPlacementRevision)
    {
        BuildBoundsQuad();
        m_nBoundsQuadRevision = m_nPlacementRevision;
    }
    nCount = 4;
    return m_pBoundsQuad;
}

const SEntityFootprint& CEntity::GetFootprint()
{
    if (m_nFootprintBuiltRevision != m_nFootprintRevision)
    {
        BuildFootprint();
        m_nFootprintBuiltRevision = m_nFootprintRevision;
    }
    return m_Footprint;
}

void CEntity::BuildFootprint()
{
    m_Footprint.RemoveAll();
    const CModel* pModel = GetCurrentModel();
    if (pModel == nullptr)
        return;
    // 1. The heading: the forward row's x and y, normalised.
    const CVector3 vForward = m_mOrientation.GetRow(0);
    const SPoint2D vHeading = HeadingOf(vForward.x, vForward.y);
    const float c = vHeading.x, s = vHeading.y;
    // 2. The outlines in the entity's frame, turned and moved to the origin.
    if (UsesContourFootprint())
        ReadModelContours(*pModel, m_Footprint);
    else
        ReadModelFootprint(*pModel, m_Footprint);
    for (SPoint2D& p : m_Footprint.aPoints)
        p = SPoint2D{c * p.x - s * p.y + m_vOrigin.x, c * p.y + s * p.x + m_vOrigin.y};
    if (!FinishFootprint(m_Footprint))
        return;

    // 4. An open gate: the passage along the heading is cut out of its one polygon.
    const SUnitDescription* pDescription = GetDescription();
    if (pDescription == nullptr || !(pDescription->m_fGateWide > 0.0f) || m_pAIInfo == nullptr ||
        !m_pAIInfo->GetGateState() || m_Footprint.GetPolygonCount() != 1)
        return;
    const float fWide = pDescription->m_fGateWide;
    const float fLength = 3.0f * std::max({m_vExtents.x, m_vExtents.y, m_vExtents.z});
    SPoint2D aCutter[4];
    const float afAlong[4] = {-fLength, fLength, fLength, -fLength};
    const float afSide[4] = {-fWide, -fWide, fWide, fWide};
    for (int i = 0; i < 4; ++i)
        aCutter[i] = SPoint2D{m_vOrigin.x + c * afAlong[i] - s * afSide[i],
                              m_vOrigin.y + s * afAlong[i] + c * afSide[i]};
    CPolygonList aPieces;
    if (ClipPolygon(m_Footprint.aPoints.GetData(), m_Footprint.aPoints.GetSize(), aCutter, 4, aPieces) !=
            cpPIECES ||
        aPieces.size() != 2)
        return;
    m_Footprint.RemoveAll();
    for (const CDynArray<SPoint2D>& piece : aPieces)
    {
        for (int i = 0; i < piece.GetSize(); ++i)
            m_Footprint.aPoints.Add(piece[i]);
        m_Footprint.aCounts.Add(piece.GetSize());
    }
    // 5.
    FinishFootprint(m_Footprint);
}

void CEntity::RegisterInAIMap(bool bFlag)
{
    CAIMap* pMap = GetWorldAIMap(g_pWorld);
    if (pMap == nullptr || (m_dwFlags & tfREMOVED) != 0)
        return;
    // One footprint per entity: a registration again replaces the one there was.
    if (m_dwEntityFlags & efIN_AI_MAP)
        pMap->RemoveObstacles(static_cast<int32_t>(m_dwId));
    m_dwEntityFlags |= efIN_AI_MAP;
    // The surfaces' maps go before the footprint enters and are built after it, where the entity
    // stands: a footprint never links to exits of surfaces that stand elsewhere (scenery is made
    // upright and then placed), and a loaded game, which builds each entity's footprint and then its
    // surfaces, makes the same map node for node and link for link.
    const bool bSurfaces = m_pContourMaps != nullptr && m_pContourMaps->GetMapCount() > 0;
    if (bSurfaces)
        m_pContourMaps->Clear();
    BuildFootprint();
    m_nFootprintBuiltRevision = m_nFootprintRevision;
    if (m_Footprint.GetPolygonCount() > 0)
        pMap->AddObstacles(static_cast<int32_t>(m_dwId), m_Footprint.aPolygons.GetData(),
                           m_Footprint.aCounts.GetData(), m_Footprint.GetPolygonCount(), bFlag, false);
    if (bSurfaces)
        m_pContourMaps->Build(false);
    else if (m_pContourMaps != nullptr)
        m_pContourMaps->UpdatePlacement();
}

void CEntity::RemoveFromMaps()
{
    CWorld* pWorld = g_pWorld;
    if (m_dwEntityFlags & efAI_MAP_QUEUED)
    {
        m_dwEntityFlags &= ~efAI_MAP_QUEUED;
        if (pWorld != nullptr)
            pWorld->RemoveFromAIMapQueue(this);
    }
    if (m_dwEntityFlags & efIN_AI_MAP)
        if (CAIMap* pMap = GetWorldAIMap(pWorld))
            pMap->RemoveObstacles(static_cast<int32_t>(m_dwId));
    m_dwEntityFlags &= ~efIN_AI_MAP;
}

uint32_t CEntity::UpdateContourMaps(bool bDeferLinks)
{
    const CModel* pModel = GetCurrentModel();
    if (pModel != nullptr && pModel->GetContourCount() > 0)
    {
        if (m_pContourMaps == nullptr)
            m_pContourMaps = new CEntityContourMaps(this);
        return m_pContourMaps->Build(bDeferLinks);
    }
    DeleteContourMaps();
    return 0;
}

void CEntity::DeleteContourMaps()
{
    delete m_pContourMaps;
    m_pContourMaps = nullptr;
}
