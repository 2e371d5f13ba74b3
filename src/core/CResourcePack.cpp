#include "core/CResourcePack.h"

#include "core/PlainName.h"
#include "core/ResourcePackFormat.h"
#include "platform/FileSystem.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace
{
// Names holding one of these marks (case-sensitive, anywhere) are taken from the loose folder when
// a loose file exists: the fonts and a few pictures are tuned there without rebuilding the pack.
const char* const LOOSE_FIRST_MARKS[] = {"font-main", "font-menuhighlighted", "font-menu", "arc", "ok"};

bool HasLooseFirstMark(const char* pName)
{
    for (const char* pMark : LOOSE_FIRST_MARKS)
    {
        if (std::strstr(pName, pMark) != nullptr)
            return true;
    }
    return false;
}

struct SPackKey
{
    uint32_t m_nId;
    std::string_view m_sName;
};

bool CompareEntryToKey(const SPackEntry* pEntry, const SPackKey& key)
{
    return pEntry->m_nId == key.m_nId && pEntry->m_strName.GetView() == key.m_sName;
}

CStr WithTrailingSeparator(const char* pFolder)
{
    CStr folder(pFolder);
    if (!folder.IsEmpty())
    {
        const char cLast = folder.GetAt(folder.GetLength() - 1);
        if (cLast != '\\' && cLast != '/')
            folder += CStr('\\');
    }
    return folder;
}
} // namespace

uint32_t CResourcePack::GetPackNameHash(const char* pName, size_t nLength)
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < nLength; ++i)
        h = (h ^ uint8_t(pName[i])) * 16777619u;
    h ^= h >> 16;
    h *= 0x45D9F3Bu;
    h ^= h >> 16;
    return h;
}

CResourcePack::CResourcePack() : m_pPackData(nullptr), m_index(256, 10, 10) {}

CResourcePack::~CResourcePack()
{
    Reset();
}

void CResourcePack::Reset()
{
    for (int i = m_index.GetSize() - 1; i >= 0; --i)
        delete m_index.RemoveAt(i);
    m_packFile.Close();
    m_pPackData = nullptr;
}

bool CResourcePack::Open(const char* pPackPath, const char* pBaseFolder, const char* pLooseFolder)
{
    Reset();
    m_strBaseFolder = WithTrailingSeparator(pBaseFolder);
    m_strLooseFolder = WithTrailingSeparator(pLooseFolder);
    PackFormat::NormalizePackName(m_strBaseFolder.GetView(), m_sBasePrefix);

    if (pPackPath == nullptr)
        return false;
    const uint8_t* pData = m_packFile.Open(pPackPath);
    if (pData == nullptr)
        return false;

    bool bStored = true;
    auto addRecord = [&](const PackFormat::SPackRecord& record)
    {
        SPackEntry* pEntry = new SPackEntry;
        const uint8_t* pNext = nullptr;
        // The record was checked to fit the file, so the name always reads.
        pEntry->m_strName.ReadFromMemory(pData + record.m_nRecordPos,
                                         m_packFile.GetSize() - record.m_nRecordPos, pNext);
        pEntry->m_strName.MakeLower();
        pEntry->m_nId = GetPackNameHash(pEntry->m_strName.GetString(), size_t(pEntry->m_strName.GetLength()));
        pEntry->m_nOffset = record.m_nOffset;
        pEntry->m_nSize = record.m_nSize;
        if (!m_index.AddById(pEntry))
        {
            delete pEntry;
            bStored = false;
        }
    };
    std::string sError;
    if (!PackFormat::ReadPackIndex(pData, m_packFile.GetSize(), addRecord, sError) || !bStored)
    {
        std::fprintf(stderr, "Resource pack \"%s\" is damaged and was not used: %s\n", pPackPath,
                     bStored ? sError.c_str() : "out of memory");
        Reset();
        return false;
    }
    m_pPackData = pData;
    return true;
}

bool CResourcePack::FindEntry(const char* pName, const uint8_t*& pData, uint32_t& nSize) const
{
    pData = nullptr;
    nSize = 0;
    if (m_pPackData == nullptr || pName == nullptr)
        return false;

    // Reused between calls so that a look-up does not allocate.
    thread_local std::string sKey;
    PackFormat::NormalizePackName(pName, sKey);
    std::string_view key = sKey;
    if (key.substr(0, m_sBasePrefix.size()) != m_sBasePrefix)
        return false;
    key.remove_prefix(m_sBasePrefix.size());

    const SPackKey packKey = {GetPackNameHash(key.data(), key.size()), key};
    const SPackEntry* pEntry =
        m_index.Find(CHashTable<SPackEntry>::HashId(packKey.m_nId), CompareEntryToKey, packKey);
    if (pEntry == nullptr)
        return false;
    pData = m_pPackData + pEntry->m_nOffset;
    nSize = pEntry->m_nSize;
    return true;
}

std::string CResourcePack::GetLoosePath(const char* pName) const
{
    return std::string(m_strLooseFolder.GetView()) + pName;
}

std::unique_ptr<SResourceData> CResourcePack::OpenLoose(const char* pName) const
{
    if (!IsPlainRelativeName(pName))
        return nullptr;
    auto pFile = std::make_unique<CMappedFile>();
    const uint8_t* pData = pFile->Open(GetLoosePath(pName).c_str());
    if (pData == nullptr)
        return nullptr;
    auto pResource = std::make_unique<SResourceData>();
    pResource->m_pData = pData;
    pResource->m_nSize = pFile->GetSize();
    pResource->m_pMappedFile = std::move(pFile);
    return pResource;
}

std::unique_ptr<SResourceData> CResourcePack::OpenResource(const char* pName) const
{
    if (pName == nullptr)
        return nullptr;
    const bool bLooseFirst =
        HasLooseFirstMark(pName) && IsPlainRelativeName(pName) && Platform::FileExists(GetLoosePath(pName));
    if (!bLooseFirst)
    {
        const uint8_t* pData = nullptr;
        uint32_t nSize = 0;
        if (FindEntry(pName, pData, nSize))
        {
            auto pResource = std::make_unique<SResourceData>();
            pResource->m_pData = pData;
            pResource->m_nSize = nSize;
            return pResource;
        }
    }
    return OpenLoose(pName);
}
