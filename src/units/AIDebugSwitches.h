#pragma once

// The units: the unit thing CEntity with its life, production, physics and missiles, a building's AI
// links CAIInfo, the unit table, and the AI description and force tables. It may use the folders below
// it (effects, world and those under them); a unit's AI and a building's machine factory are reached
// through the interfaces IUnitBrain and IFactoryBrain, which the unit AI fills; its general, its
// navigation maps and the network announcements through reviewed ways up (scripts/upward-includes.txt).
//
// The debug switches of the unit AI and the computer players. Each is a 32-bit flag with a console
// command that toggles it and a setting ("Debug/AI/<name>", default off) that gives its state each
// time the entries are registered (at every map and scenery load). The drawing code reads them
// through the functions below; none of them changes what the simulation does, so a replay runs the
// same with any of them on. Main thread only.

#include <cstdint>

class CConsole;
class CSettings;

namespace AIDebugSwitches
{
// A fixed underlying type: a switch number from outside (a console line, a setting) may be any int,
// and the range checks must see it as it came.
enum ESwitch : int
{
    adsDRAW_CONTOUR_2D,     // "DrawContour2D": the footprint contours in the entity update
    adsDRAW_VISION,         // "DrawVision": the unit AI's hearing and view shapes
    adsDRAW_AI_INFO,        // "DrawAIInfo": the unit AI's text
    adsDRAW_REVIEW_MANAGER, // "DrawReviewManager": the review manager's groups
    adsDRAW_AI_BEHAVIOR,    // "DrawAIBehavior": the unit AI's behaviour and speed lines
    adsDRAW_UNITS_COUNT,    // "DrawUnitsCount": the rival manager's unit count and generals
    adsAI_BEHAVIOUR,        // "AIBehaviour": read by nothing else
    adsCOUNT
};

bool DrawContour2D();
bool DrawVision();
bool DrawAIInfo();
bool DrawReviewManager();
bool DrawAIBehavior();
bool DrawUnitsCount();
bool AIBehaviour();

bool Get(ESwitch eSwitch);
void Set(ESwitch eSwitch, bool bOn);
// The console command ("DrawVision") and the setting ("Debug/AI/DrawVision") of a switch.
const char* GetCommandName(ESwitch eSwitch);
const char* GetSettingKey(ESwitch eSwitch);

// Every switch from its setting; a null store turns them all off.
void ReadSettings(CSettings* pSettings);
// Registers the toggles in their order, with the two commands that do nothing ("AIMoving" after
// "DrawUnitsCount", "DebugTrace" last), then reads the settings. pfnAfterAIInfo, when given,
// registers its own entries between "DrawAIInfo" and "DrawReviewManager" (the computer players'
// statistics commands sit there). A name the console holds already keeps its first entry. A null
// console only reads the settings.
void RegisterConsoleEntries(CConsole* pConsole, CSettings* pSettings,
                            void (*pfnAfterAIInfo)(CConsole* pConsole) = nullptr);
} // namespace AIDebugSwitches
