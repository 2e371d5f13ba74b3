#pragma once

// The holders of device resources above the wrapper (the world, the cursor, the models, the
// interface) hear of a device reset through this list, so that render includes none of them. A
// holder joins when it is made and leaves when it is destroyed, by holding a CDeviceListener.
// Main thread only.

#include <cstdint>
#include <functional>

enum EDeviceEvent : int32_t
{
    deLOST = 0,       // the device is about to be reset: release every default-pool resource
    deRESET = 1,      // the device is back: re-create them
    dePROJECTION = 2, // the projection changed (the far plane, the fields of view)
};

// The order in which the holders hear an event: the order in which their resources are released
// and made again. Within one rank, the order in which they joined.
enum EDeviceListenerRank : int32_t
{
    dlrWORLD = 0,
    dlrCURSOR = 1,
    dlrMODELS = 2,
    dlrINTERFACE = 3,
};

class CDeviceListener
{
public:
    using Handler = std::function<void(EDeviceEvent eEvent)>;

    // Joins the list; pszName (a literal) names the holder in the wrapper's trace.
    CDeviceListener(EDeviceListenerRank eRank, const char* pszName, Handler handler);
    // Leaves the list: a destroyed holder is never called.
    ~CDeviceListener();
    CDeviceListener(const CDeviceListener&) = delete;
    CDeviceListener& operator=(const CDeviceListener&) = delete;

    const char* GetName() const { return m_pszName; }

    // Tells every listener of the list in rank order; pfnHeard, when set, is told each one's name
    // after it has heard.
    static void NotifyAll(EDeviceEvent eEvent, const std::function<void(const char* pszName)>& pfnHeard = {});

private:
    EDeviceListenerRank m_eRank;
    const char* m_pszName;
    Handler m_Handler;
};

// The handler of a holder that releases its resources on deLOST and makes them again on deRESET.
template <class T>
CDeviceListener::Handler ReleaseAndRecreate(T* pHolder, void (T::*pfnRelease)(), void (T::*pfnRecreate)())
{
    return [pHolder, pfnRelease, pfnRecreate](EDeviceEvent eEvent)
    {
        if (eEvent == deLOST)
            (pHolder->*pfnRelease)();
        else if (eEvent == deRESET)
            (pHolder->*pfnRecreate)();
    };
}
