#pragma once

// The application's answers to the menus' door (ui/MenuHost.h): its states, the running game and
// the display mode.

// Puts the application's host in when the door is empty (a test's own stays).
void InstallMenuHost();
