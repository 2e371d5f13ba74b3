#pragma once

#include "core/SIntRect.h"

#include <cstdint>
#include <memory>
#include <vector>

class CBinaryFile;
class CHeightFrame;
class CLandscape;
class CMorphSequence;
class CThingLink;

// How many lightmap stages are loaded: sequences are only kept while there are some. Tools and tests
// without lightmaps swap the source.
extern int (*g_pfnMorphStageCount)();

// The landscape's morph sequences: queued ones waiting to play, the one playing (its height frames
// turned into height morphs as their start times come) and restore sequences waiting for their due
// time, which take a sequence's frames back in reverse order.
class MorphScheduler
{
public:
    // pLandscape gives the height morphs and the lightmap stages shown; null leaves the scheduler idle.
    explicit MorphScheduler(CLandscape* pLandscape = nullptr);
    virtual ~MorphScheduler();
    MorphScheduler(const MorphScheduler&) = delete;
    MorphScheduler& operator=(const MorphScheduler&) = delete;

    // Building a sequence: Begin, frames, End. The frame takes the deltas (std::malloc'd, w x h).
    void BeginSequence();
    void AddHeightFrame(double dStart, double dEnd, double dRestoreStart, double dRestoreDuration,
                        int32_t bGroupWithNext, const SIntRect& rc, int32_t* pDeltas, int32_t nPitch);
    // A colour picture over lumels rc (4 bytes a lumel). With bCopy the frame keeps a copy (pitch
    // w x 4, owned), else the pointer, pitch and bOwns (std::free).
    void AddColorFrame(double dStart, double dEnd, double dRestoreStart, double dRestoreDuration,
                       const SIntRect& rc, uint8_t* pPixels, int32_t nPitch, bool bCopy, bool bOwns);
    // The ground over rc as it will be once the running morphs, the playing and queued sequences and
    // the restores due within dHorizon seconds are done: w x h heights (std::malloc, pitch w x 2).
    int16_t* GetFinalHeights(const SIntRect& rc, double dHorizon, int32_t& nPitch) const;
    // Finishes the sequence being built. An empty sequence, or any without lightmap stages, is
    // discarded. A lifetime >= 0 restores the sequence that many seconds after it starts. Returns
    // the sequence for its owner to start when it has frames and is not auto-started, else null.
    // The sequence keeps a copy of pLink and hands it to its height morphs.
    CMorphSequence* EndSequence(int32_t bAutoStart, double dLifetime, const CThingLink* pLink = nullptr);
    bool CanStart(const CMorphSequence* pSequence) const;
    void StartFirst();
    void RemoveSequence(CMorphSequence* pSequence);

    // World update steps: release the playing sequence's due frames (before the height morphs'
    // update), then finish, restore and start sequences.
    void Update();
    void UpdateSequences();
    // Every sequence lets go of its link's thing (the world releases its references).
    void ReleaseThings();
    // False while the day would move to another lightmap stage with height changes about to happen.
    bool IsReady(double dDayTime) const;
    // The queue, the pending restores and the playing sequence. Loading checks every rectangle,
    // count and frame index.
    bool SaveLoad(CBinaryFile& file, bool bSave);

    // Makes the sequence the playing one: every delta is cut so the heights stay in 16 bits (restore
    // sequences negate theirs and hand what does not fit to later frames); the grid is left as it was.
    void StartSequence(std::unique_ptr<CMorphSequence> pSequence, bool bRestore);
    void StartRestoreSequence();
    bool IsSequenceReady(const CMorphSequence& sequence) const;

    // A colour morph's delta destination (a colour frame's delta field) as a saved link number:
    // 0xC0000000 | i for colour frame i of the playing sequence, 0x80000000 | s << 16 | i for
    // colour frame i of pending sequence s; 0 for none or an address found nowhere. Decoding
    // gives null for 0, for a number that names no colour frame, and for a playing sequence
    // without a lifetime (it is deleted when it has played).
    uint32_t EncodeDeltaLink(int16_t** ppDeltas) const;
    int16_t** DecodeDeltaLink(uint32_t dwLink, SIntRect* pLumels = nullptr) const;

    const CMorphSequence* GetPlaying() const { return m_pPlaying.get(); }
    int32_t GetQueueCount() const { return static_cast<int32_t>(m_aQueue.size()); }
    const CMorphSequence* GetQueued(int32_t i) const { return m_aQueue[static_cast<size_t>(i)].get(); }
    int32_t GetPendingCount() const { return static_cast<int32_t>(m_aPending.size()); }
    const CMorphSequence* GetPending(int32_t i) const { return m_aPending[i].get(); }

    // Height frames still to release, or a restore due within 20 seconds of dNow.
    bool IsBusy(double dNow) const;

private:
    // The frames from nFirst on of the playing sequence, then every pending restore, take an excess.
    int32_t PassHeightExcess(CMorphSequence& sequence, int32_t a, int32_t x, int32_t y, int16_t* pHeight,
                             int32_t nFirst);
    int32_t PassColorExcess(CMorphSequence& sequence, int32_t a, int32_t x, int32_t y, int c,
                            const int32_t* pValue, int32_t nFirst);
    // The quick relighting of a group of height frames over its lumels (the grid holds the group's
    // final ground), appended to the group's first frame; it ends at dEndOffset into the sequence.
    void RelightGroup(CHeightFrame& first, const SIntRect& rcGroup, double dTime, double dEndOffset);
    // The picture a restore colour frame paints: the colour the ground will have then, minus the
    // change its colour morph recorded (MorphScheduler_Restore.cpp).
    void BuildRestorePictures(CMorphSequence& restore);

    CLandscape* m_pLandscape;
    std::vector<std::unique_ptr<CMorphSequence>> m_aQueue;   // oldest first; the one being built last
    std::vector<std::unique_ptr<CMorphSequence>> m_aPending; // restores, by due time
    int32_t m_bBuilding;
    std::unique_ptr<CMorphSequence> m_pPlaying;
    double m_dPlayStart;
    int32_t m_nNextColor;
    int32_t m_nNextHeight;
};
