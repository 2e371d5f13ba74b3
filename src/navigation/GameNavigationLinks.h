#pragma once

// Points the navigation links (NavigationLinks.h) at the running game: the navigation manager of
// the world being built or loaded, the world's ground, and the world's entities found by thing id
// in the game's thing registry. The application calls it once at start-up; links set already (a
// test's fakes) are left alone. The links answer "absent" while there is no world or registry.
void InstallGameNavigationLinks();
