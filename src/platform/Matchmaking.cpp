#include "platform/Matchmaking.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <utility>

namespace Platform
{

namespace
{
// Appends the text cut to at most nBytes, never inside a UTF-8 character, leaving codes below 32
// out.
void AppendClean(std::string& strOut, std::string_view strText, size_t nBytes)
{
    const size_t nStart = strOut.size();
    for (char c : strText)
        if (static_cast<unsigned char>(c) >= 32)
            strOut.push_back(c);
    if (strOut.size() - nStart <= nBytes)
        return;
    size_t n = nBytes;
    // A continuation byte (10xxxxxx) belongs to the character before it.
    while (n > 0 && (static_cast<unsigned char>(strOut[nStart + n]) & 0xC0) == 0x80)
        --n;
    strOut.resize(nStart + n);
}

std::string CleanValue(std::string_view strText, size_t nBytes)
{
    std::string strOut;
    AppendClean(strOut, strText, nBytes);
    return strOut;
}

void AppendLine(std::string& strOut, std::string_view strKey, int32_t nValue)
{
    char acDigits[16];
    const auto result = std::to_chars(acDigits, acDigits + sizeof(acDigits), nValue);
    strOut.append(strKey);
    strOut.append(acDigits, result.ptr);
    strOut.push_back('\n');
}

bool ParseNumber(std::string_view strValue, int32_t nMin, int32_t nMax, int32_t& nOut)
{
    int32_t n = 0;
    const auto [pEnd, error] = std::from_chars(strValue.data(), strValue.data() + strValue.size(), n);
    if (error != std::errc() || pEnd != strValue.data() + strValue.size() || n < nMin || n > nMax)
        return false;
    nOut = n;
    return true;
}
} // namespace

std::string EncodeMatchmakingReport(const SMatchmakingReport& report)
{
    // Built in place: the report is renewed at each change and answers every query.
    std::string strOut;
    strOut.reserve(MATCHMAKING_REPORT_MAX);
    strOut.append("gamever=");
    AppendClean(strOut, report.m_strGameVersion, 32);
    strOut.push_back('\n');
    AppendLine(strOut, "numplayers=", std::clamp(report.m_nPlayers, 0, 64));
    AppendLine(strOut, "maxplayers=", std::clamp(report.m_nMaxPlayers, 0, 64));
    AppendLine(strOut, "hostport=", report.m_wHostPort);
    // The two names share what is left.
    const size_t nLeft = MATCHMAKING_REPORT_MAX - strOut.size() - sizeof("mapname=\ngametype=\n") + 1;
    const std::string strType = CleanValue(report.m_strGameType, nLeft / 2);
    strOut.append("mapname=");
    AppendClean(strOut, report.m_strMapName, nLeft - strType.size());
    strOut.append("\ngametype=");
    strOut.append(strType);
    strOut.push_back('\n');
    return strOut;
}

bool ParseMatchmakingReport(const char* pData, size_t nSize, SMatchmakingReport& report)
{
    if (pData == nullptr || nSize > MATCHMAKING_REPORT_MAX)
        return false;
    SMatchmakingReport parsed;
    std::string_view strRest(pData, nSize);
    while (!strRest.empty())
    {
        const size_t nEnd = strRest.find('\n');
        const std::string_view strLine = strRest.substr(0, nEnd);
        strRest = nEnd == std::string_view::npos ? std::string_view() : strRest.substr(nEnd + 1);
        if (strLine.empty())
            continue;
        const size_t nEquals = strLine.find('=');
        if (nEquals == std::string_view::npos)
            return false;
        const std::string_view strKey = strLine.substr(0, nEquals);
        const std::string_view strValue = strLine.substr(nEquals + 1);
        int32_t n = 0;
        if (strKey == "gamever")
            parsed.m_strGameVersion = CleanValue(strValue, MATCHMAKING_REPORT_MAX);
        else if (strKey == "mapname")
            parsed.m_strMapName = CleanValue(strValue, MATCHMAKING_REPORT_MAX);
        else if (strKey == "gametype")
            parsed.m_strGameType = CleanValue(strValue, MATCHMAKING_REPORT_MAX);
        else if (strKey == "numplayers" || strKey == "maxplayers")
        {
            if (!ParseNumber(strValue, 0, 64, n))
                return false;
            (strKey == "numplayers" ? parsed.m_nPlayers : parsed.m_nMaxPlayers) = n;
        }
        else if (strKey == "hostport")
        {
            if (!ParseNumber(strValue, 0, 65535, n))
                return false;
            parsed.m_wHostPort = static_cast<uint16_t>(n);
        }
    }
    report = std::move(parsed);
    return true;
}

void CMatchmaking::Host(const std::string&, int32_t nMaxPlayers)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bHosting = true;
    m_bStarted = false;
    m_Report.m_nMaxPlayers = nMaxPlayers;
    m_strEncoded = EncodeMatchmakingReport(m_Report);
}

void CMatchmaking::ReportChanged(const SMatchmakingReport& report)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Report = report;
    m_strEncoded = EncodeMatchmakingReport(m_Report);
}

void CMatchmaking::ReportMaxPlayers(int32_t nMaxPlayers)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Report.m_nMaxPlayers = nMaxPlayers;
    m_strEncoded = EncodeMatchmakingReport(m_Report);
}

void CMatchmaking::ReportStarted()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bStarted = true;
}

void CMatchmaking::Shutdown()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bHosting = false;
    m_bStarted = false;
    m_Report = SMatchmakingReport{};
    m_strEncoded.clear();
}

std::string CMatchmaking::GetAnswerReport() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_bHosting && !m_bStarted ? m_strEncoded : std::string();
}

SMatchmakingReport CMatchmaking::GetReport() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Report;
}

} // namespace Platform
