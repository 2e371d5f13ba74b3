/*
 * Turns a component type code into a newly allocated settings object of the matching class, handed
 * back through the base pointer for the caller to own. A new type needs its own case here.
 */
#include "effects/FireComponentSettings.h"

#include "effects/CAirTrailSetting.h"
#include "effects/CDamageFXSetting.h"
#include "effects/CLightFXSetting.h"
#include "effects/CLightningSetting.h"
#include "effects/CObjectFXSetting.h"
#include "effects/CParticleSystemSetting.h"
#include "effects/CScorchedEarthSetting.h"
#include "effects/CSoundFXSetting.h"
#include "effects/CTerramorphFXSetting.h"

CFireComponentSetting* CreateFireComponentSetting(int nType)
{
    CFireComponentSetting* pSetting = nullptr;
    switch (nType)
    {
    case fctSYSTEM:
        pSetting = new CParticleSystemSetting;
        break;
    case fctLIGHTNING:
        pSetting = new CLightningSetting;
        break;
    case fctAIRTRAIL:
        pSetting = new CAirTrailSetting;
        break;
    case fctSOUND:
        pSetting = new CSoundFXSetting;
        break;
    case fctOBJECT:
        pSetting = new CObjectFXSetting;
        break;
    case fctSCORCHEDEARTH:
        pSetting = new CScorchedEarthSetting;
        break;
    case fctLIGHT:
        pSetting = new CLightFXSetting;
        break;
    case fctTERRAMORPH:
        pSetting = new CTerramorphFXSetting;
        break;
    case fctDAMAGE:
        pSetting = new CDamageFXSetting;
        break;
    default:
        // Leaves before the shared SetDefaults call, which would otherwise be made on a null
        // pointer.
        return nullptr;
    }
    // Called once for whichever class was chosen, so the cases above only allocate.
    pSetting->SetDefaults();
    return pSetting;
}
