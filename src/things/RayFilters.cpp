#include "things/RayFilters.h"

#include "things/CThing.h"
#include "things/IThingWorld.h"
#include "things/WorldLinks.h"

namespace
{

struct SRayFilterSubject
{
    CThing* m_pThing = nullptr;
    CAgent* m_pRoot = nullptr;
    // The line of fire's view of the subject, read at its first use in a cast: a cast meets
    // hundreds of things and the subject stays as it is while it runs.
    bool m_bShotTraitsRead = false;
    bool m_bShotEntity = false; // the subject is an entity of the loaded world
    SEntityTraits m_ShotTraits;
    int32_t m_nAuthorOwner = -1; // the owner of the subject's author; -1 when none
    // The loaded world (its main grid's), looked up again by every maker and at the start of every
    // cast: a cast asks it about hundreds of things, and the world stays as it is while the cast runs.
    IThingWorld* m_pWorld = nullptr;
};

SRayFilterSubject g_RayFilterSubject;

void FindWorld()
{
    CThingGrid* pGrid = GetWorldMainGrid();
    g_RayFilterSubject.m_pWorld = pGrid != nullptr ? pGrid->GetWorld() : nullptr;
}

void SetSubject(CThing* pSubject)
{
    FindWorld();
    g_RayFilterSubject.m_pThing = pSubject;
    g_RayFilterSubject.m_pRoot = pSubject != nullptr ? pSubject->GetRoot() : nullptr;
    g_RayFilterSubject.m_bShotTraitsRead = false;
}

// The loaded world (as the last maker or cast found it) when the thing is an entity; null for
// anything else (no world answers).
IThingWorld* WorldOfEntity(const CThing* pThing)
{
    if (pThing == nullptr || !pThing->HasAnyClassBit(cbENTITY))
        return nullptr;
    return g_RayFilterSubject.m_pWorld;
}

// The traits of an entity of the loaded world; false for anything else.
bool GetTraits(CThing* pThing, SEntityTraits& traits)
{
    IThingWorld* pWorld = WorldOfEntity(pThing);
    return pWorld != nullptr && pWorld->GetEntityTraits(pThing, traits);
}

// The four traits the line of fire reads (owner, AI, moving, author), at a fraction of the cost.
bool GetShotTraits(CThing* pThing, SEntityTraits& traits)
{
    IThingWorld* pWorld = WorldOfEntity(pThing);
    return pWorld != nullptr && pWorld->GetMotionTraits(pThing, traits);
}

// The subject's shot traits and its author's owner, read once per cast; false when the subject
// is no entity of the loaded world.
bool ReadSubjectShotTraits()
{
    SRayFilterSubject& subject = g_RayFilterSubject;
    if (!subject.m_bShotTraitsRead)
    {
        subject.m_bShotEntity = GetShotTraits(subject.m_pThing, subject.m_ShotTraits);
        SEntityTraits author;
        subject.m_nAuthorOwner =
            subject.m_bShotEntity && GetShotTraits(subject.m_ShotTraits.m_pAuthor, author) ? author.m_nOwner
                                                                                           : -1;
        subject.m_bShotTraitsRead = true;
    }
    return subject.m_bShotEntity;
}

bool IgnoreRelated(CThing* pThing)
{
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
    if (pThing->m_pParent != nullptr && !(bEntity && traits.m_bHasAI))
        return true;
    CThing* pSubject = g_RayFilterSubject.m_pThing;
    if (bEntity && traits.m_bCanMove && ReadSubjectShotTraits())
    {
        const SEntityTraits& subject = g_RayFilterSubject.m_ShotTraits;
        const int32_t nAuthorOwner = g_RayFilterSubject.m_nAuthorOwner;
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
    if (!GetTraits(pThing, traits) || !traits.m_bHasModel)
        return false;
    if (traits.m_fOpacity < 0.95f && (traits.m_bHiddenFromLocal || traits.m_bBuilt))
        return true;
    return !traits.m_bPickable;
}

bool IgnoreUnitsForPick(CThing* pThing)
{
    // Trees and rocks stand thick around what the player points at; only a pick that may give a
    // harvest order stops at them.
    SEntityTraits traits;
    if (GetTraits(pThing, traits) && (traits.m_nResourceIssue == 1 || traits.m_nResourceIssue == 2))
        return true;
    return IgnoreForPick(pThing);
}

// The predicate with the subject in place; none without a subject.
PFNRayIgnore WithSubject(CThing* pSubject, PFNRayIgnore pfnIgnore)
{
    if (pSubject == nullptr)
        return nullptr;
    SetSubject(pSubject);
    return pfnIgnore;
}

} // namespace

void BeginRayFilterCast()
{
    FindWorld();
    g_RayFilterSubject.m_bShotTraitsRead = false;
}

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
    FindWorld();
    return &IgnoreHidden;
}

PFNRayIgnore MakeRayFilterPick()
{
    FindWorld();
    return &IgnoreForPick;
}

PFNRayIgnore MakeRayFilterPickUnits()
{
    FindWorld();
    return &IgnoreUnitsForPick;
}
