#include "things/WorldPools.h"

namespace
{
// Registrations run from static constructors in any order; the head is constant-initialised so
// that the list is valid before the first of them.
constinit CWorldPoolRegistrationBase* s_pFirstPool = nullptr;
} // namespace

CWorldPoolRegistrationBase::CWorldPoolRegistrationBase(EWorldPoolKind eKind)
    : m_pNext(s_pFirstPool), m_eKind(eKind)
{
    s_pFirstPool = this;
}

CWorldPoolRegistrationBase::~CWorldPoolRegistrationBase()
{
    for (CWorldPoolRegistrationBase** ppLink = &s_pFirstPool; *ppLink != nullptr;
         ppLink = &(*ppLink)->m_pNext)
        if (*ppLink == this)
        {
            *ppLink = m_pNext;
            break;
        }
}

void ClearWorldPools()
{
    for (CWorldPoolRegistrationBase* pPool = s_pFirstPool; pPool != nullptr; pPool = pPool->m_pNext)
        if ((pPool->GetFlags() & wpfCLEARED) != 0)
            pPool->Clear();
}

CWorldPoolRegistrationBase* FindWorldPool(EWorldPoolKind eKind)
{
    for (CWorldPoolRegistrationBase* pPool = s_pFirstPool; pPool != nullptr; pPool = pPool->m_pNext)
        if (pPool->GetKind() == eKind)
            return pPool;
    return nullptr;
}

CWorldPoolSnapshot::~CWorldPoolSnapshot()
{
    for (const SHeld& held : m_aHeld)
        held.m_pPool->DeleteHolder(held.m_pHolder);
}

bool CWorldPoolSnapshot::Store()
{
    if (!IsEmpty())
        return false;
    for (CWorldPoolRegistrationBase* pPool = s_pFirstPool; pPool != nullptr; pPool = pPool->m_pNext)
    {
        if ((pPool->GetFlags() & wpfSNAPSHOT) == 0)
            continue;
        void* pHolder = pPool->Store();
        if (pHolder == nullptr || m_aHeld.Add({pPool, pHolder}) < 0)
        {
            // Put back what was already moved: a half-stored world would lose its records.
            if (pHolder != nullptr)
                pPool->Restore(pHolder);
            Restore();
            return false;
        }
    }
    return true;
}

void CWorldPoolSnapshot::Restore()
{
    for (const SHeld& held : m_aHeld)
        held.m_pPool->Restore(held.m_pHolder);
    m_aHeld.RemoveAll();
}
