// The particle systems of a running effect: life and emission by the definition's keys, the
// quads they draw, and the values the definitions derive for them. The effects run here on a
// definition library of their own, without a world.

#include "EffectsFolder.h"

#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "core/Random.h"
#include "effects/CFire.h"
#include "effects/CFireSetting.h"
#include "effects/CFireSettings.h"
#include "effects/CFireSmokeParticle.h"
#include "effects/CParticleSystemSetting.h"
#include "effects/CTorch.h"
#include "effects/FireVertex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
using FileList = std::vector<std::pair<std::string, std::string>>;

// A library over a temporary Data folder: the speech effect first, then the test's own files.
class CParticleLibrary
{
public:
    explicit CParticleLibrary(const FileList& files)
    {
        std::vector<std::string> aNames = {"System/Speech.fir"};
        m_Folder.WriteFire("System/Speech.fir", "FIRE SETTINGS\nSound = \"Voice\"\n");
        for (const auto& file : files)
        {
            m_Folder.WriteFire(file.first, "FIRE SETTINGS\n" + file.second);
            aNames.push_back(file.first);
        }
        m_Folder.WriteList(aNames);
        m_pApp = std::make_unique<CEffectsApp>();
        m_pApp->Library().LoadList();
        SetRandomSeed(12345);
    }

    int Index(const char* pszName) const { return m_pApp->Library().GetIndex(pszName); }

    CEffectsFolder m_Folder;
    std::unique_ptr<CEffectsApp> m_pApp;
};

// A fire outside any world that owns a started torch.
struct SLooseFire
{
    SLooseFire(int nIndex, float fStrength)
    {
        m_pFire = new CFire;
        m_pFire->AddRef();
        m_pFire->m_fStrength = fStrength;
        m_pFire->m_pTorch = new CTorch;
        m_bStarted = m_pFire->m_pTorch->Start(m_pFire, nIndex, CVector3(0, 0, 1), CVector3(1, 0, 0));
    }
    ~SLooseFire() { m_pFire->Release(); }
    CTorch& Torch() const { return *m_pFire->m_pTorch; }
    int CountEmitted() const
    {
        int n = 0;
        for (int32_t k = 0; k < Torch().GetTotalParticles(); ++k)
            n += !Torch().m_bitsWaiting.Test(k) && !Torch().m_bitsDead.Test(k) ? 1 : 0;
        return n;
    }
    CFire* m_pFire;
    bool m_bStarted = false;
};
} // namespace

TEST(Particles, CountsTimersAndOpacityFollowTheKeys)
{
    CParticleLibrary library({
        {"AllAtOnce.fir",
         "System = \"A\"\nParticles = 20\nInitialPart = 1\nParticleLifeTime = 5\nLifeTime = 100\n"},
        {"Spread.fir",
         "System = \"S\"\nParticles = 10\nParticlesMAX = 30\nInitialPart = 0\nLifeTime = 100\n"},
        {"Faint.fir", "System = \"F\"\nParticles = 200\nOpacity = 0.5\nInitialPart = 1\nLifeTime = 100\n"},
    });
    {
        SLooseFire fire(library.Index("AllAtOnce.fir"), 0.0f);
        ASSERT_TRUE(fire.m_bStarted);
        ASSERT_EQ(fire.Torch().GetTotalParticles(), 20);
        // Every timer is the least one: all come out at the first update.
        for (int32_t k = 0; k < 20; ++k)
            EXPECT_FLOAT_EQ(fire.Torch().m_aStartTimers[k], 0.01f);
        EXPECT_TRUE(fire.Torch().Update(0.02f, false, nullptr));
        EXPECT_EQ(fire.CountEmitted(), 20);
    }
    {
        // 10 at strength 0 and 30 at strength 1: 20 at 0.5, spread over one life.
        SLooseFire fire(library.Index("Spread.fir"), 0.5f);
        ASSERT_EQ(fire.Torch().GetTotalParticles(), 20);
        fire.Torch().Update(0.02f, false, nullptr);
        EXPECT_LT(fire.CountEmitted(), 20);
    }
    {
        SLooseFire fire(library.Index("Faint.fir"), 0.0f);
        fire.Torch().Update(0.02f, false, nullptr);
        ASSERT_EQ(fire.CountEmitted(), 200);
        int nLow = 255, nHigh = 0;
        for (int j = 0; j < 200; ++j)
        {
            nLow = std::min<int>(nLow, fire.Torch().m_aParticles[0][j].m_nAlpha);
            nHigh = std::max<int>(nHigh, fire.Torch().m_aParticles[0][j].m_nAlpha);
        }
        EXPECT_GE(nLow, 102);
        EXPECT_LE(nHigh, 153);
        EXPECT_LT(nLow, 115); // the spread is used, not one value
        EXPECT_GT(nHigh, 140);
    }
}

TEST(Particles, ARunRepeatsWithTheSameSeed)
{
    CParticleLibrary library(
        FileList{{"Smoke.fir", "System = \"S\"\nParticles = 50\nInitialPart = 0.5\nTornado = 30\n"
                               "ParticleRandomSpeed = 40\nEmitterShape = \"Sphere\"\n"}});
    auto run = [&]()
    {
        SetRandomSeed(99);
        SLooseFire fire(library.Index("Smoke.fir"), 0.3f);
        for (int i = 0; i < 30; ++i)
            fire.Torch().Update(0.05f, false, nullptr);
        std::vector<float> aState;
        for (int j = 0; j < 50; ++j)
        {
            const CFireSmokeParticle& p = fire.Torch().m_aParticles[0][j];
            aState.insert(aState.end(), {p.m_vPosition.x, p.m_vPosition.y, p.m_vPosition.z, p.m_fAge});
        }
        aState.push_back(static_cast<float>(GetRandomSeed()));
        return aState;
    };
    EXPECT_EQ(run(), run());
}

TEST(Particles, AStoppedEffectDiesOutAndAZeroLifeDoesNotDivide)
{
    CParticleLibrary library(FileList{{"Short.fir", "System = \"S\"\nParticles = 8\nInitialPart = 1\n"
                                                    "ParticleLifeTime = 0\nLifeTime = 100\n"}});
    SLooseFire fire(library.Index("Short.fir"), 0.0f);
    fire.Torch().Update(0.02f, false, nullptr);
    for (int j = 0; j < 8; ++j)
        EXPECT_TRUE(std::isfinite(fire.Torch().m_aParticles[0][j].m_fAgeFraction));
    fire.Torch().Stop();
    bool bAlive = true;
    for (int i = 0; i < 50 && bAlive; ++i)
        bAlive = fire.Torch().Update(0.1f, false, nullptr);
    EXPECT_FALSE(bAlive);
}

TEST(Particles, FrameTablesOfAnAtlas)
{
    CParticleSystemSetting system;
    system.m_nTexturesPerRow = 3;
    system.m_nTextureFrames = 9;
    system.m_fRotationSpeed = 1.0f;
    system.PrepareDerived();
    // Frame 5 of a 3 x 3 sheet: row 1, column 2.
    const float* pUV = system.GetFrameUV(5, false);
    const float afExpected[8] = {1.0f, 2.0f / 3, 1.0f, 1.0f / 3, 2.0f / 3, 1.0f / 3, 2.0f / 3, 2.0f / 3};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(pUV[i], afExpected[i], 1e-6f) << i;
    const float* pFlipped = system.GetFrameUV(5, true);
    EXPECT_NEAR(pFlipped[0], 2.0f / 3, 1e-6f); // (ul, vb) first
    EXPECT_NEAR(pFlipped[1], 2.0f / 3, 1e-6f);
    // Square aligned: no rotation and 45 degrees.
    system.m_fRotationSpeed = 0.0f;
    system.m_fInitialAngle = 0.7853982f;
    system.PrepareDerived();
    EXPECT_TRUE(system.m_bSquareAligned);
    EXPECT_NEAR(system.GetFrameUV(0, true)[1], 0.0f, 1e-6f); // (ul, vt) first
    // A sheet described as no frames and no columns still has one frame.
    system.m_nTexturesPerRow = 0;
    system.m_nTextureFrames = 0;
    system.PrepareDerived();
    EXPECT_EQ(system.m_aFrameUV.GetSize(), 8);
    EXPECT_FLOAT_EQ(system.m_fInvTexturesPerRow, 1.0f);
}

TEST(Particles, TheStepWrapsTheFrameAfterRoundingAndQuadsCarryItWithOpacityAndColour)
{
    CParticleSystemSetting system;
    system.m_nTexturesPerRow = 3;
    system.m_nTextureFrames = 9;
    system.m_fTextureFrameSpeed = 1.0f;
    system.m_dwColor = 0xFF204080;
    system.m_dwEndColor = 0xFF40C000;
    system.m_bHasEndColor = true;
    system.m_fOpacityStartAge = 0.25f;
    system.m_fOpacityEndAge = 0.75f;
    system.PrepareDerived();
    system.m_fInvOpacityStart = 4.0f;
    system.m_fInvOpacityEnd = 4.0f;
    SParticleQuadSetup setup;
    setup.m_pSetting = &system;
    setup.m_vRight = CVector3(1, 0, 0);
    setup.m_vUp = CVector3(0, 0, 1);
    setup.m_dwStartColor = system.m_dwColor;
    setup.m_dwEndColor = system.m_dwEndColor;
    setup.m_bHasEndColor = true;
    struct SCase
    {
        float m_fAgeFraction;
        int m_nInitialFrame;
        int m_nFrame;
        uint32_t m_dwColor;
    };
    const SCase aCases[] = {
        {0.5f, 0, 5, 0xC0308040},  // 4.5 rounds to 5; full opacity 192; half way in colour
        {0.97f, 0, 0, 0x173FBC04}, // 8.73 rounds to 9, which wraps to frame 0; fading out
        {0.1f, -2, 8, 0x4D234D73}, // a negative frame wraps up: 0.9 - 2 + 9 = 7.9; fading in
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.m_fAgeFraction);
        CFireSmokeParticle particle;
        particle.m_nAlpha = 192;
        particle.m_fAgeFraction = c.m_fAgeFraction;
        particle.m_nInitialFrame = c.m_nInitialFrame;
        particle.Settle(system, 1.0f, 0.0f, false);
        EXPECT_EQ(particle.m_nFrame, c.m_nFrame);
        SFireVertex aQuad[4];
        particle.BuildQuad(aQuad, setup);
        EXPECT_EQ(aQuad[0].dwColor, c.m_dwColor);
        EXPECT_EQ(aQuad[0].dwColor, aQuad[3].dwColor);
        const float* pUV = system.GetFrameUV(particle.m_nFrame, false);
        EXPECT_EQ(aQuad[2].u, pUV[4]);
        EXPECT_EQ(aQuad[2].v, pUV[5]);
        // An unturned quad is centred on the particle, one size to each side.
        EXPECT_FLOAT_EQ(aQuad[0].x, 1.0f);
        EXPECT_FLOAT_EQ(aQuad[0].z, -1.0f);
        EXPECT_FLOAT_EQ(aQuad[2].x, -1.0f);
        EXPECT_FLOAT_EQ(aQuad[2].z, 1.0f);
    }
}

// A spinning particle drawn again and again turns on the screen, and its saved record stays as the
// steps left it: the drawing's pace is no part of a saved game.
TEST(Particles, DrawingTurnsAQuadButChangesNothingOfTheRecord)
{
    CParticleSystemSetting system;
    system.m_nTexturesPerRow = 3;
    system.m_nTextureFrames = 9;
    system.m_fTextureFrameSpeed = 1.0f;
    system.m_fSizeStart = 1.0f;
    system.PrepareDerived();
    SParticleQuadSetup setup;
    setup.m_pSetting = &system;
    setup.m_vRight = CVector3(1, 0, 0);
    setup.m_vUp = CVector3(0, 0, 1);
    setup.m_bTurn = true;
    CFireSmokeParticle particle;
    particle.m_nAlpha = 255;
    particle.m_fAgeFraction = 0.5f;
    particle.m_fAngle = 0.25f;
    particle.m_fSpin = 0.5f;
    particle.m_vOrigin = CVector3(-2.0f, 0.0f, 0.0f);
    particle.Settle(system, 1.0f, 0.5f, false);
    const std::string sPath = (std::filesystem::temp_directory_path() / "castelon-particle.bin").string();
    auto Record = [&]
    {
        {
            CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
            EXPECT_TRUE(particle.SaveLoad(file, true));
        }
        std::ifstream in(sPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string sBefore = Record();
    SFireVertex aFirst[4], aLater[4];
    particle.BuildQuad(aFirst, setup);
    for (int i = 0; i < 5; ++i)
        particle.BuildQuad(aLater, setup);
    EXPECT_NE(aFirst[0].x, aLater[0].x) << "the quad turns";
    EXPECT_EQ(Record(), sBefore);
    std::filesystem::remove(sPath);
}
