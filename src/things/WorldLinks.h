#pragma once

#include <cstdint>

class CBinaryFile;
class CVector3;
class CRefCounted;
class CThing;
class CThingGrid;
class CUpdateManager;

// The version word a saved game with every feature would have: what a record read on its own, with
// no saved game behind it, takes the saved game's version to be.
constexpr int32_t WORLD_VERSION_ALL_FEATURES = -1;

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
// The application puts its answers behind the door at start-up (app/CAppWorldHost.cpp); a test
// puts its own, answering what it needs and leaving the rest to the defaults below, which stand
// for the absent service (no world loaded, no saved game running): the caller then skips it. A
// null door is a program without any of them. Main thread only.
class IWorldLinks
{
public:
    virtual ~IWorldLinks() = default;

    virtual CUpdateManager* GetUpdateManager() { return nullptr; }
    virtual CThingGrid* GetMainGrid() { return nullptr; }
    virtual void ReadClock(SWorldClock& clock) { (void)clock; }
    // The thing the camera is bound to (a dead one is let go first), or null.
    virtual CThing* GetCameraThing() { return nullptr; }
    // Where the camera's eye is; false when there is no camera.
    virtual bool GetCameraEye(CVector3& vEye)
    {
        (void)vEye;
        return false;
    }
    // The camera's per-frame step, run by the scheduler after the bound thing's update.
    virtual void UpdateCamera() {}
    // The light manager computes the thing's light level into m_fLight.
    virtual void UpdateThingLighting(CThing* pThing) { (void)pThing; }
    // Asks every part outside the world that holds world objects (camera, strategic map, in-game
    // interface, cursor, the world itself, shadow cache, terrain morphs) to let go of them.
    virtual void ReleaseWorldHolders() {}
    // A reference to a saved object as its position in the saved game's object list (-1 null).
    // Loading adds one reference to the object it gives. False on a failed read or write, and
    // without a saved game to write or read.
    virtual bool SaveLoadRef(CRefCounted*& pObject, CBinaryFile& file, bool bSave);
    // The version word of the saved game being read; every feature bit without one.
    virtual int32_t GetLoadedVersion() { return WORLD_VERSION_ALL_FEATURES; }
    // How many of the object's references are held outside the saved game: a load does not take
    // them again, so the reference count a save writes leaves them out. 0: every holder saves its
    // references.
    virtual int32_t CountUnsavedRefs(const CRefCounted* pObject)
    {
        (void)pObject;
        return 0;
    }
};

extern IWorldLinks* g_pWorldLinks;

// Shorthands that answer a null door as the absent service.
CUpdateManager* GetWorldUpdateManager();
CThingGrid* GetWorldMainGrid();
SWorldClock ReadWorldClock();
