#pragma once

// The incremental lightmap computation. Every stage keeps a dirty tree of the lumels that no longer
// match the world; a shadow caster that appears, moves or leaves is recorded in every stage as a
// pending placement. After each drawn frame one Step turns the pending placements into the volumes
// their shadows can reach, then takes small square pieces of dirty lumels, nearest the camera first,
// computes them a few lumels at a time and installs them: a piece of the stage on screen fades in as
// a light morph, a piece of another stage goes straight into its compressed lighting. Every phase
// checks the frame's budget and leaves its state for the next frame; nothing blocks.
//
// Main thread only.

#include "core/SIntRect.h"

#include <cstdint>
#include <vector>

class CBinaryFile;
class CMatrix3;
class CVector3;
class LightmapsStorage;

// What the processor asks of the program around it. The application hangs its answers in when it
// is made (app/EnvironmentLinks.h); tests and tools bring their own. A null link answers as noted.
struct SLightmapProcessorLinks
{
    // Seconds since the current frame started (the budget's clock); null: 0, no budget is ever spent.
    double (*pfnGetTimeInFrame)() = nullptr;
    // The application's clock in seconds, for the pixels-per-second figure; null: 0.
    double (*pfnGetAppTime)() = nullptr;
    // Game time in seconds, for the end of a fade-in; null: 0.
    double (*pfnGetGameTime)() = nullptr;
    // True while the world holds the computation back: the "LightmapProcessing" switch off, height
    // morphs running or the morph scheduler busy. Null: never held.
    bool (*pfnIsHeld)() = nullptr;
    // The camera's world x and y; null: the map's corner.
    void (*pfnGetCamera)(float& fX, float& fY) = nullptr;
    // Fades 4-byte lumels (alpha ramped at the border) over the rectangle of stage nStage, the
    // stage on screen, complete at dEndTime (game time). The pixels are copied. False or null: the
    // piece is written into the stage at once instead (a fade that would land on another stage
    // must refuse, or the piece would be lost).
    bool (*pfnAddLightMorph)(int nStage, const SIntRect& r, double dEndTime, const uint32_t* pPixels,
                             int32_t nPitch) = nullptr;
    // The terrain's lowest and highest height (metres) over a world rectangle; null: 0 and 0.
    void (*pfnGetHeightRange)(float fX0, float fY0, float fX1, float fY1, float& fMin, float& fMax) = nullptr;
    // The statistics display: "MorphStatistics" and "DrawDirtyLightmap" of the world; null: off.
    void (*pfnGetDisplaySwitches)(bool& bStatistics, int32_t& nDrawTree) = nullptr;
};

extern SLightmapProcessorLinks g_LightmapProcessorLinks;

class CLightmapProcessor
{
public:
    // A step's budget, seconds since the frame started.
    static constexpr double STEP_BUDGET = 0.03;
    // Samples computed between two looks at the clock, at most (a call takes at least one lumel):
    // 50 lumels at one sample a lumel, 12 at 2 x 2, 5 at 3 x 3, so that a step that finds its
    // budget spent has overrun it by about as little at every quality.
    static constexpr int32_t SAMPLES_PER_CALL = 50;
    // The height of the pieces taken from a dirty tree.
    static constexpr int32_t PIECE_SIZE = 16;

    explicit CLightmapProcessor(LightmapsStorage* pOwner);
    virtual ~CLightmapProcessor();
    CLightmapProcessor(const CLightmapProcessor&) = delete;
    CLightmapProcessor& operator=(const CLightmapProcessor&) = delete;

    // One budgeted step; returns the lumels computed.
    int32_t Step();
    // How much of its work a step does depends on the machine's speed. So that a recorded game
    // plays back the same, the input recorder keeps how far each step got and hands it back: the
    // next step alone then counts its budget as spent at that look at the clock (0 the first),
    // whatever the clock says. NO_CHECK_LIMIT leaves it to the clock.
    static constexpr int32_t NO_CHECK_LIMIT = -1;
    void LimitNextStep(int32_t nChecks) { m_nNextCheckLimit = nChecks; }
    // The last step's looks at the clock that found budget left, and whether one found it spent.
    int32_t GetBudgetChecks() const { return m_nBudgetChecks; }
    bool WasBudgetSpent() const { return m_bBudgetSpent != 0; }
    // False when the day clock must not move to dDayTime (seconds) yet: the stage it would show
    // still has work. Sets the advance flag so that the steps work on that stage first.
    bool IsReady(double dDayTime);
    // The statistics table and the dirty-tree picture, when the world's switches ask for them.
    void PrintStatistics();
    // Records a shadow caster's placement in every stage and sets the work flag; returns the stage
    // count (0: nothing recorded).
    int MarkCasterDirty(const CVector3& vPosition, const CMatrix3& mOrientation, const CVector3& vExtents);
    // Marks a lumel rectangle of one stage dirty; a piece in progress that it touches is abandoned.
    void InvalidateRect(int nStage, const SIntRect& r);
    // The stage the next piece comes from, or -1.
    int ChooseStage() const;
    // Takes the next piece; false when nothing is dirty.
    bool StartPiece();
    // Section "CLightmapProcessor". A loaded piece in progress goes back into its tree; a stage
    // that does not exist or a piece outside the lightmap is refused.
    bool SaveLoad(CBinaryFile& file, bool bSave);
    // Puts the piece in progress back into its stage's tree (it is computed again later).
    void ReturnPiece() { AbandonPiece(); }

    // Shadow casters that are moving: the things raise and lower it. The count belongs to the
    // world's things, which outlive a processor: a new one takes it over (ReplaceProcessor).
    void ChangeMovingCasterCount(int nDelta) { m_nMovingCount += nDelta; }
    int32_t GetMovingCasterCount() const { return m_nMovingCount; }
    void SetOwner(LightmapsStorage* pOwner) { m_pOwner = pOwner; }

    int32_t GetCurrentStage() const { return m_nCurrentStage; }
    const SIntRect& GetPiece() const { return m_rcPiece; }
    const SIntRect& GetExpandedPiece() const { return m_rcExpanded; }
    int32_t GetProgress() const { return m_nProgress; }
    bool HasWork() const { return m_bWork != 0; }
    bool GetAdvance() const { return m_bAdvance != 0; }
    int32_t GetPiecesStarted() const { return m_nPiecesStarted; }
    int32_t GetCallsMade() const { return m_nCalls; }
    int32_t GetPiecesInstalled() const { return m_nPiecesInstalled; }
    int32_t GetPixelsComputed() const { return m_nPixels; }
    int32_t GetPixelRate() const { return m_nPixelRate; }
    // The stage shown now: the cross-fade's target, else the current stage (-1 none).
    int GetStageOnScreen() const;

private:
    bool BudgetSpent();
    void ProcessCasters(bool& bStop);
    void AbandonPiece();
    void DropPiece();
    void InstallPiece(bool bOnScreen);
    void WriteIntoStage();
    void UpdateRate();

    LightmapsStorage* m_pOwner;
    int32_t m_nCurrentStage;
    SIntRect m_rcPiece;
    SIntRect m_rcExpanded;
    std::vector<uint32_t> m_aPixels; // the expanded piece's lumels, row by row
    int32_t m_nProgress;
    int32_t m_bAdvance;
    int32_t m_bWork;
    int32_t m_nRetries;
    int32_t m_nMovingCount;
    int32_t m_bStepped;
    int32_t m_nPiecesStarted;
    int32_t m_nCalls;
    int32_t m_nPiecesInstalled;
    int32_t m_nPixels;
    int32_t m_nModelsIntersected;
    int32_t m_nShadowsComputed;
    int32_t m_nPixelRate;
    int32_t m_nPixelSum;
    int32_t m_nShadowSample;
    double m_dLastRateTime;
    int32_t m_nNextCheckLimit;
    int32_t m_nCheckLimit;
    int32_t m_nBudgetChecks;
    int32_t m_bBudgetSpent;
};
