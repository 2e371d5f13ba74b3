// The test car's saved physics section (the body, the wheel count and four wheels with their dust
// references, the steering), read into the physics of a car in the sample area as the unit record
// reads it. A wrong marker, wheel count, reference or a value that is no number fails the read;
// nothing may crash, hang or leak.

#include "FuzzSupport.h"
#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "core/CMatrix3.h"
#include "units/CCarPhysics.h"
#include "units/CEntity.h"
#include "units/EntitySpawn.h"

#include <string>

namespace
{
CEntity* Car()
{
    static CEntity* s_pCar = nullptr;
    if (s_pCar == nullptr)
    {
        Fuzz::Game();
        s_pCar = SpawnEntityByName("Car", -1, CEntity::OnGround(CVector3(300.0f, 300.0f, 0.0f)), CMatrix3(),
                                   false, false, false, false, false);
    }
    return s_pCar;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    CApp* pApp = Fuzz::Game();
    CEntity* pCar = Car();
    if (pCar == nullptr || pCar->m_pPhysics == nullptr)
        return 0;
    // A car as if under way, set by hand: stepping it would leave dust effects in the world, which
    // the leak checker cannot see through the world's grid pages.
    CCarPhysics& physics = *pCar->m_pPhysics;
    physics.m_vVelocity = CVector3(8.0f, 1.0f, -0.5f);
    physics.m_vAngularVelocity = CVector3(0.1f, -0.2f, 0.3f);
    physics.m_fSteering = 0.4f;
    physics.m_bBraking = 1;
    for (int i = 0; i < physics.GetWheelCount(); ++i)
    {
        physics.GetWheel(i).m_fCompression = 0.85f;
        physics.GetWheel(i).m_afDeflection[1] = 0.01f * float(i);
    }
    const std::string sPath = Fuzz::Folder() + "/seed.bin";
    {
        CBinaryFile file;
        pApp->IndexSaveObjects();
        const bool bSaved =
            file.Open(sPath.c_str(), CBinaryFile::OPEN_WRITE) && pCar->m_pPhysics->SaveLoad(file, true);
        pApp->ClearSaveObjects();
        if (!bSaved)
            return 0;
    }
    Fuzz::AddSeed("driving", Fuzz::ReadFile(sPath));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CApp* pApp = Fuzz::Game();
    CEntity* pCar = Car();
    if (pCar == nullptr)
        return 0;
    const std::string sPath = Fuzz::WriteFile("input.bin", pData, nSize);
    CBinaryFile file;
    if (!file.Open(sPath.c_str(), CBinaryFile::OPEN_READ))
        return 0;
    CCarPhysics physics;
    physics.SetOwner(pCar);
    physics.SaveLoad(file, false);
    pApp->ClearSaveObjects();
    physics.FreeReferences();
    return 0;
}
