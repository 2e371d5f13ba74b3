// The whole-body moving animation of a unit that shows its motion apart from its gear set (a
// machine's wheels and workings) and the walk of the driver in its drive place: both play while
// the unit is not at its standing animation, and fade out when it stands.

#include "unitai/CAICinematic.h"

#include "render/CModel.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"

namespace
{
constexpr float FADE_TIME = 0.3f;

// Starts the animation looped and fades it in when it shows nothing (weight 0); lets it end and
// fades it out when it should not show. A fade already under way towards 0 is left to run, so
// that repeated sub-steps do not start it again from the present weight.
void ShowAnimation(CModel* pModel, uint32_t nId, bool bShow)
{
    if (pModel == nullptr || nId == 0 || !pModel->HasAnimation(nId))
        return;
    if (bShow)
    {
        if (pModel->GetAnimationWeight(nId) != 0.0f)
            return;
        pModel->PlayAnimation(nId, 0.0f, 1.0f, CModel::pfLOOP);
        pModel->SetAnimationWeight(nId, 0.0f);
        pModel->FadeAnimationWeight(nId, FADE_TIME, 1.0f);
        return;
    }
    const CModelAnimationPrivateData* pState = pModel->GetAnimationState(nId);
    if (!pModel->IsAnimationPlaying(nId) || pState == nullptr)
        return;
    const bool bFadingOut = (pState->m_dwFlags & CModel::asFADING) != 0 && pState->m_fFadeTarget == 0.0f;
    if (bFadingOut || pState->m_fWeight == 0.0f)
        return;
    pModel->StopAnimation(nId, CModel::smEND_OF_PASS);
    pModel->FadeAnimationWeight(nId, FADE_TIME, 0.0f);
}
} // namespace

void CAICinematic::UpdateMovingAnimations()
{
    const SAIDescription* pAI = GetAIDescription();
    const uint32_t nMoving = pAI != nullptr ? static_cast<uint32_t>(pAI->m_nMovingAnimation) : 0;
    if (nMoving == 0 && m_pDriver == nullptr)
        return;
    const bool bMoving = static_cast<uint32_t>(m_nMoveAnim) != GetStandAnimation();
    ShowAnimation(m_pOwner->GetCurrentModel(), nMoving, bMoving);
    if (m_pDriver != nullptr && pAI != nullptr)
        ShowAnimation(m_pDriver->GetCurrentModel(), static_cast<uint32_t>(pAI->m_nDriverWalkAnimation),
                      bMoving);
}
