#include "units/CUnitDescriptionManager.h"

#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "core/CTextTree.h"
#include "units/AnimationNames.h"
#include "units/CModelDescriptionReader.h"
#include "units/ModelCodeNames.h"

namespace
{

constexpr const char* UNIT_TABLE_PATH = "Data\\Misc\\UnitDescription.dat";
constexpr int NAME_BUCKETS = 256;
// The smallest stored string: its int32 length.
constexpr int64_t MIN_STORED_STRING_BYTES = 4;

} // namespace

CUnitDescriptionManager::CUnitDescriptionManager()
    : m_aDescriptions(10 | CDynArray<SUnitDescription*>::OWNS_ELEMENTS), m_aTypeRemap(64),
      m_pNames(std::make_unique<CHashTable<SNameEntry>>(NAME_BUCKETS, 10, 10))
{
}

CUnitDescriptionManager::~CUnitDescriptionManager() = default;

void CUnitDescriptionManager::Clear()
{
    m_pNames = std::make_unique<CHashTable<SNameEntry>>(NAME_BUCKETS, 10, 10);
    m_aDescriptions.DeleteAll();
}

void CUnitDescriptionManager::Load()
{
    CModelManager* pModels = g_pApp != nullptr ? g_pApp->m_pModelManager : nullptr;
    const CFireSettings* pFires = g_pApp != nullptr ? g_pApp->m_pFireSettings : nullptr;
    LoadUnitDescriptions(UNIT_TABLE_PATH, pModels, pFires);
}

bool CUnitDescriptionManager::LoadUnitDescriptions(const char* pPath, CModelManager* pModels,
                                                   const CFireSettings* pFires)
{
    Clear();
    CTextTree document;
    if (!document.Load(pPath, CTextTree::ttREAD))
        return false;

    const CModelDescriptionReader reader(pModels, pFires);
    const int nUnits = document.GetCount("Unit");
    for (int i = 0; i < nUnits; ++i)
    {
        const CTextTreeNode* pUnit = document.GetChild("Unit", i);
        if (pUnit == nullptr)
            continue;
        auto pDescription = std::make_unique<SUnitDescription>();
        ReadUnitKeys(*pUnit, *pDescription);
        pDescription->m_Model.m_strName = pDescription->m_strType;
        reader.ReadUnit(*pUnit, pDescription->m_Model);

        auto pName =
            std::make_unique<SNameEntry>(SNameEntry{pDescription->m_strType, m_aDescriptions.GetSize()});
        if (m_aDescriptions.Add(pDescription.get()) < 0)
            break;
        pDescription.release();
        // The owning array holds the record now; a name that cannot be entered leaves it reachable
        // by index only.
        if (m_pNames->AddNamed(pName.get()))
            pName.release();
    }
    return true;
}

void CUnitDescriptionManager::AssignUnitClasses() {}

void CUnitDescriptionManager::ResolveLinks() {}

const SUnitDescription* CUnitDescriptionManager::GetDescription(int nIndex) const
{
    if (uint32_t(nIndex) >= uint32_t(m_aDescriptions.GetSize()))
        return nullptr;
    return m_aDescriptions[nIndex];
}

int CUnitDescriptionManager::GetIndexByName(std::string_view strName) const
{
    const SNameEntry* pEntry = m_pNames->Find(
        HashBytes(strName.data(), strName.size()),
        [](const SNameEntry* pCandidate, std::string_view name)
        { return pCandidate->m_strName.GetView() == name; },
        strName);
    return pEntry != nullptr ? pEntry->m_nIndex : -1;
}

const SUnitDescription* CUnitDescriptionManager::FindDescription(std::string_view strName) const
{
    return GetDescription(GetIndexByName(strName));
}

bool CUnitDescriptionManager::LoadTypeNameTable(CBinaryFile& file, CDynArray<int32_t>& aTypes) const
{
    int32_t nCount = 0;
    if (!file.ReadInt(nCount) || nCount < 0)
        return false;
    // The file is not ours to trust: a count that the bytes left cannot hold fails before anything
    // is read or reserved.
    const int64_t nRemaining = file.GetRemaining();
    if (nRemaining >= 0 && int64_t(nCount) > nRemaining / MIN_STORED_STRING_BYTES)
        return false;

    CDynArray<int32_t> aRead(100);
    CStr strName;
    for (int32_t i = 0; i < nCount; ++i)
    {
        if (!file.ReadString(strName) || aRead.Add(GetIndexByName(strName.GetView())) < 0)
            return false;
    }
    return aTypes.Append(aRead);
}

const char* CUnitDescriptionManager::GetAnimationName(uint32_t nId)
{
    return GetAnimationNameById(nId);
}

uint32_t CUnitDescriptionManager::FindAnimationByName(const char* pName)
{
    return FindAnimationId(pName);
}

int CUnitDescriptionManager::FindBoneByName(const char* pName)
{
    return ::FindBoneByName(pName);
}
