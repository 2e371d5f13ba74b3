#include "effects/CGrimReaper.h"

#include "core/CBinaryFile.h"
#include "world/CThing.h"
#include "world/WorldLinks.h"

namespace
{
double GameTime()
{
    return ReadWorldClock().dGameTime;
}
} // namespace

CGrimReaper::CGrimReaper() : m_dLastTime(0.0) {}

CGrimReaper::~CGrimReaper()
{
    Clear();
}

void CGrimReaper::Init()
{
    m_dLastTime = GameTime();
}

void CGrimReaper::ClearKind(int nKind)
{
    CDynArray<SCorpse>& aCorpses = m_aCorpses[nKind];
    for (int i = 0; i < aCorpses.GetSize(); ++i)
        ReleaseRef(aCorpses[i].m_pThing);
    aCorpses.RemoveAll();
}

void CGrimReaper::Clear()
{
    for (int k = 0; k < gkCOUNT; ++k)
        ClearKind(k);
}

void CGrimReaper::Add(CThing* pThing, bool bDemolished)
{
    if (pThing == nullptr)
        return;
    const int nKind = bDemolished ? gkDEMOLISHED : gkBUILDING;
    if (m_aCorpses[nKind].Add({pThing, 1.0f, 0.0}) >= 0)
        pThing->AddRef();
}

int CGrimReaper::GetCount() const
{
    int nCount = 0;
    for (const CDynArray<SCorpse>& aCorpses : m_aCorpses)
        nCount += aCorpses.GetSize();
    return nCount;
}

bool CGrimReaper::Holds(const CThing* pThing) const
{
    for (const CDynArray<SCorpse>& aCorpses : m_aCorpses)
        for (int i = 0; i < aCorpses.GetSize(); ++i)
            if (aCorpses[i].m_pThing == pThing)
                return true;
    return false;
}

void CGrimReaper::Update()
{
    const double dNow = GameTime();
    const double dDt = dNow - m_dLastTime;
    m_dLastTime = dNow;
    for (CDynArray<SCorpse>& aCorpses : m_aCorpses)
    {
        // Each corpse is taken out of the list before it is destroyed: its destruction may reach
        // the keeper again.
        for (int i = 0; i < aCorpses.GetSize();)
        {
            SCorpse& corpse = aCorpses[i];
            CThing* pThing = corpse.m_pThing;
            if (pThing->IsRemoved())
            {
                aCorpses.RemoveAt(i);
                pThing->Release();
                continue;
            }
            corpse.m_dAge += dDt;
            if (corpse.m_dAge >= CORPSE_TIME)
                corpse.m_fState = -1.0f;
            if (corpse.m_fState > 0.0f)
            {
                ++i;
                continue;
            }
            aCorpses.RemoveAt(i);
            pThing->Destroy();
            pThing->Release();
        }
    }
}

bool CGrimReaper::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (!file.SaveLoadMarker("CGrimReaperStart", bSave) || g_WorldLinks.pfnSaveLoadRef == nullptr)
        return false;
    // A corpse is at least its two markers, its reference, its state and its age.
    constexpr int CORPSE_BYTES = 4 + 4 + 4 + 8 + 4;
    for (int k = 0; k < gkCOUNT; ++k)
    {
        CDynArray<SCorpse>& aCorpses = m_aCorpses[k];
        if (!bSave)
            ClearKind(k);
        int32_t nCount = aCorpses.GetSize();
        if (!file.SaveLoadInt(nCount, bSave))
            return false;
        if (!bSave)
        {
            const int64_t nRemaining = file.GetRemaining();
            if (nCount < 0 || nCount > MAX_SAVED_CORPSES ||
                (nRemaining >= 0 && nCount > nRemaining / CORPSE_BYTES))
                return false;
        }
        for (int32_t i = 0; i < nCount; ++i)
        {
            SCorpse corpse = bSave ? aCorpses[i] : SCorpse{nullptr, 1.0f, 0.0};
            CRefCounted* pObject = corpse.m_pThing;
            if (!file.SaveLoadMarker("CGrimReaperRecordStart", bSave) ||
                !g_WorldLinks.pfnSaveLoadRef(pObject, file, bSave))
                return false;
            if (!bSave)
            {
                CThing* pThing = dynamic_cast<CThing*>(pObject);
                if (pThing == nullptr)
                {
                    ReleaseRef(pObject);
                    return false;
                }
                corpse.m_pThing = pThing;
                if (aCorpses.Add(corpse) < 0)
                {
                    pThing->Release();
                    return false;
                }
            }
            SCorpse& stored = bSave ? aCorpses[i] : aCorpses[aCorpses.GetSize() - 1];
            if (!file.SaveLoadValue(stored.m_fState, bSave) || !file.SaveLoadValue(stored.m_dAge, bSave) ||
                !file.SaveLoadMarker("CGrimReaperRecordEnd", bSave))
                return false;
        }
    }
    if (!file.SaveLoadMarker("CGrimReaperEnd", bSave))
        return false;
    // No game time passes over a load.
    if (!bSave)
        m_dLastTime = GameTime();
    return true;
}
