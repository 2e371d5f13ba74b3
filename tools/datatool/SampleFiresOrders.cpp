// The sample effects of the player's point orders: a ring on the ground under each goal that
// draws in and fades within a second. The order gives the unit's half width as the strength, so a
// wide unit's ring is wide (StartRadiusMAX is the radius at strength 1).

#include "datatool/SampleFires.h"

#include <string>

namespace DataTool
{

namespace
{
// Channeling 3 pulls every particle inside 3 m towards the centre, harder the nearer it is, so the
// ring shrinks while its particles shrink and fade; one generation of particles lives as long as
// the effect.
std::string Marker(const char* pDescription, const char* pColor)
{
    return std::string("FIRE SETTINGS\nDescription = \"") + pDescription +
           "\"\nSystem = \"Ring\"\nTexture = \"Particles\\Glow.tga\"\nBlending = \"Lig0\"\n"
           "TexturesPerRow = 1\nTextureFrames = 1\nParticles = 36\nParticleLifeTime = 0.9\n"
           "ParticleSizeStart = 0.35\nParticleSizeEnd = 0.1\nParticleStartSpeed = 0\n"
           "ParticleRandomStartSpeedFactor = 0\nG = 0\nChanneling = 3\nEmitterShape = \"Cylinder\"\n"
           "StartRadius = 0.3\nStartRadiusMAX = 2.3\nStartInternalRadius = 0.25\n"
           "StartInternalRadiusMAX = 2.1\nStartHeight = 0.15\nInitialPart = 1\nOpacityStartAge = 0.05\n"
           "OpacityEndAge = 0.3\nColor = " +
           pColor + "\nLifeTime = 0.9\n";
}

const CSampleFireGroup
    s_OrderFires(SAMPLE_FIRES_ORDERS, "orders",
                 {
                     {"UI\\MarkerGo.fir", Marker("Order: go there", "120; 255; 120")},
                     {"UI\\MarkerAttack.fir", Marker("Order: attack there", "255; 90; 60")},
                     {"UI\\MarkerCure.fir", Marker("Order: cure there", "150; 220; 255")},
                     {"UI\\MarkerPatrol.fir", Marker("Order: patrol to there", "255; 230; 90")},
                     {"UI\\MarkerUnload.fir", Marker("Order: unload there", "230; 150; 255")},
                 });
} // namespace

} // namespace DataTool
