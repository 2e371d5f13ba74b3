#include "render/CModelLoadStaging.h"

CModelLoadStaging::~CModelLoadStaging()
{
    ReleaseAll();
}

CModelLoadStaging::STemplateChanges& CModelLoadStaging::Find(CModelTemplate* pTemplate)
{
    // A load brings a few dozen templates, and one instance's records come together: the last
    // one found is the usual answer.
    if (!m_aTemplates.empty() && m_aTemplates.back()->m_pTemplate == pTemplate)
        return *m_aTemplates.back();
    for (auto& pChanges : m_aTemplates)
        if (pChanges->m_pTemplate == pTemplate)
        {
            std::swap(pChanges, m_aTemplates.back());
            return *m_aTemplates.back();
        }
    auto pChanges = std::make_unique<STemplateChanges>();
    pTemplate->AddRef();
    pChanges->m_pTemplate = pTemplate;
    m_aTemplates.push_back(std::move(pChanges));
    return *m_aTemplates.back();
}

void CModelLoadStaging::AddAnimationEvent(CModelTemplate* pTemplate, uint32_t nEventId, uint32_t nAnimationId,
                                          float fTime)
{
    const int nSlot = pTemplate->FindSlot(nAnimationId);
    if (nSlot < 0)
        return;
    // The slot's description events have id 0 and the staged ones not, so they never count as the
    // same; the slot's limit is applied again when the events go in.
    CModelTemplate::AddEventToList(Find(pTemplate).m_aEvents[nSlot], nEventId, nAnimationId, fTime);
}

void CModelLoadStaging::SetTweenState(CModelTemplate* pTemplate, int nIndex, int32_t nState)
{
    const int nCount = pTemplate->GetTweenStateCount();
    if (nIndex < 0 || nIndex >= nCount)
        return;
    STemplateChanges& changes = Find(pTemplate);
    changes.m_anTweens.resize(size_t(nCount), 0);
    changes.m_abTweenSet.resize(size_t(nCount), 0);
    changes.m_anTweens[size_t(nIndex)] = nState;
    changes.m_abTweenSet[size_t(nIndex)] = 1;
}

void CModelLoadStaging::Apply(const std::vector<CModelTemplate*>& aTemplates)
{
    for (CModelTemplate* pTemplate : aTemplates)
        pTemplate->RemoveRunTimeEvents();
    for (const auto& pChanges : m_aTemplates)
    {
        CModelTemplate* pTemplate = pChanges->m_pTemplate;
        for (int nSlot = 0; nSlot < pTemplate->GetAnimationCount(); ++nSlot)
            for (const SAnimationEvent& event : pChanges->m_aEvents[nSlot])
                pTemplate->AddAnimationEvent(event.m_nEventId, event.m_nAnimationId, event.m_fTime);
        for (size_t i = 0; i < pChanges->m_abTweenSet.size(); ++i)
            if (pChanges->m_abTweenSet[i] != 0)
                *pTemplate->GetTweenState(int(i)) = pChanges->m_anTweens[i];
    }
    ReleaseAll();
}

void CModelLoadStaging::ReleaseAll()
{
    // Emptied first: a template that goes with its last reference unlinks itself from the manager.
    std::vector<std::unique_ptr<STemplateChanges>> aTemplates(std::move(m_aTemplates));
    m_aTemplates.clear();
    for (const auto& pChanges : aTemplates)
        pChanges->m_pTemplate->Release();
}
