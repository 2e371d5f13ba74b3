// The game's small action map: the keys that are game actions, and what each does.

#include "control/CInput.h"

#include "control/ControlServices.h"
#include "platform/VirtualKeys.h"
#include "units/CCarPhysics.h"
#include "units/CEntity.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

namespace
{
CCarPhysics* FindDrivenVehicle()
{
    CWorld* pWorld = g_pWorld;
    CEntity* pCar = pWorld != nullptr ? dynamic_cast<CEntity*>(pWorld->FindTestCar()) : nullptr;
    return pCar != nullptr ? pCar->m_pPhysics : nullptr;
}
} // namespace

CInput::EInputAction CInput::GetKeyAction(uint32_t nVirtualKey)
{
    switch (nVirtualKey)
    {
    case Platform::VK_LEFT:
        return iaGAME_LEFT;
    case Platform::VK_RIGHT:
        return iaGAME_RIGHT;
    case Platform::VK_UP:
        return iaGAME_UP;
    case Platform::VK_DOWN:
        return iaGAME_DOWN;
    case Platform::VK_RETURN:
        return iaPUT_BACK_ON_GROUND;
    default:
        return iaNONE;
    }
}

int32_t CInput::GetMessageBoxKey(uint32_t nVirtualKey)
{
    switch (nVirtualKey)
    {
    case Platform::VK_RETURN:
        return mbkACCEPT;
    case Platform::VK_SPACE:
        return mbkOK;
    case Platform::VK_ESCAPE:
        return mbkCANCEL;
    default:
        return -1;
    }
}

bool CInput::DispatchAction(EInputAction nAction, bool bPressed)
{
    if (nAction == iaNONE)
        return false;
    CCarPhysics* pCar = FindDrivenVehicle();
    if (pCar == nullptr)
        return false;
    switch (nAction)
    {
    case iaGAME_LEFT:
        pCar->SetSteerLeft(bPressed);
        return true;
    case iaGAME_RIGHT:
        pCar->SetSteerRight(bPressed);
        return true;
    case iaGAME_UP:
        pCar->SetForward(bPressed);
        return true;
    case iaGAME_DOWN:
        pCar->SetBackward(bPressed);
        return true;
    case iaPUT_BACK_ON_GROUND:
        if (bPressed)
            pCar->PutBackOnGround();
        return true;
    default:
        return false;
    }
}
