#pragma once

// The small name tables of the model descriptions besides the animations: the animation events
// (which also name the targeting kinds), the tweening parameter kinds, and the exact form of the
// bone lookup. Every lookup gives 0 for a null or unknown name.

#include <cstdint>

// "Throw" 1, "Blend" 2, "Attack" 3, "Look" 4, "Head" 5, "Bend" 6, "Attack2" 7 ... "Attack5" 10.
int FindAnimationEventByName(const char* pName);
int FindTargetingTypeNoCase(const char* pName);
// "HeadLength" 1, "HeadWidth" 2, "TailLength" 3, "TailWidth" 4, "Level" 5; ASCII case ignored.
int FindTweeningTypeNoCase(const char* pName);
// The bone id of the first row of the bone table named exactly pName (case matters here, unlike
// GetBoneId, which the skeletons use).
int FindBoneByName(const char* pName);
