#pragma once

// A test bed for the runtimes of the ground and sky components (scorches, terrain changes,
// lightning): an effects folder with the test's files, the library, a fire and a torch bound to a
// definition, and a game clock the test moves. Runtimes are made by hand and given the torch, so
// the tests see each runtime's own steps.

#include "core/CBinaryFile.h"
#include "core/Random.h"
#include "effects/CFire.h"
#include "effects/CFireSettings.h"
#include "effects/CTorch.h"
#include "effects/EffectsFolder.h"
#include "support/WorldLinksRelay.h"
#include "things/WorldLinks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

class CGroundComponentBed : public ::testing::Test
{
protected:
    // Each file as (name below "Data/Fires/" with '/', text); the list names them in order.
    explicit CGroundComponentBed(const std::vector<std::pair<std::string, std::string>>& files)
    {
        std::vector<std::string> names = {"System\\Speech.fir"};
        m_Folder.WriteFire("System/Speech.fir", "FIRE SETTINGS\n");
        for (const auto& file : files)
        {
            std::string name = file.first;
            for (char& c : name)
                if (c == '/')
                    c = '\\';
            names.push_back(name);
            m_Folder.WriteFire(file.first, file.second);
        }
        m_Folder.WriteList(names);
        m_App.Library().LoadList();
        s_dNow = 100.0;
        SetRandomSeed(12345);
        m_Fire.m_fStrength = 0.0f;
        m_Fire.m_vPosition = CVector3(10.0f, 20.0f, 0.0f);
    }

    // Binds the torch to a definition without starting its components.
    void Bind(CTorch& torch, const char* pName, const CVector3& vPosition = CVector3(10.0f, 20.0f, 0.0f))
    {
        torch.m_pSetting = m_App.Library().GetSetting(m_App.Library().GetIndex(pName));
        ASSERT_NE(torch.m_pSetting, nullptr) << pName;
        torch.m_pFire = &m_Fire;
        torch.m_vPosition = vPosition;
        torch.m_vDirection = CVector3(0.0f, 0.0f, 1.0f);
        torch.m_vUp = CVector3(1.0f, 0.0f, 0.0f);
    }

    // Saves through the given call and answers the bytes written.
    template <typename F>
    static std::string SaveBytes(F&& save, const char* pPath = "Component.bin")
    {
        {
            CBinaryFile file(pPath, CBinaryFile::OPEN_WRITE);
            EXPECT_TRUE(save(file));
            EXPECT_TRUE(file.Close());
        }
        std::ifstream in(pPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void WriteBytes(const std::string& sBytes, const char* pPath = "Component.bin")
    {
        std::ofstream(pPath, std::ios::binary) << sBytes;
    }

    static inline double s_dNow = 0.0;
    CEffectsFolder m_Folder;
    CEffectsApp m_App;
    CFire m_Fire;

private:
    // The bed's clock at s_dNow, and saved references: only "none" (-1) in these tests, which spawn
    // no fires.
    struct SLinks : CWorldLinksRelay
    {
        void ReadClock(SWorldClock& clock) override
        {
            clock = SWorldClock{};
            clock.dGameTime = s_dNow;
            clock.dAppTime = s_dNow;
        }
        bool SaveLoadRef(CRefCounted*& pObject, CBinaryFile& file, bool bSave) override
        {
            int32_t nIndex = -1;
            if (bSave)
                return pObject == nullptr && file.SaveLoadInt(nIndex, true);
            pObject = nullptr;
            return file.SaveLoadInt(nIndex, false) && nIndex == -1;
        }
    } m_Links;
};
