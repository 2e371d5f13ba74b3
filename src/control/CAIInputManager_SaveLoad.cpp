// The command input's section of a saved game.

#include "control/CAIInputManager.h"

#include "core/CBinaryFile.h"
#include "effects/CFire.h"
#include "things/SavedRefs.h"
#include "units/CEntity.h"
#include "units/CEntityPtr.h"

#include <cmath>
#include <utility>

namespace
{
// Bytes a saved record takes at least: a thing reference, a lasso point, a rule without entries,
// an entry, an event place.
constexpr int64_t REF_BYTES = 4;
constexpr int64_t POINT_BYTES = 8;
// In the order SaveLoadRule reads them: code 4, window 8, radius 4, entry limit 4 and entry count
// 4, so 24 bytes for a rule with no entries. A new field in the rule must be added here too.
constexpr int64_t RULE_MIN_BYTES = 4 + 8 + 4 + 4 + 4;
// One reference of 4 bytes, three coordinates of 4 and a time of 8, 24 bytes in all.
constexpr int64_t ENTRY_BYTES = 4 + 12 + 8;
constexpr int64_t PLACE_BYTES = 16;
constexpr int32_t MAX_MAP_EVENT_CODE = 29;

// Only a load tests the value, after it has been stored, so on refusal the target already holds
// the bad number and the caller must drop it.
template <class T>
bool SaveLoadFinite(T& value, CBinaryFile& file, bool bSave)
{
    return file.SaveLoadValue(value, bSave) && (bSave || std::isfinite(value));
}

// A count both ways: a load refuses a negative one, one above nMaximum, and one the bytes left
// cannot hold at nBytesEach.
bool SaveLoadCount(int32_t& nCount, CBinaryFile& file, bool bSave, int32_t nMaximum, int64_t nBytesEach)
{
    if (bSave)
        return file.WriteInt(nCount);
    // The bytes left bound the count before a loop trusts it: 1000 lasso points at 8 bytes each
    // are refused unless 8000 bytes remain.
    return file.ReadCount(nCount, nMaximum, nBytesEach);
}

// A list of counted references: a count, then a reference each. A load appends the non-null ones
// to an empty list.
template <class T>
bool SaveLoadRefList(CDynArray<T*>& aList, CBinaryFile& file, bool bSave)
{
    // On a load this size is only a starting value, which the count read from the file replaces.
    int32_t nCount = aList.GetSize();
    if (!SaveLoadCount(nCount, file, bSave, CAIInputManager::MAX_SAVED_RECORDS, REF_BYTES))
        return false;
    // The count covers null references as well, so five saved with one null among them load as a
    // list of four.
    for (int i = 0; i < nCount; ++i)
    {
        T* pObject = bSave ? aList[i] : nullptr;
        if (!SaveLoadRefOf(pObject, file, bSave))
            return false;
        if (!bSave && pObject != nullptr && aList.Add(pObject) < 0)
        {
            // The reference just read belongs to nobody until the list takes it, so a failed Add
            // has to give it back here.
            pObject->Release();
            return false;
        }
    }
    return true;
}

// Exchanges the contents by three moves. The elements are not visited, so arrays of counted
// pointers change hands without any reference count changing.
template <class T>
void SwapArrays(CDynArray<T>& a, CDynArray<T>& b)
{
    CDynArray<T> parked(std::move(a));
    a = std::move(b);
    b = std::move(parked);
}

void SwapVectors(CEntityVector& a, CEntityVector& b)
{
    SwapArrays(a.m_aEntities, b.m_aEntities);
}

bool SaveLoadRule(SMapEventRule& rule, CBinaryFile& file, bool bSave)
{
    if (!file.SaveLoadInt(rule.m_nCode, bSave) || !SaveLoadFinite(rule.m_dWindow, file, bSave) ||
        !SaveLoadFinite(rule.m_fRadius, file, bSave) || !file.SaveLoadInt(rule.m_nMaxEntries, bSave))
        return false;
    // The entry limit is checked before it serves as the upper bound of the entry count below;
    // otherwise a damaged limit would let a damaged count through.
    if (!bSave && (rule.m_nCode < 0 || rule.m_nCode > MAX_MAP_EVENT_CODE || rule.m_nMaxEntries < 0 ||
                   rule.m_nMaxEntries > CAIInputManager::MAX_RULE_ENTRIES))
        return false;
    int32_t nEntries = rule.m_aEntries.GetSize();
    // A rule never holds more entries than it allows.
    if (!SaveLoadCount(nEntries, file, bSave, rule.m_nMaxEntries, ENTRY_BYTES))
        return false;
    for (int i = 0; i < nEntries; ++i)
    {
        SMapEventEntry* pEntry = bSave ? rule.m_aEntries[i] : new (std::nothrow) SMapEventEntry;
        if (pEntry == nullptr)
            return false;
        // The entry joins the rule before its fields are read. If a later read fails, the rule
        // already owns it, and only a failed Add needs the delete.
        if (!bSave && rule.m_aEntries.Add(pEntry) < 0)
        {
            delete pEntry;
            return false;
        }
        if (!SaveLoadRefOf(pEntry->m_pSound, file, bSave) || !SaveLoadFinite(pEntry->m_fX, file, bSave) ||
            !SaveLoadFinite(pEntry->m_fY, file, bSave) || !SaveLoadFinite(pEntry->m_fZ, file, bSave) ||
            !SaveLoadFinite(pEntry->m_dTime, file, bSave))
            return false;
    }
    return true;
}
} // namespace

// A save writes straight from the live fields. A load goes through a second object and reaches
// this one only when the whole section has been accepted.
bool CAIInputManager::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (bSave)
        return SaveLoadFields(file, true);
    // Everything is read into a command input of its own: a refused section leaves this one as it
    // ran, and the references the refused one took are let go with it.
    CAIInputManager loaded{SBare{}};
    if (!loaded.SaveLoadFields(file, false))
        return false;
    // The exchange leaves the former state in the local object, which goes out of scope on return.
    TakeLoadedFields(loaded);
    return true;
}

// One sequence of calls serves both directions, so its order is the file format: moving, adding or
// dropping a line changes what older saves mean. A failed load returns at once with the fields
// half filled, which is why SaveLoad runs it on a separate object.
bool CAIInputManager::SaveLoadFields(CBinaryFile& file, bool bSave)
{
    if (!file.SaveLoadMarker("CAIInputManagerStart", bSave) || !file.SaveLoadInt(m_nPlayer, bSave))
        return false;
    // A player the game cannot have is damage.
    if (!bSave && (m_nPlayer < -1 || m_nPlayer >= MAX_LOCAL_PLAYER))
        return false;
    if (!SaveLoadRefOf(m_pDragTarget, file, bSave))
        return false;
    // A loaded game starts with no lasso or drag; the drag target stays until the next order press.
    if (!bSave)
        ResetDrag();
    if (!m_Selection.SaveLoad(file, bSave) || !m_PrevSelection.SaveLoad(file, bSave) ||
        !file.SaveLoadInt(m_nSpell, bSave) || !file.SaveLoadValue(m_bClickToggles, bSave))
        return false;
    // No group count is written, so the number of groups is part of the format.
    for (CEntityVector& group : m_aGroups)
        if (!group.SaveLoad(file, bSave))
            return false;
    // NO_COMMAND is itself a legal value, the highest one, hence the test with > and not >=.
    if (!file.SaveLoadInt(m_nCommand, bSave) || (!bSave && (m_nCommand < 0 || m_nCommand > NO_COMMAND)))
        return false;

    int32_t nPoints = m_aLassoPolygon.GetSize();
    if (!SaveLoadCount(nPoints, file, bSave, MAX_SAVED_RECORDS, POINT_BYTES))
        return false;
    // Room for every point is made first, so the Add in the loop, whose result is not looked at,
    // does not have to grow the array.
    if (!bSave && !m_aLassoPolygon.SetCapacity(nPoints))
        return false;
    for (int i = 0; i < nPoints; ++i)
    {
        SPoint2D point = bSave ? m_aLassoPolygon[i] : SPoint2D{0.0f, 0.0f};
        if (!SaveLoadFinite(point.x, file, bSave) || !SaveLoadFinite(point.y, file, bSave))
            return false;
        if (!bSave)
            m_aLassoPolygon.Add(point);
    }
    if (!SaveLoadFinite(m_fLassoLength, file, bSave) || !SaveLoadRefOf(m_pBuildingPreview, file, bSave) ||
        !SaveLoadFinite(m_fPreviewAngle, file, bSave) || !SaveLoadFinite(m_vRotateCursor.x, file, bSave) ||
        !SaveLoadFinite(m_vRotateCursor.y, file, bSave) || !file.SaveLoadValue(m_bPlacePressed, bSave) ||
        !SaveLoadFinite(m_dPulsePhase, file, bSave) || !file.SaveLoadValue(m_bPlaceValid, bSave) ||
        !file.SaveLoadValue(m_bPlaceAffordable, bSave) || !file.SaveLoadValue(m_bHeadingLocked, bSave))
        return false;

    // The saved rules replace the present ones, entries and all.
    int32_t nRules = m_aMapEventRules.GetSize();
    if (!SaveLoadCount(nRules, file, bSave, MAX_SAVED_RECORDS, RULE_MIN_BYTES))
        return false;
    if (!bSave)
        DeleteRules();
    for (int i = 0; i < nRules; ++i)
    {
        SMapEventRule* pRule = bSave ? m_aMapEventRules[i] : new (std::nothrow) SMapEventRule;
        if (pRule == nullptr)
            return false;
        // As with the entries, the rule is handed to the list before it is read, so a refusal
        // halfway leaves it with an owner.
        if (!bSave && m_aMapEventRules.Add(pRule) < 0)
        {
            delete pRule;
            return false;
        }
        if (!SaveLoadRule(*pRule, file, bSave))
            return false;
    }

    if (!SaveLoadRefList(m_aPlaceObstacles, file, bSave) ||
        !SaveLoadRefList(m_aObstacleMarkers, file, bSave) ||
        !SaveLoadRefList(m_aGridNodeMarkers, file, bSave) || !m_WallPiecePreviews.SaveLoad(file, bSave) ||
        !m_DirectionMarkers.SaveLoad(file, bSave) || !SaveLoadRefOf(m_pCurrentRallyMarker, file, bSave) ||
        !SaveLoadRefOf(m_pRallyPointMarker, file, bSave))
        return false;
    // The walk markers are reached through a pointer, so it is tested before the loop indexes it;
    // without the array a save fails as well as a load.
    if (m_apWalkMarkers == nullptr)
        return false;
    // A fixed number of references without a count. Null ones keep their slot, unlike in the lists
    // above, where a load leaves them out.
    for (int i = 0; i < WALK_MARKERS; ++i)
        if (!SaveLoadRefOf(m_apWalkMarkers[i], file, bSave))
            return false;
    if (!SaveLoadRefOf(m_pFormationDirectionMarker, file, bSave) ||
        !SaveLoadRefList(m_aFormationMarkersGood, file, bSave) ||
        !SaveLoadRefList(m_aFormationMarkersBad, file, bSave) || !file.SaveLoadInt(m_nFormation, bSave))
        return false;
    if (!bSave && (m_nFormation < 0 || m_nFormation >= FORMATION_COUNT))
        return false;
    if (!SaveLoadRefOf(m_pPlaceEffect, file, bSave) || !file.SaveLoadValue(m_bPlaceEffectGood, bSave))
        return false;

    int32_t nPlaces = m_aEventPlaces.GetSize();
    if (!SaveLoadCount(nPlaces, file, bSave, MAX_EVENT_PLACES, PLACE_BYTES))
        return false;
    for (int i = 0; i < nPlaces; ++i)
    {
        SEventPlace place = bSave ? m_aEventPlaces[i] : SEventPlace{};
        if (!SaveLoadFinite(place.m_fX, file, bSave) || !SaveLoadFinite(place.m_fY, file, bSave) ||
            !SaveLoadFinite(place.m_dTime, file, bSave))
            return false;
        if (!bSave && m_aEventPlaces.Add(place) < 0)
            return false;
    }
    // The closing marker catches a reader that has drifted from the writer: if an earlier field
    // took too many or too few bytes, the marker does not match and the load is refused.
    if (!file.SaveLoadInt(m_nObservationGroup, bSave) || !file.SaveLoadMarker("CAIInputManagerEnd", bSave))
        return false;
    // This time is not in the file. A load gives it a fixed value far below zero, and
    // TakeLoadedFields carries that over, so no time from the game being left remains.
    if (!bSave)
        m_dReachTestTime = -1000000.0;
    return true;
}

// Swaps instead of copying, so each object still owns exactly what it holds and no reference is
// taken or released. It has no way to report failure and must follow a complete load. A field that
// a load should replace needs its line here, or the old game's value stays.
void CAIInputManager::TakeLoadedFields(CAIInputManager& loaded)
{
    std::swap(m_nPlayer, loaded.m_nPlayer);
    // The given spells name thing ids of the game being left.
    m_HeroSpells.clear();
    std::swap(m_pDragTarget, loaded.m_pDragTarget);
    // From here to the building flag the fields are not read from the file. They take the values
    // of the newly made object, so held modifiers and a half-drawn lasso do not carry over.
    std::swap(m_vLassoStart, loaded.m_vLassoStart);
    std::swap(m_vDragStart, loaded.m_vDragStart);
    std::swap(m_dDragTime, loaded.m_dDragTime);
    std::swap(m_bAddModifier, loaded.m_bAddModifier);
    std::swap(m_bToggleModifier, loaded.m_bToggleModifier);
    std::swap(m_bFreeLasso, loaded.m_bFreeLasso);
    // UseGroup compares these two to recognise a second press, so the last group pressed in the
    // old game is dropped along with its timer.
    std::swap(m_nLastGroup, loaded.m_nLastGroup);
    std::swap(m_dGroupKeyTime, loaded.m_dGroupKeyTime);
    std::swap(m_dIdleWorkersTime, loaded.m_dIdleWorkersTime);
    std::swap(m_dGatherersTime, loaded.m_dGatherersTime);
    std::swap(m_dSingleSelectTime, loaded.m_dSingleSelectTime);
    // SelectInScreenRect sets the stamp, type, tool and building flag anew before each query, so
    // these values matter only until the next one.
    std::swap(m_nLassoStamp, loaded.m_nLassoStamp);
    std::swap(m_nLassoType, loaded.m_nLassoType);
    std::swap(m_nLassoTool, loaded.m_nLassoTool);
    std::swap(m_bLassoBuildings, loaded.m_bLassoBuildings);
    // Only the lists change places. The selection mark on each entity is not touched, in contrast
    // to ClearSelection, which resets it.
    SwapVectors(m_Selection, loaded.m_Selection);
    SwapVectors(m_PrevSelection, loaded.m_PrevSelection);
    std::swap(m_nSpell, loaded.m_nSpell);
    std::swap(m_bClickToggles, loaded.m_bClickToggles);
    // Group 0 is exchanged too, although UseGroup accepts only numbers from 1 up.
    for (int i = 0; i < GROUP_COUNT; ++i)
        SwapVectors(m_aGroups[i], loaded.m_aGroups[i]);
    std::swap(m_nCommand, loaded.m_nCommand);
    SwapArrays(m_aLassoPolygon, loaded.m_aLassoPolygon);
    std::swap(m_fLassoLength, loaded.m_fLassoLength);
    std::swap(m_pBuildingPreview, loaded.m_pBuildingPreview);
    std::swap(m_fPreviewAngle, loaded.m_fPreviewAngle);
    std::swap(m_vRotateCursor, loaded.m_vRotateCursor);
    std::swap(m_bPlacePressed, loaded.m_bPlacePressed);
    std::swap(m_dPulsePhase, loaded.m_dPulsePhase);
    std::swap(m_bPlaceValid, loaded.m_bPlaceValid);
    std::swap(m_bPlaceAffordable, loaded.m_bPlaceAffordable);
    std::swap(m_bHeadingLocked, loaded.m_bHeadingLocked);
    // The array holds pointers, so the rules and their entries stay where they are in memory and
    // only their owner changes.
    SwapArrays(m_aMapEventRules, loaded.m_aMapEventRules);
    SwapArrays(m_aPlaceObstacles, loaded.m_aPlaceObstacles);
    SwapArrays(m_aObstacleMarkers, loaded.m_aObstacleMarkers);
    SwapArrays(m_aGridNodeMarkers, loaded.m_aGridNodeMarkers);
    SwapVectors(m_WallPiecePreviews, loaded.m_WallPiecePreviews);
    SwapVectors(m_DirectionMarkers, loaded.m_DirectionMarkers);
    std::swap(m_pCurrentRallyMarker, loaded.m_pCurrentRallyMarker);
    std::swap(m_pRallyPointMarker, loaded.m_pRallyPointMarker);
    // Exchanges the pointer to the whole marker array in one step, not the markers one by one.
    std::swap(m_apWalkMarkers, loaded.m_apWalkMarkers);
    std::swap(m_pFormationDirectionMarker, loaded.m_pFormationDirectionMarker);
    SwapArrays(m_aFormationMarkersGood, loaded.m_aFormationMarkersGood);
    SwapArrays(m_aFormationMarkersBad, loaded.m_aFormationMarkersBad);
    std::swap(m_nFormation, loaded.m_nFormation);
    std::swap(m_pPlaceEffect, loaded.m_pPlaceEffect);
    std::swap(m_bPlaceEffectGood, loaded.m_bPlaceEffectGood);
    SwapArrays(m_aEventPlaces, loaded.m_aEventPlaces);
    std::swap(m_nObservationGroup, loaded.m_nObservationGroup);
    std::swap(m_dReachTestTime, loaded.m_dReachTestTime);
}
