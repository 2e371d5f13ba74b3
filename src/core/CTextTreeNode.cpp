#include "core/CTextTreeNode.h"

#include "core/CTextTree.h"
#include "core/TextValues.h"
#include "platform/TextCodePage.h"

#include <cstring>
#include <new>

namespace
{
// A group list that is full at this size doubles instead of growing by its step.
constexpr int DOUBLING_CHILDREN = 64;

// The shared conversion buffers of GetString and GetStringW: 9999 characters and the terminator.
constexpr size_t CONVERSION_CHARS = 10000;
thread_local char g_szNarrowResult[CONVERSION_CHARS];
thread_local char16_t g_szWideResult[CONVERSION_CHARS];

size_t WideLength(const char16_t* p)
{
    size_t n = 0;
    while (p[n] != 0)
        ++n;
    return n;
}
} // namespace

CTextTreeNode::~CTextTreeNode()
{
    RemoveAll();
}

template <typename TEntry>
TEntry* CTextTreeNode::GetOrAddEntry(CTextTreeTable<TEntry>& table, std::string_view name)
{
    const uint32_t nHash = HashBytes(name.data(), name.size());
    if (TEntry* pEntry = table.Find(name, nHash))
        return pEntry;
    const char* pName = m_pDocument->StoreName(name);
    void* pStorage = m_pDocument->AllocRecord(sizeof(TEntry));
    if (pName == nullptr || pStorage == nullptr)
        return nullptr;
    TEntry* pEntry = new (pStorage) TEntry;
    pEntry->m_strName = CTextTreeName(pName, name.size(), nHash);
    if (!table.Add(pEntry))
    {
        pEntry->~TEntry();
        return nullptr;
    }
    return pEntry;
}

void CTextTreeNode::DetachChildren(std::vector<CTextTreeNode*>& pending)
{
    for (STextTreeGroup* pGroup : m_Groups.GetEntries())
    {
        pending.insert(pending.end(), pGroup->m_aChildren.begin(), pGroup->m_aChildren.end());
        pGroup->~STextTreeGroup();
    }
    m_Groups.Clear();
    for (STextTreeAttribute* pAttribute : m_Attributes.GetEntries())
        pAttribute->~STextTreeAttribute();
    m_Attributes.Clear();
}

void CTextTreeNode::RemoveAll()
{
    // A data file may nest blocks a hundred thousand deep: tear down with a work list, not by
    // recursion, which would run off the stack. The records' memory stays with the document.
    if (m_Groups.GetSize() == 0 && m_Attributes.GetSize() == 0)
        return;
    std::vector<CTextTreeNode*> pending;
    DetachChildren(pending);
    while (!pending.empty())
    {
        CTextTreeNode* pNode = pending.back();
        pending.pop_back();
        pNode->DetachChildren(pending);
        pNode->~CTextTreeNode();
    }
}

CTextTreeNode* CTextTreeNode::AddChild(std::string_view name)
{
    STextTreeGroup* pGroup = GetOrAddEntry(m_Groups, name);
    if (pGroup == nullptr)
        return nullptr;
    // A document may hold tens of thousands of blocks of one name (a scenery file): a full list
    // doubles, so the parse stays linear (a failed doubling leaves it to the list's own step).
    CDynArray<CTextTreeNode*>& aChildren = pGroup->m_aChildren;
    if (aChildren.GetSize() == aChildren.GetCapacity() && aChildren.GetSize() >= DOUBLING_CHILDREN)
        aChildren.SetCapacity(aChildren.GetSize() * 2);
    void* pStorage = m_pDocument->AllocRecord(sizeof(CTextTreeNode));
    if (pStorage == nullptr)
        return nullptr;
    CTextTreeNode* pChild = new (pStorage) CTextTreeNode(m_pDocument);
    if (aChildren.Add(pChild) < 0)
    {
        pChild->~CTextTreeNode();
        return nullptr;
    }
    return pChild;
}

STextTreeAttribute* CTextTreeNode::GetOrAddAttribute(std::string_view name)
{
    return GetOrAddEntry(m_Attributes, name);
}

bool CTextTreeNode::AddValue(STextTreeAttribute& attribute, const void* pValue)
{
    if (attribute.m_pFirstValue == nullptr)
    {
        attribute.m_pFirstValue = pValue;
        return true;
    }
    return attribute.m_aMoreValues.Add(pValue) >= 0;
}

bool CTextTreeNode::TakeContent(CTextTreeNode& other)
{
    for (int g = 0; g < other.GetGroupCount(); ++g)
    {
        STextTreeGroup& source = *other.m_Groups[g];
        STextTreeGroup* pTarget = GetOrAddEntry(m_Groups, source.m_strName.GetView());
        if (pTarget == nullptr || !pTarget->m_aChildren.Append(source.m_aChildren))
            return false;
        // The children belong to this node now.
        source.m_aChildren.RemoveAll();
    }
    for (int a = 0; a < other.GetAttributeCount(); ++a)
    {
        const STextTreeAttribute& source = other.GetAttribute(a);
        STextTreeAttribute* pTarget = GetOrAddAttribute(source.m_strName.GetView());
        if (pTarget == nullptr)
            return false;
        for (int i = 0; i < source.GetValueCount(); ++i)
            if (!AddValue(*pTarget, source.GetValue(i)))
                return false;
    }
    other.RemoveAll();
    return true;
}

const STextTreeGroup* CTextTreeNode::FindGroup(std::string_view name) const
{
    return m_Groups.GetSize() > 0 ? m_Groups.Find(name, HashBytes(name.data(), name.size())) : nullptr;
}

const STextTreeAttribute* CTextTreeNode::FindAttribute(std::string_view name) const
{
    return m_Attributes.GetSize() > 0 ? m_Attributes.Find(name, HashBytes(name.data(), name.size()))
                                      : nullptr;
}

const CTextTreeNode* CTextTreeNode::Walk(const char* pPath, std::string_view& lastName) const
{
    if (pPath == nullptr)
        return nullptr;
    const CTextTreeNode* pNode = this;
    std::string_view path(pPath);
    for (size_t nSlash = path.find('/'); nSlash != std::string_view::npos; nSlash = path.find('/'))
    {
        const STextTreeGroup* pGroup = pNode->FindGroup(path.substr(0, nSlash));
        if (pGroup == nullptr || pGroup->m_aChildren.GetSize() == 0)
            return nullptr;
        pNode = pGroup->m_aChildren[0];
        path.remove_prefix(nSlash + 1);
    }
    lastName = path;
    return pNode;
}

CTextTreeNode* CTextTreeNode::GetChild(const char* pPath, int nIndex) const
{
    std::string_view name;
    const CTextTreeNode* pNode = Walk(pPath, name);
    const STextTreeGroup* pGroup = pNode != nullptr ? pNode->FindGroup(name) : nullptr;
    const int i = nIndex == -1 ? 0 : nIndex;
    if (pGroup == nullptr || i < 0 || i >= pGroup->m_aChildren.GetSize())
        return nullptr;
    return pGroup->m_aChildren[i];
}

int CTextTreeNode::GetCount(const char* pPath) const
{
    std::string_view name;
    const CTextTreeNode* pNode = Walk(pPath, name);
    if (pNode == nullptr)
        return 0;
    const STextTreeGroup* pGroup = pNode->FindGroup(name);
    const STextTreeAttribute* pAttribute = pNode->FindAttribute(name);
    if ((pGroup == nullptr) == (pAttribute == nullptr))
        return 0;
    return pGroup != nullptr ? pGroup->m_aChildren.GetSize() : pAttribute->GetValueCount();
}

const void* CTextTreeNode::FindValue(const char* pPath, int nIndex) const
{
    std::string_view name;
    const CTextTreeNode* pNode = Walk(pPath, name);
    const STextTreeAttribute* pAttribute = pNode != nullptr ? pNode->FindAttribute(name) : nullptr;
    const int i = nIndex == -1 ? 0 : nIndex;
    if (pAttribute == nullptr || i < 0 || i >= pAttribute->GetValueCount())
        return nullptr;
    return pAttribute->GetValue(i);
}

const char* CTextTreeNode::GetString(const char* pPath, int nIndex, const char* pDefault) const
{
    const void* pValue = FindValue(pPath, nIndex);
    if (pValue == nullptr)
        return pDefault;
    if (!m_pDocument->IsWide())
        return static_cast<const char*>(pValue);
    const char16_t* pWide = static_cast<const char16_t*>(pValue);
    size_t n = 0;
    for (; n + 1 < CONVERSION_CHARS && pWide[n] != 0; ++n)
        g_szNarrowResult[n] = Platform::WideToCodePage(pWide[n]);
    g_szNarrowResult[n] = '\0';
    return g_szNarrowResult;
}

const char16_t* CTextTreeNode::GetStringW(const char* pPath, int nIndex, const char16_t* pDefault) const
{
    const void* pValue = FindValue(pPath, nIndex);
    if (pValue == nullptr)
        return pDefault;
    if (m_pDocument->IsWide())
        return static_cast<const char16_t*>(pValue);
    const char* pNarrow = static_cast<const char*>(pValue);
    size_t n = 0;
    for (; n + 1 < CONVERSION_CHARS && pNarrow[n] != '\0'; ++n)
        g_szWideResult[n] = Platform::CodePageToWide(static_cast<unsigned char>(pNarrow[n]));
    g_szWideResult[n] = 0;
    return g_szWideResult;
}

const char* CTextTreeNode::GetNarrowValue(const char* pPath, int nIndex, std::string& buffer) const
{
    const void* pValue = FindValue(pPath, nIndex);
    if (pValue == nullptr || !m_pDocument->IsWide())
        return static_cast<const char*>(pValue);
    // Not through the shared buffer: a GetString result the caller still holds stays intact.
    const char16_t* pWide = static_cast<const char16_t*>(pValue);
    buffer = Platform::WideToNarrow(std::u16string_view(pWide, WideLength(pWide)));
    return buffer.c_str();
}

bool CTextTreeNode::GetBool(const char* pPath, int nIndex, bool bDefault) const
{
    return GetUInt(pPath, nIndex, bDefault ? 1u : 0u) != 0;
}

uint32_t CTextTreeNode::GetUInt(const char* pPath, int nIndex, uint32_t nDefault) const
{
    std::string buffer;
    uint32_t nValue = nDefault;
    ParseDecimalUInt(GetNarrowValue(pPath, nIndex, buffer), nValue);
    return nValue;
}

int32_t CTextTreeNode::GetInt(const char* pPath, int nIndex, int32_t nDefault) const
{
    std::string buffer;
    int32_t nValue = nDefault;
    ParseDecimalInt(GetNarrowValue(pPath, nIndex, buffer), nValue);
    return nValue;
}

float CTextTreeNode::GetFloat(const char* pPath, int nIndex, float fDefault) const
{
    std::string buffer;
    double dValue = 0.0;
    if (!ParseDecimalFloat(GetNarrowValue(pPath, nIndex, buffer), dValue))
        return fDefault;
    return static_cast<float>(dValue);
}

uint32_t CTextTreeNode::GetColor(const char* pPath, int nIndex, uint32_t nDefault) const
{
    std::string buffer;
    const char* pValue = GetNarrowValue(pPath, nIndex, buffer);
    return pValue != nullptr ? ParseColorBytes(pValue) : nDefault;
}

CVector3 CTextTreeNode::GetVector(const char* pPath, int nIndex, const CVector3& vDefault) const
{
    std::string buffer;
    const char* pValue = GetNarrowValue(pPath, nIndex, buffer);
    if (pValue == nullptr)
        return vDefault;
    float aValues[3] = {0.0f, 0.0f, 0.0f};
    ParseFloatList(pValue, aValues, 3);
    return CVector3(aValues[0], aValues[1], aValues[2]);
}
