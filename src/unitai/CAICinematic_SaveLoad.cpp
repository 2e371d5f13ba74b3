// The unit AI's saved record. Every field is read back into the same place it was written from,
// in the same order; a saved game is outside data, so counts are bounded and references resolved
// through the world's saved-game link.

#include "unitai/CAICinematic.h"

#include "core/CBinaryFile.h"
#include "things/WorldLinks.h"
#include "unitai/CAITurret.h"
#include "unitai/SavedArrays.h"
#include "units/CAIDescriptionManager.h"
#include "units/CUnitDescriptionManager.h"
#include "units/LifeChanges.h"
#include "world/CGameTables.h"

#include <cmath>

namespace
{
// Feature bits of the saved game being read: a record written before a field existed lacks it.
constexpr int32_t FEATURE_SKIP_COLLISION = 4;
constexpr int32_t FEATURE_CUSTOM_FORMATION = 8;
// Without a loader to ask (a record read on its own), every field is there.
constexpr int32_t ALL_FEATURES = 1 | 2 | 4 | 8;
// More gears than any description gives is damage.
constexpr int32_t MAX_SAVED_GEARS = 1000;

bool HasFeature(int32_t nBit)
{
    const int32_t nVersion = g_pWorldLinks != nullptr ? g_pWorldLinks->GetLoadedVersion() : ALL_FEATURES;
    return (nVersion & nBit) != 0;
}

// A counted reference: a load lets go of the one held and keeps the one the link made.
bool SaveLoadHeld(CEntity*& pHeld, CBinaryFile& file, bool bSave)
{
    if (bSave)
        return EntityRefs::SaveLoad(pHeld, file, true);
    CEntity* pLoaded = nullptr;
    if (!EntityRefs::SaveLoad(pLoaded, file, false))
        return false;
    ReleaseRef(pHeld);
    pHeld = pLoaded;
    return true;
}

// A gear table: a presence word (0 or 1), then nCount records when present.
template <typename T>
bool SaveLoadGearTable(T*& pTable, int32_t nCount, CBinaryFile& file, bool bSave)
{
    int32_t nPresent = pTable != nullptr ? 1 : 0;
    if (!file.SaveLoadInt(nPresent, bSave))
        return false;
    if (bSave)
    {
        for (int32_t i = 0; nPresent != 0 && i < nCount; ++i)
            if (!file.SaveLoadValue(pTable[i], true))
                return false;
        return true;
    }
    delete[] pTable;
    pTable = nullptr;
    if (nPresent == 0)
        return true;
    if (nPresent != 1 || nCount <= 0 ||
        !EntityRefs::IsCountPossible(nCount, file, static_cast<int>(sizeof(T))))
        return false;
    pTable = new T[static_cast<size_t>(nCount)];
    for (int32_t i = 0; i < nCount; ++i)
        if (!file.SaveLoadValue(pTable[i], false))
            return false;
    return true;
}
} // namespace

bool CAICinematic::SaveLoad(CBinaryFile& file, bool bSave)
{
    const CUnitDescriptionManager* pTypes = g_GameTables.m_pUnitDescriptions;
    if (pTypes == nullptr)
        return false;
    if (!bSave)
    {
        // The level and the boosts count in the hit points of the unit; the loaded lists were never
        // checked here.
        LifeChanges::Note();
        m_nWoundedCheckedAt = 0;
        m_nScannedCheckedAt = 0;
    }

    // 1. and 2.
    if (!file.SaveLoadMarker("CAICinematic", bSave) || !file.SaveLoadValue(m_bIgnoreBorder, bSave) ||
        !file.SaveLoadInt(m_nSpeedMode, bSave))
        return false;

    // 3. Places.
    if (!file.SaveLoadValue(m_vPosition, bSave) || !file.SaveLoadValue(m_vEyePosition, bSave) ||
        !file.SaveLoadValue(m_ActionPoint, bSave) || !file.SaveLoadValue(m_TargetPoint, bSave) ||
        !file.SaveLoadValue(m_AimPoint, bSave) || !file.SaveLoadValue(m_vJumpPosition, bSave) ||
        !file.SaveLoadValue(m_Snapshot, bSave) || !file.SaveLoadValue(m_vVelocity, bSave) ||
        !file.SaveLoadValue(m_vLastPosition, bSave) || !file.SaveLoadValue(m_vHome, bSave) ||
        !file.SaveLoadValue(m_vUp, bSave) || !file.SaveLoadValue(m_vEyeOffset, bSave))
        return false;

    // 4. The 4-byte values.
    float* const apFloats[] = {&m_fFlightSpeed,    &m_fClimbDistance,     &m_fAnimSpeed,
                               &m_fBrakingTime,    &m_fBraking,           &m_fAccelTime,
                               &m_fAcceleration,   &m_fHeightAboveGround, &m_fVerticalSpeed,
                               &m_fPathTimer,      &m_fEnemyScanTimer,    &m_fFriendScanTimer,
                               &m_fActionDistance, &m_fActionDistance3D,  &m_fStayDirection,
                               &m_fTurretPower,    &m_fHarvestTime,       &m_fHeightToGo,
                               &m_fBehaviourTime,  &m_fCountdown,         &m_fWaitTime};
    for (float* pValue : apFloats)
        if (!file.SaveLoadValue(*pValue, bSave))
            return false;
    // The alarm call's countdown has no field of its own: it takes the record's spare word, which
    // was always 0 (a countdown of 0 calls at the next step with enemies in sight). Without it a
    // loaded unit calls its alarm early, and the draws that follow go to other callers.
    if (!file.SaveLoadInt(m_nTrackValue, bSave) || !file.SaveLoadValue(m_fAlarmTimer, bSave) ||
        !file.SaveLoadValue(m_fWanderRange, bSave) || !file.SaveLoadValue(m_fIdleNoticeTimer, bSave))
        return false;
    if (!bSave && !std::isfinite(m_fAlarmTimer))
        return false;
    int32_t* const apInts[] = {&m_nMoveAnim,    &m_nPrevMoveAnim,  &m_nGearCount,      &m_nDescription,
                               &m_nPatrolPoint, &m_nActionAnim,    &m_nPassengerBonus, &m_bHostLoading,
                               &m_bJumpPending, &m_bHasDrivePlace, &m_bCalm,           &m_bCarriesLoad,
                               &m_bEngaged,     &m_bSnapshotValid, &m_bEjectAnimDone,  &m_bFirstSubStep,
                               &m_bEyeOffsetSet};
    for (int32_t* pValue : apInts)
        if (!file.SaveLoadInt(*pValue, bSave))
            return false;
    if (!bSave && (m_nGearCount < 0 || m_nGearCount > MAX_SAVED_GEARS))
        return false;

    // 5. to 7.
    if (!file.SaveLoadValue(m_bSpeedTogether, bSave) || !file.SaveLoadValue(m_mOrientation, bSave) ||
        !SaveLoadHeld(m_pHost, file, bSave) || !SaveLoadHeld(m_pCarried, file, bSave) ||
        !SaveLoadHeld(m_pDriver, file, bSave) || !SaveLoadHeld(m_pTool, file, bSave) ||
        !m_ExplosiveInfo.SaveLoad(file, bSave, *pTypes) || !m_LadderInfo.SaveLoad(file, bSave, *pTypes))
        return false;

    // 8. The behaviour, its phases and the movement kind.
    if (!file.SaveLoadInt(m_tubBehaviour, bSave) || !file.SaveLoadInt(m_tubDefaultBehaviour, bSave) ||
        !file.SaveLoadInt(m_nEyesBarrel, bSave) || !file.SaveLoadInt(m_nEyesTargeting, bSave) ||
        !file.SaveLoadInt(m_nAggressiveMode, bSave) || !file.SaveLoadInt(m_HarvestPhase, bSave) ||
        !file.SaveLoadValue(m_Harvest, bSave) || !file.SaveLoadInt(m_nWorkPhase, bSave) ||
        !file.SaveLoadInt(m_MovingStateInHouse, bSave) || !file.SaveLoadInt(m_nLoadPhase, bSave) ||
        !file.SaveLoadInt(m_nBerthPhase, bSave) || !file.SaveLoadInt(m_nEjectPhase, bSave) ||
        !file.SaveLoadInt(m_nCarryPhase, bSave) || !file.SaveLoadInt(m_bFly, bSave))
        return false;

    // 9. to 11.
    if (!file.SaveLoadValue(m_Personal, bSave) || !file.SaveLoadValue(m_Values, bSave) ||
        !file.SaveLoadValue(m_fSurfaceHeight, bSave) || !file.SaveLoadInt(m_nLadderPlace, bSave) ||
        !file.SaveLoadInt(m_nSelectedWeapon, bSave) || !file.SaveLoadValue(m_bDisableGeneral, bSave))
        return false;
    if (bSave || HasFeature(FEATURE_SKIP_COLLISION))
    {
        if (!file.SaveLoadValue(m_bSkipCollision, bSave))
            return false;
    }
    else
        m_bSkipCollision = 0;

    // 12. and 13.
    if (!SaveLoadGearTable(m_pGearAnimations, m_nGearCount, file, bSave) ||
        !SaveLoadGearTable(m_pSpeedGears, m_nGearCount, file, bSave))
        return false;

    // 14. to 18.
    CEntity* pWalkOn = m_WalkOnEntity.Get();
    if (!file.SaveLoadInt(m_nWalkOnContour, bSave) || !EntityRefs::SaveLoad(pWalkOn, file, bSave))
        return false;
    if (!bSave)
    {
        m_WalkOnEntity = pWalkOn;
        ReleaseRef(pWalkOn); // the held pointer took its own reference
    }
    if (!SavedArrays::SaveLoad(m_aLadderPlaces, file, bSave) ||
        !SavedArrays::SaveLoad(m_aEnemies, file, bSave) || !SavedArrays::SaveLoad(m_aThreats, file, bSave) ||
        !SavedArrays::SaveLoad(m_aPassengers, file, bSave) ||
        !SavedArrays::SaveLoad(m_aPatrolPoints, file, bSave) ||
        !SavedArrays::SaveLoad(m_aAlarm, file, bSave) || !SavedArrays::SaveLoad(m_aIdleFriends, file, bSave))
        return false;
    for (uint8_t& bHeroNear : m_abHeroNear)
        if (!file.SaveLoadValue(bHeroNear, bSave))
            return false;
    if (!SavedArrays::SaveLoad(m_aWoundedFriends, file, bSave) ||
        !SavedArrays::SaveLoad(m_aDamagedFriends, file, bSave))
        return false;

    // 19. The order queue.
    if (!m_aBehaviorPhase.SaveLoad(file, bSave))
        return false;

    // 20. The turrets: on load each is made for this AI before its record is read.
    int32_t nTurrets = m_aTurrets.GetSize();
    if (!file.SaveLoadInt(nTurrets, bSave))
        return false;
    if (bSave)
    {
        for (CAITurret* pTurret : m_aTurrets)
            if (!pTurret->SaveLoad(file, true))
                return false;
    }
    else
    {
        m_aTurrets.DeleteAll();
        if (nTurrets < 0 || nTurrets > MAX_SAVED_TURRETS || !EntityRefs::IsCountPossible(nTurrets, file, 8))
            return false;
        for (int32_t i = 0; i < nTurrets; ++i)
        {
            CAITurret* pTurret = new CAITurret(this);
            const bool bRead = pTurret->SaveLoad(file, false);
            if (m_aTurrets.Add(pTurret) < 0)
            {
                delete pTurret;
                return false;
            }
            if (!bRead)
                return false;
        }
    }

    // 21. to 24.
    if (!m_Unit.SaveLoad(file, bSave) || !file.SaveLoadValue(m_fExperience, bSave) ||
        !file.SaveLoadInt(m_nLevel, bSave) || !file.SaveLoadInt(m_nFormation, bSave))
        return false;
    if (bSave || HasFeature(FEATURE_CUSTOM_FORMATION))
    {
        if (!file.SaveLoadValue(m_CustomFormationPlace, bSave) ||
            !file.SaveLoadInt(m_nCustomFormationId, bSave))
            return false;
    }
    else
    {
        m_CustomFormationPlace[0] = 0.0f;
        m_CustomFormationPlace[1] = 0.0f;
        m_nCustomFormationId = -1;
    }
    if (!file.SaveLoadMarker("CAICinematic", bSave))
        return false;
    if (bSave)
        return true;
    // Values the rest of the AI indexes or switches on must be ones it can have made.
    const bool bValid =
        Behaviours::IsValid(m_tubBehaviour) && Behaviours::IsValid(m_tubDefaultBehaviour) &&
        (m_nAggressiveMode == agHOLD_POSITION || m_nAggressiveMode == agAGGRESSIVE) &&
        m_nSpeedMode >= smAUTO && m_nSpeedMode <= smFULL &&
        (m_nDescription == -1 || (g_GameTables.m_pAIDescriptions != nullptr &&
                                  g_GameTables.m_pAIDescriptions->GetDescription(m_nDescription) != nullptr));
    if (bValid)
        JoinReview();
    return bValid;
}
