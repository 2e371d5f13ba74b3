#pragma once

// The application's answers to the menus' links: its states, the running game and the display mode.

// Hangs the answers into every menu link still empty (a test's own stay).
void InstallMenuLinks();
