// The scripts' waits: EnableEvent, the per-frame test of the time and place waits, and the
// delivery of the events that the rest of the game raises.

#include "script/CMissionScriptManager.h"

#include "audio/AudioServices.h"
#include "audio/CSoundManager.h"
#include "core/AppHost.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "script/CArea.h"
#include "script/CGlobalWorld.h"
#include "script/CScript.h"
#include "script/ScriptServices.h"
#include "things/CThingRegistry.h"
#include "units/CEntity.h"
#include "world/CGameTables.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>

namespace
{
// The DisplayScripts text starts below the debug overlays' fixed lines: the day clock at 120 and
// the day-time pause at 132 would otherwise cross the first script's second line.
constexpr int SCRIPTS_TEXT_TOP = 146;

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Whether an event meets a wait of its type.
bool Matches(const SScriptEvent& wait, const SScriptEvent& event)
{
    if (wait.m_nType != event.m_nType)
        return false;
    const auto anyId = [](int32_t nId, int32_t nWanted)
    { return nWanted == -1 || nWanted == 0 || nWanted == nId; };
    const auto anyType = [](int32_t nType, int32_t nWanted) { return nWanted == -1 || nWanted == nType; };
    switch (wait.m_nType)
    {
    case CMissionScriptManager::seENTITY_COMMAND_COMPLETE:
    case CMissionScriptManager::seSOUL_TAKEN:
        return wait.m_nEntityId == event.m_nEntityId;
    case CMissionScriptManager::seENTITY_CAUGHT:
    case CMissionScriptManager::seENTITY_KILLED:
        return anyId(event.m_nEntityId, wait.m_nEntityId) && anyType(event.m_nUnitType, wait.m_nUnitType);
    case CMissionScriptManager::seENTITY_DROPPED:
        return anyId(event.m_nEntityId, wait.m_nEntityId) && anyType(event.m_nUnitType, wait.m_nUnitType) &&
               anyId(event.m_nValue, wait.m_nValue) && anyType(event.m_nUnitType2, wait.m_nUnitType2);
    default:
        return true;
    }
}

// An EntityAtPlace wait is met by its entity standing in the circle of the current area.
bool IsAtPlace(const SScriptEvent& wait)
{
    const CGlobalWorld* pMap = g_pGlobalWorld;
    if (g_GameTables.m_pThingRegistry == nullptr || pMap == nullptr || pMap->m_pCurrentArea == nullptr ||
        !EqualsNoCase(pMap->m_pCurrentArea->GetName(), wait.m_strPlace))
        return false;
    const CThing* pThing = g_GameTables.m_pThingRegistry->FindEntity(static_cast<uint32_t>(wait.m_nEntityId));
    if (pThing == nullptr)
        return false;
    const float dx = pThing->m_vPosition.x - wait.m_fX, dy = pThing->m_vPosition.y - wait.m_fY;
    return dx * dx + dy * dy <= wait.m_fRadius * wait.m_fRadius;
}
} // namespace

double CMissionScriptManager::GetGameTime()
{
    const CStateClock* pClock = g_pAppHost != nullptr ? g_pAppHost->GetStateOfKind(askGAME) : nullptr;
    return pClock != nullptr ? pClock->GetGameTime() : 0.0;
}

std::string CMissionScriptManager::GetWaitText(const SScriptEvent& wait, double dGameTime)
{
    char szText[160];
    switch (wait.m_nType)
    {
    case seTIME_PASSED:
        std::snprintf(szText, sizeof(szText), "TIME_PASSED(%g/%g)", wait.m_dTime, dGameTime);
        return szText;
    case sePLAYER_AT_PLACE:
    case seENTITY_AT_PLACE:
        // The place is script text: it is copied, never used as a format.
        std::snprintf(szText, sizeof(szText), ",(%g,%g),%g)", double(wait.m_fX), double(wait.m_fY),
                      double(wait.m_fRadius));
        return std::string(wait.m_nType == sePLAYER_AT_PLACE ? "PLAYER_AT_PLACE(" : "ENTITY_AT_PLACE(") +
               wait.m_strPlace.substr(0, 64) + szText;
    case seMESSAGE_BOX_CLOSED:
        return "MESSAGE_BOX_CLOSED";
    case seMESSAGE_BOX_CLOSED_IMMEDIATE:
        return "MESSAGE_BOX_CLOSED_IMMEDIATE";
    case seSPEECH_IS_OVER:
        return "SPEECH_IS_OVER";
    case seANY_KEY:
        return "ANY_KEY";
    default:
        return std::to_string(wait.m_nType);
    }
}

void CMissionScriptManager::UpdateWaits()
{
    const double dNow = GetGameTime();
    // Each script is resumed at most once a frame: a script whose wait is empty or met at once
    // (`while (1) { wait; }`) would otherwise never give control back.
    for (size_t i = 0; i < m_aScripts.size();)
    {
        SScriptData* pData = m_aScripts[i].get();
        const char* pszEvent = nullptr;
        bool bResume = pData->m_aWaits.empty();
        for (const SScriptEvent& wait : pData->m_aWaits)
        {
            if (wait.m_nType == seTIME_PASSED && dNow >= wait.m_dTime)
                pszEvent = "TimePassed";
            else if (wait.m_nType == seENTITY_AT_PLACE && IsAtPlace(wait))
                pszEvent = "EntityAtPlace";
            if (pszEvent != nullptr)
                break;
        }
        if (pszEvent != nullptr)
        {
            pData->m_pScript->SetVariable("LastEvent_Type", pszEvent);
            bResume = true;
        }
        if (!bResume)
        {
            ++i;
            continue;
        }
        ResumeScript(pData);
        // A record that ended (or was terminated) left its place to the next one.
        const auto it = std::find_if(m_aScripts.begin(), m_aScripts.end(),
                                     [&](const std::unique_ptr<SScriptData>& p) { return p.get() == pData; });
        i = it != m_aScripts.end() ? static_cast<size_t>(it - m_aScripts.begin()) + 1 : i;
    }
    if (m_bDisplayScripts != 0 && g_pD3DWrapper != nullptr)
        g_pD3DWrapper->DrawDebugText(0, SCRIPTS_TEXT_TOP, 0xFF00FF00, GetWaitsText().c_str());
}

void CMissionScriptManager::FireEvent(int32_t nType, const char* pszName)
{
    SScriptEvent event;
    event.m_nType = nType;
    FireEvent(event, pszName);
}

void CMissionScriptManager::FireEvent(const SScriptEvent& event, const char* pszName)
{
    for (size_t i = 0; i < m_aScripts.size(); ++i)
    {
        SScriptData* pData = m_aScripts[i].get();
        const auto it = std::find_if(pData->m_aWaits.begin(), pData->m_aWaits.end(),
                                     [&](const SScriptEvent& wait) { return Matches(wait, event); });
        if (it == pData->m_aWaits.end())
            continue;
        if (event.m_nType == seENTITY_KILLED)
            pData->m_pScript->SetVariable("LastEntityKilledGeneralName", "Civilian");
        pData->m_pScript->SetVariable("LastEvent_Type", pszName);
        if (event.m_nType != seMESSAGE_BOX_CLOSED_IMMEDIATE)
        {
            pData->m_aWaits.clear();
            continue;
        }
        ResumeScript(pData);
        const auto itSelf =
            std::find_if(m_aScripts.begin(), m_aScripts.end(),
                         [&](const std::unique_ptr<SScriptData>& p) { return p.get() == pData; });
        if (itSelf == m_aScripts.end())
            --i; // its place went to the next script
        else
            i = static_cast<size_t>(itSelf - m_aScripts.begin());
    }
}

void CMissionScriptManager::OnMessageBoxClosed()
{
    FireEvent(seMESSAGE_BOX_CLOSED_IMMEDIATE, "MessageBoxClosedImmediate");
    FireEvent(seMESSAGE_BOX_CLOSED, "MessageBoxClosed");
}

bool CMissionScriptManager::OnAnyKey()
{
    bool bWaited = false;
    for (const auto& pData : m_aScripts)
        for (const SScriptEvent& wait : pData->m_aWaits)
            bWaited |= wait.m_nType == seANY_KEY;
    FireEvent(seANY_KEY, "AnyKey");
    return bWaited;
}

void CMissionScriptManager::OnSpeechIsOver()
{
    // The flag EntityTalk raised: no speech plays any longer, and the other sounds come back up.
    if (g_pSoundManager != nullptr)
        g_pSoundManager->SetSpeechPlaying(false);
    FireEvent(seSPEECH_IS_OVER, "SpeechIsOver");
}

void CMissionScriptManager::OnEntityKilled(int32_t nEntityId, int32_t nUnitType)
{
    SScriptEvent event;
    event.m_nType = seENTITY_KILLED;
    event.m_nEntityId = nEntityId;
    event.m_nUnitType = nUnitType;
    FireEvent(event, "EntityKilled");
}

void CMissionScriptManager::OnEntityKilled(const CEntity* pEntity)
{
    if (pEntity != nullptr)
        OnEntityKilled(static_cast<int32_t>(pEntity->m_dwId), pEntity->m_nType);
}
