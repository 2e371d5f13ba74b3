#pragma once

// Matchmaking: how a hosted game makes itself known and how a joining player finds it. The one
// backend is the local network: the host's answer to a discovery query (NetTransport.h) carries
// the keys the game reports, renewed at each report, and a client lists the hosts that answer or
// joins one at a typed address. The interface keeps the calls an Internet listing service would
// need (availability, hosting, state reports, the maximum of players, the start, a step a frame,
// shutdown), so one can be added later without touching the game.
//
// Threads: the report is written on the main thread and read by the transport's thread when a
// query comes (GetAnswerReport takes the lock); everything else is main thread only.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace Platform
{

// The keys of a hosted game.
struct SMatchmakingReport
{
    std::string m_strGameVersion; // "gamever"
    std::string m_strMapName;     // "mapname": the area's name for players (UTF-8)
    std::string m_strGameType;    // "gametype": the game type's name for players (UTF-8)
    int32_t m_nPlayers = 0;       // "numplayers": the occupied slots
    int32_t m_nMaxPlayers = 0;    // "maxplayers"
    uint16_t m_wHostPort = 0;     // "hostport"

    bool operator==(const SMatchmakingReport&) const = default;
};

// The report's bytes: "key=value" lines ended by '\n', at most this many bytes; a value is cut
// (on a UTF-8 character boundary) to keep the whole within it, and its codes below 32 are left out.
constexpr size_t MATCHMAKING_REPORT_MAX = 256;
std::string EncodeMatchmakingReport(const SMatchmakingReport& report);
// Reads the keys it knows and skips others; false (the report as it was) for more than the
// maximum of bytes, a line without '=' or a number out of its range.
bool ParseMatchmakingReport(const char* pData, size_t nSize, SMatchmakingReport& report);

class CMatchmaking
{
public:
    // The service answers: the local network needs nothing to be there.
    static bool IsAvailable() { return true; }

    // Hosting starts: the game is listed from now on with the reports that follow.
    void Host(const std::string& strNickname, int32_t nMaxPlayers);
    bool IsHosting() const { return m_bHosting; }
    // The reported state changed: the keys as they are now.
    void ReportChanged(const SMatchmakingReport& report);
    void ReportMaxPlayers(int32_t nMaxPlayers);
    // The game started: it is no more offered to new players.
    void ReportStarted();
    bool IsStarted() const { return m_bStarted; }
    // One step a frame (the local network has nothing to do between queries).
    void Update() {}
    void Shutdown();

    // What the discovery answer carries: the encoded report while hosting and not started, else
    // empty. Any thread.
    std::string GetAnswerReport() const;
    SMatchmakingReport GetReport() const;

private:
    mutable std::mutex m_Mutex;
    SMatchmakingReport m_Report;
    std::string m_strEncoded;
    bool m_bHosting = false;
    bool m_bStarted = false;
};

} // namespace Platform
