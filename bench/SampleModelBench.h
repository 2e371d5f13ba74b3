#pragma once

// Instances of one sample mesh with a few of its clips, for the model benchmarks: an application
// with a model manager on the sample geometry pack made by the build (Data/Geometry.res beside the
// bench folder), the instances on a grid of owners, one pool block for all of them.

#include "app/CApp.h"
#include "platform/FileSystem.h"
#include "render/CModel.h"
#include "render/CModelManager.h"
#include "render/CModelOwner.h"
#include "render/CModelTemplate.h"
#include "render/SModelDescription.h"

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

class CSampleModelBench
{
public:
    // Animation ids are 1, 2, ... in the order of the clips.
    CSampleModelBench(const char* pszMesh, std::initializer_list<const char*> aClips, int nCount,
                      float fSpacing)
        : m_pApp(new CApp), m_aOwners(size_t(nCount))
    {
        m_pApp->m_pModelManager = new CModelManager;
        CModelManager* pManager = m_pApp->m_pModelManager;
        const std::string sData =
            (std::filesystem::path(Platform::GetExecutableFolder()).parent_path() / "Data").string();
        m_bReady = pManager->OpenGeometryPack((sData + "/Geometry.res").c_str(), "Data\\Geometry", nullptr);
        pManager->ReadBoundsFile((sData + "/Misc/Bounds.bin").c_str());

        m_Description.m_strName = pszMesh;
        SModelVariant& variant = m_Description.m_aVariants.emplace_back();
        variant.m_aMeshSets.emplace_back().m_aLevels.emplace_back().m_strMesh =
            (std::string("Data\\Geometry\\Models\\") + pszMesh + ".geo").c_str();
        uint32_t nId = 1;
        for (const char* pszClip : aClips)
        {
            SAnimationDescription& animation = variant.m_aAnimations.emplace_back();
            animation.m_nId = nId++;
            animation.m_strClip = (std::string("Data\\Geometry\\Models\\") + pszClip + ".anm").c_str();
        }

        // Grown once, as while a saved game loads, so that the pool is one block.
        pManager->SetInstanceAllocationStep(nCount);
        for (int i = 0; i < nCount && m_bReady; ++i)
        {
            m_aOwners[size_t(i)].m_vPosition =
                CVector3(float(i % 40) * fSpacing, float(i / 40) * fSpacing, 0.0f);
            CModel* pModel = pManager->CreateModel(&m_Description, &variant, &m_aOwners[size_t(i)]);
            if (pModel == nullptr)
            {
                m_bReady = false;
                break;
            }
            m_pTemplate = pModel->GetTemplate();
            m_anSlots.push_back(m_pTemplate->GetInstanceIndex(pModel));
            pModel->UpdateRootFromOwner();
        }
    }
    ~CSampleModelBench()
    {
        for (int nSlot : m_anSlots)
            m_pTemplate->GetInstance(nSlot)->Destroy();
        delete m_pApp; // deletes the manager
    }
    CSampleModelBench(const CSampleModelBench&) = delete;
    CSampleModelBench& operator=(const CSampleModelBench&) = delete;

    int GetCount() const { return int(m_anSlots.size()); }
    // The instance now: the pool may have moved it since it was last asked for.
    CModel* Get(int i) const { return m_pTemplate->GetInstance(m_anSlots[size_t(i)]); }
    const CVector3& GetPosition(int i) const { return m_aOwners[size_t(i)].m_vPosition; }

    bool m_bReady;

private:
    class COwner : public CModelOwner
    {
    public:
        void GetModelPlacement(CMatrix3& mRotation, CVector3& vPosition) const override
        {
            mRotation = CMatrix3();
            vPosition = m_vPosition;
        }
        CVector3 m_vPosition;
    };

    CApp* m_pApp;
    SModelDescription m_Description;
    std::vector<COwner> m_aOwners;
    CModelTemplate* m_pTemplate = nullptr;
    std::vector<int> m_anSlots;
};
