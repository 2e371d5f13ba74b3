// The settings of scorches, lightning and terrain changes: defaults, the values Prepare settles,
// and Save writing what a reading gives back.

#include "core/CParamFile.h"
#include "effects/CFireSetting.h"
#include "effects/CLightningSetting.h"
#include "effects/CScorchedEarthSetting.h"
#include "effects/CTerramorphFXSetting.h"
#include "effects/EffectsFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// One degree in radians: files give angles in degrees and the settings keep radians, so 45 becomes
// about 0.7854.
constexpr float DEGREES = 0.017453292f;

// Fixture that turns text into a loaded setting and can send a component through Save and back, so
// a test can compare the two readings.
class GroundComponentSettings : public ::testing::Test
{
protected:
    // Returns null when loading fails, so tests check the pointer before they use it.
    std::unique_ptr<CFireSetting> Read(const std::string& sText, const char* pName = "Test.fir")
    {
        m_Folder.WriteFire(pName, sText);
        auto pSetting = std::make_unique<CFireSetting>(pName);
        // The move is required: the conditional would otherwise try to copy a unique_ptr, which
        // cannot be copied.
        return pSetting->Load() ? std::move(pSetting) : nullptr;
    }
    template <typename T>
    static const T& Component(const CFireSetting& setting, int i, uint16_t nType)
    {
        // A wrong type is recorded, but the cast below still takes place: the asserting macros
        // need a function that returns void, and this one returns a reference.
        EXPECT_EQ(setting.GetComponent(i)->GetType(), nType);
        return static_cast<const T&>(*setting.GetComponent(i));
    }
    // Writes component 0 as a file of its own and reads that file.
    std::unique_ptr<CFireSetting> SaveAndRead(const CFireSetting& setting)
    {
        {
            // The inner block ends the writer's life before the copy is read.
            CParamFile file;
            // The writer takes the whole path, while a setting's name counts from the fires
            // folder.
            EXPECT_TRUE(file.Open("Data/Fires/Copy.fir", CFireSetting::HEADER, true));
            EXPECT_TRUE(setting.GetComponent(0)->Save(file));
        }
        auto pCopy = std::make_unique<CFireSetting>("Copy.fir");
        return pCopy->Load() ? std::move(pCopy) : nullptr;
    }

    CEffectsFolder m_Folder;
};

TEST_F(GroundComponentSettings, AScorchSettlesItsRadiiAndItsEndColour)
{
    const auto pSetting = Read("FIRE SETTINGS\n"
                               "ScorchedEarth = \"plain\"\nRadius = 2\n"
                               "ScorchedEarth = \"grown\"\nRadius = 2\nEndRadius = 5\nColor = 10; 20; 30\n"
                               "EndColor = 10; 20; 30\n"
                               "ScorchedEarth = \"tinted\"\nColor = 10; 20; 30\nEndColor = 40; 50; 60\n");
    ASSERT_NE(pSetting, nullptr);
    // With just Radius given, the other three radii take its value, so the scorch has one fixed
    // size from start to end.
    const auto& plain = Component<CScorchedEarthSetting>(*pSetting, 0, fctSCORCHEDEARTH);
    EXPECT_EQ(plain.m_dwBlending, MakeBlendCode("Scor"));
    EXPECT_FLOAT_EQ(plain.m_fRadiusMax, 2.0f);
    EXPECT_FLOAT_EQ(plain.m_fEndRadius, 2.0f);
    EXPECT_FLOAT_EQ(plain.m_fEndRadiusMax, 2.0f);
    EXPECT_TRUE(plain.m_bRandomDirection);
    EXPECT_TRUE(plain.m_bUseHeightOpacityFactor);
    EXPECT_FLOAT_EQ(plain.m_fAppearTime, 0.0f);
    EXPECT_FLOAT_EQ(plain.m_fDisappearTime, 1.0f);

    const auto& grown = Component<CScorchedEarthSetting>(*pSetting, 1, fctSCORCHEDEARTH);
    EXPECT_FLOAT_EQ(grown.m_fRadiusMax, 2.0f);
    EXPECT_FLOAT_EQ(grown.m_fEndRadiusMax, 5.0f) << "EndRadiusMAX follows EndRadius";
    EXPECT_FALSE(grown.m_bHasEndColor) << "an end colour equal to the colour changes nothing";
    // Halfway through its life the radius is halfway from 2 to 5: 2 + 3 * 0.5 = 3.5.
    EXPECT_FLOAT_EQ(grown.GetRadius(0.5f, 0.0f), 3.5f);

    // Here the two colours differ, so the end colour counts.
    const auto& tinted = Component<CScorchedEarthSetting>(*pSetting, 2, fctSCORCHEDEARTH);
    EXPECT_TRUE(tinted.m_bHasEndColor);
}

TEST_F(GroundComponentSettings, LightningAnglesAreClampedAndKeptInRadians)
{
    struct SCase
    {
        const char* pValue;
        float fDegrees;
    };
    // Values outside 0 to 89 degrees go to the nearer end: 120 becomes 89, or about 1.5533
    // radians, and -5 becomes 0. The value 89 itself passes unchanged.
    const SCase aCases[] = {{"120", 89.0f}, {"-5", 0.0f}, {"30", 30.0f}, {"89", 89.0f}};
    for (const SCase& c : aCases)
    {
        // Both angle keys get the same text, so one table covers the limits of both.
        const auto pSetting = Read(std::string("FIRE SETTINGS\nLightning = \"l\"\nDeviation = ") + c.pValue +
                                   "\nSplitDeviation = " + c.pValue + "\n");
        ASSERT_NE(pSetting, nullptr);
        const auto& l = Component<CLightningSetting>(*pSetting, 0, fctLIGHTNING);
        EXPECT_NEAR(l.m_fDeviation, c.fDegrees * DEGREES, 1e-6f) << c.pValue;
        EXPECT_NEAR(l.m_fSplitDeviation, c.fDegrees * DEGREES, 1e-6f) << c.pValue;
    }
}

TEST_F(GroundComponentSettings, LightningKeepsItsDefaultsAndWritesWhatItReads)
{
    // A lightning with nothing but a name shows the defaults that the second half of the test
    // moves away from.
    const auto pDefaults = Read("FIRE SETTINGS\nLightning = \"l\"\n");
    ASSERT_NE(pDefaults, nullptr);
    const auto& d = Component<CLightningSetting>(*pDefaults, 0, fctLIGHTNING);
    EXPECT_EQ(d.m_dwBlending, MakeBlendCode("Ligh"));
    EXPECT_EQ(d.m_nTargets, 1);
    EXPECT_NEAR(d.m_fDeviation, 45.0f * DEGREES, 1e-6f);
    EXPECT_EQ(d.m_dwColorEnd, 0xFF9B9B9Bu);
    EXPECT_TRUE(d.m_strSourceEffect.IsEmpty());

    // Targets and Deviation differ from their defaults of 1 and 45, so a key that Save leaves out
    // would come back as the default and be noticed.
    const auto pSetting =
        Read("FIRE SETTINGS\nLightning = \"bolt\"\nTargets = 3\nTargetDispersion = 2.5\n"
             "Deviation = 60\nAimToTarget = 1\nTextureFrames = 4\nInitialTextureFrame = -1\n"
             "SplitPropability = 0.3\nSourceEffect = \"Test\\Source.fir\"\n"
             "TargetEffect = \"Test\\Strike.fir\"\nColorEndTime = 1; 2; 3\n");
    ASSERT_NE(pSetting, nullptr);
    const auto pCopy = SaveAndRead(*pSetting);
    ASSERT_NE(pCopy, nullptr);
    const auto& a = Component<CLightningSetting>(*pSetting, 0, fctLIGHTNING);
    const auto& b = Component<CLightningSetting>(*pCopy, 0, fctLIGHTNING);
    EXPECT_EQ(b.m_strName, "bolt");
    EXPECT_EQ(b.m_nTargets, 3);
    EXPECT_FLOAT_EQ(b.m_fTargetDispersion, 2.5f);
    // Save has to turn the angle back into degrees. Written as 1.0472 radians, the 60 degrees
    // would be read as about one degree.
    EXPECT_NEAR(b.m_fDeviation, a.m_fDeviation, 1e-6f);
    EXPECT_TRUE(b.m_bAimToTarget);
    EXPECT_EQ(b.m_nTextureFrames, 4);
    EXPECT_EQ(b.m_nInitialTextureFrame, -1);
    // The file's key is SplitPropability; Save must write that same spelling for the value to be
    // found again.
    EXPECT_FLOAT_EQ(b.m_fSplitProbability, 0.3f);
    EXPECT_EQ(b.m_strSourceEffect, a.m_strSourceEffect);
    EXPECT_EQ(b.m_strTargetEffect, "Test\\Strike.fir");
    EXPECT_EQ(b.m_dwColorEnd, a.m_dwColorEnd);
}

TEST_F(GroundComponentSettings, LightningCountsFromAFileStayUsable)
{
    // Frames divide the texture and targets size a ring of points: neither may be 0 or huge.
    const auto pSetting = Read("FIRE SETTINGS\nLightning = \"a\"\nTargets = 0\nTextureFrames = 0\n"
                               "Lightning = \"b\"\nTargets = 2000000000\nTextureFrames = -3\n");
    ASSERT_NE(pSetting, nullptr);
    // Zero is raised to 1, for targets as for frames.
    EXPECT_EQ(Component<CLightningSetting>(*pSetting, 0, fctLIGHTNING).m_nTargets, 1);
    EXPECT_EQ(Component<CLightningSetting>(*pSetting, 0, fctLIGHTNING).m_nTextureFrames, 1);
    // 2000000000 still fits a signed 32-bit integer, so the limit is what reduces it and not an
    // overflow while reading.
    EXPECT_EQ(Component<CLightningSetting>(*pSetting, 1, fctLIGHTNING).m_nTargets,
              CLightningSetting::MAX_TARGETS);
    // A negative count is treated like zero and becomes 1.
    EXPECT_EQ(Component<CLightningSetting>(*pSetting, 1, fctLIGHTNING).m_nTextureFrames, 1);
}

TEST_F(GroundComponentSettings, TerramorphKeysBelongToTheLatestAction)
{
    // BlurRadius and RandomDirection belong to the component and count before the first action,
    // where Wait and Heightmap are dropped. After an Action line, keys go to that action until the
    // next one begins.
    const auto pSetting = Read("FIRE SETTINGS\nTerramorph = \"crater\"\n"
                               "Wait = 9\nHeightmap = \"Ignored.tga\"\n" // before any action: ignored
                               "BlurRadius = 0\nRandomDirection = 0\n"
                               "Action\nHeightmap = \"Crater.tga\"\nWait = 2\nDuration = 3\nXYScale = 0.5\n"
                               "UndoWait = 60\nShift = 1; -2\nTurn = 90\n"
                               "Action\nColormap = \"Burn.tga\"\nWait = 5\nXYScale = 0.5\nXYScaleMAX = 2\n"
                               "Action\n");
    ASSERT_NE(pSetting, nullptr);
    const auto& t = Component<CTerramorphFXSetting>(*pSetting, 0, fctTERRAMORPH);
    EXPECT_FLOAT_EQ(t.m_fBlurRadius, 0.0f);
    EXPECT_FALSE(t.m_bRandomDirection);
    // The third Action has no keys of its own and still counts.
    ASSERT_EQ(t.GetActionCount(), 3);
    const STerramorphAction& a = t.GetAction(0);
    EXPECT_EQ(a.m_strHeightmap, "Crater.tga");
    // The Wait of 9 from before the first action must not show up here.
    EXPECT_FLOAT_EQ(a.m_fWait, 2.0f);
    EXPECT_FLOAT_EQ(a.m_fDuration, 3.0f);
    EXPECT_FLOAT_EQ(a.m_fUndoWait, 60.0f);
    EXPECT_FLOAT_EQ(a.m_fShiftX, 1.0f);
    EXPECT_FLOAT_EQ(a.m_fShiftY, -2.0f);
    EXPECT_FLOAT_EQ(a.m_fXYScaleMax, 0.5f) << "an unset XYScaleMAX takes XYScale";
    // A maximum that the file gives is kept and not replaced by XYScale, which is 0.5 here.
    EXPECT_FLOAT_EQ(t.GetAction(1).m_fXYScaleMax, 2.0f);
    // -1 marks a scale that the file did not give.
    EXPECT_FLOAT_EQ(t.GetAction(2).m_fXYScale, -1.0f);
    EXPECT_FLOAT_EQ(t.GetAction(2).m_fXYScaleMax, -1.0f) << "both unset stay unset";
    // 128 is the default grey that leaves the ground as it is; the pictures in the terrain change
    // tests use it that way.
    EXPECT_FLOAT_EQ(t.GetAction(2).m_fGroundZero, 128.0f);

    const auto pCopy = SaveAndRead(*pSetting);
    ASSERT_NE(pCopy, nullptr);
    const auto& c = Component<CTerramorphFXSetting>(*pCopy, 0, fctTERRAMORPH);
    // The action made up of defaults has to survive too, so Save must write its Action line even
    // when no key follows.
    ASSERT_EQ(c.GetActionCount(), 3);
    EXPECT_FLOAT_EQ(c.m_fBlurRadius, 0.0f);
    EXPECT_EQ(c.GetAction(0).m_strHeightmap, "Crater.tga");
    // The first action has no colour picture and the second has one; an empty name must not pick
    // up its neighbour's.
    EXPECT_TRUE(c.GetAction(0).m_strColormap.IsEmpty());
    EXPECT_EQ(c.GetAction(1).m_strColormap, "Burn.tga");
    EXPECT_FLOAT_EQ(c.GetAction(1).m_fXYScaleMax, 2.0f);
    EXPECT_FLOAT_EQ(c.GetAction(0).m_fTurn, 90.0f);
    EXPECT_FLOAT_EQ(c.GetAction(0).m_fShiftY, -2.0f);
}

TEST_F(GroundComponentSettings, ScorchWritesWhatItReads)
{
    // RadiusMAX is given and EndRadiusMAX is left out, so the copy has to bring back one set value
    // and one derived value.
    const auto pSetting =
        Read("FIRE SETTINGS\nScorchedEarth = \"s\"\nRadius = 2\nRadiusMAX = 4\nEndRadius = 3\n"
             "Moving = 1\nFlipTexture = 0\nOpacity = 0.5\nAppearTime = 0.25\n"
             "Color = 1; 2; 3\nEndColor = 4; 5; 6\nTexture = \"Scorch\\Burn.tga\"\n");
    ASSERT_NE(pSetting, nullptr);
    const auto pCopy = SaveAndRead(*pSetting);
    ASSERT_NE(pCopy, nullptr);
    const auto& a = Component<CScorchedEarthSetting>(*pSetting, 0, fctSCORCHEDEARTH);
    const auto& b = Component<CScorchedEarthSetting>(*pCopy, 0, fctSCORCHEDEARTH);
    EXPECT_FLOAT_EQ(b.m_fRadiusMax, 4.0f);
    EXPECT_FLOAT_EQ(b.m_fEndRadius, 3.0f);
    // The unset maximum follows EndRadius, which is 3, and not RadiusMAX, which is 4.
    EXPECT_FLOAT_EQ(b.m_fEndRadiusMax, 3.0f);
    EXPECT_TRUE(b.m_bMoving);
    EXPECT_FALSE(b.m_bFlipTexture);
    EXPECT_FLOAT_EQ(b.m_fOpacity, 0.5f);
    EXPECT_FLOAT_EQ(b.m_fAppearTime, 0.25f);
    // Colours are compared with the first reading, so the test does not depend on how the three
    // numbers are packed.
    EXPECT_EQ(b.m_dwColor, a.m_dwColor);
    // The flag is worked out again from the two colours when the copy is read, and 4; 5; 6 differs
    // from 1; 2; 3.
    EXPECT_TRUE(b.m_bHasEndColor);
    EXPECT_EQ(b.m_dwEndColor, a.m_dwEndColor);
    // The backslash in the texture's path has to pass through writing and reading unchanged.
    EXPECT_EQ(b.m_strTexture, "Scorch\\Burn.tga");
}
} // namespace
