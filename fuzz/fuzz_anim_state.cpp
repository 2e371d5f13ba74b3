// A network client's animation state applied to a unit of the running game, as the client goes on:
// the sample walker stands in the started game with the camera following it, takes the block on its
// model and runs a few whole frames, so that its root motion moves it and the camera, the ground's
// tile selection and the grids follow wherever the block sends it.

#include "FuzzSupport.h"
#include "app/CApp.h"
#include "control/CCamera.h"
#include "core/CMatrix3.h"
#include "render/CModel.h"
#include "render/CModelTemplate.h"
#include "units/CEntity.h"
#include "units/EntitySpawn.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

// Where the walker stands at the start of every input: on the sample area's southern hill.
const CVector3 START(85.0f, 50.0f, 0.0f);
constexpr int FRAMES = 4;

CEntity* s_pWalker = nullptr;

CEntity* Walker()
{
    if (s_pWalker == nullptr)
    {
        CApp* pGame = Fuzz::Game();
        s_pWalker = SpawnEntityByName("Walker", 0, CEntity::OnGround(START), CMatrix3(), false, false, true,
                                      false, false);
        if (s_pWalker == nullptr || s_pWalker->GetCurrentModel() == nullptr)
        {
            std::fprintf(stderr, "fuzz: the sample walker could not be made\n");
            std::abort();
        }
        pGame->m_pCamera->BindToThing(s_pWalker, true);
    }
    return s_pWalker;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    // What a host sends for the walker: its walk looping at its pace beside a fading idle, and the
    // idle alone as it stands.
    CModel* pModel = Walker()->GetCurrentModel();
    const uint32_t nIdle = CEntity::ANIMATION_IDLE;
    for (int nSeed = 0; nSeed < 2; ++nSeed)
    {
        pModel->StopAllAnimations();
        pModel->ResetAllAnimations();
        pModel->PlayAnimation(nIdle, 0.2f, 1.0f, CModel::pfLOOP);
        pModel->SetAnimationWeight(nIdle, nSeed == 0 ? 1.0f : 0.4f);
        if (nSeed == 1)
            for (int nSlot = 0; nSlot < pModel->GetTemplate()->GetAnimationCount(); ++nSlot)
            {
                const uint32_t nId = pModel->GetTemplate()->GetSlot(nSlot).m_nId;
                if (nId != nIdle && pModel->PlayAnimation(nId, 0.1f, 1.2f, CModel::pfLOOP))
                {
                    pModel->SetAnimationWeight(nId, 0.6f);
                    break;
                }
            }
        std::vector<uint8_t> aState(size_t(pModel->GetAnimationStateSize()));
        pModel->PackAnimationState(aState.data());
        Fuzz::AddSeed(nSeed == 0 ? "walker-idle" : "walker-walking", aState.data(), aState.size());
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CApp* pGame = Fuzz::Game();
    CEntity* pWalker = Walker();
    // Every input starts from the same walker: standing at its place, nothing playing.
    pWalker->ApplyPlacement(CEntity::OnGround(START), CMatrix3());
    pGame->m_pCamera->BindToThing(pWalker, true);
    CModel* pModel = pWalker->GetCurrentModel();
    pModel->StopAllAnimations();
    pModel->ResetAllAnimations();

    // An exact-size copy, so that the sanitizer sees any read past the block.
    const std::vector<uint8_t> aCopy(pData, pData + nSize);
    if (!pModel->UnpackAnimationState(aCopy.data(), aCopy.size()))
        return 0;
    for (int i = 0; i < FRAMES; ++i)
        pGame->RunOnePass();
    return 0;
}
