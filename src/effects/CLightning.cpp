/*
 * Grows, animates, draws and saves a forked bolt that belongs to a torch. Start and Update call
 * Rebuild, which picks target points, spawns the end effects and grows m_aNodes; Tremor copies
 * that tree with jitter into m_aDisplayNodes, from which Render builds its geometry. Rebuild has
 * to come before the first Tremor, because the jitter scales with the m_fDistance it sets.
 * m_nNextNode is shared: growth uses it as the index of the next node to append, while drawing
 * borrows it as the start of a walk and puts it back.
 */
#include "effects/CLightning.h"

#include "core/CBinaryFile.h"
#include "core/Math.h"
#include "core/Random.h"
#include "effects/CFire.h"
#include "effects/CFireManager.h"
#include "effects/CFireSettings.h"
#include "effects/CLightningSetting.h"
#include "effects/CTorch.h"
#include "effects/FireRuntimeSupport.h"
#include "effects/FireVertex.h"
#include "platform/d3d9/D3D9.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "things/SavedRefs.h"
#include "world/CGameTables.h"

#include <cmath>
#include <cstdio>

namespace
{
constexpr float TWO_PI = 6.2831853f;
constexpr float FULL_BOLT = 1000.0f; // the main branch's length limit: no limit in practice
// Compared with a squared length, so it stands for a length of 1e-6.
constexpr float LEAST_LENGTH_SQUARED = 1e-12f;
constexpr float NO_SCORE = 1e10f;

CVector3 NormalisedOrZero(const CVector3& v)
{
    // A NaN length fails the comparison too and gives the zero vector, so callers never divide by
    // a zero or NaN length.
    const float f = v.LengthSquared();
    return f > LEAST_LENGTH_SQUARED ? v * (1.0f / std::sqrt(f)) : CVector3(0.0f, 0.0f, 0.0f);
}

float Random01Half()
{
    // For draws of 0..32767 the result stays below 1, so a count scaled by it and truncated is a
    // valid index.
    return static_cast<float>(NextRandom()) / 32768.0f;
}

// The effect index of a name, resolved when a bolt grows (not while its own file is read).
int32_t FindEffect(const CStr& strName)
{
    if (strName.IsEmpty() || g_GameTables.m_pFireSettings == nullptr)
        return -1;
    return g_GameTables.m_pFireSettings->GetIndex(strName.GetString());
}

bool SaveLoadNode(CBinaryFile& file, SLightningNode& node, bool bSave)
{
    // Seven values of four bytes make the 28 of NODE_BYTES. The order is the save format, and a
    // changed field needs the constant changed with it.
    return file.SaveLoadValue(node.m_vPosition.x, bSave) && file.SaveLoadValue(node.m_vPosition.y, bSave) &&
           file.SaveLoadValue(node.m_vPosition.z, bSave) && file.SaveLoadValue(node.m_fWidth, bSave) &&
           file.SaveLoadValue(node.m_fV, bSave) && file.SaveLoadInt(node.m_nChild1, bSave) &&
           file.SaveLoadInt(node.m_nChild2, bSave);
}

// A node array: its count, then its nodes. A load takes no more nodes than the limit and the
// bytes left allow, and every child must be -1 or a later node, so walks end.
bool SaveLoadNodes(CBinaryFile& file, CDynArray<SLightningNode>& aNodes, bool bSave)
{
    int32_t nCount = aNodes.GetSize();
    if (!file.SaveLoadInt(nCount, bSave))
        return false;
    if (!bSave)
    {
        // The product is taken in 64 bits so that a huge count cannot wrap past the test. With 280
        // bytes left, at most 10 nodes are accepted.
        if (nCount < 0 || nCount > CLightning::MAX_NODES ||
            static_cast<int64_t>(nCount) * CLightning::NODE_BYTES > file.GetRemaining())
            return false;
        aNodes.RemoveAll();
        if (!aNodes.SetCapacity(nCount))
            return false;
    }
    for (int32_t i = 0; i < nCount; ++i)
    {
        SLightningNode node = bSave ? aNodes[i] : SLightningNode{};
        if (!SaveLoadNode(file, node, bSave))
            return false;
        if (bSave)
            continue;
        // A child must lie after its parent: node 4 of 10 may name 5 to 9. This rules out loops in
        // a loaded tree, though two nodes may still name the same child.
        for (int32_t nChild : {node.m_nChild1, node.m_nChild2})
            if (nChild != -1 && (nChild <= i || nChild >= nCount))
                return false;
        aNodes.Add(node);
    }
    return true;
}

// A whole number of a float, 0 for what no int holds (NaN included).
int32_t TruncateOrZero(float f)
{
    // Converting a float outside the int range is undefined in C++, so the range is tested first;
    // NaN fails both comparisons.
    return f > -2e9f && f < 2e9f ? static_cast<int32_t>(f) : 0;
}
} // namespace

CLightning::CLightning(CTorch* pTorch)
    : CFireComponentRuntime(pTorch, -1), m_vStart(0.0f, 0.0f, 0.0f), m_aTargets(10), m_aNodes(10),
      m_aDisplayNodes(10), m_nNextNode(0), m_nMainTarget(0), m_fLastRebuild(-1.0f), m_fLastTremor(-1.0f),
      m_fStartTime(-1.0f), m_bStopping(false), m_bCanSplit(true), m_fDistance(0.0f), m_nFirstFrame(0),
      m_dwColor(0), m_fU0(0.0f), m_fU1(1.0f), m_pSourceFire(nullptr), m_aTargetFires(10), m_pVertex(nullptr),
      m_nSegmentsWritten(0), m_nSegmentBudget(0)
{
}

// Unlinks from the same torch list that Start and Relink link into. Fires still held are stopped
// here, unless FreeReferences has already dropped them.
CLightning::~CLightning()
{
    StopFires();
    CFireComponentRuntime::Unlink(m_pTorch->m_apRuntimes[CTorch::rlLIGHTNING]);
}

// Looks the setting up by component index on each call instead of keeping a pointer, so every
// caller has to handle null.
const CLightningSetting* CLightning::GetSetting() const
{
    return FindComponentSettingOf<CLightningSetting>(m_pTorch, m_nComponent, fctLIGHTNING);
}

// Links the bolt and sets the component index before GetSetting, which depends on it. Without a
// setting the bolt stays empty and the first Update deletes it.
void CLightning::Start(int32_t nComponent, const CVector3& vPosition)
{
    LinkAtHead(m_pTorch->m_apRuntimes[CTorch::rlLIGHTNING]);
    m_nComponent = nComponent;
    m_Box.m_vMin = m_Box.m_vMax = vPosition;
    const float fNow = GetEffectGameTime();
    m_fStartTime = fNow;
    const CLightningSetting* pSetting = GetSetting();
    if (pSetting == nullptr)
        return;
    Rebuild();
    Tremor();
    m_fLastRebuild = m_fLastTremor = fNow;
    // A negative initial frame asks for a random one: with 4 frames and a draw of 0.6, 2.4
    // truncates to frame 2.
    m_nFirstFrame = pSetting->m_nInitialTextureFrame;
    if (m_nFirstFrame < 0)
        m_nFirstFrame = static_cast<int32_t>(static_cast<float>(pSetting->m_nTextureFrames) * Random01Half());
}

// Links without Start's growth or clock reset, for a bolt that already has its state. SaveLoad
// does no linking itself.
void CLightning::Relink()
{
    LinkAtHead(m_pTorch->m_apRuntimes[CTorch::rlLIGHTNING]);
}

void CLightning::StopFires()
{
    if (m_pSourceFire != nullptr)
    {
        // Stop comes first because Release may give up the last reference to the fire.
        m_pSourceFire->Stop();
        m_pSourceFire->Release();
        m_pSourceFire = nullptr;
    }
    for (CFire* pFire : m_aTargetFires)
    {
        pFire->Stop();
        pFire->Release();
    }
    m_aTargetFires.RemoveAll();
}

void CLightning::FreeReferences()
{
    ReleaseRef(m_pSourceFire);
    m_pSourceFire = nullptr;
    for (CFire* pFire : m_aTargetFires)
        pFire->Release();
    m_aTargetFires.RemoveAll();
}

void CLightning::ReleaseRemovedFires()
{
    if (m_pSourceFire != nullptr && m_pSourceFire->IsRemoved())
    {
        m_pSourceFire->Release();
        m_pSourceFire = nullptr;
    }
    // Closes the gaps in place and keeps the order: with the second of A, B, C removed, the array
    // becomes A, C, C and nKept is 2.
    int32_t nKept = 0;
    for (int32_t i = 0; i < m_aTargetFires.GetSize(); ++i)
    {
        CFire* pFire = m_aTargetFires[i];
        if (pFire->IsRemoved())
            pFire->Release();
        else
            m_aTargetFires[nKept++] = pFire;
    }
    // The tail holds only leftover pointers whose references were moved down or released above, so
    // they are cut off without another Release.
    while (m_aTargetFires.GetSize() > nKept)
        m_aTargetFires.RemoveAt(m_aTargetFires.GetSize() - 1);
}

// Deletion happens at the top of the call after the bolt was marked, so an expired bolt still
// finishes the update in which it expires. After false the caller must not touch the object.
bool CLightning::Update()
{
    const CLightningSetting* pSetting = GetSetting();
    if (m_bStopping || pSetting == nullptr)
    {
        delete this;
        return false;
    }
    ReleaseRemovedFires();
    const float fNow = GetEffectGameTime();
    const float fAge = fNow - m_fStartTime;
    // A negative lifetime never expires and keeps f at 0. A lifetime of 0 marks the bolt on its
    // first update, and the test below avoids dividing by it.
    if (pSetting->m_fLifeTime >= 0.0f && fAge >= pSetting->m_fLifeTime)
        m_bStopping = true;
    const float f = pSetting->m_fLifeTime > 0.0f ? fAge / pSetting->m_fLifeTime : 0.0f;
    m_dwColor = LerpColor(pSetting->m_dwColorStart, pSetting->m_dwColorEnd, f);
    const float fFrames = static_cast<float>(pSetting->m_nTextureFrames);
    // With 4 frames, speed 1, first frame 0 and half the life gone, this is 2.5, so frame 2 and u
    // from 0.5 to 0.75. The frame is not reduced by the count: at f = 1 it is 4 and u runs from 1
    // to 1.25.
    const float fFrame =
        fFrames * pSetting->m_fTextureFrameSpeed * f + static_cast<float>(m_nFirstFrame) + 0.5f;
    const int32_t nFrame = TruncateOrZero(fFrame);
    m_fU0 = static_cast<float>(nFrame) / fFrames;
    m_fU1 = static_cast<float>(nFrame + 1) / fFrames;
    // A rebuild changes only m_aNodes; the drawn copy follows at the next Tremor. Testing the
    // rebuild first lets a new tree show at once when both are due.
    if (fNow - m_fLastRebuild > pSetting->m_fRebuildPeriod)
    {
        Rebuild();
        m_fLastRebuild = fNow;
    }
    if (fNow - m_fLastTremor > pSetting->m_fTremorPeriod)
    {
        Tremor();
        m_fLastTremor = fNow;
    }
    return true;
}

// Sets m_vStart and m_aTargets, with the main target at index 0, then replaces the spawned fires.
// Rebuild calls it before growing, since growth reads both.
void CLightning::ChooseTargets(const CLightningSetting& setting)
{
    // The emit direction reads the component being processed.
    CFireComponentSetting* pPrevious = g_pCurrentFireComponent;
    g_pCurrentFireComponent = const_cast<CLightningSetting*>(&setting);
    const CVector3 d = m_pTorch->GetEmitDirection();
    // Put back at once, so that code further up the call chain still finds its own component
    // current.
    g_pCurrentFireComponent = pPrevious;

    const CVector3 vSource = m_pTorch->m_vPosition + d * setting.m_fStartHeight;
    CVector3 vMain = vSource;
    // When aiming, the bolt runs from the torch to the target point. Otherwise it starts m_fLength
    // out along the emit direction and runs back to the torch's end: with length 10 and start
    // height 0, from 10 d away to the torch position.
    if (setting.m_bAimToTarget)
    {
        m_vStart = vSource;
        vMain = m_pTorch->GetTargetPoint();
    }
    else
        m_vStart = vSource + d * setting.m_fLength;

    m_aTargets.RemoveAll();
    m_aTargets.Add(vMain);
    const float T = setting.m_fTargetDispersion;
    // u and w span the plane across the emit direction, and the other targets form a ring of
    // radius T around the main one in it. A zero direction collapses the ring to the small offsets
    // added per axis.
    const CVector3 u = NormalisedOrZero(PerpendicularVector(d));
    const CVector3 w = NormalisedOrZero(u.Cross(d)) * T;
    const CVector3 uT = u * T;
    const float fPhi = TWO_PI * Random01Half();
    const float q = T / 4.0f;
    // One target leaves no ring and the loop does not run, so the division by nRing never sees 0.
    // Four targets give three ring points 120 degrees apart, turned by the random fPhi.
    const int32_t nRing = setting.m_nTargets - 1;
    for (int32_t k = 0; k < nRing; ++k)
    {
        const float fTheta = fPhi + TWO_PI * static_cast<float>(k) / static_cast<float>(nRing);
        const float a = std::cos(fTheta) + (2.0f * static_cast<float>(NextRandom()) * q / 32768.0f - q);
        const float b = std::sin(fTheta) + (2.0f * static_cast<float>(NextRandom()) * q / 32768.0f - q);
        CVector3 p = vMain + w * a + uT * b;
        p.z += -0.05f * T + static_cast<float>(NextRandom()) * 0.1f * T / 32767.0f;
        p.y += -0.05f * T + static_cast<float>(NextRandom()) * 0.1f * T / 32767.0f;
        p.x += -0.05f * T + static_cast<float>(NextRandom()) * 0.1f * T / 32767.0f;
        m_aTargets.Add(p);
    }

    // Done before the checks below, so the old fires end even when no new ones can be made. The
    // targets are already set by then, and the bolt grows either way.
    StopFires();
    CFireManager* pManager = GetEffectFireManager();
    const CFire* pFire = m_pTorch->m_pFire;
    if (pManager == nullptr || pFire == nullptr)
        return;
    const int32_t nSource = FindEffect(setting.m_strSourceEffect);
    if (nSource >= 0)
    {
        // The source effect faces the main target, while the target effects below face back
        // towards the bolt's start.
        const CVector3 vDir = NormalisedOrZero(vMain - m_vStart);
        m_pSourceFire = pManager->CreateFire(nSource, 0, m_vStart, vDir, PerpendicularVector(vDir), nullptr,
                                             nullptr, pFire->m_pAuthor, pFire->m_fStrength, pFire->m_fDamage,
                                             pFire->m_fRadius, pFire->m_nDamageArgA, 0, nullptr);
        AddRefTo(m_pSourceFire);
    }
    const int32_t nTarget = FindEffect(setting.m_strTargetEffect);
    if (nTarget < 0)
        return;
    for (const CVector3& p : m_aTargets)
    {
        const CVector3 vDir = -NormalisedOrZero(p - m_vStart);
        CFire* pTargetFire = pManager->CreateFire(
            nTarget, 0, p, vDir, PerpendicularVector(vDir), nullptr, nullptr, pFire->m_pAuthor,
            pFire->m_fStrength, pFire->m_fDamage, pFire->m_fRadius, pFire->m_nDamageArgA, 0, nullptr);
        // Only fires that were made are kept, which lets the other loops over m_aTargetFires call
        // them without a null test.
        if (pTargetFire == nullptr)
            continue;
        pTargetFire->AddRef();
        m_aTargetFires.Add(pTargetFire);
    }
}

// Replaces the whole tree. The previous nodes stay visible in m_aDisplayNodes until Tremor copies
// the new ones.
void CLightning::Rebuild()
{
    const CLightningSetting* pSetting = GetSetting();
    if (pSetting == nullptr)
        return;
    ChooseTargets(*pSetting);
    m_aNodes.RemoveAll();
    m_Box = SBoundingBox();
    // The start node names child 1 before that node exists. This holds because m_nNextNode is set
    // to 1 and the first append lands there; if nothing is appended, ClipChildren clears the link.
    m_aNodes.Add(SLightningNode{m_vStart, pSetting->m_fWidthStart, 0.0f, 1, -1});
    m_Box.AddPoint(m_vStart);
    m_nNextNode = 1;
    m_bCanSplit = true;
    const int32_t nTargets = m_aTargets.GetSize();
    // Half the rebuilds take target 0 outright and the rest draw evenly among all targets. With 4
    // targets, target 0 is chosen 1/2 + 1/8 = 62.5% of the time.
    if (Random01Half() > 0.5f)
        m_nMainTarget = 0;
    else
        m_nMainTarget = static_cast<int32_t>(static_cast<int64_t>(NextRandom()) * nTargets / 32768);
    // The straight distance to the main target is the scale for segment lengths, offshoots, split
    // spacing and tremor, so a longer bolt keeps its shape.
    m_fDistance = (m_aTargets[m_nMainTarget] - m_vStart).Length();
    GrowBranch(0, m_nMainTarget, FULL_BOLT, pSetting->m_fMainSegmentLength * m_fDistance, 0.0f);
    ClipChildren();
    // Tremor moves a node by at most half this amount on each axis, so the box still holds the
    // jittered node positions.
    const float fMargin = pSetting->m_fTremorAmplitude * m_fDistance;
    m_Box.m_vMin = m_Box.m_vMin - CVector3(fMargin, fMargin, fMargin);
    m_Box.m_vMax = m_Box.m_vMax + CVector3(fMargin, fMargin, fMargin);
}

void CLightning::ClipChildren()
{
    // Growth cut at the node limit leaves the last node pointing at a node never appended.
    const int32_t nCount = m_aNodes.GetSize();
    for (SLightningNode& node : m_aNodes)
    {
        if (node.m_nChild1 >= nCount)
            node.m_nChild1 = -1;
        if (node.m_nChild2 >= nCount)
            node.m_nChild2 = -1;
    }
}

// Scores each target by its distance off the line times its distance from p, and the lowest wins.
// Along x, a target at (10, 1, 0) scores about 10.05 and one at (5, 3, 0) about 17.5, so the first
// is taken. Targets behind p count double, and ties keep the lower index.
int32_t CLightning::FindTargetAlong(const CVector3& p, const CVector3& e) const
{
    // A zero direction makes the score the squared distance, so the nearest target wins.
    const CVector3 eUnit = NormalisedOrZero(e);
    int32_t nBest = -1;
    float fBest = NO_SCORE;
    for (int32_t i = 0; i < m_aTargets.GetSize(); ++i)
    {
        const CVector3 q = m_aTargets[i] - p;
        const float m = q.Dot(eUnit);
        float fScore = (q - eUnit * m).Length() * q.Length();
        if (m < 0.0f)
            fScore *= 2.0f;
        if (fScore < fBest)
        {
            fBest = fScore;
            nBest = i;
        }
    }
    return nBest;
}

// Walks from node n to target t, appending one node per step. fMaxLength limits the length g grown
// in this call, and fGrown is the length before it, which keeps width and v continuous across a
// split. A call appends a node before it may split, so the recursion is no deeper than the node
// limit.
void CLightning::GrowBranch(int32_t n, int32_t t, float fMaxLength, float fStep, float fGrown)
{
    const CLightningSetting* pSetting = GetSetting();
    if (pSetting == nullptr || n < 0 || n >= m_aNodes.GetSize() || t < 0 || t >= m_aTargets.GetSize())
        return;
    const CLightningSetting& s = *pSetting;
    const float d = m_fDistance;
    float g = 0.0f;
    CVector3 P = m_aNodes[n].m_vPosition;
    for (;;)
    {
        // For draws of 0..32767 the factor lies between 0.75 and about 1.25, so segments vary in
        // length around fStep.
        const float fThisStep = (static_cast<float>(NextRandom()) / 65535.0f + 0.75f) * fStep;
        const float g2 = g + fThisStep;
        const float fAlong = (g2 + fGrown) / d;
        // With widths 0.2 and 0.1, halfway along gives 0.15. Past the full distance the end width
        // holds; the comparison also picks it for the NaN that arises when start and target
        // coincide.
        const float fWidth =
            s.m_fWidthStart + (s.m_fWidthEnd - s.m_fWidthStart) * (fAlong < 1.0f ? fAlong : 1.0f);
        const float fV = (g2 + fGrown) / s.m_fTextureLength;
        const CVector3 r = m_aTargets[t] - P;
        const float fDist = r.Length();
        bool bEnds = false;
        CVector3 vNew;
        // The last step lands exactly on the target instead of overshooting it.
        if (fDist <= fThisStep)
        {
            vNew = m_aTargets[t];
            bEnds = true;
        }
        else
        {
            // A split is tried by chance, or at each node once g reaches the split step: with 0.1
            // and a distance of 10, after 1 unit. g restarts at 0 in the calls below, so the
            // spacing counts from the last split.
            if (m_bCanSplit && (static_cast<float>(NextRandom()) / 32768.0f < s.m_fSplitProbability ||
                                s.m_fSplitStep * d <= g))
            {
                // Later tries widen the cone until the deviated direction favours another target.
                // A deviation of 30 degrees gives 30, 30, 45 and 60; the cap of 1.57 stays just
                // under a right angle. If all four fail, the walk takes an ordinary step.
                const float aCones[4] = {s.m_fSplitDeviation, s.m_fSplitDeviation,
                                         std::fmin(1.5f * s.m_fSplitDeviation, 1.57f),
                                         std::fmin(2.0f * s.m_fSplitDeviation, 1.57f)};
                for (float fCone : aCones)
                {
                    CVector3 e = r;
                    e.RandomizeInCone(fCone);
                    const int32_t t2 = FindTargetAlong(P, e);
                    if (t2 < 0 || t2 == t)
                        continue;
                    // The branch to the main target may run until it arrives. A side branch that
                    // splits again gets a random limit of up to 1.3 times its remaining distance.
                    float fMax = FULL_BOLT;
                    if (t != m_nMainTarget)
                        fMax = static_cast<float>(NextRandom()) / 32768.0f * fDist * 1.3f;
                    // With an offshoot length of 0.15 and a distance of 10, the side branch may
                    // grow between about 0.98 and 2.03 units.
                    const float fSideLength = (0.65f + 0.7f * static_cast<float>(NextRandom()) / 32767.0f) *
                                              s.m_fOffshootLength * d;
                    const float fMainStep =
                        (static_cast<float>(NextRandom()) / 65535.0f + 0.75f) * s.m_fMainSegmentLength * d;
                    const float fSideStep = (static_cast<float>(NextRandom()) / 65535.0f + 0.75f) *
                                            s.m_fOffshootSegmentLength * d;
                    // The call below starts at this same node, so splitting is barred until it has
                    // appended one; otherwise it could split n again and overwrite its children.
                    m_bCanSplit = false;
                    m_aNodes[n].m_nChild1 = m_nNextNode;
                    GrowBranch(n, t, fMax, fMainStep, g + fGrown);
                    m_bCanSplit = false;
                    // Read only after the first call has appended its whole subtree, since the
                    // side branch starts at whatever index is then free. The node is indexed
                    // afresh because appending may move the array.
                    m_aNodes[n].m_nChild2 = m_nNextNode;
                    GrowBranch(n, t2, fSideLength, fSideStep, g + fGrown);
                    return;
                }
            }
            vNew = r * (fThisStep / fDist);
            vNew.RandomizeInCone(s.m_fDeviation);
            vNew = P + vNew;
        }
        // Written so that a NaN length ends the branch.
        if (!(g2 < fMaxLength))
            bEnds = true;
        // Also ends a walk whose steps are too short to arrive. The last link may then point past
        // the array, which ClipChildren repairs after growth.
        if (m_aNodes.GetSize() >= MAX_NODES)
            return;
        // The new node's own index is m_nNextNode, so its successor will be one higher. That also
        // holds if the next pass splits, because the continuing branch is grown first.
        m_aNodes.Add(SLightningNode{vNew, fWidth, fV, bEnds ? -1 : m_nNextNode + 1, -1});
        m_Box.AddPoint(vNew);
        n = m_nNextNode;
        P = vNew;
        m_bCanSplit = true;
        ++m_nNextNode;
        g = g2;
        if (bEnds)
            return;
    }
}

// Starts from m_aNodes each time, so the jitter never accumulates. The child indices are copied
// unchanged and fit both arrays. With amplitude 0.02 and distance 10, a node moves up to 0.1 on
// each axis.
void CLightning::Tremor()
{
    const CLightningSetting* pSetting = GetSetting();
    if (pSetting == nullptr)
        return;
    const float fAmplitude = pSetting->m_fTremorAmplitude * m_fDistance;
    m_aDisplayNodes = m_aNodes;
    for (SLightningNode& node : m_aDisplayNodes)
    {
        node.m_vPosition.z += (Random01Half() - 0.5f) * fAmplitude;
        node.m_vPosition.y += (Random01Half() - 0.5f) * fAmplitude;
        node.m_vPosition.x += (Random01Half() - 0.5f) * fAmplitude;
    }
}

void CLightning::WalkSegments(bool bSide, const CVector3& vCamera)
{
    const int32_t nCount = m_aDisplayNodes.GetSize();
    int32_t i = m_nNextNode;
    bool bFirst = true;
    bool bHasPrevious = false;
    CVector3 vPrevE(0.0f, 0.0f, 0.0f);
    CVector3 vPrevSj(0.0f, 0.0f, 0.0f);
    const float fUMid = (m_fU0 + m_fU1) * 0.5f;
    // The budget is shared with the nested walks and keeps the writes inside the caller's buffer,
    // even for a loaded tree whose nodes share children.
    while (m_nSegmentsWritten < m_nSegmentBudget)
    {
        const SLightningNode& a = m_aDisplayNodes[i];
        const int32_t j = bFirst && bSide ? a.m_nChild2 : a.m_nChild1;
        // Children are -1 or later nodes: the walk always ends.
        if (j <= i || j >= nCount)
            return;
        const SLightningNode& b = m_aDisplayNodes[j];
        const CVector3& P = a.m_vPosition;
        const CVector3& Q = b.m_vPosition;
        const CVector3 e = Q - P;
        // At right angles to both the segment and the line to the camera, so the quad faces the
        // viewer. A segment pointing straight at the camera gives zero, and its quad collapses.
        const CVector3 side = NormalisedOrZero((vCamera - P).Cross(e));
        const CVector3 Si = side * a.m_fWidth;
        const CVector3 Sj = side * b.m_fWidth;
        float fSign = 0.0f;
        if (bHasPrevious)
        {
            // The sign tells on which side the bend opens a gap between this quad and the previous
            // one. It is 0 for a first or straight segment, which shrinks the joint triangle to
            // the point P.
            const float fDot = side.Dot(vPrevE);
            fSign = fDot > 0.0f ? 1.0f : fDot < 0.0f ? -1.0f : 0.0f;
        }
        const float uJoint = fSign == 1.0f ? m_fU1 : m_fU0;
        const auto put = [&](const CVector3& p, float u, float v)
        { *m_pVertex++ = SFireVertex{p.x, p.y, p.z, m_dwColor, u, v}; };
        // Seven vertices are written even when the joint is empty, so segment k starts at vertex
        // 7k. The first three are the joint and the last four the quad; the index buffer relies on
        // this order.
        put(P, fUMid, a.m_fV);
        put(P + Si * fSign, uJoint, a.m_fV);
        put(P + vPrevSj * fSign, uJoint, a.m_fV);
        put(P - Si, m_fU0, a.m_fV);
        put(Q - Sj, m_fU0, b.m_fV);
        put(Q + Sj, m_fU1, b.m_fV);
        put(P + Si, m_fU1, a.m_fV);
        ++m_nSegmentsWritten;
        // The first step of a side walk skips this test: it has just taken that second child, and
        // would otherwise start the same walk again without end.
        if (!(bFirst && bSide) && a.m_nChild2 > i && a.m_nChild2 < nCount)
        {
            const int32_t nCursor = m_nNextNode;
            m_nNextNode = i;
            WalkSegments(true, vCamera);
            m_nNextNode = nCursor;
        }
        vPrevE = e;
        vPrevSj = Sj;
        bHasPrevious = true;
        bFirst = false;
        i = j;
    }
}

// Saves the growth cursor around the walk, because m_nNextNode is part of the saved state. The
// vertex pointer is cleared afterwards, as it is good only while the caller's buffer is.
int32_t CLightning::BuildSegments(SFireVertex* pVertices, int32_t nMaxSegments, const CVector3& vCamera)
{
    if (pVertices == nullptr || m_aDisplayNodes.GetSize() == 0)
        return 0;
    const int32_t nCursor = m_nNextNode;
    m_pVertex = pVertices;
    m_nSegmentsWritten = 0;
    m_nSegmentBudget = nMaxSegments;
    m_nNextNode = 0;
    WalkSegments(false, vCamera);
    m_nNextNode = nCursor;
    m_pVertex = nullptr;
    return m_nSegmentsWritten;
}

void CLightning::DrawDebugInfo(int32_t nSegments) const
{
    D3DWrapper* pWrapper = g_pD3DWrapper;
    if (pWrapper == nullptr)
        return;
    pWrapper->DrawDebugCross(m_vStart, 0.1f, 0xFF00FF00);
    for (const CVector3& p : m_aTargets)
        pWrapper->DrawDebugCross(p, 0.1f, 0xFFFF0000);
    char szText[64];
    std::snprintf(szText, sizeof(szText), "Lightning: %s%i lines",
                  nSegments == MAX_DRAWN_SEGMENTS ? "> " : "", nSegments);
    pWrapper->DrawDebugText(20, 200, 0xFFFFFFFF, szText);
}

void CLightning::Render()
{
    const CLightningSetting* pSetting = GetSetting();
    CFireManager* pManager = GetEffectFireManager();
    D3DWrapper* pWrapper = g_pD3DWrapper;
    if (pSetting == nullptr || pManager == nullptr || pWrapper == nullptr || pWrapper->m_pDevice == nullptr)
        return;
    const int32_t nSegments = GetSegmentCount();
    // Comes before the limit check, so the debug text also appears for a bolt too long to draw.
    if (pManager->m_bDrawLightningInfo)
        DrawDebugInfo(nSegments);
    // A bolt cut at the node limit has 1001 nodes, hence 1000 segments, and is skipped whole.
    if (nSegments <= 0 || nSegments >= MAX_DRAWN_SEGMENTS || pManager->m_pLightningVB == nullptr ||
        pManager->m_pLightningIB == nullptr)
        return;
    IDirect3DDevice9* pDevice = pWrapper->m_pDevice;
    void* pData = nullptr;
    const uint32_t nBytes = static_cast<uint32_t>(nSegments) * SEGMENT_VERTICES * sizeof(SFireVertex);
    // The buffer belongs to the manager and is refilled for each bolt. Discarding lets the driver
    // hand out fresh memory while earlier draws still use the old contents.
    if (FAILED(pManager->m_pLightningVB->Lock(0, nBytes, &pData, D3DLOCK_DISCARD)) || pData == nullptr)
        return;
    const int32_t nWritten =
        BuildSegments(static_cast<SFireVertex*>(pData), nSegments, pWrapper->m_vCameraPos);
    pManager->m_pLightningVB->Unlock();
    if (nWritten <= 0)
        return;
    pManager->SetBlending(pSetting->m_dwBlending);
    pDevice->SetVertexShader(nullptr);
    pDevice->SetFVF(FIRE_VERTEX_FVF);
    pDevice->SetStreamSource(0, pManager->m_pLightningVB, 0, sizeof(SFireVertex));
    pDevice->SetIndices(pManager->m_pLightningIB);
    pDevice->SetTexture(0, pSetting->m_pTexture);
    // Each segment is three triangles, one for the joint and two for the quad: 10 segments use 70
    // vertices and 30 triangles. The counts come from what was written, which can be less than the
    // node count suggests.
    pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0,
                                  static_cast<uint32_t>(nWritten) * SEGMENT_VERTICES, 0,
                                  static_cast<uint32_t>(nWritten) * 3);
    // The blend and texture are this bolt's: the draws after it start from the effect pass's own.
    pDevice->SetTexture(0, nullptr);
    pManager->ResetBlending();
}

// One sequence serves both directions, so the order of the calls is the file format. A failed load
// returns at once and leaves the members partly replaced.
bool CLightning::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (!file.SaveLoadMarker("CLightningStart", bSave) || !file.SaveLoadValue(m_Box, bSave) ||
        !file.SaveLoadInt(m_nComponent, bSave))
        return false;
    if (!bSave && GetSetting() == nullptr)
        return false;
    if (!file.SaveLoadValue(m_vStart, bSave))
        return false;
    int32_t nTargets = m_aTargets.GetSize();
    if (!file.SaveLoadInt(nTargets, bSave))
        return false;
    if (!bSave)
    {
        // A target takes 12 bytes, three floats. The old targets are cleared only after the count
        // has passed.
        if (nTargets < 0 || nTargets > CLightningSetting::MAX_TARGETS ||
            static_cast<int64_t>(nTargets) * 12 > file.GetRemaining())
            return false;
        m_aTargets.RemoveAll();
        if (!m_aTargets.SetCapacity(nTargets))
            return false;
    }
    for (int32_t i = 0; i < nTargets; ++i)
    {
        CVector3 p = bSave ? m_aTargets[i] : CVector3(0.0f, 0.0f, 0.0f);
        if (!file.SaveLoadValue(p, bSave))
            return false;
        if (!bSave)
            m_aTargets.Add(p);
    }
    uint8_t nStopping = m_bStopping ? 1 : 0;
    // m_bCanSplit is not stored, since Rebuild sets it before any growth.
    if (!SaveLoadNodes(file, m_aNodes, bSave) || !SaveLoadNodes(file, m_aDisplayNodes, bSave) ||
        !file.SaveLoadInt(m_nNextNode, bSave) || !file.SaveLoadInt(m_nMainTarget, bSave) ||
        !file.SaveLoadValue(m_fLastRebuild, bSave) || !file.SaveLoadValue(m_fLastTremor, bSave) ||
        !file.SaveLoadValue(m_fStartTime, bSave) || !file.SaveLoadValue(nStopping, bSave) ||
        !file.SaveLoadValue(m_fDistance, bSave) || !file.SaveLoadInt(m_nFirstFrame, bSave) ||
        !file.SaveLoadInt(m_dwColor, bSave) || !file.SaveLoadValue(m_fU0, bSave) ||
        !file.SaveLoadValue(m_fU1, bSave))
        return false;
    m_bStopping = nStopping != 0;
    // A load with no targets fails here as well, because no index is then valid.
    if (!bSave && (m_nMainTarget < 0 || m_nMainTarget >= nTargets))
        return false;
    if (!bSave)
    {
        // Whatever the runtime held before is given back before the saved fires are taken.
        FreeReferences();
    }
    if (!SaveLoadRefOf(m_pSourceFire, file, bSave))
        return false;
    int32_t nFires = m_aTargetFires.GetSize();
    if (!file.SaveLoadInt(nFires, bSave))
        return false;
    // Each fire reference takes at least four bytes, which bounds the count by what is left to
    // read.
    if (!bSave && (nFires < 0 || nFires > MAX_TARGET_FIRES || nFires > file.GetRemaining() / 4))
        return false;
    for (int32_t i = 0; i < nFires; ++i)
    {
        CFire* pFire = bSave ? m_aTargetFires[i] : nullptr;
        if (!SaveLoadRefOf(pFire, file, bSave))
            return false;
        // Null references are dropped, so the array may end up shorter than the saved count but
        // holds no null.
        if (!bSave && pFire != nullptr)
            m_aTargetFires.Add(pFire);
    }
    return file.SaveLoadMarker("CLightningEnd", bSave);
}
