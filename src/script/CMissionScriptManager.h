#pragma once

#include "core/CStr.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CBinaryFile;
class CEntity;
class CGUIWindow;
class CScript;
class CMissionScriptManager;

// A wait of a script, or an event delivered to the scripts (the fields each type uses are those
// EnableEvent fills).
struct SScriptEvent
{
    int32_t m_nType = 0;
    double m_dTime = 0.0;
    std::string m_strPlace;
    float m_fX = 0.0f;
    float m_fY = 0.0f;
    float m_fRadius = 0.0f;
    int32_t m_nEntityId = 0;
    int32_t m_nUnitType = 0;
    int32_t m_nValue = 0;
    int32_t m_nUnitType2 = 0;
};

// One unit kept from one mission to the next.
struct SInterMissionUnit
{
    int32_t m_nUnitType = -1;
    int32_t m_nLevel = 1;
    float m_fExperience = 0.0f;
    std::vector<int32_t> m_aUpgrades;
    // Ammunition id to amount; kept in id order, so that saves do not depend on a hash's layout.
    std::map<int32_t, int32_t> m_mapAmmunition;
    std::vector<int32_t> m_aGroupNumbers; // the selection groups 1 to 10 that held the unit
    bool m_bTaken = false;
};

// One running script: the record every callback of the script receives as its user pointer.
struct SScriptData
{
    // A callback that is not built yet: reports its name once per script.
    struct SPendingCallback
    {
        SScriptData* m_pData;
        const char* m_pszName;
        bool m_bReported;
    };

    int32_t m_dwScriptId = -1;
    std::unique_ptr<CScript> m_pScript;
    std::vector<SScriptEvent> m_aWaits; // what ends the script's wait, in the order enabled
    std::vector<int32_t> m_vecEntities; // thing ids of the entities the script created
    // The windows the script made, one reference each; a window's index is its id for the script.
    // The list grows at its end; a destroyed window leaves an empty slot, and empty slots at the end
    // are dropped. The record's end destroys those left.
    std::vector<CGUIWindow*> m_vecWindows;
    CMissionScriptManager* m_pManager = nullptr;
    std::vector<SPendingCallback> m_aPending;

    SScriptData();
    ~SScriptData();
};

// The mission scripts of a game: it starts them from their files, resumes each when an event it
// waits for happens (the time, a key, a death, the camera, a message box), carries out
// terminations, keeps the units that live on from one mission to the next, and saves and loads
// all of it. It is the only place where a script runs.
//
// Script paths are relative names under Data\Scripts or an area's folder; anything else is
// refused with a line in "Error.log". Main thread only.
class CMissionScriptManager
{
public:
    // The event types: the number a wait and a saved game hold.
    enum EScriptEvent : int32_t
    {
        seNONE = 0,
        seTIME_PASSED = 1,
        sePLAYER_AT_PLACE = 2,
        seMESSAGE_BOX_CLOSED = 3,
        seMESSAGE_BOX_CLOSED_IMMEDIATE = 4,
        seCAMERA_ROTATED = 5,
        seCAMERA_SHIFTED = 6,
        seCAMERA_ZOOMED = 7,
        sePLAYER_ATTACKS = 8,
        seENTITY_COMMAND_COMPLETE = 9,
        seSOUL_TAKEN = 10,
        seENTITY_CAUGHT = 11,
        sePLAYER_NEAR_TOWN = 12,
        seENTITY_DROPPED = 13,
        seENTITY_KILLED = 14,
        seENTITY_AT_PLACE = 15,
        seENTITY_NEAR_TOWN = 16,
        seMAGIC_STONE_CREATED = 17,
        seSPEECH_IS_OVER = 18,
        seANY_KEY = 19,
        seTYPE_COUNT = 20,
    };

    CMissionScriptManager();
    virtual ~CMissionScriptManager();
    CMissionScriptManager(const CMissionScriptManager&) = delete;
    CMissionScriptManager& operator=(const CMissionScriptManager&) = delete;

    // Settings and console entries.
    void Init();

    // Starts the script at the path and runs it to its first wait; its id (the id is used up
    // even when the start fails), or -1 when the path is refused or the file cannot be loaded.
    int StartScript(std::string_view strPath);
    // Runs the script to its next wait; bFinished tells whether it ended (its record is gone).
    void ResumeScript(SScriptData* pData, bool* pbFinished = nullptr);
    // Ends every script and empties both unit stores (a new game).
    void StopAllScripts();
    // Console RestartScript: every script whose path holds the text is loaded again; when none
    // was, "Data\Scripts\" + text is started.
    void RestartScripts(std::string_view strText);

    // Once a game frame: the time and place waits; then the script list drawn when asked.
    void UpdateWaits();
    // Delivers one event to every running script that waits for it.
    virtual void FireEvent(const SScriptEvent& event, const char* pszName);
    void FireEvent(int32_t nType, const char* pszName);
    void OnCameraRotated() { FireEvent(seCAMERA_ROTATED, "CameraRotated"); }
    void OnCameraShifted() { FireEvent(seCAMERA_SHIFTED, "CameraShifted"); }
    void OnCameraZoomed() { FireEvent(seCAMERA_ZOOMED, "CameraZoomed"); }
    // "MessageBoxClosedImmediate" (whose scripts run before this returns), then "MessageBoxClosed".
    void OnMessageBoxClosed();
    // A key or button in the game; true when a script waited for any key (the key is then taken).
    bool OnAnyKey();
    void OnSpeechIsOver();
    void OnEntityKilled(const CEntity* pEntity);
    void OnEntityKilled(int32_t nEntityId, int32_t nUnitType);

    // The scripts' callbacks, in registration order, on the record's script.
    void RegisterCallbacks(SScriptData* pData);

    // Units between missions.
    void StoreInterMissionUnits(bool bLongTerm);
    void StoreInterMissionUnit(CEntity* pEntity, bool bLongTerm, int32_t nUnitType);

    // The DisplayScripts text: each script's state, waits and variables.
    std::string GetWaitsText() const;
    // Writes the running scripts' call stacks for the crash log into the buffer (cut at its end)
    // and returns its length. Called from the crash handler: allocates nothing.
    size_t GetStateText(char* pBuffer, size_t nSize) const;

    // Its section of a saved game. A load reads into new records and takes them over only when
    // the whole section checked out: a refused load leaves the running scripts and stores as they
    // were.
    bool SaveLoad(CBinaryFile& file, bool bSave);
    // A saved game's load: between the two calls a load is kept aside, and only the commit puts it
    // in place, so that a file refused by a later section leaves the running scripts as they were.
    void BeginLoadStaging() { m_bStaging = true; }
    void EndLoadStaging(bool bCommit);

    int GetScriptCount() const { return static_cast<int>(m_aScripts.size()); }
    SScriptData* GetScript(int i) const { return m_aScripts[static_cast<size_t>(i)].get(); }
    SScriptData* FindScript(int32_t nId) const;
    uint32_t GetNextScriptId() const { return m_dwNextScriptId; }
    // The text of a wait in the waits list.
    static std::string GetWaitText(const SScriptEvent& wait, double dGameTime);
    // The game time the waits use (0 without a game state).
    static double GetGameTime();
    // Where scripts' reports and traces go instead of "Error.log" and the terminal (fuzz targets);
    // applies to scripts made from then on.
    void SetReportSink(void (*pfnSink)(void*, const std::string&), void* pUser)
    {
        m_pfnReportSink = pfnSink;
        m_pReportUser = pUser;
    }
    // At most this many operators a resume (0: a script runs to its wait, as in the game). For
    // fuzz targets, whose scripts may loop for ever.
    void SetRunBudget(int64_t nBudget) { m_nRunBudget = nBudget; }

    static constexpr uint32_t NO_WINDOW = 0xFFFFFFFF;
    int32_t m_nScriptDebugLevel = 2;
    CStr m_strStartMission;
    std::vector<int32_t> m_vecTerminated;
    // The windows of the loading screen, the black screen and the last static picture a script
    // shows, NO_WINDOW when none: while the loading screen or a static picture is up, a host holds
    // its computer players and its unit replication.
    uint32_t m_dwLoadingScreenSpriteId = NO_WINDOW;
    uint32_t m_dwLoadingScreenTextId = NO_WINDOW;
    uint32_t m_dwLoadingScreenProgressId = NO_WINDOW;
    uint32_t m_dwBlackScreenSpriteId = NO_WINDOW;
    uint32_t m_dwStaticPictureWindowId = NO_WINDOW;
    std::vector<std::unique_ptr<SInterMissionUnit>> m_aShortTermUnits;
    std::vector<std::unique_ptr<SInterMissionUnit>> m_aLongTermUnits;
    uint8_t m_bDisplayScripts = 0;

    // A count a saved section may hold: far above any game, far below memory's end.
    static constexpr int32_t MAX_SAVED_COUNT = 100000;

private:
    // A record with its script made and the callbacks registered.
    std::unique_ptr<SScriptData> MakeRecord();
    // A record goes: its script, its windows (and the manager's window indexes), the scene.
    void DestroyRecord(std::unique_ptr<SScriptData> pData);
    void ClearWindowIndexes();
    void RemoveRecord(SScriptData* pData);
    // A script path the manager may load: relative, under Data\Scripts or Data\Areas.
    bool IsScriptPathAllowed(std::string_view strPath) const;
    void ReportRefusedPath(std::string_view strPath) const;
    void CarryOutTerminations();
    bool SaveLoadUnits(CBinaryFile& file, bool bSave,
                       std::vector<std::unique_ptr<SInterMissionUnit>>& aUnits);

    static void OnRestartScript(void* pValue, void* pContext);
    static void OnScriptDebugLevel(void* pValue, void* pContext);
    static void OnStartMission(void* pValue, void* pContext);

    std::vector<std::unique_ptr<SScriptData>> m_aScripts; // in start order
    uint32_t m_dwNextScriptId = 1;
    bool m_bConsoleRegistered = false;
    void (*m_pfnReportSink)(void*, const std::string&) = nullptr;
    void* m_pReportUser = nullptr;
    int64_t m_nRunBudget = 0;

    // What a load read, kept aside while staging.
    struct SLoaded
    {
        std::vector<std::unique_ptr<SScriptData>> m_aScripts;
        uint32_t m_dwNextScriptId = 1;
        uint32_t m_adwWindows[4] = {};
        std::vector<std::unique_ptr<SInterMissionUnit>> m_aShort;
        std::vector<std::unique_ptr<SInterMissionUnit>> m_aLong;
    };
    void TakeOver(SLoaded& loaded);
    bool m_bStaging = false;
    std::unique_ptr<SLoaded> m_pStaged;
};

// Reads a list of thing ids ("12, 15,40"): the entities that exist, in first appearance, each
// once. bAllFound (when given) is cleared by an id that names none.
class CEntityVector;
void ParseEntityIdList(std::string_view strList, CEntityVector& vecOut, bool* pbAllFound);
// The same reading over any lookup of ids: the ids that pfnExists finds, each once.
void ParseIdList(std::string_view strList, bool (*pfnExists)(void*, int32_t), void* pUser,
                 std::vector<int32_t>& aIds, bool* pbAllFound);
// The entities of the list that exist, in list order with its repeats, each handed to pfnVisit
// until it returns false: for the questions a repeat cannot change, with nothing gathered.
void VisitListedEntities(std::string_view strList, bool (*pfnVisit)(CEntity* pEntity, void* pUser),
                         void* pUser);
// "%g" of the single-precision value.
std::string MakeFloatText(float fValue);
