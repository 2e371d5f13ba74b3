/*
 * Keeps the unit controller's entity references and its saved record in order; the movement step
 * itself is not worked out here. Obstacle records hold counted references through plain pointers,
 * so whatever drops a record must release it by hand, while the target's pointer looks after its
 * own. Saving and loading run through the same functions with a flag, so the order of the calls is
 * the layout of the record. A load binds the controller, reads the plain fields, then the path,
 * the obstacles and the target, and last the step state.
 */
#include "movement/CUnit.h"

#include "core/CBinaryFile.h"
#include "units/CEntity.h"
#include "units/CEntityVector.h"

namespace
{
// A sane bound for a saved path or obstacle list: no unit ever keeps more.
constexpr int32_t MAX_SAVED_POINTS = 100000;
// The least bytes an obstacle record takes in a saved game: three flags, the rectangle and the
// entity reference.
constexpr int OBSTACLE_RECORD_MIN_BYTES = 3 + 16 + 4;
} // namespace

const char* CUnit::GetSpeedStateName(int nState)
{
    // Indexed by the state's value, so the names must stay in the order of ESpeedState; a value
    // outside the range gives "?".
    static const char* const s_apNames[] = {"Down", "Norm", "Up"};
    return nState >= ssDOWN && nState <= ssUP ? s_apNames[nState] : "?";
}

const char* CUnit::GetTurnStateName(int nState)
{
    static const char* const s_apNames[] = {"Turn", "Norm"};
    return nState >= tsTURN && nState <= tsNORM ? s_apNames[nState] : "?";
}

const char* CUnit::GetMovingInHouseName(int nState)
{
    // Six names for the values 0 to 5: mhLAST is itself a valid index here, not a count.
    static const char* const s_apNames[] = {"mhFIRST", "mhINDIR", "mhIN", "mhOUT", "mhOUTDIR", "mhLAST"};
    return nState >= mhFIRST && nState <= mhLAST ? s_apNames[nState] : "?";
}

CUnit::CUnit(IMoveAsker* pOwner) : m_pOwner(pOwner) {}

CUnit::~CUnit()
{
    // Only the obstacles need a line: m_pTarget is destroyed as a member after this body.
    ReleaseObstacles();
}

void CUnit::FreeReferences()
{
    m_pTarget = nullptr;
    ReleaseObstacles();
}

void CUnit::ReleaseObstacles()
{
    for (SNearObstacle& obstacle : m_aObstacles)
        ReleaseRef(obstacle.m_pEntity);
    // The records go right after their references, so no later walk over the list meets a released
    // entity.
    m_aObstacles.RemoveAll();
    m_Avoidance.Clear();
}

void CUnit::ClearTarget()
{
    m_pTarget = nullptr;
    DropObstaclesIf([](const CEntity& entity) { return entity.IsRemoved(); });
}

int CUnit::RemoveObstacle(const CEntity* pEntity)
{
    // Compares addresses only, so nothing of the entity is read to find its records.
    return DropObstaclesIf([pEntity](const CEntity& entity) { return &entity == pEntity; });
}

// Closes the gaps in place: i reads each record and nKept marks where the next kept one goes. With
// A, B, C and B dropped, C is copied from slot 2 to slot 1, nKept ends at 2 and the list is cut to
// A, C.
int CUnit::DropObstaclesIf(const std::function<bool(const CEntity&)>& pfnDrop)
{
    int nKept = 0;
    for (int i = 0; i < m_aObstacles.GetSize(); ++i)
    {
        // A copy: the release below acts on it, and the slot it came from is overwritten by a
        // later record or cut off at the end. A record without an entity is kept, and the test is
        // not asked about it.
        SNearObstacle obstacle = m_aObstacles[i];
        if (obstacle.m_pEntity != nullptr && pfnDrop(*obstacle.m_pEntity))
        {
            ReleaseRef(obstacle.m_pEntity);
            continue;
        }
        // Nothing gone yet: the record is already in its place.
        if (nKept != i)
            m_aObstacles[nKept] = obstacle;
        ++nKept;
    }
    // A moved record took its reference along, so the slots left over at the end are cut without a
    // release.
    m_aObstacles.Shrink(nKept);
    return nKept;
}

bool CUnit::SaveLoad(CBinaryFile& file, bool bSave)
{
    // A controller built without an owner fails here, at the null test of the other overload.
    return SaveLoad(m_pOwner, file, bSave);
}

bool CUnit::SaveLoad(IMoveAsker* pAI, CBinaryFile& file, bool bSave)
{
    if (pAI == nullptr)
        return false;
    // Bound before anything is read, so the binding stays even when a later field fails.
    if (!bSave)
        m_pAI = pAI;
    // The chain stops at the first failure. A field added, removed or moved here changes the
    // layout for saving and loading alike.
    bool bOk = file.SaveLoadMarker("CUnit", bSave) && file.SaveLoadValue(m_vFreePoint, bSave) &&
               file.SaveLoadValue(m_bFreePointSet, bSave) && file.SaveLoadInt(m_SpeedState, bSave) &&
               file.SaveLoadInt(m_TurnState, bSave) && file.SaveLoadInt(m_nGear, bSave) &&
               file.SaveLoadValue(m_fDirection, bSave) && file.SaveLoadValue(m_fBearing, bSave) &&
               file.SaveLoadValue(m_fStopDistance, bSave) && file.SaveLoadValue(m_fVelocity, bSave) &&
               file.SaveLoadValue(m_fVelocityLimit, bSave) && file.SaveLoadValue(m_fBrakingDistance, bSave) &&
               file.SaveLoadValue(m_fWantedDirection, bSave) && file.SaveLoadValue(m_fLookAhead, bSave) &&
               file.SaveLoadInt(m_bBraking, bSave) && file.SaveLoadInt(m_bCloseToTarget, bSave) &&
               file.SaveLoadValue(m_vPosition, bSave) && file.SaveLoadValue(m_fTurnStep, bSave) &&
               file.SaveLoadValue(m_vTargetPoint, bSave) && file.SaveLoadInt(m_bFace, bSave) &&
               file.SaveLoadInt(m_bMove, bSave) && file.SaveLoadValue(m_Reach, bSave) &&
               file.SaveLoadValue(m_fTargetDistance, bSave) &&
               file.SaveLoadInt(m_StateMovingInHouse, bSave) && file.SaveLoadInt(m_nPathIndex, bSave) &&
               file.SaveLoadValue(m_fRepathTimer, bSave) && file.SaveLoadInt(m_bBackOff, bSave) &&
               file.SaveLoadValue(m_fPushedMass, bSave) && file.SaveLoadInt(m_nAvoidSide, bSave) &&
               file.SaveLoadInt(m_nAvoidState, bSave) && file.SaveLoadInt(m_bPathEndBlocked, bSave) &&
               file.SaveLoadValue(m_fCachedSpeed, bSave) && file.SaveLoadValue(m_fCachedLimit, bSave) &&
               file.SaveLoadValue(m_fCachedDirection, bSave) && file.SaveLoadValue(m_vCachedNormal, bSave) &&
               file.SaveLoadValue(m_aStepQuad, bSave);
    if (!bOk)
        return false;
    // The bound holds both ways: a path with room for more than 100000 points fails a save too,
    // but only a load empties the path.
    if (!m_aPath.SaveLoad(file, bSave) || m_aPath.GetCapacity() > MAX_SAVED_POINTS)
    {
        if (!bSave)
            m_aPath.SetCapacity(0);
        return false;
    }
    if (!SaveLoadObstacles(file, bSave) || !file.SaveLoadValue(m_bRecomputeAvoidance, bSave))
        return false;
    // The link works on a plain pointer, so the target passes through a local; a save leaves
    // m_pTarget as it is.
    CEntity* pTarget = m_pTarget.Get();
    if (!EntityRefs::SaveLoad(pTarget, file, bSave))
        return false;
    if (!bSave)
    {
        // The link gave the loaded target one reference of its own: hand it to m_pTarget.
        m_pTarget = pTarget;
        // Must follow the assignment: by then m_pTarget holds its own reference, whereas releasing
        // first could give up the last one.
        ReleaseRef(pTarget);
    }
    // The step state has to come after the obstacles: loading them calls ReleaseObstacles, which
    // clears the avoidance advice that is restored here.
    return SaveLoadStepState(file, bSave) && file.SaveLoadMarker("CUnit", bSave);
}

bool CUnit::SaveLoadStepState(CBinaryFile& file, bool bSave)
{
    // Everything is read into locals and checked first, so a refused step state leaves these four
    // members untouched.
    SAvoidance avoidance = m_Avoidance;
    uint8_t bPushedOut = m_bPushedOut, bBrakingPointValid = m_bBrakingPointValid;
    SPoint2D vBrakingPoint = m_vBrakingPoint;
    if (!file.SaveLoadValue(avoidance, bSave) || !file.SaveLoadValue(bPushedOut, bSave) ||
        !file.SaveLoadValue(vBrakingPoint, bSave) || !file.SaveLoadValue(bBrakingPointValid, bSave))
        return false;
    if (bSave)
        return true;
    // The two angles are packed as a fourth point, so one call tests all eight floats.
    const SPoint2D aPoints[] = {
        avoidance.m_vPointA, avoidance.m_vPointB, vBrakingPoint, {avoidance.m_fAngleA, avoidance.m_fAngleB}};
    // The flags are read as raw bytes, so anything but 0 or 1 is refused as well.
    if (avoidance.m_nKind < avBLOCKED || avoidance.m_nKind > avNOTHING || bPushedOut > 1 ||
        bBrakingPointValid > 1 || !ArePointsFinite(aPoints, 4))
        return false;
    m_Avoidance = avoidance;
    m_bPushedOut = bPushedOut;
    m_vBrakingPoint = vBrakingPoint;
    m_bBrakingPointValid = bBrakingPointValid;
    return true;
}

bool CUnit::SaveLoadObstacles(CBinaryFile& file, bool bSave)
{
    int32_t nCount = m_aObstacles.GetSize();
    if (!EntityRefs::SaveLoadRecordCount(nCount, file, bSave, OBSTACLE_RECORD_MIN_BYTES))
        return false;
    if (bSave)
    {
        for (SNearObstacle& obstacle : m_aObstacles)
        {
            if (!file.SaveLoadValue(obstacle.m_bPassable, true) ||
                !file.SaveLoadValue(obstacle.m_bGaveWay, true) ||
                !file.SaveLoadValue(obstacle.m_bTarget, true) || !file.SaveLoadValue(obstacle.m_Rect, true) ||
                !EntityRefs::SaveLoad(obstacle.m_pEntity, file, true))
                return false;
        }
        return true;
    }
    // The old list goes once the count has been read, even if that count is then refused.
    ReleaseObstacles();
    if (nCount > MAX_SAVED_POINTS)
        return false;
    for (int32_t i = 0; i < nCount; ++i)
    {
        SNearObstacle obstacle;
        // Add comes last in the chain, so a record enters the list only when read in full. From
        // then on the list owns its reference; a negative result from Add counts as a failed load.
        if (!file.SaveLoadValue(obstacle.m_bPassable, false) ||
            !file.SaveLoadValue(obstacle.m_bGaveWay, false) ||
            !file.SaveLoadValue(obstacle.m_bTarget, false) || !file.SaveLoadValue(obstacle.m_Rect, false) ||
            !EntityRefs::SaveLoad(obstacle.m_pEntity, file, false) || m_aObstacles.Add(obstacle) < 0)
        {
            // What was read so far goes, so a failed load leaves no half list.
            ReleaseRef(obstacle.m_pEntity);
            // Releases the records added before the failing one, which was never in the list and
            // so needed its own release.
            ReleaseObstacles();
            return false;
        }
    }
    return true;
}
