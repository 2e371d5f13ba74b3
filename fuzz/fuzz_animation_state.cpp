// The animation state a network client receives for a unit's model in the host's thing-state
// message, applied to the sample units' models and then animated, as the client goes on.

#include "FuzzSupport.h"
#include "app/CApp.h"
#include "render/CModel.h"

#include <vector>

namespace
{

// A walker, a tree with events, and the knight whose aiming animations travel as controller entries.
const char* const s_apTypes[] = {"Walker", "Tree_LeafWillow", "Aldor_Knight"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    // What a host sends for a unit in the middle of things: a looping walk and a fading idle.
    for (const char* pszType : s_apTypes)
    {
        CModel* pModel = Fuzz::MakeSampleModel(pszType);
        pModel->PlayAnimation(65538, 0.3f, 1.5f, CModel::pfLOOP | CModel::pfFADE_OUT_ON_STOP);
        pModel->SetAnimationWeight(65538, 0.7f);
        pModel->PlayAnimation(65537, 0.0f, 1.0f, CModel::pfLOOP);
        pModel->SetAnimationWeight(65537, 0.3f);
        std::vector<uint8_t> aState(size_t(pModel->GetAnimationStateSize()));
        pModel->PackAnimationState(aState.data());
        Fuzz::AddSeed((std::string("state-") + pszType).c_str(), aState.data(), aState.size());
        pModel->Destroy();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    // An exact-size copy, so that the sanitizer sees any read past the block.
    const std::vector<uint8_t> aCopy(pData, pData + nSize);
    for (const char* pszType : s_apTypes)
    {
        CModel* pModel = Fuzz::MakeSampleModel(pszType);
        if (pModel->UnpackAnimationState(aCopy.data(), aCopy.size()))
            for (int i = 0; i < 3; ++i)
                pModel->Update(0.05f, 0.05f, nullptr);
        pModel->Destroy();
    }
    return 0;
}
