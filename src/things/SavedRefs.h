#pragma once

// Saved references of the things' records, through the world's saved-game link.

#include "things/CRefCounted.h"
#include "things/WorldLinks.h"

// A held reference to an object of kind T through the saved-game link. Loading lets go of the
// one held and gives the loaded object with the link's reference (null for a null reference); an
// object of another kind comes from a damaged file and fails, its reference let go.
template <class T>
bool SaveLoadRefOf(T*& pHeld, CBinaryFile& file, bool bSave)
{
    if (g_pWorldLinks == nullptr)
        return false;
    CRefCounted* pObject = pHeld;
    if (!g_pWorldLinks->SaveLoadRef(pObject, file, bSave))
        return false;
    if (bSave)
        return true;
    T* pLoaded = dynamic_cast<T*>(pObject);
    if (pObject != nullptr && pLoaded == nullptr)
    {
        pObject->Release();
        return false;
    }
    ReleaseRef(pHeld);
    pHeld = pLoaded;
    return true;
}
