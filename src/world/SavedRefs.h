#pragma once

// A counted reference of a known kind through the saved game's object list: the holder's old
// reference is let go and the loaded one taken. A loaded object of another kind is damage: the
// load fails and the holder keeps what it had. False without the service or on a failed read or
// write.

#include "world/CRefCounted.h"
#include "world/WorldLinks.h"

template <class T>
bool SaveLoadTypedRef(T*& pRef, CBinaryFile& file, bool bSave)
{
    if (g_WorldLinks.pfnSaveLoadRef == nullptr)
        return false;
    CRefCounted* pObject = pRef;
    if (!g_WorldLinks.pfnSaveLoadRef(pObject, file, bSave))
        return false;
    if (bSave)
        return true;
    T* pLoaded = dynamic_cast<T*>(pObject);
    if (pObject != nullptr && pLoaded == nullptr)
    {
        pObject->Release();
        return false;
    }
    ReleaseRef(pRef);
    pRef = pLoaded;
    return true;
}
