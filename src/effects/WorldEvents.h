#pragma once

// The world's event feed: what the simulation announces as it changes and another machine must hear
// of (a unit made, removed, handed to another owner, hung on a bone; a fire made, stopped and
// removed; a unit's walk, walk animation set and death; the periodic mirrors of a unit). The
// simulation raises each event where the change happens, in the order the changes happen; one
// subscriber, when there is one, decides what to do with it (the network host's replicator writes
// each as a message to its clients). With no subscriber an event is dropped. Raising an event never
// draws a random number and never changes the world.
//
// Declared here, among the effects, because the fires raise events and the effects sit below the
// world; an event names a unit's records of the folders above only by pointer, which the subscriber
// reads. Main thread only.

#include "core/CMatrix3.h"
#include "core/CVector3.h"

#include <cstdint>

class CEntity;
struct SAddInfoForClientAI;
struct SClientAIInfo;
struct SClientHealth;
struct SServerWalkTo;

// ---- Units ----

// A unit with a thing id entered the world on the host.
struct SUnitCreatedEvent
{
    int32_t nType = 0;
    uint32_t dwId = 0;
    CVector3 vPosition;
    CMatrix3 mOrientation;
    bool bKeepsMoving = false; // not mapped at once, or still moving
    bool bIdleModel = false;   // no AI name, and its model has an idle animation
    bool bToGround = false;
};
// The unit finished its creation: whether its placement goes out every frame and whether its
// mirrors are refreshed now and then. The subscriber may hold the unit (AddRef).
struct SUnitReadyEvent
{
    CEntity* pEntity = nullptr;
    bool bPlacementEachFrame = false;
    bool bRefreshed = false;
};
struct SUnitRemovedEvent
{
    uint32_t dwId = 0;
};
// The owner the unit got (the decided one, which may differ from the one asked for).
struct SUnitOwnerEvent
{
    uint32_t dwId = 0;
    int32_t nOwner = 0;
};
struct SUnitAttachedEvent
{
    uint32_t dwId = 0;
    uint32_t dwParentId = 0; // 0: the parent is no unit
    int32_t nBone = 0;
    int32_t nOwnBone = 0;
};
struct SUnitDetachedEvent
{
    uint32_t dwId = 0;
};
// The unit became another type and took a new thing id.
struct SUnitTypeChangedEvent
{
    uint32_t dwOldId = 0;
    int32_t nNewType = 0;
    uint32_t dwNewId = 0;
};
// A hit number over a unit: the change of its whole hit points and its health byte (0 to 255).
struct SFlyingHitEvent
{
    uint32_t dwId = 0;
    int32_t nChange = 0;
    uint8_t byHealth = 0;
};
// The periodic mirrors of a unit, each raised only when it differs from the one raised before.
struct SResourceQuantityEvent
{
    uint32_t dwId = 0;
    uint16_t wQuantity = 0;
};
struct SAIMirrorEvent
{
    uint32_t dwId = 0;
    const SClientAIInfo* pInfo = nullptr;
};
struct SHealthMirrorEvent
{
    uint32_t dwId = 0;
    const SClientHealth* pHealth = nullptr;
};
// Where the computer players put a unit, and what the clients do with it there.
enum ESetEntityPositionFlags : uint8_t
{
    sepREGISTER_IN_AI_MAP = 0x1, // when its unit description asks for it
    sepDROP_MOVING_REF = 0x2,
    sepRELEASE_MOVING_REF = 0x4,
    sepHIDE = 0x8,
};
struct SUnitPlacedEvent
{
    uint32_t dwId = 0;
    CVector3 vPosition;
    uint8_t byFlags = 0; // ESetEntityPositionFlags
    bool bGuaranteed = true;
};

// ---- The unit AI ----

// A unit's walk record changed: the record, its owner's id bits 24-27 and whether the walk ends at
// the ordered point (then only its position is news).
struct SUnitWalkEvent
{
    uint32_t dwId = 0;
    const SServerWalkTo* pWalk = nullptr;
    uint8_t byOwnerHigh = 0;
    bool bToOrderedPoint = false;
};
// The heading, distance to the steering point and altitude record changed.
struct SUnitAddInfoEvent
{
    uint32_t dwId = 0;
    const SAddInfoForClientAI* pInfo = nullptr;
};
struct SWalkAnimSetEvent
{
    uint32_t dwId = 0;
    uint8_t bySet = 0;
};
struct SUnitAIDeadEvent
{
    uint32_t dwId = 0;
};

// ---- Fires ----

// A fire with an id made on the host: kind 0 at a place (position, direction, up vector), kind 1 on
// a thing's bone. The ids are those by which the clients know the things (0 none).
struct SFireCreated
{
    int32_t m_nKind = 0; // 0 at a place, 1 on a bone
    CVector3 m_vPosition, m_vDirection, m_vUp;
    uint32_t m_dwThingId = 0;
    int32_t m_nBone = 0;
    int32_t m_nEffect = -1;
    uint32_t m_dwTargetId = 0;
    bool m_bHasTargetPoint = false;
    CVector3 m_vTargetPoint;
    uint32_t m_dwAuthorId = 0;
    uint32_t m_dwFireId = 0;
    float m_fStrength = 0.0f;
};
// Raised whatever the id: a listener ignores an id it does not know.
struct SFireStoppedEvent
{
    uint32_t dwFireId = 0;
};
struct SFireRemovedEvent
{
    uint32_t dwFireId = 0;
};

// The subscriber.
class IWorldEventSink
{
public:
    virtual ~IWorldEventSink() = default;

    // Whether the events are read now. Records that cost work to make, or that the unit keeps as
    // "the last one raised", are made only while they are read, so that a game nobody listens to
    // keeps the same state as before.
    virtual bool IsListening() const = 0;
    // Whether the listener wants every unit stepped often (its readers follow the units it sends).
    virtual bool WantsFrequentSteps() const = 0;

    virtual void On(const SUnitCreatedEvent& event) = 0;
    virtual void On(const SUnitReadyEvent& event) = 0;
    virtual void On(const SUnitRemovedEvent& event) = 0;
    virtual void On(const SUnitOwnerEvent& event) = 0;
    virtual void On(const SUnitAttachedEvent& event) = 0;
    virtual void On(const SUnitDetachedEvent& event) = 0;
    virtual void On(const SUnitTypeChangedEvent& event) = 0;
    virtual void On(const SFlyingHitEvent& event) = 0;
    virtual void On(const SResourceQuantityEvent& event) = 0;
    virtual void On(const SAIMirrorEvent& event) = 0;
    virtual void On(const SHealthMirrorEvent& event) = 0;
    virtual void On(const SUnitPlacedEvent& event) = 0;
    virtual void On(const SUnitWalkEvent& event) = 0;
    virtual void On(const SUnitAddInfoEvent& event) = 0;
    virtual void On(const SWalkAnimSetEvent& event) = 0;
    virtual void On(const SUnitAIDeadEvent& event) = 0;
    virtual void On(const SFireCreated& event) = 0;
    virtual void On(const SFireStoppedEvent& event) = 0;
    virtual void On(const SFireRemovedEvent& event) = 0;
};

namespace WorldEvents
{
// The one subscriber; null unsubscribes. The network layer subscribes its host replicator when it
// starts.
void Subscribe(IWorldEventSink* pSink);
IWorldEventSink* GetSubscriber();

inline bool IsListened()
{
    const IWorldEventSink* pSink = GetSubscriber();
    return pSink != nullptr && pSink->IsListening();
}

inline bool WantsFrequentSteps()
{
    const IWorldEventSink* pSink = GetSubscriber();
    return pSink != nullptr && pSink->WantsFrequentSteps();
}

template <class TEvent>
void Raise(const TEvent& event)
{
    if (IWorldEventSink* pSink = GetSubscriber())
        pSink->On(event);
}
} // namespace WorldEvents
