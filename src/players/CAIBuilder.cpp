#include "players/CAIBuilder.h"

#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "players/CAIGeneral.h"
#include "render/D3DWrapper.h"
#include "units/CEntity.h"
#include "units/UnitClasses.h"

#include <cstdio>

bool CAIBuilder::CanGiveUpUnit(CEntity*)
{
    return true;
}

void CAIBuilder::ClearUnits()
{
    CAICommander::ClearUnits();
    m_aBuildOrders.RemoveAll();
    m_vecScratch.RemoveAll();
    m_vecRepairs.RemoveAll();
}

void CAIBuilder::Update()
{
    CAICommander::Update();
    m_aBuildOrders.PurgeDead();
    m_vecScratch.PurgeDead(true);
    m_vecRepairs.PurgeDead(true);
}

bool CAIBuilder::AddUnit(CEntity*)
{
    return false;
}

int CAIBuilder::GetWorkState()
{
    if (m_aBuildOrders.GetSize() == 0)
        return 1;
    return m_vecUnits.GetSize() == 0 ? 2 : 0;
}

void CAIBuilder::AddBuildOrder(const SBuildOrder& order)
{
    m_aBuildOrders.AddData(order);
}

bool CAIBuilder::HasBuildOrder(int nUnitClass, int nChief) const
{
    for (int i = 0; i < m_aBuildOrders.GetSize(); ++i)
    {
        const SBuildOrder order = GetOrder(i);
        if (order.m_nType == nUnitClass && (nChief < 0 || order.m_nPriority == nChief))
            return true;
    }
    return false;
}

bool CAIBuilder::HasPlacedOrder(int nUnitClass) const
{
    for (int i = 0; i < m_aBuildOrders.GetSize(); ++i)
        if (GetOrder(i).m_nType == nUnitClass && m_aBuildOrders.GetEntity(i) != nullptr)
            return true;
    return false;
}

void CAIBuilder::RemoveOrdersOfClass(int nUnitClass)
{
    for (int i = m_aBuildOrders.GetSize() - 1; i >= 0; --i)
        if (GetOrder(i).m_nType == nUnitClass)
            m_aBuildOrders.RemoveAt(i);
}

int CAIBuilder::CountOrdersOfClass(int nUnitClass) const
{
    int nCount = 0;
    for (int i = 0; i < m_aBuildOrders.GetSize(); ++i)
        if (GetOrder(i).m_nType == nUnitClass)
            ++nCount;
    return nCount;
}

SBuildOrder CAIBuilder::GetOrder(int nIndex) const
{
    SBuildOrder order;
    m_aBuildOrders.GetData(nIndex, order);
    return order;
}

bool CAIBuilder::SaveLoad(CAIGeneral* pGeneral, CBinaryFile& file, bool bSave)
{
    if (!file.SaveLoadMarker("CAIBuilder", bSave) || !CAICommander::SaveLoad(pGeneral, file, bSave) ||
        !file.SaveLoadInt(m_nBuildersCount, bSave) || !file.SaveLoadValue(m_fPlaceStep, bSave) ||
        !file.SaveLoadInt(m_bDisableBuild, bSave) || !file.SaveLoadInt(m_nFortressSides, bSave))
        return false;
    // The fortress plan is not kept by this form: a saved plan cannot be read back.
    if (m_nFortressSides != 0)
    {
        m_nFortressSides = 0;
        return false;
    }
    return m_vecScratch.SaveLoad(file, bSave) && m_vecRepairs.SaveLoad(file, bSave) &&
           m_aBuildOrders.SaveLoad(file, bSave) && file.SaveLoadMarker("CAIBuilder", bSave);
}

int CAIBuilder::DrawDebugInfo(int x, int y)
{
    y = CAICommander::DrawDebugInfo(x, y);
    D3DWrapper* pWrapper = g_pApp != nullptr ? g_pApp->m_pD3DWrapper : nullptr;
    if (pWrapper == nullptr)
        return y + m_nDebugLineStep * (m_aBuildOrders.GetSize() + 1);
    const int nPlayer = m_pGeneral != nullptr ? m_pGeneral->GetPlayer() : -1;
    const uint32_t dwColour = CApp::GetPlayerColor(g_pApp->GetPlayerSlot(nPlayer));
    pWrapper->DrawDebugText(x, y, dwColour, "BuildOrder:");
    char szText[96];
    for (int i = 0; i < m_aBuildOrders.GetSize(); ++i)
    {
        y += m_nDebugLineStep;
        std::snprintf(szText, sizeof(szText), "\xb9: %d; UnitsClass: %s; ", i,
                      GetUnitClassName(GetOrder(i).m_nType));
        pWrapper->DrawDebugText(x, y, dwColour, szText);
    }
    return y + m_nDebugLineStep;
}
