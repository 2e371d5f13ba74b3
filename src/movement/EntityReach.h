#pragma once

// The footprint reach test the near scans share: whether b's ground shape comes within a reach of
// a's (ground x and y only). A cheap bounding test first; then two discs always reach, a disc reaches
// a footprint by the circle rule with its radius grown by the reach, and two footprints by the gap
// between their projections on the line joining their positions (positions within 0.001 touch). A
// gap equal to the reach is within it. Draws no random number. Main thread only.

class CEntity;

bool IsEntityWithinReach(CEntity* pA, CEntity* pB, float fReach);
// The same with a's radius (CEntity::GetRadius) given: a scan that tests one unit against many
// measures its model once.
bool IsEntityWithinReach(CEntity* pA, float fRadiusA, CEntity* pB, float fReach);
