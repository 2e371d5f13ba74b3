// A turret's saved record, read into a fresh turret of a sample knight against a small scene (the
// knight, an enemy, a worker and a running effect, listed as a saved game lists them), then used:
// dead things purged, its weapon, ammunition and gunner queries asked, its attack ended, saved
// again and let go. A refused record must leave the turret empty, and every object of the scene
// must end with exactly the references it started with.

#include "FuzzSupport.h"
#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "core/CTreeMap.h"
#include "effects/CFire.h"
#include "effects/CFireManager.h"
#include "effects/CFireSettings.h"
#include "things/CThingRegistry.h"
#include "unitai/CAICinematic.h"
#include "unitai/CAITurret.h"
#include "units/CEntity.h"
#include "units/EntitySpawn.h"
#include "world/CWorld.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

struct SScene
{
    CEntity* m_pKnight = nullptr;
    std::vector<CRefCounted*> m_apObjects; // each held by one reference of the scene's own
};

CEntity* Make(const char* pszType, int nPlayer, float x, float y)
{
    CEntity* pUnit = SpawnEntityByName(pszType, nPlayer, CEntity::OnGround(CVector3(x, y, 0.0f)), CMatrix3(),
                                       false, false, true, false, false);
    if (pUnit == nullptr || pUnit->GetAICinematic() == nullptr)
        std::abort(); // the sample types are missing
    pUnit->AddRef();
    return pUnit;
}

SScene& Scene()
{
    static SScene* s_pScene = nullptr;
    if (s_pScene != nullptr)
        return *s_pScene;
    CApp* pApp = Fuzz::Game();
    s_pScene = new SScene;
    s_pScene->m_pKnight = Make("Aldor_Knight", 1, 80.0f, 50.0f);
    s_pScene->m_apObjects = {s_pScene->m_pKnight, Make("Aldor_Knight", 2, 84.0f, 50.0f),
                             Make("Aldor_Worker", 1, 78.0f, 46.0f)};
    CFire* pFire = pApp->m_pWorld->m_pFireManager->CreateFire(
        pApp->m_pFireSettings->GetIndex("Fire\\Sparks.fir"), pApp->m_pThingRegistry->NewId(),
        CVector3(80.0f, 52.0f, 1.0f), CVector3(0, 0, 1), CVector3(1, 0, 0), nullptr, nullptr, nullptr, 0.5f,
        0.0f, -1.0f, 0, 0, nullptr);
    if (pFire != nullptr)
    {
        pFire->AddRef();
        s_pScene->m_apObjects.push_back(pFire);
    }
    // The knight's weapon entities are saved objects too.
    if (s_pScene->m_pKnight->GetAICinematic()->GetTurretCount() > 0)
    {
        const CAITurret& turret = *s_pScene->m_pKnight->GetAICinematic()->GetTurret(0);
        for (int i = 0; i < turret.GetSlotCount(); ++i)
            if (CEntity* pWeapon = turret.GetSlot(i).m_pWeaponEntity)
            {
                pWeapon->AddRef();
                s_pScene->m_apObjects.push_back(pWeapon);
            }
    }
    pApp->m_SaveObjects.RemoveAll();
    for (CRefCounted* pObject : s_pScene->m_apObjects)
        pApp->m_SaveObjects.Add(pObject);
    pApp->IndexSaveObjects();
    return *s_pScene;
}

bool SaveTurret(CAITurret& turret, const std::string& sPath)
{
    CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
    const bool bSaved = turret.SaveLoad(file, true);
    file.Close();
    return bSaved;
}

std::string MakeSeed()
{
    SScene& scene = Scene();
    CAITurret turret(scene.m_pKnight->GetAICinematic());
    turret.Init(0);
    turret.AddGunner(static_cast<CEntity*>(scene.m_apObjects[2]));
    turret.m_pTarget = static_cast<CEntity*>(scene.m_apObjects[1]);
    turret.m_pTarget->AddRef();
    turret.m_nCurrentSlot = 0;
    turret.m_nSlotInHand = 0;
    turret.m_bFireInProcess = 1;
    if (scene.m_apObjects.size() > 3)
    {
        CFire* pFire = static_cast<CFire*>(scene.m_apObjects[3]);
        pFire->AddRef();
        turret.m_aFires.Add(pFire);
        turret.m_fStreamTime = 0.5f;
    }
    const std::string sPath = Fuzz::Folder() + "/seed_turret.bin";
    SaveTurret(turret, sPath);
    turret.FreeReferences();
    return Fuzz::ReadFile(sPath);
}

void Use(CAITurret& turret)
{
    turret.PurgeDead();
    float fMin = 0.0f, fMax = 0.0f, fBonus = 0.0f;
    turret.GetFireDistances(fMin, fMax);
    turret.GetMainWeaponFigures(fMin, fMax, fBonus);
    for (int i = -1; i <= turret.GetSlotCount(); ++i)
    {
        turret.GetMaxDamage(i);
        turret.IsRangedWeapon(i);
        turret.GetSlotDistances(i, fMin, fMax);
    }
    const int nForce = turret.GetSlotCount() > 0 ? turret.GetSlot(0).m_Info.m_nWeapon : -1;
    turret.AddAmmo(nForce, 3);
    CTreeMap<int32_t, int32_t> store(4);
    turret.CreditAmmunition(store);
    turret.GetGunnerPlayer();
    turret.GetCrewLevelBonus();
    turret.CanMoveNow();
    turret.CanUseWeaponNow();
    turret.CanHealNow();
    turret.HasLoadedAmmo();
    turret.IsMainWeaponRanged();
    turret.ResetAttack();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::AddSeed("turret", MakeSeed());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    SScene& scene = Scene();
    std::vector<int32_t> anCounts;
    for (CRefCounted* pObject : scene.m_apObjects)
        anCounts.push_back(pObject->GetRefCount());
    const std::string sPath = Fuzz::WriteFile("input_turret.bin", pData, nSize);
    {
        CAITurret turret(scene.m_pKnight->GetAICinematic());
        bool bLoaded = false;
        {
            CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
            bLoaded = turret.SaveLoad(file, false);
        }
        if (!bLoaded && (turret.GetSlotCount() != 0 || turret.GetGunnerPlaceCount() != 0 ||
                         turret.m_aFires.GetSize() != 0 || turret.m_pTarget != nullptr))
            std::abort(); // a refused record must leave the turret empty
        Use(turret);
        if (bLoaded)
            SaveTurret(turret, Fuzz::Folder() + "/output_turret.bin");
        // The scene's weapon entities are not this turret's to destroy.
        turret.FreeReferences();
    }
    for (size_t i = 0; i < scene.m_apObjects.size(); ++i)
        if (scene.m_apObjects[i]->GetRefCount() != anCounts[i])
            std::abort(); // a reference the load took was not let go
    return 0;
}
