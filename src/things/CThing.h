#pragma once

#include "core/CMatrix3.h"
#include "core/CVector3.h"
#include "things/CAgent.h"

#include <cstdint>

class CModel;
struct SGridEntry;

// Bits of CThing::m_dwFlags. The grid bits (tfREGISTERED, tfUNPLACED, tfLIGHTING_PAUSED,
// tfLIGHTING_PENDING, tfGROUND_HEAP) mean the same in m_dwPlayerGridFlags and
// m_dwMobileGridFlags, each for the grid of its kind; m_dwFlags serves the main grid.
enum EThingFlags : uint32_t
{
    tfREMOVED = 0x1,           // taken out of the world
    tfREGISTERED = 0x2,        // registered in the grid
    tfUNPLACED = 0x4,          // in the grid's unplaced list instead of its tree
    tfSHADOW_CASTER = 0x8,     // casts a lightmap shadow
    tfDEPTH_SORTED = 0x10,     // drawn in the depth-sorted pass by m_fSortKey
    tfLIGHTING_PAUSED = 0x20,  // the light level is not recomputed
    tfLIGHTING_PENDING = 0x40, // the light level is computed when the thing next becomes visible
    tfGROUND_NORMAL = 0x80,    // set on the ground normal (placement record)
    tfGROUND_HEAP = 0x100,     // in the grid's ground heap
    tfDARKENED = 0x200,        // written by the light manager
    tfDRAWING_ONLY = 0x400,    // the player's own drawing: draws at random from the drawing generator
};

// The grid key of a thing that is in no player grid.
constexpr int32_t NO_PLAYER_GRID = -2;

// An agent placed in the world: position, orientation (rows are the local axes), half extents,
// its registrations in the thing grids, its lighting bookkeeping and the thing that created it.
// Every thing added to the world is registered in the main grid, through which it is drawn.
class CThing : public CAgent
{
public:
    CThing();
    ~CThing() override;

    bool SaveLoad(CBinaryFile& file, bool bSave) override;
    // Drops a removed creator, runs the relight timer and lets go of the creator once no entity of
    // its attachment tree overlaps one of this thing's (a missile ignores its launcher until it
    // has cleared it). Derived classes call it from their own Update.
    void Update(float fGameDt, float fAppDt) override;
    // Sets tfREMOVED and unregisters the thing from the main grid; a shadow caster tells the
    // lightmaps. Derived classes call it from their own RemoveFromWorld.
    void RemoveFromWorld() override;
    void FreeReferences() override;

    // Attaches to the parent unless already attached; returns the parent the thing ends up with.
    virtual CAgent* AttachTo(CAgent* pParent);
    virtual void Detach();
    // Draws a thing that is not an entity (the render pass queues entities' models itself).
    virtual void Render() = 0;
    virtual bool GetBonePosition(int nBone, CVector3& vPosition, CMatrix3& mOrientation);
    virtual const char* GetName();
    // The model instance the thing is drawn with, or null (shadows and silhouettes draw it).
    virtual CModel* GetCurrentModel() const { return nullptr; }

    // Places the thing, schedules it and registers it in the main grid.
    void AddToWorld(const CVector3& vPosition, const CMatrix3& mOrientation, const CVector3& vExtents,
                    bool bShadowCaster);
    // Holds the new creator (counted) in place of the old one.
    void SetCreator(CThing* pCreator);
    // False when this thing and the subject share an attachment root, or when one created the
    // other or an ancestor of the other. Queries and ray casts skip related things.
    bool IsUnrelated(const CThing* pSubject, const CAgent* pSubjectRoot) const;
    // True takes the thing out of the main grid (it stays alive and scheduled); false files it again.
    void SetHiddenFromGrid(bool bHidden);
    void MakeUnplaced();
    // Holders that keep a shadow caster "moving" for the lightmaps.
    void AddMovingRef();
    void ReleaseMovingRef();
    // Lowers the moving count without reporting the placement: for casters whose shadow is part
    // of the precomputed lightmaps.
    void DropMovingRef();
    void SetLightingPaused(bool bPaused);
    void SetSortKey(bool bOn, float fKey);
    void SetInSortHeap(bool bOn, bool bAutomaticKey, float fKey);

    bool IsRemoved() const { return (m_dwFlags & tfREMOVED) != 0; }
    // Visible in this frame: the main grid has it in its visible list.
    bool IsVisible() const;
    // Drawn by the last render pass: the visible list a pass draws lasts until the grid collects
    // the next one.
    bool WasRendered() const { return IsVisible(); }

    uint32_t m_dwFlags;
    uint32_t m_dwPlayerGridFlags;
    uint32_t m_dwMobileGridFlags;
    int32_t m_nPlayerGridKey; // player number of the grid that holds the thing; NO_PLAYER_GRID
    // The centre of the box (an entity's models stand on its own origin).
    CVector3 m_vPosition;
    CMatrix3 m_mOrientation;
    CVector3 m_vExtents;
    float m_fSortKey;
    CThing* m_pCreator; // counted; null when none
    SGridEntry* m_pGridEntry;
    SGridEntry* m_pPlayerGridEntry;
    SGridEntry* m_pMobileGridEntry;
    int32_t m_nLightSlot; // -1: none this frame
    float m_fPrevLight;
    float m_fLight;
    float m_fRelightTimer; // application seconds until the light level is recomputed
    int32_t m_nMovingCount;

private:
    void ReportPlacementChanged();
    bool KeepsCreator() const;
};
