#pragma once

class CLandscape;

// The console's "MorphSample": a sample morph sequence at the middle of the map that raises a hill
// in three steps over 12 seconds while a burnt patch spreads over it, and takes both back 40 seconds
// after it started. False (with a console
// line saying why) when no terrain or no lightmap stage is loaded.
bool StartSampleMorphSequence(CLandscape* pLandscape);
