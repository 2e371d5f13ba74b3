// The general sample effects: the speech effect (which must come first), a camp fire, sparks, dust
// and the small effects the tests and the effect console commands try.

#include "datatool/SampleFires.h"

namespace DataTool
{

namespace
{
const CSampleFireGroup
    s_GeneralFires(SAMPLE_FIRES_GENERAL, "general",
                   {
                       // The effect of every unit's speech and the narrator's: its sound component plays the
                       // fire's own sound file.
                       {"System\\Speech.fir", R"(FIRE SETTINGS
Description = "Speech: plays the file the fire names"
Sound = "Voice"
LifeTime = 15
StartHeight = 0
)"},
                       // Flames from a 3 x 3 atlas, turning as they rise, under lit smoke. The key before the
                       // first section belongs to no component; the smoke asks for more particles and a wider
                       // cone than a system may have (500 and 89 degrees).
                       {"Fire\\CampFire.fir", R"(FIRE SETTINGS
Description = "Camp fire: flames, smoke, a crackle and a blinking glow"
Particles = 3
RenderOrderBias = 0.5

System = "Flames"
Texture = "Particles\Flame.tga"
Blending = "Lig2"
TexturesPerRow = 3
TextureFrames = 9
TextureFrameSpeed = 1.5
Particles = 40
ParticlesMAX = 80
ParticleLifeTime = 0.9
ParticleSizeStart = 0.35
ParticleSizeEnd = 0.1
ParticleStartSpeed = 0.6
ParticleStartDeviation = 12
G = 1.5
ParticleFriction = 0.5
StartRadius = 0.4
StartRadiusMAX = 0.8
Tornado = 40
Channeling = 0.6
Color = 255; 200; 120
EndColor = 255; 90; 30
OpacityStartAge = 0.1
OpacityEndAge = 0.6
VerticalNormal = 1
LifeTime = 1e9

System = "Smoke"
Texture = "Particles\Smoke.tga"
Blending = "Part"
TexturesPerRow = 1
TextureFrames = 1
Particles = 600
ParticleStartDeviation = 120
ParticleLifeTime = 4
ParticleSizeStart = 0.3
ParticleSizeEnd = 1.6
ParticleStartSpeed = 0.4
G = 0.4
ParticleFriction = 0.3
StartHeight = 1.2
StartRadius = 0.3
WindDrift = 2
Opacity = 0.45
Lighting = 1
Color = 90; 85; 80
EndColor = 150; 150; 150
VerticalNormal = 1
LifeTime = 1e9

Sound = "Crackle"
SustainSoundFile = "Sound\Crackle.wav"
MinDistance = 3
MaxDistance = 40
LifeTime = 1e9

Light = "Glow"
Texture = "Halo\HaloSun.tga"
StartHeight = 0.5
Color = 255; 170; 90
SecondColor = 200; 110; 50
BlinkingPeriod = 0.15
BlinkingPeriodDispersion = 0.5
Range = 8
HaloRadius = 1.2
HaloOpacity = 0.5
VerticalNormal = 1
LifeTime = 1e9
)"},
                       // Sparks that fall, bounce once and come to rest where they land.
                       {"Fire\\Sparks.fir", R"(FIRE SETTINGS
Description = "Sparks: they fall, bounce and rest"
System = "Sparks"
Texture = "Particles\Spark.tga"
Blending = "Lig0"
TexturesPerRow = 1
TextureFrames = 1
Particles = 60
ParticleLifeTime = 3
ParticleSizeStart = 0.06
ParticleSizeEnd = 0.03
ParticleStartSpeed = 6
ParticleStartDeviation = 40
G = -9.8
ParticleFriction = 0.05
Channeling = 0
Collisions = 2
BounceFactor = 0.4
BounceDeviation = 20
Sticky = 1
LieCalmly = 1
StartRadius = 0.1
Color = 255; 220; 140
EndColor = 255; 80; 20
VerticalNormal = 1
LifeTime = 0.6
)"},
                       // A puff of dust, as from feet on dry ground.
                       {"Fire\\Dust.fir", R"(FIRE SETTINGS
Description = "Dust: a short puff at the ground"
System = "Dust"
Texture = "Particles\Dust.tga"
Blending = "Part"
TexturesPerRow = 1
TextureFrames = 1
Particles = 12
ParticleLifeTime = 1.2
ParticleSizeStart = 0.2
ParticleSizeEnd = 0.7
ParticleStartSpeed = 0.5
ParticleStartDeviation = 70
G = 0.3
ParticleFriction = 2
StartHeight = 0.05
StartRadius = 0.3
InitialPart = 1
Opacity = 0.5
Color = 170; 140; 100
VerticalNormal = 1
LifeTime = 0.3
)"},
                       // A system that has run a second before its first frame.
                       {"Test\\Prewarm.fir", R"(FIRE SETTINGS
Description = "Test: one second of warm-up"
System = "Warm"
Texture = "Particles\Smoke.tga"
TexturesPerRow = 1
TextureFrames = 1
Particles = 30
ParticleLifeTime = 2
Delay = -1
VerticalNormal = 1
)"},
                       // A glow drawn in front of the camera; it runs on the real frame time, paused or not.
                       {"Test\\ScreenGlow.fir", R"(FIRE SETTINGS
Description = "Test: a glow on the screen"
System = "Glow"
Texture = "Particles\Glow.tga"
Blending = "Lig0"
TexturesPerRow = 1
TextureFrames = 1
Screen = 1
Particles = 20
ParticleLifeTime = 1.5
ParticleSizeStart = 0.05
ParticleSizeEnd = 0.15
ParticleStartSpeed = 0.1
G = 0
StartRadius = 0.3
LifeTime = 4
)"},
                       // No components: an effect that does nothing and ends at once.
                       {"Test\\Empty.fir", "FIRE SETTINGS\nDescription = \"Test: nothing\"\n"},
                   });
} // namespace

} // namespace DataTool
