#pragma once

#include "navigation/NavigationLayer.h"

class CBinaryFile;
class CWorld;

// The navigation maps in a saved game: the picture of the landscape map and of every building's
// walkable surfaces, written after the thing id counter. A load reads it, lets the buildings build
// their maps as ever (they need their surfaces while they are read) and then puts the picture in
// their place, so the game read back walks the map the saved game walked.
namespace SavedNavigation
{
// The maps of the world's navigation manager, in the picture's order: the landscape map, then
// every building's surface maps by thing id and contour. None when the world has no vector map.
std::vector<SNavMapRef> CollectMaps(CWorld& world);
// Writes the picture of the world's maps; a world without a vector map, or whose graph has no
// faithful picture, writes one of no maps, and its load builds the map again.
bool Write(CBinaryFile& file, CWorld& world);
// Reads the picture when the file holds one (bPresent false at the end of the file, as in files
// written before it was saved). False for a damaged picture.
bool Read(CBinaryFile& file, SNavigationLayer& layer, bool& bPresent);
// After the load has built the maps: the picture takes their place when it is one of them. False,
// with the built maps kept, when it is not; false with the maps left empty (and a line in the debug
// log) when memory ran out while it was put back.
bool Restore(CWorld& world, const SNavigationLayer& layer);
} // namespace SavedNavigation
