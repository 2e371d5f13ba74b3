// An entity's record in a saved game. The record keeps the layout of the full unit record: the
// parts this entity does not have yet (production, upgrades, the parts list) are written
// as absent or zero, and a record that claims one of them present cannot be read by this
// program. Presence values are 0 or 1, never pointer bits.

#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "render/CEntityShadow.h"
#include "render/CModel.h"
#include "render/CModelTemplate.h"
#include "unitai/CAICinematic.h"
#include "unitai/CAIInfo.h"
#include "units/CEntity.h"
#include "units/CEntityPtr.h"
#include "units/CEntityVector.h"
#include "units/CUnitDescriptionManager.h"
#include "world/CThingGrid.h"
#include "world/CThingRegistry.h"
#include "world/CWorld.h"
#include "world/SavedRefs.h"

namespace
{
// A field this entity does not have: written as zero bytes, read and dropped.
bool SaveLoadAbsent(CBinaryFile& file, size_t nBytes, bool bSave)
{
    uint8_t aZero[64] = {};
    return nBytes <= sizeof(aZero) && file.SaveLoad(aZero, nBytes, bSave);
}

// A presence word or byte of a part this entity does not have: written as 0; a record that says
// the part is there cannot be read.
bool SaveLoadAbsentPart(CBinaryFile& file, size_t nBytes, bool bSave)
{
    uint32_t dwPresence = 0;
    return file.SaveLoad(&dwPresence, nBytes, bSave) && dwPresence == 0;
}

CUnitDescriptionManager* GetDescriptions()
{
    return g_pApp != nullptr ? g_pApp->m_pUnitDescriptions : nullptr;
}
} // namespace

bool CEntity::SaveLoad(CBinaryFile& file, bool bSave)
{
    CUnitDescriptionManager* pDescriptions = GetDescriptions();
    if (pDescriptions == nullptr || !file.SaveLoadInt(m_nOwner, bSave) || !CThing::SaveLoad(file, bSave) ||
        !file.SaveLoadValue(m_vOrigin, bSave) || !file.SaveLoadInt(m_nPlacementRevision, bSave) ||
        !file.SaveLoadInt(m_nBoundsQuadRevision, bSave))
        return false;
    int32_t nType = m_nType;
    if (!pDescriptions->SaveLoadTypeIndex(file, nType, bSave))
        return false;
    if (!bSave)
        SetType(nType);
    uint32_t dwFlags = m_dwEntityFlags;
    uint32_t dwId = m_dwId;
    if (!file.SaveLoadInt(dwFlags, bSave) || !file.SaveLoadInt(m_nOwnBone, bSave) ||
        !file.SaveLoadInt(dwId, bSave))
        return false;
    if (!bSave)
    {
        m_dwEntityFlags = dwFlags;
        if (m_dwId != 0 || !RegisterLoadedId(dwId))
            return false;
    }
    if (!SaveLoadModels(file, bSave) || (!bSave && !RefileInEntityGrids()))
        return false;

    CEntityVector vecParts;
    if (!SaveLoadSoul(file, bSave) || !file.SaveLoadValue(m_wResourceQuantity, bSave) ||
        !file.SaveLoadValue(m_fBricksBuilt, bSave) || !vecParts.SaveLoad(file, bSave) ||
        vecParts.GetSize() != 0 || !SaveLoadAbsentPart(file, 4, bSave) ||
        !file.SaveLoadValue(m_fTopZ, bSave) || !file.SaveLoadValue(m_fBottomZ, bSave) ||
        !file.SaveLoadValue(m_fOriginHeight, bSave) || !file.SaveLoadValue(m_fRadius, bSave) ||
        !file.SaveLoadInt(m_bExplicitRadius, bSave) ||
        !file.SaveLoad(m_pBoundsQuad, 8 * sizeof(float), bSave) || !file.SaveLoadInt(m_nParentBone, bSave) ||
        !EntityRefs::SaveLoad(m_pAuthor, file, bSave) || !file.SaveLoadValue(m_byTeamSlot, bSave) ||
        !file.SaveLoadInt(m_nSelectionGroup, bSave))
        return false;
    if (!bSave)
    {
        // The footprint is rebuilt on first use; the host sends what the clients last had.
        m_nFootprintRevision = 1;
        m_nFootprintBuiltRevision = 0;
        m_wSentResourceQuantity = m_wResourceQuantity;
    }
    if (!SaveLoadRallyPoint(file, bSave) || !SaveLoadAbsentPart(file, 1, bSave) ||
        !SaveLoadPhysics(file, bSave) || !file.SaveLoadInt(m_nLastOwner, bSave) ||
        !SaveLoadComponents(file, bSave))
        return false;
    for (CEntityShadow*& pShadow : m_apShadows)
        if (!SaveLoadTypedRef(pShadow, file, bSave))
            return false;
    // The navigation map is not saved: a loaded footprint waits in the world's queue until the
    // load has succeeded, and then enters the new map.
    if (!bSave && (m_dwEntityFlags & efIN_AI_MAP) != 0)
    {
        m_dwEntityFlags &= ~efIN_AI_MAP;
        CWorld* pWorld = g_pApp != nullptr ? g_pApp->m_pWorld : nullptr;
        if (pWorld != nullptr && (m_dwEntityFlags & efAI_MAP_QUEUED) == 0)
        {
            m_dwEntityFlags |= efAI_MAP_QUEUED;
            pWorld->QueueForAIMap(this);
        }
    }
    // The surfaces' maps are built again; the AI map links them once the whole world is loaded.
    if (!bSave)
        UpdateContourMaps(true);
    return true;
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
    int32_t nAI = m_pAI != nullptr ? 1 : 0;
    if (!file.SaveLoadInt(nAI, bSave) || (nAI != 0 && nAI != 1))
        return false;
    if (!bSave && nAI == 1 && m_pAI == nullptr)
        m_pAI = new CAICinematic(this);
    return nAI == 0 || m_pAI->SaveLoad(file, bSave);
}

bool CEntity::RefileInEntityGrids()
{
    // The grid entries are not saved: the flags say which of the world's player and mobile grids
    // held the entity, and it is filed there again (the main grid is the thing's own business).
    const bool bPlayer = (m_dwPlayerGridFlags & tfREGISTERED) != 0 && !IsRemoved();
    const bool bMobile = (m_dwMobileGridFlags & tfREGISTERED) != 0 && !IsRemoved();
    m_dwPlayerGridFlags &= ~(tfREGISTERED | tfUNPLACED | tfGROUND_HEAP);
    m_dwMobileGridFlags &= ~(tfREGISTERED | tfUNPLACED | tfGROUND_HEAP);
    CWorld* pWorld = g_pApp != nullptr ? g_pApp->m_pWorld : nullptr;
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
    CThingRegistry* pRegistry = g_pApp != nullptr ? g_pApp->m_pThingRegistry : nullptr;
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
        // The instances come from the type, as when the entity was made; the record must name the
        // same ones.
        if (m_aModels.GetSize() != 0 || nModels < 0 || (nModels > 0 && !CreateModels(m_nType)) ||
            m_aModels.GetSize() != nModels)
            return false;
    }
    for (int i = 0; i < nModels; ++i)
    {
        CModelTemplate* pTemplate = m_aModels[i].m_pTemplate;
        CModel* pModel = pTemplate->GetInstance(m_aModels[i].m_nSlot);
        CStr strName = pTemplate->GetKey();
        if (!file.SaveLoadString(strName, bSave) || pModel == nullptr)
            return false;
        if (!bSave && !(strName == pTemplate->GetKey()))
            return false;
        if (!(bSave ? pModel->Save(file) : pModel->Load(file)))
            return false;
    }
    int32_t nCurrent = m_nCurrentModel;
    if (!file.SaveLoadInt(nCurrent, bSave))
        return false;
    if (!bSave && (nCurrent < 0 || (nModels > 0 && nCurrent >= nModels) || (nModels == 0 && nCurrent != 0)))
        return false;
    m_nCurrentModel = nCurrent;
    return true;
}
