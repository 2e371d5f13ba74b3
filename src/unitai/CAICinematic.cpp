/*
 * Builds a unit's brain from an AI description and rebuilds it when the unit's type or AI changes.
 * Init places the unit and then calls ApplyAIDescription, which copies the figures, gears and
 * turrets; ChangeUnitType and ChangeAIDescription go through the same function, so a loaded
 * description replaces the old one as a whole. Upgrades and force switches then alter the copies
 * held here, not the shared description. The turret list and m_fTurretPower have to change
 * together, and FreeReferences lets go of the entities the brain holds.
 */
#include "unitai/CAICinematic.h"

#include "core/CConsole.h"
#include "core/CRecordSlab.h"
#include "core/CStr.h"
#include "core/CoreServices.h"
#include "landscape/CLandscape.h"
#include "movement/SectorQueries.h"
#include "players/CAIRivalManager.h"
#include "unitai/CAITurret.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"
#include "units/LifeChanges.h"
#include "units/SUnitDescription.h"
#include "units/SUpgradeDescription.h"
#include "units/UnitClasses.h"
#include "units/UnitLife.h"
#include "water/CNeptune.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
const CAIDescriptionManager* GetAITables()
{
    return g_GameTables.m_pAIDescriptions;
}

void PrintLine(const CStr& strLine)
{
    if (g_pConsole != nullptr)
        g_pConsole->Print(strLine);
}

// Maps an angle into the range from 0 up to but not including 360: 450 gives 90 and -90 gives 270.
float NormaliseDegrees(float fDegrees)
{
    // fmod of an infinity is NaN, and NaN would pass both comparisons below unnoticed.
    if (!std::isfinite(fDegrees))
        return 0.0f;
    float fResult = std::fmod(fDegrees, 360.0f);
    if (fResult < 0.0f)
        fResult += 360.0f;
    // A tiny negative angle such as -0.000001 rounds to exactly 360 when 360 is added in float,
    // which would fall outside the range.
    return fResult >= 360.0f ? 0.0f : fResult;
}

// The height a flying unit without a drive place starts at: its altitude over the higher of the
// ground and the water at (x, y).
float GetFlyingStartHeight(float fX, float fY, float fAltitude)
{
    const CWorld* pWorld = g_pWorld;
    // Without a landscape the ground counts as 0. With ground 5, water 8 and altitude 20 the unit
    // starts at 28.
    float fGround = 0.0f;
    if (pWorld != nullptr && pWorld->m_pLandscape != nullptr)
        fGround = pWorld->m_pLandscape->GetHeight(CVector3(fX, fY, 0.0f));
    if (pWorld != nullptr && pWorld->m_pNeptune != nullptr)
    {
        const float fWater = pWorld->m_pNeptune->GetWaterLevel(fX, fY);
        if (fWater > fGround)
            fGround = fWater;
    }
    return fGround + fAltitude;
}

// One record size is enough because CAICinematic is final, so no larger derived object can reach
// its operator new.
constinit CRecordSlab g_AISlab(sizeof(CAICinematic), alignof(CAICinematic));

IUnitBrain* MakeUnitAI(CEntity* pOwner)
{
    return new CAICinematic(pOwner);
}
} // namespace

// Every unit's brain is the unit AI.
constinit SUnitBrainMaker g_UnitBrainMaker = {&MakeUnitAI, &CAICinematic::CheckBrain};

void* CAICinematic::operator new(size_t nBytes)
{
    return g_AISlab.New(nBytes);
}

void CAICinematic::operator delete(void* pAI, size_t)
{
    g_AISlab.Delete(pAI);
}

CAICinematic::CAICinematic(CEntity* pOwner) : m_pOwner(pOwner), m_Unit(this)
{
    // A client mirrors what the host decides: it stands until told otherwise.
    m_tubDefaultBehaviour = UnitLife::IsNetworkClient() ? tubSIMPLE_STAY : tubPATROL_STAY;
    // Starting in the default behaviour makes IsIdle true from the first moment.
    m_tubBehaviour = m_tubDefaultBehaviour;
}

CAICinematic::~CAICinematic()
{
    // FreeReferences normally ran; whatever is still held goes here so nothing leaks.
    FreeReferences();
    FreeGearTables();
}

const SAIDescription* CAICinematic::GetAIDescription() const
{
    // The brain keeps an index, not a pointer, and looks the description up at each call; the
    // result is null until ApplyAIDescription has stored an index.
    const CAIDescriptionManager* pTables = GetAITables();
    return pTables != nullptr ? pTables->GetDescription(m_nDescription) : nullptr;
}

bool CAICinematic::CheckBrain(const SUnitDescription* pDescription)
{
    const CAIDescriptionManager* pTables = GetAITables();
    // With no tables loaded there is nothing to check against, so the unit is let through; Init
    // then goes on with a null description and the members keep their defaults.
    if (pTables == nullptr)
        return true;
    const char* pszName = pDescription != nullptr ? pDescription->m_strAI.GetString() : "";
    if (pTables->FindDescription(pszName) != nullptr)
        return true;
    CStr strLine;
    strLine.Format("Unit type \"%s\" names the AI \"%s\", which no Brain describes: the unit is not made",
                   pDescription != nullptr ? pDescription->m_strType.GetString() : "", pszName);
    PrintLine(strLine);
    return false;
}

bool CAICinematic::Init(const SUnitDescription* pDescription, CVector3& vPosition, float fDirectionDegrees)
{
    // The walkable surface under the unit (a deck, a wall walk) carries it from the start.
    CEntity* pSurfaceHost = nullptr;
    const int nSurface = FindHostContour(m_pOwner, pSurfaceHost);
    // This has to come before ComputePlacement below, which takes the unit's height from the
    // surface held here.
    SetWalkOnEntity(pSurfaceHost, nSurface);

    if (!CheckBrain(pDescription))
        return false;
    const CAIDescriptionManager* pTables = GetAITables();
    // Once CheckBrain has passed, this is null only while no tables are loaded.
    const SAIDescription* pAI =
        pTables != nullptr
            ? pTables->FindDescription(pDescription != nullptr ? pDescription->m_strAI.GetString() : "")
            : nullptr;

    m_vPosition = vPosition;
    // Set before ApplyAIDescription, because ComputeGearSpeeds works out speeds from animation
    // strides for walking units only.
    m_bFly = pAI != nullptr ? pAI->m_bFlying : 0;
    m_fFlightSpeed = 0.0f;
    if (pAI != nullptr && m_bFly != 0 && !pAI->HasDriverPlace())
    {
        // Only a flyer without a driver's place starts in the air. The height is also written back
        // to vPosition, so the caller places the entity at the same height.
        m_vPosition.z = GetFlyingStartHeight(m_vPosition.x, m_vPosition.y, pAI->m_fAltitude);
        vPosition.z = m_vPosition.z;
    }
    else
    {
        // On the ground or the surface under it; a flying machine with a drive place starts there
        // too.
        ComputePlacement(m_vPosition, vPosition, nullptr);
    }

    ApplyAIDescription(pAI);

    m_Unit.SetDirection(fDirectionDegrees);
    m_fStayDirection = NormaliseDegrees(fDirectionDegrees);

    m_vEyePosition = m_vPosition;
    // Action point, target point and home all begin at the final placed position, after the height
    // was settled, so a new unit has nowhere to go and its post is where it stands.
    m_ActionPoint = SNavPoint(m_vPosition.x, m_vPosition.y, m_vPosition.z);
    m_TargetPoint = m_ActionPoint;
    m_vHome = m_vPosition;
    if (m_pOwner != nullptr)
        m_mOrientation = m_pOwner->m_mOrientation;
    JoinReview();
    return true;
}

void CAICinematic::JoinReview()
{
    // The computer players watch every unit with an AI; a loaded unit joins again as it loads.
    CWorld* pWorld = g_pWorld;
    if (pWorld != nullptr && pWorld->m_pAIRivalManager != nullptr && m_pOwner != nullptr)
        pWorld->m_pAIRivalManager->GetReviewManager().AddEntity(m_pOwner);
}

// The order of the steps matters: the copied figures and the gear tables must be in place before
// the climb distance and the movement animation, which are worked out from them. A null
// description changes nothing.
int CAICinematic::ApplyAIDescription(const SAIDescription* pDescription)
{
    if (pDescription == nullptr)
        return m_bHasDrivePlace;
    const SAIDescription& ai = *pDescription;

    // 1. The index, the personal values and the description block.
    m_nDescription = ai.m_nIndex;
    // These assignments replace what ApplyUpgrade multiplied or stored here, so speed, rush and
    // resource upgrades count again only once they are applied again.
    m_Personal.m_fSpeedFactor = ai.m_fPersonalSpeed;
    m_Personal.m_fTurnFactor = ai.m_fReservedFactor;
    m_Personal.m_fRushAddForce = ai.m_fRushAddForce;
    m_Personal.m_fRushLossValue = ai.m_fRushLossValue;
    m_Personal.m_nWoodBonus = ai.m_anReserved[0];
    m_Personal.m_nStoneBonus = ai.m_anReserved[1];
    m_Personal.m_nIronBonus = ai.m_anReserved[2];
    m_Values.m_bImmune = ai.m_bImmune;
    m_Values.m_nSetAtNormale = ai.m_nGroundFit;
    m_Values.m_fAltitudeSeaLevel = ai.m_fSeaLevelAltitude;
    m_Values.m_fAltitude = ai.m_fAltitude;
    m_Values.m_fFlyClimb = ai.m_fClimb;
    m_Values.m_fScreamRadius = ai.m_fScreamRadius;
    m_Values.m_fScreamPeriod = ai.m_fScreamPeriod;
    m_Values.m_fVisibleRange = ai.m_fVisibleRange;
    m_Values.m_fAudibilityRange = ai.m_fAudibilityRange;
    m_Values.m_fVisibleAngle = ai.m_fVisibleAngle;
    m_Values.m_fEndurance = ai.m_fEndurance;
    m_Values.m_fStomach = ai.m_fStomach;
    m_Values.m_fExperience = ai.m_fExperience;
    m_Values.m_nLevel = ai.m_nLevel;
    m_Values.m_nCharacterPoints = ai.m_nCharacterPoints;
    m_nEyesBarrel = ai.m_nEyesBone;
    m_nEyesTargeting = ai.m_nEyesController;

    // 2. The gear tables, their speeds and the controller's gears.
    FreeGearTables();
    // The loop below reads both tables with one index, so the shorter one sets the count: 4 gears
    // with 3 animation records give 3.
    const int nGears = ai.GetGearCount() < static_cast<int>(ai.m_aGearAnimations.size())
                           ? ai.GetGearCount()
                           : static_cast<int>(ai.m_aGearAnimations.size());
    m_nGearCount = nGears;
    // With fewer than two gears both rates keep the -1 that FreeGearTables has just set.
    if (nGears >= 2)
    {
        m_fBraking = ai.m_fBraking;
        m_fAcceleration = ai.m_fAcceleration;
    }
    if (nGears > 0)
    {
        m_pSpeedGears = new SAISpeedGear[static_cast<size_t>(nGears)];
        m_pGearAnimations = new SAIGearAnimations[static_cast<size_t>(nGears)];
        for (int i = 0; i < nGears; ++i)
        {
            // The records are copied because later steps change them for this unit alone, while
            // the description is shared by every unit that names it.
            m_pSpeedGears[i] = ai.m_aGears[static_cast<size_t>(i)];
            m_pGearAnimations[i] = ai.m_aGearAnimations[static_cast<size_t>(i)];
        }
    }
    // This rewrites the speeds in the copied gears, so it runs before the controller is set up and
    // before ComputeClimbDistance reads the last gear.
    ComputeGearSpeeds();
    m_Unit.Init(this);

    // 3. The turrets.
    BuildTurrets(ai);

    // 4. and 5. The climb distance; the movement animation starts afresh.
    ComputeClimbDistance();
    StartMoveAnimation();

    // 6.
    m_bHasDrivePlace = ai.HasDriverPlace() ? 1 : 0;
    return m_bHasDrivePlace;
}

// Pointers and count are reset together, so no loop over m_nGearCount can reach freed records and
// a second call deletes nothing.
void CAICinematic::FreeGearTables()
{
    delete[] m_pSpeedGears;
    m_pSpeedGears = nullptr;
    delete[] m_pGearAnimations;
    m_pGearAnimations = nullptr;
    m_nGearCount = 0;
    m_fBraking = -1.0f;
    m_fBrakingTime = -1.0f;
    m_fAcceleration = -1.0f;
    m_fAccelTime = -1.0f;
}

// The result is the square of the last gear's speed over the sum of the climb figure and a third
// of the top speed. With last gear 6, factor 1 and climb 2 it is 72 / (4 + 4) = 9. With a single
// gear the top speed counts as 0, which gives 72 / 4 = 18.
void CAICinematic::ComputeClimbDistance()
{
    m_fClimbDistance = 0.0f;
    if (m_nGearCount < 1 || m_pSpeedGears == nullptr)
        return;
    const float fLast = m_pSpeedGears[m_nGearCount - 1].m_fSpeed;
    const float fTop = m_nGearCount >= 2 ? fLast * m_Personal.m_fSpeedFactor : 0.0f;
    const float fClimb = m_Values.m_fFlyClimb;
    // The divisor below is twice this sum, so a zero here would divide by zero; the distance then
    // stays 0.
    if (fClimb + fTop / 3.0f == 0.0f)
        return;
    m_fClimbDistance = 2.0f * fLast * fLast / (2.0f * fClimb + (2.0f / 3.0f) * fTop);
}

void CAICinematic::DeleteTurrets()
{
    m_aTurrets.DeleteAll();
    m_fTurretPower = 0.0f;
}

void CAICinematic::BuildTurrets(const SAIDescription& description)
{
    DeleteTurrets();
    const int nTurrets = static_cast<int>(description.m_aTurrets.size());
    for (int i = 0; i < nTurrets; ++i)
    {
        CAITurret* pTurret = new CAITurret(this);
        // The index names the Turret block and not a place in the list, since EnableForce can
        // reorder the list later. FindTurretByIndex looks a turret up by its block.
        m_fTurretPower += pTurret->Init(i);
        if (m_aTurrets.Add(pTurret) < 0)
            delete pTurret;
    }
}

void CAICinematic::InitTurrets()
{
    // Without a description the present turrets stay, and only their weapon entities are brought
    // up to date.
    if (const SAIDescription* pDescription = GetAIDescription())
        BuildTurrets(*pDescription);
    UpdateWeaponEntities();
}

void CAICinematic::ChangeUnitType()
{
    // The ids are forgotten, not faded out; ApplyAIDescription ends by starting a movement
    // animation afresh.
    m_nMoveAnim = 0;
    m_nPrevMoveAnim = 0;
    const SUnitDescription* pType = m_pOwner != nullptr ? m_pOwner->GetDescription() : nullptr;
    const CAIDescriptionManager* pTables = GetAITables();
    const SAIDescription* pAI = pType != nullptr && pTables != nullptr
                                    ? pTables->FindDescription(pType->m_strAI.GetString())
                                    : nullptr;
    // A new type whose AI no Brain describes keeps the present brain rather than losing it.
    ApplyAIDescription(pAI != nullptr ? pAI : GetAIDescription());
    UpdateWeaponEntities();
}

bool CAICinematic::ChangeAIDescription(const char* pszName)
{
    const CAIDescriptionManager* pTables = GetAITables();
    const SAIDescription* pAI =
        pTables != nullptr && pszName != nullptr ? pTables->FindDescription(pszName) : nullptr;
    // The name is settled before anything is touched, so a refusal leaves the unit as it was.
    // ChangeUnitType differs: it falls back to the present description.
    if (pAI == nullptr)
        return false;
    m_nMoveAnim = 0;
    m_nPrevMoveAnim = 0;
    ApplyAIDescription(pAI);
    UpdateWeaponEntities();
    return true;
}

int CAICinematic::EnableForce(const char* pszForce, bool bEnable)
{
    const CAIDescriptionManager* pTables = GetAITables();
    const int nForce = pTables != nullptr && pszForce != nullptr ? pTables->FindForce(pszForce) : -1;
    if (nForce < 0)
        return -1;
    const int nTurrets = m_aTurrets.GetSize();
    if (nTurrets == 0)
        return nForce;
    // Every turret is handled once, in the list's order at the call: take a snapshot, since a
    // turret whose power changes moves within the list.
    CDynArray<CAITurret*> aOrder(nTurrets, 1);
    // The snapshot only borrows the turrets; m_aTurrets remains their owner.
    for (CAITurret* pTurret : m_aTurrets)
        aOrder.Add(pTurret);
    for (CAITurret* pTurret : aOrder)
    {
        const float fBefore = pTurret->GetPower();
        const float fAfter = pTurret->SwitchWeapon(nForce, bEnable);
        // An unchanged power leaves both the total and the turret's place in the list as they are.
        if (fAfter == fBefore)
            continue;
        // Adding the difference keeps the total equal to the sum over the turrets without adding
        // them all up again.
        m_fTurretPower += fAfter - fBefore;
        for (int i = 0; i < m_aTurrets.GetSize(); ++i)
            if (m_aTurrets[i] == pTurret)
            {
                // The same pointer goes back in below, so this relies on RemoveAt leaving the
                // turret alive although the list owns its elements.
                m_aTurrets.RemoveAt(i);
                break;
            }
        int nAt = 0;
        // Turrets of equal power are passed, so the moved one goes behind them. In a list of
        // powers 9, 5, 3 where the 3 becomes 7, removal leaves 9 and 5, the search stops at index
        // 1 and the result is 9, 7, 5.
        while (nAt < m_aTurrets.GetSize() && !(m_aTurrets[nAt]->GetPower() < fAfter))
            ++nAt;
        m_aTurrets.InsertAt(nAt, pTurret);
    }
    return nTurrets;
}

// Upgrades combine in different ways: speed and turn factors multiply and passenger places add up,
// while rush and resource values replace the earlier ones. Applying the same upgrade twice
// therefore matters for some kinds only.
void CAICinematic::ApplyUpgrade(const SUpgradeEffect& upgrade)
{
    switch (upgrade.m_nKind)
    {
    case ueWEAPON_UPGRADE:
        for (CAITurret* pTurret : m_aTurrets)
            pTurret->ApplyWeaponUpgrade(upgrade);
        break;
    case ueSWITCH_ON_WEAPON:
    case ueSWITCH_OFF_WEAPON:
        EnableForce(upgrade.m_strText.GetString(), upgrade.m_nKind == ueSWITCH_ON_WEAPON);
        break;
    case ueSPEED:
    {
        const float fSpeed = static_cast<float>(std::atof(upgrade.m_strText.GetString()));
        const float fTurn = static_cast<float>(std::atof(upgrade.m_strText2.GetString()));
        // A factor that is not a finite number would poison every speed after it.
        if (std::isfinite(fSpeed) && std::isfinite(fTurn))
        {
            // Two upgrades of 1.2 give 1.44. Both factors change or neither does, since one check
            // covers the pair.
            m_Personal.m_fSpeedFactor *= fSpeed;
            m_Personal.m_fTurnFactor *= fTurn;
        }
        break;
    }
    case ueRUSH:
        m_Personal.m_fRushAddForce = upgrade.m_fRushAddForce;
        m_Personal.m_fRushLossValue = upgrade.m_fRushLossValue;
        break;
    case ueADD_PASSENGER:
        m_nPassengerBonus += std::atoi(upgrade.m_strText.GetString());
        break;
    case ueRESOURCE:
        if (upgrade.m_nResource == 1)
            m_Personal.m_nWoodBonus = upgrade.m_nResourceAddition;
        else if (upgrade.m_nResource == 2)
            m_Personal.m_nStoneBonus = upgrade.m_nResourceAddition;
        else if (upgrade.m_nResource == 3)
            m_Personal.m_nIronBonus = upgrade.m_nResourceAddition;
        break;
    default:
        break;
    }
}

// May run more than once: each pointer is cleared and each list emptied, so the destructor's call
// after an earlier one finds nothing left to release.
void CAICinematic::FreeReferences()
{
    // These are the counted raw pointers. m_pOwner is left out because it is not counted and must
    // not be released here.
    CEntity** const apHeld[] = {&m_pHost, &m_pCarried, &m_pTool, &m_pDriver};
    for (CEntity** ppEntity : apHeld)
    {
        ReleaseRef(*ppEntity);
        *ppEntity = nullptr;
    }
    m_Unit.FreeReferences();
    CEntityVector* const apLists[] = {&m_aEnemies,     &m_aThreats,        &m_aPassengers,    &m_aAlarm,
                                      &m_aIdleFriends, &m_aWoundedFriends, &m_aDamagedFriends};
    for (CEntityVector* pList : apLists)
        pList->RemoveAll();
    m_aEngageTargets.RemoveAll();
    m_aOtherTargets.RemoveAll();
    m_WalkOnEntity = nullptr;
    // The turrets drop only what they refer to; they themselves stay in the list until the brain
    // is destroyed or its turrets are rebuilt.
    for (CAITurret* pTurret : m_aTurrets)
        pTurret->FreeReferences();
    m_aBehaviorPhase.Clear();
    m_aCandidates.RemoveAll();
}

void CAICinematic::SetHome(int nBuildingId, const CVector3& vHome, float fRange)
{
    // The building's id is kept in the owner entity, while the home point and the range stay in
    // the brain.
    if (m_pOwner != nullptr)
        m_pOwner->m_nLastOwner = nBuildingId;
    m_vHome = vHome;
    m_fWanderRange = fRange;
}

void CAICinematic::SetExperienceAndLevel(int nExperience, int nLevel)
{
    // Held as a float, so GetExperience cuts off any fraction gained later: 12.7 reads as 12.
    m_fExperience = static_cast<float>(nExperience);
    m_nLevel = nLevel;
    // The level adds to the unit's maximum hit points.
    LifeChanges::Note();
}

void CAICinematic::GetCustomFormationPlace(float& fX, float& fY) const
{
    fX = m_CustomFormationPlace[0];
    fY = m_CustomFormationPlace[1];
}

void CAICinematic::SetCustomFormationPlace(float fX, float fY)
{
    m_CustomFormationPlace[0] = fX;
    m_CustomFormationPlace[1] = fY;
}

bool CAICinematic::IsMachine() const
{
    const SAIDescription* pAI = GetAIDescription();
    if (pAI == nullptr)
        return false;
    const int nClass = pAI->m_nUnitClass;
    // The range test depends on the order of the class codes: a code added between ucRAM and
    // ucLANDINGSHIP would count as a machine, while ucARTILLERY is named separately.
    return nClass == ucARTILLERY || (nClass >= ucRAM && nClass <= ucLANDINGSHIP);
}

void CAICinematic::GetFireSector(float afSector[4]) const
{
    for (int i = 0; i < 4; ++i)
        afSector[i] = 0.0f;
}
