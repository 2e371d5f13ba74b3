// The model overlay's line per animation: its flag letters, numbers and colour.

#include "render/CModel.h"
#include "render/CModelDrawQueue.h"

#include <gtest/gtest.h>

#include <string>

// Feeds hand-built animation states to the overlay's formatter and checks the text it leaves in
// the caller's buffer and the colour it returns. The state supplies flags, weight, speed and time;
// the fourth number and the name come in as arguments.
TEST(ModelInfoLine, FlagsNumbersAndColour)
{
    struct SCase
    {
        uint32_t dwFlags;
        float fWeight;
        const char* pszExpected;
        uint32_t dwColor;
    };
    const uint32_t PLAYING = CModel::asPLAYING;
    // The last two flags light S and I; the E comes from a non-zero weight, not from a flag.
    const uint32_t ALL =
        CModel::asPLAYING | CModel::asLOOPING | CModel::asTARGET_TIME | CModel::asSTARTED_LOOPING;
    const SCase aCases[] = {
        {ALL, 1.0f, "ERRSI 1.00 0.95 0.25 1.50 Walk", 0xFF00FF00},     // weighted and playing: green
        {0, 0.0f, "----- 0.00 0.95 0.25 1.50 Walk", 0xFFFF0000},       // neither: red
        {PLAYING, 0.0f, "-R--- 0.00 0.95 0.25 1.50 Walk", 0xFFFFFF00}, // playing only: yellow
        {CModel::asLOOPING, 0.5f, "E-R-- 0.50 0.95 0.25 1.50 Walk", 0xFFFFFF00}, // weighted only
    };
    for (const SCase& c : aCases)
    {
        CModelAnimationPrivateData state{};
        state.m_dwFlags = c.dwFlags;
        state.m_fWeight = c.fWeight;
        state.m_fSpeed = 0.95f;
        state.m_fTime = 0.25f;
        char szLine[256];
        const uint32_t dwColor =
            CModelDrawQueue::FormatModelInfoLine(state, 1.5f, "Walk", szLine, sizeof(szLine));
        // Wrapped in a string so that the text is compared, not two pointers.
        EXPECT_EQ(std::string(szLine), c.pszExpected);
        EXPECT_EQ(dwColor, c.dwColor) << c.pszExpected;
    }
}

TEST(ModelInfoLine, NumbersKeepTheirColumnsAndLongNamesAreCut)
{
    CModelAnimationPrivateData state{};
    state.m_fWeight = 1.0f;
    state.m_fSpeed = -12.5f;
    state.m_fTime = 3.0f;
    // Room for 23 characters and the terminator: 5 letters, "1.00", "-12.50", "3.00" and four
    // spaces fill it exactly, so the cut falls before "10.00".
    char szLine[24];
    CModelDrawQueue::FormatModelInfoLine(state, 10.0f, "AVeryLongAnimationName", szLine, sizeof(szLine));
    EXPECT_EQ(std::string(szLine), "E---- 1.00 -12.50 3.00 ");
}
