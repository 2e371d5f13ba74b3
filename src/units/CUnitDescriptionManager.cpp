/*
 * Loads the unit table from a text tree into an owning array of descriptions and answers lookups
 * on it by name, by class and nation, or by gate. A record's position in that array is its type
 * index, and the name table maps a type name to that index. Loading clears the earlier tables
 * first, fills the array and the name table together, then reads the upgrade table if a path is
 * given. Saved files refer to types by name, and LoadTypeNameTable turns those names back into the
 * indices of the present table. The static lookups at the end pass on to free functions for
 * animations, bones and events.
 */
#include "units/CUnitDescriptionManager.h"

#include "core/CBinaryFile.h"
#include "core/CConsole.h"
#include "core/CTextTree.h"
#include "core/CoreServices.h"
#include "render/BoneNames.h"
#include "render/RenderServices.h"
#include "units/AnimationNames.h"
#include "units/CModelDescriptionReader.h"
#include "units/ModelCodeNames.h"
#include "world/CGameTables.h"

namespace
{

constexpr const char* UNIT_TABLE_PATH = "Data\\Misc\\UnitDescription.dat";
constexpr const char* UPGRADE_TABLE_PATH = "Data\\Misc\\UpgradeDescription.dat";
constexpr int NAME_BUCKETS = 256;
// The smallest stored string: its int32 length.
constexpr int64_t MIN_STORED_STRING_BYTES = 4;

// The default target of Report; without a console the text is dropped.
void PrintOnConsole(const char* pszText)
{
    if (g_pConsole != nullptr)
        g_pConsole->Print(pszText);
}

} // namespace

// The description array is created with OWNS_ELEMENTS and so deletes its records, while the name
// tables hold only indices into it.
CUnitDescriptionManager::CUnitDescriptionManager()
    : m_pButtonImages(std::make_unique<CHashTable<SUpgradeButtonImage>>(NAME_BUCKETS, 10, 10)),
      m_aDescriptions(10 | CDynArray<SUnitDescription*>::OWNS_ELEMENTS), m_aTypeRemap(64),
      m_pUpgradeSets(std::make_unique<CHashTable<SUpgradeSet>>(NAME_BUCKETS, 10, 10)),
      m_pUpgradeNames(std::make_unique<CHashTable<SNameEntry>>(NAME_BUCKETS, 10, 10)),
      m_pNames(std::make_unique<CHashTable<SNameEntry>>(NAME_BUCKETS, 10, 10)), m_pfnReport(PrintOnConsole)
{
}

CUnitDescriptionManager::~CUnitDescriptionManager() = default;

// Names and descriptions have to go together: an index left in a name table would point at a
// missing or different record after the next load.
void CUnitDescriptionManager::Clear()
{
    m_pNames = std::make_unique<CHashTable<SNameEntry>>(NAME_BUCKETS, 10, 10);
    m_aDescriptions.DeleteAll();
    m_pUpgradeNames = std::make_unique<CHashTable<SNameEntry>>(NAME_BUCKETS, 10, 10);
    m_pUpgradeSets = std::make_unique<CHashTable<SUpgradeSet>>(NAME_BUCKETS, 10, 10);
    m_pButtonImages = std::make_unique<CHashTable<SUpgradeButtonImage>>(NAME_BUCKETS, 10, 10);
}

// A null m_pfnReport silences the reports, and the text is then not even formatted.
void CUnitDescriptionManager::Report(const char* pszType, const char* pszKey) const
{
    if (m_pfnReport == nullptr)
        return;
    m_pfnReport(FormatString("Unit tables: \"%s\" lacks \"%s\".\n", pszType, pszKey).c_str());
}

// Takes the model manager and the fire settings from the globals at the moment of the call, so
// they must be set up before it.
void CUnitDescriptionManager::Load()
{
    CModelManager* pModels = g_pModelManager;
    const CFireSettings* pFires = g_GameTables.m_pFireSettings;
    LoadUnitDescriptions(UNIT_TABLE_PATH, pModels, pFires, UPGRADE_TABLE_PATH);
}

bool CUnitDescriptionManager::LoadUnitDescriptions(const char* pPath, CModelManager* pModels,
                                                   const CFireSettings* pFires, const char* pUpgradePath)
{
    const CModelDescriptionReader reader(pModels, pFires);
    return LoadUnitDescriptions(pPath, reader, pUpgradePath);
}

bool CUnitDescriptionManager::LoadUnitDescriptions(const char* pPath, const CModelDescriptionReader& reader,
                                                   const char* pUpgradePath)
{
    // Clearing comes before the file is opened, so a failed load leaves empty tables and pointers
    // to earlier descriptions are no longer valid.
    Clear();
    CTextTree document;
    if (!document.Load(pPath, CTextTree::ttREAD))
        return false;

    const int nUnits = document.GetCount("Unit");
    for (int i = 0; i < nUnits; ++i)
    {
        const CTextTreeNode* pUnit = document.GetChild("Unit", i);
        if (pUnit == nullptr)
            continue;
        auto pDescription = std::make_unique<SUnitDescription>();
        ReadUnitKeys(*pUnit, *pDescription, reader);
        // Needs ReadUnitKeys to have run, since the model takes its name from the type name.
        pDescription->m_Model.m_strName = pDescription->m_strType;
        reader.ReadUnit(*pUnit, pDescription->m_Model);

        // The size before the Add is the index the new record will get: with three records stored,
        // the entry holds 3. A skipped null node uses up no index.
        auto pName =
            std::make_unique<SNameEntry>(SNameEntry{pDescription->m_strType, m_aDescriptions.GetSize()});
        // On failure the unique_ptr still owns the record and frees it on leaving the loop; the
        // units stored so far stay.
        if (m_aDescriptions.Add(pDescription.get()) < 0)
            break;
        // Released only after the Add succeeded, otherwise the array and the unique_ptr would both
        // delete the record.
        pDescription.release();
        // The owning array holds the record now; a name that cannot be entered leaves it reachable
        // by index only.
        if (m_pNames->AddNamed(pName.get()))
            pName.release();
    }
    if (pUpgradePath != nullptr)
        LoadUpgradeDescriptions(pUpgradePath);
    // True says that the unit document was loaded, not that every unit in it was stored.
    return true;
}

// Finds the bucket by hash, then compares the whole name, as different names can share a hash.
// Gives -1 for an unknown name.
int CUnitDescriptionManager::FindNameIndex(const CHashTable<SNameEntry>& names, std::string_view strName)
{
    // An empty name hashes as an empty CStr does.
    const uint32_t nHash = strName.empty() ? 0 : HashBytes(strName.data(), strName.size());
    const SNameEntry* pEntry = names.Find(
        nHash,
        [](const SNameEntry* pCandidate, std::string_view name)
        { return pCandidate->m_strName.GetView() == name; },
        strName);
    return pEntry != nullptr ? pEntry->m_nIndex : -1;
}

int CUnitDescriptionManager::GetIndexByName(std::string_view strName) const
{
    return FindNameIndex(*m_pNames, strName);
}

const SUnitDescription* CUnitDescriptionManager::FindDescription(std::string_view strName) const
{
    return GetDescription(GetIndexByName(strName));
}

// A linear search in index order: if several types match, the one loaded first wins.
const SUnitDescription* CUnitDescriptionManager::FindByClassAndNation(int nUnitClass, int nNation,
                                                                      bool bNeedsBuildButton) const
{
    for (const SUnitDescription* pDescription : m_aDescriptions)
        if (pDescription->m_nUnitClass == nUnitClass && pDescription->m_nNational == nNation &&
            (!bNeedsBuildButton || pDescription->m_apIcons[ikBUTTON_BUILD] != nullptr))
            return pDescription;
    return nullptr;
}

// Walls name their gate by index in m_nWallGate; the gate itself is passed over even if it names
// its own index. Gives -1 if no wall fits.
int CUnitDescriptionManager::FindWallForGate(int nGateIndex, bool bDiagonal) const
{
    for (int i = 0; i < m_aDescriptions.GetSize(); ++i)
    {
        const SUnitDescription* pDescription = m_aDescriptions[i];
        if (i != nGateIndex && pDescription->m_nWallGate == nGateIndex &&
            (pDescription->m_bWallDiagonal != 0) == bDiagonal)
            return i;
    }
    return -1;
}

bool CUnitDescriptionManager::LoadTypeNameTable(CBinaryFile& file, CDynArray<int32_t>& aTypes) const
{
    int32_t nCount = 0;
    if (!file.ReadInt(nCount) || nCount < 0)
        return false;
    // The file is not ours to trust: a count that the bytes left cannot hold fails before anything
    // is read or reserved.
    const int64_t nRemaining = file.GetRemaining();
    // With 40 bytes left, a count of 10 passes and 11 fails. A negative remainder skips the test.
    if (nRemaining >= 0 && int64_t(nCount) > nRemaining / MIN_STORED_STRING_BYTES)
        return false;

    // Names are gathered here first, so a read that fails halfway leaves aTypes untouched.
    CDynArray<int32_t> aRead(100);
    CStr strName;
    for (int32_t i = 0; i < nCount; ++i)
    {
        // An unknown name is stored as -1 and does not fail the load, which keeps each later entry
        // at its saved position.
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
    // The leading :: picks the free function; without it the member would call itself without end.
    return ::FindBoneByName(pName);
}

int CUnitDescriptionManager::FindAnimationEventByName(const char* pName)
{
    return ::FindAnimationEventByName(pName);
}

int CUnitDescriptionManager::GetBoneId(const char* pName)
{
    return ::GetBoneId(pName);
}
