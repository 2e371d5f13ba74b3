#pragma once

// Whether the system pointer is held for relative motion: the window system then hides it and
// may refuse to move it, so a program that wants a visible cursor draws the picture itself.
// Main thread only.

namespace Platform
{

bool IsPointerRelative();

// Tests: 0 or 1 answers so from now on; -1 asks the window system again.
void OverridePointerRelative(int nRelative);

} // namespace Platform
