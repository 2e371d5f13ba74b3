#pragma once

// The host's replicator: the subscriber of the world's event feed (effects/WorldEvents.h) that
// writes each event as the message its clients apply, through the host session of the network
// manager the doors hold (Session.h). While this machine hosts no session it reads nothing: the
// events are dropped and the unit AI keeps no "last sent" records. Main thread only.

#include "effects/WorldEvents.h"

class CNetServer;

class CHostReplicator final : public IWorldEventSink
{
public:
    bool IsListening() const override;
    bool WantsFrequentSteps() const override;

    void On(const SUnitCreatedEvent& event) override;
    void On(const SUnitReadyEvent& event) override;
    void On(const SUnitRemovedEvent& event) override;
    void On(const SUnitOwnerEvent& event) override;
    void On(const SUnitAttachedEvent& event) override;
    void On(const SUnitDetachedEvent& event) override;
    void On(const SUnitTypeChangedEvent& event) override;
    void On(const SFlyingHitEvent& event) override;
    void On(const SResourceQuantityEvent& event) override;
    void On(const SAIMirrorEvent& event) override;
    void On(const SHealthMirrorEvent& event) override;
    void On(const SUnitPlacedEvent& event) override;
    void On(const SUnitWalkEvent& event) override;
    void On(const SUnitAddInfoEvent& event) override;
    void On(const SWalkAnimSetEvent& event) override;
    void On(const SUnitAIDeadEvent& event) override;
    void On(const SFireCreated& event) override;
    void On(const SFireStoppedEvent& event) override;
    void On(const SFireRemovedEvent& event) override;

private:
    // The host session, or null when this machine hosts none.
    static CNetServer* Server();
};

// The one replicator, which the network manager subscribes to the feed when it is made.
CHostReplicator& GetHostReplicator();
