// The message ticker: lines with their own times on the game clock, at most four, the colours of
// the current area and of a hovered line, the flash of a new line, the placement of lines of
// different heights, chat lines, the two sounds and the saved section.

#include "SavedRefTable.h"
#include "support/DoorScope.h"
#include "support/FakeHudDoors.h"
#include "support/GuiTestBed.h"
#include "support/SoundTestBed.h"

#include "audio/AudioServices.h"
#include "audio/CSoundManager.h"
#include "hud/CGameOverhead.h"
#include "hud/CTeletype.h"
#include "ui/CGUIFont.h"
#include "ui/CGUIManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
double s_dNow = 0.0;
std::string s_strArea = "Ashvale";

double FakeTime()
{
    return s_dNow;
}

std::string FakeArea()
{
    return s_strArea;
}

class TeletypeTest : public HudTest::CSavedRefTableTest
{
protected:
    void SetUp() override
    {
        CSavedRefTableTest::SetUp();
        s_dNow = 100.0;
        s_strArea = "Ashvale";
        Prepare(m_Ticker);
    }
    static void Prepare(CTeletype& ticker)
    {
        ticker.m_pfnGameTime = FakeTime;
        ticker.m_pfnCurrentArea = FakeArea;
    }
    std::vector<std::u16string> Texts() const
    {
        std::vector<std::u16string> aTexts;
        for (size_t i = 0; i < m_Ticker.GetLineCount(); ++i)
            aTexts.push_back(m_Ticker.GetLine(i).m_strText);
        return aTexts;
    }

    CTeletype m_Ticker;
};

constexpr uint32_t WHITE = 0xFFFFFFFFu;
} // namespace

TEST_F(TeletypeTest, AFifthLineDropsTheOldestAndEachLineKeepsItsOwnTime)
{
    m_Ticker.AddLine(u"one", "", 50.0);
    s_dNow = 101.0;
    m_Ticker.AddLine(u"two", "", 5.0);
    m_Ticker.AddLine(u"three", "", 30.0);
    m_Ticker.AddLine(u"four", "", 2.0);
    m_Ticker.AddLine(u"five", "", 10.0);
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"two", u"three", u"four", u"five"}));
    EXPECT_EQ(m_Ticker.GetLine(0).m_dStart, 101.0);

    // A standing clock (a pause, speed 0) ends no line, however often the ticker updates.
    s_dNow = 102.9;
    for (int i = 0; i < 3; ++i)
        m_Ticker.Update();
    EXPECT_EQ(m_Ticker.GetLineCount(), 4u);
    // Two lines end in one pass; the others keep their order. A line ends at its time exactly.
    s_dNow = 106.0;
    m_Ticker.Update();
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"three", u"five"}));
    s_dNow = 111.0;
    m_Ticker.Update();
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"three"}));

    // A line of no time goes at the next update, even on a standing clock.
    m_Ticker.AddLine(u"gone", "", 0.0);
    m_Ticker.Update();
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"three"}));
    m_Ticker.Clear();
    EXPECT_EQ(m_Ticker.GetLineCount(), 0u);
}

TEST_F(TeletypeTest, ALineShowsItsSpeakerAndKeepsAtMostAThousandUnitsWholeCharactersOnly)
{
    const std::u16string strLong(1200, u'x');
    // A character of two units across the cut at 1000, and one that ends at it.
    std::u16string strAcross(998, u'y');
    strAcross += u"z\xD83D\xDE00tail";
    const std::u16string strFits = strAcross.substr(1);
    struct SCase
    {
        const char* m_pszWhat;
        std::u16string m_strText;
        std::string m_strSpeaker;
        std::u16string m_strLine;
    };
    const SCase aCases[] = {
        {"with a speaker", u"The gates are open.", "Ashvale", u"Ashvale: The gates are open."},
        {"without", u"Server resumed.", "", u"Server resumed."},
        {"an empty text", u"", "Ashvale", u"Ashvale: "},
        {"a long text", strLong, "", strLong.substr(0, CTeletype::MAX_TEXT)},
        {"a long text after a speaker", strLong, "Ab", u"Ab: " + strLong.substr(0, CTeletype::MAX_TEXT - 4)},
        {"a pair across the cut", strAcross, "", strAcross.substr(0, 999)},
        {"a pair that just fits", strFits, "", strFits.substr(0, 1000)},
    };
    for (const SCase& c : aCases)
    {
        m_Ticker.AddLine(c.m_strText, c.m_strSpeaker, 10.0, 1, 2, 3);
        const CTeletype::SLine& line = m_Ticker.GetLine(m_Ticker.GetLineCount() - 1);
        EXPECT_EQ(line.m_strText, c.m_strLine) << c.m_pszWhat;
        EXPECT_LE(line.m_strText.size(), CTeletype::MAX_TEXT) << c.m_pszWhat;
        EXPECT_EQ(line.m_strSpeaker, c.m_strSpeaker) << c.m_pszWhat;
        EXPECT_EQ(line.m_anValues[2], 3) << c.m_pszWhat;
    }
}

TEST_F(TeletypeTest, TheColourFollowsTheSpeakerTheHoverAndTheFlashOfANewLine)
{
    m_Ticker.m_dwOtherColor = 0xFF6464FFu;
    m_Ticker.m_dwOtherHoverColor = 0xFF0000FFu;
    m_Ticker.m_dwCurrentColor = 0xFF64C8FFu;
    m_Ticker.m_dwCurrentHoverColor = 0xFF00C800u;
    s_strArea = "Tutorial";
    struct SCase
    {
        const char* m_pszSpeaker;
        bool m_bHovered;
        double m_dAge;
        uint32_t m_dwColor;
    };
    const SCase aCases[] = {
        {"TUTORIAL", false, 5.0, 0xFF64C8FFu},
        {"tutorial", true, 5.0, 0xFF00C800u},
        {"Ashvale", false, 5.0, 0xFF6464FFu},
        {"", true, 5.0, 0xFF0000FFu},
        // A new line starts white; the wave of 0.3 s comes back to the colour in its middle.
        {"Ashvale", false, 0.0, WHITE},
        {"Ashvale", false, 0.15, 0xFF6464FFu},
        {"Ashvale", false, 0.075, 0xFFB1B1FFu},
        // After a second and a half the flash fades out, gone at three seconds.
        {"Ashvale", false, 2.175, 0xFF8E8EFFu},
        {"Ashvale", false, 3.0, 0xFF6464FFu},
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(m_Ticker.GetLineColor(c.m_pszSpeaker, c.m_bHovered, c.m_dAge), c.m_dwColor)
            << c.m_pszSpeaker << " " << c.m_dAge;

    // A line added while the clock stands stays white until the game runs again.
    m_Ticker.AddLine(u"a", "Ashvale", 30.0);
    CGuiTestBed bed;
    CGUIFont font;
    ASSERT_TRUE(bed.LoadFixtureFont(font));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_Ticker.PlaceLines(font, 0, 0, -1, -1)[0].m_dwColor, WHITE);
    s_dNow += 0.15;
    EXPECT_EQ(m_Ticker.PlaceLines(font, 0, 0, -1, -1)[0].m_dwColor, 0xFF6464FFu);
}

TEST_F(TeletypeTest, LinesGoByTheirOwnHeightAndOnlyTheOlderOfTwoUnderTheCursorIsHovered)
{
    CGuiTestBed bed;
    CGUIFont& font = bed.Manager().GetFont(0);
    ASSERT_TRUE(bed.LoadFixtureFont(font));
    ASSERT_EQ(bed.Manager().FindFont("UI"), &font);
    m_Ticker.m_dwOtherHoverColor = 0xFF112233u;
    s_dNow = 200.0;
    m_Ticker.AddLine(u"ab", "", 30.0);
    m_Ticker.AddLine(u"dcba\nab", "", 20.0);
    m_Ticker.AddLine(u"abcd", "", 30.0);
    s_dNow = 210.0;

    const int32_t nOne = font.MeasureText(u"ab").m_nHeight;
    const SGUITextSize tall = font.MeasureText(m_Ticker.GetLine(1).m_strText);
    // The second line is two rows high.
    ASSERT_GT(tall.m_nHeight, nOne);
    const auto aPlaced = m_Ticker.PlaceLines(font, 10, 20, -1, -1);
    ASSERT_EQ(aPlaced.size(), 3u);
    EXPECT_EQ(aPlaced[0].m_rc.m_nTop, 20);
    EXPECT_EQ(aPlaced[1].m_rc.m_nTop, 20 + tall.m_nHeight);
    EXPECT_EQ(aPlaced[1].m_rc.m_nBottom, 20 + 2 * tall.m_nHeight);
    // The third goes by its own height times two, inside the second line's rectangle.
    EXPECT_EQ(aPlaced[2].m_rc.m_nTop, 20 + 2 * nOne);
    EXPECT_EQ(aPlaced[2].m_rc.m_nLeft, 10);
    EXPECT_EQ(aPlaced[2].m_rc.m_nRight, 10 + font.MeasureText(u"abcd").m_nWidth);

    struct SCase
    {
        const char* m_pszWhat;
        int32_t m_nX;
        int32_t m_nY;
        int m_nHovered; // -1 none
    };
    const SCase aCases[] = {
        {"the first line", 12, 21, 0},
        {"its bottom right corner, edges included", aPlaced[0].m_rc.m_nRight, aPlaced[0].m_rc.m_nBottom, 0},
        {"where the second and the third overlap", 11, aPlaced[2].m_rc.m_nTop + 1, 1},
        {"left of the ticker", 9, 21, -1},
        {"right of a short line", aPlaced[0].m_rc.m_nRight + 1, 21, -1},
    };
    for (const SCase& c : aCases)
    {
        const auto aHover = m_Ticker.PlaceLines(font, 10, 20, c.m_nX, c.m_nY);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(aHover[static_cast<size_t>(i)].m_bHovered, i == c.m_nHovered)
                << c.m_pszWhat << " " << i;
            EXPECT_EQ(aHover[static_cast<size_t>(i)].m_dwColor == 0xFF112233u, i == c.m_nHovered)
                << c.m_pszWhat;
        }
    }

    // Drawn with the interface's "UI" font: something is drawn for lines, nothing without them.
    bed.Manager().Begin2D();
    bed.m_Recorder.Clear();
    m_Ticker.Draw(bed.Manager(), 10, 20, -1, -1);
    bed.Manager().End2D();
    EXPECT_FALSE(bed.m_Recorder.m_aDraws.empty());
    m_Ticker.Clear();
    bed.m_Recorder.Clear();
    bed.Manager().Begin2D();
    m_Ticker.Draw(bed.Manager(), 10, 20, -1, -1);
    bed.Manager().End2D();
    EXPECT_TRUE(bed.m_Recorder.m_aDraws.empty());
}

namespace
{
// Slot 2 holds "Bob" (with codes in the name) in colour 3, yellow; no other slot is in use.
class CSlotPlayers : public CFakeNetworkPanelSession
{
public:
    bool GetSlotPlayer(int32_t nSlot, std::string& strName, int32_t& nColor) override
    {
        if (nSlot != 2)
            return false;
        strName = "Bo\x01"
                  "b\n";
        nColor = 3;
        return true;
    }
};

} // namespace

TEST_F(TeletypeTest, AChatLineShowsTheNameInItsColourAndNoCodeOfTheSenderActs)
{
    CSlotPlayers players;
    const CDoorScope<INetworkPanelSession> scope(g_pNetworkPanelSession, &players);
    CGameOverhead part;
    part.Init();
    Prepare(*part.GetTeletype());

    struct SCase
    {
        int32_t m_nSlot;
        std::u16string m_strText;
        std::u16string m_strLine;
    };
    const SCase aCases[] = {
        {2, u"hello",
         u"\x01"
         u"220,220,0\x01"
         u"Bob\x01\x01: hello\n"},
        // Colour blocks and breaks of the sender are left out.
        {2,
         u"\x01"
         u"255,0,0\x01red\nmore",
         u"\x01"
         u"220,220,0\x01"
         u"Bob\x01\x01: 255,0,0redmore\n"},
        // A slot nobody holds: no name, white.
        {7, u"hi",
         u"\x01"
         u"255,255,255\x01\x01\x01: hi\n"},
    };
    for (const SCase& c : aCases)
    {
        part.AddChatMessage(c.m_nSlot, c.m_strText);
        const CTeletype& ticker = *part.GetTeletype();
        const CTeletype::SLine& line = ticker.GetLine(ticker.GetLineCount() - 1);
        EXPECT_EQ(line.m_strText, c.m_strLine) << c.m_nSlot;
        EXPECT_EQ(line.m_dDuration, 20.0);
        EXPECT_TRUE(line.m_strSpeaker.empty());
    }
    // A new game empties the ticker.
    part.StartNewGame();
    EXPECT_EQ(part.GetTeletype()->GetLineCount(), 0u);
}

TEST_F(TeletypeTest, TheCurrentAreasLinePlaysItsOwnSoundAndAnyOtherTheOtherOne)
{
    EXPECT_STREQ(m_Ticker.GetSoundName("ASHVALE"), CTeletype::SOUND_CURRENT);
    EXPECT_STREQ(m_Ticker.GetSoundName("Tarnford"), CTeletype::SOUND_OTHER);
    EXPECT_STREQ(m_Ticker.GetSoundName(""), CTeletype::SOUND_OTHER);
    s_strArea.clear();
    // An area without a name counts as the empty name: a chat line then is the current area's.
    EXPECT_STREQ(m_Ticker.GetSoundName(""), CTeletype::SOUND_CURRENT);
    s_strArea = "Ashvale";

    // Only the current area's sound exists: the other lines play nothing.
    CSoundTestBed sound;
    sound.WriteWave("UI/TeletypeCurrent.wav", MakeToneSamples(0.1f, CSoundTestBed::MIX_RATE, 880.0f),
                    CSoundTestBed::MIX_RATE);
    if (!sound.OpenDevice())
        GTEST_SKIP() << "OpenAL Soft has no loopback device (ALC_SOFT_loopback) here";
    CSoundManager* pOldManager = g_pSoundManager;
    g_pSoundManager = &sound.Manager();
    m_Ticker.AddLine(u"a", "Tarnford", 10.0);
    m_Ticker.AddLine(u"b", "", 10.0);
    EXPECT_EQ(sound.Manager().GetOwnedSoundCount(), 0);
    m_Ticker.AddLine(u"c", "ashvale", 10.0);
    EXPECT_EQ(sound.Manager().GetOwnedSoundCount(), 1);
    m_Ticker.AddLine(u"d", "ashvale", 10.0, 0, 0, 0, true);
    EXPECT_EQ(sound.Manager().GetOwnedSoundCount(), 1);
    sound.Render(0.3f);
    g_pSoundManager = pOldManager;
}

namespace
{
// Four lines: an area's, a chat line, a notice and one with values, at different times.
void FillFour(CTeletype& ticker)
{
    s_dNow = 12.5;
    ticker.AddLine(u"The gates are open.", "Ashvale", 30.0, 4, -5, 6);
    s_dNow = 13.25;
    ticker.AddLine(CTeletype::ComposeChatLine("Bob", 0xFF00FF00u, u"hello \xD83D\xDE00"), "", 20.0);
    ticker.AddLine(u"Server resumed.", "", 20.0);
    s_dNow = 14.0;
    ticker.AddLine(std::u16string(CTeletype::MAX_TEXT, u'w'), "Tarnford", 0.5);
}

void PutInt(std::vector<uint8_t>& aBytes, size_t nAt, int32_t nValue)
{
    std::memcpy(aBytes.data() + nAt, &nValue, 4);
}

void PutDouble(std::vector<uint8_t>& aBytes, size_t nAt, double dValue)
{
    std::memcpy(aBytes.data() + nAt, &dValue, 8);
}
} // namespace

TEST_F(TeletypeTest, TheSectionKeepsEveryLineAndADamagedOneLeavesTheTickerAsItWas)
{
    FillFour(m_Ticker);
    m_Ticker.m_dwOtherColor = 0xFF010203u;
    const std::vector<uint8_t> aSaved = Save(m_Ticker);
    CTeletype loaded;
    Prepare(loaded);
    loaded.AddLine(u"goes", "", 9.0);
    ASSERT_TRUE(Load(loaded, aSaved));
    ASSERT_EQ(loaded.GetLineCount(), 4u);
    EXPECT_EQ(loaded.m_dwOtherColor, 0xFF010203u);
    for (size_t i = 0; i < 4; ++i)
    {
        const CTeletype::SLine& a = m_Ticker.GetLine(i);
        const CTeletype::SLine& b = loaded.GetLine(i);
        EXPECT_EQ(a.m_strText, b.m_strText) << i;
        EXPECT_EQ(a.m_strSpeaker, b.m_strSpeaker) << i;
        EXPECT_EQ(a.m_dStart, b.m_dStart) << i;
        EXPECT_EQ(a.m_dDuration, b.m_dDuration) << i;
        EXPECT_EQ(std::memcmp(a.m_anValues, b.m_anValues, sizeof(a.m_anValues)), 0) << i;
    }
    EXPECT_EQ(Save(loaded), aSaved);

    // Offsets: marker, two colours, count, then the first line: marker, start, text count.
    constexpr size_t COUNT = 12, LINE = 16, START = LINE + 4, TEXT = START + 8;
    const size_t nText = std::u16string(u"Ashvale: The gates are open.").size();
    const size_t nDuration = TEXT + 4 + 2 * nText, nSpeaker = nDuration + 8;
    struct SCase
    {
        const char* m_pszWhat;
        void (*m_pfnSpoil)(std::vector<uint8_t>&, size_t, size_t, size_t);
    };
    const SCase aCases[] = {
        {"five lines", [](auto& v, size_t, size_t, size_t) { PutInt(v, COUNT, 5); }},
        {"a negative count", [](auto& v, size_t, size_t, size_t) { PutInt(v, COUNT, -1); }},
        {"a text over 1000 units", [](auto& v, size_t, size_t, size_t) { PutInt(v, TEXT, 1001); }},
        {"a speaker over 256 bytes", [](auto& v, size_t, size_t nAt, size_t) { PutInt(v, nAt, 257); }},
        {"a negative speaker", [](auto& v, size_t, size_t nAt, size_t) { PutInt(v, nAt, -2); }},
        {"a start that is no number", [](auto& v, size_t, size_t, size_t)
         { PutDouble(v, START, std::numeric_limits<double>::quiet_NaN()); }},
        {"an endless duration", [](auto& v, size_t nAt, size_t, size_t)
         { PutDouble(v, nAt, std::numeric_limits<double>::infinity()); }},
        {"a wrong line marker", [](auto& v, size_t, size_t, size_t) { v[LINE] ^= 1; }},
        {"a wrong end marker", [](auto& v, size_t, size_t, size_t nSize) { v[nSize - 4] ^= 1; }},
        {"cut short", [](auto& v, size_t, size_t, size_t nSize) { v.resize(nSize - 3); }},
    };
    for (const SCase& c : aCases)
    {
        std::vector<uint8_t> aBad = aSaved;
        c.m_pfnSpoil(aBad, nDuration, nSpeaker, aSaved.size());
        CTeletype bad;
        Prepare(bad);
        s_dNow = 1.0;
        bad.AddLine(u"stays", "", 9.0);
        EXPECT_FALSE(Load(bad, aBad)) << c.m_pszWhat;
        ASSERT_EQ(bad.GetLineCount(), 1u) << c.m_pszWhat;
        EXPECT_EQ(bad.GetLine(0).m_strText, u"stays") << c.m_pszWhat;
        EXPECT_EQ(bad.m_dwOtherColor, 0xFF6464FFu) << c.m_pszWhat;
    }
}
