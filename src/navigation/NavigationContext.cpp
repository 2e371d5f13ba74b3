/*
 * Holds the shared navigation state and marks its parts busy.
 */
#include "navigation/NavigationContext.h"

#include <cassert>

SNavigationContext g_NavContext;

// Keeps only bits not yet busy, so an inner scope's end leaves the outer's set.
CNavigationScope::CNavigationScope(uint32_t dwUse) : m_dwUse(dwUse & ~g_NavContext.dwBusy)
{
    assert((g_NavContext.dwBusy & dwUse) == 0 && "a navigation build or search ran inside another");
    g_NavContext.dwBusy |= m_dwUse;
}

CNavigationScope::~CNavigationScope()
{
    g_NavContext.dwBusy &= ~m_dwUse;
}
