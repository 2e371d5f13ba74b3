// The host reactions that the goal rules call when a unit reaches a door, the inside of its host
// or the end of a visit: deliveries, work at a source, the waits in labs and profession houses. The
// inside is the host's entry (CAICinematic_Hosts.cpp).

#include "unitai/CAICinematic.h"

#include "players/CAIGeneral.h"
#include "render/CModel.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"
#include "units/SClientAIInfo.h"

namespace
{
constexpr float FADE_TIME = 0.3f;

// The host has AI links: its own on the host, the mirror's flag on a client.
bool HasLinks(CEntity* pHost)
{
    if (pHost->m_pAIInfo != nullptr)
        return true;
    const SClientAIInfo* pMirror = pHost->m_pClientAIInfo;
    return pMirror != nullptr && (pMirror->m_dwFlags & 1u) != 0;
}
} // namespace

void CAICinematic::OnReachHouse()
{
    const int nCode = m_tubBehaviour;
    if (nCode == tubHARVEST && m_HarvestPhase == hpACCUMULATION)
    {
        // The load reaches the storage.
        DropCarried(true);
        if (!CEntity::IsNetClient())
            if (CAIGeneral* pGeneral = GetGeneral())
            {
                const int nKind = m_Harvest.m_nResourceType;
                pGeneral->AddResource(nKind, m_Harvest.m_nCapacity + GetResourceBonus(nKind), true);
            }
        m_MovingStateInHouse = mshLEAVE;
    }
    else if (nCode == tubHARVEST)
    {
        // At the source: the work starts.
        m_fHarvestTime = 0.0f;
        m_MovingStateInHouse = mshIN_HOUSE;
        const auto nWork = static_cast<uint32_t>(m_Harvest.m_nWorkAnimate);
        CModel* pModel = m_pOwner->GetCurrentModel();
        if (nWork != 0 && pModel != nullptr && pModel->HasAnimation(nWork))
        {
            pModel->StopAnimation(nWork, CModel::smNOW);
            pModel->PlayAnimation(nWork, 0.0f, 1.0f, CModel::pfLOOP);
            pModel->FadeAnimationWeight(nWork, FADE_TIME, 1.0f);
        }
    }
    else if ((nCode == tubTAKE_EXPLOSION || nCode == tubTAKE_LADDER) && m_pHost != nullptr &&
             HasLinks(m_pHost))
    {
        CAIInfo* pLinks = m_pHost->m_pAIInfo;
        const bool bExplosive = nCode == tubTAKE_EXPLOSION;
        const bool bReady =
            pLinks != nullptr && (bExplosive ? pLinks->HasExplosiveReady() : pLinks->HasLadderReady());
        const SUnitDescription* pLab = m_pHost->GetDescription();
        if (bReady && pLab != nullptr)
        {
            pLinks->SetVisitor(m_pOwner);
            m_MovingStateInHouse = mshWAIT;
            m_fCountdown = bExplosive ? pLab->m_ExplosiveLab.m_Product.m_Cost.m_fTime
                                      : pLab->m_LadderLab.m_Product.m_Cost.m_fTime;
            m_fWaitTime = m_fCountdown;
        }
    }
    else if (nCode == tubCHANGE_PROFESSION && m_pHost != nullptr && m_pHost->CanChangeProfessionAt(m_pOwner))
    {
        const SChangeProfessionInfo& block = *m_pHost->GetDescription()->m_pChangeProfession;
        const SUnitDescription* pOwn = m_pOwner->GetDescription();
        m_MovingStateInHouse = mshWAIT;
        // Changing back is immediate.
        const bool bBack = pOwn != nullptr && pOwn->m_strType == block.m_strChangeProfession2;
        m_fCountdown = bBack ? 0.0f : block.m_Cost.m_fTime;
        m_fWaitTime = m_fCountdown;
    }
}

void CAICinematic::EnterHost()
{
    EnterHostAtOnce(m_tubBehaviour, m_pHost);
}

void CAICinematic::EndHouseVisit()
{
    // A harvest leg or a lab visit ends in the next leg; any other visit is done.
    const int nCode = m_tubBehaviour;
    if (nCode == tubHARVEST || nCode == tubCHANGE_PROFESSION || nCode == tubTAKE_EXPLOSION ||
        nCode == tubTAKE_LADDER)
        StartHarvestTrip();
    else
        CompleteBehaviour();
}

bool CAICinematic::OnWorkTargetLost()
{
    if (m_tubBehaviour != tubHARVEST)
        return false;
    if (m_HarvestPhase == hpHARVEST &&
        (m_MovingStateInHouse == mshAPPROACH || m_MovingStateInHouse == mshIN_HOUSE))
    {
        m_HarvestPhase = hpACCUMULATION;
        StartHarvestTrip();
    }
    else if ((m_HarvestPhase == hpHARVEST && m_MovingStateInHouse == mshLEAVE) ||
             (m_HarvestPhase == hpACCUMULATION && m_MovingStateInHouse == mshAPPROACH))
    {
        StartHarvestTrip();
    }
    else if (m_HarvestPhase == hpACCUMULATION &&
             (m_MovingStateInHouse == mshIN_HOUSE || m_MovingStateInHouse == mshLEAVE))
    {
        DropCarried(true);
        StartHarvestTrip();
    }
    return true;
}
