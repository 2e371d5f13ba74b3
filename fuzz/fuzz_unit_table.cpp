// The unit table ("UnitDescription.dat"): each unit's keys, its nested blocks (life, production,
// icons, labs, factories, projectiles, lairs, attachments) and its model descriptions (mesh sets,
// levels, tweening, animations, events, aiming windows), read against the sample geometry pack and
// followed by the sample upgrade table; then the passes after the AI tables (classes, links) with
// the sample AI tables, the look-ups by class, wall family and upgrade set, and every variant's
// model built and animated, as entities of those types would be.

#include "FuzzSupport.h"
#include "app/CApp.h"
#include "render/CModel.h"
#include "render/CModelManager.h"
#include "units/CAIDescriptionManager.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"

#include <cstdlib>

namespace
{

// Types and variants built per input: enough for every path, few enough to keep runs fast.
constexpr int MAX_TYPES = 8;
constexpr size_t MAX_VARIANTS = 4;

void BuildModels(CModelManager& models, const CUnitDescriptionManager& units)
{
    for (int i = 0; i < units.GetCount() && i < MAX_TYPES; ++i)
    {
        const SUnitDescription* pType = units.GetDescription(i);
        if (pType == nullptr)
            std::abort();
        (void)units.FindDescription(pType->m_strType.GetView());
        const SModelDescription& model = pType->m_Model;
        for (size_t v = 0; v < model.m_aVariants.size() && v < MAX_VARIANTS; ++v)
        {
            CModel* pModel = models.CreateModel(&model, &model.m_aVariants[v], nullptr);
            if (pModel == nullptr)
                continue;
            pModel->PlayAnimation(65537, 0.0f, 1.0f, CModel::pfLOOP);
            pModel->Update(0.1f, 0.1f, nullptr);
            pModel->Destroy();
        }
    }
}

// The look-ups that walk the whole table: classes (derived again), nations, wall families and
// upgrade sets.
void LookUp(const CUnitDescriptionManager& units, const CAIDescriptionManager& ai)
{
    for (int i = 0; i < units.GetCount(); ++i)
    {
        const SUnitDescription* pType = units.GetDescription(i);
        if (units.DeriveUnitClassOf(i, &ai) != pType->m_nUnitClass &&
            (pType->m_nUnitClass < ucWALLLIGHT || pType->m_nUnitClass > ucWALLTOWER))
            std::abort(); // the pass stored what the rules give
        (void)units.FindByClassAndNation(pType->m_nUnitClass, pType->m_nNational, true);
        (void)units.FindWallForGate(i, pType->m_bWallDiagonal != 0);
        if (const SUpgradeSet* pSet = units.GetUpgradeSet(i))
            for (const SUpgradeButton& button : pSet->m_aButtons)
                (void)pSet->FindUpgrade(button.m_nUpgrade);
    }
}

// The sample AI tables, read once.
const CAIDescriptionManager& SampleAI()
{
    static CAIDescriptionManager* s_pAI = nullptr;
    if (s_pAI == nullptr)
    {
        s_pAI = new CAIDescriptionManager;
        s_pAI->Load();
    }
    return *s_pAI;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CApp* pApp = Fuzz::App();
    const std::string sPath = Fuzz::WriteFile("UnitDescription.dat", pData, nSize);
    // A fresh model manager per input: its templates are keyed by type name and point into the
    // table they were built from, which lives for this input only. Meshes and clips unlink
    // themselves from the application's manager, so it is made the application's for the while.
    CModelManager* pModels = new CModelManager;
    pApp->m_pModelManager = pModels;
    if (!pModels->OpenGeometryPack("Data\\Geometry.res", "Data\\Geometry", nullptr))
        std::abort();
    {
        CUnitDescriptionManager units;
        units.SetReport(nullptr);
        if (units.LoadUnitDescriptions(sPath.c_str(), pModels, nullptr, "Data\\Misc\\UpgradeDescription.dat"))
        {
            units.AssignUnitClasses(&SampleAI());
            units.ResolveReferences(&SampleAI());
            LookUp(units, SampleAI());
            BuildModels(*pModels, units);
        }
        // The models go before the table they point into.
        delete pModels;
        pApp->m_pModelManager = nullptr;
    }
    return 0;
}
