#pragma once

// One order of a unit AI's queue. The record is copied as it stands (it moves through CDynArray),
// so a copy takes no reference of its own: the queue that holds the record owns the one entity
// reference and the patrol list. Whoever puts a record with an entity into a queue adds that
// reference first; taking the record out for good releases it (SAIOrder::Release).

#include "core/CDynArray.h"
#include "units/BehaviourCodes.h"
#include "units/SNavPoint.h"

#include <cstdint>

class CBinaryFile;
class CEntity;

struct SAIOrder
{
    int32_t m_tub = tubPATROL_STAY;
    SNavPoint m_Target; // (0, 0, 0) on the landscape: owner id -1, part 0
    // Codes 14, 18 and 61: the facing in degrees at the end of the walk, held as float bits;
    // code 31: the tracking value.
    int32_t m_nValue = 0;
    CEntity* m_pEntity = nullptr;                    // one counted reference, or null
    CDynArray<SNavPoint>* m_pPatrolPoints = nullptr; // owned; code 26 only
    int32_t m_nExtra = 0; // the weapon id of 21 and 22, the animation id of 32 and 33

    // Lets go of the entity and deletes the patrol list; the record keeps its other fields.
    void Release();
    // The saved form: code (4), target (20), value (4), the entity as a saved reference, extra (4),
    // a presence word of the patrol list (0 or 1) and the list. A load fills a fresh record; on
    // failure the record holds nothing that needs releasing.
    bool SaveLoad(CBinaryFile& file, bool bSave);
};

// The float a value field of codes 14, 18 and 61 holds.
float GetOrderAngle(const SAIOrder& order);
void SetOrderAngle(SAIOrder& order, float fDegrees);
