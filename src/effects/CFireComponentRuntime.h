#pragma once

// What every component runtime of a running effect (other than a particle system) keeps: its
// torch, the index of its settings in the definition and its links in the torch's list of its
// type. The torch calls each type's operations directly; there is no shared virtual interface.

#include <cstdint>

class CFireComponentSetting;
class CTorch;

class CFireComponentRuntime
{
public:
    CFireComponentRuntime(CTorch* pTorch, int32_t nComponent)
        : m_pTorch(pTorch), m_nComponent(nComponent), m_pPrev(nullptr), m_pNext(nullptr)
    {
    }

    // Links the runtime at the head of a list.
    void LinkAtHead(CFireComponentRuntime*& pHead)
    {
        m_pPrev = nullptr;
        m_pNext = pHead;
        if (pHead != nullptr)
            pHead->m_pPrev = this;
        pHead = this;
    }
    // Links the runtime behind pLast, at the head when pLast is null.
    void LinkAfter(CFireComponentRuntime*& pHead, CFireComponentRuntime* pLast)
    {
        if (pLast == nullptr)
        {
            LinkAtHead(pHead);
            return;
        }
        m_pPrev = pLast;
        m_pNext = pLast->m_pNext;
        if (m_pNext != nullptr)
            m_pNext->m_pPrev = this;
        pLast->m_pNext = this;
    }
    // Takes the runtime out of the list it is in.
    void Unlink(CFireComponentRuntime*& pHead)
    {
        if (m_pPrev != nullptr)
            m_pPrev->m_pNext = m_pNext;
        else if (pHead == this)
            pHead = m_pNext;
        if (m_pNext != nullptr)
            m_pNext->m_pPrev = m_pPrev;
        m_pPrev = m_pNext = nullptr;
    }

    CTorch* m_pTorch;
    int32_t m_nComponent;
    CFireComponentRuntime* m_pPrev;
    CFireComponentRuntime* m_pNext;
};
