// The owner's door and gate animations. "OpenDoor" and "OpenGate" open in their first half and
// close in their second: an opening stops at the half (the door event), a closing plays on from
// where the animation stands. A model without the animation opens and closes at once.

#include "units/CAIInfo.h"

#include "render/CModel.h"
#include "render/CModelTemplate.h"
#include "units/AnimationNames.h"
#include "units/CEntity.h"

namespace
{
struct SAnimationIds
{
    uint32_t nOpenDoor = FindAnimationId("OpenDoor");
    uint32_t nOpenGate = FindAnimationId("OpenGate");
    uint32_t nCloseGate = FindAnimationId("CloseGate");
};

const SAnimationIds& Ids()
{
    static const SAnimationIds ids;
    return ids;
}

// The owner's model when it has the animation; null otherwise.
CModel* ModelWith(const CEntity* pOwner, uint32_t nAnimation)
{
    CModel* pModel = pOwner != nullptr ? pOwner->GetCurrentModel() : nullptr;
    return pModel != nullptr && nAnimation != 0 && pModel->HasAnimation(nAnimation) ? pModel : nullptr;
}

// Plays the opening half: the door event at half the length (added once per template), from
// fStart, fading in.
void PlayOpening(CModel& model, uint32_t nAnimation, float fStart)
{
    const float fLength = model.GetAnimationLength(nAnimation);
    if (CModelTemplate* pTemplate = model.GetTemplate())
        pTemplate->AddAnimationEvent(CAIInfo::DOOR_EVENT, nAnimation, 0.5f * fLength);
    model.PlayAnimation(nAnimation, fStart, 1.0f, CModel::pfONCE);
    model.FadeAnimationWeight(nAnimation, CAIInfo::FADE_TIME, 1.0f);
}

// Plays the closing half on from where the animation stands, fading out when it stops.
void PlayClosing(CModel& model, uint32_t nAnimation)
{
    model.PlayAnimation(nAnimation, model.GetAnimationTime(nAnimation), 1.0f,
                        CModel::pfONCE | CModel::pfFADE_OUT_ON_STOP);
}
} // namespace

void CAIInfo::OpenDoor()
{
    m_bDoorOpening = 1;
    CModel* pModel = ModelWith(m_pOwner, Ids().nOpenDoor);
    if (pModel == nullptr)
    {
        FinishOpening();
        return;
    }
    // A door caught closing is as far open as the time mirrored about the half.
    const float fHalf = 0.5f * pModel->GetAnimationLength(Ids().nOpenDoor);
    const float fTime = pModel->GetAnimationTime(Ids().nOpenDoor);
    PlayOpening(*pModel, Ids().nOpenDoor, fTime <= fHalf ? fTime : 2.0f * fHalf - fTime);
}

void CAIInfo::OpenGate()
{
    m_bGateOpening = 1;
    CModel* pModel = ModelWith(m_pOwner, Ids().nOpenGate);
    if (pModel == nullptr)
    {
        FinishOpening();
        return;
    }
    PlayOpening(*pModel, Ids().nOpenGate, 0.0f);
}

void CAIInfo::CloseDoor()
{
    m_bDoorOpen = 0;
    m_bDoorOpening = 0;
    if (CModel* pModel = ModelWith(m_pOwner, Ids().nOpenDoor))
        PlayClosing(*pModel, Ids().nOpenDoor);
}

void CAIInfo::CloseGate()
{
    m_bGateOpen = 0;
    m_bGateOpening = 0;
    if (CModel* pModel = ModelWith(m_pOwner, Ids().nOpenGate))
        PlayClosing(*pModel, Ids().nOpenGate);
}

void CAIInfo::FinishOpening()
{
    if (m_bGateOpening != 0)
    {
        m_bGateOpening = 0;
        m_bGateOpen = 1;
        if (CModel* pModel = ModelWith(m_pOwner, Ids().nOpenGate))
            pModel->StopAnimation(Ids().nOpenGate, CModel::smNOW);
    }
    if (m_bDoorOpening != 0)
    {
        m_bDoorOpening = 0;
        m_bDoorOpen = 1;
        if (CModel* pModel = ModelWith(m_pOwner, Ids().nOpenDoor))
            pModel->StopAnimation(Ids().nOpenDoor, CModel::smNOW);
    }
}

void CAIInfo::SetGateState(bool bOpen, bool bForce)
{
    const int32_t nState = bOpen ? 1 : 0;
    if (nState == m_nGateState || (m_pOwner->IsWorkPlacePresent() && !HasOccupant() && !bForce))
        return;
    m_nGateState = nState;
    const uint32_t nAnimation = bOpen ? Ids().nOpenGate : Ids().nCloseGate;
    if (CModel* pModel = ModelWith(m_pOwner, nAnimation))
    {
        if (bOpen)
        {
            pModel->PlayAnimation(nAnimation, 0.0f, 1.0f, CModel::pfONCE);
            pModel->FadeAnimationWeight(nAnimation, FADE_TIME, 1.0f);
        }
        else
        {
            pModel->SetAnimationWeight(Ids().nOpenGate, 0.0f);
            pModel->SetAnimationWeight(nAnimation, 1.0f);
            pModel->PlayAnimation(nAnimation, 0.0f, 1.0f, CModel::pfONCE | CModel::pfFADE_OUT_ON_STOP);
        }
    }
    // The worker at the gate's winch moves with it.
    if (CModel* pWorkerModel = ModelWith(GetOccupant(), nAnimation))
    {
        pWorkerModel->PlayAnimation(nAnimation, 0.0f, 1.0f, CModel::pfONCE | CModel::pfFADE_OUT_ON_STOP);
        pWorkerModel->FadeAnimationWeight(nAnimation, FADE_TIME, 1.0f);
    }
}
