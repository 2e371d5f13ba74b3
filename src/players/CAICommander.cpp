/*
 * Implements the behaviour shared by a general's chiefs and the lookup of unit types by class and
 * nation. A chief owns a list of units: AddUnit fills it, Update purges the dead, and units leave
 * through ReleaseUnit, GiveUpUnit or TakeUnits. Only ReleaseUnit tells the general; the other two
 * leave the new assignment to their caller. CanGiveUpUnit is the hook by which a derived chief
 * holds units back from both of them.
 */
#include "players/CAICommander.h"

#include "core/CBinaryFile.h"
#include "core/GameSession.h"
#include "players/AIDebugText.h"
#include "players/CAIGeneral.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SNavPoint.h"
#include "units/SUnitDescription.h"
#include "world/CGameTables.h"

#include <cstdio>

namespace
{
// Adapts the member function to the plain function pointer below, which a member function cannot
// be assigned to.
bool IsReachableByEntity(CEntity* pUnit, const SNavPoint& point, CEntity* pTarget)
{
    return pUnit->IsReachable(point, pTarget);
}
} // namespace

bool (*CAICommander::s_pfnIsReachable)(CEntity*, const SNavPoint&, CEntity*) = IsReachableByEntity;

const char* GetCommanderName(int nKind)
{
    // Indexed by the kind, so the order must match ECommanderName; the range test below keeps
    // every other value out of the table.
    static const char* const s_apNames[] = {"cnLUMBERCHIEF", "cnSTONECHIEF", "cnIRONCHIEF", "cnBUILDCHIEF",
                                            "cnDEFENDCHIEF"};
    return CAICommander::IsChiefKind(nKind) ? s_apNames[nKind] : "Default";
}

namespace
{
// Shared walk behind both lookups. Empty table slots are skipped but still count, so the index
// handed to visit is the type's real index in the table.
template <class TVisit>
void ForEachTypeOf(int nUnitClass, int nNation, TVisit visit)
{
    const CUnitDescriptionManager* pTypes = g_GameTables.m_pUnitDescriptions;
    if (pTypes == nullptr)
        return;
    for (int i = 0; i < pTypes->GetCount(); ++i)
    {
        const SUnitDescription* pType = pTypes->GetDescription(i);
        if (pType != nullptr && pType->m_nUnitClass == nUnitClass && pType->m_nNational == nNation)
            visit(i, pType);
    }
}
} // namespace

void GetUnitTypesByClass(int nUnitClass, int nNation, std::vector<int>& aTypes)
{
    ForEachTypeOf(nUnitClass, nNation,
                  [&](int nIndex, const SUnitDescription*) { aTypes.push_back(nIndex); });
}

void GetUnitDescriptionsByClass(int nUnitClass, int nNation, std::vector<const SUnitDescription*>& aTypes)
{
    ForEachTypeOf(nUnitClass, nNation, [&](int, const SUnitDescription* pType) { aTypes.push_back(pType); });
}

bool CAICommander::CanGiveUpUnit(CEntity*)
{
    return true;
}

void CAICommander::Init(CAIGeneral* pGeneral, int nKind)
{
    m_pGeneral = pGeneral;
    m_cnCommanderName = nKind;
}

void CAICommander::ClearUnits()
{
    m_vecUnits.RemoveAll();
}

void CAICommander::Update()
{
    m_vecUnits.PurgeDead(true);
}

bool CAICommander::AddUnit(CEntity* pUnit)
{
    return m_vecUnits.Add(pUnit) >= 0;
}

// Also hands over a unit that was not in this list. Without a general the unit just leaves the
// list.
void CAICommander::ReleaseUnit(CEntity* pUnit)
{
    if (pUnit == nullptr)
        return;
    // The list's reference may be the last but one: the general takes its own before ours goes.
    pUnit->AddRef();
    m_vecUnits.Remove(pUnit);
    if (m_pGeneral != nullptr)
        m_pGeneral->ReleaseUnit(pUnit);
    pUnit->Release();
}

int CAICommander::GetWorkState()
{
    return 0;
}

CEntity* CAICommander::GiveUpUnit()
{
    for (int i = 0; i < m_vecUnits.GetSize(); ++i)
    {
        CEntity* pUnit = m_vecUnits.GetAt(i);
        if (!CanGiveUpUnit(pUnit))
            continue;
        // The caller gets the unit alive: the list's reference goes after the caller could take
        // its own, which the entity's owner (the world) keeps until then.
        m_vecUnits.RemoveAt(i);
        return pUnit;
    }
    return nullptr;
}

// The plain chief ignores these notices; a derived chief overrides the ones it needs.
void CAICommander::OnBuildingComplete(int, CEntity*) {}

void CAICommander::OnUnitFree(CEntity*) {}

void CAICommander::OnUnitBehaviourChanged(CEntity*) {}

void CAICommander::OnEntityRemoved(CEntity*, int) {}

bool CAICommander::GetBuildPlace(int, SPoint2D& ptPlace)
{
    return m_pGeneral != nullptr && m_pGeneral->GetTownPosition(ptPlace);
}

// One path serves both directions, so the order of the calls is the file format. On a load the
// general is bound before anything is read and stays bound even if the load fails.
bool CAICommander::SaveLoad(CAIGeneral* pGeneral, CBinaryFile& file, bool bSave)
{
    if (!bSave)
        m_pGeneral = pGeneral;
    // The kind goes through a local so that a damaged value is refused before it can replace
    // m_cnCommanderName.
    int32_t nKind = m_cnCommanderName;
    if (!file.SaveLoadMarker("CAICommander", bSave) || !file.SaveLoadInt(nKind, bSave))
        return false;
    if (!bSave)
    {
        if (nKind < cnLUMBERCHIEF || nKind > cnNONDEFINE)
            return false;
        m_cnCommanderName = nKind;
    }
    return m_vecUnits.SaveLoad(file, bSave) && file.SaveLoadMarker("CAICommander", bSave);
}

int CAICommander::DrawDebugInfo(int x, int y)
{
    D3DWrapper* pWrapper = g_pD3DWrapper;
    if (pWrapper != nullptr)
    {
        const int nPlayer = m_pGeneral != nullptr ? m_pGeneral->GetPlayer() : -1;
        const uint32_t dwColour = GetPlayerColor(GetPlayerSlot(nPlayer));
        char szText[96];
        std::snprintf(szText, sizeof(szText), "ChiefName: %s; UnitsCount: %d; ",
                      GetCommanderName(m_cnCommanderName), m_vecUnits.GetSize());
        AIDebugText::Draw(*pWrapper, x, y, dwColour, szText);
    }
    // The line is used up even when nothing could be drawn, which keeps the layout of whatever
    // follows the same.
    return y + m_nDebugLineStep;
}

// The return value is what stays behind, not what was taken: 5 units that may all go and a count
// of 3 give 2.
int CAICommander::TakeUnits(int nCount, const SNavPoint* pPoint, CEntity* pTarget, CEntityVector& vecOut)
{
    if (nCount <= 0 || m_vecUnits.GetSize() == 0)
        return m_vecUnits.GetSize();
    // The sort reorders the chief's own list and outlasts the call, so later walks in list order
    // also start with the unit that was nearest here.
    if (pPoint != nullptr)
        m_vecUnits.SortByDistance(CVector3(pPoint->x, pPoint->y, pPoint->z));
    int nTaken = 0;
    for (int i = 0; i < m_vecUnits.GetSize() && nTaken < nCount;)
    {
        CEntity* pUnit = m_vecUnits.GetAt(i);
        if (!CanGiveUpUnit(pUnit) || (pPoint != nullptr && !s_pfnIsReachable(pUnit, *pPoint, pTarget)))
        {
            ++i;
            continue;
        }
        // Added to vecOut before it leaves the list, so the unit is held by one of the two
        // throughout. The index stays, as the next unit moves into the gap.
        vecOut.Add(pUnit);
        m_vecUnits.RemoveAt(i);
        ++nTaken;
    }
    return m_vecUnits.GetSize();
}

bool CAICommander::HasBuildOrder(int nUnitClass) const
{
    return m_pGeneral != nullptr && m_pGeneral->HasBuildOrderFor(nUnitClass, m_cnCommanderName);
}
