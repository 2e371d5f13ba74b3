// The host's messages as a client receives them, in any order and any shape: ordered delivery,
// the early list and every handler must hold whatever arrives, and the client's state stays within
// its bounds. No world is loaded, so the unit events are refused after their checks.

#include "NetFuzz.h"
#include "net/CNetClient.h"

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    NetFuzz::AddCatalogueSeeds("net_client", ndHOST_TO_CLIENT);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CNetClient client;
    client.m_pfnIsInGameState = [] { return true; };
    client.m_pfnNotice = [](const std::string&) {};
    NetFuzz::ForEachMessage(pData, nSize,
                            [&client](const uint8_t* pMessage, size_t nLength)
                            { client.HandleReceived(pMessage, nLength); });
    if (client.GetEarlyCount() > Platform::NET_MAX_QUEUED_MESSAGES)
        __builtin_trap();
    return 0;
}
