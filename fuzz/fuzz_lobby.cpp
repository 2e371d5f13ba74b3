// What reaches a lobby screen from the network, in any order and any shape: a host's lobby hears
// its clients' PlayerInfo and chat lines, a client's lobby the host's ServerInfo and chat lines and
// discovery answers; after each the lobby redraws. The screens and the network's lobby session run
// over an in-memory network, so nothing leaves the process.
//
// Input: a sequence of framed messages (NetFuzz.h). A message's first byte chooses what it is:
// 0 to 9 a client message from that slot to the host, 10 a message from the host to the client,
// 11 a discovery answer; the rest is the message itself.

#include "GuiFuzz.h"
#include "NetFuzz.h"

#include "net/CNetClient.h"
#include "net/CNetLobbySession.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"
#include "platform/NetTransportFake.h"
#include "ui/UIServices.h"
#include "ui/menus/CLobbyScreen.h"
#include "ui/menus/CMenuManager.h"

#include <memory>

namespace
{
// The network's lobby session with fixed answers where the application would give its own.
class CFuzzLobbySession final : public CNetLobbySession
{
public:
    using CNetLobbySession::CNetLobbySession;
    std::string GetPlayerName() const override { return std::string(); }
    void SetPlayerName(const std::string&) override {}
    std::string GetConnectAddress() const override { return std::string(); }
    void ClearConnectAddress() override {}

protected:
    float GetPowerSpeedLimit() const override { return 1.0f; }
};

constexpr uint8_t TO_CLIENT = 10;
constexpr uint8_t ANSWER = 11;

void AddSeeds()
{
    std::string sAll;
    for (const SNetMessageSpec& spec : GetNetCatalogue())
    {
        const bool bToHost = spec.m_nType == MSG_PLAYER_INFO || spec.m_nType == MSG_CHAT;
        const bool bToClient = spec.m_nType == MSG_SERVER_INFO || spec.m_nType == MSG_CHAT;
        for (const bool bHost : {true, false})
        {
            if (bHost ? !bToHost : !bToClient)
                continue;
            std::vector<uint8_t> aMessage = NetFuzz::CatalogueMessage(spec, true, 0);
            aMessage.insert(aMessage.begin(), bHost ? uint8_t{1} : TO_CLIENT);
            std::string sOne;
            NetFuzz::AppendFramed(sOne, aMessage);
            NetFuzz::AppendFramed(sAll, aMessage);
            Fuzz::AddSeed((std::string("lobby_") + (bHost ? "host_" : "client_") + spec.m_pszName).c_str(),
                          sOne);
        }
    }
    const uint8_t abyNonce[4] = {};
    const std::string strAnswer =
        Platform::BuildHostAnswer(abyNonce, 1, 24730, "Alice",
                                  "gamever=v.1.2.5\nnumplayers=2\nmaxplayers=3\nhostport=24730\nmapname=M\n");
    std::vector<uint8_t> aAnswer(strAnswer.begin(), strAnswer.end());
    aAnswer.insert(aAnswer.begin(), ANSWER);
    std::string sOne;
    NetFuzz::AppendFramed(sOne, aAnswer);
    NetFuzz::AppendFramed(sAll, aAnswer);
    Fuzz::AddSeed("lobby_answer", sOne);
    Fuzz::AddSeed("lobby_all", sAll);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::GuiManager();
    AddSeeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    Platform::CFakeNetwork network(1);
    CNetworkManager manager;
    manager.m_pfnCreateTransport = [&network] { return network.CreateTransport(); };
    CNetworkManager* pManager = &manager;
    CFuzzLobbySession lobby(pManager);
    g_pGUIManager = &Fuzz::GuiManager();

    for (const bool bHost : {true, false})
    {
        auto pMenus = std::make_unique<CMenuManager>(&lobby);
        pMenus->ShowLobby(bHost, false);
        auto* pLobby = dynamic_cast<CLobbyScreen*>(pMenus->GetScreen());
        if (pLobby == nullptr)
            __builtin_trap();
        NetFuzz::ForEachMessage(pData, nSize,
                                [&](const uint8_t* pMessage, size_t nLength)
                                {
                                    if (nLength < 1)
                                        return;
                                    const uint8_t byKind = pMessage[0];
                                    ++pMessage;
                                    --nLength;
                                    if (bHost && byKind < NET_SLOTS && manager.m_pServer != nullptr)
                                    {
                                        // The transport writes the sender's slot into the header before the
                                        // host sees it.
                                        std::vector<uint8_t> aCopy(pMessage, pMessage + nLength);
                                        if (aCopy.size() > 2)
                                            aCopy[2] = byKind;
                                        if (aCopy.size() > 1 && IsNetMessageSizeValid(aCopy[1], aCopy.size()))
                                            manager.m_pServer->HandleReceived(aCopy.data(), aCopy.size());
                                    }
                                    else if (!bHost && byKind == TO_CLIENT && manager.m_pClient != nullptr)
                                        manager.m_pClient->DispatchMessage(pMessage, nLength);
                                    else if (!bHost && byKind == ANSWER && manager.m_pClient != nullptr)
                                    {
                                        Platform::SNetHostAnswer answer;
                                        if (Platform::ParseHostAnswer(pMessage, nLength, answer))
                                        {
                                            answer.m_strAddress = "127.0.0.1";
                                            manager.m_pClient->OnHostAnswer(answer);
                                            manager.m_pClient->Update();
                                        }
                                    }
                                    pLobby->Refresh();
                                });
        pMenus.reset();
    }
    return 0;
}
