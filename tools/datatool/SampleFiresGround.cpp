// The sample effects of the ground and the sky: an explosion that scorches the ground, blows a
// crater (put back after a minute) and sets nearby units on fire; a storm of forked lightning with
// its strikes; and the flames of a burning unit.

#include "datatool/SampleFires.h"

namespace DataTool
{

namespace
{
const CSampleFireGroup
    s_GroundFires(SAMPLE_FIRES_PARTICLES, "ground",
                  {
                      // A flash, a boom and a cloud of smoke over a scorch that fades in 30 s and a crater
                      // that the ground takes back after 60 s; units near it are hurt and catch fire.
                      {"Test\\Explosion.fir", R"(FIRE SETTINGS
Description = "Test: an explosion with a scorch, a crater, a flash of light and a boom"
System = "Flash"
Texture = "Particles\Glow.tga"
Blending = "Lig0"
TexturesPerRow = 1
TextureFrames = 1
Particles = 30
ParticleLifeTime = 0.4
ParticleSizeStart = 1.5
ParticleSizeEnd = 4
ParticleStartSpeed = 8
ParticleStartDeviation = 80
G = 0
ParticleFriction = 3
StartRadius = 0.5
InitialPart = 1
Color = 255; 230; 160
EndColor = 255; 120; 40
VerticalNormal = 1
LifeTime = 0.3

System = "Smoke"
Texture = "Particles\Smoke.tga"
Blending = "Part"
TexturesPerRow = 1
TextureFrames = 1
Particles = 40
ParticleLifeTime = 4
ParticleSizeStart = 1
ParticleSizeEnd = 5
ParticleStartSpeed = 3
ParticleStartDeviation = 60
G = -0.5
ParticleFriction = 1.5
StartRadius = 1
InitialPart = 0.8
Opacity = 0.6
Color = 90; 80; 70
EndColor = 60; 60; 60
VerticalNormal = 1
LifeTime = 1

ScorchedEarth = "Scorch"
Texture = "Scorch\Burn.tga"
Radius = 4
EndRadius = 3.5
AppearTime = 0
DisappearTime = 10
LifeTime = 30
StartHeight = 0

Light = "Flash"
Color = 255; 200; 120
SecondColor = 255; 140; 60
BlinkingPeriod = 0.05
HaloRadius = 6
Range = 25
FadeOutTime = 0.8
LifeTime = 0.8
LensFlare
LensFlarePosition = 0.5
LensFlareSize = 0.2
LensFlareTexture = "Halo\LensFlareRing.tga"

Sound = "Boom"
AttackSoundFile = "Sound\Boom.wav"
MinDistance = 5
MaxDistance = 200
LifeTime = 2

Damage = "Blast"
Radius = 6
Interval = 1
BurningRadius = 5
BurningInterval = 1.5
BurningEffect = "Fire\Burning.fir"
BurningDamage = 2
LifeTime = 2

Terramorph = "Crater"
BlurRadius = 0
LifeTime = 60
Action
Heightmap = "Crater.tga"
Colormap = "CraterColor.tga"
Duration = 0.4
UndoWait = 60
UndoDuration = 5
XYScale = 0.35
ZScale = 0.04
)"},
                      // Forked lightning from the sky onto the place, regrown four times a second, striking
                      // three points around it.
                      {"Test\\Storm.fir", R"(FIRE SETTINGS
Description = "Test: forked lightning striking three points"
Lightning = "Bolt"
Texture = "Lightning\Bolt.tga"
Targets = 3
TargetDispersion = 6
Length = 40
StartHeight = 0
VerticalNormal = 1
RebuildPeriod = 0.25
TremorPeriod = 0.05
WidthStart = 0.5
WidthEnd = 0.2
TextureLength = 4
SplitPropability = 0.15
ColorStartTime = 220; 230; 255
ColorEndTime = 120; 140; 255
LifeTime = 6
SourceEffect = "Fire\Sparks.fir"
TargetEffect = "Test\Strike.fir"
)"},
                      // Where a bolt strikes: a spray of sparks and a small scorch.
                      {"Test\\Strike.fir", R"(FIRE SETTINGS
Description = "Test: a lightning strike"
System = "Sparks"
Texture = "Particles\Spark.tga"
Blending = "Lig0"
TexturesPerRow = 1
TextureFrames = 1
Particles = 15
ParticleLifeTime = 0.6
ParticleSizeStart = 0.08
ParticleSizeEnd = 0.03
ParticleStartSpeed = 4
ParticleStartDeviation = 60
G = -9.8
StartRadius = 0.1
Color = 200; 220; 255
VerticalNormal = 1
LifeTime = 0.2

ScorchedEarth = "Mark"
Texture = "Scorch\Burn.tga"
Radius = 1
AppearTime = 0
DisappearTime = 3
LifeTime = 8
StartHeight = 0
)"},
                      // The flames on a unit that burns.
                      {"Fire\\Burning.fir", R"(FIRE SETTINGS
Description = "Burning: flames on a unit"
System = "Flames"
Texture = "Particles\Flame.tga"
Blending = "Lig2"
TexturesPerRow = 3
TextureFrames = 9
TextureFrameSpeed = 1.5
Particles = 25
ParticleLifeTime = 0.7
ParticleSizeStart = 0.3
ParticleSizeEnd = 0.1
ParticleStartSpeed = 0.8
ParticleStartDeviation = 15
G = 2
StartRadius = 0.4
Color = 255; 190; 110
EndColor = 255; 80; 30
VerticalNormal = 1
LifeTime = 8
)"},
                  });
} // namespace

} // namespace DataTool
