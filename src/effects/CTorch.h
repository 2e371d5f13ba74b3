#pragma once

// One running effect: the live state of one effect definition at one place. Its fire (CFire)
// owns it, starts it once, updates and draws it until Update reports it dead, and may stop it at
// any time; a stopped effect dies out by itself.
//
// The torch keeps, per component of its definition in file order, the particle array of a particle
// system (null for other types and for a system of no particles) and its particle count (-1 for
// other types); and one list of runtimes per other component type. Particles are numbered over all
// systems in component order; their state bits live in the torch's bit arrays.
//
// Context: g_pCurrentTorch and g_pCurrentFireComponent name the torch and the component being
// processed; component and particle code read their settings through them. Start and Update keep
// the caller's values and put them back; Render and Stop clear the component pointer when done.
// Main thread only; no effect operation runs inside another except where one says so.

#include "core/CBitArray.h"
#include "core/CDynArray.h"
#include "core/CVector3.h"

#include <cstdint>

class CBinaryFile;
class CMatrix3;
class CFire;
class CFireComponentRuntime;
class CFireComponentSetting;
class CFireSetting;
class CFireSmokeParticle;
class CParticleSystemSetting;
struct SBoundingBox;
struct SFireVertex;
struct SParticleQuadSetup;

class CTorch;
extern CTorch* g_pCurrentTorch;
extern CFireComponentSetting* g_pCurrentFireComponent;

class CTorch
{
public:
    // The runtime lists, in the order of every pass and of the saved record.
    enum ERuntimeList
    {
        rlLIGHTNING = 0,
        rlAIRTRAIL = 1,
        rlSOUND = 2,
        rlOBJECT = 3,
        rlSCORCHEDEARTH = 4,
        rlLIGHT = 5,
        rlTERRAMORPH = 6,
        rlDAMAGE = 7,
        rlCOUNT = 8,
    };
    // The warm-up step of a component with a negative "Delay".
    static constexpr float PREWARM_STEP = 0.2f;
    // The longest warm-up simulated, whatever "Delay" a file asks for.
    static constexpr float MAX_PREWARM_LEAD = 3600.0f;
    // A speech effect reports itself alive this long while sound is off.
    static constexpr float SILENT_SPEECH_TIME = 15.0f;
    // More components than this in one saved torch come from a damaged file.
    static constexpr int32_t MAX_SAVED_COMPONENTS = 10000;

    CTorch();
    virtual ~CTorch();
    CTorch(const CTorch&) = delete;
    CTorch& operator=(const CTorch&) = delete;

    // Builds the component runtimes of an effect index for the fire; the three corners are given
    // all or none (particles then emit from the triangle). False when the library has no such
    // definition: the torch then stays empty.
    bool Start(CFire* pFire, int nIndex, const CVector3& vDirection, const CVector3& vUp,
               const CVector3* pCornerA = nullptr, const CVector3* pCornerB = nullptr,
               const CVector3* pCornerC = nullptr);
    // Advances every component by fDt seconds, growing the box (when given) by what they cover;
    // whether the effect is still alive.
    bool Update(float fDt, bool bPrewarm, SBoundingBox* pBox);
    void Render();
    // Every component dies out: no new particles, runtimes told to stop.
    void Stop();
    // Marks dead every particle of the systems that move with their object.
    void KillMovingParticles();
    // Lets the runtimes drop the counted references they hold.
    void FreeReferences();
    // Recomputes m_fDensity and m_fFade from the distance to the camera and the effects quality.
    void UpdateDetail(bool bFromUpdate);

    // The direction the current component emits along.
    CVector3 GetEmitDirection() const;
    // The owning fire's target point.
    CVector3 GetTargetPoint() const;
    // The second axis the object component builds its placement on, for the current component.
    CVector3 GetObjectAxis() const;
    // The start placement of the object component of that index (the first such runtime in the
    // object list); false when the torch runs none.
    bool GetObjectPlacement(int nComponent, CVector3& vPosition, CMatrix3& mOrientation);

    // The torch's record inside its fire's. A load takes the definition by the saved index and
    // fails when the library lacks it, when the saved components no longer match it (the file
    // changed under the save) or at the first wrong count or marker.
    bool SaveLoad(CBinaryFile& file, bool bSave);

    // The number of warm-up steps a component lead of fLead seconds takes (0 for none).
    static int CountPrewarmSteps(float fLead);
    // The (near, far) distances of an effects quality for a projection far plane; quality outside
    // 0..2 is taken as the nearest of them.
    static void GetDetailRange(int nQuality, float fFarPlane, float& fNear, float& fFar);
    // Density and fade at a distance between near and far.
    static void GetDetailFactors(float fDistance, float fNear, float fFar, float& fDensity, float& fFade);

    // Writes the quads of one system's drawable particles (neither waiting, hidden nor dead; the
    // first of them the torch's particle nFirstParticle, nCount of them) at pOut, four vertices a
    // particle in their order; returns how many quads. The drawing's fill, and the benchmark's.
    uint32_t BuildParticleQuads(CFireSmokeParticle* pParticles, int32_t nCount, int32_t nFirstParticle,
                                const SParticleQuadSetup& setup, SFireVertex* pOut) const;

    int GetComponentCount() const { return m_aParticleCounts.GetSize(); }
    int GetTotalParticles() const { return m_aStartTimers.GetSize(); }
    CFireComponentRuntime* GetRuntimes(int nList) const { return m_apRuntimes[nList]; }

    CFireSetting* m_pSetting; // the library's
    float m_fDensity;
    float m_fFade;
    CFire* m_pFire;
    CVector3 m_vPosition;
    CVector3 m_vPrevPosition;
    bool m_bUpdated; // updated since it was last drawn: the drawing's, saved as false
    // Kept for the saved record's layout and written back as loaded: the drawing tints with the
    // light of the moment and stores nothing here, so that a save never depends on the drawing.
    CVector3 m_vLightColour;
    CDynArray<int32_t> m_aParticleCounts;
    CDynArray<CFireSmokeParticle*> m_aParticles; // per component; null for none
    CBitArray m_bitsActive;
    CFireSmokeParticle* m_pCurParticles;
    int32_t m_nCurParticle;
    CBitArray m_bitsNoRespawn;
    CBitArray m_bitsDead;
    CBitArray m_bitsWaiting;
    CBitArray m_bitsVisible;
    CBitArray m_bitsResting;
    CBitArray m_bitsFastAging;
    CDynArray<float> m_aStartTimers;
    // The heads of the runtime lists: lightning, air trail, sound, object, scorched earth, light,
    // terrain morph, damage.
    CFireComponentRuntime* m_apRuntimes[rlCOUNT];
    CVector3 m_vDirection;
    CVector3 m_vUp;
    int32_t m_nSettingRevision; // of the definition's reading the torch was built for
    CVector3 m_vCorners[3];
    bool m_bHasCorners;
    float m_fAge;

private:
    // Whether the definition's components are still those the torch was built for. A definition
    // read again with the same kinds of components in the same order is taken as it is; another
    // layout restarts the torch (Update) or is not drawn until then (Render).
    bool MatchesSetting();
    // Builds the torch again for its definition's present components.
    void Restart();
    // The particle pass of Update over every particle system; whether a particle is not dead.
    bool UpdateParticleSystems(float fDt, bool bPrewarm, SBoundingBox* pBox);
    // Draws the particle systems (Render's particle step).
    void RenderParticleSystems();
    // Draws one system's particles, the first of them the torch's particle nFirstParticle, lit
    // by vTint.
    void RenderParticleSystem(CFireSmokeParticle* pParticles, int32_t nCount, int32_t nFirstParticle,
                              const CVector3& vTint);
    // Sizes the particle arrays and the per-particle state for the definition at strength s.
    bool AllocateParticles(float fStrength);
    void DeleteParticles();
    // No particle arrays, counts, timers or state bits.
    void ClearParticleState();
    void DeleteRuntimes();

    // The runtime lists, one operation each (CTorch_Components.cpp): every operation dispatches on
    // the list with one switch, so a component type's runtime is called by its own type.
    // The list of a component type code; -1 for particle systems and unknown codes.
    static int GetRuntimeList(int nType);
    // Creates, starts and links the runtime of component nComponent when its type has one.
    void StartRuntime(int nComponent);
    // A runtime of list nList made by its type's constructor only, for a load to fill; null for a
    // list whose type has no runtime.
    CFireComponentRuntime* NewRuntime(int nList);
    // Advances every list in order; per list, whether it was not empty when its turn came.
    void UpdateRuntimes(float fDt, SBoundingBox* pBox, bool abListed[rlCOUNT]);
    // One runtime's update, which may end and delete it; a runtime that goes on merges its own
    // box into the given one.
    void UpdateRuntime(int nList, CFireComponentRuntime* pRuntime, float fDt, SBoundingBox* pBox);
    // Draws one list, with the device state its type draws in.
    void RenderRuntimes(int nList);
    // Draws the ground marks: their patches cover whole ground cells, so the mark's texture is
    // clamped (a mark shows once, not tiled over the cells) and the cull and blend they draw with
    // are put back to the effect pass's own afterwards.
    void RenderScorches();
    // Tells every runtime to stop, the lists in their stopping order.
    void StopRuntimes();
    void StopRuntime(int nList, CFireComponentRuntime* pRuntime);
    void FreeRuntimeReferences(int nList, CFireComponentRuntime* pRuntime);
    void DeleteRuntime(int nList, CFireComponentRuntime* pRuntime);
    bool SaveLoadRuntime(int nList, CFireComponentRuntime* pRuntime, CBinaryFile& file, bool bSave);
    // Whether a component index names a component whose runtimes go in list nList.
    bool IsRuntimeComponent(int nComponent, int nList) const;
    // The runtime lists' part of the saved record.
    bool SaveLoadRuntimes(CBinaryFile& file, bool bSave);
    // The fire's strength, 0 without a fire.
    float GetStrength() const;
    const CParticleSystemSetting* GetSystemSetting(int nComponent) const;
};
