/*
 * Holds one counted reference to a thing: the constructors take it, and the destructor, a load or
 * an explicit call gives it up through Release. The three values beside it survive that release.
 */
#include "things/CThingLink.h"

#include "core/CBinaryFile.h"
#include "things/CThing.h"
#include "things/WorldLinks.h"

CThingLink::CThingLink() : m_pThing(nullptr), m_nValueA(0), m_fValue(-1.0f), m_nValueB(-1) {}

CThingLink::CThingLink(CThing* pThing, int32_t nValueA, float fValue, int32_t nValueB)
    : m_pThing(pThing), m_nValueA(nValueA), m_fValue(fValue), m_nValueB(nValueB)
{
    AddRefTo(m_pThing);
}

CThingLink::CThingLink(const CThingLink& other)
    : m_pThing(other.m_pThing), m_nValueA(other.m_nValueA), m_fValue(other.m_fValue),
      m_nValueB(other.m_nValueB)
{
    AddRefTo(m_pThing);
}

CThingLink::~CThingLink()
{
    Release();
}

void CThingLink::Release()
{
    // Cleared before the release: the thing's destructor may look at whoever still points at it.
    CThing* pThing = m_pThing;
    m_pThing = nullptr;
    ReleaseRef(pThing);
}

void CThingLink::ReleaseIfRemoved()
{
    if (m_pThing != nullptr && m_pThing->IsRemoved())
        Release();
}

bool CThingLink::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (g_pWorldLinks == nullptr)
        return false;
    CRefCounted* pObject = bSave ? m_pThing : nullptr;
    if (!g_pWorldLinks->SaveLoadRef(pObject, file, bSave))
        return false;
    if (!bSave)
    {
        // The old thing goes only once the new reference has been read, so a failure above leaves
        // the link unchanged.
        Release();
        // The load's reference becomes the link's own.
        CThing* pThing = dynamic_cast<CThing*>(pObject);
        if (pObject != nullptr && pThing == nullptr)
        {
            // The link is already empty here, so the refused object's reference must be dropped or
            // it would leak.
            pObject->Release();
            return false;
        }
        m_pThing = pThing;
    }
    // This order is the stream's layout. A failure stops the chain, so a failed load can leave the
    // new thing beside old values.
    return file.SaveLoadInt(m_nValueA, bSave) && file.SaveLoadValue(m_fValue, bSave) &&
           file.SaveLoadInt(m_nValueB, bSave);
}
