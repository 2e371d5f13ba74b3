// The sample effects of placing buildings, walls and formations: rings on the ground that last as
// long as the preview keeps them (the command input destroys them), a soft glow of particles that
// are born again all the time. The strength the effect is made with is the ring's radius.

#include "datatool/SampleFires.h"

#include <string>

namespace DataTool
{

namespace
{
// LifeTime far beyond any game: the ring goes only when the command input destroys it.
std::string Ring(const char* pDescription, const char* pColor, int nParticles)
{
    return std::string("FIRE SETTINGS\nDescription = \"") + pDescription +
           "\"\nSystem = \"Ring\"\nTexture = \"Particles\\Glow.tga\"\nBlending = \"Lig0\"\n"
           "TexturesPerRow = 1\nTextureFrames = 1\nParticles = " +
           std::to_string(nParticles) +
           "\nParticleLifeTime = 0.8\nParticleSizeStart = 0.3\nParticleSizeEnd = 0.2\n"
           "ParticleStartSpeed = 0\nParticleRandomStartSpeedFactor = 0\nG = 0\nEmitterShape = \"Cylinder\"\n"
           "StartRadius = 0\nStartRadiusMAX = 1\nStartInternalRadius = 0\nStartInternalRadiusMAX = 0.9\n"
           "StartHeight = 0.15\nInitialPart = 1\nOpacityStartAge = 0.1\nOpacityEndAge = 0.8\nColor = " +
           pColor + "\nLifeTime = 10000000000\n";
}

const CSampleFireGroup s_PlacementFires(
    SAMPLE_FIRES_PLACEMENT, "placement",
    {
        {"System\\BuildingPlaceGood.fir",
         Ring("Placement: the building may stand here", "110; 255; 110", 48)},
        {"System\\BuildingPlaceBad.fir",
         Ring("Placement: the building may not stand here", "255; 70; 50", 48)},
        {"System\\BuildingObstaclePlace.fir",
         Ring("Placement: this stands in the building's way", "255; 150; 30", 24)},
        {"System\\WallsGridNode.fir", Ring("Placement: a node of the wall grid", "140; 200; 255", 12)},
        {"UI\\MarkerFormationGood.fir", Ring("Formation: a free place", "120; 255; 160", 16)},
        {"UI\\MarkerFormationBad.fir", Ring("Formation: a blocked place", "255; 90; 60", 16)},
    });
} // namespace

} // namespace DataTool
