#pragma once

// The voices the command input plays for its map events: a unit's reply and the narrator's
// message (audio/Voices.h). The record starts with those two; a test puts its own answers in and
// the defaults back, so that it can hear which unit said what without the voice files. A null
// member plays nothing. Main thread only.

class CEntity;
class CFire;
class CStr;
class CVector3;

struct SCommandInputVoices
{
    // The speech effect of the unit's reply to the event, or null when none plays.
    CFire* (*pfnUnitVoice)(CEntity* pUnit, int nEvent, CStr* pRemembered);
    // The narrator's speech effect for the event at the point, or null.
    CFire* (*pfnNarratorMessage)(const CVector3& vPoint, int nEvent);
};

extern SCommandInputVoices g_CommandInputVoices;
