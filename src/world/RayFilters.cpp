#include "world/RayFilters.h"

#include "world/CThing.h"

namespace
{

struct SRayFilterSubject
{
    CThing* m_pThing = nullptr;
    CAgent* m_pRoot = nullptr;
};

SRayFilterSubject g_RayFilterSubject;

void SetSubject(CThing* pSubject)
{
    g_RayFilterSubject.m_pThing = pSubject;
    g_RayFilterSubject.m_pRoot = pSubject != nullptr ? pSubject->GetRoot() : nullptr;
}

bool IgnoreRelated(CThing* pThing)
{
    return !pThing->IsUnrelated(g_RayFilterSubject.m_pThing, g_RayFilterSubject.m_pRoot);
}

bool IgnoreMissilesAndRelated(CThing* pThing)
{
    return pThing->HasAnyClassBit(cbMISSILE) || IgnoreRelated(pThing);
}

} // namespace

PFNRayIgnore MakeRayFilterRelated(CThing* pSubject)
{
    if (pSubject == nullptr)
        return nullptr;
    SetSubject(pSubject);
    return &IgnoreRelated;
}

PFNRayIgnore MakeRayFilterMissiles(CThing* pSubject)
{
    if (pSubject == nullptr)
        return nullptr;
    SetSubject(pSubject);
    return &IgnoreMissilesAndRelated;
}
