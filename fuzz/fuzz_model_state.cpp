// The saved state of a model instance (its part of a saved game), loaded into the sample units'
// models and then animated, as a loaded game goes on.

#include "FuzzSupport.h"
#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "render/CModel.h"

namespace
{

// The types whose models take the state: one that walks (clips on every slot) and one with events.
const char* const s_apTypes[] = {"Walker", "Tree_LeafWillow"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    // A state saved in the middle of things: a looping walk, a fade, a weight, a second clip.
    for (const char* pszType : s_apTypes)
    {
        CModel* pModel = Fuzz::MakeSampleModel(pszType);
        pModel->PlayAnimation(65538, 0.3f, 1.5f, CModel::pfLOOP | CModel::pfFADE_OUT_ON_STOP);
        pModel->SetAnimationWeight(65538, 0.7f);
        pModel->PlayAnimation(65537, 0.0f, 1.0f, CModel::pfLOOP);
        pModel->FadeAnimationWeight(65537, 2.0f, 0.5f);
        pModel->Update(0.3f, 0.3f, nullptr);
        const std::string sPath = Fuzz::Folder() + "/seed.sav";
        {
            CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
            pModel->Save(file);
        }
        Fuzz::AddSeed((std::string("saved-") + pszType).c_str(), Fuzz::ReadFile(sPath));
        pModel->Destroy();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string sPath = Fuzz::WriteFile("input.sav", pData, nSize);
    for (const char* pszType : s_apTypes)
    {
        CModel* pModel = Fuzz::MakeSampleModel(pszType);
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        if (pModel->Load(file))
            for (int i = 0; i < 3; ++i)
                pModel->Update(0.05f, 0.05f, nullptr);
        pModel->Destroy();
    }
    return 0;
}
