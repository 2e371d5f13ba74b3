// Charges and ladders: taking them from a lab, carrying them to their place, and the action frame
// that sets the charge off or puts the ladder up. Also the work behaviours' arrival reactions.

#include "unitai/CAICinematic.h"

#include "movement/PlaceTests.h"
#include "render/CModel.h"
#include "render/CModelTemplate.h"
#include "things/CThingRegistry.h"
#include "units/CAIDescriptionManager.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"
#include "units/CMissile.h"
#include "units/CUnitDescriptionManager.h"
#include "units/EntitySpawn.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"

namespace
{
// The carry sets turn at this share of the description's turn speed.
constexpr float CHARGE_TURN_FACTOR = 0.7f;
constexpr float FADE_TIME = 0.3f;
constexpr float FRAMES_PER_SECOND = 30.0f;

CModel* ModelOf(const CEntity* pEntity)
{
    return pEntity != nullptr ? pEntity->GetCurrentModel() : nullptr;
}

// The world placement of the unit's bone; the unit's own matrix when its model lacks it.
CMatrix4 BoneMatrix(CEntity* pUnit, int nBone)
{
    CMatrix4 mPlace;
    CModel* pModel = ModelOf(pUnit);
    if (pModel == nullptr || !pModel->GetAttachmentMatrix(nBone, &mPlace))
        pUnit->GetMatrix(mPlace);
    return mPlace;
}

// Rows 0 to 2 of the matrix go into the orientation and row 3 is the position, the two forms the
// spawn and launch calls take.
void SplitPlacement(const CMatrix4& mPlace, CVector3& vPlace, CMatrix3& mOrientation)
{
    for (int i = 0; i < 3; ++i)
        mOrientation.SetRow(i, CVector3(mPlace.m[i][0], mPlace.m[i][1], mPlace.m[i][2]));
    vPlace = CVector3(mPlace.m[3][0], mPlace.m[3][1], mPlace.m[3][2]);
}

CThingRegistry* Registry()
{
    return g_GameTables.m_pThingRegistry;
}

// The lab of the given class of the worker's nation, whose product a worker takes up when it becomes
// an engineer; null for a unit with no tools or a nation without such a lab.
const SUnitDescription* FindEngineersLab(const SAIDescription* pAI, const CEntity* pOwner, int nLabClass)
{
    const CUnitDescriptionManager* pTypes = g_GameTables.m_pUnitDescriptions;
    const SUnitDescription* pOwn = pOwner->GetDescription();
    if (pAI == nullptr || pAI->m_aResourceTools.empty() || pTypes == nullptr || pOwn == nullptr)
        return nullptr;
    return pTypes->FindByClassAndNation(nLabClass, pOwn->m_nNational, false);
}

} // namespace

// Places the new thing at the owner's bone before hanging it there. It returns null for a negative
// type, no owner, no registry or a failed spawn, and adds no reference of its own: TakeLadder does
// that.
CEntity* CAICinematic::SpawnAttached(int nType, int nBone)
{
    CThingRegistry* pRegistry = Registry();
    if (nType < 0 || m_pOwner == nullptr || pRegistry == nullptr)
        return nullptr;
    CVector3 vPlace;
    CMatrix3 mOrientation;
    SplitPlacement(BoneMatrix(m_pOwner, nBone), vPlace, mOrientation);
    CEntity* pThing = SpawnEntity(nType, pRegistry->NewId(), vPlace, mOrientation, -1, false, false, true,
                                  false, false, false);
    if (pThing == nullptr)
        return nullptr;
    pThing->AttachToBone(m_pOwner, nBone, false);
    // Only a thing without an AI of its own is given the carrier's team number here.
    if (pThing->GetAICinematic() == nullptr)
        pThing->SetTeamNumber(m_pOwner->m_nOwner);
    return pThing;
}

// Builds the charge as a missile launched at the carrying bone, then attaches it with its fuse
// off. On a false return m_pCarried and m_bCarriesLoad are as before, so success alone changes
// what the unit holds.
bool CAICinematic::TakeExplosive(const SExplosiveProduct& product)
{
    CThingRegistry* pRegistry = Registry();
    if (product.m_nExplosiveType == -1 || pRegistry == nullptr)
        return false;
    // OnArriveAtWork later reads the putting animation and its action frame from this copy.
    m_ExplosiveInfo = product;
    CVector3 vPlace;
    CMatrix3 mOrientation;
    SplitPlacement(BoneMatrix(m_pOwner, product.m_nAttachPlace), vPlace, mOrientation);
    auto* pCharge = new CMissile;
    if (!pCharge->Launch(product.m_nExplosiveType, pRegistry->NewId(), vPlace, mOrientation.GetRow(0),
                         product.m_fPower, product.m_fRadius, -1, 0, m_pOwner, 0.0f))
    {
        // After a failed launch the new missile still belongs to this method, which has to dispose
        // of it.
        pCharge->Destroy();
        return false;
    }
    pCharge->SetAuthor(nullptr);
    // Units with fewer than two gears keep the animations they have. The walk animation fills both
    // the second and the fourth place.
    if (m_nGearCount >= 2)
        SetWalkAnimations(static_cast<uint32_t>(product.m_nIdleAnimate),
                          static_cast<uint32_t>(product.m_nWalkAnimate),
                          static_cast<uint32_t>(product.m_nTurnAnimate),
                          static_cast<uint32_t>(product.m_nWalkAnimate), CHARGE_TURN_FACTOR);
    if (m_nGearCount >= 2)
        SendChangeAnim(2);
    m_Unit.SetVelocityLimit(GetSpeedForBehaviour(m_tubBehaviour));
    pCharge->AttachToBone(m_pOwner, product.m_nAttachPlace, false);
    // Carried, the charge does not age: its fuse starts when it is set off.
    pCharge->SetFuse(false, false);
    // The unit counts its own reference for m_pCarried, so code that clears the pointer must also
    // give the reference back.
    AddRefTo(pCharge);
    m_pCarried = pCharge;
    // The harvest check lets a unit go to a storage while this flag is set, so a charge in hand
    // must not pass for a harvested load.
    m_bCarriesLoad = 0;
    return true;
}

// Follows the same steps as TakeExplosive, but the ladder is an ordinary entity from SpawnAttached
// and has no fuse to hold back.
bool CAICinematic::TakeLadder(const SLadderProduct& product)
{
    if (product.m_nMovedType == -1)
        return false;
    // The type to put up on the wall is read from this copy after the carried ladder has been
    // dropped.
    m_LadderInfo = product;
    CEntity* pLadder = SpawnAttached(product.m_nMovedType, product.m_nAttachPlace);
    if (pLadder == nullptr)
        return false;
    if (m_nGearCount >= 2)
        SetWalkAnimations(static_cast<uint32_t>(product.m_nIdleAnimate),
                          static_cast<uint32_t>(product.m_nWalkAnimate),
                          static_cast<uint32_t>(product.m_nTurnAnimate),
                          static_cast<uint32_t>(product.m_nWalkAnimate), CHARGE_TURN_FACTOR);
    if (m_nGearCount >= 2)
        SendChangeAnim(2);
    m_Unit.SetVelocityLimit(GetSpeedForBehaviour(m_tubBehaviour));
    AddRefTo(pLadder);
    m_pCarried = pLadder;
    m_bCarriesLoad = 0;
    return true;
}

// Equips the unit straight from its nation's lab description, with no lab building involved.
// Without such a description the unit keeps what it carries.
void CAICinematic::MakeLadderEngeneer()
{
    const SUnitDescription* pLab = FindEngineersLab(GetAIDescription(), m_pOwner, ucLADDERLAB);
    if (pLab == nullptr)
        return;
    const CUnitDescriptionManager* pTypes = g_GameTables.m_pUnitDescriptions;
    // Works on a copy, so filling in the type indexes leaves the shared description unchanged.
    SLadderProduct product = pLab->m_LadderLab.m_Product;
    product.m_nMovedType = pTypes->GetIndexByName(pLab->m_LadderLab.m_strNameLadderMoved.GetString());
    product.m_nBasedType = pTypes->GetIndexByName(pLab->m_LadderLab.m_strNameLadderBased.GetString());
    // The old burden has to go first, because TakeLadder overwrites m_pCarried without releasing
    // what it pointed to.
    DropCarried(true);
    TakeLadder(product);
}

// The charge's counterpart of MakeLadderEngeneer: it resolves one type name and hands the product
// to TakeExplosive.
void CAICinematic::MakeMineEngeneer()
{
    const SUnitDescription* pLab = FindEngineersLab(GetAIDescription(), m_pOwner, ucEXPLOSIVELAB);
    if (pLab == nullptr)
        return;
    const CUnitDescriptionManager* pTypes = g_GameTables.m_pUnitDescriptions;
    SExplosiveProduct product = pLab->m_ExplosiveLab.m_Product;
    product.m_nExplosiveType = pTypes->GetIndexByName(pLab->m_ExplosiveLab.m_strNameExplosive.GetString());
    DropCarried(true);
    TakeExplosive(product);
}

// Does the deed of the current behaviour, called by OnArriveAtWork itself when there is no
// animation to wait for. Placing needs phase 1 and leaves phase 2, so a repeated call cannot place
// twice.
void CAICinematic::OnActionFrame()
{
    const int nCode = m_tubBehaviour;
    if (nCode == tubEJECT_TROOPS)
    {
        // Half-way through the landing animation the troops may go.
        const SAIDescription* pAI = GetAIDescription();
        CModel* pModel = ModelOf(m_pOwner);
        if (pAI != nullptr && pModel != nullptr && pAI->m_nLandingAnimation != 0)
            pModel->StopAnimation(static_cast<uint32_t>(pAI->m_nLandingAnimation), CModel::smNOW);
        m_bEjectAnimDone = 1;
        return;
    }
    if ((nCode != tubLADDER_ON_WALL && nCode != tubEXPLODE_ENTITY && nCode != tubEXPLODE_POINT) ||
        m_nCarryPhase != 1)
        return;
    if (nCode == tubLADDER_ON_WALL)
    {
        DropCarried(true);
        // If the host is gone or the index lies outside the list, no ladder is put up, yet the
        // carried one is already dropped and the phase still moves on.
        if (m_pHost != nullptr && m_nLadderPlace >= 0 && m_nLadderPlace < m_aLadderPlaces.GetSize())
        {
            const SPoint2D place = m_aLadderPlaces[m_nLadderPlace];
            m_pHost->SpawnLadder(m_LadderInfo.m_nBasedType, place.x, place.y, m_pOwner->m_nOwner);
        }
    }
    else
    {
        SetOffCarriedCharge(false);
    }
    // Phase 0 is the way there, 1 the putting and 2 the finished deed. StepCarry and
    // OnArriveAtWork's placing branch act only in phase 0.
    m_nCarryPhase = 2;
    UpdateActionPoint(0.0f);
}

// Returns true when the arrival was dealt with here, and false for other behaviours or when the
// putting has already begun.
bool CAICinematic::OnArriveAtWork()
{
    switch (m_tubBehaviour)
    {
    case tubHARVEST:
        // The door of a source or a storage: the passage goes on.
        return true;
    case tubCHANGE_PROFESSION:
    case tubTAKE_EXPLOSION:
    case tubTAKE_LADDER:
        // The unit is entered as visitor only in the first state of the passage; arrivals in later
        // states leave the links alone.
        if (m_Unit.m_StateMovingInHouse == mhFIRST && m_pHost != nullptr)
            if (CAIInfo* pLinks = m_pHost->GetAIInfo())
                pLinks->SetVisitor(m_pOwner);
        return true;
    case tubEXPLODE_ENTITY:
    case tubEXPLODE_POINT:
    case tubLADDER_ON_WALL:
        break;
    default:
        return false;
    }
    if (m_nCarryPhase != 0)
        return false;
    // Must come before the call to OnActionFrame below, which ignores these behaviours in any
    // phase but 1.
    m_nCarryPhase = 1;
    // The ladder is set up with the charge's putting animation too: both read the explosive record.
    const auto nAnim = static_cast<uint32_t>(m_ExplosiveInfo.m_nPuttingAnimate);
    CModel* pModel = ModelOf(m_pOwner);
    // With no animation to play, no event would ever come and the order would stay in phase 1, so
    // the deed is done at once.
    if (nAnim == 0 || pModel == nullptr || !pModel->HasAnimation(nAnim))
    {
        OnActionFrame();
        return true;
    }
    // The event time is the frame divided by 30: frame 45 falls 1.5 seconds into the animation.
    if (CModelTemplate* pTemplate = pModel->GetTemplate())
        pTemplate->AddAnimationEvent(ACTION_FRAME_EVENT, nAnim,
                                     m_ExplosiveInfo.m_fFramePutting / FRAMES_PER_SECOND);
    pModel->StopAnimation(nAnim, CModel::smNOW);
    pModel->PlayAnimation(nAnim, 0.0f, 1.0f, CModel::pfONCE | CModel::pfFADE_OUT_ON_STOP);
    pModel->FadeAnimationWeight(nAnim, FADE_TIME, 1.0f);
    return true;
}

// Watches the chosen ladder place while the unit is still on its way. Once phase 0 is over the
// place is no longer questioned.
void CAICinematic::StepCarry()
{
    if (m_tubBehaviour != tubLADDER_ON_WALL || m_nCarryPhase != 0 || m_pHost == nullptr)
        return;
    // Someone stands where the ladder goes: another place, else the order is given up.
    const SPoint2D place{m_ActionPoint.x, m_ActionPoint.y};
    // The distance is half the unit's size, so a unit of size 2 looks 1 around the place.
    if (FindEntityAtPlace(place, 0.5f * m_Unit.GetEntitySize(), m_pOwner, true) == nullptr)
        return;
    // A successful search chooses the ladder places anew, and OnActionFrame later takes its place
    // from that list.
    if (!FindLadderPlace(true, m_pHost, nullptr))
        CancelOrders();
}
