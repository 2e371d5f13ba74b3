#pragma once

// A client whose state batches a test reads instead of applying; every other message goes on as
// a client would take it.

#include "net/CNetClient.h"
#include "net/NetCatalogue.h"
#include "net/NetMessages.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

class CStateBatchRecorder : public CNetClient
{
public:
    bool HandleReceived(const uint8_t* pMessage, size_t nSize) override
    {
        if (nSize >= NET_MESSAGE_HEADER_SIZE && pMessage[1] == MSG_STATE_UPDATE)
        {
            m_aBatches.emplace_back(pMessage, pMessage + nSize);
            return true;
        }
        return CNetClient::HandleReceived(pMessage, nSize);
    }

    std::deque<std::vector<uint8_t>> m_aBatches;
};
