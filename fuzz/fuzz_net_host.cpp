// A connected client's messages as the host's transport hears them: the size check on the
// transport's side, the receive queue, and the host's handling of every type in the lobby and
// after the start. No world is loaded, so unit commands are refused after their checks.

#include "NetFuzz.h"
#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "platform/NetTransportFake.h"

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    NetFuzz::AddCatalogueSeeds("net_host", ndCLIENT_TO_HOST);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    Platform::CFakeNetwork network(1);
    CNetServer server;
    server.m_pfnIsInGameState = [] { return true; };
    server.m_pfnNotice = [](const std::string&) {};
    server.m_pfnKillPlayerUnits = [](int) {};
    if (!server.Host(network.CreateTransport(), 0, "Host"))
        return 0;
    CNetClient client;
    client.m_pfnNotice = [](const std::string&) {};
    client.Connect(network.CreateTransport(), "127.0.0.1", server.GetPort(), "Client");
    for (int i = 0; i < 3; ++i)
    {
        server.Update();
        client.Update();
        network.Advance(10);
    }
    // The first byte chooses when the game starts: before the messages, halfway or never.
    const uint8_t byStart = nSize > 0 ? pData[0] % 3 : 2;
    if (byStart == 0)
        server.StartGame();
    size_t nMessages = 0;
    NetFuzz::ForEachMessage(nSize > 0 ? pData + 1 : pData, nSize > 0 ? nSize - 1 : 0,
                            [&](const uint8_t* pMessage, size_t nLength)
                            {
                                server.OnReceive(0, pMessage, nLength);
                                if (++nMessages == 8 && byStart == 1)
                                    server.StartGame();
                                server.Update();
                            });
    for (int i = 0; i < 3; ++i)
    {
        server.Update();
        client.Update();
        network.Advance(10);
    }
    return 0;
}
