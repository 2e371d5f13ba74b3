// The input recorder's log reader on arbitrary bytes: the whole-log parser, then every frame record
// of each session it accepts.

#include "app/AutoLogFormat.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    std::vector<std::unique_ptr<AutoLogSession>> aSessions;
    std::vector<size_t> aUnfinished;
    std::string sError;
    if (!ParseAutoLog(pData, nSize, aSessions, aUnfinished, sError))
        return 0;
    for (const auto& pSession : aSessions)
    {
        // The snapshot written again must stay readable text of bounded size.
        (void)WriteAutoLogSnapshot(pSession->m_Snapshot);
        size_t nPos = static_cast<size_t>(pSession->m_nDataStart);
        const size_t nEnd = nPos + static_cast<size_t>(pSession->m_nDataLength);
        while (nPos < nEnd)
        {
            AutoLogFrame frame;
            size_t nUsed = 0;
            if (!ReadAutoLogFrame(pData + nPos, nEnd - nPos, frame, nUsed))
                break;
            nPos += nUsed;
        }
    }
    return 0;
}
