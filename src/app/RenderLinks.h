#pragma once

// The application's host behind the drawing layer's door (render/RenderServices.h): the clear colour
// from the world's sky, the capture, the screenshot and the saved game's picture, the wait cursor,
// the notice drawn by the interface and the console's font.

// Puts the host in unless a test's own is there.
void InstallRenderLinks();
