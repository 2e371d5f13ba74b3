#pragma once

// The narrator's announcements of map events and the units' spoken replies: a numbered event
// becomes a WAV recording under "Data\Sounds\Speech\" in the player's language ("Language") and in
// the voice set of a nation, played as a speech effect. Main thread only.
//
// The effects, the units and the computer players live above this folder: the application puts
// its host behind g_pVoiceHost, and a test its own. A null door is a service that is absent (no
// narrator, no unit speech).

#include <string>
#include <string_view>
#include <vector>

class CEntity;
class CFire;
class CStr;
class CVector3;

// The events, as the input manager raises them; the code is the index of the event's name.
enum EVoiceEvent
{
    veBIRTH = 0,
    veSINGLESELECT = 1,
    veGROUPSELECT = 2,
    veSINGLEATTACK = 3,
    veGROUPATTACK = 4,
    veCONFIRMATION = 5,
    veREFUSAL_CANTBUILDHERE = 6,
    veREFUSAL_NORESOURCES = 7,
    veREFUSAL_ABSTRACT = 8,
    veREFUSAL_NOPATH = 9,
    veBUILDINGCOMPLETE = 10,
    veREPAIRCOMPLETE = 11,
    veIRONMINE_ALMOSTDEPLETED = 12,
    veIRONMINE_DEPLETED = 13,
    veENEMYSIGHTED = 14,
    veWOOD_TOOFAR = 15,
    veSTONE_TOOFAR = 16,
    veIRON_TOOFAR = 17,
    veHOLDPOSITION_ON = 18,
    veHOLDPOSITION_OFF = 19,
    veIDLE = 20,
    veDEATH = 21,
    veBUILDING_LOST = 22,
    veHERO_LOST = 23,
    veUNIT_LOST = 24,
    veBUILDING_DAMAGED = 25,
    veHERO_ALMOSTDEAD = 26,
    veUPGRADECOMPLETE = 27,
    veVICTORY = 28,
    veDEFEAT = 29,
    veCOUNT = 30,
};

// What the voices ask of the layers above.
class IVoiceHost
{
public:
    // The nation of the local player's general (1 Aldor, 2 Tesmar, 3 Barbarian, 0 none), or -1
    // when there is no computer-player manager or no general of the local player (a network
    // client).
    virtual int LocalNation() = 0;
    // The speech effect playing a file (relative to the speech folder) at a place.
    virtual CFire* CreateNarratorFire(const CVector3& vPoint, const char* pszFile) = 0;
    // The nation of the unit's description, and its type name.
    virtual int UnitNation(const CEntity* pUnit) = 0;
    virtual const char* UnitName(const CEntity* pUnit) = 0;
    // The unit says a file (relative to the speech folder); the speech effect or null.
    virtual CFire* PlayUnitSpeech(CEntity* pUnit, const char* pszFile) = 0;

protected:
    ~IVoiceHost() = default;
};

extern IVoiceHost* g_pVoiceHost;

// The narrator announces the event at the point: the speech effect, or null during a script scene,
// without a local general, for an unknown event or when the effect cannot be made.
CFire* PlayNarratorMessage(const CVector3& vPoint, int nEvent);
// The unit replies to the event with one of its recordings for it, drawn at random; the speech
// effect or null. pRemembered (may be null): when it holds a name, that name is the pattern and
// the reply repeats; the name said is written back into it.
CFire* PlayUnitVoice(CEntity* pUnit, int nEvent, CStr* pRemembered);

namespace Voices
{
// The name of an event ("enemysighted"), or null for a code outside 0..veCOUNT-1.
const char* GetEventName(int nEvent);
// The code of an event's name (case ignored), or -1.
int FindEvent(std::string_view strName);
// The voice set folder of a nation ("AldorsVoices"), or null for an unknown nation.
const char* GetVoiceSet(int nNation);
// The "Language" setting ("Russian" when missing); empty when it is not one plain name.
std::string GetLanguage();
// Relative to the speech folder: "<Language>\<set>\Narrator\<event>.wav", and the pattern of a
// unit's recordings "<Language>\<set>\Voice1\<unit>_<event>*.wav"; empty for an unknown nation or
// event, or a unit name that is not one plain name.
std::string MakeNarratorFile(int nNation, int nEvent);
std::string MakeUnitPattern(int nNation, const char* pszUnit, int nEvent);
// The files (no folders) of the speech folder that match the pattern (its last part may hold '*'
// and '?', case ignored), each as the pattern's folder part and the file's name, sorted by name.
// A pattern that could reach outside the speech folder finds nothing. Each folder is listed once
// (the recordings do not change while the game runs); FlushRecordings forgets the listings.
std::vector<std::string> FindRecordings(const std::string& strPattern);
// One of those files drawn at random ((r x count) >> 15, one NextRandom, none without a file);
// empty when none matches.
std::string PickRecording(const std::string& strPattern);
// The files (no folders) of a folder relative to the speech folder ("" or ending in a separator).
const std::vector<std::string>& ListRecordings(const std::string& strFolder);
void FlushRecordings();
} // namespace Voices
