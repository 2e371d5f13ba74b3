// The mission script manager: starting, resuming and ending scripts, the console entries, the
// texts for the screen and the crash log, the units kept between missions and the saved section.
// The waits and events are in CMissionScriptManager_Events.cpp, the callbacks in
// CMissionScriptManager_Callbacks.cpp.

#include "script/CMissionScriptManager.h"

#include "control/CAIInputManager.h"
#include "core/AppHost.h"
#include "core/CBinaryFile.h"
#include "core/CConsole.h"
#include "core/CSettings.h"
#include "core/CoreServices.h"
#include "core/PlainName.h"
#include "platform/FileSystem.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "script/CScript.h"
#include "script/CampaignHost.h"
#include "script/ScriptScreens.h"
#include "script/UnitCallbackSupport.h"
#include "things/CThingRegistry.h"
#include "unitai/CAICinematic.h"
#include "unitai/CAITurret.h"
#include "units/CEntity.h"
#include "units/CEntityVector.h"
#include "units/CUnitDescriptionManager.h"
#include "units/CUpgradeState.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace
{
// The unit classes that live on from one mission to the next: workers, medics and foot soldiers.
bool IsStoredUnitClass(int nClass)
{
    return nClass == 1 || nClass == 2 || (nClass >= 21 && nClass <= 24);
}

// What every turret of the unit has loaded, added up by weapon id; weapons without ammunition
// are left out.
void CollectAmmunition(const CAICinematic& ai, std::map<int32_t, int32_t>& mapStore)
{
    for (int nTurret = 0; nTurret < ai.GetTurretCount(); ++nTurret)
    {
        const CAITurret& turret = *ai.GetTurret(nTurret);
        for (int nSlot = 0; nSlot < turret.GetSlotCount(); ++nSlot)
        {
            const SWeaponSlot& slot = turret.GetSlot(nSlot);
            // A capacity of -1 marks a weapon without ammunition. A new id starts at 0 in the map,
            // so two turrets with 30 and 20 rounds for the same weapon give one entry of 50.
            if (slot.m_Info.m_nAmmoCapacity != -1 && slot.m_nLoadedAmmo != 0)
                mapStore[slot.m_Info.m_nWeapon] += slot.m_nLoadedAmmo;
        }
    }
}

// The unit descriptions handle the index themselves when they are there. Without them it is a
// plain integer, and -1 is the lowest value let through.
bool SaveLoadTypeIndex(CBinaryFile& file, int32_t& nIndex, bool bSave)
{
    if (const CUnitDescriptionManager* pUnits = g_GameTables.m_pUnitDescriptions)
        return pUnits->SaveLoadTypeIndex(file, nIndex, bSave);
    return file.SaveLoadInt(nIndex, bSave) && nIndex >= -1;
}

// A count of a saved list, bounded by MAX_SAVED_COUNT and by the bytes left (each record at least
// nRecordBytes).
bool SaveLoadCount(CBinaryFile& file, int32_t& nCount, bool bSave, int64_t nRecordBytes)
{
    if (!file.SaveLoadInt(nCount, bSave))
        return false;
    if (bSave)
        return true;
    // Checked before the callers size anything by the count, so a damaged file cannot ask for a
    // huge list. With 16 bytes a record, a count of 1000 needs 16000 bytes left; a negative number
    // of bytes left skips that test.
    const int64_t nLeft = file.GetRemaining();
    return nCount >= 0 && nCount <= CMissionScriptManager::MAX_SAVED_COUNT &&
           (nLeft < 0 || nCount * nRecordBytes <= nLeft);
}

bool SaveLoadIntVector(CBinaryFile& file, std::vector<int32_t>& aValues, bool bSave)
{
    int32_t nCount = static_cast<int32_t>(aValues.size());
    if (!SaveLoadCount(file, nCount, bSave, 4))
        return false;
    // Sized first, so that the one loop below can both write and fill the values.
    if (!bSave)
        aValues.assign(static_cast<size_t>(nCount), 0);
    for (int32_t& n : aValues)
        if (!file.SaveLoadInt(n, bSave))
            return false;
    return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    // The size test keeps strncasecmp from reading past the end of a text shorter than the prefix.
    return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

void SetInScriptScene(bool bOn)
{
    if (g_pCampaignHost != nullptr)
        g_pCampaignHost->SetInScriptScene(bOn);
}
} // namespace

SScriptData::SScriptData() = default;
SScriptData::~SScriptData()
{
    // A script's windows go with its record, whichever way the record is dropped. Empty places in
    // the list are skipped.
    for (CGUIWindow* pWindow : m_vecWindows)
        if (pWindow != nullptr && g_pScriptScreens != nullptr)
        {
            g_pScriptScreens->DestroyWindow(pWindow);
            g_pScriptScreens->ReleaseWindow(pWindow);
        }
}

CMissionScriptManager::CMissionScriptManager() {}

CMissionScriptManager::~CMissionScriptManager()
{
    // Only a manager that registered the entries takes them away.
    if (m_bConsoleRegistered && g_pConsole != nullptr)
        for (const char* pszName : {"RestartScript", "DisplayScripts", "ScriptDebugLevel", "StartMission"})
            g_pConsole->RemoveEntry(pszName);
}

// The settings are read first because the console entries below take these members as their
// starting values.
void CMissionScriptManager::Init()
{
    if (g_pSettings != nullptr)
    {
        m_nScriptDebugLevel = g_pSettings->GetInt("Debug/ScriptDebugLevel", 2);
        m_strStartMission = g_pSettings->GetString("Debug/StartMission", "");
    }
    if (g_pConsole != nullptr && !m_bConsoleRegistered)
    {
        CConsole& console = *g_pConsole;
        console.AddEntry(CONSOLE_STRING, "RestartScript", "", OnRestartScript, false, nullptr, nullptr, this,
                         false);
        console.AddVariable(CONSOLE_BOOL, "DisplayScripts", &m_bDisplayScripts, false, SConsoleValue(),
                            SConsoleValue(), false);
        console.AddEntry(CONSOLE_INT, "ScriptDebugLevel", m_nScriptDebugLevel, OnScriptDebugLevel, false,
                         nullptr, nullptr, this, false);
        console.AddEntry(CONSOLE_STRING, "StartMission", m_strStartMission.GetString(), OnStartMission, false,
                         nullptr, nullptr, this, false);
        m_bConsoleRegistered = true;
    }
}

// Gives a record that is ready to load but has no id and no place in the list; both are the
// caller's work. StartScript then loads a source into it, while SaveLoad fills it from a saved
// game.
std::unique_ptr<SScriptData> CMissionScriptManager::MakeRecord()
{
    auto pData = std::make_unique<SScriptData>();
    pData->m_pManager = this;
    pData->m_pScript = std::make_unique<CScript>();
    // Set before the caller loads anything, so that messages from loading reach the sink too.
    if (m_pfnReportSink != nullptr)
    {
        pData->m_pScript->SetReportSink(m_pfnReportSink, m_pReportUser);
        pData->m_pScript->SetTraceSink(m_pfnReportSink, m_pReportUser);
    }
    RegisterCallbacks(pData.get());
    return pData;
}

// These ids may belong to windows of a script that is going away, so they are reset whenever a
// record is destroyed.
void CMissionScriptManager::ClearWindowIndexes()
{
    m_dwLoadingScreenSpriteId = NO_WINDOW;
    m_dwLoadingScreenTextId = NO_WINDOW;
    m_dwLoadingScreenProgressId = NO_WINDOW;
    m_dwBlackScreenSpriteId = NO_WINDOW;
    m_dwStaticPictureWindowId = NO_WINDOW;
}

// The record goes first, which closes its windows, and then the ids are forgotten and the script
// scene is ended. This happens for any script that goes, even while others still run. It also
// serves a record that never got into the list.
void CMissionScriptManager::DestroyRecord(std::unique_ptr<SScriptData> pData)
{
    pData.reset();
    ClearWindowIndexes();
    SetInScriptScene(false);
}

void CMissionScriptManager::RemoveRecord(SScriptData* pData)
{
    for (auto it = m_aScripts.begin(); it != m_aScripts.end(); ++it)
        if (it->get() == pData)
        {
            // Moved out of the list before it is destroyed, so a lookup during the destruction
            // cannot find a record that is half gone. The erase makes the iterator invalid, which
            // is why the loop ends right after.
            std::unique_ptr<SScriptData> pRemoved = std::move(*it);
            m_aScripts.erase(it);
            DestroyRecord(std::move(pRemoved));
            return;
        }
}

// Null for an id whose script has already ended, so callers have to test the result.
SScriptData* CMissionScriptManager::FindScript(int32_t nId) const
{
    for (const auto& pData : m_aScripts)
        if (pData->m_dwScriptId == nId)
            return pData.get();
    return nullptr;
}

bool CMissionScriptManager::IsScriptPathAllowed(std::string_view strPath) const
{
    // Scripts name the files they start, and a script's cache is written beside its source: a
    // path must stay inside the scripts' folder or an area's folder.
    if (!IsPlainRelativeName(strPath))
        return false;
    // Tests the start of the text with either kind of slash and without regard to case. The
    // resolved path is tested again below, because the text alone does not show where the file
    // really lies.
    const bool bScripts =
        StartsWithNoCase(strPath, "Data\\Scripts\\") || StartsWithNoCase(strPath, "Data/Scripts/");
    const bool bAreas =
        StartsWithNoCase(strPath, "Data\\Areas\\") || StartsWithNoCase(strPath, "Data/Areas/");
    if (!bScripts && !bAreas)
        return false;
    const std::string strFull = Platform::GetAbsolutePath(strPath);
    const std::string strRoot = Platform::GetAbsolutePath(bScripts ? "Data/Scripts" : "Data/Areas");
    // The path must begin with the root, go on with a slash and have at least one character after
    // it. Under a root ending in Data/Scripts, a.txt in that folder passes, while a neighbouring
    // folder Scripts2, which begins with the same text, does not.
    return !strFull.empty() && !strRoot.empty() && strFull.size() > strRoot.size() + 1 &&
           strFull.compare(0, strRoot.size(), strRoot) == 0 && strFull[strRoot.size()] == '/';
}

void CMissionScriptManager::ReportRefusedPath(std::string_view strPath) const
{
    // A refused path has no script of its own to report through, so a short-lived one stands in
    // and is given the same sink.
    CScript report;
    if (m_pfnReportSink != nullptr)
        report.SetReportSink(m_pfnReportSink, m_pReportUser);
    report.CompileSource("CMissionScriptManager", "");
    // The path is cut to 200 characters to keep the message short.
    report.ReportError("Script path refused: '" + std::string(strPath.substr(0, 200)) +
                           "' (a relative path under Data\\Scripts or an area's folder)",
                       -1);
}

int CMissionScriptManager::StartScript(std::string_view strPath)
{
    // The number is used up even when the start fails: if 5 is refused, the next script gets 6. A
    // return of -1 means refused or not loaded.
    const uint32_t dwId = m_dwNextScriptId++;
    if (!IsScriptPathAllowed(strPath))
    {
        ReportRefusedPath(strPath);
        return -1;
    }
    std::unique_ptr<SScriptData> pData = MakeRecord();
    pData->m_dwScriptId = static_cast<int32_t>(dwId);
    if (!pData->m_pScript->Load(std::string(strPath).c_str()))
    {
        DestroyRecord(std::move(pData));
        return -1;
    }
    // The owning pointer is moved into the list on the next line, so the plain one is kept for the
    // first run. The record is listed before it runs, so FindScript can find it during that run.
    SScriptData* pRecord = pData.get();
    m_aScripts.push_back(std::move(pData));
    ResumeScript(pRecord);
    // The record may be gone by now, as a script can end in its first run. The id is therefore
    // taken from the local, and it may name a script that no longer exists.
    return static_cast<int>(dwId);
}

void CMissionScriptManager::CarryOutTerminations()
{
    std::vector<int32_t> aIds;
    // The ids are taken out first, so one added while a record is being destroyed goes into a
    // fresh list and waits for the next call, without disturbing this loop.
    aIds.swap(m_vecTerminated);
    // An id whose script has already ended is simply passed over.
    for (int32_t nId : aIds)
        if (SScriptData* pData = FindScript(nId))
            RemoveRecord(pData);
}

void CMissionScriptManager::ResumeScript(SScriptData* pData, bool* pbFinished)
{
    // Cleared before the run, so the waits that the script sets while running are kept.
    pData->m_aWaits.clear();
    // A budget of 0 or less lets the script run without a limit.
    if (m_nRunBudget > 0)
    {
        bool bOutOfBudget = false;
        pData->m_pScript->Run(m_nRunBudget, bOutOfBudget);
    }
    else
        pData->m_pScript->Run();
    // Asked before RemoveRecord, after which pData must not be used.
    const bool bFinished = pData->m_pScript->IsFinished();
    if (bFinished)
        RemoveRecord(pData);
    if (pbFinished != nullptr)
        *pbFinished = bFinished;
    // Carried out only now that the run is over, so no script is destroyed in the middle of it.
    // This script may be among them, so pData can be gone for the caller even when pbFinished
    // received false.
    CarryOutTerminations();
}

// Drops the kept units of both lists as well. The script counter is not reset, so later scripts go
// on with new ids.
void CMissionScriptManager::StopAllScripts()
{
    while (!m_aScripts.empty())
    {
        // Taken out of the list before it is destroyed, as in RemoveRecord.
        std::unique_ptr<SScriptData> pData = std::move(m_aScripts.back());
        m_aScripts.pop_back();
        DestroyRecord(std::move(pData));
    }
    ClearWindowIndexes();
    m_aLongTermUnits.clear();
    m_aShortTermUnits.clear();
    SetInScriptScene(false);
}

// Restarts each script whose name contains the text, without regard to case, and keeps its record
// and id. When none was restarted the text is tried as a file name. An empty text is contained in
// every name and so matches all scripts.
void CMissionScriptManager::RestartScripts(std::string_view strText)
{
    ClearWindowIndexes();
    if (g_pCampaignHost != nullptr)
        g_pCampaignHost->Unpause();
    if (g_pCampaignHost != nullptr)
        g_pCampaignHost->StopCameraTrajectory();
    if (IsInScriptScene())
        SetInScriptScene(false);
    // Units marked as taken become free again, so that the restarted mission can hand them out
    // once more.
    for (auto& pUnit : m_aShortTermUnits)
        pUnit->m_bTaken = false;
    for (auto& pUnit : m_aLongTermUnits)
        pUnit->m_bTaken = false;

    std::string strLower(strText);
    for (char& c : strLower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool bRestarted = false;
    for (size_t i = 0; i < m_aScripts.size(); ++i)
    {
        SScriptData* pData = m_aScripts[i].get();
        // Copied, because the script object that holds the name is destroyed before the name is
        // needed for loading.
        std::string strName = pData->m_pScript->GetName().GetString();
        std::string strNameLower = strName;
        for (char& c : strNameLower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (strNameLower.find(strLower) == std::string::npos)
            continue;
        pData->m_aWaits.clear();
        pData->m_pScript.reset();
        // The entities the script made go with it.
        if (g_GameTables.m_pThingRegistry != nullptr)
            for (int32_t nId : pData->m_vecEntities)
                if (CThing* pThing = g_GameTables.m_pThingRegistry->FindEntity(static_cast<uint32_t>(nId)))
                    if (!pThing->IsRemoved())
                        pThing->Destroy();
        pData->m_vecEntities.clear();
        pData->m_aPending.clear();
        // Only the script object is new. The record stays in its place with the same id, so an id
        // handed out earlier finds the restarted script.
        pData->m_pScript = std::make_unique<CScript>();
        if (m_pfnReportSink != nullptr)
        {
            pData->m_pScript->SetReportSink(m_pfnReportSink, m_pReportUser);
            pData->m_pScript->SetTraceSink(m_pfnReportSink, m_pReportUser);
        }
        // The callbacks belong to the old script object, so the new one needs them again before it
        // loads and runs.
        RegisterCallbacks(pData);
        if (!pData->m_pScript->Load(strName.c_str()))
        {
            // Ends the loop at the first source that does not load. If none was restarted before
            // it, the text is then tried as a file below.
            RemoveRecord(pData);
            break;
        }
        bRestarted = true;
        bool bFinished = false;
        ResumeScript(pData, &bFinished);
        // A script that ended at once left its place to the next one.
        const auto it = std::find_if(m_aScripts.begin(), m_aScripts.end(),
                                     [&](const std::unique_ptr<SScriptData>& p) { return p.get() == pData; });
        // The run may have removed this script or others, so the position is looked up again. If
        // the script at 2 is gone, i becomes 1 and the loop's step brings it back to 2, where the
        // next script now stands. At 0 the subtraction wraps round, and the step brings it back to
        // 0.
        i = it != m_aScripts.end() ? static_cast<size_t>(it - m_aScripts.begin()) : i - 1;
    }
    // The text "Foo.txt" becomes "Data\Scripts\Foo.txt", which StartScript checks like any other
    // path.
    if (!bRestarted)
        StartScript("Data\\Scripts\\" + std::string(strText));
}

void CMissionScriptManager::OnRestartScript(void* pValue, void* pContext)
{
    // The value of a string entry arrives as a pointer to the char pointer; without a value an
    // empty text is passed on.
    const char* pszText = pValue != nullptr ? *static_cast<char**>(pValue) : nullptr;
    static_cast<CMissionScriptManager*>(pContext)->RestartScripts(pszText != nullptr ? pszText : "");
}

void CMissionScriptManager::OnScriptDebugLevel(void* pValue, void* pContext)
{
    if (pValue == nullptr)
        return;
    CMissionScriptManager* pManager = static_cast<CMissionScriptManager*>(pContext);
    pManager->m_nScriptDebugLevel = *static_cast<int32_t*>(pValue);
    // Written back to the setting that Init reads, so the level chosen on the console is the one a
    // later Init finds.
    if (g_pSettings != nullptr)
        g_pSettings->SetInt("Debug/ScriptDebugLevel", pManager->m_nScriptDebugLevel);
}

void CMissionScriptManager::OnStartMission(void* pValue, void* pContext)
{
    const char* pszText = pValue != nullptr ? *static_cast<char**>(pValue) : nullptr;
    static_cast<CMissionScriptManager*>(pContext)->m_strStartMission = pszText != nullptr ? pszText : "";
}

std::string CMissionScriptManager::GetWaitsText() const
{
    // Taken once, so that all waits in the text are measured against the same moment.
    const double dNow = GetGameTime();
    std::string strText;
    for (const auto& pData : m_aScripts)
    {
        strText += pData->m_pScript->GetDebugText();
        if (!pData->m_aWaits.empty())
        {
            strText += "Waits: ";
            for (size_t i = 0; i < pData->m_aWaits.size(); ++i)
            {
                if (i > 0)
                    strText += ", ";
                strText += GetWaitText(pData->m_aWaits[i], dNow);
            }
            strText += "\n";
        }
        strText += pData->m_pScript->GetVariablesText();
        strText += "\n";
    }
    return strText;
}

// Writes into the caller's buffer and cuts the text when it is full. The result ends in a zero
// byte, which the returned length does not count; without a buffer nothing is written and 0 is
// returned.
size_t CMissionScriptManager::GetStateText(char* pBuffer, size_t nSize) const
{
    if (pBuffer == nullptr || nSize == 0)
        return 0;
    size_t nLength = 0;
    for (const auto& pData : m_aScripts)
    {
        const char* pszStack = pData->m_pScript->GetCallStackText();
        // One byte is held back for the ending zero: with a buffer of 10 and 6 used, 3 more fit.
        // The length therefore stays at most nSize - 1, and the subtraction cannot go below zero.
        const size_t nPart = std::min(std::strlen(pszStack), nSize - 1 - nLength);
        std::memcpy(pBuffer + nLength, pszStack, nPart);
        nLength += nPart;
    }
    pBuffer[nLength] = 0;
    return nLength;
}

// The chosen list is emptied before the checks, so a call without a world or without a general for
// the local player leaves it empty and not with units from before.
void CMissionScriptManager::StoreInterMissionUnits(bool bLongTerm)
{
    (bLongTerm ? m_aLongTermUnits : m_aShortTermUnits).clear();
    CWorld* pWorld = g_pWorld;
    CAIRivalManager* pRivals = pWorld != nullptr ? pWorld->m_pAIRivalManager : nullptr;
    if (pRivals == nullptr)
        return;
    const CAIGeneral* pGeneral = pRivals->GetGeneral(GetInputManager(pRivals)->GetLocalPlayer());
    if (pGeneral == nullptr)
        return;
    for (int nClass = 0; nClass < 37; ++nClass)
    {
        if (!IsStoredUnitClass(nClass))
            continue;
        CEntityVector entities;
        pGeneral->GetEntitiesOfClass(nClass, entities);
        // -1 keeps each entity's own type.
        for (int i = 0; i < entities.GetSize(); ++i)
            StoreInterMissionUnit(entities.GetAt(i), bLongTerm, -1);
    }
}

// Copies what is needed to make the unit again and keeps no pointer to the entity, so the record
// outlives the world. A unit that is not living, has no AI or is of another class is passed over
// without a word.
void CMissionScriptManager::StoreInterMissionUnit(CEntity* pEntity, bool bLongTerm, int32_t nUnitType)
{
    CWorld* pWorld = g_pWorld;
    if (!ScriptCallbacks::IsLiving(pEntity) || pEntity->GetAI() == nullptr ||
        !IsStoredUnitClass(pEntity->GetUnitClass()) || pWorld == nullptr ||
        pWorld->m_pAIRivalManager == nullptr)
        return;
    auto pUnit = std::make_unique<SInterMissionUnit>();
    // A caller can have the unit kept as another type; the level, experience and the rest still
    // come from the entity.
    pUnit->m_nUnitType = nUnitType == -1 ? pEntity->m_nType : nUnitType;
    pUnit->m_nLevel = pEntity->GetLevel();
    pUnit->m_fExperience = static_cast<float>(pEntity->GetExperience());
    if (const CUpgradeState* pUpgrades = pEntity->GetUpgradeState())
    {
        const CDynArray<int32_t>& aFinished = pUpgrades->GetFinished();
        for (int i = 0; i < aFinished.GetSize(); ++i)
            pUnit->m_aUpgrades.push_back(aFinished[i]);
    }
    const CAIInputManager& input = *GetInputManager(pWorld->m_pAIRivalManager);
    // Group 0 is left out. A unit that stands in groups 2 and 5 gets the list 2, 5.
    for (int32_t nGroup = 1; nGroup <= 10; ++nGroup)
        if (input.m_aGroups[nGroup].Find(pEntity) >= 0)
            pUnit->m_aGroupNumbers.push_back(nGroup);
    if (const CAICinematic* pAI = pEntity->GetAICinematic())
        CollectAmmunition(*pAI, pUnit->m_mapAmmunition);
    (bLongTerm ? m_aLongTermUnits : m_aShortTermUnits).push_back(std::move(pUnit));
}

bool CMissionScriptManager::SaveLoadUnits(CBinaryFile& file, bool bSave,
                                          std::vector<std::unique_ptr<SInterMissionUnit>>& aUnits)
{
    int32_t nCount = static_cast<int32_t>(aUnits.size());
    // 25 is the smallest record with the type as a plain integer: type, level and experience take
    // 12 bytes, the two list counts 8, the end mark of the ammunition 4 and the taken flag 1.
    if (!SaveLoadCount(file, nCount, bSave, 25))
        return false;
    if (!bSave)
    {
        // Blank units are made first, so that the loop below can fill them in the order in which a
        // save writes them.
        aUnits.clear();
        for (int32_t i = 0; i < nCount; ++i)
            aUnits.push_back(std::make_unique<SInterMissionUnit>());
    }
    for (auto& pUnit : aUnits)
    {
        if (!SaveLoadTypeIndex(file, pUnit->m_nUnitType, bSave) ||
            !file.SaveLoadInt(pUnit->m_nLevel, bSave) || !file.SaveLoadValue(pUnit->m_fExperience, bSave) ||
            !SaveLoadIntVector(file, pUnit->m_aUpgrades, bSave) ||
            !SaveLoadIntVector(file, pUnit->m_aGroupNumbers, bSave))
            return false;
        // The ammunition as (id, amount) pairs ended by -1.
        if (bSave)
        {
            for (auto& [nId, nAmount] : pUnit->m_mapAmmunition)
            {
                // Copied because the file's functions take a reference they can change, while a
                // map's keys are constant.
                int32_t nKey = nId, nValue = nAmount;
                if (!file.SaveLoadInt(nKey, true) || !file.SaveLoadInt(nValue, true))
                    return false;
            }
            int32_t nEnd = -1;
            if (!file.SaveLoadInt(nEnd, true))
                return false;
        }
        else
        {
            pUnit->m_mapAmmunition.clear();
            for (;;)
            {
                int32_t nKey = 0, nValue = 0;
                if (!file.SaveLoadInt(nKey, false))
                    return false;
                if (nKey == -1)
                    break;
                // The pairs have no count in front, so the size of the map bounds the loop.
                // Negative ids are refused because -1 is the end mark.
                if (nKey < 0 || pUnit->m_mapAmmunition.size() >= size_t(MAX_SAVED_COUNT) ||
                    !file.SaveLoadInt(nValue, false))
                    return false;
                pUnit->m_mapAmmunition[nKey] = nValue;
            }
        }
        uint8_t bTaken = pUnit->m_bTaken ? 1 : 0;
        if (!file.SaveLoadValue(bTaken, bSave))
            return false;
        pUnit->m_bTaken = bTaken != 0;
    }
    return true;
}

// Saving and loading make the same calls in the same order, which is the layout of the section. A
// load fills only locals, so any failure on the way returns false with the running scripts and
// kept units untouched.
bool CMissionScriptManager::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (!file.SaveLoadMarker("CMissionScriptManagerStart", bSave))
        return false;
    uint32_t dwNextId = m_dwNextScriptId;
    // The order must match the one in which TakeOver puts them back. The static picture's window
    // is not saved.
    uint32_t adwWindows[4] = {m_dwLoadingScreenSpriteId, m_dwLoadingScreenTextId, m_dwLoadingScreenProgressId,
                              m_dwBlackScreenSpriteId};
    if (!file.SaveLoadInt(dwNextId, bSave))
        return false;
    for (uint32_t& dw : adwWindows)
        if (!file.SaveLoadInt(dw, bSave))
            return false;

    // A load reads into new records, taken over only when the whole section checked out.
    std::vector<std::unique_ptr<SScriptData>> aLoaded;
    // Plain pointers to either the running or the new records, so that one loop serves both
    // directions.
    std::vector<SScriptData*> aRecords;
    int32_t nScripts = static_cast<int32_t>(m_aScripts.size());
    if (!SaveLoadCount(file, nScripts, bSave, 16))
        return false;
    if (bSave)
        for (auto& pData : m_aScripts)
            aRecords.push_back(pData.get());
    else
        for (int32_t i = 0; i < nScripts; ++i)
        {
            // Made in full, with sinks and callbacks, before the script's saved state is read into
            // it. If the load fails these records are freed directly and not through
            // DestroyRecord, which would reset the window ids and the scene of the running
            // scripts.
            aLoaded.push_back(MakeRecord());
            aRecords.push_back(aLoaded.back().get());
        }
    for (SScriptData* pData : aRecords)
    {
        if (!file.SaveLoadInt(pData->m_dwScriptId, bSave) || !pData->m_pScript->SaveLoad(file, bSave))
            return false;
        int32_t nWaits = static_cast<int32_t>(pData->m_aWaits.size());
        if (!SaveLoadCount(file, nWaits, bSave, 40))
            return false;
        // Default events are made first and then filled by the loop below.
        if (!bSave)
            pData->m_aWaits.assign(static_cast<size_t>(nWaits), SScriptEvent());
        for (SScriptEvent& wait : pData->m_aWaits)
        {
            if (!file.SaveLoadInt(wait.m_nType, bSave) || !file.SaveLoadValue(wait.m_dTime, bSave) ||
                !file.SaveLoadStdString(wait.m_strPlace, bSave) || !file.SaveLoadValue(wait.m_fX, bSave) ||
                !file.SaveLoadValue(wait.m_fY, bSave) || !file.SaveLoadValue(wait.m_fRadius, bSave) ||
                !file.SaveLoadInt(wait.m_nEntityId, bSave) ||
                !SaveLoadTypeIndex(file, wait.m_nUnitType, bSave))
                return false;
            // One wait of an unknown type refuses the whole section.
            if (!bSave && (wait.m_nType < 0 || wait.m_nType >= seTYPE_COUNT))
                return false;
        }
        if (!SaveLoadIntVector(file, pData->m_vecEntities, bSave))
            return false;
    }
    // A save writes the members themselves, while a load fills these two lists.
    std::vector<std::unique_ptr<SInterMissionUnit>> aShort, aLong;
    if (!SaveLoadUnits(file, bSave, bSave ? m_aShortTermUnits : aShort) ||
        !SaveLoadUnits(file, bSave, bSave ? m_aLongTermUnits : aLong) ||
        !file.SaveLoadMarker("CMissionScriptManagerEnd", bSave))
        return false;
    if (bSave)
        return true;

    // Gathers all that TakeOver needs, so it can be put in place now or held until EndLoadStaging.
    auto pLoaded = std::make_unique<SLoaded>();
    pLoaded->m_aScripts = std::move(aLoaded);
    pLoaded->m_dwNextScriptId = dwNextId;
    std::copy(adwWindows, adwWindows + 4, pLoaded->m_adwWindows);
    pLoaded->m_aShort = std::move(aShort);
    pLoaded->m_aLong = std::move(aLong);
    // A second load while staging replaces the one held before.
    if (m_bStaging)
        m_pStaged = std::move(pLoaded);
    else
        TakeOver(*pLoaded);
    return true;
}

// Without a commit the held load is dropped and the running scripts stay. Staging ends either way,
// so the next load takes effect at once.
void CMissionScriptManager::EndLoadStaging(bool bCommit)
{
    if (bCommit && m_pStaged != nullptr)
        TakeOver(*m_pStaged);
    m_pStaged.reset();
    m_bStaging = false;
}

void CMissionScriptManager::TakeOver(SLoaded& loaded)
{
    // The running scripts go, the saved ones take their place; the scene stays as the application
    // restored it.
    const bool bScene = IsInScriptScene();
    // Taken off directly and not through StopAllScripts, which would end the scene. The scene flag
    // is read before and set again after, so whatever the destruction does to it is undone.
    while (!m_aScripts.empty())
        m_aScripts.pop_back();
    SetInScriptScene(bScene);
    m_aScripts = std::move(loaded.m_aScripts);
    // Goes on counting from the saved value, so that new scripts do not get the ids of the loaded
    // ones.
    m_dwNextScriptId = loaded.m_dwNextScriptId;
    m_dwLoadingScreenSpriteId = loaded.m_adwWindows[0];
    m_dwLoadingScreenTextId = loaded.m_adwWindows[1];
    m_dwLoadingScreenProgressId = loaded.m_adwWindows[2];
    m_dwBlackScreenSpriteId = loaded.m_adwWindows[3];
    // Not part of the save, and the window it named went with the scripts that were running.
    m_dwStaticPictureWindowId = NO_WINDOW;
    // These ids were meant for the old scripts. A loaded script may have the same number and would
    // be ended by mistake.
    m_vecTerminated.clear();
    m_aShortTermUnits = std::move(loaded.m_aShort);
    m_aLongTermUnits = std::move(loaded.m_aLong);
}
