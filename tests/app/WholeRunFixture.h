#pragma once

// The game of the whole-run tests: the application on a stepped clock, run frame by frame at a
// coarse frame time so that minutes of game stay seconds of test, with its saves in a folder of
// its own.

#include "AppTestEnvironment.h"

#include <cstdint>
#include <string>

class CWholeRunFixture : public CAppSteppedClockFixture
{
protected:
    static constexpr int64_t FRAME_MICROSECONDS = 100000;

    void SetUp() override
    {
        CAppSteppedClockFixture::SetUp();
        m_Settings.SetBool("Debug/SkipMenu", true);
    }

    // Runs nCount frames of FRAME_MICROSECONDS each.
    void Run(int nCount)
    {
        for (int i = 0; i < nCount; ++i)
        {
            s_nCounter += FRAME_MICROSECONDS;
            ASSERT_TRUE(m_pApp->RunOnePass());
        }
    }

    bool Save(const std::string& sPath) { return m_pApp->SaveLoadGame(sPath.c_str(), true); }
    bool Load(const std::string& sPath) { return m_pApp->SaveLoadGame(sPath.c_str(), false); }

    CTempFolder m_Saves;
};
