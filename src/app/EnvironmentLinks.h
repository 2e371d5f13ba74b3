#pragma once

// The application's answers to the links the terrain's layers keep below it: the lightmap
// processor's clock, world switches, camera and terrain (LightmapProcessorLinks.cpp), the colour
// and light morphs' light spots and game speed (BitmapMorphLinks.cpp), the morphs' game clock, and
// the ground the model shadows are drawn onto (the world's landscape).

class IBitmapMorphHost;
struct SLightmapProcessorLinks;

SLightmapProcessorLinks MakeAppLightmapProcessorLinks();
IBitmapMorphHost& AppBitmapMorphHost();

// Hangs the application's answers into every link and door still empty (a test's own stay). The application
// object does it when it is made; every answer reads g_pApp and answers as an empty link while
// there is none.
void InstallEnvironmentLinks();
