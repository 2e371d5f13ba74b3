#pragma once

// One placed, animated instance of a model template: the state of every animation slot, the pose
// of every skeleton node, the level of detail drawn and its cross-fade, the drawing colours and
// small caches. It lives in a slot of its template's pool, followed by its per-slot and per-node
// records (layout in CModelTemplate); the pool moves it when it grows or shrinks, so it holds no
// pointer into itself and owners address it by (template, slot index).
//
// Animations are addressed by their 32-bit ids; times are seconds, weights 0..1. Node transforms
// are computed lazily, when asked for, from the state the last update left.

#include "core/CMatrix4.h"
#include "core/CStr.h"
#include "core/SBoundingBox.h"
#include "render/CModelLod.h"
#include "render/GeometryFormat.h"
#include "render/SMatrix34.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class CBinaryFile;
class CModelMesh;
class CModelOwner;
class CModelTemplate;
class IDirect3DSurface9;
class IDirect3DTexture9;
struct SAimCorrection;
struct SControllerDescription;
struct SMeshPart;
struct SModelHit;

// A transition the owner attaches to a slot: when the slot's time reaches the trigger, the second
// animation starts and both fade to their weights. 28 bytes, stored as is.
struct SQueuedTransition
{
    uint32_t m_dwPlayFlags; // 1 or 2 as for PlayAnimation; other values start nothing
    uint32_t m_nFadeOutId;  // the first animation
    uint32_t m_nStartId;    // the second animation
    float m_fTriggerTime;
    float m_fFadeTime;
    float m_fFirstWeight;
    float m_fSecondWeight;
};
static_assert(sizeof(SQueuedTransition) == 28, "a queued transition is stored as 28 bytes");

// The state of one animation slot. Saved games hold it as a 64-byte record with 32-bit fields, the
// queued transition there being a presence word at offset 32 (CModel_SaveLoad.cpp); in memory the
// transition lives inline, so the record holds no pointer.
struct CModelAnimationPrivateData
{
    // What every update reads or writes of a live slot comes first, in the record's first
    // UPDATE_BYTES: a record starts on a 16-byte boundary, so these lie in one cache line more
    // often than not, and fetching a live slot ahead takes no more.
    static constexpr size_t UPDATE_BYTES = 32;

    uint32_t m_dwFlags;
    float m_fSpeed; // seconds of animation per second; negative plays backwards
    float m_fTime;  // 0 to the clip length
    float m_fWeight;
    int32_t m_nMasterSlot; // -1, or the slot whose time this one follows
    uint32_t m_bHasTransition;
    float m_fLocalRawTime; // the unwrapped time as last set or advanced
    float m_fTargetTime;
    uint64_t m_qwFiredEvents; // bit j: event j fired since the animation was started
    float m_fHostRawTime;     // the raw time last received from the host
    float m_fFadeRate;        // per second
    float m_fFadeTarget;
    float m_fAimHorizontal;
    float m_fAimVertical;
    uint32_t m_dwParam; // passed to the unit AI with events
    SQueuedTransition m_Transition;
};
static_assert(offsetof(CModelAnimationPrivateData, m_fTargetTime) + sizeof(float) ==
                  CModelAnimationPrivateData::UPDATE_BYTES,
              "the fields every update reads fill the first UPDATE_BYTES of a slot's state");

// An affine projection of world points: clip x, clip y and depth, each m_avAxis[i] . p +
// m_afOffset[i].
struct SShadowProjection
{
    CVector3 m_avAxis[3];
    float m_afOffset[3] = {};
};

// The pose of one skeleton node; not saved.
struct SModelNodeState
{
    static constexpr int CONTRIBUTIONS = 4;

    // The model's pose generation each matrix was worked out in: up to date while it equals the
    // model's (CModel::IsNodeWorldValid, IsNodeSkinValid). A pose change moves the model on to the
    // next generation instead of writing to every node, each a cache line or more from the next.
    uint16_t m_nWorldGeneration;
    uint16_t m_nSkinGeneration;
    SMatrix34 m_mWorld; // node space to world space
    SMatrix34 m_mSkin;  // world x inverse bind
    float m_fRestWeight;
    // Blend contributions in slot order; the first weight of 0 ends the list.
    int32_t m_anSlot[CONTRIBUTIONS];
    float m_afWeight[CONTRIBUTIONS];
};

class CModel
{
public:
    // Model flags.
    enum : uint32_t
    {
        mfEXACT_BOUNDS = 0x2, // m_ExactBounds is valid
    };
    // Animation state flags.
    enum : uint32_t
    {
        asPLAYING = 0x2,
        asLOOPING = 0x4,
        asTARGET_TIME = 0x8,
        asSTARTED_LOOPING = 0x10,
        asFADING = 0x20,
        asFADE_SUSPENDED = 0x40,
        asAIMED = 0x80,
        asFADE_OUT_ON_STOP = 0x100,
        asZERO_ON_STOP = 0x1000,
        asFOLLOW_HOST = 0x2000,
    };
    // Play flags of PlayAnimation.
    enum : uint32_t
    {
        pfONCE = 1,
        pfLOOP = 2,
        pfFADE_OUT_ON_STOP = 4,
        pfZERO_ON_STOP = 8,
    };
    // Stop modes.
    enum
    {
        smNOW = 1,
        smEND_OF_PASS = 2,
    };

    // Built by the template's pool in its slot; Init follows.
    CModel();
    // Relocation by the pool: takes over everything the other instance owns.
    CModel(CModel&& other) noexcept;
    virtual ~CModel();
    CModel(const CModel&) = delete;
    CModel& operator=(const CModel&) = delete;
    CModel& operator=(CModel&&) = delete;

    bool Init(CModelTemplate* pTemplate, CModelOwner* pOwner);
    // Gives the slot back and releases the template (deleted with its last reference). The
    // instance must not be used afterwards.
    void Destroy();

    // Animation control: an unknown id gives false (or 0) and changes nothing.
    bool HasAnimation(uint32_t nId) const;
    bool IsAnimationPlaying(uint32_t nId) const;
    bool PlayAnimation(uint32_t nId, float fStartTime, float fSpeed, uint32_t dwPlayFlags);
    // smNOW stops at once, smEND_OF_PASS lets the current pass end; other modes do nothing.
    bool StopAnimation(uint32_t nId, int nMode);
    void StopAllAnimations();
    void ResetAllAnimations();
    bool ClearAnimationState(uint32_t nId);
    bool SetAnimationWeight(uint32_t nId, float fWeight);
    float GetAnimationWeight(uint32_t nId) const;
    // Linear fade to fTarget over fTime seconds; 0 sets the weight at once.
    bool FadeAnimationWeight(uint32_t nId, float fTime, float fTarget);
    // Only while the animation plays.
    bool SetAnimationSpeed(uint32_t nId, float fSpeed);
    float GetAnimationSpeed(uint32_t nId) const;
    bool SetAnimationTime(uint32_t nId, float fTime);
    float GetAnimationTime(uint32_t nId) const;
    // Stops the animation when its time reaches fTime (modulo the length).
    bool SetAnimationTargetTime(uint32_t nId, float fTime);
    float GetAnimationLength(uint32_t nId) const;
    bool SetAnimationParam(uint32_t nId, uint32_t dwParam);
    bool CrossFadeAnimations(uint32_t nFromId, uint32_t nToId);
    // Last key minus first key of the clip's first track.
    bool GetAnimationRootTranslation(uint32_t nId, CVector3* pTranslation) const;
    bool SetQueuedTransition(uint32_t nId, const SQueuedTransition& transition);
    const CModelAnimationPrivateData* GetAnimationState(uint32_t nId) const;

    // Once per frame by the owner: fades, times, events. pForward (may be null) receives the
    // forward movement of the root.
    virtual void Update(float fFrameTime, float fElapsedTime, float* pForward);

    // Pose and placement.
    void UpdateRootFromOwner();
    void InvalidateNodes();
    const SMatrix34& GetNodeMatrix(int nNode);
    const SMatrix34& GetNodeSkinMatrix(int nNode);
    // The world transform of the first node with this bone id as a row-vector matrix; bone
    // "Center" falls back to the root. False (pOut untouched) for 0 and ids no node carries.
    bool GetAttachmentMatrix(int nBoneId, CMatrix4* pOut);
    // The same node's world transform as the pose keeps it (column vectors), null where
    // GetAttachmentMatrix is false; valid until the pose next changes.
    const SMatrix34* FindAttachmentMatrix(int nBoneId);
    // The same in the owner's frame.
    bool GetAttachmentMatrixRelative(int nBoneId, CMatrix4& out);
    // The skin transforms of a part's bones, in its palette order (for the vertex programs).
    int GetPartBoneMatrices(const SMeshPart& part, SMatrix34* pOut, int nMax);
    float GetBaseOffset() const { return m_fBaseOffset; }
    // The instance's colour factors (red, green, blue), 1 each for the model's own colours: a
    // placement tints its preview and what stands in its way.
    void SetTint(float fRed, float fGreen, float fBlue) { m_vTint = CVector3(fRed, fGreen, fBlue); }
    void ComputeBlendWeights();

    // Drawing state.
    float GetOpacity() const { return m_fOpacity; }
    void SetOpacity(float fOpacity);
    void SetTeamTextures(const char* pszSubstituted, const char* pszSubstitute);
    IDirect3DTexture9* GetSubstitutedTexture() const { return m_pSubstitutedTexture; }
    IDirect3DTexture9* GetSubstituteTexture() const { return m_pSubstituteTexture; }
    // The footprint block of the current mesh set's first mesh and its size (null and 0 for none).
    const uint8_t* GetFootprintData(int& nSize) const;

    // Level of detail, mesh sets and bounds.
    void ComputeBoundingBox(SBoundingBox& out);
    void ComputeExactBounds();
    CModelMesh* SelectLod();
    void UpdateLod(CModelMesh*& pMesh, float& fOpacity, CModelMesh*& pPrevMesh, float& fPrevOpacity);
    float GetMeshSetBlend() const { return m_Lod.GetMeshSetBlend(m_fOpacity); }
    bool SetMeshSet(int nMeshSet, float fTime);
    int GetMeshSet() const { return m_nMeshSet; }
    bool MeshSetsShareGeometry(int nFirst, int nSecond) const;
    void FormatDebugInfo(CStr& out);
    const CModelLod& GetLod() const { return m_Lod; }

    // Segment tests against the present pose (CModel_Pick.cpp). The alpha test reads texels from
    // the copy in memory that every texture keeps: a read-only lock touches no OpenGL object.
    // Segment test flags:
    enum : uint32_t
    {
        isALPHA_TEST = 0x8, // texels with alpha below 10 of 255 do not count (A8R8G8B8 and DXT5)
        isANY_HIT = 0x10,   // true at the first accepted triangle, no outputs written
        isCONTOURS = 0x20,  // the walkable contour surfaces first; a hit there ends the test
    };
    // pFraction (2 on a miss): hit point = start + fraction x (end - start). pNormal: the hit
    // triangle's unit normal. pContour: the contour record hit, -1 when none (written only with
    // isCONTOURS). Only triangles facing the start are hit; both ends of the segment are excluded.
    bool IntersectSegment(const CVector3& vStart, const CVector3& vEnd, uint32_t dwFlags, float* pFraction,
                          CVector3* pNormal, int* pContour);
    // The same on the full-detail level, filling a hit record through a scratch shared by every
    // instance: main thread only.
    bool IntersectSegmentToRecord(const CVector3& vStart, const CVector3& vEnd, uint32_t dwFlags,
                                  SModelHit& hit);
    bool IntersectSegmentCore(const CVector3& vStart, const CVector3& vEnd, uint32_t dwFlags,
                              float* pFraction, CVector3* pNormal, int* pContour, SModelHit* pHit);
    bool IntersectContours(const CVector3& vStart, const CVector3& vEnd, float* pFraction, CVector3* pNormal,
                           int* pRecord);
    // The present transform of a hit point (row-vector: rows 0..2 the turned frame, row 3 the
    // point). False with a zero matrix when the hit's mesh set is no longer the current one.
    bool GetHitTransform(const SModelHit& hit, CMatrix4& out);
    CVector3 GetSkinnedVertex(const CModelMesh& mesh, const SMeshPart& part, int nVertex);
    void GetSkinnedTriangle(const CModelMesh& mesh, const SMeshPart& part, int nIndex, CVector3 aOut[3]);
    void UpdatePaletteSkin(const SMeshPart& part);
    // The coarsest level of the current mesh set (null when the set has none).
    CModelMesh* GetCoarsestLodMesh() const;

    // Walkable contours of the first level of the current mesh set (CModel_Contours.cpp). Contour n
    // is the n-th outer record; the record answers are 0 when there is none.
    int GetContourCount() const;
    int FindContourRecord(int n) const;
    int GetInnerContourCount(int n) const;
    int FindInnerContourRecord(int n, int k) const;
    void GetContour(std::vector<GeometryFormat::SOutlinePoint>& out, int n) const;
    void GetInnerContour(std::vector<GeometryFormat::SOutlinePoint>& out, int n, int k) const;
    float GetContourHeight(int nRecord, float x, float y, CVector3* pNormal, bool* pOnSurface);
    // The exits of contour n: runs of marked outline points, each as (first, last) positions along
    // its outline (last < first when the run wraps past the end). GetContourExit is false, leaving
    // the pair, for an exit that is not there.
    void GetContourExits(std::vector<std::pair<int, int>>& out, int n) const;
    int GetContourExitCount(int n) const;
    bool GetContourExit(int n, int k, std::pair<int, int>& out) const;

    // Aiming (CModel_Aiming.cpp). Angles are radians.
    // The time of a controller animation that stands for fAngle between fStart and fEnd.
    float TimeFromAngle(uint32_t nId, float fStart, float fEnd, float fAngle) const;
    float AngleFromTime(uint32_t nId, float fStart, float fEnd) const;
    void SumCorrections(float& fHorizontal, float& fVertical,
                        const std::vector<SAimCorrection>& aCorrections) const;
    bool GetControllerInfo(int nKind, uint32_t* pFlags, float* pHorizontalMin, float* pHorizontalMax,
                           float* pVerticalMin, float* pVerticalMax, float* pHorizontalRate,
                           float* pVerticalRate) const;
    bool IsControllerActive(int nKind) const;
    bool ResetController(int nKind);
    void ResetControllers();
    bool SetControllerAngles(int nKind, float fHorizontal, float fVertical);
    bool GetControllerAngles(int nKind, float* pHorizontal, float* pVertical) const;
    bool ApplyTargetingAngles(const SControllerDescription& description, float fHorizontal, float fVertical);
    bool GetAimedAnimationInfo(uint32_t nId, uint32_t* pFlags, float* pHorizontalMin, float* pHorizontalMax,
                               float* pVerticalMin, float* pVerticalMax) const;
    bool PlayAimedAnimation(uint32_t nId, float fHorizontal, float fVertical, float fSpeed);

    // Network copy of the animation state (CModel_Replication.cpp). Animation ids 65580 to 65599
    // are controller animations and travel without flags and speed.
    static constexpr uint32_t FIRST_CONTROLLER_ID = 65580;
    static constexpr uint32_t LAST_CONTROLLER_ID = 65599;
    int GetAnimationStateSize() const;
    // Writes GetAnimationStateSize() bytes and returns that size; never more than
    // MAX_ANIMATION_STATE_SIZE (a count byte and 14 bytes for each of the 64 live slots).
    static constexpr size_t MAX_ANIMATION_STATE_SIZE = 1 + 64 * 14;
    size_t PackAnimationState(uint8_t* pOut) const;
    // Applies a received state of nSize bytes. The block is checked whole before any of it applies:
    // false, changing nothing, when it is shorter than its entries say or holds a value no host can
    // send (a weight outside 0 to 1, a speed beyond 8 either way, a raw time beyond 2^26 s; such a
    // speed or time would throw the unit's root motion off the map).
    bool UnpackAnimationState(const uint8_t* pData, size_t nSize);
    // Checks a received state without applying it: true when UnpackAnimationState would take it
    // and its entries use exactly nSize bytes (a block with bytes its entries leave unread was
    // written for another model).
    bool CheckAnimationState(const uint8_t* pData, size_t nSize);
    // UnpackAnimationState of a block that CheckAnimationState took for this model: applies it
    // without checking it again.
    void ApplyCheckedAnimationState(const uint8_t* pData, size_t nSize);
    // A client follows the host's time of an animation once its own is this far off.
    static constexpr float FOLLOW_HOST_TOLERANCE = 0.005f;
    // Whether a client that took the state pSent (packed by this model) fElapsed seconds of game
    // time ago holds what pNow says by playing it on itself: the same entries and flags, weights
    // within what a client corrects and every raw time where playing on at the sent speed took it
    // (a changed speed that has not yet moved the time that far is not seen). The host need not
    // send pNow then.
    bool IsAnimationStatePlayedOn(const uint8_t* pSent, size_t nSent, const uint8_t* pNow, size_t nNow,
                                  double dElapsed) const;

    // The lightmaps' model shadow (CModel_Shadow.cpp): the model drawn with the projection into
    // the model manager's square shadow target of the smallest level whose side is at least
    // nSide, so that a box projected into -1..1 (scaled by (nSide - 1) / target side) falls into its
    // top-left nSide x nSide corner; non-zero texels are shadow. True with the target read back
    // into the manager's system-memory surface of that level (not a reference of the caller's).
    bool RenderShadow(const SShadowProjection& projection, int nSide, IDirect3DSurface9** ppSurface);

    // The instance's record with its template's run-time events and tweening states, which every
    // instance of the template shares: a record read while the model manager stages a saved game
    // hands those to the staging, any other writes them into the template.
    bool Save(CBinaryFile& file);
    bool Load(CBinaryFile& file);

    CModelTemplate* GetTemplate() const { return m_pTemplate; }
    CModelOwner* GetOwner() const { return m_pOwner; }
    // A number no other instance made in this run has. An address does not tell two instances
    // apart: a freed instance's successor may take it (and a growing pool moves every instance).
    uint64_t GetSerial() const { return m_qwSerial; }
    uint32_t GetFlags() const { return m_dwFlags; }
    const SBoundingBox& GetExactBounds() const { return m_ExactBounds; }
    // For fetching ahead of an update: the slots' animation states and the live ones as bits.
    // (The record accessors below are inline in CModelTemplate.h, which lays the record out.)
    inline const CModelAnimationPrivateData* GetSlotStates() const;
    uint64_t GetLiveSlots() const { return m_qwLiveSlots; }
    // Every slot that is not in the stopped state (IsSlotStopped) as a bit, and perhaps others.
    uint64_t GetUnstoppedSlots() const { return m_qwUnstoppedSlots; }
    // The state a slot is in when a stop has nothing to act on: none of STOP_ACTS_ON, weight +0,
    // no master slot and no waiting transition.
    static constexpr uint32_t STOP_ACTS_ON =
        asPLAYING | asFADING | asFOLLOW_HOST | asFADE_OUT_ON_STOP | asZERO_ON_STOP | asAIMED;
    static bool IsSlotStopped(const CModelAnimationPrivateData& state);
    int GetNodeCount() const;
    inline SModelNodeState& GetNodeState(int nNode);
    inline bool IsNodeWorldValid(int nNode) const;
    inline bool IsNodeSkinValid(int nNode) const;
    // Asks the processor for the record's head (the fields a draw reads first) or, reading the
    // head, for the skin transform of node nNode; changes nothing.
    void PrefetchHead() const;
    void PrefetchSkin(int nNode) const;

private:
    // The fields an update reads come first, within the record's first 96 bytes, which the owner's
    // update fetches ahead: with the states of the live slots they are all it reads of the record.
    CModelOwner* m_pOwner;
    CModelTemplate* m_pTemplate; // counted
    // Never fewer bits than the slots that are live (a bit may stay set a while after its slot
    // settles, until the next update drops it).
    uint64_t m_qwLiveSlots;
    // Never fewer bits than the slots not in the stopped state: set with every live mark (all
    // that leaves the stopped state marks its slot live) and by a load, cleared only where a
    // received state's stop has brought the slot back. A received state stops the left-out slots
    // among these alone: the others would only have the owner word cleared.
    uint64_t m_qwUnstoppedSlots;
    uint32_t m_dwFlags;
    float m_fBaseOffset;
    int32_t m_nMeshSet;
    float m_fOpacity;
    uint8_t m_bWeightsDirty;
    uint8_t m_bPoseDirty;
    bool m_bSkinnedPositionsValid;
    SBoundingBox m_ExactBounds;

public:
    // The generation of the pose the nodes' matrices are up to date in; never 0, which a node
    // holds until it is first worked out.
    uint16_t m_nPoseGeneration;
    // Drawing colours, written by the owner and read by the renderer; the bounds read the scale.
    float m_fScale;
    float m_fReflection;
    CVector3 m_vTeamColor;
    CVector3 m_vTint;
    CVector3 m_vFlatColor;
    uint8_t m_bFlatColor;
    int32_t m_nOwnerWord; // kept through saves; 0 whenever an animation stops

private:
    friend class CModelManager;

    int FindSlot(uint32_t nId) const;
    // The state of an animation id's slot (and the slot), null (and -1) for an unknown id.
    CModelAnimationPrivateData* FindState(uint32_t nId, int* pSlot = nullptr) const;
    float GetSlotLength(int nSlot) const;
    // StopAnimation and SetAnimationWeight of a known slot.
    void StopSlot(int nSlot, int nMode);
    void SetSlotWeight(int nSlot, float fWeight);
    void SetSlotTime(int nSlot, float fTime);
    inline CModelAnimationPrivateData* GetAnimationStates() const;
    inline SModelNodeState* GetNodeStates() const;
    void ClearBlendEntries();
    // Change notice: exact bounds stale, optionally pose dirty, and the owner told when the
    // template's boxes exist and the owner casts no lightmap shadow.
    void NotifyChange(bool bPoseDirty);
    void UpdateWeightFade(int nSlot, float fFrameTime);
    // Live slots: those that may be playing, fading, following the host or a master, weighted or
    // waiting for a transition. The others do nothing in an update and add nothing to the bounds,
    // and a unit model has tens of them, each a cache line or two.
    void MarkSlotLive(int nSlot)
    {
        m_qwLiveSlots |= uint64_t(1) << nSlot;
        m_qwUnstoppedSlots |= uint64_t(1) << nSlot;
    }
    bool IsSlotLive(int nSlot) const { return ((m_qwLiveSlots >> nSlot) & 1u) != 0; }
    void DropSettledSlots();
    void ComputeLocalPose(int nNode, SMatrix34& out) const;
    void RefreshDirtyPose();
    int CheckNode(int nNode) const;
    void FireEvents(int nSlot, float fOld, float fNew);
    void RunAimingWindows(int nSlot, float fOld, float fNew);
    void SetControllerFadesSuspended(int nSlot, bool bSuspended);
    void FreeSkinnedPositions();
    void ReleaseTextures();
    bool LoadSlot(CBinaryFile& file, int nSlot);
    // Picking: fills pPositions (one per vertex of pMesh) with the skinned world positions.
    void SkinMesh(const CModelMesh& mesh, CVector3* pPositions);
    bool AlphaRejects(const SMeshPart& part, const GeometryFormat::SMeshVertex* apVertices[3], float u,
                      float v) const;
    // Replication: the slots the network copy leaves alone (the unit AI drives them), as bits.
    uint64_t GetNetworkSkippedSlots() const;
    // A slot a received state leaves out is stopped and weighted 0; bFires is the owner's
    // HasAttachedFires for the walk.
    void StopLeftOutSlot(int nSlot, bool bFires);
    // One checked entry of a received state, for slot nSlot.
    void ApplyReceivedEntry(int nSlot, uint8_t nFlags, float fWeight, float fTime, float fSpeed);
    // One walk over a received animation state: checks it and, with bApply, applies it; the bytes
    // its entries used go to *pnUsed.
    bool WalkAnimationState(const uint8_t* pData, size_t nSize, bool bApply, size_t* pnUsed);

    IDirect3DTexture9* m_pSubstitutedTexture; // one reference each
    IDirect3DTexture9* m_pSubstituteTexture;
    CModelLod m_Lod;
    CStr m_strSubstitutedTexture;
    CStr m_strSubstituteTexture;
    CVector3* m_pSkinnedPositions; // coarsest level, for picking; owned
    int32_t m_nSkinnedPositions;
    uint64_t m_qwSerial; // kept by a move
};
