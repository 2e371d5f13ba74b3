// The least per-tick step: a birth exit ends after a second and the next order (or the default
// behaviour) follows; a build order lays bricks on its site from where the builder stands until
// the site is built. Movement, targets and turrets come with the full update.

#include "unitai/CAICinematic.h"

#include "players/CAIDescriptionManager.h"
#include "units/CEntity.h"

namespace
{
// How long the birth exits last before the unit stands.
constexpr float BIRTH_EXIT_TIME = 1.0f;
} // namespace

void CAICinematic::Update(float fDt)
{
    ++m_nUpdateCount;
    m_fBehaviourTime += fDt;
    if (m_tubBehaviour == tubOUT_BIRTHHOUSE || m_tubBehaviour == tubFLY_OUT_FROM_ANGAR)
    {
        if (m_fBehaviourTime >= BIRTH_EXIT_TIME)
            CompleteBehaviour();
        return;
    }
    if (m_tubBehaviour != tubBUILD)
        return;
    CEntity* pSite = !m_aBehaviorPhase.IsEmpty() ? m_aBehaviorPhase[0].m_pEntity : nullptr;
    const SAIDescription* pDescription = GetAIDescription();
    const float fSpeed = pDescription != nullptr ? pDescription->m_fBuildSpeed : 0.0f;
    if (pSite == nullptr || pSite->IsRemoved() || (pSite->m_dwEntityFlags & efBUILT) != 0 || !(fSpeed > 0.0f))
    {
        CompleteBehaviour();
        return;
    }
    pSite->AddBricks(fSpeed * fDt, m_pOwner->m_nOwner, false);
    if ((pSite->m_dwEntityFlags & efBUILT) != 0)
        CompleteBehaviour();
}
