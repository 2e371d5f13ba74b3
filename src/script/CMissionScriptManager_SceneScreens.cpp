// The scripts' callbacks for the screen and the voice: the message box, pictures and texts, the
// loading screen, the black and white fades, the ticker, the mission texts, sounds, speech,
// effects on the map and the unit counters.

#include "script/SceneCallbacks.h"

#include "audio/AudioServices.h"
#include "audio/CSoundManager.h"
#include "core/CSettings.h"
#include "core/CoreServices.h"
#include "core/GameSession.h"
#include "core/LocalizedText.h"
#include "core/PlainName.h"
#include "effects/CFireManager.h"
#include "effects/CFireSettings.h"
#include "landscape/CLandscape.h"
#include "players/CAIRivalManager.h"
#include "script/CArea.h"
#include "script/CGlobalWorld.h"
#include "script/CampaignHost.h"
#include "script/ScriptScreens.h"
#include "script/ScriptServices.h"
#include "things/CThingRegistry.h"
#include "units/CEntity.h"
#include "units/CEntityPtr.h"
#include "units/CEntityVector.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>

namespace
{
using namespace ScriptCallbacks;
using M = CMissionScriptManager;

// Message box flags the scripts choose (the interface's own values).
constexpr uint32_t BOX_OK = 1;
// The button choices exclude each other, while the two place and size flags further down are
// single high bits added with or: an OK box at the bottom is 0x10001.
constexpr uint32_t BOX_NO_BUTTONS = 0;
constexpr uint32_t BOX_YES_NO = 6;
constexpr uint32_t BOX_BOTTOM = 0x10000;
constexpr uint32_t BOX_WIDE = 0x100000;

// Window type of a static picture (the interface's number).
constexpr int32_t STATIC_SPRITE_TYPE = 4;

std::u16string Localized(const std::string& strKey)
{
    // Texts come from the scripts as keys and are turned into the player's language here, before
    // they reach the interface.
    return GetLocalizedText(strKey.c_str());
}

// A file the script names must stay inside its folder; one that would not is reported and unused.
bool CheckFileName(CScript& script, const char* pszFunction, const std::string& strName)
{
    // The check's result is passed on, so callers use it directly as their condition. Only the
    // first 64 characters of the name are quoted in the report.
    return Check(script, IsPlainRelativeName(strName), pszFunction, "IsPlainRelativeName(strFile)",
                 "Script: file name \"" + strName.substr(0, 64) + "\" refused");
}

// The window's id in the script's list, appended; a missing interface leaves an empty slot, so
// that ids stay as the script counts them.
uint32_t AddWindow(SScriptData& data, CGUIWindow* pWindow)
{
    // The id is the position in the list: with three entries there, the new window gets id 3. The
    // slot is added for a null window as well.
    data.m_vecWindows.push_back(pWindow);
    return static_cast<uint32_t>(data.m_vecWindows.size() - 1);
}

CGUIWindow* GetWindow(const SScriptData& data, uint32_t dwId)
{
    // Ids come from scripts and may be anything. A negative number cast to unsigned becomes very
    // large, so it fails the bound and gives null, just like an emptied slot.
    return dwId < data.m_vecWindows.size() ? data.m_vecWindows[dwId] : nullptr;
}

// The window leaves the screen and the list: its slot empties, and the empty slots at the end go.
// bDestroy false: the window destroys itself later (a fade-out) and only the reference goes.
void RemoveWindow(SScriptData& data, uint32_t dwId, bool bDestroy = true)
{
    CGUIWindow* pWindow = GetWindow(data, dwId);
    // An id that is out of range or already emptied ends here, so removing the same window twice
    // does nothing more.
    if (pWindow == nullptr)
        return;
    if (g_pScriptScreens != nullptr)
    {
        // DestroyWindow comes before ReleaseWindow, while the list's reference is still held. The
        // release happens in both cases.
        if (bDestroy)
            g_pScriptScreens->DestroyWindow(pWindow);
        g_pScriptScreens->ReleaseWindow(pWindow);
    }
    // The slot is emptied and not erased, because erasing would shift the ids of all windows after
    // it. Only empty slots at the end are dropped: from A, empty, C, removing C leaves just A, and
    // the next window gets id 1. An id can therefore be given out again.
    data.m_vecWindows[dwId] = nullptr;
    while (!data.m_vecWindows.empty() && data.m_vecWindows.back() == nullptr)
        data.m_vecWindows.pop_back();
}

void GetScreenSize(int32_t& nWidth, int32_t& nHeight)
{
    // Values for when there is no interface, so that the callers' layout sums still have a size to
    // work with.
    nWidth = 800;
    nHeight = 600;
    if (g_pScriptScreens != nullptr)
        g_pScriptScreens->GetScreenSize(nWidth, nHeight);
}

std::string MessageBoxCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::MessageBoxCB";
    Check(
        script, args.size() >= 2 && args.size() <= 5, FUNCTION,
        "in_vecArguments.GetSize() == 2 || in_vecArguments.GetSize() == 3 || in_vecArguments.GetSize() == 4 "
        "|| in_vecArguments.GetSize() == 5");
    // A word that is neither of the two known ones leaves the plain OK box. Arg is asked for
    // positions 2 to 4 even if the script gave only two arguments, so it has to cope with missing
    // ones.
    uint32_t dwFlags = BOX_OK;
    bool bLoadLastSave = false;
    if (strcasecmp(Arg(args, 2).c_str(), "NoButtons") == 0)
        dwFlags = BOX_NO_BUTTONS;
    else if (strcasecmp(Arg(args, 2).c_str(), "LoadLastSaveYesNo") == 0)
    {
        dwFlags = BOX_YES_NO;
        bLoadLastSave = true;
    }
    // These two words must match in upper and lower case, unlike the button words above. They are
    // independent and may both apply.
    if (Arg(args, 3) == "Bottom")
        dwFlags |= BOX_BOTTOM;
    if (Arg(args, 4) == "Wide")
        dwFlags |= BOX_WIDE;
    // The first two arguments are text keys, looked up only when there is an interface to show
    // them.
    if (g_pScriptScreens != nullptr)
        g_pScriptScreens->ShowMessageBox(Localized(Arg(args, 0)), Localized(Arg(args, 1)), dwFlags,
                                         bLoadLastSave);
    return std::string();
}

std::string CloseMessageBoxCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::CloseMessageBoxCB";
    COUNT_RULE(== 0);
    // Without an interface no box can have been shown by MessageBoxCB, so there is nothing to
    // close.
    if (g_pScriptScreens != nullptr)
        g_pScriptScreens->CloseMessageBox();
    return std::string();
}

std::string DestroyWindowCB(CScript& script, void* pUser, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::DestroyWindowCB";
    // Any id in the script's list may be named, including those of the loading and black screens,
    // so the callbacks that end those must expect empty slots.
    COUNT_RULE(== 1);
    // The manager's indexes stay: an end call after this finds the slot empty and only clears them.
    RemoveWindow(Data(pUser), static_cast<uint32_t>(ArgInt(args, 0)));
    return std::string();
}

std::string CreateStaticSpriteCB(CScript& script, void* pUser, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::CreateStaticSpriteCB";
    Check(script, args.size() == 7 || args.size() == 8, FUNCTION,
          "in_vecArguments.GetSize() == 7 || in_vecArguments.GetSize() == 8");
    CGUIWindow* pWindow = nullptr;
    // The name is checked first, so a refused one is reported even without an interface. In either
    // case pWindow stays null.
    if (CheckFileName(script, FUNCTION, Arg(args, 2)) && g_pScriptScreens != nullptr)
        pWindow = g_pScriptScreens->CreateStaticSprite(
            ArgInt(args, 0), ArgInt(args, 1), Arg(args, 2).c_str(), ArgInt(args, 3), ArgInt(args, 4),
            ArgInt(args, 5), ArgInt(args, 6), args.size() > 7 && ArgInt(args, 7) == 1);
    SScriptData& data = Data(pUser);
    // The script gets an id even when no picture was made; GetWindow later finds null under it.
    const uint32_t dwId = AddWindow(data, pWindow);
    // The manager remembers only the latest picture: each call replaces the id of the one before.
    data.m_pManager->m_dwStaticPictureWindowId = dwId;
    return CScript::MakeUnsignedText(dwId);
}

std::string CreateStaticTextCB(CScript& script, void* pUser, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::CreateStaticTextCB";
    Check(
        script, args.size() >= 4 && args.size() <= 6, FUNCTION,
        "in_vecArguments.GetSize() == 4 || in_vecArguments.GetSize() == 5 || in_vecArguments.GetSize() == 6");
    CGUIWindow* pWindow = nullptr;
    // The interface has six fonts; another index would name none.
    const int32_t nFont = ArgInt(args, 3);
    // A font outside 0 to 5 creates no text and makes no report, but an id is still returned. The
    // two optional switches count as on only when they are exactly 1.
    if (g_pScriptScreens != nullptr && nFont >= 0 && nFont <= 5)
        pWindow =
            g_pScriptScreens->CreateStaticText(ArgInt(args, 0), ArgInt(args, 1), Localized(Arg(args, 2)),
                                               nFont, ArgInt(args, 4) == 1, ArgInt(args, 5) == 1);
    return CScript::MakeUnsignedText(AddWindow(Data(pUser), pWindow));
}

bool IsLoadingScreenUnset(const M& manager)
{
    // Not the opposite of IsLoadingScreenSet: with only one or two of the ids set, both functions
    // give false.
    return manager.m_dwLoadingScreenSpriteId == M::NO_WINDOW &&
           manager.m_dwLoadingScreenTextId == M::NO_WINDOW &&
           manager.m_dwLoadingScreenProgressId == M::NO_WINDOW;
}

bool IsLoadingScreenSet(const M& manager)
{
    // This looks at the ids alone. Whether the windows behind them still exist is a separate
    // question, which LoadingScreenEndCB asks through GetWindow.
    return manager.m_dwLoadingScreenSpriteId != M::NO_WINDOW &&
           manager.m_dwLoadingScreenTextId != M::NO_WINDOW &&
           manager.m_dwLoadingScreenProgressId != M::NO_WINDOW;
}

// The condition of IsLoadingScreenSet as report text, shared by the progress and the end callback;
// a change to the function needs one here too.
const char* const LOADING_SET = "g_pApp->m_pMissionScriptManager->m_dwLoadingScreenSpriteId != DWORD(-1) && "
                                "g_pApp->m_pMissionScriptManager->m_dwLoadingScreenTextId != DWORD(-1) && "
                                "g_pApp->m_pMissionScriptManager->m_dwLoadingScreenProgressId != DWORD(-1)";

std::string LoadingScreenStartCB(CScript& script, void* pUser, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::LoadingScreenStartCB";
    COUNT_RULE(== 0);
    SScriptData& data = Data(pUser);
    M& manager = *data.m_pManager;
    // The report does not stop the call: three new windows are made below and their ids replace
    // the old ones.
    Check(script, IsLoadingScreenUnset(manager), FUNCTION,
          "g_pApp->m_pMissionScriptManager->m_dwLoadingScreenSpriteId == DWORD(-1) && "
          "g_pApp->m_pMissionScriptManager->m_dwLoadingScreenTextId == DWORD(-1) && "
          "g_pApp->m_pMissionScriptManager->m_dwLoadingScreenProgressId == DWORD(-1)",
          "Повторный вызов LoadingScreenStart");
    // The text and the bar are placed from this size. At 800 by 600 the bar gets x (800 - 256) / 2
    // = 272 and y 600 - 40 = 560.
    int32_t nWidth = 0, nHeight = 0;
    GetScreenSize(nWidth, nHeight);
    IScriptScreens* pScreens = g_pScriptScreens;
    manager.m_dwLoadingScreenSpriteId = AddWindow(
        data, pScreens != nullptr ? pScreens->CreateStaticSprite(0, 0, "Overhead\\MainMenu\\loadBack.tga", 0,
                                                                 0, 800, 600, true)
                                  : nullptr);
    // The translated text is measured before it is placed, since its size differs by language. The
    // font, 3, has to be the same in MeasureText and CreateStaticText, or the text would be off
    // centre.
    const std::u16string strText = Localized("Loading_Screen_Text");
    int32_t nTextWidth = 0, nTextHeight = 0;
    if (pScreens != nullptr)
        pScreens->MeasureText(strText, 3, nTextWidth, nTextHeight);
    // Half of what the text leaves free goes on each side: a text of 200 by 20 on 800 by 600
    // starts at (300, 290).
    manager.m_dwLoadingScreenTextId =
        AddWindow(data, pScreens != nullptr ? pScreens->CreateStaticText((nWidth - nTextWidth) / 2,
                                                                         (nHeight - nTextHeight) / 2, strText,
                                                                         3, false, false)
                                            : nullptr);
    // The bar's background is the upper half of its picture, 256 by 40, centred at the bottom edge.
    manager.m_dwLoadingScreenProgressId = AddWindow(
        data, pScreens != nullptr ? pScreens->CreateProgressBar((nWidth - 256) / 2, nHeight - 40,
                                                                "Overhead\\800\\LoadingProgress.tga", 256, 40)
                                  : nullptr);
    if (pScreens != nullptr)
        pScreens->ShowWaitCursor();
    return std::string();
}

std::string LoadingScreenProgressCB(CScript& script, void* pUser, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::LoadingScreenProgressCB";
    COUNT_RULE(== 1);
    SScriptData& data = Data(pUser);
    const M& manager = *data.m_pManager;
    const float fPercent = ArgFloat(args, 0);
    char szText[96];
    // The buffer serves two reports in turn, so this text must be checked before the second one is
    // written over it. snprintf cuts whatever does not fit.
    std::snprintf(szText, sizeof(szText), "Вызов LoadingScreenProgress(%g) без LoadingScreenStart",
                  static_cast<double>(fPercent));
    Check(script, IsLoadingScreenSet(manager), FUNCTION, LOADING_SET, szText);
    // Null when no loading screen was started or the script destroyed the bar; then the value is
    // not set, but the frame is still drawn.
    CGUIWindow* pBar = GetWindow(data, manager.m_dwLoadingScreenProgressId);
    if (pBar != nullptr && g_pScriptScreens != nullptr)
    {
        // The script counts in percent and the bar from 0 to 1: 50 becomes 0.5.
        const float fValue = fPercent * 0.01f;
        const float fCurrent = g_pScriptScreens->GetProgress(pBar);
        const bool bNetwork = IsNetworkGame();
        std::snprintf(szText, sizeof(szText), "LoadingScreenProgress: %.0f после %.0f.",
                      static_cast<double>(fValue * 100.0f), static_cast<double>(fCurrent * 100.0f));
        // Progress has to grow: 40 after 50 is reported, and so is 50 after 50. A network game is
        // exempt, and so is a value of about 0, which starts the bar again. The value is set after
        // a report too.
        Check(script, bNetwork || fValue > fCurrent || std::fabs(fValue) < 0.0001f, FUNCTION,
              "MP_GAME || fValue > "
              "((CGUIProgressWindow*)pScriptData->m_vecWindows[g_pApp->m_pMissionScriptManager->"
              "m_dwLoadingScreenProgressId])-> GetValue() || IsEqualFloat(fValue, 0)",
              szText);
        g_pScriptScreens->SetProgress(pBar, fValue);
    }
    // Drawn on each call, so the screen is refreshed even when the bar has gone.
    if (g_pScriptScreens != nullptr)
        g_pScriptScreens->DrawLoadingFrame();
    return std::string();
}

std::string LoadingScreenEndCB(CScript& script, void* pUser, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::LoadingScreenEndCB";
    COUNT_RULE(== 0);
    SScriptData& data = Data(pUser);
    M& manager = *data.m_pManager;
    Check(script, IsLoadingScreenSet(manager), FUNCTION, LOADING_SET,
          "Вызов LoadingScreenEnd без LoadingScreenStart");
    // The ids are copied first, because they are needed for both passes: one to see whether all
    // the windows exist, one to remove them.
    const uint32_t adwIds[3] = {manager.m_dwLoadingScreenSpriteId, manager.m_dwLoadingScreenTextId,
                                manager.m_dwLoadingScreenProgressId};
    // Only a whole screen goes; one the script broke up stays until the script ends.
    bool bWhole = true;
    // An id of NO_WINDOW finds no window either, so an end without a start removes nothing.
    for (const uint32_t dwId : adwIds)
        bWhole = bWhole && GetWindow(data, dwId) != nullptr;
    // Removing one window leaves the ids of the others valid, since only empty slots at the end
    // are dropped. With ids 4, 5 and 6 last in the list, the first two removals leave empty slots
    // and the third drops all three.
    if (bWhole)
        for (const uint32_t dwId : adwIds)
            RemoveWindow(data, dwId);
    // Cleared whether or not the windows were removed, so that the next LoadingScreenStart passes
    // its check.
    manager.m_dwLoadingScreenSpriteId = M::NO_WINDOW;
    manager.m_dwLoadingScreenTextId = M::NO_WINDOW;
    manager.m_dwLoadingScreenProgressId = M::NO_WINDOW;
    return std::string();
}

std::string BlackScreenCB(CScript& script, void* pUser, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::BlackScreenCB";
    COUNT_RULE(<= 2);
    SScriptData& data = Data(pUser);
    M& manager = *data.m_pManager;
    // Must be read before the new id is stored at the end of this callback. A second start is
    // reported and then carried out.
    Check(script, manager.m_dwBlackScreenSpriteId == M::NO_WINDOW, FUNCTION,
          "g_pApp->m_pMissionScriptManager->m_dwBlackScreenSpriteId == DWORD(-1)",
          "Повторный вызов BlackScreen");
    CGUIWindow* pWindow = nullptr;
    if (g_pScriptScreens != nullptr)
    {
        // The mere presence of a second argument chooses the white picture; its value is not read.
        // A script that wants white must therefore give the fade time as well.
        pWindow = g_pScriptScreens->CreateStaticSprite(
            0, 0, args.size() >= 2 ? "Overhead\\whitescreen.tga" : "Overhead\\blackscreen.tga", 0, 0, 16, 16,
            true);
        // Without arguments there is no fade.
        if (pWindow != nullptr && !args.empty())
            g_pScriptScreens->FadeIn(pWindow, ArgFloat(args, 0));
    }
    // Stored even when no picture could be made, so EndBlackScreenCB still finds its matching
    // start and makes no report.
    manager.m_dwBlackScreenSpriteId = AddWindow(data, pWindow);
    return std::string();
}

std::string EndBlackScreenCB(CScript& script, void* pUser, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::EndBlackScreenCB";
    Check(script, args.size() <= 1, FUNCTION,
          "in_vecArguments.GetSize() == 0 || in_vecArguments.GetSize() == 1");
    SScriptData& data = Data(pUser);
    M& manager = *data.m_pManager;
    Check(script, manager.m_dwBlackScreenSpriteId != M::NO_WINDOW, FUNCTION,
          "g_pApp->m_pMissionScriptManager->m_dwBlackScreenSpriteId != DWORD(-1)",
          "Вызов EndBlackScreen без BlackScreen");
    // Null when the script has already destroyed the picture itself; then only the manager's id is
    // cleared.
    CGUIWindow* pWindow = GetWindow(data, manager.m_dwBlackScreenSpriteId);
    if (pWindow != nullptr && g_pScriptScreens != nullptr)
    {
        // The type is checked because ids are reused: if the script destroyed the picture and then
        // made another window, the old id may now name that one. It is reported and removed
        // without a fade.
        const bool bPicture = g_pScriptScreens->GetWindowType(pWindow) == STATIC_SPRITE_TYPE;
        Check(script, bPicture, FUNCTION,
              "pScriptData->m_vecWindows[g_pApp->m_pMissionScriptManager->m_dwBlackScreenSpriteId]->GetType()"
              " == "
              "GWT_STATIC_SPRITE");
        // A fade-out ends with the window destroying itself; the script lets its reference go now.
        const bool bFade = !args.empty() && bPicture;
        if (bFade)
            g_pScriptScreens->FadeOut(pWindow, ArgFloat(args, 0));
        // With a fade the window must not be destroyed here, or it would be gone before the fade
        // could be seen.
        RemoveWindow(data, manager.m_dwBlackScreenSpriteId, !bFade);
    }
    manager.m_dwBlackScreenSpriteId = M::NO_WINDOW;
    return std::string();
}

std::string TeletypeCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::TeletypeCB";
    COUNT_RULE(== 2);
    // This has to return, because the next line searches the areas through the pointer.
    if (!Check(script, g_pGlobalWorld != nullptr, FUNCTION, "g_pApp->m_pGlobalWorld"))
        return std::string();
    const CArea* pArea = g_pGlobalWorld->FindAreaByName(Arg(args, 0));
    // An unknown area is only reported; the line is still added below under the name the script
    // gave.
    Check(script, pArea != nullptr, FUNCTION, "pArea",
          "Ошибка в скрипте (Teletype): Area \"" + Arg(args, 0).substr(0, 64) + "\" не найдена.");
    // Both parts are joined into one value so that a missing interface and a missing game
    // interface make the same report.
    const bool bInterface = g_pScriptScreens != nullptr && g_pScriptScreens->HasGameInterface();
    if (Check(script, bInterface, FUNCTION, "g_pApp->m_pOverhead && g_pApp->m_pOverhead->m_pGameOverhead"))
        g_pScriptScreens->AddTeletypeLine(Localized(Arg(args, 1)), Arg(args, 0), 30.0f);
    return std::string();
}

std::string SetMissionDescriptionCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetMissionDescriptionCB";
    COUNT_RULE(== 1);
    // Without a game interface the text is dropped in silence and is not kept for later, while
    // TeletypeCB reports that case.
    if (g_pScriptScreens != nullptr && g_pScriptScreens->HasGameInterface())
        g_pScriptScreens->SetMissionDescription(Localized(Arg(args, 0)));
    return std::string();
}

std::string SetTutorialScriptReminderCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetTutorialScriptReminderCB";
    COUNT_RULE(== 1);
    // Handled like the mission description, including the silence when there is no game interface.
    if (g_pScriptScreens != nullptr && g_pScriptScreens->HasGameInterface())
        g_pScriptScreens->SetTutorialReminder(Localized(Arg(args, 0)));
    return std::string();
}

std::string PlaySound2DCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::PlaySound2DCB";
    COUNT_RULE(== 1);
    // -1e20 is no screen position: the sound plays without panning.
    if (CheckFileName(script, FUNCTION, Arg(args, 0)) && g_pSoundManager != nullptr)
        g_pSoundManager->PlaySound2D("ScriptSounds\\" + Arg(args, 0), -1e20f);
    return std::string();
}

CEntity* FindEntity(int32_t nId)
{
    // The same lookup as in the camera callbacks; each copy sits in an unnamed namespace, so the
    // two do not clash when linked.
    const CThingRegistry* pRegistry = g_GameTables.m_pThingRegistry;
    return pRegistry != nullptr ? static_cast<CEntity*>(pRegistry->FindEntity(static_cast<uint32_t>(nId)))
                                : nullptr;
}

std::string EntityTalkCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::EntityTalkCB";
    COUNT_RULE(== 2);
    CEntity* pEntity = FindEntity(ArgInt(args, 0));
    // This return also skips the speech flag further down, so an unknown id never marks speech as
    // playing.
    if (pEntity == nullptr)
        return "0";
    // The file name is checked only for an entity that can still speak.
    if (!pEntity->IsRemoved() && CheckFileName(script, FUNCTION, Arg(args, 1)))
    {
        // The language names the first folder: "Russian" and the file a.wav give
        // Russian\Missions\a.wav. The same default serves for a missing setting and for missing
        // settings altogether.
        const CStr strLanguage =
            g_pSettings != nullptr ? g_pSettings->GetString("Language", "Russian") : CStr("Russian");
        // The language is a setting: one that is not a plain name plays nothing.
        if (IsPlainName(strLanguage.GetView()))
            pEntity->PlaySpeech((std::string(strLanguage.GetView()) + "\\Missions\\" + Arg(args, 1)).c_str());
    }
    // Set for a destroyed entity too: the scripts wait for the speech's end either way.
    if (g_pSoundManager != nullptr)
        g_pSoundManager->SetSpeechPlaying(true);
    return std::string();
}

std::string EntityStopTalkingCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::EntityStopTalkingCB";
    COUNT_RULE(== 1);
    CEntity* pEntity = FindEntity(ArgInt(args, 0));
    if (pEntity == nullptr)
        return "0";
    // A removed entity is left alone but still answers with the empty text; "0" is kept for an id
    // that finds nothing.
    if (!pEntity->IsRemoved())
        pEntity->StopSpeech();
    return std::string();
}

std::string CreateEffectCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::CreateEffectCB";
    COUNT_RULE(== 4);
    const std::string& strName = Arg(args, 0);
    const CFireSettings* pSettings = g_GameTables.m_pFireSettings;
    // Missing settings, a refused name and a name without an index all become a negative number,
    // so one check below covers them. A refused name is thus reported twice, first as refused and
    // then as not found.
    const int nEffect = pSettings != nullptr && CheckFileName(script, FUNCTION, strName)
                            ? pSettings->GetIndex(strName.c_str())
                            : -1;
    if (!Check(script, nEffect >= 0, FUNCTION, "iFireSetting >= 0",
               "Script: CreateEffect: effect \"" + strName.substr(0, 64) + "\" not found."))
        return std::string();
    CWorld* pWorld = g_pWorld;
    // The registry is tested here as well, because the new fire takes its id from it. Nothing is
    // reported for these three.
    if (pWorld == nullptr || pWorld->m_pFireManager == nullptr || g_GameTables.m_pThingRegistry == nullptr)
        return std::string();
    // The starting values stand for flat ground at height 0 with the normal pointing up, and they
    // remain when there is no landscape.
    CVector3 vAt(ArgFloat(args, 1), ArgFloat(args, 2), 0.0f);
    CVector3 vNormal(0.0f, 0.0f, 1.0f);
    if (pWorld->m_pLandscape != nullptr)
    {
        // The point is put on the ground first, and the normal is then asked for at that place.
        vAt.z = pWorld->m_pLandscape->GetHeight(vAt);
        pWorld->m_pLandscape->GetNormal(vNormal, vAt);
    }
    // The fourth argument is a height above the ground: over ground at 12.5, a 2 gives 14.5. It is
    // added after the normal has been taken.
    vAt.z += ArgFloat(args, 3);
    pWorld->m_pFireManager->CreateFire(nEffect, g_GameTables.m_pThingRegistry->NewId(), vAt, vNormal,
                                       CVector3(1.0f, 0.0f, 0.0f), nullptr, nullptr, nullptr, 1.0f, 0.0f,
                                       -1.0f, 0, 0, nullptr);
    return std::string();
}

std::string SetUnitsCounterCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetUnitsCounterCB";
    // FindRivals proves that the manager exists, which lets the code below call
    // GetRivals()->GetGeneral without another test.
    if (FindRivals(script, FUNCTION) == nullptr || g_pScriptScreens == nullptr)
        return std::string();
    // A negative first argument clears the counters. It is tested before the count, so that one
    // argument is enough for it.
    if (ArgInt(args, 0) < 0)
    {
        g_pScriptScreens->ClearCounters();
        return std::string();
    }
    // At least one unit type, the player and the closing text are needed; less than that shows
    // nothing.
    if (args.size() < 3)
        return std::string();
    // The player stands second to last: for A, B, 0, Text the types are A and B, the player is 0
    // and the last argument is the text.
    const int32_t nPlayer = ArgInt(args, args.size() - 2);
    if (GetRivals()->GetGeneral(nPlayer) == nullptr)
        return std::string();
    std::vector<int32_t> aTypes;
    // Written as i + 2 < size so that the unsigned count is never reduced below zero; the last two
    // arguments are left out.
    for (size_t i = 0; i + 2 < args.size(); ++i)
        aTypes.push_back(UnitTypeIndex(args[i]));
    g_pScriptScreens->SetUnitsCounter(aTypes, nPlayer, args.back().c_str());
    return std::string();
}

std::string SetGroupCounterCB(CScript&, void*, Args& args)
{
    if (g_pScriptScreens == nullptr)
        return std::string();
    // The same sign as in SetUnitsCounterCB. Here the first argument is otherwise a list of entity
    // ids.
    if (ArgInt(args, 0) < 0)
    {
        g_pScriptScreens->ClearCounters();
        return std::string();
    }
    // One list of ids and the closing text are the least that makes a counter.
    if (args.size() < 2)
        return std::string();
    std::vector<uint32_t> aIds;
    // Each argument but the last may hold several ids, and all of them are gathered into one
    // group.
    for (size_t i = 0; i + 1 < args.size(); ++i)
    {
        CEntityVector vecEntities;
        ParseEntityIdList(args[i], vecEntities, nullptr);
        for (int j = 0; j < vecEntities.GetSize(); ++j)
        {
            // Dead and dying entities are left out, and each id is kept once, in the order first
            // seen: a list with 5 and 7 followed by one with 7 and 9 gives 5, 7, 9. Ids are handed
            // over instead of pointers, so the counter does not hold on to entities that may go.
            const CEntity* pEntity = vecEntities.GetAt(j);
            if (!EntityRefs::IsDeadOrDying(pEntity) &&
                std::find(aIds.begin(), aIds.end(), pEntity->m_dwId) == aIds.end())
                aIds.push_back(pEntity->m_dwId);
        }
    }
    g_pScriptScreens->SetGroupCounter(aIds, args.back().c_str());
    return std::string();
}

// The order of the rows has no meaning within this file; each name is tied to its function by its
// own row.
const SBuiltCallback SCENE_SCREEN_CALLBACKS[] = {
    {"MessageBox", MessageBoxCB},
    {"CloseMessageBox", CloseMessageBoxCB},
    {"CreateStaticSprite", CreateStaticSpriteCB},
    {"CreateStaticText", CreateStaticTextCB},
    {"DestroyWindow", DestroyWindowCB},
    {"EntityTalk", EntityTalkCB},
    {"EntityStopTalking", EntityStopTalkingCB},
    {"PlaySound2D", PlaySound2DCB},
    {"SetMissionDescription", SetMissionDescriptionCB},
    {"SetTutorialScriptReminder", SetTutorialScriptReminderCB},
    {"Teletype", TeletypeCB},
    {"CreateEffect", CreateEffectCB},
    {"LoadingScreenStart", LoadingScreenStartCB},
    {"LoadingScreenProgress", LoadingScreenProgressCB},
    {"LoadingScreenEnd", LoadingScreenEndCB},
    {"BlackScreen", BlackScreenCB},
    {"EndBlackScreen", EndBlackScreenCB},
    {"SetUnitsCounter", SetUnitsCounterCB},
    {"SetGroupCounter", SetGroupCounterCB},
};
} // namespace

std::span<const ScriptCallbacks::SBuiltCallback> ScriptCallbacks::GetSceneScreenCallbacks()
{
    // A view of the static table; GetSceneCallbacks copies the rows from it when it joins the
    // groups.
    return SCENE_SCREEN_CALLBACKS;
}
