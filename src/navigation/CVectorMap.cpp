#include "navigation/CVectorMap.h"

#include "navigation/NavigationLinks.h"

#include <cmath>
#include <cstdlib>
#include <new>

bool CVectorMap::s_bTraceProgress = false;

CVectorMap::CVectorMap()
{
    Init(nullptr);
}

CVectorMap::~CVectorMap()
{
    Clear();
    m_aCellNodes.DeleteAll();
    m_aCellIndexes.DeleteAll();
    m_aOffsetPoints.DeleteAll();
    m_HandicapPool.Clear();
    if (m_pNodes != nullptr)
        m_pNodes->ReleaseMap(m_dwMapId);
    delete m_pOwnStore;
    m_Contour.Free();
}

void CVectorMap::ResetGrid()
{
    m_vOrigin = {0.0f, 0.0f};
    m_vSize = {0.0f, 0.0f};
    m_vCellSize = {0.0f, 0.0f};
    m_vInvCellSize = {1.0f, 1.0f};
    m_dwCol = 0;
    m_dwRol = 0;
}

void CVectorMap::Init(CNodeStore* pStore)
{
    ResetGrid();
    m_nContourIndex = -1;
    m_dwBorderSegments = 0;
    m_dwExits = 0;
    m_pExits = nullptr;
    m_ppBorderSegments = nullptr;
    m_pCells = nullptr;
    m_pOwner = nullptr;
    m_mRotation = SMatrix2{};
    for (SPoint2D& v : m_aCorners)
        v = {0.0f, 0.0f};
    m_vPosition = {0.0f, 0.0f};
    m_rcCorridor = {0.0f, 0.0f, 0.0f, 0.0f};
    m_HandicapPool.Clear();
    m_HandicapPool.SetShift(0);
    // The constructor runs Init once with no store; a later Init may hand the map a shared one.
    if (pStore == nullptr && m_pOwnStore == nullptr)
        m_pOwnStore = new CNodeStore();
    CNodeStore* pNodes = pStore != nullptr ? pStore : m_pOwnStore;
    if (pNodes != m_pNodes)
    {
        m_pNodes = pNodes;
        m_dwMapId = m_pNodes->RegisterMap();
    }
}

void CVectorMap::FreeExits()
{
    CVectorMap* pLandscape = GetLandscapeVectorMap();
    for (uint32_t e = 0; e < m_dwExits; ++e)
    {
        SVectorMapExit& exit = m_pExits[e];
        // The outer nodes live in the foreign lists of the map below: unhook them first, so that map
        // never keeps a node of a cleared surface. A map of another store (another world's) never
        // held them: its handles name other nodes.
        if (pLandscape != nullptr && pLandscape != this && pLandscape->m_pNodes == m_pNodes)
            for (int k = 0; k < SIZE_CLASS_COUNT; ++k)
            {
                const CDynArray<uint32_t>* pOuter = exit.m_OuterNodes.GetList(k);
                for (int i = 0; i < pOuter->GetSize(); ++i)
                    pLandscape->RemoveForeignNode((*pOuter)[i]);
            }
        exit.m_InnerNodes.Clear();
        exit.m_OuterNodes.Clear();
    }
    delete[] m_pExits;
    m_pExits = nullptr;
    m_dwExits = 0;
}

void CVectorMap::FreeBorderSegments()
{
    for (uint32_t i = 0; i < m_dwBorderSegments; ++i)
        delete m_ppBorderSegments[i];
    std::free(m_ppBorderSegments);
    m_ppBorderSegments = nullptr;
    m_dwBorderSegments = 0;
}

void CVectorMap::Clear()
{
    FreeExits();
    delete[] m_pCells;
    m_pCells = nullptr;
    ResetGrid();
    InvalidateContourClearance();
    uint32_t dwShift = m_HandicapPool.GetShift();
    m_HandicapPool.Clear();
    m_HandicapPool.SetShift(dwShift);
    FreeBorderSegments();
}

int CVectorMap::GetSizeClass(float fRadius)
{
    for (int i = 0; i < 2; ++i)
        if (fRadius < g_afSizeClassRadius[i])
            return i;
    return 2;
}

bool CVectorMap::IsInside(SPoint2D p) const
{
    float dx = p.x - m_vOrigin.x;
    float dy = p.y - m_vOrigin.y;
    return dx >= 0.0f && dx <= m_vSize.x && dy >= 0.0f && dy <= m_vSize.y;
}

SCellCoord CVectorMap::GetCellOfPoint(SPoint2D p) const
{
    return GetGridCellOfPoint(m_vOrigin, m_vSize, m_vInvCellSize, m_dwCol, m_dwRol, p);
}

SCellCoord CVectorMap::GetGridCellOfPoint(SPoint2D vOrigin, SPoint2D vSize, SPoint2D vInvCellSize,
                                          uint32_t dwCol, uint32_t dwRol, SPoint2D p)
{
    const float dx = p.x - vOrigin.x, dy = p.y - vOrigin.y;
    if (!(dx >= 0.0f && dx <= vSize.x && dy >= 0.0f && dy <= vSize.y) || dwCol == 0 || dwRol == 0)
        return {-1, -1};
    // The small bias puts a point on a grid line into the cell above or right of it; a point on
    // the far edge belongs to the last cell.
    float fCol = dx * vInvCellSize.x + 0.0001f;
    if (fCol >= static_cast<float>(dwCol))
        fCol = static_cast<float>(dwCol) - 0.1f;
    float fRow = dy * vInvCellSize.y + 0.0001f;
    if (fRow >= static_cast<float>(dwRol))
        fRow = static_cast<float>(dwRol) - 0.1f;
    return {static_cast<int32_t>(fCol), static_cast<int32_t>(fRow)};
}

int32_t CVectorMap::GetCellIndex(int32_t nCol, int32_t nRow) const
{
    if (nCol < 0 || nRow < 0 || nCol >= static_cast<int32_t>(m_dwCol) ||
        nRow >= static_cast<int32_t>(m_dwRol))
        return -1;
    return nRow * static_cast<int32_t>(m_dwCol) + nCol;
}

int32_t CVectorMap::GetCellIndexOfPoint(SPoint2D p) const
{
    SCellCoord cell = GetCellOfPoint(p);
    return GetCellIndex(cell.nCol, cell.nRow);
}

SRect2D CVectorMap::GetCellRect(int32_t nCol, int32_t nRow) const
{
    float fLeft = m_vOrigin.x + static_cast<float>(nCol) * m_vCellSize.x;
    float fBottom = m_vOrigin.y + static_cast<float>(nRow) * m_vCellSize.y;
    return {fBottom + m_vCellSize.y, fLeft, fBottom, fLeft + m_vCellSize.x};
}

int32_t CVectorMap::BeginCellRange(const SRect2D& rc, SCellRange& range) const
{
    range = SCellRange{};
    if (m_dwCol == 1 && m_dwRol == 1)
    {
        range.bSingleCell = true;
        return 0;
    }
    SCellCoord start = GetCellOfPoint({rc.left, rc.bottom});
    SCellCoord end = GetCellOfPoint({rc.right, rc.top});
    if (start.nCol < 0 || end.nCol < 0)
        return -1;
    range.nStartCol = range.nCol = start.nCol;
    range.nStartRow = range.nRow = start.nRow;
    range.nEndCol = end.nCol;
    range.nEndRow = end.nRow;
    return GetCellIndex(range.nCol, range.nRow);
}

int32_t CVectorMap::NextCellInRange(SCellRange& range) const
{
    if (range.bSingleCell)
        return -1;
    if (++range.nCol > range.nEndCol)
    {
        range.nCol = range.nStartCol;
        ++range.nRow;
    }
    if (range.nRow > range.nEndRow)
        return -1;
    return GetCellIndex(range.nCol, range.nRow);
}

const SPoint2D* CVectorMap::GetBorderSegment(uint32_t i) const
{
    if (i >= m_dwBorderSegments || m_ppBorderSegments[i] == nullptr)
        return nullptr;
    return m_ppBorderSegments[i]->m_pPoints;
}

bool CVectorMap::FindExitOfEdge(int32_t i, int32_t j, int32_t* pExit) const
{
    int32_t nCount = static_cast<int32_t>(m_Contour.m_dwCount);
    if (i < 0 || j < 0 || i >= nCount || j >= nCount || m_dwExits == 0)
        return false;
    for (uint32_t e = 0; e < m_dwExits; ++e)
        if (m_pExits[e].Holds(i) && m_pExits[e].Holds(j))
        {
            if (pExit != nullptr)
                *pExit = static_cast<int32_t>(e);
            return true;
        }
    return false;
}

uint32_t CVectorMap::NewNode(SPoint2D p, uint32_t dwFlags)
{
    return m_pNodes->NewNode(m_dwMapId, p, dwFlags);
}

void CVectorMap::FreeNode(uint32_t dwNode)
{
    m_pNodes->FreeNode(dwNode);
}

uint32_t CVectorMap::GetNodeCount() const
{
    return m_pNodes->GetNodeCount(m_dwMapId);
}

bool CVectorMap::AddNodeToCell(int nClass, uint32_t dwNode, int32_t* pCell)
{
    const SVectorMapNode* pNode = m_pNodes->Get(dwNode);
    if (pNode == nullptr)
        return false;
    int32_t nCell = GetCellIndexOfPoint(pNode->m_vPosition);
    if (nCell < 0)
        return false;
    if (pCell != nullptr)
        *pCell = nCell;
    if (CDynArray<uint32_t>* pList = m_pCells[nCell].m_Nodes.GetList(nClass))
        pList->Add(dwNode);
    return true;
}

int32_t CVectorMap::FindNodeCell(uint32_t dwNode, int* pClass) const
{
    if (pClass != nullptr)
        *pClass = -1;
    const SVectorMapNode* pNode = m_pNodes->Get(dwNode);
    if (pNode == nullptr)
        return -1;
    SCellCoord cell = GetCellOfPoint(pNode->m_vPosition);
    int32_t nCell = GetCellIndex(cell.nCol, cell.nRow);
    if (nCell < 0)
        return -1;
    if (m_pCells[nCell].m_Nodes.Find(dwNode, pClass))
        return nCell;
    if (!pNode->IsBorder())
        return -1;
    for (const auto& step : BORDER_CELL_STEPS)
    {
        int32_t nOther = GetCellIndex(cell.nCol + step[0], cell.nRow + step[1]);
        if (nOther >= 0 && m_pCells[nOther].m_Nodes.Find(dwNode, pClass))
            return nOther;
    }
    return -1;
}

bool CVectorMap::StartCellGathering(int32_t nCol, int32_t nRow, int nClass, CDynArray<uint32_t>& out) const
{
    int32_t nCell = GetCellIndex(nCol, nRow);
    if (nCell < 0)
        return false;
    out.RemoveAll();
    const SVectorMapCell& cell = m_pCells[nCell];
    if (const CDynArray<uint32_t>* pOwn = cell.m_Nodes.GetList(nClass))
        out.Append(*pOwn);
    if (const CDynArray<uint32_t>* pForeign = cell.m_ForeignNodes.GetList(nClass))
        out.Append(*pForeign);
    return true;
}

void CVectorMap::GetCellNodes(int32_t nCol, int32_t nRow, int nClass, CDynArray<uint32_t>& out) const
{
    if (!StartCellGathering(nCol, nRow, nClass, out))
        return;
    // The nodes on the cell's right and top sides are stored by the cells beyond them.
    static constexpr int32_t s_aSteps[3][2] = {{1, 0}, {0, 1}, {1, 1}};
    for (const auto& step : s_aSteps)
    {
        int32_t nOther = GetCellIndex(nCol + step[0], nRow + step[1]);
        if (nOther >= 0)
            m_pCells[nOther].m_Nodes.CollectBorderNodes(*m_pNodes, nClass, out);
    }
}

void CVectorMap::GetNeighbourhoodNodes(int32_t nCol, int32_t nRow, int nClass, CDynArray<uint32_t>& out) const
{
    if (!StartCellGathering(nCol, nRow, nClass, out))
        return;
    static constexpr int32_t s_aSteps[8][2] = {{1, 0},  {0, 1},  {1, 1},  {-1, 0},
                                               {0, -1}, {-1, 1}, {1, -1}, {-1, -1}};
    for (const auto& step : s_aSteps)
    {
        int32_t nOther = GetCellIndex(nCol + step[0], nRow + step[1]);
        if (nOther >= 0)
            if (const CDynArray<uint32_t>* pList = m_pCells[nOther].m_Nodes.GetList(nClass))
                out.Append(*pList);
    }
}

bool CVectorMap::IsLandscapeMap() const
{
    return GetLandscapeVectorMap() == this;
}

float CVectorMap::GetHeightAt(SPoint2D p) const
{
    float fHeight;
    if (m_pOwner != nullptr && g_NavigationLinks.pfnGetContourHeight != nullptr &&
        g_NavigationLinks.pfnGetContourHeight(m_pOwner, m_nContourIndex, p, fHeight))
        return fHeight;
    return GetNavGroundHeight(p);
}

bool CVectorMap::SetContour(const SPoint2D* pPoints, uint32_t dwCount)
{
    if (pPoints != nullptr && !ArePointsFinite(pPoints, static_cast<int>(dwCount)))
        return false;
    InvalidateContourClearance();
    return m_Contour.Set(pPoints, dwCount);
}

bool CVectorMap::SetGrid(SPoint2D vOrigin, float fSide, uint32_t dwCells)
{
    Clear();
    // A grid beyond 4096 x 4096 cells is no area of this game; the bound keeps the cell count
    // within int32 whatever a file or caller asks for.
    if (dwCells == 0 || dwCells > 4096 || !std::isfinite(fSide) || !(fSide > 0.0f) ||
        !std::isfinite(vOrigin.x) || !std::isfinite(vOrigin.y))
        return false;
    m_pCells = new (std::nothrow) SVectorMapCell[static_cast<size_t>(dwCells) * dwCells];
    if (m_pCells == nullptr)
        return false;
    m_vOrigin = vOrigin;
    m_vSize = {fSide, fSide};
    m_dwCol = dwCells;
    m_dwRol = dwCells;
    float fCell = fSide / static_cast<float>(dwCells);
    m_vCellSize = {fCell, fCell};
    m_vInvCellSize = {1.0f / fCell, 1.0f / fCell};
    InvalidateContourClearance();
    return true;
}

CHandicap* CVectorMap::NewHandicap()
{
    uint32_t dwSlot = m_HandicapPool.Alloc();
    if (dwSlot == CPagedPool<CHandicap>::NONE)
        return nullptr;
    CHandicap* pHandicap = m_HandicapPool.GetSlot(dwSlot);
    pHandicap->m_dwSlot = dwSlot;
    return pHandicap;
}
