/*
 * Checks how a library of fire definitions finds, loads, rereads and saves them, using a folder of
 * small definition files written for each test. The list gives each place a fixed index, and
 * asking for a name or an index reads its file when it is first needed. The order of the calls in
 * a test therefore decides the order of loading, which can differ from the list's order and is the
 * one a saved section keeps. The save tests pass Section.bin from one library to another, or write
 * it by hand with wrong contents to see it refused.
 */
#include "effects/CFireSettings.h"

#include "core/CBinaryFile.h"
#include "effects/CFireSetting.h"
#include "effects/EffectsFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace
{
// One section, so one component; the reload test appends a Sound section and then expects two.
const char* const SIMPLE = "FIRE SETTINGS\nSystem = \"s\"\nParticles = 5\n";

class FireLibrary : public ::testing::Test
{
protected:
    FireLibrary()
    {
        // An index is 10000 plus the place in this list: Speech 10000, Camp 10001, Missing 10002,
        // the second Camp 10003, Other 10004. The tests spell these numbers out, so a new entry
        // belongs at the end.
        m_Folder.WriteList({"System\\Speech.fir", "Fire\\Camp.fir", "Fire/Missing.fir", "Fire\\Camp.fir",
                            "Fire\\Other.fir"});
        m_Folder.WriteFire("System/Speech.fir", "FIRE SETTINGS\nSound = \"voice\"\n");
        m_Folder.WriteFire("Fire/Camp.fir", SIMPLE);
        m_Folder.WriteFire("Fire/Other.fir", SIMPLE);
        // This file exists but is not listed, so its refusal comes from the list and not from the
        // disk.
        m_Folder.WriteFire("Fire/Unlisted.fir", SIMPLE);
        m_Library.LoadList();
    }

    // Saves the library's section and reads it into the library again; the load's result.
    bool SaveAndLoad(CFireSettings& from, CFireSettings& to)
    {
        {
            // The inner scope ends the writer before the same file is opened for reading. A failed
            // write returns false just as a failed load does.
            CBinaryFile file("Section.bin", CBinaryFile::OPEN_WRITE);
            if (!from.SaveLoad(file, true) || !file.Close())
                return false;
        }
        CBinaryFile file("Section.bin", CBinaryFile::OPEN_READ);
        return to.SaveLoad(file, false);
    }

    CEffectsFolder m_Folder;
    CFireSettings m_Library;
};

TEST_F(FireLibrary, TheListNumbersTheFilesAndTheSpeechEffectIsLoadedFirst)
{
    ASSERT_EQ(m_Library.GetLoadedCount(), 1);
    EXPECT_EQ(m_Library.GetLoaded(0)->m_nIndex, CFireSettings::SPEECH_INDEX);
    EXPECT_EQ(m_Library.GetIndex("Fire\\Camp.fir"), 10001);
    EXPECT_EQ(m_Library.GetIndex("Fire\\Other.fir"), 10004);
    // GetIndex loads what it finds: the two lookups above bring the count from 1 to 3.
    EXPECT_EQ(m_Library.GetLoadedCount(), 3);
}

TEST_F(FireLibrary, TwoSpellingsOfOneFileAreOneDefinition)
{
    EXPECT_EQ(m_Library.GetIndex("System/Speech.fir"), 10000);
    EXPECT_EQ(m_Library.GetIndex("system\\speech.fir"), 10000);
    EXPECT_EQ(m_Library.GetIndex("FIRE/CAMP.FIR"), 10001);
    EXPECT_EQ(m_Library.GetIndex("fire\\camp.fir"), 10001);
    EXPECT_EQ(m_Library.GetLoadedCount(), 2);
    EXPECT_EQ(m_Library.GetSetting(10001), m_Library.GetLoaded(1));
}

TEST_F(FireLibrary, NamesAndIndicesWithoutADefinition)
{
    // The cast gives the braced list one element type, which a bare nullptr beside the strings
    // would not. Missing is listed but has no file, and a trailing separator makes Camp an unknown
    // name.
    for (const char* pName : {static_cast<const char*>(nullptr), "", "Fire\\Unlisted.fir",
                              "Fire\\Missing.fir", "..\\Misc\\Fires.dat", "Fire\\Camp.fir\\"})
        EXPECT_EQ(m_Library.GetIndex(pName), -1) << (pName != nullptr ? pName : "null");
    // The missing file's index and the duplicate's place (its name belongs to the first place),
    // asked twice: one attempt each, no definition kept.
    for (int nIndex : {-1, 0, 9999, 10002, 10003, 10005, 10002})
        EXPECT_EQ(m_Library.GetSetting(nIndex), nullptr) << nIndex;
    EXPECT_EQ(m_Library.GetLoadedCount(), 1);
    // The places that failed before it do not shift Other, which still answers to 10004.
    ASSERT_NE(m_Library.GetSetting(10004), nullptr);
    EXPECT_EQ(m_Library.GetSetting(10004)->m_nIndex, 10004);
}

TEST_F(FireLibrary, WithoutAListNothingIsKnown)
{
    CFireSettings library;
    library.LoadList("Data\\Misc\\NoSuchList.dat");
    EXPECT_EQ(library.GetListedCount(), 0);
    EXPECT_EQ(library.GetIndex("System\\Speech.fir"), -1);
    EXPECT_EQ(library.GetSetting(10000), nullptr);
}

TEST_F(FireLibrary, ReloadReadsATouchedFileOnce)
{
    CFireSetting* pCamp = m_Library.GetSetting(10001);
    ASSERT_NE(pCamp, nullptr);
    ASSERT_EQ(pCamp->GetComponentCount(), 1);
    // The component's address is kept to tell later whether the definition was left alone.
    const CFireComponentSetting* pFirst = pCamp->GetComponent(0);

    m_Library.ReloadChanged();
    EXPECT_EQ(pCamp->GetComponent(0), pFirst) << "an unchanged file is not read again";

    m_Folder.WriteFire("Fire/Camp.fir", std::string(SIMPLE) + "Sound = \"crackle\"\n");
    // The rewrite follows the first write within moments, so the file is touched explicitly
    // instead of relying on the clock to tell the two apart.
    m_Folder.Touch("Fire/Camp.fir", 5);
    m_Library.ReloadChanged();
    EXPECT_EQ(m_Library.GetSetting(10001), pCamp) << "the definition stays where running effects find it";
    EXPECT_EQ(pCamp->GetComponentCount(), 2);
    const CFireComponentSetting* pReread = pCamp->GetComponent(0);
    m_Library.ReloadChanged();
    EXPECT_EQ(pCamp->GetComponent(0), pReread);
}

TEST_F(FireLibrary, ASavedSectionLoadsBackInItsOrderKeepingWhatIsLoaded)
{
    // Other is asked for before Camp, so the load order is 10000, 10004, 10001 and differs from
    // the list. Only then can the checks below show which of the two orders the section keeps.
    ASSERT_EQ(m_Library.GetIndex("Fire\\Other.fir"), 10004);
    ASSERT_EQ(m_Library.GetIndex("Fire\\Camp.fir"), 10001);

    CFireSettings loaded;
    loaded.LoadList();
    CFireSetting* pSpeech = loaded.GetLoaded(0);
    ASSERT_TRUE(SaveAndLoad(m_Library, loaded));
    ASSERT_EQ(loaded.GetLoadedCount(), 3);
    EXPECT_EQ(loaded.GetLoaded(0), pSpeech) << "a definition already loaded is kept";
    EXPECT_EQ(loaded.GetLoaded(1)->m_strName, "fire\\other.fir");
    EXPECT_EQ(loaded.GetLoaded(2)->m_strName, "fire\\camp.fir");
    EXPECT_EQ(loaded.GetSetting(10001), loaded.GetLoaded(2));

    // Saving again gives the same section.
    ASSERT_TRUE(SaveAndLoad(loaded, m_Library));
    // The next save overwrites Section.bin, so its bytes are taken now, in binary mode to keep
    // them untranslated. The lambda closes the stream before the file is written again.
    const std::string sFirst = []
    {
        std::ifstream in("Section.bin", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    ASSERT_TRUE(SaveAndLoad(m_Library, loaded));
    std::ifstream in("Section.bin", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), sFirst);
}

TEST_F(FireLibrary, ASavedDefinitionWhoseFileIsGoneStaysEmpty)
{
    ASSERT_EQ(m_Library.GetIndex("Fire\\Other.fir"), 10004);
    m_Folder.Remove("Fire/Other.fir");
    CFireSettings loaded;
    loaded.LoadList();
    ASSERT_TRUE(SaveAndLoad(m_Library, loaded));
    CFireSetting* pOther = loaded.GetSetting(10004);
    // GetSetting gives null for a listed file that was never there, but a saved record yields a
    // definition even so, only without components.
    ASSERT_NE(pOther, nullptr);
    EXPECT_EQ(pOther->GetComponentCount(), 0);
}

// A saved section naming a file the list does not hold with that index is damage or a different
// game's data: the load fails and the library is as it was.
TEST_F(FireLibrary, ASavedSectionIsCheckedBeforeAnythingChanges)
{
    // Writes the section's layout by hand. The count is passed apart from the records so that the
    // two can disagree.
    auto writeSection = [](int32_t nCount, const std::vector<std::pair<const char*, int32_t>>& records)
    {
        CBinaryFile file("Section.bin", CBinaryFile::OPEN_WRITE);
        file.SaveLoadMarker("CFireSettingsStart", true);
        file.WriteInt(nCount);
        for (const auto& [pName, nIndex] : records)
        {
            file.SaveLoadMarker("CFireSettingStart", true);
            file.WriteString(pName);
            file.WriteInt(nIndex);
            file.SaveLoadMarker("CFireSettingEnd", true);
        }
        file.SaveLoadMarker("CFireSettingsEnd", true);
        file.Close();
    };
    struct SCase
    {
        const char* pWhat;
        int32_t nCount;
        std::vector<std::pair<const char*, int32_t>> records;
    };
    // Fire\camp.fir with 10001 would be accepted, and the cases depart from that record. The empty
    // name carries -1 because GetIndex answers -1 for an unknown name, so comparing the two
    // indices alone would let it through.
    const SCase aCases[] = {
        {"unlisted name", 1, {{"fire\\unlisted.fir", 10001}}},
        {"another index", 1, {{"fire\\camp.fir", 10004}}},
        {"the duplicate's place", 1, {{"fire\\camp.fir", 10003}}},
        {"a path out of the folder", 1, {{"..\\misc\\fires.dat", 10001}}},
        {"a name not in its one form", 1, {{"Fire/Camp.fir", 10001}}},
        {"an empty name", 1, {{"", -1}}},
        {"a count beyond the bytes", 1000, {{"fire\\camp.fir", 10001}}},
        {"a negative count", -1, {}},
    };
    for (const SCase& c : aCases)
    {
        writeSection(c.nCount, c.records);
        const int nBefore = m_Library.GetLoadedCount();
        const CFireSetting* pFirst = m_Library.GetLoaded(0);
        CBinaryFile file("Section.bin", CBinaryFile::OPEN_READ);
        EXPECT_FALSE(m_Library.SaveLoad(file, false)) << c.pWhat;
        EXPECT_EQ(m_Library.GetLoadedCount(), nBefore) << c.pWhat;
        EXPECT_EQ(m_Library.GetLoaded(0), pFirst) << c.pWhat;
    }
    writeSection(2, {{"fire\\camp.fir", 10001}, {"fire\\camp.fir", 10001}});
    CBinaryFile file("Section.bin", CBinaryFile::OPEN_READ);
    EXPECT_TRUE(m_Library.SaveLoad(file, false)) << "a name saved twice is one definition";
}
} // namespace
