/*
 * Writes small fire definitions as text, loads them through CFireSetting and checks the components
 * and summary values that result. A definition starts with a header line; after it, each section
 * key opens a component, and the component keys that follow go to the one opened last. Loading
 * also limits the values, converts angles to radians and derives the flags of the whole fire. The
 * fixture supplies a folder and a reader for most tests, and the last test sends a component
 * through Save and a second load.
 */
#include "effects/CFireSetting.h"

#include "core/CParamFile.h"

#include "effects/CFireComponentSetting.h"
#include "effects/CParticleSystemSetting.h"
#include "effects/EffectsFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// One degree in radians. The files give angles in degrees, while most of the loaded angle fields
// are in radians.
constexpr float DEGREES = 0.017453292f;

// Every test gets its own fixture object and with it a new folder, so no definition carries over
// from one test to another.
class FireSetting : public ::testing::Test
{
protected:
    // Reads one file as a definition; null when it did not load.
    std::unique_ptr<CFireSetting> Read(const std::string& sText)
    {
        // The file is written as "Test.fir" but opened as "test.fir", so each read also relies on
        // a lookup that ignores case. A second Read in the same test replaces the file, which does
        // not disturb a setting loaded earlier.
        m_Folder.WriteFire("Test.fir", sText);
        auto pSetting = std::make_unique<CFireSetting>("test.fir");
        // The move is needed because the conditional expression would otherwise try to copy the
        // unique_ptr.
        return pSetting->Load() ? std::move(pSetting) : nullptr;
    }
    // The index must belong to a System section, since the cast is valid for that type alone. The
    // reference lives only as long as the setting that owns the component.
    const CParticleSystemSetting& System(const CFireSetting& setting, int i)
    {
        EXPECT_EQ(setting.GetComponent(i)->GetType(), fctSYSTEM);
        return static_cast<const CParticleSystemSetting&>(*setting.GetComponent(i));
    }

    CEffectsFolder m_Folder;
};

// Opens one section of each of the nine kinds and expects the components at the same positions as
// in the file.
TEST_F(FireSetting, SectionsOpenComponentsOfTheirKindInFileOrder)
{
    const auto pSetting = Read("FIRE SETTINGS\n"
                               "Damage = \"d\"\nSystem = \"s\"\nLightning = \"l\"\nAirTrail = \"a\"\n"
                               "Sound = \"so\"\nObject = \"o\"\nScorchedEarth = \"se\"\nLight = \"li\"\n"
                               "Terramorph = \"t\"\nLifeTime = 3\n");
    ASSERT_NE(pSetting, nullptr);
    const int aTypes[] = {fctDAMAGE, fctSYSTEM,        fctLIGHTNING, fctAIRTRAIL,  fctSOUND,
                          fctOBJECT, fctSCORCHEDEARTH, fctLIGHT,     fctTERRAMORPH};
    ASSERT_EQ(pSetting->GetComponentCount(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(pSetting->GetComponent(i)->GetType(), aTypes[i]) << i;
    EXPECT_EQ(pSetting->GetComponent(1)->m_strName, "s");
    // A common key reaches only the component opened last.
    EXPECT_FLOAT_EQ(pSetting->GetComponent(8)->m_fLifeTime, 3.0f);
    // The Light section came before the key, so it keeps the default life time of 10.
    EXPECT_FLOAT_EQ(pSetting->GetComponent(7)->m_fLifeTime, 10.0f);
    // Particles, lightning, trails, scorches and lights are drawn.
    EXPECT_TRUE(pSetting->m_bVisible);
}

// Component keys ahead of the first section have no component to go to and are dropped.
// Description, RenderOrderBias and RealTime belong to the fire itself, so they take effect even
// inside a section.
TEST_F(FireSetting, KeysBeforeTheFirstSectionReachNoComponentAndTopLevelKeysCountEverywhere)
{
    const auto pSetting =
        Read("FIRE SETTINGS\n"
             "Particles = 7\nLifeTime = 2\n"
             "System = \"first\"\n"
             "Description = \"set inside a section\"\nRenderOrderBias = 0.5\nRealTime = 1\n");
    ASSERT_NE(pSetting, nullptr);
    const CParticleSystemSetting& system = System(*pSetting, 0);
    EXPECT_EQ(system.m_nParticles, 1); // the default 0, limited
    EXPECT_FLOAT_EQ(system.m_fLifeTime, 10.0f);
    EXPECT_EQ(pSetting->m_strDescription, "set inside a section");
    EXPECT_FLOAT_EQ(pSetting->m_fRenderOrderBias, 0.5f);
    EXPECT_TRUE(pSetting->m_bRealTime);
}

// Each case is one line in an otherwise empty particle system, paired with a function that reads
// the affected field as a float. The lambdas capture nothing, so they convert to plain function
// pointers.
TEST_F(FireSetting, ParticleSystemValuesAreLimited)
{
    struct SCase
    {
        const char* pLine;
        float (*pfnRead)(const CParticleSystemSetting&);
        float fExpected;
    };
    // A deviation is limited in degrees and then converted: 120 becomes 89, which is about 1.5533
    // radians. Tornado is converted as well, but RotationSpeed keeps its 90. Some single keys also
    // set the matching maximum, as Particles = 30 does for m_nParticlesMax. Values outside a fixed
    // choice are replaced, not limited: VerticalNormal = 5 gives 0 rather than 2, and "sphere" in
    // lower case gives the cylinder.
    const SCase aCases[] = {
        {"Particles = 600", [](const CParticleSystemSetting& s) { return float(s.m_nParticles); }, 500.0f},
        {"Particles = 0", [](const CParticleSystemSetting& s) { return float(s.m_nParticles); }, 1.0f},
        {"Particles = -40", [](const CParticleSystemSetting& s) { return float(s.m_nParticles); }, 1.0f},
        {"Particles = 30", [](const CParticleSystemSetting& s) { return float(s.m_nParticlesMax); }, 30.0f},
        {"ParticleStartDeviation = 120", [](const CParticleSystemSetting& s) { return s.m_fStartDeviation; },
         89.0f * DEGREES},
        {"ParticleStartDeviation = -5", [](const CParticleSystemSetting& s) { return s.m_fStartDeviation; },
         0.0f},
        {"ParticleStartDeviation = 30", [](const CParticleSystemSetting& s) { return s.m_fStartDeviation; },
         30.0f * DEGREES},
        {"BounceDeviation = 100", [](const CParticleSystemSetting& s) { return s.m_fBounceDeviation; },
         89.0f * DEGREES},
        {"ParticleRandomSpeed = -3", [](const CParticleSystemSetting& s) { return s.m_fRandomSpeed; }, 0.0f},
        {"Opacity = 2", [](const CParticleSystemSetting& s) { return s.m_fOpacity; }, 1.0f},
        {"Opacity = 0", [](const CParticleSystemSetting& s) { return s.m_fOpacity; }, 1e-10f},
        {"OpacityEndAge = 1.5", [](const CParticleSystemSetting& s) { return s.m_fOpacityEndAge; }, 1.0f},
        {"OpacityStartAge = -1", [](const CParticleSystemSetting& s) { return s.m_fOpacityStartAge; }, 0.0f},
        {"Tornado = 90", [](const CParticleSystemSetting& s) { return s.m_fTornado; }, 90.0f * DEGREES},
        {"RotationSpeed = 90", [](const CParticleSystemSetting& s) { return s.m_fRotationSpeed; }, 90.0f},
        {"TextureFrames = 0", [](const CParticleSystemSetting& s) { return float(s.m_nTextureFrames); },
         1.0f},
        {"TexturesPerRow = -2", [](const CParticleSystemSetting& s) { return float(s.m_nTexturesPerRow); },
         1.0f},
        {"TextureFrames = 1e9", [](const CParticleSystemSetting& s) { return float(s.m_nTextureFrames); },
         65536.0f},
        {"TexturesPerRow = 1000", [](const CParticleSystemSetting& s) { return float(s.m_nTexturesPerRow); },
         256.0f},
        {"StartRadius = 2", [](const CParticleSystemSetting& s) { return s.m_fStartRadiusMax; }, 2.0f},
        {"ParticleSizeEndMAX = -1", [](const CParticleSystemSetting& s) { return s.m_fSizeEndMax; }, 0.05f},
        {"EmitterShape = \"sphere\"",
         [](const CParticleSystemSetting& s) { return float(s.m_nEmitterShape); },
         float(CParticleSystemSetting::esCYLINDER)},
        {"EmitterShape = \"Sphere\"",
         [](const CParticleSystemSetting& s) { return float(s.m_nEmitterShape); },
         float(CParticleSystemSetting::esSPHERE)},
        {"VerticalNormal = 5", [](const CParticleSystemSetting& s) { return float(s.m_nVerticalNormal); },
         0.0f},
        {"VerticalNormal = 2", [](const CParticleSystemSetting& s) { return float(s.m_nVerticalNormal); },
         2.0f},
    };
    for (const SCase& c : aCases)
    {
        // A separate definition for each line keeps one limit from influencing another.
        const auto pSetting = Read(std::string("FIRE SETTINGS\nSystem = \"s\"\n") + c.pLine + "\n");
        ASSERT_NE(pSetting, nullptr) << c.pLine;
        EXPECT_NEAR(c.pfnRead(System(*pSetting, 0)), c.fExpected, 1e-6f) << c.pLine;
    }
}

// "Lig2x" loses its fifth character and equals "Lig2". "Lig" keeps a zero in the highest byte,
// where "Lig0" has the character '0', 0x30, so the two stay different.
TEST_F(FireSetting, BlendCodesKeepFourCharactersAndAShortOneMatchesNothing)
{
    const auto pSetting = Read("FIRE SETTINGS\nSystem = \"a\"\nBlending = \"Lig2x\"\n"
                               "System = \"b\"\nBlending = \"Lig\"\nSystem = \"c\"\n");
    ASSERT_NE(pSetting, nullptr);
    EXPECT_EQ(pSetting->GetComponent(0)->m_dwBlending, 0x3267694Cu); // 'L' lowest
    EXPECT_EQ(pSetting->GetComponent(1)->m_dwBlending, 0x0067694Cu);
    EXPECT_NE(pSetting->GetComponent(1)->m_dwBlending, MakeBlendCode("Lig0"));
    // A particle system without the key draws as "Part".
    EXPECT_EQ(pSetting->GetComponent(2)->m_dwBlending, MakeBlendCode("Part"));
}

TEST_F(FireSetting, TiltsAreDerivedOnce)
{
    const auto pSetting =
        Read("FIRE SETTINGS\nSound = \"a\"\nNormalTiltX = 90\nSound = \"b\"\nNormalTiltY = 0.00001\n");
    ASSERT_NE(pSetting, nullptr);
    const CFireComponentSetting& tilted = *pSetting->GetComponent(0);
    EXPECT_TRUE(tilted.m_bTilted);
    EXPECT_NEAR(tilted.m_fSinTiltX, 1.0f, 1e-6f);
    EXPECT_NEAR(tilted.m_fCosTiltX, 0.0f, 1e-6f);
    EXPECT_FALSE(pSetting->GetComponent(1)->m_bTilted);
}

// A system's particles count as damaging only if it has both collisions and collision damage. That
// takes 30 from "a" and 5 from "c", but not the 20 of "b", whose Collisions is 0. One lit system
// is enough to make the whole fire lit.
TEST_F(FireSetting, SummaryFollowsTheComponents)
{
    const auto pSetting =
        Read("FIRE SETTINGS\n"
             "System = \"a\"\nParticles = 30\nCollisions = 2\nCollisionDamage = 1\nLighting = 1\n"
             "System = \"b\"\nParticles = 20\nCollisions = 0\nCollisionDamage = 1\nScreen = 1\n"
             "System = \"c\"\nParticles = 5\nCollisions = 1\nCollisionDamage = 1\n");
    ASSERT_NE(pSetting, nullptr);
    EXPECT_EQ(pSetting->m_nDamagingParticles, 35);
    EXPECT_TRUE(pSetting->m_bLit);
    EXPECT_TRUE(pSetting->m_bRealTime); // a "Screen" system runs on the real time

    const auto pSound = Read("FIRE SETTINGS\nSound = \"only\"\n");
    ASSERT_NE(pSound, nullptr);
    // A sound draws nothing, so a fire made of sounds alone is not visible.
    EXPECT_FALSE(pSound->m_bVisible);
    EXPECT_FALSE(pSound->m_bRealTime);
}

// Three cases that must stay apart: a wrong header fails the load, a header alone loads as a fire
// without components, and a missing file fails.
TEST_F(FireSetting, AFileWithoutItsHeaderOrComponentsOrThereAtAll)
{
    EXPECT_EQ(Read("AREA PARAMETERS\nSystem = \"s\"\n"), nullptr);
    const auto pEmpty = Read("FIRE SETTINGS\n");
    ASSERT_NE(pEmpty, nullptr);
    EXPECT_EQ(pEmpty->GetComponentCount(), 0);
    EXPECT_EQ(pEmpty->m_strDescription, "No description");

    CFireSetting missing("nothing\\here.fir");
    EXPECT_FALSE(missing.Load());
    // The flag is set although the load failed, so it tells that loading was tried; success is
    // known only from the return value of Load.
    EXPECT_TRUE(missing.m_bLoaded);
    EXPECT_EQ(missing.GetComponentCount(), 0);
}

// Save has to undo the conversions made on loading. Tornado = 40 is held as about 0.698 radians;
// written out like that, it would be read back as 0.698 degrees, about 0.012 radians.
TEST_F(FireSetting, AParticleSystemWritesWhatItReads)
{
    const auto pSetting =
        Read("FIRE SETTINGS\nSystem = \"s\"\nParticles = 40\nParticlesMAX = 80\nTornado = 40\n"
             "ParticleStartDeviation = 12\nColor = 255; 200; 120\nEndColor = 255; 90; 30\n"
             "EmitterShape = \"Sphere\"\nBlending = \"Lig2\"\nTexture = \"Particles\\Flame.tga\"\n");
    ASSERT_NE(pSetting, nullptr);
    {
        // The scope closes the file before the copy is loaded. Opening it for writing with the
        // header matters too, because a definition without that header is refused.
        CParamFile file;
        ASSERT_TRUE(file.Open("Data/Fires/Copy.fir", CFireSetting::HEADER, true));
        ASSERT_TRUE(pSetting->GetComponent(0)->Save(file));
    }
    CFireSetting copy("copy.fir");
    ASSERT_TRUE(copy.Load());
    // Save must write the section key as well as the values, or the copy would have no component.
    ASSERT_EQ(copy.GetComponentCount(), 1);
    const CParticleSystemSetting& a = System(*pSetting, 0);
    const CParticleSystemSetting& b = System(copy, 0);
    EXPECT_EQ(b.m_strName, a.m_strName);
    // The maximum differs from Particles = 40, so it shows that ParticlesMAX is saved by itself
    // and not taken over from Particles on loading.
    EXPECT_EQ(b.m_nParticlesMax, 80);
    EXPECT_NEAR(b.m_fTornado, a.m_fTornado, 1e-6f);
    EXPECT_NEAR(b.m_fStartDeviation, a.m_fStartDeviation, 1e-6f);
    EXPECT_EQ(b.m_dwEndColor, a.m_dwEndColor);
    // An end colour is optional, so the copy must also know that one was given, not just hold the
    // same value.
    EXPECT_TRUE(b.m_bHasEndColor);
    EXPECT_EQ(b.m_nEmitterShape, CParticleSystemSetting::esSPHERE);
    EXPECT_EQ(b.m_dwBlending, a.m_dwBlending);
    EXPECT_EQ(b.m_strTexture, a.m_strTexture);
}
} // namespace
