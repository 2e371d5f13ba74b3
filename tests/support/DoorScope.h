#pragma once

// Puts a test's own object behind a door (a global interface pointer) and the one before it back
// when the scope ends: CDoorScope scope(g_pSpeechListener, &fake);

#include <type_traits>

template <typename TDoor>
class CDoorScope
{
public:
    CDoorScope(TDoor*& rDoor, std::type_identity_t<TDoor>* pOwn) : m_rDoor(rDoor), m_pKept(rDoor)
    {
        rDoor = pOwn;
    }
    ~CDoorScope() { m_rDoor = m_pKept; }
    CDoorScope(const CDoorScope&) = delete;
    CDoorScope& operator=(const CDoorScope&) = delete;

private:
    TDoor*& m_rDoor;
    TDoor* m_pKept;
};
