/*
 * Keeps dead entities lying for a time, then fades and destroys them. Add sorts an entity into one
 * list per kind and takes a reference; Update ages the records by the game clock, and AgeCorpse
 * decides which have run out. A record owns one reference, which is given back when the record is
 * dropped and moves along when the lists are parked. Init must run before the first Update, since
 * the clock starts at 0 and the first step would otherwise count all the game time so far.
 */
#include "effects/CGrimReaper.h"

#include "core/CBinaryFile.h"
#include "effects/CFireManager.h"
#include "effects/CFireSettings.h"
#include "things/CThing.h"
#include "things/CThingRegistry.h"
#include "things/WorldLinks.h"
#include "unitai/CAICinematic.h"
#include "units/CEntity.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <cmath>

// Indexed by kind, so the order must match the gk values. A null entry means that no effect is
// played.
const char* const CGrimReaper::DEATH_EFFECT_FILES[gkCOUNT] = {
    nullptr,
    "EntityDamage\\GrimReaperHuman.fir",
    "EntityDamage\\GrimReaperMachine.fir",
    "EntityDamage\\GrimReaperBuilding.fir",
    "EntityDamage\\GrimReaperBuildingUC.fir",
};

namespace
{
double GameTime()
{
    return ReadWorldClock().dGameTime;
}
} // namespace

CGrimReaper::CGrimReaper() : m_dLastTime(0.0)
{
    // The effect indices are looked up once, here, so the fire settings have to be in g_GameTables
    // already; without them each kind gets -1 and fades with no effect.
    const CFireSettings* pSettings = g_GameTables.m_pFireSettings;
    for (int k = 0; k < gkCOUNT; ++k)
    {
        m_dLyingTime[k] = LYING_TIME[k];
        m_dFadeTime[k] = FADE_TIME[k];
        m_nEffect[k] = pSettings != nullptr && DEATH_EFFECT_FILES[k] != nullptr
                           ? pSettings->GetIndex(DEATH_EFFECT_FILES[k])
                           : -1;
    }
}

CGrimReaper::~CGrimReaper()
{
    Clear();
}

void CGrimReaper::Init()
{
    m_dLastTime = GameTime();
}

void CGrimReaper::ClearKind(int nKind)
{
    CDynArray<CGrimReaperRecord>& aCorpses = m_aCorpses[nKind];
    for (int i = 0; i < aCorpses.GetSize(); ++i)
        ReleaseRef(aCorpses[i].m_pThing);
    aCorpses.RemoveAll();
}

void CGrimReaper::Clear()
{
    for (int k = 0; k < gkCOUNT; ++k)
        ClearKind(k);
}

// Releases corpses that were taken and never given back; after GiveCorpses the lists are empty and
// nothing is released.
CGrimReaper::SParkedCorpses::~SParkedCorpses()
{
    for (CDynArray<CGrimReaperRecord>& aCorpses : m_aCorpses)
        for (int i = 0; i < aCorpses.GetSize(); ++i)
            ReleaseRef(aCorpses[i].m_pThing);
}

CGrimReaper::SParkedCorpses CGrimReaper::TakeCorpses()
{
    SParkedCorpses parked;
    for (int k = 0; k < gkCOUNT; ++k)
    {
        // The references move with the records, so no count changes here.
        parked.m_aCorpses[k] = std::move(m_aCorpses[k]);
        m_aCorpses[k] = CDynArray<CGrimReaperRecord>(10);
    }
    parked.m_dLastTime = m_dLastTime;
    return parked;
}

void CGrimReaper::GiveCorpses(SParkedCorpses&& parked)
{
    Clear();
    for (int k = 0; k < gkCOUNT; ++k)
    {
        m_aCorpses[k] = std::move(parked.m_aCorpses[k]);
        parked.m_aCorpses[k] = CDynArray<CGrimReaperRecord>(10);
    }
    // The clock reading travels with the corpses, so the next Update ages them from their own last
    // reading.
    m_dLastTime = parked.m_dLastTime;
}

// The first match wins, so an exhausted wood or stone source is a resource before it can count as
// unbuilt. An entity with no AI, or with at most one speed level, ends as a building.
int CGrimReaper::GetKind(const CEntity* pEntity, bool bDemolished)
{
    if (bDemolished)
        return gkDEMOLISHED;
    const SUnitDescription* pDescription = pEntity->GetDescription();
    if (pDescription != nullptr &&
        (pDescription->m_nResourcesIssue == rtWOOD || pDescription->m_nResourcesIssue == rtSTONE) &&
        pEntity->m_wResourceQuantity == 0)
        return gkRESOURCE;
    // A building that fell before it was finished goes as quickly as a demolished one.
    if (pDescription != nullptr && pDescription->m_fBricksToBuild > 0.0f &&
        !(pEntity->m_dwEntityFlags & efBUILT))
        return gkDEMOLISHED;
    if (const CAICinematic* pAI = pEntity->GetAI(); pAI != nullptr && pAI->GetSpeedLevelCount() > 1)
        return pAI->IsMachine() ? gkMACHINE : gkHUMAN;
    return gkBUILDING;
}

void CGrimReaper::Add(CEntity* pEntity, bool bDemolished)
{
    if (pEntity == nullptr)
        return;
    const CDynArray<CGrimReaperRecord>& aResources = m_aCorpses[gkRESOURCE];
    for (int i = 0; i < aResources.GetSize(); ++i)
        if (aResources[i].m_pThing == pEntity)
            return;
    const int nKind = GetKind(pEntity, bDemolished);
    // The reference is taken only once the record is stored, so a failed Add leaves the count as
    // it was.
    if (m_aCorpses[nKind].Add({pEntity, 1.0f, 0.0}) >= 0)
        pEntity->AddRef();
}

int CGrimReaper::GetCount() const
{
    int nCount = 0;
    for (const CDynArray<CGrimReaperRecord>& aCorpses : m_aCorpses)
        nCount += aCorpses.GetSize();
    return nCount;
}

bool CGrimReaper::Holds(const CThing* pThing) const
{
    // Ages start at 0, which leaves -1 free to mean not held.
    return GetAge(pThing) >= 0.0;
}

double CGrimReaper::GetAge(const CThing* pThing) const
{
    for (const CDynArray<CGrimReaperRecord>& aCorpses : m_aCorpses)
        for (int i = 0; i < aCorpses.GetSize(); ++i)
            if (aCorpses[i].m_pThing == pThing)
                return aCorpses[i].m_dAge;
    return -1.0;
}

void CGrimReaper::StartDeathEffect(int nKind, CEntity* pEntity)
{
    PlayRemainsEffect(m_nEffect[nKind], pEntity);
}

void CGrimReaper::PlayRemainsEffect(int nEffect, CEntity* pEntity)
{
    CWorld* pWorld = g_pWorld;
    if (pWorld == nullptr || pWorld->m_pFireManager == nullptr)
        return;
    // The effect has an id of its own, so a host announces it to its clients.
    const uint32_t dwId =
        g_GameTables.m_pThingRegistry != nullptr ? g_GameTables.m_pThingRegistry->NewId() : 0;
    const CVector3 vAt = pEntity->m_vOrigin;
    const CVector3 vTarget = vAt + CVector3(0.0f, 0.0f, 10.0f);
    pWorld->m_pFireManager->CreateFire(nEffect, dwId, vAt, CVector3(0.0f, 0.0f, 1.0f),
                                       CVector3(1.0f, 0.0f, 0.0f), nullptr, &vTarget, pEntity,
                                       pEntity->GetHalfWidth(), 0.0f, -1.0f, 0, 0, nullptr);
}

bool CGrimReaper::AgeCorpse(int nKind, CGrimReaperRecord& record, double dDt, const CVector3* pEye)
{
    CEntity* pEntity = record.m_pThing;
    // Far from the eye a corpse goes in this very update, whatever its age; with no camera the
    // test is skipped.
    if (pEye != nullptr && (pEntity->m_vPosition - *pEye).Length() >= FAR_AWAY)
        record.m_fState = -1.0f;
    const double dLying = m_dLyingTime[nKind], dFade = m_dFadeTime[nKind];
    // Read before the age rises, so that the effect starts once, in the update that crosses into
    // the fade. Lying time 60, fade 10, age 49.9 and a step of 0.2 go from 10.1 left to 9.9: the
    // effect starts and the opacity is 0.99.
    const bool bWasFading = dLying - record.m_dAge < dFade;
    record.m_dAge += dDt;
    const double dLeft = dLying - record.m_dAge;
    if (dLeft < dFade)
    {
        const double dOpacity = dLeft / dFade;
        pEntity->SetAlpha(dOpacity < 0.0 ? 0.0f : dOpacity > 1.0 ? 1.0f : float(dOpacity));
        if (!bWasFading && m_nEffect[nKind] >= 0)
            StartDeathEffect(nKind, pEntity);
    }
    if (record.m_dAge >= dLying)
        record.m_fState = -1.0f;
    return record.m_fState > 0.0f;
}

void CGrimReaper::Update()
{
    const double dNow = GameTime();
    const double dDt = dNow - m_dLastTime;
    m_dLastTime = dNow;
    CVector3 vEye;
    const bool bEye = g_pWorldLinks != nullptr && g_pWorldLinks->GetCameraEye(vEye);
    const CVector3* pEye = bEye ? &vEye : nullptr;
    for (int k = 0; k < gkCOUNT; ++k)
    {
        CDynArray<CGrimReaperRecord>& aCorpses = m_aCorpses[k];
        // Each corpse is taken out of the list before it is destroyed: its destruction may reach
        // the keeper again.
        for (int i = 0; i < aCorpses.GetSize();)
        {
            // The entity pointer is copied out, because record refers into the list and must not
            // be used after RemoveAt. The index stays put after a removal, so the next record is
            // not skipped.
            CGrimReaperRecord& record = aCorpses[i];
            CEntity* pEntity = record.m_pThing;
            if (pEntity->IsRemoved())
            {
                aCorpses.RemoveAt(i);
                pEntity->Release();
                continue;
            }
            // Tested ahead of AgeCorpse, which is then not called: an imperishable corpse neither
            // ages nor fades.
            const SUnitDescription* pDescription = pEntity->GetDescription();
            if ((pDescription != nullptr && pDescription->m_bImperishableCorpse) ||
                AgeCorpse(k, record, dDt, pEye))
            {
                ++i;
                continue;
            }
            aCorpses.RemoveAt(i);
            pEntity->Destroy();
            pEntity->Release();
        }
    }
}

void CGrimReaper::DestroyCorpsesAt(const CVector3& vPoint, float fRadius)
{
    for (int k : {gkHUMAN, gkMACHINE})
    {
        CDynArray<CGrimReaperRecord>& aCorpses = m_aCorpses[k];
        for (int i = 0; i < aCorpses.GetSize();)
        {
            CEntity* pEntity = aCorpses[i].m_pThing;
            const float fDx = pEntity->m_vPosition.x - vPoint.x, fDy = pEntity->m_vPosition.y - vPoint.y;
            // Height is ignored, and the corpse's own radius widens the reach: radius 5 and a
            // corpse of 1 destroy at 5.9 and spare at 6. Entities already removed are left for
            // Update, which gives back their reference.
            if (pEntity->IsRemoved() || std::sqrt(fDx * fDx + fDy * fDy) >= fRadius + pEntity->GetRadius())
            {
                ++i;
                continue;
            }
            aCorpses.RemoveAt(i);
            pEntity->Destroy();
            pEntity->Release();
        }
    }
}

bool CGrimReaper::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (!file.SaveLoadMarker("CGrimReaperStart", bSave) || g_pWorldLinks == nullptr)
        return false;
    // A corpse is at least its two markers, its reference, its state and its age.
    constexpr int CORPSE_BYTES = 4 + 4 + 4 + 8 + 4;
    for (int k = 0; k < gkCOUNT; ++k)
    {
        CDynArray<CGrimReaperRecord>& aCorpses = m_aCorpses[k];
        if (!bSave)
            ClearKind(k);
        int32_t nCount = aCorpses.GetSize();
        if (!file.SaveLoadInt(nCount, bSave))
            return false;
        if (!bSave)
        {
            // The count is checked before the loop relies on it: at 24 bytes a corpse, 240 bytes
            // left allow 10 at most. A negative remainder skips that test and leaves the fixed
            // limit.
            const int64_t nRemaining = file.GetRemaining();
            if (nCount < 0 || nCount > MAX_SAVED_CORPSES ||
                (nRemaining >= 0 && nCount > nRemaining / CORPSE_BYTES))
                return false;
        }
        for (int32_t i = 0; i < nCount; ++i)
        {
            CGrimReaperRecord record = bSave ? aCorpses[i] : CGrimReaperRecord{nullptr, 1.0f, 0.0};
            CRefCounted* pObject = record.m_pThing;
            if (!file.SaveLoadMarker("CGrimReaperRecordStart", bSave) ||
                !g_pWorldLinks->SaveLoadRef(pObject, file, bSave))
                return false;
            if (!bSave)
            {
                CEntity* pEntity = dynamic_cast<CEntity*>(pObject);
                if (pEntity == nullptr)
                {
                    ReleaseRef(pObject);
                    return false;
                }
                // The record takes over the reference that came with loading, so there is no
                // AddRef; if it cannot be stored, the reference is released.
                record.m_pThing = pEntity;
                if (aCorpses.Add(record) < 0)
                {
                    pEntity->Release();
                    return false;
                }
            }
            // On loading, the record is already in the list when its state and age are read. A
            // failure from here on leaves its reference with the list, and Clear releases it.
            CGrimReaperRecord& stored = bSave ? aCorpses[i] : aCorpses[aCorpses.GetSize() - 1];
            if (!file.SaveLoadValue(stored.m_fState, bSave) || !file.SaveLoadValue(stored.m_dAge, bSave) ||
                !file.SaveLoadMarker("CGrimReaperRecordEnd", bSave))
                return false;
        }
    }
    if (!file.SaveLoadMarker("CGrimReaperEnd", bSave))
        return false;
    // Restarts the step from the present clock, so the next Update does not age the loaded corpses
    // by time that passed before loading.
    if (!bSave)
        m_dLastTime = GameTime();
    return true;
}
