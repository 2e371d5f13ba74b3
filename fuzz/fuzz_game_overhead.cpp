// The in-game interface's game part in a saved game: rising numbers, tinted and counted units and
// minimap marks, their references read through a table of three units and three effects. A wrong
// marker, count, reference or number fails the read; whatever the read took is let go of again,
// so every object ends with the one reference the target holds. Nothing may crash, hang or leak.

#include "FuzzSupport.h"
#include "core/CBinaryFile.h"
#include "effects/CFire.h"
#include "hud/CFlyingHits.h"
#include "hud/CGameOverhead.h"
#include "support/WorldLinksRelay.h"
#include "things/WorldLinks.h"
#include "units/CEntity.h"

#include <cstdlib>
#include <string>

namespace
{
// The objects live for the whole run (a plain array: nothing tears it down before the leak check).
constexpr int OBJECT_COUNT = 6;
CRefCounted* const* Objects()
{
    static CRefCounted* s_apObjects[OBJECT_COUNT] = {};
    if (s_apObjects[0] == nullptr)
        for (int i = 0; i < OBJECT_COUNT; ++i)
        {
            if (i < 3)
            {
                CEntity* pUnit = new CEntity;
                pUnit->m_vOrigin = CVector3(10.0f * static_cast<float>(i), 5.0f, 0.0f);
                s_apObjects[i] = pUnit;
            }
            else
                s_apObjects[i] = new CFire;
            s_apObjects[i]->AddRef();
        }
    return s_apObjects;
}

bool SaveLoadTableRef(CRefCounted*& pObject, CBinaryFile& file, bool bSave)
{
    CRefCounted* const* apObjects = Objects();
    int32_t nIndex = -1;
    if (bSave)
    {
        for (int i = 0; i < OBJECT_COUNT; ++i)
            if (apObjects[i] == pObject)
                nIndex = i;
        return file.SaveLoadInt(nIndex, true);
    }
    pObject = nullptr;
    if (!file.SaveLoadInt(nIndex, false) || nIndex < -1 || nIndex >= OBJECT_COUNT)
        return false;
    if (nIndex >= 0)
    {
        pObject = apObjects[nIndex];
        pObject->AddRef();
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    // References are places in the object table, for the whole run.
    struct STableRefs : CWorldLinksRelay
    {
        bool SaveLoadRef(CRefCounted*& pObject, CBinaryFile& file, bool bSave) override
        {
            return SaveLoadTableRef(pObject, file, bSave);
        }
    };
    static STableRefs s_Refs;
    CRefCounted* const* aObjects = Objects();
    CGameOverhead part;
    part.Init();
    part.GetFlyingHits()->AddHit(25, 10, static_cast<CEntity*>(aObjects[0]), 0xFF00FF00, false);
    part.GetFlyingHits()->AddHit(-12, 0, nullptr, 0xFFFF0000, false);
    part.GetFlyingHits()->Update(0.5f);
    part.m_vecTintedUnits.Add(static_cast<CEntity*>(aObjects[1]));
    part.m_vecTintedUnits.Add(static_cast<CEntity*>(aObjects[2]));
    part.m_vecCounterUnits.Add(static_cast<CEntity*>(aObjects[0]));
    for (int i = 3; i < 6; ++i)
        part.AdoptMark(static_cast<CFire*>(aObjects[i]));
    const std::string sPath = Fuzz::Folder() + "/seed.bin";
    {
        CBinaryFile file;
        if (!file.Open(sPath.c_str(), CBinaryFile::OPEN_WRITE) || !part.SaveLoad(file, true))
            std::abort();
    }
    part.FreeReferences();
    Fuzz::AddSeed("section", Fuzz::ReadFile(sPath));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string sPath = Fuzz::WriteFile("section.bin", pData, nSize);
    {
        CBinaryFile file;
        if (!file.Open(sPath.c_str(), CBinaryFile::OPEN_READ))
            return 0;
        CGameOverhead part;
        part.SaveLoad(file, false);
        // A loaded number ages out in bounded time whatever its age.
        if (part.GetFlyingHits() != nullptr)
        {
            part.GetFlyingHits()->Update(CFlyingHits::LIFE_TIME);
            if (part.GetFlyingHits()->GetCount() != 0)
                std::abort();
        }
        part.FreeReferences();
    }
    for (int i = 0; i < OBJECT_COUNT; ++i)
        if (Objects()[i]->m_nRefCount != 1)
            std::abort(); // a reference the read took was kept
    return 0;
}
