/*
 * Keeps a torch's non-particle components as linked lists of runtimes, one list per component
 * type, and carries out each operation on them: start, update, draw, stop, release, delete and
 * save. The walking methods go through the lists and pass each runtime with its list number to a
 * dispatcher, whose switch casts it to its own class. The list number is therefore the only record
 * of a runtime's type, and a runtime linked into the wrong list would be called as the wrong
 * class. Update, draw and stop also point g_pCurrentFireComponent at the runtime's setting before
 * each call and clear it at the end. The torch owns the runtimes until it deletes them, except
 * sounds, which it only detaches.
 */
#include "effects/CTorch.h"

#include "core/CBinaryFile.h"
#include "core/SBoundingBox.h"
#include "effects/CAirTrail.h"
#include "effects/CDamageFX.h"
#include "effects/CFireComponentRuntime.h"
#include "effects/CFireComponentSetting.h"
#include "effects/CFireManager.h"
#include "effects/CFireSetting.h"
#include "effects/CLightFX.h"
#include "effects/CLightning.h"
#include "effects/CObjectFX.h"
#include "effects/CScorchedEarth.h"
#include "effects/CSoundFX.h"
#include "effects/CTerramorphFX.h"
#include "effects/FireVertex.h"
#include "effects/ParticleServices.h"
#include "platform/d3d9/D3D9.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"

#include <cstdint>

// Every operation on the runtime lists is one switch over the list with one case per component
// type, so each type is called through its own class and adding a type touches each switch once.

namespace
{
// The order in which Stop tells the lists: the trails first, lightning last.
constexpr int STOP_ORDER[CTorch::rlCOUNT] = {
    CTorch::rlAIRTRAIL, CTorch::rlSOUND,      CTorch::rlOBJECT, CTorch::rlSCORCHEDEARTH,
    CTorch::rlLIGHT,    CTorch::rlTERRAMORPH, CTorch::rlDAMAGE, CTorch::rlLIGHTNING};
} // namespace

// The result doubles as an index into m_apRuntimes, so callers must deal with -1 first. In
// StartRuntime it falls to the default case, and in IsRuntimeComponent it equals no real list
// number.
int CTorch::GetRuntimeList(int nType)
{
    switch (nType)
    {
    case fctLIGHTNING:
        return rlLIGHTNING;
    case fctAIRTRAIL:
        return rlAIRTRAIL;
    case fctSOUND:
        return rlSOUND;
    case fctOBJECT:
        return rlOBJECT;
    case fctSCORCHEDEARTH:
        return rlSCORCHEDEARTH;
    case fctLIGHT:
        return rlLIGHT;
    case fctTERRAMORPH:
        return rlTERRAMORPH;
    case fctDAMAGE:
        return rlDAMAGE;
    default:
        return -1;
    }
}

// The new runtime's pointer is not kept here: being linked into the list by its Start is what
// hands it to the torch. As each goes in at the head, lightning components 1 and 4 end up in the
// order 4, 1.
void CTorch::StartRuntime(int nComponent)
{
    // A runtime's Start links it at the head of its list.
    switch (GetRuntimeList(m_pSetting->GetComponent(nComponent)->GetType()))
    {
    // Lightning is the one type given the torch's position, so that position must be set before
    // the components are started.
    case rlLIGHTNING:
        (new CLightning(this))->Start(nComponent, m_vPosition);
        break;
    case rlAIRTRAIL:
        (new CAirTrail(this))->Start(nComponent);
        break;
    case rlSOUND:
        (new CSoundFX(this))->Start(nComponent);
        break;
    case rlOBJECT:
        (new CObjectFX(this))->Start(nComponent);
        break;
    case rlSCORCHEDEARTH:
        (new CScorchedEarth(this))->Start(nComponent);
        break;
    case rlLIGHT:
        (new CLightFX(this))->Start(nComponent);
        break;
    case rlTERRAMORPH:
        (new CTerramorphFX(this))->Start(nComponent);
        break;
    case rlDAMAGE:
        (new CDamageFX(this))->Start(nComponent);
        break;
    // Codes without a list create nothing; the torch then simply has no runtime for that
    // component.
    default:
        break;
    }
}

// The runtime is neither started nor linked, and its component number is not known yet. The caller
// links it into the same list nList and then reads its record, which supplies the number.
CFireComponentRuntime* CTorch::NewRuntime(int nList)
{
    switch (nList)
    {
    case rlLIGHTNING:
        return new CLightning(this);
    case rlAIRTRAIL:
        return new CAirTrail(this);
    case rlSOUND:
        return new CSoundFX(this);
    case rlOBJECT:
        return new CObjectFX(this);
    case rlSCORCHEDEARTH:
        return new CScorchedEarth(this);
    case rlLIGHT:
        return new CLightFX(this);
    case rlTERRAMORPH:
        return new CTerramorphFX(this);
    case rlDAMAGE:
        return new CDamageFX(this);
    default:
        break;
    }
    return nullptr;
}

// Lightning, trails, ground marks and lights answer whether they go on. After a false answer the
// runtime may already be deleted, so its box is read only after a true one, and Update has to stay
// the first operand of the test.
void CTorch::UpdateRuntime(int nList, CFireComponentRuntime* pRuntime, float fDt, SBoundingBox* pBox)
{
    static_cast<void>(pRuntime);
    static_cast<void>(fDt);
    static_cast<void>(pBox);
    switch (nList)
    {
    case rlLIGHTNING:
    {
        auto* pLightning = static_cast<CLightning*>(pRuntime);
        if (pLightning->Update() && pBox != nullptr)
            pBox->Merge(pLightning->GetBox());
        break;
    }
    case rlAIRTRAIL:
    {
        CAirTrail* pTrail = static_cast<CAirTrail*>(pRuntime);
        if (pTrail->Update() && pBox != nullptr)
            pBox->Merge(pTrail->m_Box);
        break;
    }
    case rlSOUND:
        // Sounds play by themselves; being listed keeps the effect alive.
        break;
    // Objects, terrain morphs and damages add nothing to the box, so their Update gives no answer
    // that is used here.
    case rlOBJECT:
        static_cast<CObjectFX*>(pRuntime)->Update();
        break;
    case rlSCORCHEDEARTH:
    {
        auto* pScorch = static_cast<CScorchedEarth*>(pRuntime);
        if (pScorch->Update() && pBox != nullptr)
            pBox->Merge(pScorch->GetBox());
        break;
    }
    case rlLIGHT:
    {
        CLightFX* pLight = static_cast<CLightFX*>(pRuntime);
        // The light is the only runtime handed the time step; the others are updated without one.
        if (pLight->Update(fDt) && pBox != nullptr)
            pBox->Merge(pLight->m_Box);
        break;
    }
    case rlTERRAMORPH:
        static_cast<CTerramorphFX*>(pRuntime)->Update();
        break;
    case rlDAMAGE:
        static_cast<CDamageFX*>(pRuntime)->Update();
        break;
    default:
        break;
    }
}

// Needs a definition, because each runtime's setting is looked up in it; Update skips the call
// without one.
void CTorch::UpdateRuntimes(float fDt, SBoundingBox* pBox, bool abListed[rlCOUNT])
{
    for (int nList = 0; nList < rlCOUNT; ++nList)
    {
        // Noted before the list is updated, so a runtime that ends during this pass still keeps
        // the effect alive for this update. The effect can report itself dead at the next one,
        // when the list is found empty.
        abListed[nList] = m_apRuntimes[nList] != nullptr;
        // The next link is taken first: an update may end and delete its own runtime.
        for (CFireComponentRuntime *pRuntime = m_apRuntimes[nList], *pNext = nullptr; pRuntime != nullptr;
             pRuntime = pNext)
        {
            pNext = pRuntime->m_pNext;
            // Set again for each runtime, since the update before it may have changed the pointer
            // and each runtime has its own component.
            g_pCurrentFireComponent = m_pSetting->GetComponent(pRuntime->m_nComponent);
            UpdateRuntime(nList, pRuntime, fDt, pBox);
        }
    }
    g_pCurrentFireComponent = nullptr;
}

void CTorch::RenderScorches()
{
    CFireManager* pManager = ParticleServices::FireManager();
    D3DWrapper* pWrapper = g_pD3DWrapper;
    // Leaves before any device state is changed, so a torch without ground marks costs no state
    // switches.
    if (m_apRuntimes[rlSCORCHEDEARTH] == nullptr || pManager == nullptr || pWrapper == nullptr ||
        pWrapper->m_pDevice == nullptr)
        return;
    IDirect3DDevice9* pDevice = pWrapper->m_pDevice;
    // The states below are put back to fixed values, not to values read beforehand. The
    // surrounding effect pass must therefore run with culling off and with texture wrapping on
    // stage 0.
    pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    pDevice->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    pDevice->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    RenderRuntimes(rlSCORCHEDEARTH);
    // Done after the marks are drawn, so that the blending they used does not carry over to the
    // particles that Render draws next.
    pManager->ResetBlending();
    pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    pDevice->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    pDevice->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
}

// Lists are drawn from head to tail. An empty list returns at once and leaves the device and the
// current component as they were.
void CTorch::RenderRuntimes(int nList)
{
    if (m_apRuntimes[nList] == nullptr || m_pSetting == nullptr)
        return;
    switch (nList)
    {
    case rlLIGHTNING:
        for (CFireComponentRuntime* p = m_apRuntimes[nList]; p != nullptr; p = p->m_pNext)
        {
            g_pCurrentFireComponent = m_pSetting->GetComponent(p->m_nComponent);
            static_cast<CLightning*>(p)->Render();
        }
        break;
    case rlAIRTRAIL:
    {
        // Every trail writes the one trail buffer from its start and draws it at once.
        CFireManager* pManager = ParticleServices::FireManager();
        D3DWrapper* pWrapper = g_pD3DWrapper;
        // Leaves the switch and not the method, so the current component is still cleared at the
        // end.
        if (pManager == nullptr || pManager->m_pTrailVB == nullptr || pWrapper == nullptr ||
            pWrapper->m_pDevice == nullptr)
            break;
        // The buffer and vertex format are bound once for all trails, so a trail's Render must not
        // leave another stream or format bound for the next one. The null shader selects the
        // fixed-function pipeline, which reads vertices by the FVF code.
        pWrapper->m_pDevice->SetStreamSource(0, pManager->m_pTrailVB, 0, sizeof(SFireVertex));
        pWrapper->m_pDevice->SetVertexShader(nullptr);
        pWrapper->m_pDevice->SetFVF(FIRE_VERTEX_FVF);
        for (CFireComponentRuntime* pRuntime = m_apRuntimes[nList]; pRuntime != nullptr;
             pRuntime = pRuntime->m_pNext)
        {
            g_pCurrentFireComponent = m_pSetting->GetComponent(pRuntime->m_nComponent);
            // Each trail may ask for its own blending, so it is set inside the loop and reset only
            // once after the last trail.
            pManager->SetBlending(g_pCurrentFireComponent->m_dwBlending);
            static_cast<CAirTrail*>(pRuntime)->Render();
        }
        pManager->ResetBlending();
        break;
    }
    case rlSCORCHEDEARTH:
        for (CFireComponentRuntime* p = m_apRuntimes[nList]; p != nullptr; p = p->m_pNext)
        {
            g_pCurrentFireComponent = m_pSetting->GetComponent(p->m_nComponent);
            static_cast<CScorchedEarth*>(p)->Render();
        }
        break;
    // The device state is left alone here, so a light's Render starts with whatever the lists
    // drawn before it have left.
    case rlLIGHT:
        for (CFireComponentRuntime* pRuntime = m_apRuntimes[nList]; pRuntime != nullptr;
             pRuntime = pRuntime->m_pNext)
        {
            g_pCurrentFireComponent = m_pSetting->GetComponent(pRuntime->m_nComponent);
            static_cast<CLightFX*>(pRuntime)->Render();
        }
        break;
    default:
        // Sounds, objects, terrain morphs and damages draw nothing.
        break;
    }
    g_pCurrentFireComponent = nullptr;
}

// Stopping asks a runtime to end; it does not take it off its list. Ground marks and terrain
// morphs ignore the request, so an effect with one of them stays alive after Stop until it ends by
// its own time.
void CTorch::StopRuntime(int nList, CFireComponentRuntime* pRuntime)
{
    static_cast<void>(pRuntime);
    switch (nList)
    {
    case rlLIGHTNING:
        static_cast<CLightning*>(pRuntime)->Stop();
        break;
    case rlAIRTRAIL:
        static_cast<CAirTrail*>(pRuntime)->Stop();
        break;
    case rlSOUND:
        // A sound is released where the other types are stopped.
        static_cast<CSoundFX*>(pRuntime)->Release();
        break;
    case rlOBJECT:
        static_cast<CObjectFX*>(pRuntime)->Stop();
        break;
    case rlSCORCHEDEARTH:
        // A ground mark fades by its own time whether the effect stops or not.
        break;
    case rlLIGHT:
        static_cast<CLightFX*>(pRuntime)->Stop();
        break;
    case rlTERRAMORPH:
        // A started morph runs its sequence to the end.
        break;
    case rlDAMAGE:
        static_cast<CDamageFX*>(pRuntime)->Stop();
        break;
    default:
        break;
    }
}

// Needs a definition, which Stop checks before calling.
void CTorch::StopRuntimes()
{
    // The next link is read after the runtime has been told to stop, unlike in UpdateRuntimes. A
    // runtime's stop must therefore leave it alive and linked; removal is left to a later update
    // or to DeleteRuntimes.
    for (const int nList : STOP_ORDER)
        for (CFireComponentRuntime* pRuntime = m_apRuntimes[nList]; pRuntime != nullptr;
             pRuntime = pRuntime->m_pNext)
        {
            g_pCurrentFireComponent = m_pSetting->GetComponent(pRuntime->m_nComponent);
            StopRuntime(nList, pRuntime);
        }
    g_pCurrentFireComponent = nullptr;
}

// The runtime stays alive and linked, as FreeReferences reads its next link after this call. A new
// type that holds counted references needs its own case, or the default would skip it without
// notice.
void CTorch::FreeRuntimeReferences(int nList, CFireComponentRuntime* pRuntime)
{
    static_cast<void>(pRuntime);
    switch (nList)
    {
    case rlLIGHTNING:
        static_cast<CLightning*>(pRuntime)->FreeReferences();
        break;
    case rlOBJECT:
        static_cast<CObjectFX*>(pRuntime)->FreeReferences();
        break;
    case rlDAMAGE:
        static_cast<CDamageFX*>(pRuntime)->FreeReferences();
        break;
    default:
        // Trails, sounds, ground marks, lights and terrain morphs hold no counted references.
        break;
    }
}

// Expects a runtime already taken off its list. The cast makes delete run the destructor of the
// real class.
void CTorch::DeleteRuntime(int nList, CFireComponentRuntime* pRuntime)
{
    static_cast<void>(pRuntime);
    switch (nList)
    {
    case rlLIGHTNING:
        delete static_cast<CLightning*>(pRuntime);
        break;
    case rlAIRTRAIL:
        delete static_cast<CAirTrail*>(pRuntime);
        break;
    case rlSOUND:
        // A sound outlives its torch: it plays out by itself and then deletes itself.
        static_cast<CSoundFX*>(pRuntime)->DetachFromTorch();
        break;
    case rlOBJECT:
        delete static_cast<CObjectFX*>(pRuntime);
        break;
    case rlSCORCHEDEARTH:
        delete static_cast<CScorchedEarth*>(pRuntime);
        break;
    case rlLIGHT:
        delete static_cast<CLightFX*>(pRuntime);
        break;
    case rlTERRAMORPH:
        delete static_cast<CTerramorphFX*>(pRuntime);
        break;
    case rlDAMAGE:
        delete static_cast<CDamageFX*>(pRuntime);
        break;
    default:
        break;
    }
}

// Reading and writing share this one path, chosen by bSave, so each class keeps both directions of
// its record together. On a load the runtime must be fresh from NewRuntime for the same list.
bool CTorch::SaveLoadRuntime(int nList, CFireComponentRuntime* pRuntime, CBinaryFile& file, bool bSave)
{
    static_cast<void>(pRuntime);
    static_cast<void>(file);
    static_cast<void>(bSave);
    switch (nList)
    {
    case rlLIGHTNING:
        return static_cast<CLightning*>(pRuntime)->SaveLoad(file, bSave);
    case rlAIRTRAIL:
        return static_cast<CAirTrail*>(pRuntime)->SaveLoad(file, bSave);
    case rlSOUND:
        return static_cast<CSoundFX*>(pRuntime)->SaveLoad(file, bSave);
    case rlOBJECT:
        return static_cast<CObjectFX*>(pRuntime)->SaveLoad(file, bSave);
    case rlSCORCHEDEARTH:
        return static_cast<CScorchedEarth*>(pRuntime)->SaveLoad(file, bSave);
    case rlLIGHT:
        return static_cast<CLightFX*>(pRuntime)->SaveLoad(file, bSave);
    case rlTERRAMORPH:
        return static_cast<CTerramorphFX*>(pRuntime)->SaveLoad(file, bSave);
    case rlDAMAGE:
        return static_cast<CDamageFX*>(pRuntime)->SaveLoad(file, bSave);
    default:
        break;
    }
    // A type without a record cannot be saved or made again.
    return false;
}

// Reads the head again on each round instead of following links, so it does not touch a runtime
// that has just been deleted. Afterwards all heads are null, and calling it again does nothing.
void CTorch::DeleteRuntimes()
{
    for (int nList = 0; nList < rlCOUNT; ++nList)
        while (CFireComponentRuntime* pRuntime = m_apRuntimes[nList])
        {
            // Taken out here as well as by its destructor, so a list always shrinks.
            pRuntime->Unlink(m_apRuntimes[nList]);
            DeleteRuntime(nList, pRuntime);
        }
}

// The index may come straight from a saved record, so its range is checked before the definition
// is asked. The type must fit as well: a light's component number in the sound list gives false.
bool CTorch::IsRuntimeComponent(int nComponent, int nList) const
{
    return m_pSetting != nullptr && nComponent >= 0 && nComponent < m_pSetting->GetComponentCount() &&
           GetRuntimeList(m_pSetting->GetComponent(nComponent)->GetType()) == nList;
}

// Two lightning runtimes and nothing else are written as 1, record, 1, record, 0, followed by
// seven 0 bytes for the other lists. No count is stored, so the reader depends on these marker
// bytes and on the order of the lists.
bool CTorch::SaveLoadRuntimes(CBinaryFile& file, bool bSave)
{
    // Per list: a byte 1 before each runtime's record, a byte 0 after the last.
    if (bSave)
    {
        for (int nList = 0; nList < rlCOUNT; ++nList)
        {
            for (CFireComponentRuntime* pRuntime = m_apRuntimes[nList]; pRuntime != nullptr;
                 pRuntime = pRuntime->m_pNext)
            {
                uint8_t nMore = 1;
                // The marker goes out before the record, and the first failed write ends the save,
                // since later data could not be read back in step.
                if (!file.SaveLoadValue(nMore, true) || !SaveLoadRuntime(nList, pRuntime, file, true))
                    return false;
            }
            uint8_t nEnd = 0;
            if (!file.SaveLoadValue(nEnd, true))
                return false;
        }
        return true;
    }
    // A load replaces what the torch runs, so the present runtimes go first. After a failed load,
    // those read so far stay linked and are deleted with the torch or by the next load.
    DeleteRuntimes();
    // Without a definition the limit is 0, so only eight empty lists can be loaded.
    const int nComponents = m_pSetting != nullptr ? m_pSetting->GetComponentCount() : 0;
    for (int nList = 0; nList < rlCOUNT; ++nList)
    {
        // Starts as null for each list, so the first runtime read becomes its head.
        CFireComponentRuntime* pLast = nullptr;
        for (int nLoaded = 0;; ++nLoaded)
        {
            uint8_t nMore = 0;
            if (!file.SaveLoadValue(nMore, false))
                return false;
            if (nMore == 0)
                break;
            // A component has one runtime at most, so a longer list comes from a damaged file.
            if (nMore != 1 || nLoaded >= nComponents)
                return false;
            CFireComponentRuntime* pRuntime = NewRuntime(nList);
            if (pRuntime == nullptr)
                return false;
            // Linked before it is read, so a failed read leaves it to DeleteRuntimes; linked behind
            // the last one, so the list keeps its saved order and a second save writes the same.
            pRuntime->LinkAfter(m_apRuntimes[nList], pLast);
            pLast = pRuntime;
            // The component number is known only once the record has been read, so it is checked
            // afterwards. Updating, drawing and stopping use it to look up the setting unchecked,
            // which makes this the place where a wrong number has to be caught.
            if (!SaveLoadRuntime(nList, pRuntime, file, false) ||
                !IsRuntimeComponent(pRuntime->m_nComponent, nList))
                return false;
        }
    }
    return true;
}
