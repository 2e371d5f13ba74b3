#include "hud/CFlyingHits.h"

#include "render/D3DWrapper.h"
#include "units/CEntity.h"

namespace
{
// The number starts this far above and left of its unit and drifts by as much each second.
constexpr float RISE_PIXELS = 30.0f;
constexpr float DRIFT_PIXELS = 15.0f;
// An experience part is drawn lower, so that it does not cover a damage number.
constexpr int EXPERIENCE_OFFSET = 13;
} // namespace

CFlyingHits::~CFlyingHits()
{
    FreeReferences();
}

void CFlyingHits::AddHit(int nDamage, int nExperience, CEntity* pEntity, uint32_t dwColour, bool)
{
    CStr strText;
    if (nDamage < 0)
        strText.Format("+%d", -nDamage);
    else if (nDamage > 0)
        strText.Format("%d", nDamage);
    if (nExperience >= 1)
    {
        CStr strExperience;
        strExperience.Format("Exp:%d", nExperience);
        strText += strExperience;
    }
    Add(strText, pEntity, dwColour, nExperience > 0);
}

void CFlyingHits::Add(const CStr& strText, CEntity* pEntity, uint32_t dwColour, bool bExperience)
{
    SHit* pHit = new SHit;
    pHit->m_strText = strText;
    pHit->m_dwColour = dwColour;
    pHit->m_bExperience = bExperience;
    if (pEntity != nullptr)
    {
        pHit->m_pEntity = pEntity;
        pEntity->AddRef();
        pHit->m_vStart = pEntity->m_vOrigin;
    }
    if (m_aHits.Add(pHit) < 0)
    {
        ReleaseRef(pHit->m_pEntity);
        delete pHit;
    }
}

CVector3 CFlyingHits::GetOrigin(int i) const
{
    const SHit& hit = *m_aHits[i];
    return hit.m_pEntity != nullptr ? hit.m_pEntity->m_vOrigin : hit.m_vStart;
}

void CFlyingHits::Update(float fDt)
{
    int nKept = 0;
    for (int i = 0; i < m_aHits.GetSize(); ++i)
    {
        SHit* pHit = m_aHits[i];
        pHit->m_fAge += fDt;
        if (pHit->m_pEntity != nullptr &&
            (pHit->m_pEntity->IsRemoved() || (pHit->m_pEntity->m_dwEntityFlags & efDEAD) != 0))
        {
            pHit->m_vStart = pHit->m_pEntity->m_vOrigin;
            ReleaseRef(pHit->m_pEntity);
            pHit->m_pEntity = nullptr;
        }
        if (pHit->m_fAge >= LIFE_TIME)
        {
            ReleaseRef(pHit->m_pEntity);
            delete pHit;
            continue;
        }
        m_aHits[nKept++] = pHit;
    }
    m_aHits.Shrink(nKept);
}

void CFlyingHits::Draw(D3DWrapper& wrapper) const
{
    for (int i = 0; i < m_aHits.GetSize(); ++i)
    {
        const SHit& hit = *m_aHits[i];
        if (hit.m_strText.GetLength() == 0)
            continue;
        // From above the unit's feet, about where its head is.
        const CVector3 vScreen = wrapper.ProjectToScreen(GetOrigin(i) + CVector3(0.0f, 0.0f, 2.0f));
        if (!(vScreen.z > 0.0f))
            continue;
        const int nX = int(vScreen.x - hit.m_fAge * DRIFT_PIXELS - DRIFT_PIXELS);
        int nY = int(vScreen.y - hit.m_fAge * RISE_PIXELS - RISE_PIXELS);
        if (hit.m_bExperience)
            nY += EXPERIENCE_OFFSET;
        // Full for the first half of its life, then fading out.
        const float fFade = hit.m_fAge <= 0.5f * LIFE_TIME ? 1.0f : 2.0f * (1.0f - hit.m_fAge / LIFE_TIME);
        const uint32_t dwAlpha = uint32_t(fFade < 0.0f ? 0.0f : fFade * 255.0f);
        wrapper.DrawDebugText(nX, nY, (hit.m_dwColour & 0x00FFFFFFu) | (dwAlpha << 24),
                              hit.m_strText.GetString());
    }
}

int32_t CFlyingHits::CountReferencesTo(const CRefCounted* pObject) const
{
    int32_t nCount = 0;
    for (int i = 0; i < m_aHits.GetSize(); ++i)
        if (pObject != nullptr && m_aHits[i]->m_pEntity == pObject)
            ++nCount;
    return nCount;
}

void CFlyingHits::FreeReferences()
{
    for (int i = 0; i < m_aHits.GetSize(); ++i)
        ReleaseRef(m_aHits[i]->m_pEntity);
    m_aHits.DeleteAll();
}
