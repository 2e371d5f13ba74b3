// The saved forms of effects: the effect library's section (first byte 0) and one fire's own record
// with its running effect and particles (any other first byte), read as a saved game's load reads
// them. A wrong marker, count or index fails the read; nothing may crash, hang or leak.

#include "FuzzSupport.h"
#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "effects/CFire.h"
#include "effects/CFireManager.h"
#include "effects/CFireSettings.h"
#include "render/SModelHit.h"
#include "world/CWorld.h"

#include <memory>
#include <string>

namespace
{
std::string SaveToBytes(bool (*pfnSave)(CBinaryFile&, void*), void* pContext, char cKind)
{
    const std::string sPath = Fuzz::Folder() + "/seed.bin";
    {
        CBinaryFile file;
        if (!file.Open(sPath.c_str(), CBinaryFile::OPEN_WRITE) || !pfnSave(file, pContext))
            return std::string();
    }
    return std::string(1, cKind) + Fuzz::ReadFile(sPath);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    CApp* pApp = Fuzz::Game();
    Fuzz::AddSeed("library", SaveToBytes([](CBinaryFile& file, void* p)
                                         { return static_cast<CFireSettings*>(p)->SaveLoad(file, true); },
                                         pApp->m_pFireSettings, '\0'));
    CFireManager* pManager = pApp->m_pWorld->m_pFireManager;
    for (const char* pszName :
         {"Fire\\CampFire.fir", "Fire\\Sparks.fir", "Test\\Prewarm.fir", "Test\\Explosion.fir",
          "Test\\TorchPole.fir", "Test\\HotGround.fir", "Fire\\Burning.fir"})
    {
        CFire* pFire = pManager->CreateFire(pApp->m_pFireSettings->GetIndex(pszName), 0, CVector3(60, 60, 10),
                                            CVector3(0, 0, 1), CVector3(1, 0, 0), nullptr, nullptr, nullptr,
                                            0.5f, 0.0f, -1.0f, 0, 0, "..\\Speech\\Test.wav");
        if (pFire == nullptr)
            continue;
        for (int i = 0; i < 10; ++i)
            pFire->Update(0.05f, 0.05f);
        // The burning effect is saved the way it sits on a unit: with a surface record.
        if (std::string(pszName) == "Fire\\Burning.fir")
        {
            pFire->m_pSurface = std::make_unique<SModelHit>();
            pFire->m_pSurface->m_fU = pFire->m_pSurface->m_fV = 0.25f;
        }
        Fuzz::AddSeed(pszName + 5,
                      SaveToBytes([](CBinaryFile& file, void* p)
                                  { return static_cast<CFire*>(p)->SaveLoadFireRecord(file, true); },
                                  pFire, '\1'));
        // The game lives on for the inputs: a fire left in its world would be reachable only through
        // the world's grid pages, which the leak checker does not scan.
        pFire->AddRef();
        pFire->Destroy();
        pFire->Release();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CApp* pApp = Fuzz::Game();
    if (nSize < 1)
        return 0;
    const std::string sPath = Fuzz::WriteFile("input.bin", pData + 1, nSize - 1);
    CBinaryFile file;
    if (!file.Open(sPath.c_str(), CBinaryFile::OPEN_READ))
        return 0;
    if (pData[0] == 0)
    {
        CFireSettings library;
        library.LoadList();
        library.SaveLoad(file, false);
        return 0;
    }
    (void)pApp;
    // The fire's own record: the thing's part before it has the saved-thing targets.
    CFire* pFire = new CFire;
    pFire->AddRef();
    pFire->SaveLoadFireRecord(file, false);
    pFire->FreeReferences();
    pFire->Release();
    return 0;
}
