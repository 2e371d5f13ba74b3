#pragma once

#include "core/SIntRect.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CBinaryFile;
class CThingLink;

// A quick relighting of ground a group of height frames changes: one sample per lumel, no
// shadows, played as a light morph while the height morphs run. Alpha ramps down over the 4 lumels
// the piece was grown by, so it fades into the stored lighting. When it is played its rectangle is
// marked dirty in the lightmap processor's shown stage, which relights it properly (with shadows)
// once the heights have settled.
class CFastLightmap
{
public:
    CFastLightmap() = default;
    virtual ~CFastLightmap();
    CFastLightmap(const CFastLightmap&) = delete;
    CFastLightmap& operator=(const CFastLightmap&) = delete;

    // The rectangle, the time, the pixels and "CFastLightmap". Loading checks the rectangle
    // against the lightmap and the block against the bytes left.
    bool SaveLoad(CBinaryFile& file, bool bSave);

    SIntRect m_rcLumels = {1, 1, 0, 0};
    uint8_t* m_pPixels = nullptr; // owned (std::malloc); 4 bytes a lumel, pitch w x 4
    double m_dTime = -1.0;        // end offset of the group's last height frame
};

// One timed colour change of a morph sequence: an RGBA picture over a rectangle of lumels, played
// as a colour morph. Times are offsets in seconds from the sequence's play start.
class CColorFrame
{
public:
    CColorFrame() = default;
    virtual ~CColorFrame();
    CColorFrame(const CColorFrame&) = delete;
    CColorFrame& operator=(const CColorFrame&) = delete;

    // The four times, the rectangle, the picture and the deltas. Loading checks the rectangle
    // against the lightmap and the blocks against the bytes left; loaded frames own their picture.
    bool SaveLoad(CBinaryFile& file, bool bSave);
    int16_t* DeltaAt(int32_t x, int32_t y) const
    {
        return m_pDeltas +
               (static_cast<ptrdiff_t>(y - m_rcLumels.y0) * m_rcLumels.GetWidth() + (x - m_rcLumels.x0)) * 3;
    }
    uint8_t* PixelAt(int32_t x, int32_t y) const
    {
        return m_pPixels + static_cast<ptrdiff_t>(y - m_rcLumels.y0) * m_nPitch + (x - m_rcLumels.x0) * 4;
    }

    double m_dStart = -1.0;
    double m_dEnd = -1.0;
    double m_dRestoreStart = -1.0; // negative: derived when the sequence ends
    double m_dRestoreEnd = -1.0;   // given as a duration, negative: the frame's own
    SIntRect m_rcLumels = {1, 1, 0, 0};
    uint8_t* m_pPixels = nullptr; // std::malloc; handed to the colour morph when played
    int32_t m_nPitch = -1;
    int32_t m_bOwnsPixels = 1;
    int16_t* m_pDeltas = nullptr; // owned; w x h x 3, written by the colour morph when applied
};

// One timed height change of a morph sequence: a per-vertex delta over a rectangle of grid vertices.
// Times are offsets in seconds from the sequence's play start.
class CHeightFrame
{
public:
    CHeightFrame() = default;
    virtual ~CHeightFrame();
    CHeightFrame(const CHeightFrame&) = delete;
    CHeightFrame& operator=(const CHeightFrame&) = delete;

    // The four times, group flag, rectangle, deltas, largest delta, lowest and highest ground, the
    // quick relightings (always none here) and the marker "CHeightFrame". Loading checks the
    // rectangle against the grid and the delta block against the bytes left. A frame whose morph
    // has taken its deltas saves none and loads without them.
    bool SaveLoad(CBinaryFile& file, bool bSave);
    int32_t DeltaAt(int32_t x, int32_t y) const
    {
        return m_pDeltas[(y - m_rcGrid.y0) * (m_nPitch / 4) + (x - m_rcGrid.x0)];
    }
    int32_t& DeltaAt(int32_t x, int32_t y)
    {
        return m_pDeltas[(y - m_rcGrid.y0) * (m_nPitch / 4) + (x - m_rcGrid.x0)];
    }

    double m_dStart = -1.0;
    double m_dEnd = -1.0;
    double m_dRestoreStart = -1.0; // negative: derived when the sequence ends
    double m_dRestoreEnd = -1.0;   // given as a duration, negative: the frame's own
    int32_t m_bGroupWithNext = 0;
    SIntRect m_rcGrid = {1, 1, 0, 0};
    int32_t* m_pDeltas = nullptr; // owned (std::malloc); w x h
    int32_t m_nPitch = -1;
    int32_t m_nMaxDelta = -1;
    float m_fLowest = 1.0f;
    float m_fHighest = -1.0f;
    // The group's quick relightings, kept by the group's first frame.
    std::vector<std::unique_ptr<CFastLightmap>> m_aFastLightmaps;
};

// A terrain morph effect's timed changes, played by the morph scheduler (MorphScheduler).
class CMorphSequence
{
public:
    CMorphSequence();
    virtual ~CMorphSequence();
    CMorphSequence(const CMorphSequence&) = delete;
    CMorphSequence& operator=(const CMorphSequence&) = delete;

    // The sequence that takes this one's frames back, last first, at their restore times. The
    // frames move to the new sequence; the height frames' quick relightings are dropped.
    std::unique_ptr<CMorphSequence> MakeRestoreSequence();
    // Offers a height excess a at vertex (x, y), whose height *pHeight is already clamped, to the
    // frames from nFirst on that hold the vertex and have a delta of the same sign; returns what is left.
    int32_t TakeHeightExcess(int32_t a, int32_t x, int32_t y, int16_t* pHeight, int32_t nFirst);
    // The same for channel c of the recorded colour deltas at lumel (x, y), limits 0 to 255.
    int32_t TakeColorExcess(int32_t a, int32_t x, int32_t y, int c, const int32_t* pValue, int32_t nFirst);
    // True when every height frame from nFirst on still holds its deltas.
    bool HasHeightDeltasFrom(size_t nFirst) const;
    bool SaveLoad(CBinaryFile& file, bool bSave);

    std::vector<std::unique_ptr<CColorFrame>> m_aColorFrames;
    std::vector<std::unique_ptr<CHeightFrame>> m_aHeightFrames;
    int32_t m_bAutoStart = 0;
    int32_t m_bRestore = 0;
    double m_dLifetime = -1.0; // queued: restore after this many seconds; pending: the due game time
    std::unique_ptr<CThingLink> m_pLink; // handed to the height morphs; null when none
};
