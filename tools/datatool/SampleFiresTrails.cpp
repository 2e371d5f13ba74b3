// The sample effects of the air trails: the test torch pole's torch, whose trail draws a ring as
// its arm turns, with its flame and flickering light on the arm's tip.

#include "datatool/SampleFires.h"

namespace DataTool
{

namespace
{
const CSampleFireGroup s_TrailFires(SAMPLE_FIRES_PARTICLES, "trails",
                                    {
                                        {"Test\\TorchPole.fir", R"(FIRE SETTINGS
Description = "Torch pole: a smoke ring behind the turning torch, its flame and light"

AirTrail = "Ring"
Texture = "Trails\Smoke.tga"
StartHeight = 0
Width = 0.25
TextureLength = 1.5
SegmentAngle = 5
MaxSegmentLength = 0.5
ElementLifeTime = 3
Color = 255; 220; 180
Opacity = 0.8
VerticalNormal = 1
LifeTime = 1e9

System = "Flame"
Texture = "Particles\Flame.tga"
Blending = "Lig2"
TexturesPerRow = 3
TextureFrames = 9
TextureFrameSpeed = 1.5
Particles = 20
ParticleLifeTime = 0.5
ParticleSizeStart = 0.25
ParticleSizeEnd = 0.05
ParticleStartSpeed = 0.5
ParticleStartDeviation = 10
G = 1
StartRadius = 0.05
Color = 255; 200; 120
EndColor = 255; 90; 30
VerticalNormal = 1
LifeTime = 1e9

Light = "Flicker"
Texture = "Halo\HaloSun.tga"
StartHeight = 0.2
Color = 255; 180; 100
SecondColor = 220; 120; 60
BlinkingPeriod = 0.1
BlinkingPeriodDispersion = 1
Range = 6
HaloRadius = 1
HaloOpacity = 0.7
VerticalNormal = 1
LifeTime = 1e9
)"},
                                    });
} // namespace

} // namespace DataTool
