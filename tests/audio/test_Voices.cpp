// The narrator's and the units' voices: which recording an event names in the player's language
// and a nation's voice set, the fair draw among a unit's recordings, the remembered reply, and
// the names that must not reach outside the speech folder.

#include "audio/Voices.h"
#include "core/CSettings.h"
#include "core/CStr.h"
#include "core/CVector3.h"
#include "core/CoreServices.h"
#include "core/Random.h"
#include "platform/FileSystem.h"
#include "support/DoorScope.h"
#include "support/FakeAppHost.h"
#include "support/TestSettings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
// What the voices' host was asked: the files said and where.
std::vector<std::string> s_aSaid;
// What the recorder answers when asked for a nation. In the cases below 0 to 3 each select a voice
// set, and -1 stands for a machine without a general; SetUp puts both back to 1.
int s_nLocalNation = 1;
int s_nUnitNation = 1;
// A marker that is only compared, never dereferenced here. It need only differ from null, so that
// a started speech can be told from a refused one.
CFire* const SPEECH = reinterpret_cast<CFire*>(&s_nLocalNation);

// Narrator and unit files go into the same list, in call order, so a test can read the last file
// said or compare the whole history. A request that is refused before it reaches the host leaves
// no entry.
class CVoiceRecorder final : public IVoiceHost
{
public:
    int LocalNation() override { return s_nLocalNation; }
    CFire* CreateNarratorFire(const CVector3&, const char* pszFile) override
    {
        s_aSaid.emplace_back(pszFile);
        return SPEECH;
    }
    int UnitNation(const CEntity*) override { return s_nUnitNation; }
    // The same name for whatever unit is asked about, so the file chosen depends only on the
    // nation, the event and the draw.
    const char* UnitName(const CEntity*) override { return "Aldor_Knight"; }
    CFire* PlayUnitSpeech(CEntity*, const char* pszFile) override
    {
        s_aSaid.emplace_back(pszFile);
        return SPEECH;
    }
};

class VoicesTest : public testing::Test
{
protected:
    // Both global pointers are kept before they are replaced, so that TearDown can put them back.
    // The recordings are written before the caches are flushed at the end.
    void SetUp() override
    {
        ASSERT_TRUE(m_Settings.Open("Software\\Tarvel\\Castelon"));
        m_Settings.SetString("Language", "English");
        m_pKeptSettings = g_pSettings;
        g_pSettings = &m_Settings;
        m_pKeptHost = g_pAppHost;
        g_pAppHost = &m_Host;
        s_aSaid.clear();
        s_nLocalNation = s_nUnitNation = 1;
        const std::string sVoices = "Data/Sounds/Speech/English/AldorsVoices/Voice1/";
        // The second name differs in case and must still match. The .txt file and the archer's
        // recording must not turn up among the knight's replies.
        for (const char* pName : {"Aldor_Knight_singleselect1.wav", "aldor_knight_SINGLESELECT2.WAV",
                                  "Aldor_Knight_singleselect3.wav", "Aldor_Knight_groupselect1.wav",
                                  "Aldor_Knight_singleselect.txt", "Aldor_Archer_singleselect1.wav"})
            m_Game.Write(sVoices + pName, "RIFF");
        // A folder whose name matches is no recording.
        Platform::CreateFolder(m_Game.Path() + "/" + sVoices + "Aldor_Knight_singleselect_old.wav");
        // The only death recording, and it lies in the set of nation 0: a death reply is therefore
        // proof that this set was searched.
        m_Game.Write("Data/Sounds/Speech/English/None/Voice1/Aldor_Knight_death1.wav", "RIFF");
        // Both caches go, after the files are written: a listing kept from an earlier test would
        // otherwise answer for this test's folder.
        Platform::FlushPathCache();
        Voices::FlushRecordings();
    }
    void TearDown() override
    {
        // The globals point at members of the fixture, so they are restored before those members
        // are destroyed.
        g_pAppHost = m_pKeptHost;
        g_pSettings = m_pKeptSettings;
    }

    CEntity* Unit() { return reinterpret_cast<CEntity*>(&m_Settings); }

    CTestSettingsFolder m_Folder;
    CTempFolder m_Game;
    // Takes its path from m_Game and so must be declared after it. Members are destroyed in
    // reverse order, so this one goes before the folder does.
    CRunFromGameFolder m_Run{m_Game.Path()};
    CSettings m_Settings;
    CSettings* m_pKeptSettings = nullptr;
    CFakeAppHost m_Host;
    IAppHost* m_pKeptHost = nullptr;
    CVoiceRecorder m_Voices;
    // Declared after m_Voices, whose address it takes, so the recorder outlives the door.
    CDoorScope<IVoiceHost> m_VoiceDoor{g_pVoiceHost, &m_Voices};
};
} // namespace

TEST_F(VoicesTest, NamesFollowTheLanguageTheNationAndTheEvent)
{
    struct SCase
    {
        int nNation;
        int nEvent;
        const char* pNarrator; // empty: none
        const char* pUnitPattern;
    };
    // A narrator's event is one exact file, while a unit's has a star before the extension so that
    // numbered takes match. Nation 4, event veCOUNT and event -1 lie just outside the valid ranges
    // and give empty strings for both.
    const SCase aCases[] = {
        {1, veENEMYSIGHTED, "English\\AldorsVoices\\Narrator\\enemysighted.wav",
         "English\\AldorsVoices\\Voice1\\Aldor_Knight_enemysighted*.wav"},
        {0, veBIRTH, "English\\None\\Narrator\\birth.wav", "English\\None\\Voice1\\Aldor_Knight_birth*.wav"},
        {2, veDEFEAT, "English\\Tesmarian\\Narrator\\defeat.wav",
         "English\\Tesmarian\\Voice1\\Aldor_Knight_defeat*.wav"},
        {3, veUNIT_LOST, "English\\Barbarian\\Narrator\\unit_lost.wav",
         "English\\Barbarian\\Voice1\\Aldor_Knight_unit_lost*.wav"},
        {4, veBIRTH, "", ""},
        {1, veCOUNT, "", ""},
        {1, -1, "", ""},
    };
    for (const SCase& c : aCases)
    {
        EXPECT_EQ(Voices::MakeNarratorFile(c.nNation, c.nEvent), c.pNarrator) << c.nNation << " " << c.nEvent;
        EXPECT_EQ(Voices::MakeUnitPattern(c.nNation, "Aldor_Knight", c.nEvent), c.pUnitPattern)
            << c.nNation << " " << c.nEvent;
    }
    EXPECT_EQ(Voices::FindEvent("BuildingComplete"), veBUILDINGCOMPLETE);
    // An unknown name gives -1, which the two path makers above turn into an empty string, so the
    // result can be passed on unchecked.
    EXPECT_EQ(Voices::FindEvent("nothing"), -1);
    // The setting becomes a folder: a path in it names nothing.
    m_Settings.SetString("Language", "..\\Secret");
    // The language is read again at the call: the new setting takes effect with no flush in
    // between.
    EXPECT_EQ(Voices::MakeNarratorFile(1, veBIRTH), "");
    EXPECT_EQ(Voices::MakeUnitPattern(1, "Aldor_Knight", veBIRTH), "");
    EXPECT_EQ(Voices::MakeUnitPattern(1, "..\\Aldor_Knight", veBIRTH), "") << "the unit's name likewise";
}

TEST_F(VoicesTest, TheNarratorSpeaksOnlyWithALocalGeneralAndOutsideScriptScenes)
{
    EXPECT_EQ(PlayNarratorMessage(CVector3(1, 2, 3), veENEMYSIGHTED), SPEECH);
    // Nation 0 still has a narrator, from the "None" set; only the negative answer below silences
    // it.
    s_nLocalNation = 0;
    EXPECT_EQ(PlayNarratorMessage(CVector3(1, 2, 3), veUNIT_LOST), SPEECH);
    // A network client has no general of its own.
    s_nLocalNation = -1;
    EXPECT_EQ(PlayNarratorMessage(CVector3(1, 2, 3), veENEMYSIGHTED), nullptr);
    s_nLocalNation = 1;
    // The scene silences units as well as the narrator. It is switched off again before the bad
    // event is tried, so that the event alone explains that null.
    m_Host.m_bScriptScene = true;
    EXPECT_EQ(PlayNarratorMessage(CVector3(1, 2, 3), veENEMYSIGHTED), nullptr);
    EXPECT_EQ(PlayUnitVoice(Unit(), veSINGLESELECT, nullptr), nullptr);
    m_Host.m_bScriptScene = false;
    EXPECT_EQ(PlayNarratorMessage(CVector3(1, 2, 3), -1), nullptr);
    // Five of the seven calls were refused, and none of those reached the host.
    EXPECT_EQ(s_aSaid, (std::vector<std::string>{"English\\AldorsVoices\\Narrator\\enemysighted.wav",
                                                 "English\\None\\Narrator\\unit_lost.wav"}));
}

TEST_F(VoicesTest, AUnitSaysEachOfItsRecordingsWithTheSameChance)
{
    const std::string sFolder = "English\\AldorsVoices\\Voice1\\";
    // Matching ignores case, but the order is by character value: "A" sorts before "a", so
    // recording 2 comes last. The order matters because a draw is an index into this list.
    EXPECT_EQ(Voices::FindRecordings(sFolder + "Aldor_Knight_singleselect*.wav"),
              (std::vector<std::string>{sFolder + "Aldor_Knight_singleselect1.wav",
                                        sFolder + "Aldor_Knight_singleselect3.wav",
                                        sFolder + "aldor_knight_SINGLESELECT2.WAV"}));
    // A fixed seed makes the counts repeatable. With 3000 picks among 3 files each should come
    // near 1000, and 100 either way is allowed.
    SetRandomSeed(12345);
    std::map<std::string, int> counts;
    constexpr int PICKS = 3000;
    for (int i = 0; i < PICKS; ++i)
    {
        // With null for the remembered reply nothing is kept, so each call draws anew.
        ASSERT_EQ(PlayUnitVoice(Unit(), veSINGLESELECT, nullptr), SPEECH);
        ++counts[s_aSaid.back()];
    }
    ASSERT_EQ(counts.size(), 3u);
    for (const auto& [sFile, nCount] : counts)
        EXPECT_NEAR(nCount, PICKS / 3, PICKS / 30) << sFile;
    // One draw per reply, none without a recording.
    const uint32_t nSeed = GetRandomSeed();
    // The knight has no victory recording. The unchanged seed shows that the draw comes only after
    // a match was found, so a silent event does not shift later random numbers.
    EXPECT_EQ(PlayUnitVoice(Unit(), veVICTORY, nullptr), nullptr);
    EXPECT_EQ(GetRandomSeed(), nSeed);
    EXPECT_EQ(PlayUnitVoice(nullptr, veSINGLESELECT, nullptr), nullptr);
    // Nation 0 takes the "None" set.
    s_nUnitNation = 0;
    EXPECT_EQ(PlayUnitVoice(Unit(), veDEATH, nullptr), SPEECH);
    EXPECT_EQ(s_aSaid.back(), "English\\None\\Voice1\\Aldor_Knight_death1.wav");
}

// The matches of a pattern are kept with the folder's listing: each pattern answers in its own
// spelling of the folder, and a recording added later is found once the listings are flushed.
TEST_F(VoicesTest, APatternsMatchesAreKeptUntilTheListingsAreFlushed)
{
    const std::string sFolder = "English\\AldorsVoices\\Voice1\\";
    const std::string sOther = "english/aldorsvoices/voice1/";
    const std::vector<std::string> aKnown = {sFolder + "Aldor_Knight_groupselect1.wav"};
    EXPECT_EQ(Voices::FindRecordings(sFolder + "Aldor_Knight_groupselect*.wav"), aKnown);
    // The pattern's folder part is returned as it was written, even though both spellings reach
    // the same folder on disk.
    EXPECT_EQ(Voices::FindRecordings(sOther + "Aldor_Knight_groupselect*.wav"),
              std::vector<std::string>{sOther + "Aldor_Knight_groupselect1.wav"});
    // The question mark takes exactly one character, here the "1".
    EXPECT_EQ(Voices::FindRecordings(sFolder + "Aldor_Knight_groupselect?.wav"), aKnown);
    EXPECT_TRUE(Voices::FindRecordings("..\\Aldor_Knight_groupselect*.wav").empty());

    m_Game.Write("Data/Sounds/Speech/English/AldorsVoices/Voice1/Aldor_Knight_groupselect2.wav", "RIFF");
    Platform::FlushPathCache();
    // Flushing the path cache is not enough: the voices keep their own listing, which still
    // answers with one file until FlushRecordings.
    EXPECT_EQ(Voices::FindRecordings(sFolder + "Aldor_Knight_groupselect*.wav"), aKnown);
    Voices::FlushRecordings();
    const std::vector<std::string> aBoth = {sFolder + "Aldor_Knight_groupselect1.wav",
                                            sFolder + "Aldor_Knight_groupselect2.wav"};
    EXPECT_EQ(Voices::FindRecordings(sFolder + "Aldor_Knight_groupselect*.wav"), aBoth);
    // A pick draws once among the kept matches.
    SetRandomSeed(7);
    // The draw is taken in advance and the seed set back, so that PickRecording meets the same
    // number.
    const int64_t nDraw = NextRandom();
    SetRandomSeed(7);
    // Scales a draw below 32768 to an index below 2: 10000 * 2 >> 15 is 0 and 20000 * 2 >> 15 is
    // 1.
    EXPECT_EQ(Voices::PickRecording(sFolder + "Aldor_Knight_groupselect*.wav"),
              aBoth[static_cast<size_t>((nDraw * 2) >> 15)]);
}

TEST_F(VoicesTest, ARememberedReplyRepeatsAndStaysInsideTheSpeechFolder)
{
    CStr strRemembered;
    // An empty string means nothing is remembered yet: a recording is drawn and its name stored in
    // the string.
    ASSERT_EQ(PlayUnitVoice(Unit(), veSINGLESELECT, &strRemembered), SPEECH);
    const std::string sFirst = s_aSaid.back();
    EXPECT_EQ(std::string(strRemembered.GetView()), sFirst);
    for (int i = 0; i < 10; ++i)
    {
        // The folder holds no group attack recording, so a reply can come only from the remembered
        // name. Ten repeats would also expose a new draw.
        ASSERT_EQ(PlayUnitVoice(Unit(), veGROUPATTACK, &strRemembered), SPEECH);
        EXPECT_EQ(s_aSaid.back(), sFirst);
    }
    // A remembered pattern is the pattern: the unit's own events do not matter.
    CStr strPattern("English\\AldorsVoices\\Voice1\\Aldor_Knight_group*.wav");
    ASSERT_EQ(PlayUnitVoice(Unit(), veSINGLESELECT, &strPattern), SPEECH);
    EXPECT_EQ(s_aSaid.back(), "English\\AldorsVoices\\Voice1\\Aldor_Knight_groupselect1.wav");
    // Four ways out of the speech folder: climbing at the start, a leading backslash, a drive
    // letter, and climbing after a valid folder.
    for (const char* pBad : {"..\\..\\Sounds\\*.wav", "\\English\\*.wav", "C:*.wav", "English\\..\\..\\*"})
    {
        CStr strBad(pBad);
        EXPECT_EQ(PlayUnitVoice(Unit(), veSINGLESELECT, &strBad), nullptr) << pBad;
        // A refused name stays in the string as it was; it is neither cleared nor replaced by a
        // fresh draw.
        EXPECT_STREQ(strBad.GetString(), pBad);
    }
}
