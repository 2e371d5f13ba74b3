// The sample effects of units: the interface rings and the fire-sector markers shown on units, and
// the death effects that play while a corpse fades away. Each kind is one text with its own values.

#include "datatool/SampleFires.h"

#include <string>

namespace DataTool
{

namespace
{
std::string Text(const char* pDescription)
{
    return std::string("FIRE SETTINGS\nDescription = \"") + pDescription + "\"\n";
}

// A ring over a unit that rises and fades: level-ups, a hero's return, a new spell, a selection.
std::string Ring(const char* pDescription, const char* pRadius, const char* pInner, int nParticles,
                 const char* pLife, const char* pColor)
{
    return Text(pDescription) +
           "System = \"Ring\"\nTexture = \"Particles\\Glow.tga\"\nBlending = \"Lig0\"\n" +
           "TexturesPerRow = 1\nTextureFrames = 1\nParticles = " + std::to_string(nParticles) +
           "\nParticleLifeTime = " + pLife +
           "\nParticleSizeStart = 0.25\nParticleSizeEnd = 0.1\nParticleStartSpeed = 0.6\n"
           "ParticleStartDeviation = 0\nG = 0.5\nEmitterShape = \"Cylinder\"\nStartRadius = " +
           pRadius + "\nStartInternalRadius = " + pInner +
           "\nStartHeight = 0.1\nInitialPart = 1\nColor = " + pColor + "\nVerticalNormal = 1\nLifeTime = 2\n";
}

// A fire-sector marker: made with a distance in metres as its strength, so the ring's radius is that
// distance (StartRadiusMAX 1 at strength 1). A selected unit's show for a while, a building's stay
// until they are stopped.
std::string Sector(const char* pDescription, int nParticles, const char* pColor, const char* pLifeTime)
{
    return Text(pDescription) +
           "System = \"Ring\"\nTexture = \"Particles\\Glow.tga\"\nBlending = \"Lig0\"\n" +
           "TexturesPerRow = 1\nTextureFrames = 1\nParticles = " + std::to_string(nParticles) +
           "\nParticleLifeTime = 1\nParticleSizeStart = 0.4\nParticleSizeEnd = 0.4\nParticleStartSpeed = 0\n"
           "G = 0\nEmitterShape = \"Cylinder\"\nStartRadius = 0\nStartRadiusMAX = 1\nStartInternalRadius = "
           "0\n"
           "StartInternalRadiusMAX = 0.98\nStartHeight = 0.3\nInitialPart = 1\nColor = " +
           pColor + "\nVerticalNormal = 1\nLifeTime = " + pLifeTime + "\n";
}

// A death effect: a cloud over the fading corpse, as wide as the corpse (its half width is the
// strength).
std::string Dust(const char* pDescription, int nParticles, const char* pLife, const char* pSize,
                 const char* pEndSize, const char* pColor)
{
    return Text(pDescription) +
           "System = \"Dust\"\nTexture = \"Particles\\Dust.tga\"\nBlending = \"Part\"\n" +
           "TexturesPerRow = 1\nTextureFrames = 1\nParticles = " + std::to_string(nParticles) +
           "\nParticleLifeTime = " + pLife + "\nParticleSizeStart = " + pSize +
           "\nParticleSizeEnd = " + pEndSize +
           "\nParticleStartSpeed = 0.4\nParticleStartDeviation = 80\nG = 0.2\nParticleFriction = 1.5\n"
           "EmitterShape = \"Cylinder\"\nStartRadius = 0\nStartRadiusMAX = 1\nStartHeight = 0.1\n"
           "Opacity = 0.6\nLighting = 1\nColor = " +
           pColor + "\nVerticalNormal = 1\nLifeTime = 1.5\n";
}

const CSampleFireGroup s_UnitFires(
    SAMPLE_FIRES_UNITS, "units",
    {
        {"UI\\HeroRespawn.fir",
         Ring("Interface: a hero comes back", "1.2", "1.0", 60, "1.5", "120; 200; 255")},
        {"UI\\LevelUpHero.fir",
         Ring("Interface: a hero rises a level", "1.2", "1.05", 80, "1.5", "255; 215; 80")},
        {"UI\\LevelUpUnit2.fir",
         Ring("Interface: a unit reaches level 2", "0.9", "0.8", 40, "1.2", "200; 255; 160")},
        {"UI\\LevelUpUnit3.fir",
         Ring("Interface: a unit reaches level 3", "1.0", "0.9", 50, "1.3", "160; 255; 200")},
        {"UI\\LevelUpUnit4.fir",
         Ring("Interface: a unit reaches level 4", "1.1", "1.0", 60, "1.4", "255; 255; 160")},
        {"UI\\AddSpell.fir", Ring("Interface: a new spell", "0.8", "0.6", 40, "1.0", "200; 140; 255")},
        {"UI\\HeroSelectionPower.fir",
         Ring("Interface: a hero's power", "1.0", "0.95", 30, "0.8", "255; 120; 80")},
        {"UI\\HeroSelectionAim.fir",
         Ring("Interface: a hero's aim", "1.0", "0.95", 30, "0.8", "255; 255; 120")},
        {"UI\\HeroSelectionLife.fir",
         Ring("Interface: a hero's life", "1.0", "0.95", 30, "0.8", "120; 255; 120")},
        {"UI\\HeroSelectionArmor.fir",
         Ring("Interface: a hero's armour", "1.0", "0.95", 30, "0.8", "160; 160; 255")},
        {"UI\\HeroSelectionRegeneration.fir",
         Ring("Interface: a hero's regeneration", "1.0", "0.95", 30, "0.8", "120; 255; 220")},
        {"UI\\SelectionFireSectorMinRange.fir",
         Sector("Interface: the nearest a selected unit shoots", 80, "255; 120; 60", "3")},
        {"UI\\SelectionFireSectorMaxRange.fir",
         Sector("Interface: the farthest a selected unit shoots", 160, "255; 200; 60", "3")},
        {"UI\\SelectionFireSectorMinAngle.fir",
         Sector("Interface: one side of a selected unit's sector", 40, "255; 160; 60", "3")},
        {"UI\\SelectionFireSectorMaxAngle.fir",
         Sector("Interface: the other side of a selected unit's sector", 40, "255; 160; 60", "3")},
        {"UI\\BuildingFireSectorMinRange.fir",
         Sector("Interface: the nearest a building shoots", 80, "255; 100; 60", "1e9")},
        {"UI\\BuildingFireSectorMaxRange.fir",
         Sector("Interface: the farthest a building shoots", 160, "255; 180; 60", "1e9")},
        {"UI\\BuildingFireSectorMinAngle.fir",
         Sector("Interface: one side of a building's sector", 40, "255; 140; 60", "1e9")},
        {"UI\\BuildingFireSectorMaxAngle.fir",
         Sector("Interface: the other side of a building's sector", 40, "255; 140; 60", "1e9")},
        {"EntityDamage\\GrimReaperHuman.fir",
         Dust("A fallen soldier turns to dust", 30, "2.5", "0.3", "0.9", "150; 130; 100")},
        {"EntityDamage\\GrimReaperMachine.fir",
         Dust("A wrecked machine falls apart in smoke", 40, "3", "0.5", "1.5", "90; 85; 80")},
        {"EntityDamage\\GrimReaperBuilding.fir",
         Dust("A ruin crumbles away", 80, "4", "1.2", "3.6", "140; 125; 105")},
        {"EntityDamage\\GrimReaperBuildingUC.fir",
         Dust("A pulled-down building's dust", 60, "2", "1", "3", "160; 140; 110")},
    });
} // namespace

} // namespace DataTool
