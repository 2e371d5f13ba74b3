/*
 * Connects the sound code to the running game by answering its questions from the application's
 * global objects, and gives developers two console commands that make voices speak. Two stateless
 * host objects do the answering: they look up the app, world or unit afresh on a call and return a
 * neutral result when a link in the chain is missing. InstallAudioLinks publishes them through
 * global pointers. The commands turn their text into an event, find a place or unit with the
 * cursor, play the voice and print what came of it.
 */
#include "app/AudioLinks.h"

#include "app/CApp.h"
#include "audio/AudioHost.h"
#include "audio/AudioServices.h"
#include "audio/CDirectShowWrapper.h"
#include "audio/CSoundManager.h"
#include "audio/Voices.h"
#include "control/CAIInputManager.h"
#include "control/CCursor.h"
#include "core/CConsole.h"
#include "core/CStr.h"
#include "core/CoreServices.h"
#include "effects/CFireManager.h"
#include "platform/InputDevices.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "script/CArea.h"
#include "script/CGlobalWorld.h"
#include "script/CMissionScriptManager.h"
#include "script/ScriptServices.h"
#include "units/CEntity.h"
#include "units/SUnitDescription.h"
#include "units/UnitLife.h"
#include "world/CWorld.h"

#include <cstdlib>
#include <string>

namespace
{
CWorld* World()
{
    return g_pApp != nullptr ? g_pApp->m_pWorld : nullptr;
}

// Gives -1 when the world, its rival manager or the local player's general is missing, as during
// menus or loading, so callers need no null checks of their own.
int LocalNation()
{
    CWorld* pWorld = World();
    CAIRivalManager* pRivals = pWorld != nullptr ? pWorld->m_pAIRivalManager : nullptr;
    if (pRivals == nullptr)
        return -1;
    const CAIGeneral* pGeneral = pRivals->GetGeneral(GetInputManager(pRivals)->GetLocalPlayer());
    return pGeneral != nullptr ? pGeneral->GetNation() : -1;
}

class CAppAudioHost final : public IAudioHost
{
public:
    bool IsScriptLoadingScreenShown() override
    {
        const CMissionScriptManager* pScripts = g_pApp != nullptr ? g_pApp->m_pMissionScriptManager : nullptr;
        // The sprite id doubles as the flag: anything but NO_WINDOW counts as a shown screen.
        return pScripts != nullptr && pScripts->m_dwLoadingScreenSpriteId != CMissionScriptManager::NO_WINDOW;
    }

    bool ProjectToScreen(const CVector3& vPoint, CVector3& vScreen, float& fWidth, float& fHeight) override
    {
        return CSoundManager::ProjectWithWrapper(vPoint, vScreen, fWidth, fHeight);
    }

    void EndVideo() override
    {
        // A state change requested while the video ran is carried out here, once the video is
        // over.
        if (g_pApp != nullptr)
            g_pApp->ApplyDeferredStateRequest();
    }

    bool IsForeground() override { return Platform::HasSystemInputFocus(); }

    bool HasComputerPlayers() override
    {
        CWorld* pWorld = World();
        // Tests that the manager exists; it does not count players.
        return pWorld != nullptr && pWorld->m_pAIRivalManager != nullptr;
    }

    // Both outputs are left untouched when the result is false, so the caller must not read them
    // then.
    bool GetAreaMusic(std::vector<std::string>& aTracks, std::string& strAmbience) override
    {
        const CArea* pArea = g_pGlobalWorld != nullptr ? g_pGlobalWorld->m_pCurrentArea : nullptr;
        if (pArea == nullptr)
            return false;
        aTracks = pArea->m_aMusic;
        strAmbience = pArea->m_strAmbience;
        return true;
    }
};

class CAppVoiceHost final : public IVoiceHost
{
public:
    // The leading :: picks the free function above; without it the method would call itself
    // without end.
    int LocalNation() override { return ::LocalNation(); }

    CFire* CreateNarratorFire(const CVector3& vPoint, const char* pszFile) override
    {
        CWorld* pWorld = World();
        return pWorld != nullptr && pWorld->m_pFireManager != nullptr
                   ? pWorld->m_pFireManager->CreateNarratorFire(vPoint, pszFile)
                   : nullptr;
    }

    int UnitNation(const CEntity* pUnit) override
    {
        const SUnitDescription* pDescription = pUnit != nullptr ? pUnit->GetDescription() : nullptr;
        return pDescription != nullptr ? pDescription->m_nNational : -1;
    }

    const char* UnitName(const CEntity* pUnit) override
    {
        // GetName is not callable through a const pointer, hence the cast.
        return pUnit != nullptr ? const_cast<CEntity*>(pUnit)->GetName() : nullptr;
    }

    CFire* PlayUnitSpeech(CEntity* pUnit, const char* pszFile) override
    {
        return pUnit != nullptr ? pUnit->PlaySpeech(pszFile) : nullptr;
    }
};

// Both hosts live as long as the program, so the global pointers to them never dangle during play.
CAppAudioHost g_AppAudioHost;
CAppVoiceHost g_AppVoiceHost;

// The event of a command's text: a name or a code.
int ParseEvent(const char* pszText)
{
    if (pszText == nullptr || pszText[0] == '\0')
        return -1;
    char* pEnd = nullptr;
    const long nCode = std::strtol(pszText, &pEnd, 10);
    // Only text that is a number to its last character counts as a code: "3" is taken as code 3 if
    // that is below veCOUNT, "3x" goes on to the name lookup, and "-1" or an overflowing number
    // gives -1.
    if (pEnd != pszText && *pEnd == '\0')
        return nCode >= 0 && nCode < veCOUNT ? static_cast<int>(nCode) : -1;
    return Voices::FindEvent(pszText);
}

void Print(const std::string& strText)
{
    if (g_pConsole != nullptr)
        g_pConsole->Print(strText.c_str());
}

// The console hands a string command the address of its text pointer, so one more dereference is
// needed to reach the text.
const char* CommandText(void* pValue)
{
    const char* const* ppszText = static_cast<const char* const*>(pValue);
    return ppszText != nullptr ? *ppszText : nullptr;
}

void OnSayNarrator(void* pValue, void*)
{
    const int nEvent = ParseEvent(CommandText(pValue));
    if (nEvent < 0)
    {
        Print("SayNarrator: name an event, e.g. SayNarrator enemysighted");
        return;
    }
    CVector3 vPoint;
    CCursor* pCursor = g_pApp != nullptr ? g_pApp->m_pCursor : nullptr;
    // When the cursor hits nothing, the message sounds at the listener's position, where it can
    // still be heard.
    if (pCursor == nullptr || !pCursor->Pick(&vPoint, nullptr, nullptr, false, false, nullptr))
        vPoint = g_pSoundManager != nullptr ? g_pSoundManager->GetListenerPosition() : CVector3();
    // Used just for the file name in the printout; PlayNarratorMessage is not given it.
    const int nNation = LocalNation();
    const CFire* pFire = PlayNarratorMessage(vPoint, nEvent);
    Print(std::string("SayNarrator: ") + (pFire != nullptr
                                              ? "Speech\\" + Voices::MakeNarratorFile(nNation, nEvent)
                                              : std::string("nothing (no general or no effect)")));
}

void OnSayUnit(void* pValue, void*)
{
    const int nEvent = ParseEvent(CommandText(pValue));
    if (nEvent < 0)
    {
        Print("SayUnit: name an event, e.g. SayUnit singleselect");
        return;
    }
    // Must start as null: the result of Pick is ignored, and a miss is recognised by this pointer
    // alone.
    CThing* pThing = nullptr;
    CCursor* pCursor = g_pApp != nullptr ? g_pApp->m_pCursor : nullptr;
    if (pCursor != nullptr)
        pCursor->Pick(nullptr, nullptr, &pThing, true, true, nullptr);
    CEntity* pUnit = pThing != nullptr ? UnitLife::AsEntity(pThing) : nullptr;
    if (pUnit == nullptr)
    {
        Print("SayUnit: no unit under the cursor");
        return;
    }
    CStr strSaid;
    // strSaid receives the recording's name, which is printed only if an effect was really
    // created.
    const CFire* pFire = PlayUnitVoice(pUnit, nEvent, &strSaid);
    Print(std::string("SayUnit: ") +
          (pFire != nullptr ? "Speech\\" + std::string(strSaid.GetView()) : std::string("no recording")));
}

// Must match the names in RegisterVoiceCommands, or a removed command would leave its handler
// behind in the console.
const char* const VOICE_COMMANDS[] = {"SayNarrator", "SayUnit"};
} // namespace

void InstallAudioLinks()
{
    if (g_pAudioHost == nullptr)
        g_pAudioHost = &g_AppAudioHost;
    // Tested apart from the audio host, so a host already set for one does not keep the other from
    // being filled. A second call changes nothing.
    if (g_pVoiceHost == nullptr)
        g_pVoiceHost = &g_AppVoiceHost;
}

void RegisterVoiceCommands()
{
    // The console must exist before this call; otherwise nothing is registered and nothing is
    // tried again later.
    CConsole* pConsole = g_pConsole;
    if (pConsole == nullptr)
        return;
    pConsole->AddEntry(CONSOLE_STRING, "SayNarrator", SConsoleValue(""), OnSayNarrator, false,
                       SConsoleValue(), SConsoleValue(), nullptr, false);
    pConsole->AddEntry(CONSOLE_STRING, "SayUnit", SConsoleValue(""), OnSayUnit, false, SConsoleValue(),
                       SConsoleValue(), nullptr, false);
}

void RemoveVoiceCommands()
{
    if (g_pConsole != nullptr)
        for (const char* pszName : VOICE_COMMANDS)
            g_pConsole->RemoveEntry(pszName);
}
