#pragma once

// A counted reference of an effect to a world thing, in a saved game: the thing's position in the
// saved game's object list. A load adds one reference to the thing it gives and fails when the
// saved object is not a thing of the kind asked for (T: CThing or a class derived from it).

#include "world/CThing.h"
#include "world/WorldLinks.h"

template <typename T>
bool SaveLoadThingRef(CBinaryFile& file, T*& pThing, bool bSave)
{
    if (g_WorldLinks.pfnSaveLoadRef == nullptr)
        return false;
    CRefCounted* pObject = pThing;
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
    pThing = pLoaded;
    return true;
}
