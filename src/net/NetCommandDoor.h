#pragma once

// The network's command door (world/CommandDoor.h), put in at start-up. On a network client a
// posted command goes to the host as today's message, byte for byte (the formation settings also
// show in the unit's AI mirror at once, so that the player sees them before the host answers); on
// the host and in single play it runs here. An alliance is the session's: the host changes its
// slot lists, a client sends the offer.

class ICommandDoor;

// The network's door; InstallNetCommandDoor puts it in (the network manager does at its making).
ICommandDoor& GetNetCommandDoor();
void InstallNetCommandDoor();
