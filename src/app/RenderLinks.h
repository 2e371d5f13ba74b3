#pragma once

// The application's answers to the drawing layer's frame links: the clear colour from the world's
// sky, the capture, the screenshot and the saved game's picture, the wait cursor and the notice
// drawn by the interface.

// Hangs the answers into every render link still empty (a test's own stay).
void InstallRenderLinks();
