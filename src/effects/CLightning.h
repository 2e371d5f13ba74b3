#pragma once

// A forked lightning bolt of a running effect: grown as a tree of nodes by a random walk from its
// start towards its main target, forking off side branches towards further target points, copied
// with a small jitter for display and drawn as camera-facing quads with joint triangles.
//
// The tree keeps its invariant: every child index is -1 or names a later node of the array, so a
// walk along children always ends. A bolt holds at most MAX_NODES nodes; one of 1,000 segments or
// more is not drawn. The torch's Stop marks it; the next Update deletes it (unlinked, its spawned
// fires stopped and released).

#include "core/CDynArray.h"
#include "core/CVector3.h"
#include "core/SBoundingBox.h"
#include "effects/CFireComponentRuntime.h"

#include <cstdint>

class CBinaryFile;
class CFire;
class CLightningSetting;
struct SFireVertex;

// One node of a bolt: 28 bytes in saved games, written field by field.
struct SLightningNode
{
    CVector3 m_vPosition;
    float m_fWidth;    // half width
    float m_fV;        // texture v
    int32_t m_nChild1; // -1 none
    int32_t m_nChild2; // -1 none
};

class CLightning : public CFireComponentRuntime
{
public:
    static constexpr int32_t MAX_NODES = 1001;
    static constexpr int32_t MAX_DRAWN_SEGMENTS = 1000;
    static constexpr uint32_t SEGMENT_VERTICES = 7;
    static constexpr int32_t NODE_BYTES = 28;
    // More spawned target fires than this in a save come from a damaged file.
    static constexpr int32_t MAX_TARGET_FIRES = 1024;

    explicit CLightning(CTorch* pTorch);
    virtual ~CLightning();
    CLightning(const CLightning&) = delete;
    CLightning& operator=(const CLightning&) = delete;

    void Start(int32_t nComponent, const CVector3& vPosition);
    void Relink();
    void Stop() { m_bStopping = true; }
    // Whether the bolt lives on; on false it has deleted itself.
    bool Update();
    void Render();
    // Drops the spawned fires' references without stopping them.
    void FreeReferences();
    // A load checks the component index, every count against the bytes left and the limits, and
    // the tree's child indices.
    bool SaveLoad(CBinaryFile& file, bool bSave);

    // Grows a new bolt: targets, spawned effects, nodes and bounds.
    void Rebuild();
    // Grows one branch from node n towards target t (see the header's invariant).
    void GrowBranch(int32_t n, int32_t t, float fMaxLength, float fStep, float fGrown);
    // The target lying best along direction e from p; -1 when none scores.
    int32_t FindTargetAlong(const CVector3& p, const CVector3& e) const;
    // The display copy of the nodes, jittered.
    void Tremor();
    // Writes the display tree's segments, walked from node 0, into pVertices (seven vertices a
    // segment), at most nMaxSegments, facing vCamera; the number written.
    int32_t BuildSegments(SFireVertex* pVertices, int32_t nMaxSegments, const CVector3& vCamera);

    const SBoundingBox& GetBox() const { return m_Box; }
    int32_t GetSegmentCount() const
    {
        return m_aDisplayNodes.GetSize() > 0 ? m_aDisplayNodes.GetSize() - 1 : 0;
    }

    SBoundingBox m_Box;
    CVector3 m_vStart;
    CDynArray<CVector3> m_aTargets;
    CDynArray<SLightningNode> m_aNodes;
    CDynArray<SLightningNode> m_aDisplayNodes;
    int32_t m_nNextNode;
    int32_t m_nMainTarget;
    float m_fLastRebuild;
    float m_fLastTremor;
    float m_fStartTime;
    bool m_bStopping;
    bool m_bCanSplit;
    float m_fDistance;
    int32_t m_nFirstFrame;
    uint32_t m_dwColor;
    float m_fU0;
    float m_fU1;
    CFire* m_pSourceFire;             // counted
    CDynArray<CFire*> m_aTargetFires; // counted each

private:
    const CLightningSetting* GetSetting() const;
    void ChooseTargets(const CLightningSetting& setting);
    // Stops and releases the spawned fires.
    void StopFires();
    // Releases the fires that have left the world.
    void ReleaseRemovedFires();
    // Child indices past the array (growth cut at MAX_NODES) become -1.
    void ClipChildren();
    void DrawDebugInfo(int32_t nSegments) const;
    // One walk along first children from m_nNextNode; bSide takes the second child at its first
    // node. Side branches are walked where they leave.
    void WalkSegments(bool bSide, const CVector3& vCamera);
    // The walk's vertex cursor and budget while drawing.
    SFireVertex* m_pVertex;
    int32_t m_nSegmentsWritten;
    int32_t m_nSegmentBudget;
};
