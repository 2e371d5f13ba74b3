// The sample effects of units: the interface rings and the fire-sector markers shown on units, and
// the death effects that play while a corpse fades away.

#include "datatool/SampleFires.h"

namespace DataTool
{

namespace
{
const CSampleFireGroup
    s_UnitFires(SAMPLE_FIRES_UNITS, "units",
                {
                    // Rings over a unit: level-ups, a hero's return, a new spell, a hero's selection.
                    {"UI\\HeroRespawn.fir", R"(FIRE SETTINGS
Description = "Interface: a hero comes back"
System = "Ring"
Texture = "Particles\Glow.tga"
Blending = "Lig0"
TexturesPerRow = 1
TextureFrames = 1
Particles = 60
ParticleLifeTime = 1.5
ParticleSizeStart = 0.25
ParticleSizeEnd = 0.1
ParticleStartSpeed = 0.6
ParticleStartDeviation = 0
G = 0.5
EmitterShape = "Cylinder"
StartRadius = 1.2
StartInternalRadius = 1.0
StartHeight = 0.1
InitialPart = 1
Color = 120; 200; 255
VerticalNormal = 1
LifeTime = 2
)"},
                    {"UI\\LevelUpHero.fir", R"(FIRE SETTINGS
Description = "Interface: a hero rises a level"
System = "Ring"
Texture = "Particles\Glow.tga"
Blending = "Lig0"
TexturesPerRow = 1
TextureFrames = 1
Particles = 80
ParticleLifeTime = 1.5
ParticleSizeStart = 0.25
ParticleSizeEnd = 0.1
ParticleStartSpeed = 0.6
ParticleStartDeviation = 0
G = 0.5
EmitterShape = "Cylinder"
StartRadius = 1.2
StartInternalRadius = 1.05
StartHeight = 0.1
InitialPart = 1
Color = 255; 215; 80
VerticalNormal = 1
LifeTime = 2
)"},
                    {"UI\\LevelUpUnit2.fir", R"(FIRE SETTINGS
Description = "Interface: a unit reaches level 2"
System = "Ring"
Texture = "Particles\Glow.tga"
Blending = "Lig0"
TexturesPerRow = 1
TextureFrames = 1
Particles = 40
ParticleLifeTime = 1.2
ParticleSizeStart = 0.25
ParticleSizeEnd = 0.1
ParticleStartSpeed = 0.6
ParticleStartDeviation = 0
G = 0.5
EmitterShape = "Cylinder"
StartRadius = 0.9
StartInternalRadius = 0.8
StartHeight = 0.1
InitialPart = 1
Color = 200; 255; 160
VerticalNormal = 1
LifeTime = 2
)"},
                    {"UI\\LevelUpUnit3.fir", R"(FIRE SETTINGS
Description = "Interface: a unit reaches level 3"
System = "Ring"
Texture = "Particles\Glow.tga"
Blending = "Lig0"
TexturesPerRow = 1
TextureFrames = 1
Particles = 50
ParticleLifeTime = 1.3
ParticleSizeStart = 0.25
ParticleSizeEnd = 0.1
ParticleStartSpeed = 0.6
ParticleStartDeviation = 0
G = 0.5
EmitterShape = "Cylinder"
StartRadius = 1.0
StartInternalRadius = 0.9
StartHeight = 0.1
InitialPart = 1
Color = 160; 255; 200
VerticalNormal = 1
LifeTime = 2
)"},
                    {"UI\\LevelUpUnit4.fir", R"(FIRE SETTINGS
Description = "Interface: a unit reaches level 4"
System = "Ring"
Texture = "Particles\Glow.tga"
Blending = "Lig0"
TexturesPerRow = 1
TextureFrames = 1
Particles = 60
ParticleLifeTime = 1.4
ParticleSizeStart = 0.25
ParticleSizeEnd = 0.1
ParticleStartSpeed = 0.6
ParticleStartDeviation = 0
G = 0.5
EmitterShape = "Cylinder"
StartRadius = 1.1
StartInternalRadius = 1.0
StartHeight = 0.1
InitialPart = 1
Color = 255; 255; 160
VerticalNormal = 1
LifeTime = 2
)"},
                    {"UI\\AddSpell.fir", R"(FIRE SETTINGS
Description = "Interface: a new spell"
System = "Ring"
Texture = "Particles\Glow.tga"
Blending = "Lig0"
TexturesPerRow = 1
TextureFrames = 1
Particles = 40
ParticleLifeTime = 1.0
ParticleSizeStart = 0.25
ParticleSizeEnd = 0.1
ParticleStartSpeed = 0.6
ParticleStartDeviation = 0
G = 0.5
EmitterShape = "Cylinder"
StartRadius = 0.8
StartInternalRadius = 0.6
StartHeight = 0.1
InitialPart = 1
Color = 200; 140; 255
VerticalNormal = 1
LifeTime = 2
)"},
                    {"UI\\HeroSelectionPower.fir", R"(FIRE SETTINGS
Description = "Interface: a hero's power"
System = "Ring"
Texture = "Particles\Glow.tga"
Blending = "Lig0"
TexturesPerRow = 1
TextureFrames = 1
Particles = 30
ParticleLifeTime = 0.8
ParticleSizeStart = 0.25
ParticleSizeEnd = 0.1
ParticleStartSpeed = 0.6
ParticleStartDeviation = 0
G = 0.5
EmitterShape = "Cylinder"
StartRadius = 1.0
StartInternalRadius = 0.95
StartHeight = 0.1
InitialPart = 1
Color = 255; 120; 80
VerticalNormal = 1
LifeTime = 2
)"},
                    {"UI\\HeroSelectionAim.fir", R"(FIRE SETTINGS
Description = "Interface: a hero's aim"
System = "Ring"
Texture = "Particles\Glow.tga"
Blending = "Lig0"
TexturesPerRow = 1
TextureFrames = 1
Particles = 30
ParticleLifeTime = 0.8
ParticleSizeStart = 0.25
ParticleSizeEnd = 0.1
ParticleStartSpeed = 0.6
ParticleStartDeviation = 0
G = 0.5
EmitterShape = "Cylinder"
StartRadius = 1.0
StartInternalRadius = 0.95
StartHeight = 0.1
InitialPart = 1
Color = 255; 255; 120
VerticalNormal = 1
LifeTime = 2
)"},
                    {"UI\\HeroSelectionLife.fir", R"(FIRE SETTINGS
Description = "Interface: a hero's life"
System = "Ring"
Texture = "Particles\Glow.tga"
Blending = "Lig0"
TexturesPerRow = 1
TextureFrames = 1
Particles = 30
ParticleLifeTime = 0.8
ParticleSizeStart = 0.25
ParticleSizeEnd = 0.1
ParticleStartSpeed = 0.6
ParticleStartDeviation = 0
G = 0.5
EmitterShape = "Cylinder"
StartRadius = 1.0
StartInternalRadius = 0.95
StartHeight = 0.1
InitialPart = 1
Color = 120; 255; 120
VerticalNormal = 1
LifeTime = 2
)"},
                    {"UI\\HeroSelectionArmor.fir", R"(FIRE SETTINGS
Description = "Interface: a hero's armour"
System = "Ring"
Texture = "Particles\Glow.tga"
Blending = "Lig0"
TexturesPerRow = 1
TextureFrames = 1
Particles = 30
ParticleLifeTime = 0.8
ParticleSizeStart = 0.25
ParticleSizeEnd = 0.1
ParticleStartSpeed = 0.6
ParticleStartDeviation = 0
G = 0.5
EmitterShape = "Cylinder"
StartRadius = 1.0
StartInternalRadius = 0.95
StartHeight = 0.1
InitialPart = 1
Color = 160; 160; 255
VerticalNormal = 1
LifeTime = 2
)"},
                    {"UI\\HeroSelectionRegeneration.fir", R"(FIRE SETTINGS
Description = "Interface: a hero's regeneration"
System = "Ring"
Texture = "Particles\Glow.tga"
Blending = "Lig0"
TexturesPerRow = 1
TextureFrames = 1
Particles = 30
ParticleLifeTime = 0.8
ParticleSizeStart = 0.25
ParticleSizeEnd = 0.1
ParticleStartSpeed = 0.6
ParticleStartDeviation = 0
G = 0.5
EmitterShape = "Cylinder"
StartRadius = 1.0
StartInternalRadius = 0.95
StartHeight = 0.1
InitialPart = 1
Color = 120; 255; 220
VerticalNormal = 1
LifeTime = 2
)"},
                    // Fire-sector markers: made with a distance in metres as strength, so the ring's radius
                    // is that distance (StartRadiusMAX 1 at strength 1). A selected unit's show for a while,
                    // a building's stay until they are stopped.
                    {"UI\\SelectionFireSectorMinRange.fir", R"(FIRE SETTINGS
Description = "Interface: the nearest a selected unit shoots"
System = "Ring"
Texture = "Particles\Glow.tga"
Blending = "Lig0"
TexturesPerRow = 1
TextureFrames = 1
Particles = 80
ParticleLifeTime = 1
ParticleSizeStart = 0.4
ParticleSizeEnd = 0.4
ParticleStartSpeed = 0
G = 0
EmitterShape = "Cylinder"
StartRadius = 0
StartRadiusMAX = 1
StartInternalRadius = 0
StartInternalRadiusMAX = 0.98
StartHeight = 0.3
InitialPart = 1
Color = 255; 120; 60
VerticalNormal = 1
LifeTime = 3
)"},
                    {"UI\\SelectionFireSectorMaxRange.fir", R"(FIRE SETTINGS
Description = "Interface: the farthest a selected unit shoots"
System = "Ring"
Texture = "Particles\Glow.tga"
Blending = "Lig0"
TexturesPerRow = 1
TextureFrames = 1
Particles = 160
ParticleLifeTime = 1
ParticleSizeStart = 0.4
ParticleSizeEnd = 0.4
ParticleStartSpeed = 0
G = 0
EmitterShape = "Cylinder"
StartRadius = 0
StartRadiusMAX = 1
StartInternalRadius = 0
StartInternalRadiusMAX = 0.98
StartHeight = 0.3
InitialPart = 1
Color = 255; 200; 60
VerticalNormal = 1
LifeTime = 3
)"},
                    {"UI\\SelectionFireSectorMinAngle.fir", R"(FIRE SETTINGS
Description = "Interface: one side of a selected unit's sector"
System = "Ring"
Texture = "Particles\Glow.tga"
Blending = "Lig0"
TexturesPerRow = 1
TextureFrames = 1
Particles = 40
ParticleLifeTime = 1
ParticleSizeStart = 0.4
ParticleSizeEnd = 0.4
ParticleStartSpeed = 0
G = 0
EmitterShape = "Cylinder"
StartRadius = 0
StartRadiusMAX = 1
StartInternalRadius = 0
StartInternalRadiusMAX = 0.98
StartHeight = 0.3
InitialPart = 1
Color = 255; 160; 60
VerticalNormal = 1
LifeTime = 3
)"},
                    {"UI\\SelectionFireSectorMaxAngle.fir", R"(FIRE SETTINGS
Description = "Interface: the other side of a selected unit's sector"
System = "Ring"
Texture = "Particles\Glow.tga"
Blending = "Lig0"
TexturesPerRow = 1
TextureFrames = 1
Particles = 40
ParticleLifeTime = 1
ParticleSizeStart = 0.4
ParticleSizeEnd = 0.4
ParticleStartSpeed = 0
G = 0
EmitterShape = "Cylinder"
StartRadius = 0
StartRadiusMAX = 1
StartInternalRadius = 0
StartInternalRadiusMAX = 0.98
StartHeight = 0.3
InitialPart = 1
Color = 255; 160; 60
VerticalNormal = 1
LifeTime = 3
)"},
                    {"UI\\BuildingFireSectorMinRange.fir", R"(FIRE SETTINGS
Description = "Interface: the nearest a building shoots"
System = "Ring"
Texture = "Particles\Glow.tga"
Blending = "Lig0"
TexturesPerRow = 1
TextureFrames = 1
Particles = 80
ParticleLifeTime = 1
ParticleSizeStart = 0.4
ParticleSizeEnd = 0.4
ParticleStartSpeed = 0
G = 0
EmitterShape = "Cylinder"
StartRadius = 0
StartRadiusMAX = 1
StartInternalRadius = 0
StartInternalRadiusMAX = 0.98
StartHeight = 0.3
InitialPart = 1
Color = 255; 100; 60
VerticalNormal = 1
LifeTime = 1e9
)"},
                    {"UI\\BuildingFireSectorMaxRange.fir", R"(FIRE SETTINGS
Description = "Interface: the farthest a building shoots"
System = "Ring"
Texture = "Particles\Glow.tga"
Blending = "Lig0"
TexturesPerRow = 1
TextureFrames = 1
Particles = 160
ParticleLifeTime = 1
ParticleSizeStart = 0.4
ParticleSizeEnd = 0.4
ParticleStartSpeed = 0
G = 0
EmitterShape = "Cylinder"
StartRadius = 0
StartRadiusMAX = 1
StartInternalRadius = 0
StartInternalRadiusMAX = 0.98
StartHeight = 0.3
InitialPart = 1
Color = 255; 180; 60
VerticalNormal = 1
LifeTime = 1e9
)"},
                    {"UI\\BuildingFireSectorMinAngle.fir", R"(FIRE SETTINGS
Description = "Interface: one side of a building's sector"
System = "Ring"
Texture = "Particles\Glow.tga"
Blending = "Lig0"
TexturesPerRow = 1
TextureFrames = 1
Particles = 40
ParticleLifeTime = 1
ParticleSizeStart = 0.4
ParticleSizeEnd = 0.4
ParticleStartSpeed = 0
G = 0
EmitterShape = "Cylinder"
StartRadius = 0
StartRadiusMAX = 1
StartInternalRadius = 0
StartInternalRadiusMAX = 0.98
StartHeight = 0.3
InitialPart = 1
Color = 255; 140; 60
VerticalNormal = 1
LifeTime = 1e9
)"},
                    {"UI\\BuildingFireSectorMaxAngle.fir", R"(FIRE SETTINGS
Description = "Interface: the other side of a building's sector"
System = "Ring"
Texture = "Particles\Glow.tga"
Blending = "Lig0"
TexturesPerRow = 1
TextureFrames = 1
Particles = 40
ParticleLifeTime = 1
ParticleSizeStart = 0.4
ParticleSizeEnd = 0.4
ParticleStartSpeed = 0
G = 0
EmitterShape = "Cylinder"
StartRadius = 0
StartRadiusMAX = 1
StartInternalRadius = 0
StartInternalRadiusMAX = 0.98
StartHeight = 0.3
InitialPart = 1
Color = 255; 140; 60
VerticalNormal = 1
LifeTime = 1e9
)"},
                    // Death effects: a cloud over the fading corpse, as wide as the corpse (its half width is
                    // the strength).
                    {"EntityDamage\\GrimReaperHuman.fir", R"(FIRE SETTINGS
Description = "A fallen soldier turns to dust"
System = "Dust"
Texture = "Particles\Dust.tga"
Blending = "Part"
TexturesPerRow = 1
TextureFrames = 1
Particles = 30
ParticleLifeTime = 2.5
ParticleSizeStart = 0.3
ParticleSizeEnd = 0.9
ParticleStartSpeed = 0.4
ParticleStartDeviation = 80
G = 0.2
ParticleFriction = 1.5
EmitterShape = "Cylinder"
StartRadius = 0
StartRadiusMAX = 1
StartHeight = 0.1
Opacity = 0.6
Lighting = 1
Color = 150; 130; 100
VerticalNormal = 1
LifeTime = 1.5
)"},
                    {"EntityDamage\\GrimReaperMachine.fir", R"(FIRE SETTINGS
Description = "A wrecked machine falls apart in smoke"
System = "Dust"
Texture = "Particles\Dust.tga"
Blending = "Part"
TexturesPerRow = 1
TextureFrames = 1
Particles = 40
ParticleLifeTime = 3
ParticleSizeStart = 0.5
ParticleSizeEnd = 1.5
ParticleStartSpeed = 0.4
ParticleStartDeviation = 80
G = 0.2
ParticleFriction = 1.5
EmitterShape = "Cylinder"
StartRadius = 0
StartRadiusMAX = 1
StartHeight = 0.1
Opacity = 0.6
Lighting = 1
Color = 90; 85; 80
VerticalNormal = 1
LifeTime = 1.5
)"},
                    {"EntityDamage\\GrimReaperBuilding.fir", R"(FIRE SETTINGS
Description = "A ruin crumbles away"
System = "Dust"
Texture = "Particles\Dust.tga"
Blending = "Part"
TexturesPerRow = 1
TextureFrames = 1
Particles = 80
ParticleLifeTime = 4
ParticleSizeStart = 1.2
ParticleSizeEnd = 3.6
ParticleStartSpeed = 0.4
ParticleStartDeviation = 80
G = 0.2
ParticleFriction = 1.5
EmitterShape = "Cylinder"
StartRadius = 0
StartRadiusMAX = 1
StartHeight = 0.1
Opacity = 0.6
Lighting = 1
Color = 140; 125; 105
VerticalNormal = 1
LifeTime = 1.5
)"},
                    {"EntityDamage\\GrimReaperBuildingUC.fir", R"(FIRE SETTINGS
Description = "A pulled-down building's dust"
System = "Dust"
Texture = "Particles\Dust.tga"
Blending = "Part"
TexturesPerRow = 1
TextureFrames = 1
Particles = 60
ParticleLifeTime = 2
ParticleSizeStart = 1
ParticleSizeEnd = 3
ParticleStartSpeed = 0.4
ParticleStartDeviation = 80
G = 0.2
ParticleFriction = 1.5
EmitterShape = "Cylinder"
StartRadius = 0
StartRadiusMAX = 1
StartHeight = 0.1
Opacity = 0.6
Lighting = 1
Color = 160; 140; 110
VerticalNormal = 1
LifeTime = 1.5
)"},
                });
} // namespace

} // namespace DataTool
