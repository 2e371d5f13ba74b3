#include "hud/CGameOverhead.h"

#include "core/CBinaryFile.h"
#include "hud/CFlyingHits.h"
#include "render/RenderServices.h"

CGameOverhead::~CGameOverhead()
{
    delete m_pFlyingHits;
}

void CGameOverhead::Init()
{
    if (m_pFlyingHits == nullptr)
        m_pFlyingHits = new CFlyingHits;
}

void CGameOverhead::Update(float fGameSeconds)
{
    if (m_pFlyingHits != nullptr)
        m_pFlyingHits->Update(fGameSeconds);
}

void CGameOverhead::Draw(bool bDrawFlyingHits)
{
    if (bDrawFlyingHits && m_pFlyingHits != nullptr && g_pD3DWrapper != nullptr)
        m_pFlyingHits->Draw(*g_pD3DWrapper);
}

void CGameOverhead::FreeReferences()
{
    if (m_pFlyingHits != nullptr)
        m_pFlyingHits->FreeReferences();
}

bool CGameOverhead::SaveLoad(CBinaryFile& file, bool bSave)
{
    return file.SaveLoadMarker("CGameOverheadStart", bSave) && file.SaveLoadMarker("CGameOverheadEnd", bSave);
}
