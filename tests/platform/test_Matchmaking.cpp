// The matchmaking report and the discovery answer that carries it, and the query it answers: what
// one side writes, what the other reads back, and what either refuses.

#include "platform/Matchmaking.h"
#include "platform/NetTransport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Platform;

namespace
{
SMatchmakingReport SampleReport()
{
    SMatchmakingReport report;
    report.m_strGameVersion = "v.1.2.5";
    report.m_strMapName = "Castelon Fields";
    report.m_strGameType = "Deathmatch";
    report.m_nPlayers = 3;
    report.m_nMaxPlayers = 4;
    report.m_wHostPort = 24730;
    return report;
}

TEST(MatchmakingReport, WhatTheHostWritesTheClientReads)
{
    const SMatchmakingReport report = SampleReport();
    const std::string strBytes = EncodeMatchmakingReport(report);
    EXPECT_EQ(strBytes,
              "gamever=v.1.2.5\nnumplayers=3\nmaxplayers=4\nhostport=24730\nmapname=Castelon Fields\n"
              "gametype=Deathmatch\n");
    SMatchmakingReport read;
    ASSERT_TRUE(ParseMatchmakingReport(strBytes.data(), strBytes.size(), read));
    EXPECT_EQ(read, report);
}

TEST(MatchmakingReport, LongAndUnsafeValuesAreCutAndCleaned)
{
    SMatchmakingReport report = SampleReport();
    // Two-byte letters all along: a cut never splits one.
    report.m_strMapName.clear();
    for (int i = 0; i < 200; ++i)
        report.m_strMapName += "\xD0\x96";
    report.m_strGameType = "Dead\nmatch=\x01";
    const std::string strBytes = EncodeMatchmakingReport(report);
    EXPECT_LE(strBytes.size(), MATCHMAKING_REPORT_MAX);
    SMatchmakingReport read;
    ASSERT_TRUE(ParseMatchmakingReport(strBytes.data(), strBytes.size(), read));
    EXPECT_EQ(read.m_strMapName.size() % 2, 0u);
    EXPECT_GT(read.m_strMapName.size(), 50u);
    EXPECT_EQ(read.m_strGameType, "Deadmatch=") << "no line break nor code below 32 survives";
    EXPECT_EQ(read.m_nPlayers, 3);
}

TEST(MatchmakingReport, BadReportsAreRefusedWhole)
{
    struct SCase
    {
        const char* m_pszWhat;
        std::string m_strBytes;
        bool m_bRead;
    };
    const SCase aCases[] = {
        {"empty", "", true},
        {"unknown keys skipped", "colour=red\nnumplayers=2\n", true},
        {"no terminating line break", "numplayers=2", true},
        {"a line without '='", "numplayers\n", false},
        {"a negative count", "numplayers=-1\n", false},
        {"a count past any game", "maxplayers=65\n", false},
        {"a port past 65535", "hostport=65536\n", false},
        {"trailing letters", "numplayers=2x\n", false},
        {"too long", std::string(MATCHMAKING_REPORT_MAX + 1, 'a'), false},
    };
    for (const SCase& c : aCases)
    {
        SMatchmakingReport read = SampleReport();
        EXPECT_EQ(ParseMatchmakingReport(c.m_strBytes.data(), c.m_strBytes.size(), read), c.m_bRead)
            << c.m_pszWhat;
        if (!c.m_bRead)
            EXPECT_EQ(read, SampleReport()) << c.m_pszWhat << ": unchanged";
    }
}

TEST(MatchmakingService, TheAnswerReportsWhileHostingAndBeforeTheStart)
{
    CMatchmaking service;
    EXPECT_TRUE(CMatchmaking::IsAvailable());
    EXPECT_EQ(service.GetAnswerReport(), "") << "nothing before hosting";
    service.Host("Alice", 9);
    service.ReportChanged(SampleReport());
    service.ReportMaxPlayers(3);
    SMatchmakingReport read;
    const std::string strReport = service.GetAnswerReport();
    ASSERT_TRUE(ParseMatchmakingReport(strReport.data(), strReport.size(), read));
    EXPECT_EQ(read.m_nMaxPlayers, 3);
    EXPECT_EQ(read.m_strMapName, "Castelon Fields");
    service.ReportStarted();
    EXPECT_EQ(service.GetAnswerReport(), "") << "a started game is not offered";
    service.Shutdown();
    EXPECT_FALSE(service.IsHosting());
}

TEST(HostAnswer, CarriesTheNameAndTheReport)
{
    const uint8_t abyNonce[4] = {9, 8, 7, 6};
    struct SCase
    {
        const char* m_pszWhat;
        std::string m_strName, m_strReport;
        std::string m_strReadName, m_strReadReport;
    };
    const SCase aCases[] = {
        {"plain", "Alice", "numplayers=2\n", "Alice", "numplayers=2\n"},
        {"no report", "Bob", "", "Bob", ""},
        {"codes and a long name", "A\x01\nB" + std::string(40, 'c'),
         std::string(NET_HOST_REPORT_MAX + 9, 'r'), "AB" + std::string(NET_HOST_NAME_MAX - 2, 'c'),
         std::string(NET_HOST_REPORT_MAX, 'r')},
    };
    for (const SCase& c : aCases)
    {
        const std::string strAnswer =
            BuildHostAnswer(abyNonce, 0x01020304, 24731, c.m_strName, c.m_strReport);
        SNetHostAnswer answer;
        ASSERT_TRUE(
            ParseHostAnswer(reinterpret_cast<const uint8_t*>(strAnswer.data()), strAnswer.size(), answer))
            << c.m_pszWhat;
        EXPECT_EQ(answer.m_dwSessionId, 0x01020304u);
        EXPECT_EQ(answer.m_wPort, 24731);
        EXPECT_EQ(answer.m_strName, c.m_strReadName) << c.m_pszWhat;
        EXPECT_EQ(answer.m_strReport, c.m_strReadReport) << c.m_pszWhat;
    }
    // Anything else is no answer: too short, too long, another program's bytes.
    std::string strAnswer = BuildHostAnswer(abyNonce, 1, 1, "A", "");
    SNetHostAnswer answer;
    const auto* p = reinterpret_cast<const uint8_t*>(strAnswer.data());
    EXPECT_FALSE(ParseHostAnswer(p, strAnswer.size() - 1, answer));
    EXPECT_FALSE(ParseHostAnswer(nullptr, 0, answer));
    const std::string strLong = strAnswer + std::string(NET_HOST_REPORT_MAX + 1, 'x');
    EXPECT_FALSE(ParseHostAnswer(reinterpret_cast<const uint8_t*>(strLong.data()), strLong.size(), answer));
    strAnswer[5] ^= 1;
    EXPECT_FALSE(ParseHostAnswer(p, strAnswer.size(), answer));
}
TEST(HostQuery, OnlyTheWholeZeroPaddedFormIsOne)
{
    const std::string strQuery = BuildHostQuery(0x0A0B0C0D);
    ASSERT_EQ(NET_HOST_QUERY_SIZE, strQuery.size());
    const uint8_t abyNonce[4] = {};
    EXPECT_GE(strQuery.size(),
              BuildHostAnswer(abyNonce, 1, 1, std::string(64, 'n'), std::string(2 * NET_HOST_REPORT_MAX, 'r'))
                  .size())
        << "no answer is larger than the query";
    struct SCase
    {
        const char* m_pszWhat;
        std::string m_strDatagram;
        bool m_bQuery;
    };
    std::string strPadded = strQuery;
    strPadded[NET_HOST_QUERY_SIZE - 1] = 1;
    std::string strKey = strQuery;
    strKey[6] ^= 0x40;
    const SCase aCases[] = {
        {"whole", strQuery, true},
        {"the head alone", strQuery.substr(0, 24), false},
        {"a byte short", strQuery.substr(0, NET_HOST_QUERY_SIZE - 1), false},
        {"a byte more", strQuery + '\0', false},
        {"padding not zero", strPadded, false},
        {"another key", strKey, false},
    };
    for (const SCase& c : aCases)
    {
        uint8_t abyRead[4] = {};
        const auto* p = reinterpret_cast<const uint8_t*>(c.m_strDatagram.data());
        EXPECT_EQ(c.m_bQuery, ParseHostQuery(p, c.m_strDatagram.size(), abyRead)) << c.m_pszWhat;
        EXPECT_EQ(c.m_pszWhat != std::string("another key"), LooksLikeHostQuery(p, c.m_strDatagram.size()))
            << c.m_pszWhat;
        if (c.m_bQuery)
        {
            EXPECT_EQ((std::vector<uint8_t>{0x0D, 0x0C, 0x0B, 0x0A}),
                      std::vector<uint8_t>(abyRead, abyRead + 4));
        }
    }
}
} // namespace
