#include "render/DeviceListeners.h"

#include <algorithm>
#include <vector>

namespace
{
// Kept sorted by rank; a new listener goes after the others of its rank.
std::vector<CDeviceListener*>& Listeners()
{
    static std::vector<CDeviceListener*> s_aListeners;
    return s_aListeners;
}
} // namespace

CDeviceListener::CDeviceListener(EDeviceListenerRank eRank, const char* pszName, Handler handler)
    : m_eRank(eRank), m_pszName(pszName), m_Handler(std::move(handler))
{
    std::vector<CDeviceListener*>& aListeners = Listeners();
    const auto it = std::upper_bound(aListeners.begin(), aListeners.end(), eRank,
                                     [](EDeviceListenerRank eNew, const CDeviceListener* pOld)
                                     { return eNew < pOld->m_eRank; });
    aListeners.insert(it, this);
}

CDeviceListener::~CDeviceListener()
{
    std::vector<CDeviceListener*>& aListeners = Listeners();
    aListeners.erase(std::find(aListeners.begin(), aListeners.end(), this));
}

void CDeviceListener::NotifyAll(EDeviceEvent eEvent, const std::function<void(const char* pszName)>& pfnHeard)
{
    // By index, read afresh each step: the list must not be walked by an iterator that a holder
    // made during a handler would invalidate.
    std::vector<CDeviceListener*>& aListeners = Listeners();
    for (size_t i = 0; i < aListeners.size(); ++i)
    {
        CDeviceListener* pListener = aListeners[i];
        pListener->m_Handler(eEvent);
        if (pfnHeard)
            pfnHeard(pListener->m_pszName);
    }
}
