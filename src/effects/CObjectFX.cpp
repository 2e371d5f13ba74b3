/*
 * Puts units or further effects into the world on behalf of a running torch, timed by the game
 * clock. Start links the component to its torch and fixes the moment its age counts from, and must
 * run before Update, which makes whatever has come due and deletes the component when nothing is
 * left to do. Spawn works out the place and axes and hands over to SpawnEffect or SpawnUnit, whose
 * result decides whether the count goes up. m_pObject is one counted reference, changed through
 * Hold, DestroyHeld, FreeReferences, the removal check in Update and a load.
 */
#include "effects/CObjectFX.h"

#include "core/CBinaryFile.h"
#include "core/GameSession.h"
#include "core/Random.h"
#include "effects/CFire.h"
#include "effects/CFireManager.h"
#include "effects/CFireSetting.h"
#include "effects/CObjectFXSetting.h"
#include "effects/CTorch.h"
#include "landscape/CLandscape.h"
#include "things/CThingGrid.h"
#include "things/CThingRegistry.h"
#include "things/RayFilters.h"
#include "things/SavedRefs.h"
#include "things/WorldLinks.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <cmath>

namespace
{
// A "LifeTime" this long or longer means "endless": the spawns then spread over the first second.
constexpr float ENDLESS_LIFE_TIME = 1e10f;
constexpr float TWO_PI = 6.2831853f;

double GameTime()
{
    return ReadWorldClock().dGameTime;
}

bool IsNetworkClient()
{
    return IsSessionClient();
}

CWorld* GetWorld()
{
    return g_pWorld;
}

CVector3 UnitOrZero(const CVector3& v)
{
    const float fLengthSquared = v.x * v.x + v.y * v.y + v.z * v.z;
    // Written as a negated comparison so that a NaN length also gives the zero vector instead of
    // spreading. The limit is on the squared length, so vectors shorter than about 1e-6 count as
    // zero.
    if (!(fLengthSquared > 1e-12f))
        return CVector3(0.0f, 0.0f, 0.0f);
    return v * (1.0f / std::sqrt(fLengthSquared));
}

// Restores the torch context pointer it cleared: a spawned unit makes effects of its own.
class CContextCleared
{
public:
    // Both pointers are saved but only one is cleared: the torch for true, the component for
    // false. The destructor puts both back, so whatever the guarded call does to either is undone
    // at the end of the scope.
    explicit CContextCleared(bool bTorch) : m_pTorch(g_pCurrentTorch), m_pComponent(g_pCurrentFireComponent)
    {
        if (bTorch)
            g_pCurrentTorch = nullptr;
        else
            g_pCurrentFireComponent = nullptr;
    }
    ~CContextCleared()
    {
        g_pCurrentTorch = m_pTorch;
        g_pCurrentFireComponent = m_pComponent;
    }
    // A copy would restore the pointers a second time, at the end of its own scope.
    CContextCleared(const CContextCleared&) = delete;
    CContextCleared& operator=(const CContextCleared&) = delete;

private:
    CTorch* m_pTorch;
    CFireComponentSetting* m_pComponent;
};
} // namespace

CObjectFX::CObjectFX(CTorch* pTorch)
    : CFireComponentRuntime(pTorch, -1), m_pObject(nullptr), m_fSpawnTime(-1.0f), m_nSpawned(0)
{
}

CObjectFX::~CObjectFX()
{
    DestroyHeld();
    if (m_pTorch != nullptr)
        Unlink(m_pTorch->m_apRuntimes[CTorch::rlOBJECT]);
}

// Needs a torch, as it is used unchecked. The index is stored before GetSetting, which looks the
// section up by it. A start at game time 100 with a delay of 2 sets 102, so at 101 the age is -1
// and not even the first spawn, due at age 0, is made.
void CObjectFX::Start(int32_t nComponent)
{
    LinkAtHead(m_pTorch->m_apRuntimes[CTorch::rlOBJECT]);
    m_nComponent = nComponent;
    const CObjectFXSetting* pSetting = GetSetting();
    m_fSpawnTime = static_cast<float>(GameTime()) + (pSetting != nullptr ? pSetting->m_fDelay : 0.0f);
}

// Null when there is no torch or definition, when the index is out of range, or when the section
// is of another type. The type test is what makes the static_cast valid, so callers must handle
// null instead of casting for themselves.
const CObjectFXSetting* CObjectFX::GetSetting() const
{
    const CFireSetting* pSetting = m_pTorch != nullptr ? m_pTorch->m_pSetting : nullptr;
    if (pSetting == nullptr || m_nComponent < 0 || m_nComponent >= pSetting->GetComponentCount() ||
        pSetting->GetComponent(m_nComponent)->GetType() != fctOBJECT)
        return nullptr;
    return static_cast<const CObjectFXSetting*>(pSetting->GetComponent(m_nComponent));
}

// Letting go of the previous thing does not destroy it. With three units that move with the
// effect, the first two stay in the world unheld, and only the third goes when the effect stops.
void CObjectFX::Hold(CThing* pThing)
{
    if (pThing == m_pObject)
        return;
    AddRefTo(pThing);
    ReleaseRef(m_pObject);
    m_pObject = pThing;
}

void CObjectFX::DestroyHeld()
{
    // The member is cleared before Destroy runs, so a call that comes back here meanwhile finds
    // nothing to destroy or release twice. The reference is given up even when the thing was
    // already removed.
    CThing* pObject = m_pObject;
    m_pObject = nullptr;
    if (pObject == nullptr)
        return;
    if (!pObject->IsRemoved())
        pObject->Destroy();
    pObject->Release();
}

void CObjectFX::Stop()
{
    DestroyHeld();
}

void CObjectFX::FreeReferences()
{
    ReleaseRef(m_pObject);
    m_pObject = nullptr;
}

// Row 0 ends up along the emit direction d, rows 1 and 2 across it. For d = (0,0,1) and w =
// (0,1,0), z is (-1,0,0), y is (0,1,0) and x comes back as (0,0,1). When d and w are parallel, z
// is zero, and so are all three rows.
void CObjectFX::GetStartPlacement(CVector3& vPosition, CMatrix3& mOrientation)
{
    const CObjectFXSetting* pSetting = GetSetting();
    const CVector3 d = m_pTorch->GetEmitDirection();
    const CVector3 w = m_pTorch->GetObjectAxis();
    const CVector3 z = UnitOrZero(d.Cross(w));
    const CVector3 y = UnitOrZero(z.Cross(d));
    const CVector3 x = UnitOrZero(y.Cross(z));
    mOrientation.SetRow(0, x);
    mOrientation.SetRow(1, y);
    mOrientation.SetRow(2, z);
    const float fStartHeight = pSetting != nullptr ? pSetting->m_fStartHeight : 0.0f;
    vPosition = m_pTorch->m_vPosition + d * fStartHeight;
    const float fRadius = pSetting != nullptr ? pSetting->m_fStartRadius : 0.0f;
    if (fRadius > 0.0f)
    {
        // Rejection sampling of the unit disc: about 1.3 draws a point on average.
        float a = 0.0f, b = 0.0f;
        do
        {
            // A draw of 0 maps to -1 and 16384 to 0.
            a = 2.0f * static_cast<float>(NextRandom()) / 32768.0f - 1.0f;
            b = 2.0f * static_cast<float>(NextRandom()) / 32768.0f - 1.0f;
        } while (a * a + b * b > 1.0f);
        // The offset uses only the two axes across the emit direction, so the spread is a flat
        // disc facing along it.
        vPosition = vPosition + y * (a * fRadius) + z * (b * fRadius);
    }
}

bool CObjectFX::Update()
{
    const CObjectFXSetting* pSetting = GetSetting();
    CFire* pFire = m_pTorch->m_pFire;
    // On a client, an effect with a nonzero id makes nothing here and does not run out by itself:
    // the return comes before the life time test.
    if (pSetting != nullptr && pFire != nullptr && pFire->m_nId != 0 && IsNetworkClient())
        return true;
    // A held thing removed by others must be let go here, or it would keep the component alive in
    // the last test below.
    if (m_pObject != nullptr && m_pObject->IsRemoved())
    {
        m_pObject->Release();
        m_pObject = nullptr;
    }
    const double dAge = GameTime() - m_fSpawnTime;
    bool bDue = false;
    if (pSetting != nullptr && pFire != nullptr && pSetting->m_nNumber > 0)
    {
        // The setting is published through a global while the spawns run. SpawnUnit hides it again
        // around attaching to the bone.
        g_pCurrentFireComponent = const_cast<CObjectFXSetting*>(pSetting);
        const float fSpan = pSetting->m_fLifeTime >= ENDLESS_LIFE_TIME ? 1.0f : pSetting->m_fLifeTime;
        // A loop and not a single test, so a long frame catches up on all spawns that came due in
        // it.
        while (m_nSpawned < pSetting->m_nNumber)
        {
            // Five spawns over a life time of 2 fall due at ages 0, 0.5, 1, 1.5 and 2. A single
            // one is due at once, which also avoids dividing by zero.
            const float fDue = pSetting->m_nNumber == 1 ? 0.0f
                                                        : static_cast<float>(m_nSpawned) * fSpan /
                                                              static_cast<float>(pSetting->m_nNumber - 1);
            if (fDue > dAge)
                break;
            if (!Spawn(*pSetting))
                break;
            ++m_nSpawned;
        }
        bDue = m_nSpawned < pSetting->m_nNumber;
    }
    // The component lives while its time lasts and something is still due or held. This test
    // follows the loop, so a spawn due exactly at the end of the life time is still made in the
    // update that ends the component.
    if (pSetting != nullptr && pFire != nullptr && GameTime() - m_fSpawnTime < pSetting->m_fLifeTime &&
        (bDue || m_pObject != nullptr))
        return true;
    // The destructor destroys a held thing and unlinks from the torch, so no member may be touched
    // after this.
    delete this;
    return false;
}

bool CObjectFX::Spawn(const CObjectFXSetting& setting)
{
    CVector3 vPosition;
    CMatrix3 mOrientation;
    GetStartPlacement(vPosition, mOrientation);
    if (setting.m_fStartDeviation != 0.0f)
    {
        float afAngles[3];
        // Each angle is drawn on its own between minus and plus the deviation: a draw of 0 gives
        // the full negative angle, 16384 gives none.
        for (float& fAngle : afAngles)
            fAngle = 2.0f * static_cast<float>(NextRandom()) * setting.m_fStartDeviation / 32768.0f -
                     setting.m_fStartDeviation;
        CMatrix3 mDeviation;
        mDeviation.SetAngles(afAngles[0], afAngles[1], afAngles[2]);
        Matrix3Multiply(mOrientation, mOrientation, mDeviation);
    }
    // The height is taken afresh from the landscape under the placed point: ground at 10, a start
    // height of 2 and d.z of 1 give z = 12. Without a world or landscape the ground counts as 0.
    if (setting.m_bOnGround)
    {
        const CVector3 d = m_pTorch->GetEmitDirection();
        const CWorld* pWorld = GetWorld();
        const float fGround = pWorld != nullptr && pWorld->m_pLandscape != nullptr
                                  ? pWorld->m_pLandscape->GetHeight(vPosition)
                                  : 0.0f;
        vPosition =
            CVector3(vPosition.x + setting.m_fStartHeight * d.x, vPosition.y + setting.m_fStartHeight * d.y,
                     fGround + setting.m_fStartHeight * d.z);
    }
    if (setting.m_strObjectName.IsEmpty())
        return SpawnEffect(setting, vPosition, mOrientation);
    const CUnitDescriptionManager* pDescriptions = g_GameTables.m_pUnitDescriptions;
    const int nType =
        pDescriptions != nullptr ? pDescriptions->GetIndexByName(setting.m_strObjectName.GetView()) : -1;
    if (nType < 0)
        return false;
    const SUnitDescription* pDescription = pDescriptions->GetDescription(nType);
    if (pDescription != nullptr && pDescription->m_pMissile != nullptr)
        // A client makes no projectiles (the host's arrive over the network); the host cannot
        // launch one yet, which counts as a failed launch.
        return IsNetworkClient();
    return SpawnUnit(setting, nType, vPosition, mOrientation);
}

bool CObjectFX::SpawnEffect(const CObjectFXSetting& setting, const CVector3& vPosition,
                            const CMatrix3& mOrientation)
{
    CFire* pFire = m_pTorch->m_pFire;
    CWorld* pWorld = GetWorld();
    CFireManager* pManager = pWorld != nullptr ? pWorld->m_pFireManager : nullptr;
    // Returns true although nothing is made, so the spawn is counted and Update does not keep
    // trying it.
    if (setting.m_nEffect < 0 || IsNetworkClient() || pManager == nullptr)
        return true;
    CVector3 vDirection = mOrientation.GetRow(0);
    if (setting.m_bUpsideDown)
        vDirection = vDirection * -1.0f;
    const CVector3 vUp = mOrientation.GetRow(1);
    CThing* pTarget = nullptr;
    CVector3 vTarget;
    const bool bAim = setting.m_fTargetDetectionDistance > 0.0f;
    if (bAim)
    {
        // The aim point starts at the far end of the detection distance and stays there if the ray
        // meets nothing. On a hit, t is the fraction of the way: a distance of 10 and t = 0.3 put
        // the target 3 units out.
        vTarget = vPosition + vDirection * setting.m_fTargetDetectionDistance;
        float t = 2.0f;
        CThing* pHit = nullptr;
        if (pWorld->m_pThingGrid != nullptr &&
            pWorld->m_pThingGrid->RayCast(vPosition, vTarget, RAY_LANDSCAPE | RAY_THINGS,
                                          MakeRayFilterMissiles(pFire->m_pAuthor), &t, nullptr, &pHit))
        {
            vTarget = vPosition + (vTarget - vPosition) * t;
            pTarget = pHit;
        }
    }
    pManager->CreateFire(setting.m_nEffect, 0, vPosition, vDirection, vUp, pTarget, bAim ? &vTarget : nullptr,
                         pFire->m_pAuthor, pFire->m_fStrength, pFire->m_fDamage, pFire->m_fRadius,
                         pFire->m_nDamageArgA, 0, nullptr);
    return true;
}

bool CObjectFX::SpawnUnit(const CObjectFXSetting& setting, int nType, const CVector3& vPosition,
                          CMatrix3 mOrientation)
{
    CFire* pFire = m_pTorch->m_pFire;
    const bool bClient = IsNetworkClient();
    // The swap puts the emit direction into row 2 and the former row 2 into row 0. The matrix is
    // passed by value, so the caller's copy is unchanged.
    if (setting.m_bPersistent)
    {
        const CVector3 vFirst = mOrientation.GetRow(0);
        mOrientation.SetRow(0, mOrientation.GetRow(2));
        mOrientation.SetRow(2, vFirst);
    }
    // A random turn about z: a draw of 8192 gives a quarter turn.
    if (!setting.m_bMoveWithFX)
        mOrientation.SetRotationZ(TWO_PI * static_cast<float>(NextRandom()) / 32768.0f);
    CThingRegistry* pRegistry = g_GameTables.m_pThingRegistry;
    // A new id is drawn only off the client, for an effect that has an id itself; otherwise the
    // unit is created with 0.
    const uint32_t dwId = !bClient && pFire->m_nId != 0 && pRegistry != nullptr ? pRegistry->NewId() : 0;
    CEntity* pUnit = new CEntity;
    bool bCreated = false;
    {
        // The inner braces end the guard right after Create, so the torch pointer is back before
        // the rest of the method runs.
        const CContextCleared cleared(true);
        bCreated = pUnit->Create(nType, dwId, vPosition, mOrientation, CEntity::SCreateOptions{});
    }
    if (!bCreated)
    {
        pUnit->Destroy();
        return false;
    }
    pUnit->m_dwEntityFlags |= efFROM_OBJECT_COMPONENT;
    // The class bits are checked before the cast, since the author may be a thing that is no
    // entity; the unit then gets no author.
    pUnit->SetAuthor(pFire->m_pAuthor != nullptr && pFire->m_pAuthor->HasClassBits(cbENTITY)
                         ? static_cast<CEntity*>(pFire->m_pAuthor)
                         : nullptr);
    bool bHeld = false;
    if (setting.m_bPersistent)
        pUnit->m_dwEntityFlags |= efOBJECT_COMPONENT_MARK;
    else if (setting.m_bMoveWithFX)
    {
        Hold(pUnit);
        bHeld = true;
    }
    const SUnitDescription* pDescription = pUnit->GetDescription();
    // Only a held unit described without AI is attached. Having a brain rules it out only when the
    // effect has an author too.
    if (bHeld && pDescription != nullptr && pDescription->m_strAI == "None" &&
        pDescription->m_bAISetIntoMap == 0 && !(pUnit->GetBrain() != nullptr && pFire->m_pAuthor != nullptr))
    {
        const CContextCleared cleared(false);
        pUnit->AttachToBone(pFire, m_nComponent, false);
    }
    return true;
}

// The same calls serve both directions, so their order is the file format. The spawn time is
// stored as an absolute game time, not as an age.
bool CObjectFX::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (!file.SaveLoadMarker("CObjectFXStart", bSave) || !file.SaveLoadInt(m_nComponent, bSave))
        return false;
    // Needs the torch's definition to be in place before the load, as the index just read is
    // looked up in it.
    if (!bSave && GetSetting() == nullptr)
        return false;
    // The old reference is dropped first, because the load overwrites the pointer and its count
    // would never be given back.
    if (!bSave)
        FreeReferences();
    return SaveLoadRefOf(m_pObject, file, bSave) && file.SaveLoadValue(m_fSpawnTime, bSave) &&
           file.SaveLoadInt(m_nSpawned, bSave) && file.SaveLoadMarker("CObjectFXEnd", bSave);
}
