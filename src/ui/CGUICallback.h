#pragma once

#include <cstdint>

// A handler bound to an object and one of its methods, called with the arguments the list's owner
// passes. Records live in a singly linked list (CGUICallbackList), which creates and deletes them.
template <typename... TArgs>
class CGUICallback
{
public:
    virtual ~CGUICallback() = default;
    virtual void Invoke(TArgs... args) = 0;
    virtual bool IsBoundTo(const void* pObject) const = 0;

    CGUICallback* m_pNext = nullptr;
    // Taken out of its list while the list was being walked; freed when the walk ends.
    bool m_bRemoved = false;
};

template <typename TObject, typename... TArgs>
class CGUIMethodCallback : public CGUICallback<TArgs...>
{
public:
    using TMethod = void (TObject::*)(TArgs...);

    CGUIMethodCallback(TObject* pObject, TMethod pMethod) : m_pObject(pObject), m_pMethod(pMethod) {}

    void Invoke(TArgs... args) override { (m_pObject->*m_pMethod)(args...); }
    bool IsBoundTo(const void* pObject) const override { return m_pObject == pObject; }
    bool Equals(const TObject* pObject, TMethod pMethod) const
    {
        return m_pObject == pObject && m_pMethod == pMethod;
    }

    TObject* m_pObject; // not owned
    TMethod m_pMethod;
};

// The handlers of one event. New handlers go to the front, so the one added last is called first.
//
// Handlers may add or remove handlers (themselves included) while the list calls them: a record
// removed during a call is skipped from then on and freed once the outermost call has returned; a
// record added during a call waits for the next one. The owner must outlive a running Call.
template <typename... TArgs>
class CGUICallbackList
{
public:
    CGUICallbackList() = default;
    CGUICallbackList(const CGUICallbackList&) = delete;
    CGUICallbackList& operator=(const CGUICallbackList&) = delete;
    ~CGUICallbackList() { FreeAll(); }

    // A handler without an object or a method is refused (false).
    template <typename TObject>
    bool Add(TObject* pObject, void (TObject::*pMethod)(TArgs...))
    {
        if (pObject == nullptr || pMethod == nullptr)
            return false;
        auto* pRecord = new CGUIMethodCallback<TObject, TArgs...>(pObject, pMethod);
        pRecord->m_pNext = m_pFirst;
        m_pFirst = pRecord;
        return true;
    }

    // Removes the first record bound to both; true when there was one.
    template <typename TObject>
    bool Remove(const TObject* pObject, void (TObject::*pMethod)(TArgs...))
    {
        for (CGUICallback<TArgs...>* p = m_pFirst; p != nullptr; p = p->m_pNext)
        {
            const auto* pTyped = dynamic_cast<const CGUIMethodCallback<TObject, TArgs...>*>(p);
            if (!p->m_bRemoved && pTyped != nullptr && pTyped->Equals(pObject, pMethod))
            {
                Drop(p);
                return true;
            }
        }
        return false;
    }

    // Removes every record bound to the object; the count removed.
    int32_t RemoveAllOf(const void* pObject)
    {
        int32_t nRemoved = 0;
        for (CGUICallback<TArgs...>* p = m_pFirst; p != nullptr;)
        {
            CGUICallback<TArgs...>* pNext = p->m_pNext;
            if (!p->m_bRemoved && p->IsBoundTo(pObject))
            {
                Drop(p);
                ++nRemoved;
            }
            p = pNext;
        }
        return nRemoved;
    }

    void Call(TArgs... args)
    {
        ++m_nWalks;
        for (CGUICallback<TArgs...>* p = m_pFirst; p != nullptr; p = p->m_pNext)
            if (!p->m_bRemoved)
                p->Invoke(args...);
        if (--m_nWalks == 0 && m_bSweep)
            Sweep();
    }

    bool IsEmpty() const
    {
        for (const CGUICallback<TArgs...>* p = m_pFirst; p != nullptr; p = p->m_pNext)
            if (!p->m_bRemoved)
                return false;
        return true;
    }

private:
    // Unlinks and frees the record, or only marks it while a walk may stand on it.
    void Drop(CGUICallback<TArgs...>* pRecord)
    {
        pRecord->m_bRemoved = true;
        if (m_nWalks > 0)
        {
            m_bSweep = true;
            return;
        }
        Sweep();
    }

    void Sweep()
    {
        m_bSweep = false;
        CGUICallback<TArgs...>** pp = &m_pFirst;
        while (*pp != nullptr)
        {
            CGUICallback<TArgs...>* p = *pp;
            if (p->m_bRemoved)
            {
                *pp = p->m_pNext;
                delete p;
            }
            else
                pp = &p->m_pNext;
        }
    }

    void FreeAll()
    {
        while (m_pFirst != nullptr)
        {
            CGUICallback<TArgs...>* p = m_pFirst;
            m_pFirst = p->m_pNext;
            delete p;
        }
    }

    CGUICallback<TArgs...>* m_pFirst = nullptr;
    int32_t m_nWalks = 0;
    bool m_bSweep = false;
};
