#pragma once

// The menu's video settings (Options/Video/Resolution and Options/Video/Refresh) applied before a
// game is entered. A size or refresh rate the display does not offer is reported with a message
// box and false, and the caller stays where it is.
bool ApplyVideoSettings();
