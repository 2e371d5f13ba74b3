// The sample effects that put things into the world or hurt what stands in them: debris that stays
// where it falls, with a burst of sparks; ground that hurts.

#include "datatool/SampleFires.h"

namespace DataTool
{

namespace
{
const CSampleFireGroup
    s_ObjectFires(SAMPLE_FIRES_PARTICLES, "objects",
                  {
                      // Three rocks over two seconds (at 0, 1 and 2 s), each with its own heading, which
                      // stay after the effect; and one burst of sparks at the start.
                      {"Test\\Debris.fir", R"(FIRE SETTINGS
Description = "Test: three rocks that stay, and sparks"

Object = "Rocks"
ObjectName = "TestRock"
Number = 3
LifeTime = 2
StartHeight = 1
StartRadius = 1.5
MoveWithFX = 0
Persistent = 1
OnGround = 1

Object = "Sparks"
Effect = "Fire\Sparks.fir"
Number = 1
LifeTime = 0.5
StartHeight = 0.5
)"},
                      // Ground that hurts the units on it for half a minute, with a rock held over it: the
                      // effect the tests save and load with a damage area and a held thing running.
                      {"Test\\HotGround.fir", R"(FIRE SETTINGS
Description = "Test: ground that hurts, a rock held over it"

Damage = "Heat"
Radius = 4
Interval = 0.5
LifeTime = 30

Object = "Rock"
ObjectName = "TestRock"
Number = 1
LifeTime = 30
StartHeight = 3
)"},
                  });
} // namespace

} // namespace DataTool
