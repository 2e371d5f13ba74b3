// The ".vm" dump of the landscape vector map: the built map written once and read back at every
// later start, so the slow build runs only when the file is missing or does not fit.
#include "navigation/CVectorMap.h"

#include "core/Math.h"
#include "navigation/NavFileIO.h"
#include "navigation/NavigationFileFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace
{
// The largest ".vm" file taken.
constexpr size_t MAX_VM_FILE = 256u << 20;
constexpr uint32_t SIZE_CLASS_WORD = 3;
// Progress is reported each time another twentieth of a stage is done.
constexpr uint32_t PROGRESS_STEPS = 20;

struct SNodeRecord
{
    uint32_t dwCell;
    uint32_t dwClass;
    uint32_t dwNode;
};

class CWriter
{
public:
    explicit CWriter(uint8_t* p) : m_p(p) {}
    void Word(uint32_t dwValue) { Put(&dwValue, 4); }
    void Float(float fValue) { Put(&fValue, 4); }
    void Half(uint16_t wValue) { Put(&wValue, 2); }
    void Byte(uint8_t bValue) { Put(&bValue, 1); }
    void Point(SPoint2D p)
    {
        Float(p.x);
        Float(p.y);
    }
    void Rect(const SRect2D& rc)
    {
        Float(rc.top);
        Float(rc.left);
        Float(rc.bottom);
        Float(rc.right);
    }
    void Put(const void* p, size_t n)
    {
        std::memcpy(m_p, p, n);
        m_p += n;
    }

private:
    uint8_t* m_p;
};

// A cursor over an image that refuses to read past its end; every read answers false there.
class CReader
{
public:
    CReader(const uint8_t* p, size_t n) : m_p(p), m_nLeft(n) {}
    size_t GetLeft() const { return m_nLeft; }
    const uint8_t* GetAt() const { return m_p; }
    bool Word(uint32_t& dwValue) { return Get(&dwValue, 4); }
    bool Half(uint16_t& wValue) { return Get(&wValue, 2); }
    bool Byte(uint8_t& bValue) { return Get(&bValue, 1); }
    bool Float(float& fValue) { return Get(&fValue, 4) && std::isfinite(fValue); }
    bool Point(SPoint2D& p) { return Float(p.x) && Float(p.y); }
    bool Rect(SRect2D& rc) { return Float(rc.top) && Float(rc.left) && Float(rc.bottom) && Float(rc.right); }
    bool Skip(size_t n)
    {
        if (n > m_nLeft)
            return false;
        m_p += n;
        m_nLeft -= n;
        return true;
    }
    // A count of records of at least nRecordSize bytes each: no more than the bytes left can hold.
    bool Count(uint32_t& dwCount, size_t nRecordSize)
    {
        return Word(dwCount) && dwCount <= m_nLeft / nRecordSize;
    }

private:
    // A read past the end gives zero, so a caller that checked the size beforehand and ignores the
    // result never sees an uninitialised value.
    bool Get(void* p, size_t n)
    {
        if (n > m_nLeft)
        {
            std::memset(p, 0, n);
            return false;
        }
        std::memcpy(p, m_p, n);
        m_p += n;
        m_nLeft -= n;
        return true;
    }
    const uint8_t* m_p;
    size_t m_nLeft;
};

// Reports a stage's count of items still to go, once per twentieth of the stage.
class CProgress
{
public:
    CProgress(bool bOn, const char* pszFormat, uint32_t dwTotal)
        : m_bOn(bOn), m_pszFormat(pszFormat), m_dwTotal(dwTotal)
    {
    }
    void Step(uint32_t dwDone)
    {
        if (!m_bOn || m_dwTotal == 0)
            return;
        const uint64_t qwStep = static_cast<uint64_t>(dwDone) * PROGRESS_STEPS / m_dwTotal;
        if (dwDone != 0 && qwStep == m_qwReported)
            return;
        m_qwReported = qwStep;
        DebugTrace(m_pszFormat, static_cast<int>(m_dwTotal - dwDone));
    }

private:
    bool m_bOn;
    const char* m_pszFormat;
    uint32_t m_dwTotal;
    uint64_t m_qwReported = 0;
};

int32_t NodeKind(uint32_t dwFlags)
{
    // The two low flag bits as a signed 2-bit number.
    return static_cast<int32_t>(dwFlags << 30) >> 30;
}

// The parsed but unbuilt parts of an image: everything is checked before the map changes.
struct SDumpLayout
{
    SPoint2D vOrigin, vSize, vCellSize;
    uint32_t dwCol, dwRol;
    SMatrix2 mRotation;
    SPoint2D vPosition;
    uint32_t dwContour;
    const uint8_t* pContour;
    uint32_t dwExits;
    const uint8_t* pExits;
    uint32_t dwRecords;
    const uint8_t* pRecords;
    uint32_t dwHandicaps;
    const uint8_t* pHandicaps;
};

bool IsNodeRef(uint32_t dwRef, uint32_t dwRecords)
{
    return dwRef == NavFile::VM_NO_RECORD || dwRef < dwRecords;
}

// A link of the image as a key that its twin shares but for the lowest bit: the lower and the
// higher record (31 bits each), the blocked flag, then 0 for the link from the lower record and 1
// for the one back. Sorted, a pair's two links sit side by side.
uint64_t LinkKey(uint32_t dwFrom, uint32_t dwTo, bool bBlocked)
{
    const uint64_t qwLow = dwFrom < dwTo ? dwFrom : dwTo, qwHigh = dwFrom < dwTo ? dwTo : dwFrom;
    return (qwLow << 33) | (qwHigh << 2) | (bBlocked ? 2u : 0u) | (dwFrom < dwTo ? 0u : 1u);
}

// Every link has its twin, with the same blocked flag, as many times as it appears. Removing a
// node takes its twins away and nothing else: a link with no twin would outlive the node it names
// and, once the store gives that slot to another node, join far points. Sorting keeps the check
// at n log n for the largest maps.
bool AreLinksPaired(std::vector<uint64_t>& aLinks)
{
    std::sort(aLinks.begin(), aLinks.end());
    for (size_t i = 0; i < aLinks.size();)
    {
        // A run of one pair's links: as many from the lower record as from the higher one.
        const uint64_t qwPair = aLinks[i] >> 1;
        size_t nOut = 0, nBack = 0;
        for (; i < aLinks.size() && aLinks[i] >> 1 == qwPair; ++i)
        {
            if ((aLinks[i] & 1u) == 0)
                ++nOut;
            else
                ++nBack;
        }
        if (nOut != nBack)
            return false;
    }
    return true;
}

// Whether removing a handicap finds its ring node in the cell that the record lists it in: the
// removal takes a ring node out of the cell CVectorMap::FindNodeCell gives and frees it, so a node
// listed anywhere else would stay listed after it is freed. A node of no cell is in no list.
bool IsRingNodeFound(const SDumpLayout& layout, const uint8_t* pRecord)
{
    uint32_t dwKind, dwCell;
    SPoint2D p;
    std::memcpy(&dwKind, pRecord, 4);
    std::memcpy(&p, pRecord + 4, 8);
    std::memcpy(&dwCell, pRecord + 12, 4);
    if (dwCell == NavFile::VM_NO_RECORD)
        return true;
    const SPoint2D vInvCellSize{1.0f / layout.vCellSize.x, 1.0f / layout.vCellSize.y};
    const SCellCoord cell = CVectorMap::GetGridCellOfPoint(layout.vOrigin, layout.vSize, vInvCellSize,
                                                           layout.dwCol, layout.dwRol, p);
    auto isCell = [&layout, dwCell](int32_t nCol, int32_t nRow)
    {
        return nCol >= 0 && nRow >= 0 && nCol < static_cast<int32_t>(layout.dwCol) &&
               nRow < static_cast<int32_t>(layout.dwRol) &&
               static_cast<uint32_t>(nRow) * layout.dwCol + static_cast<uint32_t>(nCol) == dwCell;
    };
    if (cell.nCol < 0 || isCell(cell.nCol, cell.nRow))
        return cell.nCol >= 0;
    if ((dwKind & nfKIND_MASK) == 0)
        return false;
    for (const auto& step : CVectorMap::BORDER_CELL_STEPS)
        if (isCell(cell.nCol + step[0], cell.nRow + step[1]))
            return true;
    return false;
}

bool CheckDump(const uint8_t* pData, size_t nLength, const SVectorMapGrid& grid, SDumpLayout& layout)
{
    CReader in(pData, nLength);
    uint32_t dwVersion = 0, dwClasses = 0;
    if (!in.Word(dwVersion) || dwVersion != NavFile::VM_VERSION)
        return false;
    if (!in.Point(layout.vOrigin) || !in.Point(layout.vSize) || !in.Point(layout.vCellSize) ||
        !in.Word(layout.dwCol) || !in.Word(layout.dwRol) || !in.Word(dwClasses))
        return false;
    // The dump belongs to the landscape's grid and no other.
    const float fCell = grid.dwCells != 0 ? grid.fSide / static_cast<float>(grid.dwCells) : 0.0f;
    if (!(layout.vOrigin == grid.vOrigin) || layout.vSize.x != grid.fSide || layout.vSize.y != grid.fSide ||
        layout.dwCol != grid.dwCells || layout.dwRol != grid.dwCells || layout.vCellSize.x != fCell ||
        layout.vCellSize.y != fCell || grid.dwCells == 0)
        return false;
    float afRotation[4];
    for (float& f : afRotation)
        if (!in.Float(f))
            return false;
    layout.mRotation = SMatrix2{afRotation[0], afRotation[1], afRotation[2], afRotation[3]};
    if (!in.Point(layout.vPosition))
        return false;

    if (!in.Count(layout.dwContour, 8))
        return false;
    layout.pContour = in.GetAt();
    for (uint32_t i = 0; i < layout.dwContour; ++i)
    {
        SPoint2D p;
        if (!in.Point(p))
            return false;
    }

    if (!in.Count(layout.dwExits, NavFile::VM_EXIT_SIZE))
        return false;
    layout.pExits = in.GetAt();
    for (uint32_t e = 0; e < layout.dwExits; ++e)
    {
        uint32_t dwFirst, dwLast;
        float fHeight;
        SRect2D rc;
        if (!in.Word(dwFirst) || !in.Word(dwLast) || !in.Float(fHeight) || !in.Rect(rc) ||
            !in.Skip(NavFile::VM_EXIT_SPARE))
            return false;
        // A contour point of the map, or -1 for an exit not filled.
        if (!IsNodeRef(dwFirst, layout.dwContour) || !IsNodeRef(dwLast, layout.dwContour))
            return false;
    }

    const uint32_t dwCells = layout.dwCol * layout.dwRol;
    // A link names its target in 31 bits.
    if (!in.Count(layout.dwRecords, NavFile::VM_NODE_SIZE) || layout.dwRecords > SVectorMapLink::INDEX_MASK)
        return false;
    std::vector<uint64_t> aLinks;
    std::vector<const uint8_t*> apRecords(layout.dwRecords);
    layout.pRecords = in.GetAt();
    for (uint32_t r = 0; r < layout.dwRecords; ++r)
    {
        apRecords[r] = in.GetAt();
        uint32_t dwKind, dwCell, dwClass;
        SPoint2D p;
        uint16_t wLinks;
        if (!in.Word(dwKind) || !in.Point(p) || !in.Word(dwCell) || !in.Word(dwClass) || !in.Half(wLinks))
            return false;
        if ((dwCell >= dwCells && dwCell != NavFile::VM_NO_RECORD) || dwClass >= SIZE_CLASS_COUNT ||
            wLinks > SVectorMapNode::MAX_LINKS || wLinks > in.GetLeft() / NavFile::VM_LINK_SIZE)
            return false;
        for (uint16_t i = 0; i < wLinks; ++i)
        {
            uint32_t dwTarget;
            float fLength;
            if (!in.Word(dwTarget) || !in.Float(fLength))
                return false;
            if (dwTarget == NavFile::VM_NO_RECORD)
                continue;
            const uint32_t dwIndex = dwTarget & SVectorMapLink::INDEX_MASK;
            // A link joins two distinct nodes.
            if (dwIndex >= layout.dwRecords || dwIndex == r)
                return false;
            aLinks.push_back(LinkKey(r, dwIndex, (dwTarget & SVectorMapLink::BLOCKED) != 0));
        }
    }
    if (!AreLinksPaired(aLinks))
        return false;

    if (!in.Count(layout.dwHandicaps, NavFile::VM_HANDICAP_SIZE))
        return false;
    layout.pHandicaps = in.GetAt();
    // A ring node belongs to one handicap, once, and is listed where the removal looks for it:
    // removing a handicap frees its ring, so a node in two rings would be freed again by the
    // second, whatever the store had given its slot to.
    std::vector<bool> abInRing(layout.dwRecords, false);
    for (uint32_t h = 0; h < layout.dwHandicaps; ++h)
    {
        float fRadius;
        SPoint2D vCentre;
        uint8_t bRegistered;
        SRect2D rc;
        uint32_t dwOwner, dwPoints, dwRefs;
        if (!in.Float(fRadius) || !in.Point(vCentre) || !in.Byte(bRegistered) || !in.Rect(rc) ||
            !in.Word(dwOwner) || !in.Count(dwPoints, 8))
            return false;
        // A circle's radius, or -1 for a rectangle or a polygon.
        if (fRadius != -1.0f && !(fRadius >= 0.0f))
            return false;
        for (uint32_t i = 0; i < dwPoints; ++i)
        {
            SPoint2D p;
            if (!in.Point(p))
                return false;
        }
        if (!in.Count(dwRefs, 4))
            return false;
        for (uint32_t i = 0; i < dwRefs; ++i)
        {
            uint32_t dwRef;
            if (!in.Word(dwRef) || !IsNodeRef(dwRef, layout.dwRecords))
                return false;
            if (dwRef == NavFile::VM_NO_RECORD)
                continue;
            if (abInRing[dwRef] || !IsRingNodeFound(layout, apRecords[dwRef]))
                return false;
            abInRing[dwRef] = true;
        }
    }
    // Nothing follows the last handicap.
    return in.GetLeft() == 0;
}

uint32_t PageShiftFor(uint32_t dwCount, uint32_t dwLeast)
{
    uint32_t dwShift = 0;
    while ((1u << dwShift) < dwLeast || (1u << dwShift) < dwCount)
        if (++dwShift >= 20)
            break;
    return dwShift;
}
} // namespace

std::vector<uint8_t> CVectorMap::WriteDump() const
{
    std::vector<uint8_t> image;
    const bool bTrace = m_pOwner == nullptr && s_bTraceProgress;
    if (bTrace)
        DebugTrace("MapDump...\n");
    // The records: each cell's own nodes by class, in list order (a node in two lists twice).
    std::vector<SNodeRecord> aRecords;
    const uint32_t dwCells = m_dwCol * m_dwRol;
    CProgress cells(bTrace, "m_dwCol * m_dwRol: %d;\n", dwCells);
    for (uint32_t c = 0; c < dwCells; ++c)
    {
        for (int k = 0; k < SIZE_CLASS_COUNT; ++k)
        {
            const CDynArray<uint32_t>& list = *m_pCells[c].m_Nodes.GetList(k);
            for (int i = 0; i < list.GetSize(); ++i)
                aRecords.push_back({c, static_cast<uint32_t>(k), list[i]});
        }
        cells.Step(c);
    }
    // A link names the first record of its target node: a table, not a search per link.
    std::unordered_map<uint32_t, uint32_t> firstRecord;
    firstRecord.reserve(aRecords.size());
    for (uint32_t r = 0; r < aRecords.size(); ++r)
        firstRecord.emplace(aRecords[r].dwNode, r);
    auto recordOf = [&firstRecord](uint32_t dwNode) -> uint32_t
    {
        auto it = firstRecord.find(dwNode);
        return it == firstRecord.end() ? NavFile::VM_NO_RECORD : it->second;
    };

    const uint32_t dwRecords = static_cast<uint32_t>(aRecords.size());
    size_t nLength = NavFile::VM_HEADER_SIZE + 16 + 8 * static_cast<size_t>(m_Contour.m_dwCount) +
                     NavFile::VM_EXIT_SIZE * static_cast<size_t>(m_dwExits);
    for (const SNodeRecord& record : aRecords)
    {
        const SVectorMapNode* pNode = m_pNodes->Get(record.dwNode);
        nLength += NavFile::VM_NODE_SIZE + NavFile::VM_LINK_SIZE * (pNode != nullptr ? pNode->m_wLinks : 0);
    }
    uint32_t dwHandicaps = 0;
    for (uint32_t s = m_HandicapPool.First(); s != m_HandicapPool.NONE; s = m_HandicapPool.Next(s))
    {
        const CHandicap& handicap = *m_HandicapPool.GetSlot(s);
        nLength += NavFile::VM_HANDICAP_SIZE + 8 * static_cast<size_t>(handicap.m_dwPoints) +
                   4 * static_cast<size_t>(handicap.m_aNodes.GetSize());
        ++dwHandicaps;
    }
    if (bTrace)
        DebugTrace("Set save points...\n");
    image.resize(nLength);
    CWriter out(image.data());
    out.Word(NavFile::VM_VERSION);
    out.Point(m_vOrigin);
    out.Point(m_vSize);
    out.Point(m_vCellSize);
    out.Word(m_dwCol);
    out.Word(m_dwRol);
    out.Word(SIZE_CLASS_WORD);
    out.Float(m_mRotation.m00);
    out.Float(m_mRotation.m01);
    out.Float(m_mRotation.m10);
    out.Float(m_mRotation.m11);
    out.Point(m_vPosition);
    out.Word(m_Contour.m_dwCount);
    for (uint32_t i = 0; i < m_Contour.m_dwCount; ++i)
        out.Point(m_Contour.m_pPoints[i]);
    out.Word(m_dwExits);
    for (uint32_t e = 0; e < m_dwExits; ++e)
    {
        const SVectorMapExit& exit = m_pExits[e];
        out.Word(static_cast<uint32_t>(exit.m_nFirst));
        out.Word(static_cast<uint32_t>(exit.m_nLast));
        out.Float(exit.m_fHeight);
        out.Rect(exit.m_rcBounds);
        // The node lists of an exit mean nothing outside memory: zeros keep the file the same
        // from one run to the next.
        const uint8_t abZero[NavFile::VM_EXIT_SPARE] = {};
        out.Put(abZero, sizeof(abZero));
    }
    out.Word(dwRecords);
    if (bTrace)
        DebugTrace("Save points...\n");
    CProgress points(bTrace, "Index point: %d; \n", dwRecords);
    for (uint32_t r = 0; r < dwRecords; ++r)
    {
        points.Step(r);
        const SNodeRecord& record = aRecords[r];
        const SVectorMapNode* pNode = m_pNodes->Get(record.dwNode);
        out.Word(static_cast<uint32_t>(NodeKind(pNode != nullptr ? pNode->m_dwFlags : 0)));
        out.Float(pNode != nullptr ? pNode->m_vPosition.x : 0.0f);
        out.Float(pNode != nullptr ? pNode->m_vPosition.y : 0.0f);
        out.Word(record.dwCell);
        out.Word(record.dwClass);
        const uint16_t wLinks = pNode != nullptr ? pNode->m_wLinks : 0;
        out.Half(wLinks);
        for (uint16_t i = 0; i < wLinks; ++i)
        {
            const SVectorMapLink& link = pNode->m_pLinks[i];
            const uint32_t dwTarget = recordOf(link.GetTarget());
            // A target outside the records is all bits set, whatever its blocked flag.
            out.Word(dwTarget == NavFile::VM_NO_RECORD
                         ? dwTarget
                         : (dwTarget | (link.IsBlocked() ? SVectorMapLink::BLOCKED : 0u)));
            out.Float(link.m_fLength);
        }
    }
    out.Word(dwHandicaps);
    if (bTrace)
        DebugTrace("Save handicaps...; \n");
    CProgress handicaps(bTrace, "Index handicap: %d; \n", dwHandicaps);
    uint32_t dwWritten = 0;
    for (uint32_t s = m_HandicapPool.First(); s != m_HandicapPool.NONE; s = m_HandicapPool.Next(s))
    {
        handicaps.Step(dwWritten++);
        const CHandicap& handicap = *m_HandicapPool.GetSlot(s);
        out.Float(handicap.m_fRadius);
        out.Point(handicap.m_vCentre);
        out.Byte(handicap.m_bRegistered);
        out.Rect(handicap.m_rcBounds);
        out.Word(static_cast<uint32_t>(handicap.m_nOwnerId));
        out.Word(handicap.m_dwPoints);
        for (uint32_t i = 0; i < handicap.m_dwPoints; ++i)
            out.Point(handicap.m_pPoints[i]);
        out.Word(static_cast<uint32_t>(handicap.m_aNodes.GetSize()));
        for (int i = 0; i < handicap.m_aNodes.GetSize(); ++i)
            out.Word(recordOf(handicap.m_aNodes[i]));
    }
    return image;
}

bool CVectorMap::WriteMapToFile(std::string_view path) const
{
    const std::vector<uint8_t> image = WriteDump();
    return !image.empty() && WriteNavFile(path, image);
}

bool CVectorMap::ReadMapFromFile(std::string_view path, const SVectorMapGrid& grid)
{
    std::vector<uint8_t> image;
    return ReadNavFile(path, MAX_VM_FILE, image) && ReadMapFromDump(image.data(), image.size(), grid);
}

void CVectorMap::ReleaseNodes()
{
    if (m_pNodes == nullptr || m_pNodes->GetNodeCount(m_dwMapId) == 0)
        return;
    m_pNodes->ReleaseMap(m_dwMapId);
    m_dwMapId = m_pNodes->RegisterMap();
}

bool CVectorMap::ReadMapFromDump(const uint8_t* pData, size_t nLength, const SVectorMapGrid& grid)
{
    SDumpLayout layout;
    if (pData == nullptr || nLength == 0 || !CheckDump(pData, nLength, grid, layout))
        return false;

    // The image is sound: from here on only an exhausted heap can stop the build, and then the map
    // is cleared.
    auto fail = [this]()
    {
        Clear();
        m_Contour.Free();
        ReleaseNodes();
        return false;
    };
    ReleaseNodes();
    m_Contour.Free();
    if (!SetGrid(layout.vOrigin, grid.fSide, grid.dwCells))
        return fail();
    m_vSize = layout.vSize;
    m_vCellSize = layout.vCellSize;
    m_vInvCellSize = {1.0f / layout.vCellSize.x, 1.0f / layout.vCellSize.y};
    m_nContourIndex = -1;
    m_mRotation = layout.mRotation;
    m_vPosition = layout.vPosition;

    CReader contour(layout.pContour, 8 * static_cast<size_t>(layout.dwContour));
    if (layout.dwContour > 0)
    {
        std::vector<SPoint2D> aPoints(layout.dwContour);
        for (SPoint2D& p : aPoints)
            contour.Point(p);
        if (!SetContour(aPoints.data(), layout.dwContour))
            return fail();
    }

    CReader exits(layout.pExits, NavFile::VM_EXIT_SIZE * static_cast<size_t>(layout.dwExits));
    if (layout.dwExits > 0)
    {
        m_pExits = new (std::nothrow) SVectorMapExit[layout.dwExits];
        if (m_pExits == nullptr)
            return fail();
        m_dwExits = layout.dwExits;
        for (uint32_t e = 0; e < layout.dwExits; ++e)
        {
            uint32_t dwFirst = 0, dwLast = 0;
            SVectorMapExit& exit = m_pExits[e];
            exits.Word(dwFirst);
            exits.Word(dwLast);
            exits.Float(exit.m_fHeight);
            exits.Rect(exit.m_rcBounds);
            exits.Skip(NavFile::VM_EXIT_SPARE);
            exit.m_nFirst = static_cast<int32_t>(dwFirst);
            exit.m_nLast = static_cast<int32_t>(dwLast);
        }
    }
    if (!BuildBorderSegments())
        return fail();

    // Nodes first, so that every link finds its target's node.
    if (m_pNodes->GetLiveCount() == 0)
        m_pNodes->SetPageShift(PageShiftFor(layout.dwRecords, 1024));
    std::vector<uint32_t> aNodes(layout.dwRecords);
    CReader records(layout.pRecords, static_cast<size_t>(layout.pHandicaps - layout.pRecords));
    for (uint32_t r = 0; r < layout.dwRecords; ++r)
    {
        uint32_t dwKind = 0, dwCell = 0, dwClass = 0;
        SPoint2D p;
        uint16_t wLinks = 0;
        records.Word(dwKind);
        records.Point(p);
        records.Word(dwCell);
        records.Word(dwClass);
        records.Half(wLinks);
        records.Skip(NavFile::VM_LINK_SIZE * static_cast<size_t>(wLinks));
        aNodes[r] = NewNode(p, dwKind & nfKIND_MASK);
        if (aNodes[r] == 0)
            return fail();
        // A node of no cell stays in the store but in no list.
        if (dwCell != NavFile::VM_NO_RECORD &&
            m_pCells[dwCell].m_Nodes.GetList(static_cast<int>(dwClass))->Add(aNodes[r]) < 0)
            return fail();
    }
    records = CReader(layout.pRecords, static_cast<size_t>(layout.pHandicaps - layout.pRecords));
    for (uint32_t r = 0; r < layout.dwRecords; ++r)
    {
        uint16_t wLinks = 0;
        records.Skip(NavFile::VM_NODE_SIZE - 2);
        records.Half(wLinks);
        SVectorMapNode* pNode = m_pNodes->Get(aNodes[r]);
        for (uint16_t i = 0; i < wLinks; ++i)
        {
            uint32_t dwTarget = 0;
            float fLength = 0.0f;
            records.Word(dwTarget);
            records.Float(fLength);
            if (dwTarget == NavFile::VM_NO_RECORD)
                continue;
            const uint32_t dwTargetNode = aNodes[dwTarget & SVectorMapLink::INDEX_MASK];
            if (!pNode->AddLink(CNodeStore::ToIndex(dwTargetNode), fLength,
                                (dwTarget & SVectorMapLink::BLOCKED) != 0))
                return fail();
        }
    }

    if (m_HandicapPool.GetPageCount() == 0)
        m_HandicapPool.SetShift(PageShiftFor(layout.dwHandicaps, 256));
    CReader handicaps(layout.pHandicaps, nLength - static_cast<size_t>(layout.pHandicaps - pData));
    std::vector<SPoint2D> aPoints;
    for (uint32_t h = 0; h < layout.dwHandicaps; ++h)
    {
        CHandicap* pHandicap = NewHandicap();
        if (pHandicap == nullptr)
            return fail();
        uint32_t dwOwner = 0, dwPoints = 0, dwRefs = 0;
        handicaps.Float(pHandicap->m_fRadius);
        handicaps.Point(pHandicap->m_vCentre);
        handicaps.Byte(pHandicap->m_bRegistered);
        handicaps.Rect(pHandicap->m_rcBounds);
        handicaps.Word(dwOwner);
        handicaps.Word(dwPoints);
        aPoints.resize(dwPoints);
        for (SPoint2D& p : aPoints)
            handicaps.Point(p);
        pHandicap->m_nOwnerId = static_cast<int32_t>(dwOwner);
        if (!pHandicap->SetPoints(aPoints.data(), dwPoints))
            return fail();
        pHandicap->m_aNodes.RemoveAll();
        handicaps.Word(dwRefs);
        for (uint32_t i = 0; i < dwRefs; ++i)
        {
            uint32_t dwRef = 0;
            handicaps.Word(dwRef);
            if (dwRef != NavFile::VM_NO_RECORD && pHandicap->m_aNodes.Add(aNodes[dwRef]) < 0)
                return fail();
        }
        // A shape that touches no cell stays in the pool only, as it was written.
        RegisterHandicapInCells(*pHandicap);
    }
    return true;
}
