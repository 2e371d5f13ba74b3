/*
 * Supplies predicates that tell a ray query which things to pass over; true means the ray ignores
 * the thing. A predicate is a plain function pointer with no room for data, so the makers that
 * take a subject store it in one file-wide record, which the predicate reads when it is called.
 * Making another such filter therefore redirects those made earlier: finish one query before
 * making the filter for the next, and keep the subject alive meanwhile. The hidden and pick
 * filters use no subject and leave the record alone.
 */
#include "world/RayFilters.h"

#include "world/CThing.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"
#include "world/WorldLinks.h"

namespace
{

struct SRayFilterSubject
{
    CThing* m_pThing = nullptr;
    // Taken once when the subject is set; a later change of the subject's parent is not followed.
    CAgent* m_pRoot = nullptr;
};

SRayFilterSubject g_RayFilterSubject;

void SetSubject(CThing* pSubject)
{
    g_RayFilterSubject.m_pThing = pSubject;
    g_RayFilterSubject.m_pRoot = pSubject != nullptr ? pSubject->GetRoot() : nullptr;
}

// The loaded world's host when the thing is an entity; null for anything else (no host answers).
CWorldHost* HostOfEntity(const CThing* pThing)
{
    if (pThing == nullptr || !pThing->HasAnyClassBit(cbENTITY))
        return nullptr;
    CThingGrid* pGrid = GetWorldMainGrid();
    CWorld* pWorld = pGrid != nullptr ? pGrid->GetWorld() : nullptr;
    return pWorld != nullptr ? pWorld->GetHost() : nullptr;
}

// The traits of an entity of the loaded world; false for anything else.
bool GetTraits(CThing* pThing, SEntityTraits& traits)
{
    CWorldHost* pHost = HostOfEntity(pThing);
    return pHost != nullptr && pHost->GetEntityTraits(pThing, traits);
}

// The four traits the line of fire reads (owner, AI, moving, author), at a fraction of the cost.
bool GetShotTraits(CThing* pThing, SEntityTraits& traits)
{
    CWorldHost* pHost = HostOfEntity(pThing);
    return pHost != nullptr && pHost->GetMotionTraits(pThing, traits);
}

bool IgnoreRelated(CThing* pThing)
{
    // Related is judged against both the subject and its root, so the test is only meaningful
    // after SetSubject.
    return !pThing->IsUnrelated(g_RayFilterSubject.m_pThing, g_RayFilterSubject.m_pRoot);
}

bool IgnoreMissilesAndRelated(CThing* pThing)
{
    return pThing->HasAnyClassBit(cbMISSILE) || IgnoreRelated(pThing);
}

bool IgnoreForShot(CThing* pThing)
{
    if (pThing->HasAnyClassBit(cbMISSILE))
        return true;
    SEntityTraits traits;
    const bool bEntity = GetShotTraits(pThing, traits);
    // An attached part does not stop a shot by itself, unless it is an entity with an AI of its
    // own.
    if (pThing->m_pParent != nullptr && !(bEntity && traits.m_bHasAI))
        return true;
    CThing* pSubject = g_RayFilterSubject.m_pThing;
    SEntityTraits subject;
    // Only things that can move are let through for their side. An immovable one of the same owner
    // still stops the shot unless it is related to the subject.
    if (bEntity && traits.m_bCanMove && GetShotTraits(pSubject, subject))
    {
        SEntityTraits author;
        const int32_t nAuthorOwner = GetShotTraits(subject.m_pAuthor, author) ? author.m_nOwner : -1;
        // The side is the subject's owner or its author's. The null test keeps the fallback owner
        // -1 from matching a thing owned by -1 when there is no author.
        const bool bOwnSide = traits.m_nOwner == subject.m_nOwner ||
                              (subject.m_pAuthor != nullptr && traits.m_nOwner == nAuthorOwner);
        if (bOwnSide)
        {
            if (!pSubject->HasAnyClassBit(cbMISSILE))
                return true;
            // A missile passes only through its side's units away from the launcher's tree.
            const CAgent* pLauncherRoot =
                subject.m_pAuthor != nullptr ? subject.m_pAuthor->GetRoot() : nullptr;
            if (pThing->GetRoot() != pLauncherRoot)
                return true;
        }
    }
    return IgnoreRelated(pThing);
}

bool IgnoreSmallOrForShot(CThing* pThing)
{
    const CVector3& e = pThing->m_vExtents;
    // All three extents must be below 4: (3, 3, 3) is ignored, while (3, 3, 5) goes on to the shot
    // test.
    if (e.x < 4.0f && e.y < 4.0f && e.z < 4.0f)
        return true;
    return IgnoreForShot(pThing);
}

bool IgnoreHidden(CThing* pThing)
{
    SEntityTraits traits;
    return GetTraits(pThing, traits) && traits.m_bHiddenFromLocal;
}

bool IgnoreForPick(CThing* pThing)
{
    if (pThing->HasAnyClassBit(cbMISSILE))
        return true;
    SEntityTraits traits;
    // Things without traits or without a model stay pickable.
    if (!GetTraits(pThing, traits) || !traits.m_bHasModel)
        return false;
    // A built thing at opacity 0.5 is ignored; at 0.95 or more only the pickable flag decides.
    if (traits.m_fOpacity < 0.95f && (traits.m_bHiddenFromLocal || traits.m_bBuilt))
        return true;
    return !traits.m_bPickable;
}

bool IgnoreUnitsForPick(CThing* pThing)
{
    SEntityTraits traits;
    // Unit classes 1 and 2 are passed over; everything else gets the ordinary pick test.
    if (GetTraits(pThing, traits) && (traits.m_nUnitClass == 1 || traits.m_nUnitClass == 2))
        return true;
    return IgnoreForPick(pThing);
}

// The predicate with the subject in place; none without a subject.
PFNRayIgnore WithSubject(CThing* pSubject, PFNRayIgnore pfnIgnore)
{
    // Without a subject the result is a null predicate, and the subject set earlier stays in
    // place.
    if (pSubject == nullptr)
        return nullptr;
    SetSubject(pSubject);
    return pfnIgnore;
}

} // namespace

PFNRayIgnore MakeRayFilterRelated(CThing* pSubject)
{
    return WithSubject(pSubject, &IgnoreRelated);
}

PFNRayIgnore MakeRayFilterMissiles(CThing* pSubject)
{
    return WithSubject(pSubject, &IgnoreMissilesAndRelated);
}

PFNRayIgnore MakeRayFilterShot(CThing* pSubject)
{
    return WithSubject(pSubject, &IgnoreForShot);
}

PFNRayIgnore MakeRayFilterShotLarge(CThing* pSubject)
{
    return WithSubject(pSubject, &IgnoreSmallOrForShot);
}

PFNRayIgnore MakeRayFilterHidden()
{
    return &IgnoreHidden;
}

PFNRayIgnore MakeRayFilterPick()
{
    return &IgnoreForPick;
}

PFNRayIgnore MakeRayFilterPickUnits()
{
    return &IgnoreUnitsForPick;
}
