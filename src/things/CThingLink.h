#pragma once

#include <cstdint>

class CBinaryFile;
class CThing;

// A counted reference to a thing with three values beside it. The terrain-morph effects hand one to
// their morphs: the effect's author as the thing, then its hit kind, its damage and its weapon.
// Main thread only.
class CThingLink
{
public:
    CThingLink();
    // Takes a reference on the thing when it is not null.
    CThingLink(CThing* pThing, int32_t nValueA, float fValue, int32_t nValueB);
    // A further reference on the same thing, and the same values.
    CThingLink(const CThingLink& other);
    CThingLink& operator=(const CThingLink&) = delete;
    virtual ~CThingLink();

    // Drops the reference (the thing goes when it was the last) and clears the pointer.
    void Release();
    // The same, only when the thing has been taken out of the world.
    void ReleaseIfRemoved();
    // The thing as a saved-object reference, then the three values, 4 bytes each. A load drops the
    // reference held so far and refuses a saved object that is no thing.
    bool SaveLoad(CBinaryFile& file, bool bSave);

    CThing* m_pThing; // counted; null when none
    int32_t m_nValueA;
    float m_fValue;
    int32_t m_nValueB;
};
