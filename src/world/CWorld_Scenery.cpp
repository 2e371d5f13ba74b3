#include "world/CWorld.h"

#include "core/CBinaryFile.h"
#include "core/CHashTable.h"
#include "core/CMatrix3.h"
#include "core/CSettings.h"
#include "core/CTextTree.h"
#include "landscape/CLandscape.h"
#include "things/CThing.h"
#include "things/CThingGrid.h"
#include "things/CThingRegistry.h"
#include "things/CUpdateManager.h"
#include "world/CThingPlacement.h"
#include "world/CWorldHost.h"

#include <new>

namespace
{
const char* const FILTER_FILE = "Data\\Misc\\FilterDescription.dat";
const char* const EXPORT_FILE = "Data\\Scripts\\CreateFile.out";

// The entity flag that marks scenery.
constexpr uint32_t SCENERY_FLAG = 0x2;
// The model manager's instance pools grow by at least this many while thousands of scenery
// entities come in, and by one again afterwards.
constexpr int SCENERY_ALLOCATION_STEP = 500;
// Degrees per radian in the export lines: 57.3 exactly, not 180 / pi.
constexpr double EXPORT_DEGREES = 57.3;

// One placement of the binary file, as stored.
struct SSceneryRecord
{
    int32_t m_nType; // index into the file's own type names
    CVector3 m_vPosition;
    float m_afQuaternion[4]; // x, y, z, w
};
static_assert(sizeof(SSceneryRecord) == 32, "a scenery record is 32 bytes on file");

// Who reads the text scenery: alone (each entity a new id), a network host (ids reserved and
// announced) or a client (the host's ids; the players' entries are the host's units, which it
// announces).
enum ESceneryTextMode
{
    SCENERY_TEXT_LOCAL,
    SCENERY_TEXT_HOST,
    SCENERY_TEXT_CLIENT
};
bool ReadSceneryText(CWorld& world, CWorldHost& host, const CStr& strFile, int nMode,
                     uint32_t nClientFirstId);

bool HasBinaryFile(const CStr& strScenery)
{
    CBinaryFile file;
    return file.Open(strScenery.ChangeExtension("scbn").GetString(), CBinaryFile::OPEN_READ);
}

bool ReadSetting(CSettings* pSettings, const char* pszKey, bool bDefault)
{
    return pSettings != nullptr ? pSettings->GetBool(pszKey, bDefault) : bDefault;
}

// The rotation of the quaternion as stored (not normalised).
CMatrix3 QuaternionRows(const float* q)
{
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    CMatrix3 m;
    m.SetRow(0, CVector3(1.0f - 2.0f * y * y - 2.0f * z * z, 2.0f * x * y + 2.0f * z * w,
                         2.0f * x * z - 2.0f * y * w));
    m.SetRow(1, CVector3(2.0f * x * y - 2.0f * z * w, 1.0f - 2.0f * x * x - 2.0f * z * z,
                         2.0f * y * z + 2.0f * x * w));
    m.SetRow(2, CVector3(2.0f * x * z + 2.0f * y * w, 2.0f * y * z - 2.0f * x * w,
                         1.0f - 2.0f * x * x - 2.0f * y * y));
    return m;
}

// The scenery entities of each unit type in this load, for the model manager's pool step. A pool
// that must grow grows at once by its type's whole count: every growth moves the instances made so
// far, so growing by a fixed step makes a load of n things cost n squared. The step is handed on
// only when it changes.
class CSceneryPoolSteps
{
public:
    // The loader has set SCENERY_ALLOCATION_STEP already.
    explicit CSceneryPoolSteps(CWorldHost& host) : m_Host(host), m_Names(64, 64, 64), m_anByIndex(64, 64) {}
    CSceneryPoolSteps(const CSceneryPoolSteps&) = delete;
    CSceneryPoolSteps& operator=(const CSceneryPoolSteps&) = delete;

    void CountName(const CStr& strName)
    {
        if (SNameCount* pCount = m_Names.FindNamed(strName.GetString()))
            ++pCount->m_nCount;
        else if (auto* pNew = new (std::nothrow) SNameCount{strName, 1};
                 pNew != nullptr && !m_Names.AddNamed(pNew))
            delete pNew;
    }
    // nIndex: a valid index of the file's type table.
    void CountIndex(int nIndex)
    {
        while (m_anByIndex.GetSize() <= nIndex)
            if (m_anByIndex.Add(0) < 0)
                return;
        ++m_anByIndex[nIndex];
    }
    // Before an entity of the type is made.
    void PrepareName(const CStr& strName)
    {
        const SNameCount* pCount = m_Names.FindNamed(strName.GetString());
        Prepare(pCount != nullptr ? pCount->m_nCount : 0);
    }
    void PrepareIndex(int nIndex)
    {
        Prepare(nIndex >= 0 && nIndex < m_anByIndex.GetSize() ? m_anByIndex[nIndex] : 0);
    }

private:
    struct SNameCount
    {
        CStr m_strName;
        int m_nCount;
    };
    void Prepare(int nCount)
    {
        const int nStep = nCount > SCENERY_ALLOCATION_STEP ? nCount : SCENERY_ALLOCATION_STEP;
        if (nStep != m_nStep)
            m_Host.SetModelAllocationStep(nStep);
        m_nStep = nStep;
    }

    CWorldHost& m_Host;
    CHashTable<SNameCount> m_Names;
    CDynArray<int32_t> m_anByIndex;
    int m_nStep = SCENERY_ALLOCATION_STEP;
};

// The type-name table through the unit descriptions. Its count is checked against the file first:
// every name takes at least its 4-byte length, so a count the file cannot hold is corrupt.
bool ReadTypeTable(CWorldHost& host, CBinaryFile& file, CDynArray<int32_t>& aTypes)
{
    const int64_t nStart = file.Tell();
    int32_t nNames = 0;
    if (nStart < 0 || !file.ReadInt(nNames) || nNames < 0 || nNames > file.GetRemaining() / 4 ||
        !file.Seek(nStart))
        return false;
    return host.LoadTypeNameTable(file, aTypes) && aTypes.GetSize() == nNames;
}
} // namespace

void CWorld::LoadFilter()
{
    m_aFilteredNames.DeleteAll();
    CTextTree filter;
    if (!filter.Load(FILTER_FILE, CTextTree::ttREAD))
        return;
    const int nNames = filter.GetCount("Name");
    for (int i = 0; i < nNames; ++i)
    {
        const char* pszName = filter.GetString("Name", i, nullptr);
        if (pszName == nullptr)
            continue;
        CStr* pName = new CStr(pszName);
        if (m_aFilteredNames.Add(pName) < 0)
            delete pName;
    }
}

bool CWorld::IsInSceneryFilter(const char* pszTypeName) const
{
    if (pszTypeName == nullptr)
        return false;
    for (const CStr* pName : m_aFilteredNames)
        if (*pName == pszTypeName)
            return true;
    return false;
}

void CWorld::FixSceneryPath()
{
    if (m_strSceneryFile.IsEmpty())
        m_strSceneryFile = m_pLandscape->m_strLandFile.ChangeExtension("scen");
}

void CWorld::LayOutSceneryRecords()
{
    // The scenery was filed and scheduled thing by thing, in the file's order, its grid references
    // and entries and its schedule entries scattered over memory. Laid out again in the order of
    // the grid's reference list, every frame's visibility walk and the updates of the visible
    // things read them in sequence. Without memory for that they simply stay where they are.
    m_pThingGrid->GetTree().CompactRefs();
    m_pThingGrid->CompactEntries();
    CDynArray<CThing*> aThings(m_pThingGrid->GetThingCount() > 0 ? m_pThingGrid->GetThingCount() : 1, 1024);
    if (!m_pThingGrid->ListFiledThings(aThings))
        return;
    if (m_pUpdateManager != nullptr)
        m_pUpdateManager->RelayEntries(aThings);
    // The things' models too: the updates, the drawing and the model queue read them in the
    // same order.
    m_pHost->LayOutThingModels(aThings);
}

void CWorld::LoadSceneryEntities()
{
    // A binary file that breaks off after some entities stands: reading the text file on top would
    // make every one of them twice. The text file serves only when the binary one gave nothing.
    // A host's clients fall back to the text file only when they have no binary file at all, so
    // the host does the same: a damaged binary file must not give the two sides different
    // sceneries.
    int nCreated = 0;
    if (!LoadSceneryBinary(false, 0, nCreated) && nCreated == 0 &&
        (!m_pHost->IsNetworkHost() || !HasBinaryFile(m_strSceneryFile)))
        LoadSceneryText();
}

bool CWorld::LoadSceneryForClient(bool bLoad, int32_t nFirstId)
{
    if (!bLoad)
        return true;
    int nCreated = 0;
    FixSceneryPath();
    if (HasBinaryFile(m_strSceneryFile))
        return LoadSceneryBinary(true, static_cast<uint32_t>(nFirstId), nCreated);
    LoadFilter();
    return ReadSceneryText(*this, *m_pHost, m_strSceneryFile, SCENERY_TEXT_CLIENT,
                           static_cast<uint32_t>(nFirstId));
}

bool CWorld::LoadSceneryBinary(bool bClient, uint32_t nClientFirstId, int& nCreated)
{
    nCreated = 0;
    LoadFilter();
    FixSceneryPath();
    CBinaryFile file;
    if (!file.Open(m_strSceneryFile.ChangeExtension("scbn").GetString(), CBinaryFile::OPEN_READ))
        return false;
    CDynArray<int32_t> aTypes(64);
    if (!ReadTypeTable(*m_pHost, file, aTypes))
        return false;
    m_pHost->SetModelAllocationStep(SCENERY_ALLOCATION_STEP);
    const bool bRead = ReadSceneryRecords(file, aTypes, bClient, nClientFirstId, nCreated);
    m_pHost->SetModelAllocationStep(1);
    return bRead;
}

bool CWorld::ReadSceneryRecords(CBinaryFile& file, const CDynArray<int32_t>& aTypes, bool bClient,
                                uint32_t nClientFirstId, int& nCreated)
{
    // A count the rest of the file cannot hold is corrupt; left unchecked it would make a host
    // reserve (and run its id counter through) as many ids as the number says.
    int32_t nRecords = 0;
    if (!file.ReadInt(nRecords) || nRecords < 0 ||
        nRecords > file.GetRemaining() / static_cast<int64_t>(sizeof(SSceneryRecord)))
        return false;

    // In a network game every machine gives record i the id first + i, skipped records included,
    // so the scenery has the same ids everywhere. Elsewhere each entity takes a new id.
    CThingRegistry* pRegistry = m_pHost->GetThingRegistry();
    const bool bNetwork = bClient || m_pHost->IsNetworkHost();
    uint32_t nFirstId = nClientFirstId;
    if (!bClient && bNetwork)
    {
        nFirstId = pRegistry != nullptr ? pRegistry->NewId() : 0;
        for (int32_t i = 1; i < nRecords && pRegistry != nullptr; ++i)
            pRegistry->NewId();
        m_pHost->SendLoadScenery(nFirstId);
    }

    // The records are read first, so that each type's count is known before its first entity;
    // a file that breaks off keeps the entities of the records before the break.
    CDynArray<SSceneryRecord> aRecords(nRecords > 0 ? nRecords : 1);
    bool bComplete = true;
    for (int32_t i = 0; i < nRecords; ++i)
    {
        SSceneryRecord record;
        if (!file.ReadInt(record.m_nType) || !file.SaveLoadValue(record.m_vPosition, false) ||
            !file.SaveLoadValue(record.m_afQuaternion, false) || aRecords.Add(record) < 0)
        {
            bComplete = false;
            break;
        }
    }
    CSceneryPoolSteps steps(*m_pHost);
    for (const SSceneryRecord& record : aRecords)
        if (record.m_nType >= 0 && record.m_nType < aTypes.GetSize())
            steps.CountIndex(record.m_nType);

    const bool bFilter = ReadSetting(m_pHost->GetSettings(), "Debug/SceneryFilter", true);
    for (int32_t i = 0; i < aRecords.GetSize(); ++i)
    {
        const SSceneryRecord& record = aRecords[i];
        // A type index outside the file's own table is treated like an unknown name.
        if (record.m_nType < 0 || record.m_nType >= aTypes.GetSize())
            continue;
        const int nType = aTypes[record.m_nType];
        if (nType < 0 || (bFilter && IsInSceneryFilter(m_pHost->GetTypeName(nType))))
            continue;
        uint32_t nId = 0;
        if (bNetwork)
            nId = nFirstId + static_cast<uint32_t>(i);
        else if (pRegistry != nullptr)
            nId = pRegistry->NewId();
        steps.PrepareIndex(record.m_nType);
        CThing* pEntity = m_pHost->SpawnSceneryEntity(nType, nId, record.m_vPosition,
                                                      QuaternionRows(record.m_afQuaternion));
        if (pEntity == nullptr)
            return false;
        ++nCreated;
        // Scenery shadows are part of the precomputed lightmaps.
        if (pEntity->m_dwFlags & tfSHADOW_CASTER)
            pEntity->DropMovingRef();
        m_pHost->SetEntityFlags(pEntity, SCENERY_FLAG);
        m_pHost->UpdateEntityGrids(pEntity, -1);
    }
    return bComplete;
}

bool CWorld::LoadSceneryText()
{
    // A client reads the scenery when the host announces its ids (LoadSceneryForClient).
    if (m_pHost->IsNetworkClient())
        return false;
    LoadFilter();
    FixSceneryPath();
    return ReadSceneryText(*this, *m_pHost, m_strSceneryFile,
                           m_pHost->IsNetworkHost() ? SCENERY_TEXT_HOST : SCENERY_TEXT_LOCAL, 0);
}

namespace
{
bool ReadSceneryText(CWorld& world, CWorldHost& host, const CStr& strFile, int nMode, uint32_t nClientFirstId)
{
    CTextTree scenery;
    if (!scenery.Load(strFile.GetString(), CTextTree::ttREAD))
        return false;

    host.SetModelAllocationStep(SCENERY_ALLOCATION_STEP);
    CSettings* pSettings = host.GetSettings();
    // The left-out entries as script lines, so that a mission script can create them instead.
    CBinaryFile exportFile;
    if (nMode != SCENERY_TEXT_CLIENT && ReadSetting(pSettings, "Debug/EntityOutputToFile", false))
        exportFile.Open(EXPORT_FILE, CBinaryFile::OPEN_WRITE_FOLDERS);
    const bool bFilter = ReadSetting(pSettings, "Debug/SceneryFilter", true);

    const int nBlocks = scenery.GetCount("Scenery");
    // In a network game block i's scenery entity has the id first + i on every machine, as a
    // binary record's has: the host reserves one id a block (players' entries included, so that
    // the ids do not depend on who owns what) and announces the first.
    uint32_t nFirstId = nClientFirstId;
    if (nMode == SCENERY_TEXT_HOST)
    {
        CThingRegistry* pRegistry = host.GetThingRegistry();
        nFirstId = pRegistry != nullptr ? pRegistry->NewId() : 0;
        for (int i = 1; i < nBlocks && pRegistry != nullptr; ++i)
            pRegistry->NewId();
        host.SendLoadScenery(nFirstId);
    }
    CSceneryPoolSteps steps(host);
    for (int i = 0; i < nBlocks; ++i)
        if (const CTextTreeNode* pBlock = scenery.GetChild("Scenery", i))
            steps.CountName(CStr(pBlock->GetString("Unit", 0, "")));
    for (int i = 0; i < nBlocks; ++i)
    {
        const CTextTreeNode* pBlock = scenery.GetChild("Scenery", i);
        if (pBlock == nullptr)
            continue;
        // Copied: a name read from a wide document lives in a buffer the next conversion reuses.
        const CStr strUnit = pBlock->GetString("Unit", 0, "");
        steps.PrepareName(strUnit);
        CThingPlacement placement;
        placement.ReadText(*pBlock);
        const bool bFiltered = world.IsInSceneryFilter(strUnit.GetString());
        if (bFiltered && exportFile.IsOpen())
            exportFile.Printf("CreateEntity(\"%s\", 0, %g, %g, %g, %g, %g, %g, 1);\r\n", strUnit.GetString(),
                              static_cast<double>(placement.m_fX), static_cast<double>(placement.m_fY),
                              static_cast<double>(placement.m_fAlt), placement.m_fPhi * EXPORT_DEGREES,
                              placement.m_fPsi * EXPORT_DEGREES, placement.m_fHead * EXPORT_DEGREES);
        if (bFiltered && bFilter)
            continue;

        // A player's entry (a skirmish's starting town) is a unit of that player, made on the
        // ground with its heading like any new unit; it is neither scenery nor static. "Crew" mans
        // it at once, as a created unit is manned: an iron mine is worked only while a worker sits
        // at its work place, and no computer player sends one in.
        const int32_t nPlayer = pBlock->GetInt("Player", 0, -1);
        // On a client a player's unit comes from the host, which made it and announced it.
        if (nPlayer >= 0 && nMode == SCENERY_TEXT_CLIENT)
            continue;
        if (nPlayer >= 0)
        {
            CMatrix3 mHeading;
            mHeading.SetRotationZ(placement.m_fHead);
            CVector3 vPlace(placement.m_fX, placement.m_fY, 0.0f);
            vPlace.z = world.m_pLandscape->GetHeight(vPlace);
            CThing* pUnit = host.SpawnEntityByName(strUnit.GetString(), nPlayer, vPlace, mHeading, false,
                                                   false, true, false, false);
            if (pUnit != nullptr && pBlock->GetInt("Crew", 0, 0) != 0)
                host.AddCrew(world.m_pAIRivalManager, pUnit, nPlayer);
            continue;
        }
        // Made upright at the ground point, then placed: the placement needs the entity's model.
        const CVector3 vGround(placement.m_fX, placement.m_fY, 0.0f);
        CThing* pEntity = nullptr;
        if (nMode == SCENERY_TEXT_LOCAL)
            pEntity = host.SpawnEntityByName(strUnit.GetString(), -1, vGround, CMatrix3(), true, true, false,
                                             false, true);
        else if (const int nType = host.GetTypeIndex(strUnit.GetString()); nType >= 0)
        {
            // The shared scenery's creation enters the footprint where the entity was made: it is
            // taken out again and entered at the placed entity's place below.
            pEntity =
                host.SpawnSceneryEntity(nType, nFirstId + static_cast<uint32_t>(i), vGround, CMatrix3());
            if (pEntity != nullptr)
                host.RemoveFromAIMap(pEntity);
        }
        if (pEntity == nullptr)
            continue;
        host.SetEntityFlags(pEntity, SCENERY_FLAG);
        placement.Apply(world, pEntity);
        if (host.HasNavigationFootprint(pEntity))
            host.RegisterInAIMap(pEntity, false);
        if (pEntity->m_dwFlags & tfSHADOW_CASTER)
            pEntity->DropMovingRef();
        host.UpdateEntityGrids(pEntity, -1);
    }
    exportFile.Close();
    host.SetModelAllocationStep(1);
    return true;
}
} // namespace
