#pragma once

// The main loop's bounds on a frame's time, in seconds: shared by the loop that measures it, the
// clock that advances game time by it, and the input recorder that stores and replays it.

// A measurement that does not advance counts as this, so no frame ever takes no time.
constexpr double MIN_FRAME_TIME = 1e-6;
// Game time advances by at most this a frame, however long the frame took.
constexpr double MAX_FRAME_TIME = 0.1;
// Network play tolerates longer frames: the host's simulation must not fall behind its clients.
constexpr double MAX_NETWORK_FRAME_TIME = 0.3;
// The longest frame the loop can measure on the millisecond clock, whose 32-bit reading wraps
// (about 49.7 days). A measured frame may be long (a load, a minimized window): the application
// clock takes it whole, only game time is held to the limits above.
constexpr double MAX_MEASURED_FRAME_TIME = 4294967.295;
