// What the world's debug and cheat commands reach in the application: the cursor's pick, the
// camera, the units' life and experience, the unit table and the computer players' root.

#include "app/AppServices.h"
#include "app/CApp.h"
#include "app/CAppWorldHost.h"
#include "control/CCamera.h"
#include "net/LocalPlayer.h"
#include "platform/Window.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "render/CModel.h"
#include "render/D3DWrapper.h"
#include "units/CCarPhysics.h"
#include "units/CEntity.h"
#include "units/CSoul.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"
#include "world/CWorld.h"

namespace
{

CEntity* AsEntity(CThing* pThing)
{
    return pThing != nullptr && pThing->HasClassBits(cbENTITY) ? static_cast<CEntity*>(pThing) : nullptr;
}

const CUnitDescriptionManager* Descriptions()
{
    return g_pApp != nullptr ? g_pApp->m_pUnitDescriptions : nullptr;
}

// Confirms an entity's box hit with the segment test of its current model (the coarsest level).
bool HitEntityModel(CThing* pThing, const CVector3& vFrom, const CVector3& vTo, float& t, CVector3& vHit,
                    int& nPart)
{
    CEntity* pEntity = AsEntity(pThing);
    CModel* pModel = pEntity != nullptr ? pEntity->GetCurrentModel() : nullptr;
    if (pModel == nullptr)
        return false;
    float fFraction = 2.0f;
    CVector3 vNormal;
    if (!pModel->IntersectSegment(vFrom, vTo, 0, &fFraction, &vNormal, nullptr))
        return false;
    t = fFraction;
    vHit = vNormal;
    nPart = -1;
    return true;
}

// How far the cursor's ray reaches.
constexpr float PICK_DISTANCE = 1000.0f;

// A player's general for a console or unit command: made when the player has none yet, as its
// first unit would make it. None on a network client, where generals do not exist.
CAIGeneral* GeneralFor(CAIRivalManager* pManager, int nPlayer)
{
    if (pManager == nullptr || CEntity::IsNetClient())
        return nullptr;
    return pManager->GetOrCreateGeneral(nPlayer, 0);
}
} // namespace

bool CAppWorldHost::PickAtCursor(bool bGroundOnly, CVector3& vPoint, CThing*& pThing)
{
    pThing = nullptr;
    if (g_pApp == nullptr || g_pApp->m_pWindow == nullptr || g_pApp->m_pD3DWrapper == nullptr ||
        g_pApp->m_pWorld == nullptr || g_pApp->m_pWorld->m_pThingGrid == nullptr)
        return false;
    int nX = 0, nY = 0;
    SWorldView view;
    if (!GetGamePointerPos(nX, nY) || !GetView(view))
        return false;
    CVector3 vDirection = g_pApp->m_pD3DWrapper->ScreenToWorldDir(float(nX), float(nY));
    const float fLength = vDirection.Length();
    if (!(fLength > 0.0f))
        return false;
    vDirection = vDirection * (PICK_DISTANCE / fLength);
    const CVector3 vFrom = view.m_vCameraPos;
    const CVector3 vTo = vFrom + vDirection;
    const uint32_t dwFlags = RAY_LANDSCAPE | (bGroundOnly ? 0u : RAY_THINGS | RAY_CONFIRM);
    float t = 2.0f;
    if (!g_pApp->m_pWorld->m_pThingGrid->RayCast(vFrom, vTo, dwFlags, nullptr, &t, nullptr, &pThing,
                                                 HitEntityModel))
        return false;
    vPoint = vFrom + vDirection * t;
    return true;
}

void CAppWorldHost::FollowWithCamera(CThing* pThing)
{
    if (g_pApp != nullptr && g_pApp->m_pCamera != nullptr)
        g_pApp->m_pCamera->BindToThing(pThing, true);
}

const char* CAppWorldHost::GetEntityTypeName(CThing* pThing)
{
    const CEntity* pEntity = AsEntity(pThing);
    const SUnitDescription* pDescription = pEntity != nullptr ? pEntity->GetDescription() : nullptr;
    return pDescription != nullptr ? pDescription->m_strType.GetString() : nullptr;
}

uint32_t CAppWorldHost::GetEntityId(CThing* pThing)
{
    const CEntity* pEntity = AsEntity(pThing);
    return pEntity != nullptr ? pEntity->m_dwId : 0;
}

bool CAppWorldHost::GetHitPoints(CThing* pThing, float& fCurrent, float& fMaximum)
{
    // Only a unit with a life (its soul, or a client's health mirror) has hit points.
    const CEntity* pEntity = AsEntity(pThing);
    if (pEntity == nullptr || (pEntity->m_pSoul == nullptr && pEntity->FindClientHealth() == nullptr))
        return false;
    fCurrent = pEntity->GetHP();
    fMaximum = pEntity->GetMaxHP();
    return true;
}

void CAppWorldHost::DamageThing(CThing* pThing, float fAmount, const CVector3& vPoint)
{
    if (CEntity* pEntity = AsEntity(pThing))
        pEntity->Damage(nullptr, 0, fAmount, &vPoint, -1, 0, &vPoint, nullptr, true);
}

void CAppWorldHost::HealThing(CThing* pThing, float fAmount)
{
    if (CEntity* pEntity = AsEntity(pThing))
        pEntity->Heal(fAmount, true);
}

void CAppWorldHost::KillThing(CThing* pThing, const CVector3&)
{
    // Past the armour: a blow of the hit points and three tenths more would leave an armoured
    // unit standing.
    CEntity* pEntity = AsEntity(pThing);
    if (pEntity != nullptr && pEntity->m_pSoul != nullptr && !CEntity::IsNetClient())
        pEntity->m_pSoul->Damage(nullptr, pEntity->GetHP() + 0.3f * pEntity->GetMaxHP(), true);
}

void CAppWorldHost::AddExperience(CThing* pThing, int nAmount)
{
    if (CEntity* pEntity = AsEntity(pThing))
        pEntity->AddExperience(float(nAmount));
}

void CAppWorldHost::PutVehicleOnGround(CThing* pThing)
{
    // Only a unit with vehicle physics knows how to be put back on its wheels.
    CEntity* pEntity = AsEntity(pThing);
    if (pEntity != nullptr && pEntity->m_pPhysics != nullptr)
        pEntity->m_pPhysics->PutBackOnGround();
}

PFNRayHitTest CAppWorldHost::GetModelHitTest()
{
    return HitEntityModel;
}

int CAppWorldHost::GetTypeCount()
{
    return Descriptions() != nullptr ? Descriptions()->GetCount() : 0;
}

const char* CAppWorldHost::GetTypeAIName(int nType)
{
    const SUnitDescription* pDescription =
        Descriptions() != nullptr ? Descriptions()->GetDescription(nType) : nullptr;
    return pDescription != nullptr ? pDescription->m_strAI.GetString() : nullptr;
}

int CAppWorldHost::GetLocalPlayer()
{
    return ::GetNetworkLocalPlayer();
}

int CAppWorldHost::GetTypeIndex(const char* pszName)
{
    return Descriptions() != nullptr && pszName != nullptr ? Descriptions()->GetIndexByName(pszName) : -1;
}

CThing* CAppWorldHost::CreatePlayerUnit(CAIRivalManager* pManager, const char* pszType,
                                        const CVector3& vPosition, const CMatrix3& mOrientation, int nPlayer)
{
    // The test places lie at height 0: the unit is made on the ground below.
    if (pManager == nullptr || nPlayer < 0 || GeneralFor(pManager, nPlayer) == nullptr)
        return nullptr;
    return pManager->CreateUnit(pszType, CEntity::OnGround(vPosition), mOrientation, nPlayer);
}

void CAppWorldHost::AddCrew(CAIRivalManager* pManager, CThing* pEntity, int nPlayer)
{
    if (pManager != nullptr)
        pManager->AddCrew(AsEntity(pEntity), nPlayer);
}

bool CAppWorldHost::AddResource(CAIRivalManager* pManager, int nPlayer, int nKind, int nAmount,
                                bool bGathered)
{
    CAIGeneral* pGeneral = GeneralFor(pManager, nPlayer);
    if (pGeneral == nullptr)
        return false;
    pGeneral->AddResource(nKind, nAmount, bGathered);
    return true;
}

bool CAppWorldHost::TakeResource(CAIRivalManager* pManager, int nPlayer, int nKind, int nAmount)
{
    CAIGeneral* pGeneral = GeneralFor(pManager, nPlayer);
    if (pGeneral == nullptr)
        return false;
    pGeneral->TakeResource(nKind, nAmount);
    return true;
}

bool CAppWorldHost::ReturnResourcesFromBuilding(CAIRivalManager* pManager, int nPlayer, CThing* pBuilding)
{
    CAIGeneral* pGeneral = GeneralFor(pManager, nPlayer);
    if (pGeneral == nullptr)
        return false;
    if (pBuilding != nullptr && pBuilding->HasClassBits(cbENTITY))
        pGeneral->ReturnResourcesFromBuilding(static_cast<CEntity*>(pBuilding));
    return true;
}
