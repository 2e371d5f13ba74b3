#pragma once

// The world's answers to the landscape's layer host (landscape/CTerrainLayerHost.h): the program-wide
// lightmap storage and the morph managers of the area. InstallTerrainLayers hangs them into
// g_LandscapeLinks unless a host is there already; the world does it before it makes its landscape,
// and a test that makes a landscape of its own and wants its lightmaps and morphs does the same.
void InstallTerrainLayers();
