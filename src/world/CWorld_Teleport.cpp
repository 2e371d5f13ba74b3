/*
 * Turns a text into a camera view: the text is parsed into a place, a height it lacks is taken
 * from the terrain, and the host is told where to look from and at.
 */
#include "core/CConsole.h"
#include "landscape/CLandscape.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"
#include "world/TeleportText.h"

void CWorld::OnTeleportToPlace(void* pValue, void* pContext)
{
    CWorld* pWorld = static_cast<CWorld*>(pContext);
    // The value is the address of a text pointer, hence the double indirection.
    const char* pszText = pValue != nullptr ? *static_cast<char**>(pValue) : nullptr;
    STeleportPlace place = ParseTeleportText(pszText);
    if (place.m_bRefused)
    {
        // The camera would carry the value into every view matrix from here on.
        if (CConsole* pConsole = pWorld->m_pHost != nullptr ? pWorld->m_pHost->GetConsole() : nullptr)
            pConsole->Print("TeleportToPlace: numbers must be finite\n");
        return;
    }
    CVector3 vEye(place.m_afValues[0], place.m_afValues[1], place.m_afValues[2]);
    if (!place.HasHeight())
    {
        // Outside the map the ground answers -1.
        const float fGround = pWorld->m_pLandscape != nullptr ? pWorld->m_pLandscape->GetHeight(vEye) : -1.0f;
        // Ground at 12 puts the eye at 42; off the map it is at 29.
        vEye.z = fGround + 30.0f;
    }
    if (pWorld->m_pHost != nullptr)
        pWorld->m_pHost->CameraLookAt(vEye, vEye + place.GetDirection());
}
