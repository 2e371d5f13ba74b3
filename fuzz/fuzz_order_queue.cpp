// Orders as a host takes them from its clients and scripts: every 16 bytes of the input are one
// call of the order entries and queue operations (code, target, place, value, extra and append
// flag as they come) on a small scene of the running game: two knights, a worker, a ram and a
// tree. Then every order is cancelled and every unit abandoned: no reference the queues took may
// be left behind, and nothing may crash or hang whatever the codes and places say.

#include "FuzzSupport.h"
#include "app/CApp.h"
#include "unitai/CAICinematic.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"
#include "units/EntitySpawn.h"
#include "units/SNavPoint.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr size_t STEP_BYTES = 16;
constexpr size_t MAX_STEPS = 64;

struct SScene
{
    std::vector<CEntity*> m_apUnits; // each held by one reference of its own
};

CEntity* Make(const char* pszType, int nPlayer, float x, float y)
{
    CEntity* pUnit = SpawnEntityByName(pszType, nPlayer, CEntity::OnGround(CVector3(x, y, 0.0f)), CMatrix3(),
                                       false, false, true, false, false);
    if (pUnit == nullptr)
        std::abort(); // the sample types are missing
    pUnit->AddRef();
    return pUnit;
}

SScene& Scene()
{
    static SScene* s_pScene = nullptr;
    if (s_pScene == nullptr)
    {
        s_pScene = new SScene;
        s_pScene->m_apUnits = {Make("Aldor_Knight", 1, 80.0f, 50.0f), Make("Aldor_Knight", 2, 84.0f, 50.0f),
                               Make("Aldor_Worker", 1, 78.0f, 46.0f), Make("Aldor_Ram", 1, 76.0f, 56.0f),
                               Make("Tree_Pine", -1, 74.0f, 42.0f)};
    }
    return *s_pScene;
}

float ReadFloat(const uint8_t* p)
{
    int16_t nValue = 0;
    std::memcpy(&nValue, p, sizeof(nValue));
    return static_cast<float>(nValue) * 0.25f;
}

int32_t ReadInt(const uint8_t* p)
{
    int32_t nValue = 0;
    std::memcpy(&nValue, p, sizeof(nValue));
    return nValue;
}

// One step: [0] operation, [1] unit, [2] code, [3] target (0xFF none), [4..5] x, [6..7] y,
// [8..11] value, [12..15] extra; the operation's high bit is the append flag.
void RunStep(SScene& scene, const uint8_t* p)
{
    const size_t nUnits = scene.m_apUnits.size();
    CEntity* pUnit = scene.m_apUnits[p[1] % nUnits];
    CAICinematic* pAI = pUnit->GetAICinematic();
    if (pAI == nullptr)
        return;
    const bool bAppend = (p[0] & 0x80) != 0;
    const int nCode = static_cast<int8_t>(p[2]);
    CEntity* pTarget = p[3] == 0xFF ? nullptr : scene.m_apUnits[p[3] % nUnits];
    const SNavPoint place(ReadFloat(p + 4), ReadFloat(p + 6), 0.0f);
    const int32_t nValue = ReadInt(p + 8);
    const int32_t nExtra = ReadInt(p + 12);
    switch (p[0] & 0x7F)
    {
    case 0:
        pAI->SetNewBehavior(nCode, bAppend);
        break;
    case 1:
        pAI->SetNewBehaviorAtPoint(nCode, &place, nValue, bAppend, nExtra);
        break;
    case 2:
        pAI->SetNewBehaviorOnEntity(nCode, pTarget, bAppend, nValue, nExtra);
        break;
    case 3:
        pAI->CompleteBehaviour();
        break;
    case 4:
        pAI->PopOrder(nCode);
        break;
    case 5:
        pAI->CancelOrders();
        break;
    case 6:
        pAI->SetAggressive(1 + (p[2] & 1));
        break;
    case 7:
        pAI->Abandon();
        break;
    case 8:
        // A state the AI reaches by itself: sitting in a host, or walking through its door.
        pAI->m_tubBehaviour = nCode >= 0 && nCode <= tubLAST ? nCode : tubPATROL_STAY;
        pAI->m_Unit.m_StateMovingInHouse = p[3] % (mhLAST + 1);
        break;
    default:
        pAI->CheckOrder(nCode, pTarget, &place, nExtra, bAppend);
        break;
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::Game();
    Scene();
    const uint8_t aWalk[STEP_BYTES] = {1, 0, 18, 0xFF, 8, 1, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t aAttack[STEP_BYTES] = {2, 0, 19, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t aPatrol[2 * STEP_BYTES] = {1,    0, 26, 0xFF, 8, 1, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                             0x81, 0, 26, 0xFF, 8, 2, 210, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Fuzz::AddSeed("walk", aWalk, sizeof(aWalk));
    Fuzz::AddSeed("attack", aAttack, sizeof(aAttack));
    Fuzz::AddSeed("patrol", aPatrol, sizeof(aPatrol));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    SScene& scene = Scene();
    std::vector<int> aRefs;
    for (CEntity* pUnit : scene.m_apUnits)
        aRefs.push_back(pUnit->GetRefCount());
    for (size_t i = 0; i + STEP_BYTES <= nSize && i / STEP_BYTES < MAX_STEPS; i += STEP_BYTES)
        RunStep(scene, pData + i);
    // Back to a standing scene: no order, host, load or passenger holds a unit any more.
    for (CEntity* pUnit : scene.m_apUnits)
        if (CAICinematic* pAI = pUnit->GetAICinematic())
        {
            pAI->m_tubBehaviour = tubPATROL_STAY;
            pAI->m_Unit.m_StateMovingInHouse = mhFIRST;
            pAI->CancelOrders();
            pAI->m_aBehaviorPhase.Clear();
            pAI->m_aPassengers.RemoveAll();
            pAI->m_aPatrolPoints.RemoveAll();
            pAI->FreeReferences();
        }
    for (CEntity* pUnit : scene.m_apUnits)
        if (pUnit->m_pAIInfo != nullptr)
            pUnit->m_pAIInfo->FreeReferences();
    for (size_t i = 0; i < scene.m_apUnits.size(); ++i)
        if (scene.m_apUnits[i]->GetRefCount() != aRefs[i])
            std::abort(); // an order kept or lost a reference
    return 0;
}
