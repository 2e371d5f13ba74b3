// The sky's state outside the day's colours: the saved section, the console's rainbow, the area
// file's lines and defaults, the device buffers and the dome grid.

#include "support/SkyTestApp.h"

#include "core/CBinaryFile.h"
#include "core/CParamFile.h"
#include "platform/TempFolder.h"
#include "sky/CSkyRainbow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// No stages are set up here, so a test that needs the defaults asks for them itself.
class SkyState : public ::testing::Test
{
protected:
    CSky& Sky() { return *m_Sky.m_pSky; }

    // The lines after the area header, read into the sky as the area reader hands them on: the
    // stage list for a stage section, the sky for "[SKY]", the clouds for "CloudsPlanes".
    void ReadArea(const std::string& strLines, CSkyStageList* pStages)
    {
        const std::string strPath = m_Folder.Path() + "/Area.are";
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // CParamFile opens it.
        std::ofstream(strPath) << "AREA PARAMETERS\n" << strLines;
        CParamFile file;
        // A failed ASSERT leaves only this helper, and the calling test goes on with whatever was
        // read so far.
        ASSERT_TRUE(file.Open(strPath.c_str(), "AREA PARAMETERS", false));
        while (file.NextLine())
        {
            if (pStages != nullptr)
                CSky::ReadStageLine(file, *pStages);
            else
            {
                // Both readers are handed every line, so keys of the sky and of the clouds may be
                // mixed in one text.
                Sky().ReadAreaParameters(file);
                Sky().m_Clouds.ReadAreaParameters(file);
            }
        }
    }

    // Writes the current sky as a section and returns the file's path. The checks are EXPECTs
    // because ASSERT cannot be used in a function that returns a value. Every call writes to the
    // same path.
    std::string SaveSection()
    {
        const std::string strPath = m_Folder.Path() + "/Sky.sav";
        CBinaryFile file;
        EXPECT_TRUE(file.Open(strPath.c_str(), CBinaryFile::OPEN_WRITE));
        EXPECT_TRUE(Sky().SaveLoad(file, true));
        // The file must be closed before its bytes are read back or overwritten.
        EXPECT_TRUE(file.Close());
        return strPath;
    }

    CSkyTestApp m_Sky;
    CTempFolder m_Folder;
};

// Binary mode keeps the bytes as they are, so the size can be compared exactly. A file that cannot
// be opened gives an empty vector.
std::vector<char> ReadBytes(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& strPath, const std::vector<char>& aBytes)
{
    std::ofstream(strPath, std::ios::binary)
        .write(aBytes.data(), static_cast<std::streamsize>(aBytes.size()));
}
} // namespace

TEST_F(SkyState, SavedSectionComesBackWhole)
{
    Sky().SetDefaultStages(true, true, true, true, true);
    m_Sky.SetHour(9.25);
    // The values set by hand differ from a fresh sky's, such as the default tilt of about 0.785,
    // so a load that skipped a field would show.
    Sky().m_fTilt = 0.6f;
    Sky().Update();
    Sky().m_Clouds.m_aPlanes[0].m_fOffsetU = 12.5f;
    Sky().m_Clouds.m_aPlanes[1].m_fOffsetV = 3.25f;
    Sky().m_dNextRainbowTime = 1234.5;
    const std::string strPath = SaveSection();
    // marker, tilt, two rotations, colour, four offsets, opacity, rainbow time, marker
    EXPECT_EQ(ReadBytes(strPath).size(), 4u + 4 + 36 + 36 + 4 + 16 + 4 + 8 + 4);

    CSky loaded;
    CBinaryFile file;
    ASSERT_TRUE(file.Open(strPath.c_str(), CBinaryFile::OPEN_READ));
    ASSERT_TRUE(loaded.SaveLoad(file, false));
    EXPECT_EQ(loaded.m_fTilt, 0.6f);
    // The matrices must come back bit for bit; a tolerance would hide a rotation that was computed
    // anew instead of loaded.
    EXPECT_EQ(std::memcmp(&loaded.m_mRotation, &Sky().m_mRotation, sizeof(CMatrix3)), 0);
    EXPECT_EQ(std::memcmp(&loaded.m_mRotationStepped, &Sky().m_mRotationStepped, sizeof(CMatrix3)), 0);
    EXPECT_EQ(loaded.m_dwSkyColor, Sky().m_dwSkyColor);
    EXPECT_EQ(loaded.m_Clouds.m_aPlanes[0].m_fOffsetU, 12.5f);
    EXPECT_EQ(loaded.m_Clouds.m_aPlanes[1].m_fOffsetV, 3.25f);
    EXPECT_EQ(loaded.m_fCloudAlpha, Sky().m_fCloudAlpha);
    EXPECT_EQ(loaded.m_dNextRainbowTime, 1234.5);
}

TEST_F(SkyState, DamagedSectionsFailAndLeaveTheSkyAsItWas)
{
    const std::string strPath = SaveSection();
    const std::vector<char> aGood = ReadBytes(strPath);
    struct SCase
    {
        const char* m_pszName;
        std::vector<char> m_aBytes;
    };
    std::vector<SCase> aCases;
    // Cutting 6 of the 116 bytes takes the end marker and the last 2 bytes of the rainbow time, so
    // the file ends inside a value.
    aCases.push_back({"cut short", std::vector<char>(aGood.begin(), aGood.end() - 6)});
    std::vector<char> aBadStart = aGood;
    aBadStart[0] ^= 1;
    aCases.push_back({"wrong start marker", aBadStart});
    // This damage is found last, after all the values have been read, so it shows that nothing is
    // stored in the sky before the end marker has been checked.
    std::vector<char> aBadEnd = aGood;
    aBadEnd[aBadEnd.size() - 1] ^= 1;
    aCases.push_back({"wrong end marker", aBadEnd});
    std::vector<char> aBadAlpha = aGood;
    const float fTooOpaque = 7.0f;
    // The opacity lies at offset 100, behind the marker, tilt, two matrices, colour and four
    // offsets.
    std::memcpy(&aBadAlpha[4 + 4 + 36 + 36 + 4 + 16], &fTooOpaque, 4);
    aCases.push_back({"opacity out of range", aBadAlpha});
    std::vector<char> aBadTilt = aGood;
    // This is the bit pattern of a quiet NaN. Comparisons with NaN are false, so a check that only
    // asks whether the tilt is too small or too large would let it pass.
    const uint32_t nNaN = 0x7FC00000u;
    std::memcpy(&aBadTilt[4], &nNaN, 4);
    aCases.push_back({"tilt not a number", aBadTilt});

    for (const SCase& c : aCases)
    {
        CSky loaded;
        // A value set beforehand, so that a partial load which overwrites the time can be noticed.
        loaded.m_dNextRainbowTime = 77.0;
        WriteBytes(strPath, c.m_aBytes);
        CBinaryFile file;
        ASSERT_TRUE(file.Open(strPath.c_str(), CBinaryFile::OPEN_READ));
        EXPECT_FALSE(loaded.SaveLoad(file, false)) << c.m_pszName;
        EXPECT_EQ(loaded.m_dNextRainbowTime, 77.0) << c.m_pszName;
        EXPECT_EQ(loaded.m_fCloudAlpha, 1.0f) << c.m_pszName;
    }
}

TEST_F(SkyState, RainbowCommandsAnswerAsTheyShould)
{
    m_Sky.m_pConsole->Execute("RainbowKill");
    EXPECT_EQ(m_Sky.ConsoleText().find("There is no rainbow to kill.\n") != std::string::npos, true);
    EXPECT_EQ(Sky().m_pRainbow, nullptr);

    m_Sky.m_pConsole->Execute("Rainbow");
    ASSERT_NE(Sky().m_pRainbow, nullptr);
    // This has to be asked before the second command, whose answer contains the same words.
    EXPECT_EQ(m_Sky.ConsoleText().find("Look for it"), std::string::npos);
    CRainbow* pFirst = Sky().m_pRainbow;
    m_Sky.m_pConsole->Execute("Rainbow");
    // A second command must leave the running rainbow alone instead of replacing it.
    EXPECT_EQ(Sky().m_pRainbow, pFirst);
    EXPECT_NE(m_Sky.ConsoleText().find("Look for it, it must be there!\n"), std::string::npos);
}

TEST_F(SkyState, RainbowFadesInStaysAndFadesOutAfterKill)
{
    Sky().SetDefaultStages(true, true, true, true, true);
    // The fade is measured from the game time at which the rainbow starts, so the clock is set
    // first.
    m_Sky.m_pState->m_dGameTime = 100.0;
    Sky().StartRainbow();
    CRainbow& rainbow = *Sky().m_pRainbow;
    struct SStep
    {
        double m_dTime;
        // The expected top byte of m_dwFactor, which holds the alpha.
        uint32_t m_nAlpha;
    };
    // 17.85 x factor, truncated: half way in at 2.5 s, full at 5 s.
    for (const SStep& step : {SStep{102.5, 8}, SStep{105.0, 17}, SStep{110.0, 17}})
    {
        m_Sky.m_pState->m_dGameTime = step.m_dTime;
        Sky().Update();
        EXPECT_EQ(rainbow.m_dwFactor >> 24, step.m_nAlpha) << step.m_dTime;
    }
    // The clock stands at 110 here and the fade out takes 10 seconds: at 115 half of 17.85
    // truncates to 8, and at 119.9 about 0.18 truncates to 0.
    m_Sky.m_pConsole->Execute("RainbowKill");
    for (const SStep& step : {SStep{115.0, 8}, SStep{119.9, 0}})
    {
        m_Sky.m_pState->m_dGameTime = step.m_dTime;
        Sky().Update();
        // An alpha of 0 is not yet the end: the rainbow lives until its time is over. The pointer
        // is checked before the reference is used, since Update may delete the object.
        ASSERT_EQ(Sky().m_pRainbow, &rainbow);
        EXPECT_EQ(rainbow.m_dwFactor >> 24, step.m_nAlpha) << step.m_dTime;
    }
    m_Sky.m_pState->m_dGameTime = 120.5;
    Sky().Update();
    EXPECT_EQ(Sky().m_pRainbow, nullptr);
}

TEST_F(SkyState, StageLinesBuildTheListAndRefuseFolders)
{
    CSkyStageList aStages;
    // A Texture line opens a new stage and the lines after it fill that stage. The first EndTime
    // has no stage to go to and is dropped, so there are three stages and not four.
    ReadArea("EndTime = 3\n"
             "Texture = Sky-Red.tga\nEndTime = 7.5\nSubstitutionTime = 1.5\nColor = 10; 20; 30\n"
             "Texture = ..\\..\\secret.tga\nEndTime = 20\n"
             "Texture = Sky-Blue.tga\n",
             &aStages);
    ASSERT_EQ(aStages.GetSize(), 3);
    EXPECT_EQ(aStages[0]->m_strTexture, "Sky-Red.tga");
    EXPECT_NE(aStages[0]->m_pTexture, nullptr);
    EXPECT_EQ(aStages[0]->m_fEndTime, 7.5f);
    EXPECT_EQ(aStages[0]->m_fSubstitutionTime, 1.5f);
    // 10; 20; 30 are red, green and blue, 0x0A, 0x14 and 0x1E, and the alpha is filled in as 0xFF.
    EXPECT_EQ(aStages[0]->m_dwColor, 0xFF0A141Eu);
    // The path is refused: the stage keeps its timing but no picture.
    EXPECT_TRUE(aStages[1]->m_strTexture.IsEmpty());
    EXPECT_EQ(aStages[1]->m_pTexture, nullptr);
    EXPECT_EQ(aStages[1]->m_fEndTime, 20.0f);
    // Never coloured: opaque black.
    EXPECT_EQ(aStages[2]->m_dwColor, 0xFF000000u);
    aStages.DeleteAll();
}

TEST_F(SkyState, ASectionWithoutTexturesGetsTheDefaults)
{
    // The file had a SkyStages section (flag false) that gave no stage: the defaults still come.
    Sky().SetDefaultStages(false, true, false, true, false);
    EXPECT_EQ(Sky().m_aStages.GetSize(), 4);
    EXPECT_EQ(Sky().m_pSun->m_aStages.GetSize(), 3);
    EXPECT_EQ(Sky().m_pSelena->m_aStages.GetSize(), 4);
    EXPECT_EQ(Sky().m_aStages[0]->m_strTexture, "Sky-NightBlack.tga");
    EXPECT_EQ(Sky().m_Clouds.m_aPlanes[1].m_strTexture, "Sky\\CloudsPlaneLow.tga");

    // A section that did give stages keeps them alone.
    Sky().ResetArea();
    ReadArea("Texture = Sky-Morning.tga\nEndTime = 12\n", &Sky().m_aStages);
    // The first flag is false as in the call above, but now the list has a stage of its own.
    // Without the ResetArea before it, the earlier four would still be there.
    Sky().SetDefaultStages(false, false, true, true, true);
    ASSERT_EQ(Sky().m_aStages.GetSize(), 1);
    EXPECT_EQ(Sky().m_aStages[0]->m_fEndTime, 12.0f);
}

TEST_F(SkyState, SkyKeysAndCloudPlanesAreRead)
{
    ReadArea(
        "Underground = 1\nSkyTilt = 30\nSunAzimuth = 90\nSunAltitude = 10\nSunDiameter = 8\n"
        "MoonDiameter = 3\nSelenaAltitude = -5\nCloudsMaxDistance = 800\nCloudsCenterHeight = 300\n"
        "CloudsPlane1Height = 120\nCloudsPlane1Texture = Sky\\Puffy.tga\nCloudsPlane1Scale = 0.01\n"
        "CloudsPlane2WindFactor = 3\nCloudsPlane2Texture = /etc/passwd\nCloudsFullScreenTexture = Full.tga\n",
        nullptr);
    EXPECT_TRUE(Sky().m_bUnderground);
    // The tilt is converted to radians, 30 degrees being about 0.5236, while the azimuths,
    // altitudes and diameters stay in degrees.
    EXPECT_FLOAT_EQ(Sky().m_fTilt, 30.0f * 0.017453292f);
    EXPECT_EQ(Sky().m_pSun->m_fAzimuth, 90.0f);
    EXPECT_EQ(Sky().m_pSun->m_fAltitude, 10.0f);
    EXPECT_EQ(Sky().m_pSun->m_fDiameter, 8.0f);
    EXPECT_EQ(Sky().m_pMoon->m_fDiameter, 3.0f);
    EXPECT_EQ(Sky().m_pSelena->m_fAltitude, -5.0f);
    EXPECT_EQ(Sky().m_fCloudsMaxDistance, 800.0f);
    EXPECT_EQ(Sky().m_fCloudsCenterHeight, 300.0f);
    // The file counts the planes from 1 and the array from 0, so CloudsPlane1 is index 0.
    const SCloudPlane& high = Sky().m_Clouds.m_aPlanes[0];
    EXPECT_EQ(high.m_fHeight, 120.0f);
    EXPECT_EQ(high.m_strTexture, "Sky\\Puffy.tga");
    EXPECT_EQ(high.m_fScale, 0.01f);
    EXPECT_EQ(Sky().m_Clouds.m_aPlanes[1].m_fWindFactor, 3.0f);
    // Only the refused path is dropped: the wind factor of the same plane and the full-screen
    // texture on the next line are still taken.
    EXPECT_TRUE(Sky().m_Clouds.m_aPlanes[1].m_strTexture.IsEmpty());
    EXPECT_EQ(Sky().m_Clouds.m_strFullScreenTexture, "Full.tga");

    // A new area starts from the defaults again.
    Sky().ResetArea();
    // Without this reset, an area that leaves out a key would inherit the value of the area
    // before.
    EXPECT_FALSE(Sky().m_bUnderground);
    EXPECT_FLOAT_EQ(Sky().m_fTilt, 3.14159265f / 4.0f);
    EXPECT_EQ(Sky().m_pSun->m_fDiameter, 5.0f);
    EXPECT_EQ(Sky().m_fCloudsMaxDistance, 1000.0f);
}

TEST_F(SkyState, DeviceBuffersAreCountedAndGiveBack)
{
    D3DWrapper& wrapper = *m_Sky.m_pWrapper;
    // The wrapper counts the buffers of the whole device, so the test compares differences and not
    // totals.
    const int32_t nWithSky = wrapper.m_nDeviceBuffers;
    Sky().StartRainbow();
    EXPECT_EQ(wrapper.m_nDeviceBuffers, nWithSky + 1);
    Sky().OnDeviceLost();
    const int32_t nWithout = wrapper.m_nDeviceBuffers;
    // Dome, indices, stars, Milky Way, horizon, quad, two cloud buffers and the rainbow.
    EXPECT_EQ(nWithSky + 1 - nWithout, 9);
    Sky().OnDeviceReset();
    // The reset makes the rainbow's buffer again too, not just the eight that the sky has without
    // it.
    EXPECT_EQ(wrapper.m_nDeviceBuffers, nWithSky + 1);
    delete m_Sky.m_pSky;
    // The pointer is cleared so that nothing later reaches the deleted sky through the fixture.
    m_Sky.m_pSky = nullptr;
    EXPECT_EQ(wrapper.m_nDeviceBuffers, nWithout);
}

TEST_F(SkyState, CloudDomeFollowsTheCameraHeightInSteps)
{
    Sky().SetDefaultStages(true, true, true, true, true);
    Sky().FinishAreaLoad();
    // The lower plane is at 0: the top is 250, clouds gone from 200 up, opaque below 150.
    for (const auto& [fZ, fAlpha] :
         {std::pair{100.0f, 1.0f}, std::pair{175.0f, 0.5f}, std::pair{230.0f, 0.0f}})
    {
        m_Sky.SetCamera(CVector3(0.0f, 0.0f, fZ), 0.0f, 0.0f);
        Sky().Update();
        EXPECT_FLOAT_EQ(Sky().m_fCloudAlpha, fAlpha) << fZ;
    }
    // A move of less than 1/255 keeps the buffers as they are.
    m_Sky.SetCamera(CVector3(0.0f, 0.0f, 175.0f), 0.0f, 0.0f);
    Sky().Update();
    // At 175.1 the opacity would be 0.498. The change of 0.002 is below 1/255, about 0.0039, so
    // the old value stays.
    m_Sky.SetCamera(CVector3(0.0f, 0.0f, 175.1f), 0.0f, 0.0f);
    Sky().Update();
    EXPECT_FLOAT_EQ(Sky().m_fCloudAlpha, 0.5f);
    // Quality 0 leaves the clouds alone.
    Sky().m_nCloudsQuality = 0;
    // At height 0 the clouds would be fully opaque, so an unchanged 0.5 shows that the update was
    // skipped.
    m_Sky.SetCamera(CVector3(0.0f, 0.0f, 0.0f), 0.0f, 0.0f);
    Sky().Update();
    EXPECT_FLOAT_EQ(Sky().m_fCloudAlpha, 0.5f);
}

TEST_F(SkyState, DomeKeepsOneRowBelowTheHorizon)
{
    Sky().SetDefaultStages(true, true, true, true, true);
    struct SCase
    {
        float m_fPitch;
        int m_nMinRows;
        int m_nMaxRows;
    };
    // Level: the upper half and one row under the horizon; straight down: one row, nothing drawn;
    // straight up: every row.
    const SCase aCases[] = {{0.0f, 9, 12}, {89.0f, 1, 1}, {-89.0f, 15, 15}};
    for (const SCase& c : aCases)
    {
        m_Sky.SetCamera(CVector3(0.0f, 0.0f, 50.0f), 30.0f, c.m_fPitch);
        Sky().Update();
        Sky().Render();
        EXPECT_GE(Sky().GetDomeRows(), c.m_nMinRows) << c.m_fPitch;
        EXPECT_LE(Sky().GetDomeRows(), c.m_nMaxRows) << c.m_fPitch;
    }
}

TEST_F(SkyState, DomeIsWrittenAgainOnlyWhenTheViewChanges)
{
    Sky().SetDefaultStages(true, true, true, true, true);
    // A mark in the dome's first vertex stays while nothing the dome follows has changed.
    auto mark = [this](float fValue)
    {
        void* pData = nullptr;
        ASSERT_TRUE(SUCCEEDED(Sky().m_pDomeBuffer->Lock(0, 0, &pData, 0)));
        static_cast<float*>(pData)[3] = fValue;
        Sky().m_pDomeBuffer->Unlock();
    };
    auto marked = [this]
    {
        void* pData = nullptr;
        EXPECT_TRUE(SUCCEEDED(Sky().m_pDomeBuffer->Lock(0, 0, &pData, D3DLOCK_READONLY)));
        // -7 is exact as a float, so a plain comparison is enough.
        const bool bMarked = static_cast<const float*>(pData)[3] == -7.0f;
        Sky().m_pDomeBuffer->Unlock();
        return bMarked;
    };
    m_Sky.SetCamera(CVector3(0.0f, 0.0f, 50.0f), 30.0f, 0.0f);
    Sky().Update();
    Sky().Render();
    const int nRows = Sky().GetDomeRows();
    mark(-7.0f);
    Sky().Render();
    EXPECT_TRUE(marked());
    EXPECT_EQ(Sky().GetDomeRows(), nRows);

    // A turn by a hundredth of a degree is written.
    m_Sky.SetCamera(CVector3(0.0f, 0.0f, 50.0f), 30.01f, 0.0f);
    // Render is called without Update, so it must notice the new camera itself.
    Sky().Render();
    EXPECT_FALSE(marked());
    // So is a move of the camera alone.
    mark(-7.0f);
    m_Sky.SetCamera(CVector3(0.0f, 0.5f, 50.0f), 30.01f, 0.0f);
    Sky().Render();
    EXPECT_FALSE(marked());

    // New buffers after a device reset are filled whatever the view.
    Sky().OnDeviceLost();
    Sky().OnDeviceReset();
    ASSERT_NE(Sky().m_pDomeBuffer, nullptr);
    // The new buffer is marked before Render, since otherwise the check could pass without a
    // write. The camera has not moved, so the sky must also forget the view it last wrote for.
    mark(-7.0f);
    Sky().Render();
    EXPECT_FALSE(marked());
    EXPECT_EQ(Sky().GetDomeRows(), nRows);
}
