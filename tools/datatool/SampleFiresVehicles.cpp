// The sample effects of the test car and of new buildings: the dust a sliding or spinning wheel
// throws up (running until the wheel grips again), the burst of a hard landing, and the ground
// laid under a finished building (as wide as the building: its radius is the strength).

#include "datatool/SampleFires.h"

namespace DataTool
{

namespace
{
const CSampleFireGroup s_VehicleFires(SAMPLE_FIRES_UNITS, "vehicles",
                                      {
                                          {"Car\\WheelDust.fir", R"(FIRE SETTINGS
Description = "A wheel slides or spins: dust behind it"
System = "Dust"
Texture = "Particles\Dust.tga"
Blending = "Part"
TexturesPerRow = 1
TextureFrames = 1
Particles = 60
ParticleLifeTime = 1.2
ParticleSizeStart = 0.3
ParticleSizeEnd = 1.4
ParticleStartSpeed = 1.2
ParticleStartDeviation = 60
G = 0.3
ParticleFriction = 1.2
StartRadius = 0.2
Opacity = 0.7
Lighting = 1
Color = 170; 150; 120
LifeTime = 1e9
)"},
                                          {"Car\\GroundCollisionDust.fir", R"(FIRE SETTINGS
Description = "The car hits the ground: a burst of dust"
System = "Dust"
Texture = "Particles\Dust.tga"
Blending = "Part"
TexturesPerRow = 1
TextureFrames = 1
Particles = 40
ParticleLifeTime = 1.5
ParticleSizeStart = 0.5
ParticleSizeEnd = 2
ParticleStartSpeed = 2.5
ParticleStartDeviation = 80
G = 0.5
ParticleFriction = 1.5
StartRadius = 0.5
InitialPart = 1
Opacity = 0.7
Lighting = 1
Color = 160; 140; 110
LifeTime = 1.5
)"},
                                          {"System\\BuildingSubstrate.fir", R"(FIRE SETTINGS
Description = "The trodden ground under a new building"
System = "Ground"
Texture = "Particles\Dust.tga"
Blending = "Part"
TexturesPerRow = 1
TextureFrames = 1
Particles = 30
ParticleLifeTime = 3
ParticleSizeStart = 1
ParticleSizeEnd = 1.5
ParticleStartSpeed = 0
G = 0
EmitterShape = "Cylinder"
StartRadius = 0
StartRadiusMAX = 1
StartHeight = 0.05
InitialPart = 1
Opacity = 0.5
Color = 120; 105; 85
VerticalNormal = 1
LifeTime = 3
)"},
                                      });
} // namespace

} // namespace DataTool
