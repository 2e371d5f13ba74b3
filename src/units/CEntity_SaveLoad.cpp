// An entity's record in a saved game: one symmetric operation over the items of the unit record,
// each optional part as a presence value (0 or 1, never pointer bits) and its own section. A load
// makes each present part before reading it, and fails at the first item it cannot read.

#include "core/CBinaryFile.h"
#include "render/CEntityShadow.h"
#include "render/CModel.h"
#include "render/CModelManager.h"
#include "render/CModelTemplate.h"
#include "render/RenderServices.h"
#include "things/CThingGrid.h"
#include "things/CThingRegistry.h"
#include "things/SavedRefs.h"
#include "things/WorldLinks.h"
#include "units/CAIInfo.h"
#include "units/CCradle.h"
#include "units/CEntity.h"
#include "units/CEntityPtr.h"
#include "units/CEntityVector.h"
#include "units/CUnitDescriptionManager.h"
#include "units/CUpgradeState.h"
#include "units/EntityOwners.h"
#include "units/IUnitBrain.h"
#include "units/LifeChanges.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

namespace
{
// Saved counts beyond this come from a damaged file, whatever bytes are left.
constexpr int32_t MAX_SAVED_COUNT = 100000;
// A model's record is at least its name's length and its marker.
constexpr int MODEL_RECORD_MIN_BYTES = 8;

CUnitDescriptionManager* GetDescriptions()
{
    return g_GameTables.m_pUnitDescriptions;
}
} // namespace

bool CEntity::SaveLoad(CBinaryFile& file, bool bSave)
{
    CUnitDescriptionManager* pDescriptions = GetDescriptions();
    int32_t nOwner = m_nOwner;
    if (pDescriptions == nullptr || !file.SaveLoadInt(nOwner, bSave))
        return false;
    if (!bSave)
    {
        EntityOwners::Change(this, m_nOwner, nOwner);
        m_nOwner = nOwner;
    }
    if (!CThing::SaveLoad(file, bSave) || !file.SaveLoadValue(m_vOrigin, bSave) ||
        !file.SaveLoadInt(m_nPlacementRevision, bSave) || !file.SaveLoadInt(m_nBoundsQuadRevision, bSave))
        return false;
    int32_t nType = m_nType;
    if (!pDescriptions->SaveLoadTypeIndex(file, nType, bSave))
        return false;
    if (!bSave)
        SetType(nType);
    // The restored mark is the loader's own: a save never writes it, so that save, load and save
    // give the same bytes.
    uint32_t dwFlags = m_dwEntityFlags & ~efRESTORED;
    uint32_t dwId = m_dwId;
    if (!file.SaveLoadInt(dwFlags, bSave) || !file.SaveLoadInt(m_nOwnBone, bSave) ||
        !file.SaveLoadInt(dwId, bSave))
        return false;
    if (!bSave)
    {
        m_dwEntityFlags = dwFlags;
        LifeChanges::Note();
        if (m_dwId != 0 || !RegisterLoadedId(dwId))
            return false;
    }
    if (!SaveLoadModels(file, bSave) || (!bSave && !RefileInEntityGrids()))
        return false;

    if (!SaveLoadSoul(file, bSave) || !SaveLoadConstruction(file, bSave) || !SaveLoadParts(file, bSave) ||
        !SaveLoadCradle(file, bSave) || !file.SaveLoadValue(m_fTopZ, bSave) ||
        !file.SaveLoadValue(m_fBottomZ, bSave) || !file.SaveLoadValue(m_fOriginHeight, bSave) ||
        !file.SaveLoadValue(m_fRadius, bSave) || !file.SaveLoadInt(m_bExplicitRadius, bSave) ||
        !file.SaveLoad(m_pBoundsQuad, 8 * sizeof(float), bSave) || !file.SaveLoadInt(m_nParentBone, bSave) ||
        !EntityRefs::SaveLoad(m_pAuthor, file, bSave) || !file.SaveLoadValue(m_byTeamSlot, bSave) ||
        !file.SaveLoadInt(m_nSelectionGroup, bSave) || !file.SaveLoadInt(m_nUnitGroup, bSave))
        return false;
    if (!bSave)
    {
        // The footprint is rebuilt on first use; the host sends what the clients last had.
        m_nFootprintRevision = 1;
        m_nFootprintBuiltRevision = 0;
        m_wSentResourceQuantity = m_wResourceQuantity;
    }
    if (!SaveLoadRallyPoint(file, bSave) || !SaveLoadUpgradeState(file, bSave) ||
        !SaveLoadPhysics(file, bSave) || !file.SaveLoadInt(m_nLastOwner, bSave) ||
        !SaveLoadComponents(file, bSave))
        return false;
    for (CEntityShadow*& pShadow : m_apShadows)
        if (!SaveLoadRefOf(pShadow, file, bSave))
            return false;
    // The navigation map is not saved: a loaded footprint waits in the world's queue until the
    // load has succeeded, and then enters the new map.
    if (!bSave && (m_dwEntityFlags & efIN_AI_MAP) != 0)
    {
        m_dwEntityFlags &= ~efIN_AI_MAP;
        CWorld* pWorld = g_pWorld;
        if (pWorld != nullptr && (m_dwEntityFlags & efAI_MAP_QUEUED) == 0)
        {
            m_dwEntityFlags |= efAI_MAP_QUEUED;
            pWorld->QueueForAIMap(this);
        }
    }
    // The surfaces' maps are built again; the AI map links them once the whole world is loaded. The
    // shadows are lit again at the first still step.
    if (!bSave)
    {
        UpdateContourMaps(true);
        m_dwEntityFlags |= efRESTORED;
    }
    return true;
}

bool CEntity::SaveLoadParts(CBinaryFile& file, bool bSave)
{
    // Always a list, empty for an entity without parts; a load fills a list of its own first.
    CEntityVector aLoaded;
    CEntityVector* pList = bSave && m_pParts != nullptr ? m_pParts : &aLoaded;
    if (!pList->SaveLoad(file, bSave))
        return false;
    if (!bSave && aLoaded.GetSize() > 0)
    {
        if (m_pParts == nullptr)
            m_pParts = new CEntityVector;
        m_pParts->RemoveAll();
        m_pParts->Assign(aLoaded);
    }
    return true;
}

bool CEntity::SaveLoadCradle(CBinaryFile& file, bool bSave)
{
    // An int32 presence; a load makes a production queue for this owner (or drops the one made
    // with the type) before reading it.
    int32_t nPresent = m_pCradle != nullptr ? 1 : 0;
    if (!file.SaveLoadInt(nPresent, bSave) || (nPresent != 0 && nPresent != 1))
        return false;
    if (!bSave)
    {
        delete m_pCradle;
        m_pCradle = nPresent != 0 ? new CCradle(this) : nullptr;
    }
    return nPresent == 0 || m_pCradle->SaveLoad(file, bSave);
}

bool CEntity::SaveLoadUpgradeState(CBinaryFile& file, bool bSave)
{
    uint8_t bPresent = m_pUpgradeState != nullptr ? 1 : 0;
    if (!file.SaveLoadValue(bPresent, bSave) || bPresent > 1)
        return false;
    if (!bSave)
    {
        delete m_pUpgradeState;
        m_pUpgradeState = bPresent != 0 ? new CUpgradeState : nullptr;
    }
    return bPresent == 0 || m_pUpgradeState->SaveLoad(file, bSave);
}

bool CEntity::SaveLoadRallyPoint(CBinaryFile& file, bool bSave)
{
    uint8_t bPresent = m_pRallyPoint != nullptr ? 1 : 0;
    if (!file.SaveLoadValue(bPresent, bSave) || bPresent > 1)
        return false;
    if (!bSave)
    {
        delete[] m_pRallyPoint;
        m_pRallyPoint = bPresent != 0 ? new float[3]{} : nullptr;
    }
    return bPresent == 0 || file.SaveLoad(m_pRallyPoint, 3 * sizeof(float), bSave);
}

bool CEntity::SaveLoadComponents(CBinaryFile& file, bool bSave)
{
    // Presence values are int32 0 or 1; a load makes the part before reading it and takes
    // nothing else.
    int32_t nLinks = m_pAIInfo != nullptr ? 1 : 0;
    if (!file.SaveLoadInt(nLinks, bSave) || (nLinks != 0 && nLinks != 1))
        return false;
    if (!bSave && nLinks == 1 && m_pAIInfo == nullptr)
        m_pAIInfo = new CAIInfo(this);
    if (nLinks == 1 && !m_pAIInfo->SaveLoad(file, bSave))
        return false;
    int32_t nAI = m_pBrain != nullptr ? 1 : 0;
    if (!file.SaveLoadInt(nAI, bSave) || (nAI != 0 && nAI != 1))
        return false;
    if (!bSave && nAI == 1 && m_pBrain == nullptr)
        m_pBrain = g_UnitBrainMaker.pfnMake(this);
    return nAI == 0 || m_pBrain->SaveLoad(file, bSave);
}

bool CEntity::RefileInEntityGrids()
{
    // The grid entries are not saved: the flags say which of the world's player and mobile grids
    // held the entity, and it is filed there again (the main grid is the thing's own business).
    const bool bPlayer = (m_dwPlayerGridFlags & tfREGISTERED) != 0 && !IsRemoved();
    const bool bMobile = (m_dwMobileGridFlags & tfREGISTERED) != 0 && !IsRemoved();
    m_dwPlayerGridFlags &= ~(tfREGISTERED | tfUNPLACED | tfGROUND_HEAP);
    m_dwMobileGridFlags &= ~(tfREGISTERED | tfUNPLACED | tfGROUND_HEAP);
    CWorld* pWorld = g_pWorld;
    if (bPlayer)
    {
        // Only a grid the world's section made: a key it did not list is damage.
        const int32_t nKey = m_nPlayerGridKey;
        m_nPlayerGridKey = NO_PLAYER_GRID;
        CThingGrid* pGrid = pWorld != nullptr && nKey != GRID_KEY_MAIN && nKey != GRID_KEY_MOBILE
                                ? pWorld->GetThingGrid(nKey, false)
                                : nullptr;
        if (pGrid == nullptr)
            return false;
        pGrid->Register(this);
    }
    if (bMobile)
    {
        CThingGrid* pGrid = pWorld != nullptr ? pWorld->GetThingGrid(GRID_KEY_MOBILE, false) : nullptr;
        if (pGrid == nullptr)
            return false;
        pGrid->Register(this);
    }
    return true;
}

bool CEntity::RegisterLoadedId(uint32_t dwId)
{
    if (dwId == 0)
        return true;
    CThingRegistry* pRegistry = g_GameTables.m_pThingRegistry;
    // Two things of one saved game under one id would leave the registry naming the wrong one.
    if (pRegistry == nullptr || pRegistry->FindEntity(dwId) != nullptr ||
        pRegistry->FindFire(dwId) != nullptr || !pRegistry->AddEntity(this, dwId))
        return false;
    m_dwId = dwId;
    return true;
}

bool CEntity::SaveLoadModels(CBinaryFile& file, bool bSave)
{
    int32_t nModels = m_aModels.GetSize();
    if (!file.SaveLoadInt(nModels, bSave))
        return false;
    if (!bSave)
    {
        // The instances come from the type, as when the entity was made. The table may have changed
        // since the save: the records of models the type still makes in the same place are read
        // into them, the others are read past (each through an instance of its own model).
        if (m_aModels.GetSize() != 0 || !EntityRefs::IsCountPossible(nModels, file, MODEL_RECORD_MIN_BYTES) ||
            nModels > MAX_SAVED_COUNT || (nModels > 0 && !CreateModels(m_nType)))
            return false;
    }
    for (int i = 0; i < nModels; ++i)
    {
        if (bSave)
        {
            CModelTemplate* pTemplate = m_aModels[i].m_pTemplate;
            CModel* pModel = pTemplate->GetInstance(m_aModels[i].m_nSlot);
            CStr strName = pTemplate->GetKey();
            if (pModel == nullptr || !file.SaveLoadString(strName, true) || !pModel->Save(file))
                return false;
            continue;
        }
        CStr strName;
        if (!file.SaveLoadString(strName, false))
            return false;
        if (i < m_aModels.GetSize() && strName == m_aModels[i].m_pTemplate->GetKey())
        {
            CModel* pModel = m_aModels[i].m_pTemplate->GetInstance(m_aModels[i].m_nSlot);
            if (pModel == nullptr || !pModel->Load(file))
                return false;
        }
        else if (!SkipModelRecord(file, strName))
            return false;
    }
    int32_t nCurrent = m_nCurrentModel;
    if (!file.SaveLoadInt(nCurrent, bSave))
        return false;
    if (!bSave)
    {
        // A current model the type no longer makes falls back to the first.
        if (nCurrent < 0)
            return false;
        if (nCurrent >= m_aModels.GetSize())
            nCurrent = 0;
    }
    m_nCurrentModel = nCurrent;
    return true;
}

bool CEntity::SkipModelRecord(CBinaryFile& file, const CStr& strName)
{
    CModelManager* pManager = g_pModelManager;
    CModelTemplate* pTemplate = pManager != nullptr ? pManager->FindTemplate(strName.GetString()) : nullptr;
    if (pTemplate == nullptr)
        return false;
    // The instance takes a template reference of its own, and gives it back when destroyed.
    pTemplate->AddRef();
    CModel* pScratch = pTemplate->CreateInstance(this);
    if (pScratch == nullptr)
        return false;
    const bool bRead = pScratch->Load(file);
    pScratch->Destroy();
    return bRead;
}
