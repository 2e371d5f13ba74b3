#include "things/CAgent.h"

#include "things/CUpdateManager.h"
#include "things/WorldLinks.h"

#include <algorithm>
#include <cassert>
#include <vector>

namespace
{
constexpr int CHILD_GROW_STEP = 8;

// A saved reference that must name an agent (or nothing, when bAllowNull).
bool LoadAgentRef(CBinaryFile& file, CAgent*& pAgent, bool bAllowNull)
{
    CRefCounted* pObject = nullptr;
    pAgent = nullptr;
    if (g_pWorldLinks == nullptr || !g_pWorldLinks->SaveLoadRef(pObject, file, false))
        return false;
    if (pObject == nullptr)
        return bAllowNull;
    pAgent = dynamic_cast<CAgent*>(pObject);
    if (pAgent == nullptr)
    {
        pObject->Release();
        return false;
    }
    return true;
}

// True when pTarget is pRoot or lies in the attachment tree below it. The trees read so far hold no
// loop (each child is checked with this as it is read), so the walk ends.
bool IsInTree(const CAgent* pRoot, const CAgent* pTarget)
{
    std::vector<const CAgent*> aWalk{pRoot};
    for (size_t i = 0; i < aWalk.size(); ++i)
    {
        if (aWalk[i] == pTarget)
            return true;
        aWalk.insert(aWalk.end(), aWalk[i]->m_aChildren.begin(), aWalk[i]->m_aChildren.end());
    }
    return false;
}

bool SaveAgentRef(CBinaryFile& file, CAgent* pAgent)
{
    CRefCounted* pObject = pAgent;
    return g_pWorldLinks != nullptr && g_pWorldLinks->SaveLoadRef(pObject, file, true);
}
} // namespace

CAgent::CAgent()
    : m_dwClassBits(cbAGENT), m_pScheduleEntry(nullptr), m_pParent(nullptr), m_aChildren(CHILD_GROW_STEP)
{
    SWorldClock clock = ReadWorldClock();
    m_dLastGameTime = clock.dGameTime;
    // One frame back, so that a new agent is due in the next tick and its first Update gets a
    // frame's worth of application time.
    m_dLastAppTime = clock.dAppTime - clock.dAppFrameTime;
}

CAgent::~CAgent()
{
    // Destroy and FreeReferences leave nothing behind; an object deleted on another path must
    // not keep its relatives counted.
    for (CAgent* pChild : m_aChildren)
        pChild->Release();
    ReleaseRef(m_pParent);
}

namespace
{
// The slot an entry is saved with: its distance from its row's current slot, which is how the
// load puts it back (the rings of a loaded world start at slot 0). An absolute slot would move
// every entry by the row's turn at the save, and the loaded game would update other things in
// other ticks than the saved one went on to.
int32_t SavedSlot(const SScheduleEntry& entry)
{
    const CUpdateManager* pManager = GetWorldUpdateManager();
    if (pManager == nullptr || !entry.IsInRing())
        return entry.m_nSlot;
    return pManager->GetRings().GetOffset(&entry);
}
} // namespace

bool CAgent::SaveLoad(CBinaryFile& file, bool bSave)
{
    // The count is written for the record only: what a load of this game would rebuild.
    int32_t nRefCount = m_nRefCount;
    if (bSave && g_pWorldLinks != nullptr)
        nRefCount -= g_pWorldLinks->CountUnsavedRefs(this);
    if (!file.SaveLoadInt(nRefCount, bSave))
        return false;
    int32_t nClassBits = static_cast<int32_t>(m_dwClassBits);
    if (!file.SaveLoadInt(nClassBits, bSave))
        return false;

    int32_t bHasEntry = m_pScheduleEntry != nullptr ? 1 : 0;
    if (!file.SaveLoadInt(bHasEntry, bSave))
        return false;
    if (bHasEntry != 0)
    {
        int32_t nRow = bSave ? m_pScheduleEntry->m_nRow : 0;
        int32_t nSlot = bSave ? SavedSlot(*m_pScheduleEntry) : 0;
        if (!file.SaveLoadInt(nRow, bSave) || !file.SaveLoadInt(nSlot, bSave))
            return false;
        if (!bSave)
        {
            // A row outside the table or a negative slot is damage, not something to clamp.
            CUpdateManager* pManager = GetWorldUpdateManager();
            if (nRow < 0 || nRow >= prCOUNT || nSlot < 0 || pManager == nullptr ||
                m_pScheduleEntry != nullptr)
                return false;
            SScheduleEntry* pEntry = pManager->NewEntry(this);
            if (pEntry == nullptr)
                return false;
            pManager->PutBack(pEntry, nRow, nSlot);
        }
    }

    if (bSave)
    {
        if (!SaveAgentRef(file, m_pParent))
            return false;
    }
    else
    {
        ReleaseRef(m_pParent);
        if (!LoadAgentRef(file, m_pParent, true))
            return false;
        if (m_pParent == this)
            return false; // the member keeps the reference: FreeReferences lets it go
    }

    int32_t nChildren = m_aChildren.GetSize();
    if (!file.SaveLoadInt(nChildren, bSave))
        return false;
    if (bSave)
    {
        for (CAgent* pChild : m_aChildren)
            if (!SaveAgentRef(file, pChild))
                return false;
    }
    else
    {
        // Each reference takes 4 bytes: a count the rest of the stream cannot hold is damage.
        int64_t nRemaining = file.GetRemaining();
        if (nChildren < 0 || (nRemaining >= 0 && static_cast<int64_t>(nChildren) * 4 > nRemaining))
            return false;
        for (int i = 0; i < nChildren; ++i)
        {
            CAgent* pChild = nullptr;
            if (!LoadAgentRef(file, pChild, false))
                return false;
            // The attachments must form a tree: a child that holds this agent below itself would make
            // every walk of the tree endless, and one listed twice or attached to another agent would
            // be detached twice.
            const bool bListed =
                std::find(m_aChildren.begin(), m_aChildren.end(), pChild) != m_aChildren.end();
            const bool bOtherParent = pChild->m_pParent != nullptr && pChild->m_pParent != this;
            if (bListed || bOtherParent || IsInTree(pChild, this) || m_aChildren.Add(pChild) < 0)
            {
                pChild->Release();
                return false;
            }
            CountChild(pChild, 1);
        }
    }
    return file.SaveLoadValue(m_dLastGameTime, bSave) && file.SaveLoadValue(m_dLastAppTime, bSave);
}

void CAgent::FreeReferences()
{
    CAgent* pParent = m_pParent;
    m_pParent = nullptr;
    ReleaseRef(pParent);
    for (CAgent* pChild : m_aChildren)
    {
        pChild->FreeReferences();
        pChild->Release();
    }
    m_aChildren.RemoveAll();
    m_nFireChildren = 0;
}

void CAgent::Delete()
{
    Destroy();
}

void CAgent::Schedule()
{
    if (CUpdateManager* pManager = GetWorldUpdateManager())
        pManager->Add(this);
}

CAgent* CAgent::GetRoot()
{
    CAgent* pAgent = this;
    while (pAgent->m_pParent != nullptr)
        pAgent = pAgent->m_pParent;
    return pAgent;
}

void CAgent::AttachToParent(CAgent* pParent)
{
    if (pParent == nullptr || m_pParent != nullptr || pParent->GetRoot() == this)
        return; // attaching under its own tree would make a cycle that nothing could free
    if (pParent->m_aChildren.Add(this) < 0)
        return;
    pParent->CountChild(this, 1);
    AddRef();
    m_pParent = pParent;
    pParent->AddRef();
    if (CUpdateManager* pManager = GetWorldUpdateManager())
        pManager->OnAttach(this);
}

void CAgent::DetachFromParent()
{
    CAgent* pParent = m_pParent;
    if (pParent == nullptr)
        return;
    const int nChildren = pParent->m_aChildren.GetSize();
    pParent->m_aChildren.RemoveValue(this);
    if (pParent->m_aChildren.GetSize() != nChildren)
        pParent->CountChild(this, -1);
    m_pParent = nullptr;
    if (CUpdateManager* pManager = GetWorldUpdateManager())
        pManager->OnDetach(pParent, this);
    pParent->Release();
    Release(); // the child list's reference
}

void CAgent::Destroy()
{
    CUpdateManager* pManager = GetWorldUpdateManager();
    if (pManager != nullptr && pManager->IsUpdating(this))
    {
        pManager->RequestDeletion(); // the scheduler destroys it when its Update returns
        return;
    }

    // Detaching drops the child list's reference, which may be the last one of an agent that
    // was never scheduled: hold it until the scheduler decides.
    AddRef();
    DetachFromParent();
    while (m_aChildren.GetSize() > 0)
    {
        CAgent* pChild = m_aChildren[0];
        pChild->Delete();
        // Every Delete detaches; one that did not would make this loop endless.
        assert(m_aChildren.GetSize() == 0 || m_aChildren[0] != pChild);
        if (m_aChildren.GetSize() > 0 && m_aChildren[0] == pChild)
            pChild->DetachFromParent();
    }
    RemoveFromWorld();
    FreeReferences();
    --m_nRefCount; // the guard above, without deleting: Remove counts what the holders hold
    if (pManager != nullptr)
        pManager->Remove(this);
    else if (m_pScheduleEntry == nullptr && m_nRefCount == 0)
        delete this;
}
