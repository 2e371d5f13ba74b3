// The sample effect files: the data tool's registered files and the list it writes, and the
// effects of the sample Data folder as the game's library reads them.

#include "SampleDataFolder.h"
#include "audio/WaveFormat.h"
#include "core/CResourcePack.h"
#include "core/CTextTree.h"
#include "datatool/SampleFires.h"
#include "effects/CFireSetting.h"
#include "effects/CFireSettings.h"
#include "effects/CParticleSystemSetting.h"
#include "platform/FileSystem.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace
{
// The sample data's folder as the working folder, as the game runs.
class SampleFires : public ::testing::Test
{
protected:
    // The old folder is saved in the initialiser list, before the body switches folders. The list
    // is loaded only after the switch, so that its files are looked up from the sample folder.
    SampleFires() : m_sOldFolder(Platform::GetWorkingFolder())
    {
        // The sample folder is the Data folder itself, so its parent becomes the working folder
        // and paths such as "Data/Textures.res" resolve from there.
        Platform::SetWorkingFolder(SampleDataFolder() + "/..");
        m_Library.LoadList();
    }
    // The working folder belongs to the whole process; left changed, it would carry over into
    // tests that run later in the same process.
    ~SampleFires() override { Platform::SetWorkingFolder(m_sOldFolder); }

    // Uses EXPECT_NE and ADD_FAILURE because the ASSERT macros return without a value and cannot
    // stand in a function that returns a reference. A lookup that fails is recorded, and the
    // caller goes on with a default setting instead of a null pointer.
    const CParticleSystemSetting& System(const char* pName, int nComponent)
    {
        const CFireSetting* pSetting = m_Library.GetSetting(m_Library.GetIndex(pName));
        EXPECT_NE(pSetting, nullptr) << pName;
        // Static, because a reference to it outlives the call.
        static const CParticleSystemSetting s_Empty;
        // The order matters: the null test comes first, then the count, and only then is the
        // component fetched for its type. The static_cast below checks nothing itself and relies
        // on that type test.
        if (pSetting == nullptr || nComponent >= pSetting->GetComponentCount() ||
            pSetting->GetComponent(nComponent)->GetType() != fctSYSTEM)
        {
            ADD_FAILURE() << pName << " has no particle system " << nComponent;
            return s_Empty;
        }
        return static_cast<const CParticleSystemSetting&>(*pSetting->GetComponent(nComponent));
    }

    std::string m_sOldFolder;
    CFireSettings m_Library;
};

TEST(SampleFireList, TheSpeechEffectComesFirstAndTheListNamesEveryFileOnce)
{
    const std::vector<DataTool::SSampleFire> fires = DataTool::GetSampleFires();
    // Fatal, since front() on an empty vector is undefined.
    ASSERT_FALSE(fires.empty());
    EXPECT_EQ(fires.front().m_sName, "System\\Speech.fir");

    CTempFolder folder;
    // The list is written to disk and read back through CTextTree, so the check covers the text's
    // syntax as well as the names.
    folder.Write("Fires.dat", DataTool::MakeFiresList(fires));
    CTextTree list((folder / "Fires.dat").c_str(), CTextTree::ttREAD);
    ASSERT_TRUE(list.IsOpen()) << list.GetLastError();
    // Fatal, because the loop below uses one index for both the list and the vector.
    ASSERT_EQ(list.GetCount("Fire"), static_cast<int>(fires.size()));
    std::set<std::string> names;
    for (size_t i = 0; i < fires.size(); ++i)
    {
        EXPECT_EQ(list.GetString("Fire", static_cast<int>(i), ""), fires[i].m_sName);
        // insert().second is false when the name is already in the set. Names go in normalised, so
        // two spellings that NormaliseName makes equal count as a duplicate.
        EXPECT_TRUE(names.insert(CFireSettings::NormaliseName(fires[i].m_sName.c_str())).second)
            << fires[i].m_sName;
        EXPECT_TRUE(fires[i].m_sText.starts_with("FIRE SETTINGS\n")) << fires[i].m_sName;
    }
}

TEST_F(SampleFires, EveryListedEffectLoads)
{
    // The lower bound keeps the loop from passing on a list that is empty or cut short.
    ASSERT_GE(m_Library.GetListedCount(), 7);
    // Listed effects have consecutive indices starting at FIRST_INDEX, so entry i is found at
    // FIRST_INDEX + i.
    for (int i = 0; i < m_Library.GetListedCount(); ++i)
        EXPECT_NE(m_Library.GetSetting(CFireSettings::FIRST_INDEX + i), nullptr) << i;
    EXPECT_EQ(m_Library.GetIndex("System\\Speech.fir"), CFireSettings::SPEECH_INDEX);
    // An effect without components is still a valid one: it gives a setting with a count of 0, not
    // a null pointer.
    const CFireSetting* pEmpty = m_Library.GetSetting(m_Library.GetIndex("Test\\Empty.fir"));
    ASSERT_NE(pEmpty, nullptr);
    EXPECT_EQ(pEmpty->GetComponentCount(), 0);
}

TEST_F(SampleFires, TheSampleEffectsAreWhatTheirNamesSay)
{
    const CParticleSystemSetting& flames = System("Fire\\CampFire.fir", 0);
    EXPECT_EQ(flames.m_dwBlending, MakeBlendCode("Lig2"));
    // Nine frames at three to a row make a 3 by 3 sheet.
    EXPECT_EQ(flames.m_nTexturesPerRow, 3);
    EXPECT_EQ(flames.m_nTextureFrames, 9);
    EXPECT_GT(flames.m_fTornado, 0.0f);
    EXPECT_EQ(flames.m_nParticles, 40) << "the key before the first section reached no component";
    const CParticleSystemSetting& smoke = System("Fire\\CampFire.fir", 1);
    EXPECT_EQ(smoke.m_nParticles, 500);
    EXPECT_FLOAT_EQ(smoke.m_fStartDeviation, CParticleSystemSetting::MAX_CONE_ANGLE);
    EXPECT_TRUE(smoke.m_bLighting);

    // The forward slash is deliberate variety: CampFire.fir and Dust.fir in the same folder are
    // asked for with a backslash, and both forms must be found.
    const CParticleSystemSetting& sparks = System("Fire/Sparks.fir", 0);
    EXPECT_FLOAT_EQ(sparks.m_fG, -9.8f);
    EXPECT_EQ(sparks.m_nCollisions, 2);
    EXPECT_TRUE(sparks.m_bSticky);

    EXPECT_FLOAT_EQ(System("Test\\Prewarm.fir", 0).m_fDelay, -1.0f);
    EXPECT_TRUE(System("Test\\ScreenGlow.fir", 0).m_bScreen);
    EXPECT_GT(System("Fire\\Dust.fir", 0).m_nParticles, 0);
}

TEST_F(SampleFires, EveryParticleTextureIsInTheTexturePack)
{
    CResourcePack pack;
    ASSERT_TRUE(pack.Open("Data/Textures.res", nullptr, nullptr));
    for (int i = 0; i < m_Library.GetListedCount(); ++i)
    {
        const CFireSetting* pSetting = m_Library.GetSetting(CFireSettings::FIRST_INDEX + i);
        // An effect that did not load is passed over here; EveryListedEffectLoads is the test that
        // reports it.
        for (int c = 0; pSetting != nullptr && c < pSetting->GetComponentCount(); ++c)
        {
            const CStr& strTexture = pSetting->GetComponent(c)->m_strTexture;
            if (strTexture.IsEmpty())
                continue;
            // Effects name their textures relative to the pack's FX folder, so a texture
            // "Ring.tga" would be sought as "FX\Ring.tga".
            const std::string sEntry = "FX\\" + std::string(strTexture.GetString());
            // FindEntry needs these outputs, but only the entry's presence is tested.
            const uint8_t* pData = nullptr;
            uint32_t nSize = 0;
            EXPECT_TRUE(pack.FindEntry(sEntry.c_str(), pData, nSize))
                << pSetting->m_strName.GetString() << ": " << sEntry;
        }
    }
}

// The markers under the goals of the player's point orders: one ring on the ground that is gone
// within a second, drawn in while it fades, and wider for a wider unit (the strength is the unit's
// half width).
TEST_F(SampleFires, OrderMarkersAreRingsThatShrinkAndFadeWithinASecond)
{
    for (const char* pName : {"UI/MarkerGo.fir", "UI/MarkerAttack.fir", "UI/MarkerCure.fir",
                              "UI/MarkerPatrol.fir", "UI/MarkerUnload.fir"})
    {
        SCOPED_TRACE(pName);
        const CFireSetting* pSetting = m_Library.GetSetting(m_Library.GetIndex(pName));
        ASSERT_NE(pSetting, nullptr);
        EXPECT_EQ(pSetting->GetComponentCount(), 1);
        const CParticleSystemSetting& ring = System(pName, 0);
        EXPECT_LE(ring.m_fLifeTime, 1.0f);
        EXPECT_LE(ring.m_fParticleLifeTime, ring.m_fLifeTime) << "one generation of particles";
        EXPECT_FLOAT_EQ(ring.m_fInitialPart, 1.0f) << "all at once";
        EXPECT_GT(ring.m_fStartRadiusMax, ring.m_fStartRadius) << "sized by the strength";
        EXPECT_GT(ring.m_fStartInternalRadius, 0.0f) << "a ring, not a disc";
        // The right side is the start radius at strength 0.5, half way between the two limits.
        // With radii of 0.4 and 1.0 it is 0.7, and the channeling value must exceed that.
        EXPECT_GT(ring.m_fChanneling,
                  ring.m_fStartRadius + 0.5f * (ring.m_fStartRadiusMax - ring.m_fStartRadius))
            << "a knight's ring is pulled in";
        EXPECT_LT(ring.m_fSizeEnd, ring.m_fSizeStart);
        EXPECT_LT(ring.m_fOpacityEndAge, 1.0f);
        EXPECT_FLOAT_EQ(ring.m_fG, 0.0f);
    }
}

// The voices the player hears from the sample units, in both languages: every file there and a
// WAV the game reads, named so that the search "<type>_<event>*.wav" finds it.
TEST(SampleVoices, KnightsAndWorkersAnswerInBothLanguages)
{
    const std::string sFolder = SampleDataFolder() + "/Sounds/Speech/";
    // 11 knight files and 2 worker files, each in two languages, make 26 files to check.
    const struct
    {
        const char* m_pUnit;
        std::vector<const char*> m_aFiles;
    } units[] = {
        {"Aldor_Knight",
         {"singleselect1", "singleselect2", "singleselect3", "groupselect", "singleattack", "groupattack",
          "refusal_abstract", "refusal_nopath", "confirmation1", "confirmation2", "confirmation3"}},
        {"Aldor_Worker", {"singleselect", "confirmation"}},
    };
    for (const char* pLanguage : {"English", "Russian"})
        for (const auto& unit : units)
            for (const char* pFile : unit.m_aFiles)
            {
                // For example "Aldor_Knight_singleselect1.wav", which the search
                // "Aldor_Knight_singleselect*.wav" finds along with numbers 2 and 3. The worker's
                // unnumbered files match too, since the star may stand for nothing.
                const std::string sPath =
                    sFolder + pLanguage + "/AldorsVoices/Voice1/" + unit.m_pUnit + "_" + pFile + ".wav";
                SCOPED_TRACE(sPath);
                std::ifstream file(sPath, std::ios::binary);
                // Fatal, so the first file that cannot be opened ends the test and the later ones
                // go unchecked.
                ASSERT_TRUE(file.good());
                // The extra brackets round the first argument keep this from being parsed as a
                // function declaration. Stream buffer iterators skip no whitespace, so every byte
                // arrives.
                const std::vector<uint8_t> aBytes((std::istreambuf_iterator<char>(file)),
                                                  std::istreambuf_iterator<char>());
                WaveFormat::SWaveData wave;
                std::string sError;
                EXPECT_TRUE(WaveFormat::ReadWave(aBytes.data(), aBytes.size(), wave, sError)) << sError;
                // Checked apart from the result of ReadWave, so that a file which parses but holds
                // no sound also fails.
                EXPECT_FALSE(wave.m_aSamples.empty());
            }
}
} // namespace
