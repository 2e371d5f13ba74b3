#include "ui/menus/ILobbySession.h"

namespace
{
class CAbsentLobbySession final : public ILobbySession
{
public:
    bool CreateServer(bool) override { return false; }
    bool CreateClient(const std::string&) override { return false; }
    void DestroySession() override {}
    // The pointer is not kept, so no listener is ever called from here.
    void SetListener(ILobbyListener*) override {}
    bool HasServer() const override { return false; }
    bool HasClient() const override { return false; }
    bool IsConnected() const override { return false; }
    std::string GetHostAddress() const override { return std::string(); }
    // The defaults mean no slots, a game speed of 1.0 and a duration of 2400.
    SLobbySettings GetSettings() const override { return SLobbySettings{}; }
    SLobbySlot GetLocalPlayer() const override { return SLobbySlot{}; }
    void SetSettings(const SLobbySettings&) override {}
    void SetLocalPlayer(const SLobbySlot&) override {}
    bool AddComputerPlayer(const std::string&, int32_t) override { return false; }
    void SendSettings() override {}
    void SendChat(const std::u16string&) override {}
    // Opaque white for every colour number, including those out of range.
    uint32_t GetPlayerColor(int32_t) const override { return 0xFFFFFFFFu; }
    bool EnumHosts(const std::string&) override { return false; }
    void StopEnumHosts() override {}
    bool Connect(const SLobbyHost&) override { return false; }
    bool CheckConnection() override { return false; }
    void StartServerGame() override {}
    bool IsGameStarted() const override { return false; }
    void ReportChanged() override {}
    void ReportMaxPlayers(int32_t) override {}
    void ReportStarted() override {}
    // Equal to the default m_fGameSpeed, so the default speed lies within this limit.
    float GetMaxGameSpeed() const override { return 1.0f; }
    std::string GetPlayerName() const override { return std::string(); }
    void SetPlayerName(const std::string&) override {}
    std::string GetConnectAddress() const override { return std::string(); }
    void ClearConnectAddress() override {}
};
} // namespace

ILobbySession& GetAbsentLobbySession()
{
    // Built at the first call and kept until the program ends, so callers may hold the reference
    // and must not delete it.
    static CAbsentLobbySession s_Absent;
    return s_Absent;
}
