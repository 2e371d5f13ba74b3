/*
 * Runs the landscape's own self-checks on request and reports each result through one shared
 * printing method. The world arrives as the context pointer, and a world without a landscape
 * reports failure.
 */
#include "core/CConsole.h"
#include "landscape/CLandscape.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"

void CWorld::PrintCheck(bool bPassed) const
{
    // Without a console the check has still run; only its result goes unreported.
    if (CConsole* pConsole = m_pHost->GetConsole())
        pConsole->Print(bPassed ? "Success.\n" : "Failure.\n");
}

void CWorld::OnCheckAABBs(void*, void* pContext)
{
    const CWorld* pWorld = static_cast<const CWorld*>(pContext);
    pWorld->PrintCheck(pWorld->m_pLandscape != nullptr && pWorld->m_pLandscape->CheckPyramid());
}

void CWorld::OnCheckVariance(void*, void* pContext)
{
    const CWorld* pWorld = static_cast<const CWorld*>(pContext);
    pWorld->PrintCheck(pWorld->m_pLandscape != nullptr && pWorld->m_pLandscape->CheckErrorMap());
}

void CWorld::OnCheckLightmap(void*, void* pContext)
{
    const CWorld* pWorld = static_cast<const CWorld*>(pContext);
    pWorld->PrintCheck(pWorld->m_pLandscape != nullptr && pWorld->m_pLandscape->CheckLightmap());
}
