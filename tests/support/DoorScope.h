#pragma once

// Puts a door in for a scope and the one before it back at its end, for a test that brings its own
// answer to a door of the form `IDoor* g_pDoor`.

#include <type_traits>

template <class TDoor>
class CDoorScope
{
public:
    CDoorScope(TDoor*& rDoor, std::type_identity_t<TDoor>* pDoor) : m_rDoor(rDoor), m_pOld(rDoor)
    {
        rDoor = pDoor;
    }
    ~CDoorScope() { m_rDoor = m_pOld; }
    CDoorScope(const CDoorScope&) = delete;
    CDoorScope& operator=(const CDoorScope&) = delete;

private:
    TDoor*& m_rDoor;
    TDoor* m_pOld;
};
