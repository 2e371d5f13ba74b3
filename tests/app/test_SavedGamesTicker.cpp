// The ticker in a saved game of the running program: four lines go through save, load and save
// byte for byte, and a damaged ticker section refuses the load and leaves the running lines.

#include "AppTestEnvironment.h"
#include "core/CBinaryFile.h"

#include "app/CApp.h"
#include "hud/CGameOverhead.h"
#include "hud/COverhead.h"
#include "hud/CTeletype.h"
#include "script/CArea.h"
#include "script/CGlobalWorld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Reads through stream buffer iterators, which skip no whitespace, so every byte is kept. A file
// that cannot be opened gives an empty string, not an error.
std::string ReadAll(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class AppTickerSaves : public CAppSteppedClockFixture
{
protected:
    void SetUp() override
    {
        CAppSteppedClockFixture::SetUp();
        m_Settings.SetBool("Debug/SkipMenu", true);
    }
    // Looks the ticker up anew on each call, so no pointer is held across a load. Null while the
    // overhead or its game part is missing.
    CTeletype* Ticker() const
    {
        CGameOverhead* pPart =
            m_pApp->m_pOverhead != nullptr ? m_pApp->m_pOverhead->m_pGameOverhead : nullptr;
        return pPart != nullptr ? pPart->GetTeletype() : nullptr;
    }
    // Copies the texts in line order, so the result can be compared after the ticker has changed.
    // Ticker() must not be null here.
    std::vector<std::u16string> Texts() const
    {
        std::vector<std::u16string> aTexts;
        for (size_t i = 0; i < Ticker()->GetLineCount(); ++i)
            aTexts.push_back(Ticker()->GetLine(i).m_strText);
        return aTexts;
    }
    CTempFolder m_Saves;
};
} // namespace

TEST_F(AppTickerSaves, FourTickerLinesGoThroughSaveLoadSaveAndADamagedSectionLeavesThem)
{
    ASSERT_TRUE(Start());
    Frames(5);
    ASSERT_NE(Ticker(), nullptr);
    ASSERT_NE(m_pApp->m_pGlobalWorld, nullptr);
    ASSERT_NE(m_pApp->m_pGlobalWorld->m_pCurrentArea, nullptr);
    const std::string strArea = m_pApp->m_pGlobalWorld->m_pCurrentArea->GetName();
    // Three AddLine calls and one chat message make up the four lines asserted below.
    Ticker()->AddLine(u"The gates are open.", strArea, 30.0, 1, 2, 3);
    Frames(2);
    m_pApp->m_pOverhead->m_pGameOverhead->AddChatMessage(0, u"hello");
    Ticker()->AddLine(u"Server resumed.", "", 20.0);
    Frames(1);
    Ticker()->AddLine(u"A far place speaks.", "Elsewhere", 40.0);
    Frames(1);
    ASSERT_EQ(Ticker()->GetLineCount(), 4u);
    const std::vector<std::u16string> aTexts = Texts();

    const std::string sFirst = m_Saves / "first.sav", sSecond = m_Saves / "second.sav";
    ASSERT_TRUE(m_pApp->SaveLoadGame(sFirst.c_str(), true));
    ASSERT_TRUE(m_pApp->SaveLoadGame(sFirst.c_str(), false));
    EXPECT_EQ(Texts(), aTexts);
    // No frame runs between the first save and this one, so a difference in the bytes comes from
    // the save and load themselves.
    ASSERT_TRUE(m_pApp->SaveLoadGame(sSecond.c_str(), true));
    const std::string sBytes = ReadAll(sFirst);
    // Compared inside EXPECT_TRUE so that a failure does not print two whole binary files.
    EXPECT_TRUE(sBytes == ReadAll(sSecond));

    // Five lines in the ticker's section: the load is refused and the running lines stay.
    const uint32_t dwMarker = SectionMarker("CTeletypeStart");
    // The explicit length of 4 keeps a zero byte in the marker from ending the search string
    // early.
    const size_t nAt = sBytes.find(std::string(reinterpret_cast<const char*>(&dwMarker), 4));
    ASSERT_NE(nAt, std::string::npos);
    std::string sBad = sBytes;
    const int32_t nFive = 5;
    // Overwrites four bytes in place, starting 12 past the marker's first byte, so the file keeps
    // its length and all other bytes.
    std::memcpy(sBad.data() + nAt + 12, &nFive, 4);
    const std::string sBadPath = m_Saves / "bad.sav";
    // The temporary stream closes at the end of this statement, so the file is fully written
    // before the load reads it.
    std::ofstream(sBadPath, std::ios::binary) << sBad;
    // Added after the save, so the running texts differ from the file's and a ticker replaced by
    // the refused load would show.
    Ticker()->AddLine(u"after the load", "", 30.0);
    const std::vector<std::u16string> aRunning = Texts();
    EXPECT_FALSE(m_pApp->SaveLoadGame(sBadPath.c_str(), false));
    ASSERT_NE(Ticker(), nullptr);
    EXPECT_EQ(Texts(), aRunning);
}
