// A ship's berth at its host: which berth of the host's AI links is the ship's, and where it lies.

#include "unitai/CAICinematic.h"

#include "core/CMatrix4.h"
#include "render/CModel.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"

// Picks the owner's berth in the host's links and turns it into a world position. The position is
// the berth bone's, or the host's origin when the model or bone is missing.
int CAICinematic::GetBerthIndex() const
{
    CAIInfo* pLinks = m_pHost != nullptr ? m_pHost->GetAIInfo() : nullptr;
    if (pLinks == nullptr)
        return -1;
    const int nCount = pLinks->GetBerthCount();
    for (int i = 0; i < nCount; ++i)
        if (pLinks->GetBerthShip(i) == m_pOwner)
            return i;
    // Runs only when no berth holds the owner, so with berth 0 empty and berth 1 its own, the
    // answer stays 1.
    for (int i = 0; i < nCount; ++i)
        if (pLinks->GetBerthShip(i) == nullptr)
            return i;
    return -1;
}

CVector3 CAICinematic::GetBerthApproachPoint() const
{
    const int nBerth = GetBerthIndex();
    if (nBerth < 0)
        return CVector3(0.0f, 0.0f, 0.0f);
    const SBerthSlot berth = m_pHost->GetAIInfo()->GetBerth(nBerth);
    CMatrix4 mPlace;
    CModel* pModel = m_pHost->GetCurrentModel();
    if (pModel != nullptr && pModel->GetAttachmentMatrix(berth.m_nBerthBone, &mPlace))
        return CVector3(mPlace.m[3][0], mPlace.m[3][1], mPlace.m[3][2]);
    return m_pHost->m_vOrigin;
}
