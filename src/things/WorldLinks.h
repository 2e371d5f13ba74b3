#pragma once

#include <cstdint>

class CBinaryFile;
class CVector3;
class CRefCounted;
class CThing;
class CThingGrid;
class CUpdateManager;

// The clocks that the world's objects read, as the current application state keeps them.
struct SWorldClock
{
    double dGameTime = 0.0;      // game clock, seconds
    double dAppTime = 0.0;       // application clock: the sum of measured frame times
    double dAppFrameTime = 0.0;  // the last measured frame time
    double dGameFrameTime = 0.0; // this frame's game time (smoothed frame time times game speed)
    double dGameSpeed = 1.0;     // game-speed factor
};

// How the world's objects reach the parts of the program they do not own: the loaded world's
// scheduler and main grid, the clocks, the camera, the lighting and the saved game in progress.
// The application fills these at start-up; tests fill them with fakes. A null link means the
// service is absent (no world loaded, no saved game running) and the caller skips it.
// Main thread only.
struct SWorldLinks
{
    CUpdateManager* (*pfnGetUpdateManager)() = nullptr;
    CThingGrid* (*pfnGetMainGrid)() = nullptr;
    void (*pfnReadClock)(SWorldClock& clock) = nullptr;
    // The thing the camera is bound to (a dead one is let go first), or null.
    CThing* (*pfnGetCameraThing)() = nullptr;
    // Where the camera's eye is; false when there is no camera.
    bool (*pfnGetCameraEye)(CVector3& vEye) = nullptr;
    // The camera's per-frame step, run by the scheduler after the bound thing's update.
    void (*pfnUpdateCamera)() = nullptr;
    // The light manager computes the thing's light level into m_fLight.
    void (*pfnUpdateThingLighting)(CThing* pThing) = nullptr;
    // Asks every part outside the world that holds world objects (camera, strategic map, in-game
    // interface, cursor, the world itself, shadow cache, terrain morphs) to let go of them.
    void (*pfnReleaseWorldHolders)() = nullptr;
    // A reference to a saved object as its position in the saved game's object list (-1 null).
    // Loading adds one reference to the object it gives. False on a failed read or write.
    bool (*pfnSaveLoadRef)(CRefCounted*& pObject, CBinaryFile& file, bool bSave) = nullptr;
    // The version word of the saved game being read.
    int32_t (*pfnGetLoadedVersion)() = nullptr;
    // How many of the object's references are held outside the saved game: a load does not take
    // them again, so the reference count a save writes leaves them out. Null: every holder saves
    // its references.
    int32_t (*pfnCountUnsavedRefs)(const CRefCounted* pObject) = nullptr;
};

extern SWorldLinks g_WorldLinks;

// Shorthands that answer the absent service.
CUpdateManager* GetWorldUpdateManager();
CThingGrid* GetWorldMainGrid();
SWorldClock ReadWorldClock();
