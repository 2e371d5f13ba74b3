#include "things/CThing.h"

#include "core/Random.h"
#include "things/CThingGrid.h"
#include "things/IShadowCasterSink.h"
#include "things/SGridEntry.h"
#include "things/WorldLinks.h"

namespace
{
// Saved games whose version word lacks this bit predate the stored player grid key.
constexpr int32_t VERSION_HAS_PLAYER_GRID_KEY = 0x4;

const CAgent* GetRootOf(const CAgent* pAgent)
{
    while (pAgent->m_pParent != nullptr)
        pAgent = pAgent->m_pParent;
    return pAgent;
}

// True when pAgent is pOf or one of pOf's ancestors.
bool IsSelfOrAncestor(const CAgent* pAgent, const CAgent* pOf)
{
    for (const CAgent* p = pOf; p != nullptr; p = p->m_pParent)
        if (p == pAgent)
            return true;
    return false;
}

const CThing* GetCreatorOf(const CAgent* pAgent)
{
    return pAgent->HasClassBits(cbTHING) ? static_cast<const CThing*>(pAgent)->m_pCreator : nullptr;
}

// The entities of an attachment tree, breadth first from pFrom.
void CollectEntities(CAgent* pFrom, CDynArray<CAgent*>& aWalk, CDynArray<const CThing*>& aEntities)
{
    aWalk.RemoveAll();
    aEntities.RemoveAll();
    aWalk.Add(pFrom);
    for (int i = 0; i < aWalk.GetSize(); ++i)
    {
        CAgent* pAgent = aWalk[i];
        if (pAgent->HasClassBits(cbENTITY | cbTHING))
            aEntities.Add(static_cast<const CThing*>(pAgent));
        for (CAgent* pChild : pAgent->m_aChildren)
            aWalk.Add(pChild);
    }
}
} // namespace

IShadowCasterSink* g_pShadowCasterSink = nullptr;

CThing::CThing()
    : m_dwFlags(tfLIGHTING_PENDING), m_dwPlayerGridFlags(tfLIGHTING_PENDING),
      m_dwMobileGridFlags(tfLIGHTING_PENDING), m_nPlayerGridKey(NO_PLAYER_GRID), m_fSortKey(0.0f),
      m_pCreator(nullptr), m_pGridEntry(nullptr), m_pPlayerGridEntry(nullptr), m_pMobileGridEntry(nullptr),
      m_nLightSlot(-1), m_fPrevLight(-1.0f), m_fLight(-1.0f), m_fRelightTimer(-2001.0f), m_nMovingCount(1)
{
    m_dwClassBits |= cbTHING;
}

CThing::~CThing()
{
    ReleaseRef(m_pCreator);
}

bool CThing::IsVisible() const
{
    return m_pGridEntry != nullptr && m_pGridEntry->m_nVisibleIndex >= 0;
}

void CThing::ReportPlacementChanged()
{
    if (g_pShadowCasterSink != nullptr)
        g_pShadowCasterSink->MarkCasterDirty(m_vPosition, m_mOrientation, m_vExtents);
}

static void RemoveCachedShadow(const CThing* pThing)
{
    if (g_pShadowCasterSink != nullptr)
        g_pShadowCasterSink->ForgetCaster(pThing);
}

static void ChangeMovingCasters(int nDelta)
{
    if (g_pShadowCasterSink != nullptr)
        g_pShadowCasterSink->ChangeMovingCasterCount(nDelta);
}

// The main grid's entry keeps a copy of the place and box for ray casts: every write of them while
// the thing is registered refreshes it (a move through the grid files the entry again, which
// refreshes it too).
static void RefreshGridCopy(CThing* pThing)
{
    if (pThing->m_pGridEntry != nullptr)
        pThing->m_pGridEntry->SetRayBox(pThing);
}

static void UpdateLighting(CThing* pThing)
{
    if (g_pWorldLinks != nullptr)
        g_pWorldLinks->UpdateThingLighting(pThing);
}

void CThing::AddToWorld(const CVector3& vPosition, const CMatrix3& mOrientation, const CVector3& vExtents,
                        bool bShadowCaster)
{
    if (bShadowCaster)
        m_dwFlags |= tfSHADOW_CASTER;
    // A random phase, so that things added together do not relight in the same frame. A thing
    // added with its lighting paused takes its phase when it is let go (the timer starts at 0
    // then), so it draws none: the drawing-only things (a unit's shadows, made again after every
    // load and only while shadows are drawn) must not move the simulation's generator.
    if ((m_dwFlags & tfLIGHTING_PAUSED) == 0)
        m_fRelightTimer = static_cast<float>(NextRandom()) * (1.0f / 32768.0f);
    m_vPosition = vPosition;
    m_mOrientation = mOrientation;
    m_vExtents = vExtents;
    RefreshGridCopy(this);
    Schedule();
    if (CThingGrid* pGrid = GetWorldMainGrid())
        pGrid->Register(this);
    if (bShadowCaster)
        ChangeMovingCasters(1); // keeps its moving count of 1
    else
        m_nMovingCount = 0;
}

void CThing::SetCreator(CThing* pCreator)
{
    AddRefTo(pCreator);
    ReleaseRef(m_pCreator);
    m_pCreator = pCreator;
}

bool CThing::KeepsCreator() const
{
    // Scratch of the main thread; this runs for every flying missile.
    static CDynArray<CAgent*> s_aWalk(32);
    static CDynArray<const CThing*> s_aOwn(16);
    static CDynArray<const CThing*> s_aCreator(16);
    CollectEntities(const_cast<CThing*>(this), s_aWalk, s_aOwn);
    if (s_aOwn.GetSize() == 0)
        return false;
    CollectEntities(m_pCreator, s_aWalk, s_aCreator);
    for (const CThing* pOwn : s_aOwn)
    {
        float h = pOwn->m_vExtents.LengthSquared();
        for (const CThing* pOther : s_aCreator)
        {
            float u = pOther->m_vExtents.LengthSquared();
            float t = (pOwn->m_vPosition - pOther->m_vPosition).LengthSquared() - h - u;
            // |d| <= sqrt(h) + sqrt(u) without roots: d^2 - h - u <= 2 sqrt(hu).
            if (t <= 0.0f || 4.0f * h * u >= t * t)
                return true;
        }
    }
    return false;
}

void CThing::Update(float, float fAppDt)
{
    if (m_pCreator != nullptr && m_pCreator->IsRemoved())
        SetCreator(nullptr);

    m_fRelightTimer -= fAppDt;
    if (IsVisible() && (m_dwFlags & tfLIGHTING_PAUSED) == 0 && m_fRelightTimer <= 0.0f)
    {
        UpdateLighting(this);
        m_fRelightTimer = 1.0f;
    }

    if (m_pCreator != nullptr && !KeepsCreator())
        SetCreator(nullptr);
}

void CThing::RemoveFromWorld()
{
    if (m_dwFlags & tfSHADOW_CASTER)
    {
        RemoveCachedShadow(this);
        if (m_nMovingCount != 0)
            ChangeMovingCasters(-1);
        else
            ReportPlacementChanged(); // its shadow leaves the lightmaps
    }
    m_dwFlags |= tfREMOVED;
    if (m_dwFlags & tfREGISTERED)
        if (CThingGrid* pGrid = GetWorldMainGrid())
            pGrid->Unregister(this);
}

void CThing::FreeReferences()
{
    SetCreator(nullptr);
    CAgent::FreeReferences();
}

CAgent* CThing::AttachTo(CAgent* pParent)
{
    if (m_pParent != nullptr)
        return m_pParent;
    AttachToParent(pParent);
    return m_pParent;
}

void CThing::Detach()
{
    DetachFromParent();
}

bool CThing::GetBonePosition(int, CVector3&, CMatrix3&)
{
    return false;
}

const char* CThing::GetName()
{
    return "some CThing";
}

bool CThing::IsUnrelated(const CThing* pSubject, const CAgent* pSubjectRoot) const
{
    if (pSubject == nullptr)
        return true;
    if (GetRootOf(this) == pSubjectRoot)
        return false;
    for (const CAgent* p = pSubject; p != nullptr; p = p->m_pParent)
    {
        const CThing* pCreator = GetCreatorOf(p);
        if (pCreator != nullptr && IsSelfOrAncestor(pCreator, this))
            return false;
    }
    for (const CAgent* p = this; p != nullptr; p = p->m_pParent)
    {
        const CThing* pCreator = GetCreatorOf(p);
        if (pCreator != nullptr && IsSelfOrAncestor(pCreator, pSubject))
            return false;
    }
    return true;
}

void CThing::SetHiddenFromGrid(bool bHidden)
{
    CThingGrid* pGrid = GetWorldMainGrid();
    if (pGrid == nullptr)
        return;
    bool bRegistered = (m_dwFlags & tfREGISTERED) != 0;
    if (bHidden && bRegistered)
        pGrid->Unregister(this);
    else if (!bHidden && !bRegistered)
        pGrid->Register(this);
}

void CThing::MakeUnplaced()
{
    if (m_dwFlags & tfUNPLACED)
        return;
    if (CThingGrid* pGrid = GetWorldMainGrid())
        pGrid->MakeUnplaced(this);
}

void CThing::AddMovingRef()
{
    if (m_nMovingCount == 0)
    {
        ReportPlacementChanged();
        RemoveCachedShadow(this);
        ChangeMovingCasters(1);
    }
    ++m_nMovingCount;
}

void CThing::ReleaseMovingRef()
{
    if (--m_nMovingCount == 0 && !IsRemoved())
    {
        ReportPlacementChanged();
        ChangeMovingCasters(-1);
    }
}

void CThing::DropMovingRef()
{
    if (--m_nMovingCount == 0)
        ChangeMovingCasters(-1);
}

void CThing::SetLightingPaused(bool bPaused)
{
    if (bPaused)
    {
        m_dwFlags |= tfLIGHTING_PAUSED;
        return;
    }
    if ((m_dwFlags & tfLIGHTING_PAUSED) == 0)
        return;
    m_dwFlags &= ~tfLIGHTING_PAUSED;
    m_fRelightTimer = 0.0f;
    if (IsVisible())
    {
        UpdateLighting(this);
        m_fRelightTimer = 1.0f;
        m_fPrevLight = m_fLight; // no fade from the stale level
        m_dwFlags &= ~tfLIGHTING_PENDING;
    }
}

void CThing::SetSortKey(bool bOn, float fKey)
{
    if (!bOn)
    {
        m_dwFlags &= ~tfDEPTH_SORTED;
        return;
    }
    m_dwFlags |= tfDEPTH_SORTED;
    m_fSortKey = fKey;
    if (CThingGrid* pGrid = GetWorldMainGrid())
        pGrid->UpdateHeapPosition(this);
}

void CThing::SetInSortHeap(bool bOn, bool bAutomaticKey, float fKey)
{
    CThingGrid* pGrid = GetWorldMainGrid();
    if (bOn)
    {
        m_fSortKey = bAutomaticKey && pGrid != nullptr ? pGrid->NextAutoSortKey() : fKey;
        if (pGrid != nullptr)
            pGrid->UpdateHeapPosition(this);
        if ((m_dwFlags & tfGROUND_HEAP) == 0)
        {
            m_dwFlags |= tfGROUND_HEAP;
            if (pGrid != nullptr)
                pGrid->AddToHeap(this);
        }
    }
    else if (m_dwFlags & tfGROUND_HEAP)
    {
        if (pGrid != nullptr)
            pGrid->RemoveFromHeap(this);
        m_dwFlags &= ~tfGROUND_HEAP;
    }
}

bool CThing::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (!CAgent::SaveLoad(file, bSave))
        return false;
    if (!file.SaveLoadInt(m_dwFlags, bSave) || !file.SaveLoadInt(m_dwPlayerGridFlags, bSave) ||
        !file.SaveLoadInt(m_dwMobileGridFlags, bSave))
        return false;
    int32_t nVersion =
        !bSave && g_pWorldLinks != nullptr ? g_pWorldLinks->GetLoadedVersion() : VERSION_HAS_PLAYER_GRID_KEY;
    if (bSave || (nVersion & VERSION_HAS_PLAYER_GRID_KEY) != 0)
    {
        if (!file.SaveLoadInt(m_nPlayerGridKey, bSave))
            return false;
    }
    else
        m_nPlayerGridKey = NO_PLAYER_GRID; // an entity puts its owner here when it loads
    const bool bPlaced = file.SaveLoadValue(m_vPosition, bSave) &&
                         file.SaveLoadValue(m_mOrientation, bSave) && file.SaveLoadValue(m_vExtents, bSave);
    if (!bSave)
        RefreshGridCopy(this);
    if (!bPlaced || !file.SaveLoadValue(m_fSortKey, bSave))
        return false;

    CRefCounted* pCreator = m_pCreator;
    if (!bSave)
    {
        SetCreator(nullptr);
        pCreator = nullptr;
    }
    if (g_pWorldLinks == nullptr || !g_pWorldLinks->SaveLoadRef(pCreator, file, bSave))
        return false;
    if (!bSave && pCreator != nullptr)
    {
        CThing* pThing = dynamic_cast<CThing*>(pCreator);
        if (pThing == nullptr)
        {
            pCreator->Release();
            return false;
        }
        m_pCreator = pThing; // the loaded reference is the one the member holds
    }

    if (!file.SaveLoadValue(m_fPrevLight, bSave) || !file.SaveLoadValue(m_fLight, bSave) ||
        !file.SaveLoadValue(m_fRelightTimer, bSave) || !file.SaveLoadInt(m_nMovingCount, bSave))
        return false;
    if (bSave)
        return true;

    // The grid entries are not saved: the flags say where to file the thing again.
    if (m_nMovingCount != 0)
        ChangeMovingCasters(1);
    if (!IsRemoved() && (m_dwFlags & tfREGISTERED) != 0)
        if (CThingGrid* pGrid = GetWorldMainGrid())
        {
            if (m_dwFlags & tfUNPLACED)
                pGrid->AddUnplaced(this);
            else
                pGrid->Register(this);
        }
    return true;
}
