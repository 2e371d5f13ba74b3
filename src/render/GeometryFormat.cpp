#include "render/GeometryFormat.h"

#include <mutex>
#include <set>
#include <string>

void GeometryFormat::ReportRefused(const char* pName, const char* pReason)
{
    // Entries may be read from more than one thread.
    static std::mutex s_Mutex;
    static std::set<std::string> s_Reported;
    {
        std::lock_guard<std::mutex> lock(s_Mutex);
        if (!s_Reported.insert(pName != nullptr ? pName : "").second)
            return;
    }
    DebugTrace("Geometry entry \"%s\" refused: %s\n", pName, pReason);
}
