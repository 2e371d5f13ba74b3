#pragma once

// Who plays at this machine in a network game, and the players' colour slots from the session's
// settings. Main thread only.

// The player who sits at this machine: 0 alone and on the host; on a client the player id the
// host gave its slot when the game started (0 before that).
int GetNetworkLocalPlayer();
// The colour slots of a network game's players from the session's settings: each slot record's
// colour at the record's place. Without a session nothing changes.
void UpdateSessionPlayerSlots();
