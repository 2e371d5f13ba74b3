#pragma once

// Timed changes of the ground: height morphs, colour and light morphs, their sequences and scheduler. It
// may use the folders below it; the world's things on a changed ground are reached through reviewed ways up
// (scripts/upward-includes.txt).
//
// The landscape's running colour and light morphs (CBitmapMorph.h). Every morph is in two intrusive
// lists: by end time (ascending, a new morph after every one ending at the same time or earlier, so
// the per-frame update stops at the first morph not yet due) and by creation (ascending creation
// number, which is also the draw order and the precedence). The manager holds one reference on each.
// Main thread only.

#include "core/SIntRect.h"

#include <cstdint>
#include <vector>

class CBinaryFile;
class CBitmapMorph;
class CLandscape;
class CVector3;

// What the morphs tell, and ask of, the program around them. The application puts its host in
// when it is made (app/EnvironmentLinks.h); tests put in their own. A null door: nobody to tell of
// changed ground and a game speed of 1.
class IBitmapMorphHost
{
public:
    // The ground's colour changed under the world rectangle (minimum and maximum corner, x and y):
    // the light spots over it must be rasterized again.
    virtual void InvalidateSpots(const CVector3& vMin, const CVector3& vMax) = 0;
    // The game's speed factor (0 while paused).
    virtual double GetGameSpeed() = 0;

protected:
    ~IBitmapMorphHost() = default;
};

extern IBitmapMorphHost* g_pBitmapMorphHost;

class BitmapMorphManager
{
public:
    // Saved-record tags: a morph follows, the list ends.
    static constexpr int32_t MORPH_FOLLOWS = 123;
    static constexpr int32_t MORPHS_END = 231;

    // pLandscape gives the ground's heights, the shown stages and the patch drawing; may be null.
    explicit BitmapMorphManager(CLandscape* pLandscape = nullptr);
    virtual ~BitmapMorphManager();
    BitmapMorphManager(const BitmapMorphManager&) = delete;
    BitmapMorphManager& operator=(const BitmapMorphManager&) = delete;

    // A new colour (bColor) or light morph over rc (lumels, inside the lightmap) complete at
    // dEndTime. With bCopy the pixels are copied (pitch w x 4); bOwns passes on whether the morph
    // frees what it keeps. ppDeltaOut and bRestore matter for colour morphs only. Older morphs of
    // the same kind that end later are folded into the new one's final pixels. Null for a
    // rectangle outside the lightmap or without pixels.
    CBitmapMorph* AddMorph(const SIntRect& rc, bool bColor, double dEndTime, uint8_t* pPixels, int32_t nPitch,
                           bool bCopy, bool bOwns, int16_t** ppDeltaOut, int32_t bRestore);
    // The console's name for the same thing.
    CBitmapMorph* StartLightMorph(const SIntRect& rc, bool bColor, double dEndTime, uint8_t* pPixels,
                                  int32_t nPitch, bool bCopy, bool bOwns, int16_t** ppDeltaOut,
                                  int32_t bRestore)
    {
        return AddMorph(rc, bColor, dEndTime, pPixels, nPitch, bCopy, bOwns, ppDeltaOut, bRestore);
    }
    // A piece the lightmap processor relit on stage nStage: a light morph that fades its 4-byte
    // lumels (copied) in until dEndTime. Only while the landscape shows that stage alone, since a
    // light morph lands on the first shown stage; false otherwise, and the caller writes the
    // piece into its stage itself.
    bool AddRelitPiece(int nStage, const SIntRect& rc, double dEndTime, const uint32_t* pPixels,
                       int32_t nPitch);
    // World update: applies and removes every morph whose end time has come; a morph applied over
    // an older one of the other kind makes that one's overlays stale there.
    void Update();
    // The ground pass: draws the morphs the render pass queued (BitmapMorphManager_Draw.cpp).
    void DrawMorphs();
    // False when moving the day to dDayTime (seconds) changes the shown stage while a light morph runs.
    bool IsReady(double dDayTime) const;
    // Drops every morph (world clear).
    void Reset();
    bool HasLightMorph() const;
    bool HasColorMorph() const;
    bool HasRestoreColorMorph() const;
    // The latest end time of a light morph; -1e10 when none.
    double GetLastLightMorphEndTime() const;
    // The base colour over rc as it looks now. With running colour morphs over it: a new buffer
    // (pitch w x 3, the caller frees it with std::free, *pOwned true); without: the base image
    // itself (pitch R x 3). False without a base image or for rc outside it.
    bool GetVisibleColor(const SIntRect& rc, uint8_t** ppPixels, int32_t* pPitch, bool* pOwned) const;
    // Blends, in end-time order, the own pixels of every colour morph ending in (dFrom, dTo] over
    // pDest (4-byte pixels at rc's first lumel) where they overlap rc, at full opacity.
    void BlendColorMorphsEndingBetween(const SIntRect& rc, double dFrom, double dTo, uint8_t* pDest,
                                       int32_t nPitch) const;
    // The manager's part of the landscape's section: per morph 123, its saved-object reference,
    // end, start and number; then 231 and the next number. Loading checks that each reference is a
    // morph not yet listed, the times are finite and the numbers ascend below the next number.
    bool SaveLoad(CBinaryFile& file, bool bSave);

    // A morph's render slot queues it here for the frame.
    void QueueForDrawing(CBitmapMorph* pMorph);
    // The morphs in creation order.
    CBitmapMorph* GetFirstCreated() const { return m_pFirstCreated; }
    CBitmapMorph* GetFirstByEnd() const { return m_pFirstByEnd; }
    int32_t GetCount() const;
    CLandscape* GetLandscape() const { return m_pLandscape; }

    int m_nDrawCount = 0; // ground passes that drew the morphs

private:
    // Takes a reference and files the morph in both lists.
    void Insert(CBitmapMorph* pMorph);
    void Unlink(CBitmapMorph* pMorph);
    // The draw heap's order: the lowest creation number on top.
    static bool IsLater(const CBitmapMorph* a, const CBitmapMorph* b);
    void SetRenderStates();
    void RestoreRenderStates();

    CBitmapMorph* m_pFirstByEnd;
    CBitmapMorph* m_pFirstCreated;
    CBitmapMorph* m_pLastCreated;
    std::vector<CBitmapMorph*> m_aDrawHeap; // min-heap by creation number; no references
    int32_t m_nNextId;
    CLandscape* m_pLandscape;
};
