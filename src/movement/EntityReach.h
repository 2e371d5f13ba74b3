#pragma once

// The footprint reach test the near scans share: whether b's ground shape comes within a reach of
// a's (discs for round entities, footprint polygons for the rest; ground coordinates only). Draws
// no random number. Main thread only.

class CEntity;

bool IsEntityWithinReach(CEntity* pA, CEntity* pB, float fReach);
