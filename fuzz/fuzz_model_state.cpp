// The saved state of a model instance (its part of a saved game), loaded into the sample units'
// models and then animated, as a loaded game goes on.

#include "FuzzSupport.h"
#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "render/CModel.h"
#include "render/CModelManager.h"
#include "render/CModelOwner.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"

#include <cstdlib>

namespace
{

class CStillOwner : public CModelOwner
{
public:
    void GetModelPlacement(CMatrix3& mRotation, CVector3& vPosition) const override
    {
        mRotation = CMatrix3();
        vPosition = CVector3(10.0f, 20.0f, 0.0f);
    }
};

CStillOwner s_Owner;

// The types whose models take the state: one that walks (clips on every slot) and one with events.
const char* const s_apTypes[] = {"Walker", "Tree_LeafWillow"};

CModel* MakeModel(const char* pszType)
{
    CApp* pApp = Fuzz::AppWithModels();
    const SUnitDescription* pType = pApp->m_pUnitDescriptions->FindDescription(pszType);
    if (pType == nullptr || pType->m_Model.m_aVariants.empty())
        std::abort();
    CModel* pModel =
        pApp->m_pModelManager->CreateModel(&pType->m_Model, &pType->m_Model.m_aVariants[0], &s_Owner);
    if (pModel == nullptr)
        std::abort();
    return pModel;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    // A state saved in the middle of things: a looping walk, a fade, a weight, a second clip.
    for (const char* pszType : s_apTypes)
    {
        CModel* pModel = MakeModel(pszType);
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
        CModel* pModel = MakeModel(pszType);
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        if (pModel->Load(file))
            for (int i = 0; i < 3; ++i)
                pModel->Update(0.05f, 0.05f, nullptr);
        pModel->Destroy();
    }
    return 0;
}
