#pragma once

// What a model instance asks of the thing that owns it (as a rule a unit). The owner keeps the pair
// (template, slot index) of its instance, never a pointer across frames; the instance keeps a
// pointer to its owner, which must outlive it.
//
// The callbacks run inside CModel::Update and other model operations: an owner may start, stop and
// fade animations from them, but must not destroy the instance there, nor create another instance
// of the same template (a growing pool moves the instance that is calling).

#include "core/CMatrix3.h"
#include "core/CVector3.h"

#include <cstdint>

class CModel;

class CModelOwner
{
public:
    virtual ~CModelOwner() = default;

    // Where the owner stands: rows of mRotation are its local axes.
    virtual void GetModelPlacement(CMatrix3& mRotation, CVector3& vPosition) const = 0;

    // A shadow caster (thing flag 0x8) is not told of pose changes: its bounds are fixed.
    virtual bool IsShadowCaster() const { return false; }
    // The pose changed: the owner recomputes its placement and bounds before it next uses them.
    virtual void MarkPlacementDirty() {}

    // Animation event 0: create effect nEffectIndex on bone nBoneId of the owner, and record in the
    // effect the animation id and event index that started it.
    virtual void CreateEventFire(int /*nEffectIndex*/, int /*nBoneId*/, uint32_t /*nAnimationId*/,
                                 int /*nEventIndex*/)
    {
    }
    // Stops the effects that events of this animation started (nEventIndex -1: of every event).
    virtual void StopAttachedFire(uint32_t /*nAnimationId*/, int /*nEventIndex*/) {}
    // Animation events 1 to 4, for the unit AI: fFrame is the event time x 30, dwParam the slot's
    // parameter word.
    virtual void HandleAnimationEvent(uint32_t /*nEventId*/, float /*fFrame*/, uint32_t /*dwParam*/) {}

    // Network clients: the share of the way to the host's animation time to cover after fElapsed
    // seconds (x / d with d the interval between the last two received placements, else 1).
    virtual float GetReceiveInterpolation(float /*fElapsed*/) { return 1.0f; }

    // The model of the unit this owner is attached to, or null: a child is not drawn while its
    // parent is drawn at its coarsest level.
    virtual CModel* GetParentModel() const { return nullptr; }
    // The instance switched to another mesh set (a network host tells its clients).
    virtual void OnMeshSetChanged(int /*nMeshSet*/) {}

    // For hit records: the owner's thing id (0 for none) and the position of the instance among
    // the owner's models (-1 when it is not one of them).
    virtual uint32_t GetOwnerThingId() const { return 0; }
    virtual int GetOwnerModelIndex(const CModel* /*pModel*/) const { return -1; }
    // The template's pool was laid out again: the owner's model nIndex (as GetOwnerModelIndex
    // numbers them) lies in slot nSlot now. Only owners that number their models are asked.
    virtual void SetOwnerModelSlot(int /*nIndex*/, int /*nSlot*/) {}
    // For the network copy of the animation state: the owner's unit AI drives this animation
    // itself, so the copy leaves its slot alone.
    virtual bool IsAIAnimation(uint32_t /*nAnimationId*/) const { return false; }
    // Whether IsAIAnimation may name any animation at all now. A model applying a received state
    // asks this once and, while it is false, asks nothing of every slot; an owner that cannot
    // tell cheaply answers true.
    virtual bool HasAIAnimations() const { return true; }
    // Whether any effect an animation started may be attached now. While none is, a stop's
    // StopAttachedFire has nothing to stop and a model applying a received state leaves it out;
    // an owner that cannot tell cheaply answers true.
    virtual bool HasAttachedFires() const { return true; }
};
