#pragma once

// The scripted network run's ending (scripts/netplay.sh). With CASTELON_NET_DIGEST naming a file,
// a host stops the session's game clock (its clients' with it) once the game time reaches
// CASTELON_NET_DIGEST_AT seconds (600 when unset), makes every unit's refresh due every frame while
// the world settles, and once 3 s have passed and its clients have confirmed every guaranteed
// message and no unit has changed for a while (60 s at most) writes a digest of the world's units
// there, and quits a little later, its records repeated meanwhile; a client writes its digest when
// the host's session ends, then quits. One line a living unit that is not scenery, by
// thing id: "id type owner hit-points x y". Without the variable nothing happens.
void UpdateNetDigest();
