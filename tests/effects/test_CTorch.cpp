/*
 * Follows a running effect from its start through updates, drawing and stopping to saving and
 * loading. The fixture writes small definitions to a folder, loads them into the app's library and
 * sets the strength and position of the fire that the torches burn on. Start has to come first,
 * since it sizes the particle arrays and bit sets that the other calls work on. Torches refer to
 * definitions in the shared library, so a definition that is rewritten and reloaded reaches a
 * torch already running. The save tests write a torch to a file and read it into a fresh one.
 */
#include "effects/CTorch.h"

#include "core/CBinaryFile.h"
#include "effects/CFire.h"
#include "effects/CFireSetting.h"
#include "effects/CFireSmokeParticle.h"
#include "effects/EffectsFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace
{
class Torch : public ::testing::Test
{
protected:
    Torch()
    {
        // Names in the list use backslashes and the files are written with forward slashes; Index
        // takes the form used in the list.
        m_Folder.WriteList({"System\\Speech.fir", "Test\\Systems.fir", "Test\\Prewarm.fir", "Test\\Empty.fir",
                            "Test\\Delayed.fir"});
        m_Folder.WriteFire("System/Speech.fir", "FIRE SETTINGS\nSound = \"voice\"\n");
        // 10/30 particles at strength 0.5 give 20; the sound between the systems has no particles.
        m_Folder.WriteFire("Test/Systems.fir", "FIRE SETTINGS\n"
                                               "System = \"a\"\nParticles = 10\nParticlesMAX = 30\n"
                                               "Sound = \"s\"\n"
                                               "System = \"b\"\nParticles = 600\nMoveWithObject = 1\n");
        m_Folder.WriteFire("Test/Prewarm.fir", "FIRE SETTINGS\nSystem = \"w\"\nParticles = 3\nDelay = -1\n");
        m_Folder.WriteFire("Test/Empty.fir", "FIRE SETTINGS\n");
        m_Folder.WriteFire("Test/Delayed.fir", "FIRE SETTINGS\nSystem = \"d\"\nParticles = 4\nDelay = 2.5\n");
        // The list is loaded after the files are written, so that the definitions are there to be
        // found.
        m_App.Library().LoadList();
        m_Fire.m_fStrength = 0.5f;
        m_Fire.m_vPosition = CVector3(10.0f, 20.0f, 3.0f);
    }

    int Index(const char* pName) { return m_App.Library().GetIndex(pName); }

    // Reports success when both the writing and the closing worked, so a test that goes on can
    // read a finished file.
    bool Save(CTorch& torch, const char* pPath = "Torch.bin")
    {
        CBinaryFile file(pPath, CBinaryFile::OPEN_WRITE);
        return torch.SaveLoad(file, true) && file.Close();
    }
    static std::string ReadBytes(const char* pPath)
    {
        // Binary mode keeps Windows from translating line ends, which would spoil a comparison of
        // bytes.
        std::ifstream in(pPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Members are built in this order and destroyed in reverse, so the folder is there before the
    // app and outlasts it.
    CEffectsFolder m_Folder;
    CEffectsApp m_App;
    CFire m_Fire;
};

TEST_F(Torch, StartSizesTheParticleStateOfEveryComponent)
{
    CTorch torch;
    ASSERT_TRUE(torch.Start(&m_Fire, Index("Test\\Systems.fir"), CVector3(0, 0, 1), CVector3(1, 0, 0)));
    ASSERT_EQ(torch.GetComponentCount(), 3);
    EXPECT_EQ(torch.m_aParticleCounts[0], 20);
    // A count of -1 marks a component that has no particles, as the sound here.
    EXPECT_EQ(torch.m_aParticleCounts[1], -1);
    // The definition asks for 600 particles; a component gets at most 500.
    EXPECT_EQ(torch.m_aParticleCounts[2], 500);
    EXPECT_NE(torch.m_aParticles[0], nullptr);
    EXPECT_EQ(torch.m_aParticles[1], nullptr);
    EXPECT_EQ(torch.GetTotalParticles(), 520);
    // These sets hold one bit per particle, with the components one after another: "a" has bits 0
    // to 19 and "b" has 20 to 519.
    for (const CBitArray* pBits : {&torch.m_bitsNoRespawn, &torch.m_bitsDead, &torch.m_bitsWaiting,
                                   &torch.m_bitsVisible, &torch.m_bitsResting, &torch.m_bitsFastAging})
        EXPECT_EQ(pBits->GetSize(), 520);
    EXPECT_EQ(torch.m_bitsVisible.CountSet(), 520);
    EXPECT_EQ(torch.m_bitsResting.CountSet(), 520);
    EXPECT_EQ(torch.m_bitsDead.CountSet(), 0);
    // The active bits count components instead of particles, and the sound's bit starts clear.
    EXPECT_TRUE(torch.m_bitsActive.Test(0));
    EXPECT_FALSE(torch.m_bitsActive.Test(1));
    EXPECT_TRUE(torch.m_bitsActive.Test(2));
    EXPECT_EQ(torch.m_vPosition, m_Fire.m_vPosition);
    EXPECT_EQ(torch.m_nCurParticle, -1);
    EXPECT_FALSE(torch.m_bHasCorners);
}

TEST_F(Torch, AnIndexWithoutADefinitionStartsNothing)
{
    for (int nIndex : {-1, 10005, 20000})
    {
        CTorch torch;
        EXPECT_FALSE(torch.Start(&m_Fire, nIndex, CVector3(0, 0, 1), CVector3(1, 0, 0))) << nIndex;
        // A refused start leaves the torch without components.
        EXPECT_EQ(torch.GetComponentCount(), 0);
    }
}

TEST_F(Torch, APositiveDelayHoldsEveryParticleBack)
{
    CTorch torch;
    ASSERT_TRUE(torch.Start(&m_Fire, Index("Test\\Delayed.fir"), CVector3(0, 0, 1), CVector3(1, 0, 0)));
    ASSERT_EQ(torch.GetTotalParticles(), 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_GE(torch.m_aStartTimers[k], 2.5f);
    EXPECT_FLOAT_EQ(torch.m_fAge, 0.0f) << "no warm-up for a positive delay";
}

TEST_F(Torch, ANegativeDelayWarmsUpAtLeastThatLong)
{
    struct SCase
    {
        float fLead;
        int nAtLeast;
        int nAtMost;
    };
    // The total is compared with lead + 0.2 in single precision: 1 s takes six or seven steps.
    const SCase aCases[] = {{0.0f, 0, 0}, {-1.0f, 0, 0}, {0.1f, 2, 2}, {1.0f, 6, 7}, {2.0f, 11, 12}};
    // A lead of 0.1 s must cover 0.1 + 0.2 = 0.3 s, which takes two steps of 0.2 s. A lead of zero
    // or less takes none.
    for (const SCase& c : aCases)
    {
        const int nSteps = CTorch::CountPrewarmSteps(c.fLead);
        EXPECT_GE(nSteps, c.nAtLeast) << c.fLead;
        EXPECT_LE(nSteps, c.nAtMost) << c.fLead;
        if (c.fLead > 0.0f)
        {
            // The steps must cover the lead and 0.2 s more; the small allowance is for
            // single-precision rounding.
            EXPECT_GE(static_cast<float>(nSteps) * CTorch::PREWARM_STEP, c.fLead + 0.2f - 1e-5f) << c.fLead;
        }
    }
    // At 0.2 s a step this limit is 3602 s, about an hour of simulated time.
    EXPECT_LE(CTorch::CountPrewarmSteps(1e30f), 18010) << "a huge lead is not simulated for ever";

    CTorch torch;
    ASSERT_TRUE(torch.Start(&m_Fire, Index("Test\\Prewarm.fir"), CVector3(0, 0, 1), CVector3(1, 0, 0)));
    EXPECT_FLOAT_EQ(torch.m_fAge, 0.0f) << "the age restarts after the warm-up";
    EXPECT_TRUE(torch.m_bUpdated) << "the warm-up ran updates";
}

TEST_F(Torch, StartAndUpdateGiveTheCallersContextBack)
{
    CTorch outer;
    // The test needs a recognisable address that is not null, to see whether the same one comes
    // back; the fire's serves for that.
    CFireComponentSetting* pComponent = reinterpret_cast<CFireComponentSetting*>(&m_Fire);
    g_pCurrentTorch = &outer;
    g_pCurrentFireComponent = pComponent;
    CTorch torch;
    // The prewarm definition makes Start run updates inside itself, so both levels have to put the
    // caller's context back.
    ASSERT_TRUE(torch.Start(&m_Fire, Index("Test\\Prewarm.fir"), CVector3(0, 0, 1), CVector3(1, 0, 0)));
    EXPECT_EQ(g_pCurrentTorch, &outer);
    EXPECT_EQ(g_pCurrentFireComponent, pComponent);
    torch.Update(0.1f, false, nullptr);
    EXPECT_EQ(g_pCurrentTorch, &outer);
    EXPECT_EQ(g_pCurrentFireComponent, pComponent);
    // Render differs from Start and Update: it leaves both globals null instead of restoring them.
    torch.Render();
    EXPECT_EQ(g_pCurrentTorch, nullptr);
    EXPECT_EQ(g_pCurrentFireComponent, nullptr);
}

TEST_F(Torch, StopLetsEmittedParticlesEndAndKillsTheWaiting)
{
    CTorch torch;
    ASSERT_TRUE(torch.Start(&m_Fire, Index("Test\\Systems.fir"), CVector3(0, 0, 1), CVector3(1, 0, 0)));
    // Particles that have not been emitted carry a waiting bit, and Stop treats them differently
    // from those already flying.
    torch.m_bitsWaiting.Clear(3); // as if emitted
    torch.Stop();
    // No particle may come back after Stop, but particle 3 may live out its time: 520 - 1 = 519
    // are dead at once.
    EXPECT_EQ(torch.m_bitsNoRespawn.CountSet(), 520);
    EXPECT_EQ(torch.m_bitsDead.CountSet(), 519);
    EXPECT_FALSE(torch.m_bitsDead.Test(3));

    CTorch moving;
    ASSERT_TRUE(moving.Start(&m_Fire, Index("Test\\Systems.fir"), CVector3(0, 0, 1), CVector3(1, 0, 0)));
    moving.KillMovingParticles();
    // Just component "b" has MoveWithObject, so its 500 particles die and the 20 of "a" stay.
    // Particles 19 and 20 are the two sides of that border.
    EXPECT_EQ(moving.m_bitsDead.CountSet(), 500);
    EXPECT_FALSE(moving.m_bitsDead.Test(19));
    EXPECT_TRUE(moving.m_bitsDead.Test(20));
}

TEST_F(Torch, AnEmptyEffectEndsAndASilentSpeechLastsFifteenSeconds)
{
    CTorch empty;
    ASSERT_TRUE(empty.Start(&m_Fire, Index("Test\\Empty.fir"), CVector3(0, 0, 1), CVector3(1, 0, 0)));
    // With no components there is nothing to wait for, so the first update already reports the
    // end.
    EXPECT_FALSE(empty.Update(0.1f, false, nullptr));

    CTorch speech;
    ASSERT_TRUE(speech.Start(&m_Fire, CFireSettings::SPEECH_INDEX, CVector3(0, 0, 1), CVector3(1, 0, 0)));
    int nAliveUpdates = 0;
    // After n updates of 1 s the age is n, so updates 1 to 14 report alive and the one reaching 15
    // s ends it. The limit of 100 keeps a torch that does not end from hanging the test.
    while (nAliveUpdates < 100 && speech.Update(1.0f, false, nullptr))
        ++nAliveUpdates;
    EXPECT_EQ(nAliveUpdates, 14) << "alive while younger than 15 s";
}

TEST_F(Torch, ADefinitionReadAgainWithOtherComponentsRestartsTheTorch)
{
    CTorch torch;
    ASSERT_TRUE(torch.Start(&m_Fire, Index("Test\\Systems.fir"), CVector3(0, 0, 1), CVector3(1, 0, 0)));
    // The age serves as a marker: 3.1 after the next update means the torch ran on, and 0.1 means
    // it was built again.
    torch.m_fAge = 3.0f;

    // The same kinds in the same order: the running particles stay as they are.
    m_Folder.WriteFire("Test/Systems.fir", "FIRE SETTINGS\nSystem = \"a\"\nParticles = 2\nSound = \"s\"\n"
                                           "System = \"b\"\nParticles = 7\n");
    // The two rewrites are touched with different numbers, 5 and 10, so that the second stands
    // apart from the first.
    m_Folder.Touch("Test/Systems.fir", 5);
    m_App.Library().ReloadChanged();
    torch.Update(0.1f, false, nullptr);
    EXPECT_EQ(torch.GetComponentCount(), 3);
    // The definition now asks for 2 and 7 particles, yet the torch keeps the 20 and 500 it was
    // started with, because only the kinds and order of components are compared.
    EXPECT_EQ(torch.GetTotalParticles(), 520);
    EXPECT_NEAR(torch.m_fAge, 3.1f, 1e-5f);

    // Another layout: the torch is built again for it.
    m_Folder.WriteFire("Test/Systems.fir", "FIRE SETTINGS\nSound = \"s\"\nSystem = \"b\"\nParticles = 7\n");
    m_Folder.Touch("Test/Systems.fir", 10);
    m_App.Library().ReloadChanged();
    // Rebuilding happens in Update. Until then the torch still has arrays for three components
    // while its definition has two, so Render must cope with the mismatch.
    torch.Render(); // not drawn with components it was not built for
    torch.Update(0.1f, false, nullptr);
    ASSERT_EQ(torch.GetComponentCount(), 2);
    EXPECT_EQ(torch.m_aParticleCounts[0], -1);
    EXPECT_EQ(torch.m_aParticleCounts[1], 7);
    EXPECT_EQ(torch.GetTotalParticles(), 7);
    EXPECT_EQ(torch.m_bitsDead.GetSize(), 7);
    EXPECT_NEAR(torch.m_fAge, 0.1f, 1e-6f);
}

TEST_F(Torch, DetailFallsWithDistanceByQuality)
{
    float fNear = 0.0f;
    float fFar = 0.0f;
    // The range is a share of the far plane: quality 2 gives 50 and 90 percent, quality 1 gives 30
    // and 50, quality 0 gives 15 and 30.
    CTorch::GetDetailRange(2, 1000.0f, fNear, fFar);
    EXPECT_FLOAT_EQ(fNear, 500.0f);
    EXPECT_FLOAT_EQ(fFar, 900.0f);
    float fDensity = 0.0f;
    float fFade = 0.0f;
    // 700 lies halfway between 500 and 900. Density falls from 1 to 0.9 over that range and fade
    // from 1 to 0, so the middle gives 0.95 and 0.5.
    CTorch::GetDetailFactors(700.0f, fNear, fFar, fDensity, fFade);
    EXPECT_NEAR(fDensity, 0.95f, 1e-6f);
    EXPECT_NEAR(fFade, 0.5f, 1e-6f);

    struct SCase
    {
        int nQuality;
        float fFarPlane;
        float fNear;
        float fFar;
    };
    // A far plane under 500 m counts as 500; quality outside 0..2 takes the nearer end.
    const SCase aCases[] = {{0, 1000.0f, 150.0f, 300.0f},
                            {1, 2000.0f, 600.0f, 1000.0f},
                            {2, 100.0f, 250.0f, 450.0f},
                            {-3, 1000.0f, 150.0f, 300.0f},
                            {7, 1000.0f, 500.0f, 900.0f}};
    for (const SCase& c : aCases)
    {
        CTorch::GetDetailRange(c.nQuality, c.fFarPlane, fNear, fFar);
        EXPECT_FLOAT_EQ(fNear, c.fNear) << c.nQuality;
        EXPECT_FLOAT_EQ(fFar, c.fFar) << c.nQuality;
    }
    CTorch::GetDetailFactors(100.0f, 150.0f, 300.0f, fDensity, fFade);
    EXPECT_EQ(fDensity, 1.0f);
    EXPECT_EQ(fFade, 1.0f);
    // Beyond the far end both factors stop falling: density stays at 0.9, while fade reaches 0.
    CTorch::GetDetailFactors(5000.0f, 150.0f, 300.0f, fDensity, fFade);
    EXPECT_FLOAT_EQ(fDensity, 0.9f);
    EXPECT_EQ(fFade, 0.0f);
}

TEST_F(Torch, ASavedTorchLoadsToTheSameBytes)
{
    CTorch torch;
    const CVector3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    // The three corner points are optional arguments; passing them makes m_bHasCorners part of
    // what the record must bring back.
    ASSERT_TRUE(
        torch.Start(&m_Fire, Index("Test\\Systems.fir"), CVector3(0, 0, 1), CVector3(1, 0, 0), &a, &b, &c));
    // The particles move and their timers run in the update: the values to find are set after it.
    torch.Update(0.5f, false, nullptr);
    torch.m_aParticles[0][3].m_vPosition = CVector3(1.5f, 2.5f, 3.5f);
    torch.m_aStartTimers[7] = 0.75f;
    ASSERT_TRUE(Save(torch, "First.bin"));

    CTorch loaded;
    loaded.m_pFire = &m_Fire;
    {
        CBinaryFile file("First.bin", CBinaryFile::OPEN_READ);
        ASSERT_TRUE(loaded.SaveLoad(file, false));
        // The loader must consume exactly what the saver wrote, or whatever follows a torch in a
        // larger file would be read from the wrong place.
        EXPECT_EQ(file.GetRemaining(), 0);
    }
    // The same pointer is expected: loading finds the definition in the library again and does not
    // make another.
    EXPECT_EQ(loaded.m_pSetting, torch.m_pSetting);
    EXPECT_EQ(loaded.m_aParticles[0][3].m_vPosition, CVector3(1.5f, 2.5f, 3.5f));
    EXPECT_EQ(loaded.m_aParticles[1], nullptr);
    EXPECT_FLOAT_EQ(loaded.m_aStartTimers[7], 0.75f);
    EXPECT_TRUE(loaded.m_bHasCorners);
    EXPECT_FLOAT_EQ(loaded.m_fAge, 0.5f);
    ASSERT_TRUE(Save(loaded, "Second.bin"));
    // Equal bytes cover the fields that are not compared one by one above.
    EXPECT_EQ(ReadBytes("Second.bin"), ReadBytes("First.bin"));
}

TEST_F(Torch, ALoadFailsWhenTheDefinitionChangedUnderTheSave)
{
    CTorch torch;
    ASSERT_TRUE(torch.Start(&m_Fire, Index("Test\\Systems.fir"), CVector3(0, 0, 1), CVector3(1, 0, 0)));
    ASSERT_TRUE(Save(torch));
    // The record describes three components and the definition now has one. No ReloadChanged is
    // called between this rewrite and the load.
    m_Folder.WriteFire("Test/Systems.fir", "FIRE SETTINGS\nSystem = \"a\"\nParticles = 10\n");
    m_Folder.Touch("Test/Systems.fir", 5);
    CTorch loaded;
    CBinaryFile file("Torch.bin", CBinaryFile::OPEN_READ);
    EXPECT_FALSE(loaded.SaveLoad(file, false));
}

// Every shorter form of a saved torch, and bytes changed in turn, load or fail cleanly:
// never a crash, never arrays that disagree with the definition.
TEST_F(Torch, ADamagedRecordFailsCleanly)
{
    // One component with four particles keeps the record short, as the loops below load it again
    // for a great many positions.
    CTorch torch;
    ASSERT_TRUE(torch.Start(&m_Fire, Index("Test\\Delayed.fir"), CVector3(0, 0, 1), CVector3(1, 0, 0)));
    ASSERT_TRUE(Save(torch));
    const std::string sBytes = ReadBytes("Torch.bin");
    // Loads the given bytes into a new torch and returns whether that worked. When it did, the
    // array sizes must agree with the particle counts.
    auto tryLoad = [&](const std::string& sData)
    {
        {
            // The inner block closes the file, and so flushes it, before it is opened for reading.
            std::ofstream out("Damaged.bin", std::ios::binary);
            out << sData;
        }
        CTorch loaded;
        CBinaryFile file("Damaged.bin", CBinaryFile::OPEN_READ);
        if (!loaded.SaveLoad(file, false))
            return false;
        int32_t nParticles = 0;
        for (int i = 0; i < loaded.GetComponentCount(); ++i)
            nParticles += std::max(loaded.m_aParticleCounts[i], 0);
        EXPECT_EQ(loaded.GetTotalParticles(), nParticles);
        EXPECT_EQ(loaded.m_bitsDead.GetSize(), nParticles);
        EXPECT_EQ(loaded.m_bitsActive.GetSize(), loaded.GetComponentCount());
        return true;
    };
    // Runs from an empty file to one that lacks just its last byte; none of these may load.
    for (size_t n = 0; n < sBytes.size(); ++n)
        EXPECT_FALSE(tryLoad(sBytes.substr(0, n))) << n;
    // Every third byte: each field of the record is at least that wide.
    for (size_t i = 0; i < sBytes.size(); i += 3)
    {
        std::string sChanged = sBytes;
        // Exclusive or with a value other than zero changes the byte whatever it was.
        sChanged[i] = static_cast<char>(sChanged[i] ^ 0x41);
        // The result is ignored, since a changed position or timer can still be a legal value; the
        // checks inside tryLoad apply if it loads.
        tryLoad(sChanged);
    }
    // A runtime element in a list: no component type makes one yet.
    std::string sWithRuntime = sBytes;
    // The place is counted from the end of the record, so data added behind the lists would move
    // it and this number has to follow.
    sWithRuntime[sBytes.size() - 12] = 1;
    EXPECT_FALSE(tryLoad(sWithRuntime));
}
} // namespace
