// The ".ai" file of an obstacle map: the shape of its tree and the two flags of every node.
#include "navigation/CObstacleMap.h"

#include "navigation/NavFileIO.h"
#include "navigation/NavigationFileFormat.h"

#include <cstring>

namespace
{
// The largest ".ai" file taken: far beyond the tree of the largest landscape split to its cells.
constexpr size_t MAX_AI_FILE = 64u << 20;

void PutWord(uint8_t*& p, uint32_t dwValue)
{
    std::memcpy(p, &dwValue, 4);
    p += 4;
}

void PutFloat(uint8_t*& p, float fValue)
{
    std::memcpy(p, &fValue, 4);
    p += 4;
}

uint32_t GetWord(const uint8_t* p)
{
    uint32_t dwValue;
    std::memcpy(&dwValue, p, 4);
    return dwValue;
}

float GetFloat(const uint8_t* p)
{
    float fValue;
    std::memcpy(&fValue, p, 4);
    return fValue;
}

// Checks one node record of nLength bytes at p, depth levels below the root: the children flag 0
// or 1, a leaf exactly 12 bytes, each child's length word at least 12 and within the record, and
// the four children filling the record exactly. Nothing is allocated.
bool CheckRecord(const uint8_t* p, uint32_t nLength, int nDepth)
{
    if (nLength < NavFile::AI_LEAF_SIZE || nDepth > NavFile::AI_MAX_DEPTH)
        return false;
    const uint32_t dwChildren = GetWord(p + 8);
    if (dwChildren == 0)
        return nLength == NavFile::AI_LEAF_SIZE;
    if (dwChildren != 1 || nLength < NavFile::AI_INNER_SIZE)
        return false;
    uint32_t nAt = NavFile::AI_LEAF_SIZE;
    for (int i = 0; i < 4; ++i)
    {
        if (nLength - nAt < 4)
            return false;
        const uint32_t nChild = GetWord(p + nAt);
        nAt += 4;
        if (nChild < NavFile::AI_LEAF_SIZE || nChild > nLength - nAt ||
            !CheckRecord(p + nAt, nChild, nDepth + 1))
            return false;
        nAt += nChild;
    }
    return nAt == nLength;
}
} // namespace

uint32_t CObstacleMap::GetRecordLength(uint32_t dwNode) const
{
    const CQuadNode& node = *m_Nodes.GetSlot(dwNode);
    if (node.IsLeaf())
        return NavFile::AI_LEAF_SIZE;
    uint32_t nLength = NavFile::AI_INNER_SIZE;
    for (int i = 0; i < 4; ++i)
        nLength += GetRecordLength(GetChild(dwNode, i));
    return nLength;
}

void CObstacleMap::WriteRecord(uint32_t dwNode, uint8_t*& p) const
{
    const CQuadNode& node = *m_Nodes.GetSlot(dwNode);
    PutWord(p, node.HasFreeFlag() ? 0xFFFFFFFFu : 0u);
    PutWord(p, node.IsPassable() ? 0xFFFFFFFFu : 0u);
    PutWord(p, node.IsLeaf() ? 0u : 1u);
    if (node.IsLeaf())
        return;
    for (int i = 0; i < 4; ++i)
    {
        const uint32_t dwChild = GetChild(dwNode, i);
        PutWord(p, GetRecordLength(dwChild));
        WriteRecord(dwChild, p);
    }
}

std::vector<uint8_t> CObstacleMap::WriteImage() const
{
    std::vector<uint8_t> image;
    if (m_dwRoot == CQuadNode::NONE)
        return image;
    image.resize(NavFile::AI_HEADER_SIZE + GetRecordLength(m_dwRoot));
    uint8_t* p = image.data();
    const SRect2D rc = GetMapRect();
    PutWord(p, static_cast<uint32_t>(NavFile::AI_FORMAT));
    PutFloat(p, rc.top);
    PutFloat(p, rc.left);
    PutFloat(p, rc.bottom);
    PutFloat(p, rc.right);
    WriteRecord(m_dwRoot, p);
    return image;
}

bool CObstacleMap::Write(std::string_view path) const
{
    const std::vector<uint8_t> image = WriteImage();
    return !image.empty() && WriteNavFile(path, image);
}

bool CObstacleMap::ReadImage(const uint8_t* pData, size_t nLength)
{
    if (pData == nullptr || nLength < NavFile::AI_HEADER_SIZE + NavFile::AI_LEAF_SIZE ||
        nLength > MAX_AI_FILE)
        return false;
    if (static_cast<int32_t>(GetWord(pData)) != NavFile::AI_FORMAT)
        return false;
    // The file belongs to a map of this square only (the same floats the writer wrote).
    const SRect2D rc = GetMapRect();
    const SRect2D rcFile{GetFloat(pData + 4), GetFloat(pData + 8), GetFloat(pData + 12),
                         GetFloat(pData + 16)};
    if (std::memcmp(&rc, &rcFile, sizeof(rc)) != 0)
        return false;
    const uint8_t* pRoot = pData + NavFile::AI_HEADER_SIZE;
    const uint32_t nRoot = static_cast<uint32_t>(nLength - NavFile::AI_HEADER_SIZE);
    if (!CheckRecord(pRoot, nRoot, 0))
        return false;

    // The image is sound: build its tree, node by node in file order.
    if (!CreateRoot())
        return false;
    struct SPending
    {
        uint32_t dwNode;
        const uint8_t* pRecord;
    };
    std::vector<SPending> aStack{{m_dwRoot, pRoot}};
    while (!aStack.empty())
    {
        const SPending at = aStack.back();
        aStack.pop_back();
        CQuadNode& node = *m_Nodes.GetSlot(at.dwNode);
        // The flags stand as stored.
        node.m_dwFlags &= ~3u;
        node.m_dwFlags |= (GetWord(at.pRecord) & 1u) | ((GetWord(at.pRecord + 4) & 1u) << 1);
        if (GetWord(at.pRecord + 8) == 0)
            continue;
        const uint32_t dwBlock = m_Children.Alloc();
        if (dwBlock == CPagedPool<SChildren>::NONE)
            return ReadFailed();
        node.m_dwChildren = dwBlock;
        const uint8_t* pChild = at.pRecord + NavFile::AI_LEAF_SIZE;
        SChildren block;
        for (int i = 0; i < 4; ++i)
        {
            block.m_adwNodes[i] = NewNode(at.dwNode, i & 1, i >> 1);
            if (block.m_adwNodes[i] == CQuadNode::NONE)
                return ReadFailed();
            aStack.push_back({block.m_adwNodes[i], pChild + 4});
            pChild += 4 + GetWord(pChild);
        }
        *m_Children.GetSlot(dwBlock) = block;
    }
    m_nFileFormat = NavFile::AI_FORMAT;
    AddAllObstacles();
    return true;
}

bool CObstacleMap::ReadFailed()
{
    // The pools are emptied wholesale, so a half-built tree needs no walk.
    CreateRoot();
    AddAllObstacles();
    return false;
}

void CObstacleMap::AddAllObstacles()
{
    // Obstacles already held go into the new tree, in key order.
    for (auto& entry : m_Obstacles)
        if (m_dwRoot != CQuadNode::NONE && entry.second->GetPointCount() > 0)
            AddPolygon(m_dwRoot, entry.second);
}

bool CObstacleMap::Read(std::string_view path)
{
    std::vector<uint8_t> image;
    return ReadNavFile(path, MAX_AI_FILE, image) && ReadImage(image.data(), image.size());
}
