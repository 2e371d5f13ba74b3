/*
 * Keeps the on/off state of the AI debug switches in one array, indexed by ESwitch like the table
 * of their names. Registration adds the console commands and then loads the states from the
 * settings, so a state toggled in the console lasts only until the next registration. A toggle
 * travels from the console through OnToggle to Get and Set, which the drawing code's readers also
 * rest on.
 */
#include "units/AIDebugSwitches.h"

#include "core/CConsole.h"
#include "core/CSettings.h"

#include <cstdio>

namespace
{
struct SSwitchName
{
    const char* pszCommand;
    const char* pszSetting;
};

// Row n belongs to switch n, so the rows must keep the order of ESwitch; a swapped pair would make
// one command flip the other's flag.
constexpr SSwitchName SWITCH_NAMES[AIDebugSwitches::adsCOUNT] = {
    {"DrawContour2D", "Debug/AI/DrawContour2D"},   {"DrawVision", "Debug/AI/DrawVision"},
    {"DrawAIInfo", "Debug/AI/DrawAIInfo"},         {"DrawReviewManager", "Debug/AI/DrawReviewManager"},
    {"DrawAIBehavior", "Debug/AI/DrawAIBehavior"}, {"DrawUnitsCount", "Debug/AI/DrawUnitsCount"},
    {"AIBehaviour", "Debug/AI/AIBehaviour"},
};

int32_t g_abSwitches[AIDebugSwitches::adsCOUNT] = {};

bool IsValid(AIDebugSwitches::ESwitch eSwitch)
{
    return eSwitch >= 0 && eSwitch < AIDebugSwitches::adsCOUNT;
}

// The context is the switch's index, so one handler serves all seven.
void OnToggle(void*, void* pContext)
{
    // Undoes the cast made at registration: the pointer is a number in disguise and must not be
    // dereferenced.
    const auto eSwitch = static_cast<AIDebugSwitches::ESwitch>(reinterpret_cast<intptr_t>(pContext));
    if (!IsValid(eSwitch))
        return;
    AIDebugSwitches::Set(eSwitch, !AIDebugSwitches::Get(eSwitch));
}

void OnNothing(void*, void*) {}
} // namespace

namespace AIDebugSwitches
{
bool DrawContour2D()
{
    return Get(adsDRAW_CONTOUR_2D);
}

bool DrawVision()
{
    return Get(adsDRAW_VISION);
}

bool DrawAIInfo()
{
    return Get(adsDRAW_AI_INFO);
}

bool DrawReviewManager()
{
    return Get(adsDRAW_REVIEW_MANAGER);
}

bool DrawAIBehavior()
{
    return Get(adsDRAW_AI_BEHAVIOR);
}

bool DrawUnitsCount()
{
    return Get(adsDRAW_UNITS_COUNT);
}

bool AIBehaviour()
{
    return Get(adsAI_BEHAVIOUR);
}

// The range check comes first, so a bad number reads as off and never indexes the array.
bool Get(ESwitch eSwitch)
{
    return IsValid(eSwitch) && g_abSwitches[eSwitch] != 0;
}

void Set(ESwitch eSwitch, bool bOn)
{
    if (IsValid(eSwitch))
        g_abSwitches[eSwitch] = bOn ? 1 : 0;
}

const char* GetCommandName(ESwitch eSwitch)
{
    return IsValid(eSwitch) ? SWITCH_NAMES[eSwitch].pszCommand : "";
}

const char* GetSettingKey(ESwitch eSwitch)
{
    return IsValid(eSwitch) ? SWITCH_NAMES[eSwitch].pszSetting : "";
}

// Overwrites the whole array, console toggles included; a key missing from the store gives false.
void ReadSettings(CSettings* pSettings)
{
    for (int i = 0; i < adsCOUNT; ++i)
        g_abSwitches[i] =
            pSettings != nullptr && pSettings->GetBool(SWITCH_NAMES[i].pszSetting, false) ? 1 : 0;
}

void RegisterConsoleEntries(CConsole* pConsole, CSettings* pSettings,
                            void (*pfnAfterAIInfo)(CConsole* pConsole))
{
    if (pConsole != nullptr)
    {
        // Packs the switch number into the context pointer, so nothing has to be allocated or kept
        // alive for the handler.
        auto toggle = [pConsole](ESwitch eSwitch)
        {
            pConsole->AddCommand(SWITCH_NAMES[eSwitch].pszCommand, OnToggle,
                                 reinterpret_cast<void*>(static_cast<intptr_t>(eSwitch)), true);
        };
        toggle(adsDRAW_CONTOUR_2D);
        toggle(adsDRAW_VISION);
        toggle(adsDRAW_AI_INFO);
        if (pfnAfterAIInfo != nullptr)
            pfnAfterAIInfo(pConsole);
        toggle(adsDRAW_REVIEW_MANAGER);
        toggle(adsDRAW_AI_BEHAVIOR);
        toggle(adsDRAW_UNITS_COUNT);
        pConsole->AddCommand("AIMoving", OnNothing, nullptr, true);
        toggle(adsAI_BEHAVIOUR);
        pConsole->AddCommand("DebugTrace", OnNothing, nullptr, true);
    }
    ReadSettings(pSettings);
}
} // namespace AIDebugSwitches
