/*
 * Writes debug overlays on the screen for the model instances now in the draw queue. The manager's
 * three display flags choose among animation state lines at the owner's position, bone names with
 * their blend weights, and the data of the queued vertex nearest the cursor. The first two walk a
 * list of distinct instances gathered from the entries, while the vertex search walks the entries
 * themselves, since it needs their mesh and part. All of it reads the entries and the instances
 * they point at, so it has to run before the queue is emptied.
 */
#include "core/CStr.h"
#include "platform/Window.h"
#include "render/CModel.h"
#include "render/CModelAnimation.h"
#include "render/CModelDrawQueue.h"
#include "render/CModelManager.h"
#include "render/CModelMesh.h"
#include "render/CModelOwner.h"
#include "render/CModelTemplate.h"
#include "render/D3DWrapper.h"
#include "render/ModelBounds.h"
#include "render/RenderServices.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

constexpr uint32_t COLOR_WHITE = 0xFFFFFFFF;
constexpr uint32_t COLOR_GREEN = 0xFF00FF00;
constexpr uint32_t COLOR_RED = 0xFFFF0000;
constexpr uint32_t COLOR_YELLOW = 0xFFFFFF00;
constexpr int LINE_HEIGHT = 10;
// The bone overlay counts every character as this wide when it places one piece of text after
// another.
constexpr int GLYPH_WIDTH = 8;

// A point on the screen, false behind the camera.
bool Project(const D3DWrapper& wrapper, const CVector3& vPoint, int& nX, int& nY)
{
    // The coordinates are written even when the result is false, so callers must test the result
    // before using them. Fractions are cut off towards zero.
    const CVector3 vScreen = wrapper.ProjectToScreen(vPoint);
    nX = int(vScreen.x);
    nY = int(vScreen.y);
    return vScreen.z > 0.0f;
}

CVector3 OwnerPosition(const CModel& model)
{
    CMatrix3 mRotation;
    CVector3 vPosition;
    if (const CModelOwner* pOwner = model.GetOwner())
        pOwner->GetModelPlacement(mRotation, vPosition);
    return vPosition;
}

} // namespace

uint32_t CModelDrawQueue::FormatModelInfoLine(const CModelAnimationPrivateData& state, float fLength,
                                              const char* pszName, char* pszLine, size_t nSize)
{
    const bool bWeighted = state.m_fWeight != 0.0f;
    const bool bPlaying = (state.m_dwFlags & CModel::asPLAYING) != 0;
    std::snprintf(pszLine, nSize, "%s%s%s%s%s %3.2f %3.2f %3.2f %3.2f %s", bWeighted ? "E" : "-",
                  bPlaying ? "R" : "-", (state.m_dwFlags & CModel::asLOOPING) ? "R" : "-",
                  (state.m_dwFlags & CModel::asTARGET_TIME) ? "S" : "-",
                  (state.m_dwFlags & CModel::asSTARTED_LOOPING) ? "I" : "-", state.m_fWeight, state.m_fSpeed,
                  state.m_fTime, fLength, pszName);
    if (bWeighted && bPlaying)
        return COLOR_GREEN;
    // Yellow marks the mixed cases: weight left on a stopped animation, or one that plays at
    // weight 0.
    return !bWeighted && !bPlaying ? COLOR_RED : COLOR_YELLOW;
}

// Goes through the entries in queue order and not through the draw order, so it does not depend on
// SortQueue.
void CModelDrawQueue::DrawDebugInfo()
{
    const bool bModelInfo = m_pManager->m_bDisplayModelInfo;
    const bool bBoneInfo = m_pManager->m_bDisplayBoneInfo;
    const bool bVertexInfo = m_pManager->m_bDisplayVertexInfo;
    D3DWrapper* pWrapper = g_pD3DWrapper;
    if (pWrapper == nullptr || !(bModelInfo || bBoneInfo || bVertexInfo))
        return;
    // The result may point into the caller's buffer, so it has to be used before the next call
    // with that buffer. The 16 bytes passed below hold the longest id, ten digits and the
    // terminator.
    auto animationName = [this](uint32_t nId, char* pszBuffer, size_t nSize) -> const char*
    {
        const char* pszName = m_pfnAnimationName != nullptr ? m_pfnAnimationName(nId) : nullptr;
        if (pszName != nullptr)
            return pszName;
        std::snprintf(pszBuffer, nSize, "%u", nId);
        return pszBuffer;
    };

    // Each distinct instance once, in queue order.
    std::vector<CModel*> apModels;
    for (int i = 0; i < m_aEntries.GetSize(); ++i)
    {
        CModel* pModel = m_aEntries[i].m_pModel;
        // Comparing with the last instance first skips the search for the run of parts that one
        // instance queues together.
        if (apModels.empty() || apModels.back() != pModel)
        {
            bool bSeen = false;
            for (CModel* p : apModels)
                bSeen = bSeen || p == pModel;
            if (!bSeen)
                apModels.push_back(pModel);
        }
    }

    char szName[16];
    char szLine[256];
    for (CModel* pModel : apModels)
    {
        const CModelTemplate* pTemplate = pModel->GetTemplate();
        int nX = 0;
        int nY = 0;
        if (bModelInfo && Project(*pWrapper, OwnerPosition(*pModel), nX, nY))
        {
            for (int i = 0; i < pTemplate->GetAnimationCount(); ++i)
            {
                const SAnimationSlot& slot = pTemplate->GetSlot(i);
                const CModelAnimationPrivateData* pState = pModel->GetAnimationState(slot.m_nId);
                if (pState == nullptr)
                    continue;
                const uint32_t dwColor = FormatModelInfoLine(
                    *pState, slot.m_pClip != nullptr ? slot.m_pClip->GetLength() : 0.0f,
                    animationName(slot.m_nId, szName, sizeof(szName)), szLine, sizeof(szLine));
                // The row comes from the slot index, so a slot without state leaves its row blank
                // and the others keep their places: slot 2 is always 20 pixels down.
                pWrapper->DrawDebugText(nX, nY + i * LINE_HEIGHT, dwColor, szLine);
            }
        }
        const CModelMesh* pSkeleton = pTemplate->GetSkeletonMesh();
        if (bBoneInfo && pSkeleton != nullptr)
        {
            // The node index is used on both the template and the skeleton mesh, so the smaller
            // count ends the loop.
            for (int n = 0; n < pTemplate->GetNodeCount() && n < pSkeleton->GetNodeCount(); ++n)
            {
                if (!Project(*pWrapper, pModel->GetNodeMatrix(n).GetTranslation(), nX, nY))
                    continue;
                const char* pszNode = pSkeleton->GetNodes()[size_t(n)].m_strName.GetString();
                pWrapper->DrawDebugText(nX, nY, COLOR_WHITE, pszNode);
                int nColumn = int(std::strlen(pszNode));
                const SModelNodeState& state = pModel->GetNodeState(n);
                // The first zero weight ends the list of contributions; later ones are not looked
                // at.
                for (int c = 0; c < SModelNodeState::CONTRIBUTIONS && state.m_afWeight[c] != 0.0f; ++c)
                {
                    const int nSlot = state.m_anSlot[c];
                    if (nSlot < 0 || nSlot >= pTemplate->GetAnimationCount())
                        break;
                    const SAnimationSlot& slot = pTemplate->GetSlot(nSlot);
                    const int nTrack = pTemplate->GetTrack(nSlot, n);
                    // Green needs a track with at least two keys. A bone with no track, or with a
                    // single key that holds it still, shows yellow.
                    const bool bMoving = slot.m_pClip != nullptr && nTrack >= 0 &&
                                         nTrack < slot.m_pClip->GetTrackCount() &&
                                         slot.m_pClip->GetTracks()[size_t(nTrack)].m_aKeys.size() > 1;
                    std::snprintf(szLine, sizeof(szLine), "%s%s:%3.2f", c == 0 ? ":" : "-",
                                  animationName(slot.m_nId, szName, sizeof(szName)), state.m_afWeight[c]);
                    // After the bone name "Arm" the first piece ":walk:0.75" starts 3 * 8 = 24
                    // pixels along, and being 10 characters long it puts "-run:0.25" at 13 * 8 =
                    // 104.
                    pWrapper->DrawDebugText(nX + nColumn * GLYPH_WIDTH, nY,
                                            bMoving ? COLOR_GREEN : COLOR_YELLOW, szLine);
                    nColumn += int(std::strlen(szLine));
                }
            }
        }
    }

    if (!bVertexInfo || Platform::g_pMainWindow == nullptr)
        return;
    int nMouseX = 0;
    int nMouseY = 0;
    if (!Platform::g_pMainWindow->GetCursorPos(nMouseX, nMouseY))
        return;
    // The queued vertex nearest the cursor on the screen.
    const SModelQueueEntry* pBest = nullptr;
    int nBestVertex = -1;
    // Distances stay squared, in pixels, which is enough for comparing them.
    float fBestDistance = 1e30f;
    CVector3 vBestScreen;
    std::vector<SMatrix34> aSkin;
    for (int i = 0; i < m_aEntries.GetSize(); ++i)
    {
        const SModelQueueEntry& entry = m_aEntries[i];
        if (entry.m_nTriangle != WHOLE_PART && entry.m_nTriangle != 0)
            continue; // a translucent part's vertices once, with its first triangle
        CModel* pModel = entry.m_pModel;
        // Neighbouring entries may belong to different instances, so the skin matrices are fetched
        // again for each entry; the vector's storage is reused.
        aSkin.resize(size_t(pModel->GetNodeCount()));
        for (int n = 0; n < pModel->GetNodeCount(); ++n)
            aSkin[size_t(n)] = pModel->GetNodeSkinMatrix(n);
        const SMeshPart& part = *entry.m_pPart;
        for (int v = 0; v < part.m_nVertexCount; ++v)
        {
            const int nVertex = part.m_nFirstVertex + v;
            const CVector3 vWorld = ModelBounds::SkinPosition(entry.m_pMesh->GetVertices()[size_t(nVertex)],
                                                              part, aSkin.data(), int(aSkin.size()));
            const CVector3 vScreen = pWrapper->ProjectToScreen(vWorld);
            const float fDx = vScreen.x - float(nMouseX);
            const float fDy = vScreen.y - float(nMouseY);
            // The strict comparison keeps the earliest queued vertex when several fall on the same
            // spot.
            if (vScreen.z > 0.0f && fDx * fDx + fDy * fDy < fBestDistance)
            {
                fBestDistance = fDx * fDx + fDy * fDy;
                // The pointer into the entries stays valid because nothing here adds or removes
                // any.
                pBest = &entry;
                nBestVertex = nVertex;
                vBestScreen = vScreen;
            }
        }
    }
    if (pBest == nullptr)
        return;
    const GeometryFormat::SMeshVertex& vertex = pBest->m_pMesh->GetVertices()[size_t(nBestVertex)];
    const SMeshPart& part = *pBest->m_pPart;
    // A vertex's bone number is a place in its part's palette, which in turn gives the skeleton
    // node. The cast to size_t makes a negative number fail the range test too.
    auto boneName = [&](int nBone) -> const char*
    {
        const CModelMesh* pSkeleton = pBest->m_pModel->GetTemplate()->GetSkeletonMesh();
        if (size_t(nBone) >= part.m_anPalette.size() || pSkeleton == nullptr ||
            part.m_anPalette[size_t(nBone)] >= pSkeleton->GetNodeCount())
            return "?";
        return pSkeleton->GetNodes()[part.m_anPalette[size_t(nBone)]].m_strName.GetString();
    };
    // Position and normal are printed as stored in the mesh, before skinning. Only the first
    // bone's weight is stored, so 0.75 there shows 0.25 for the second.
    std::snprintf(szLine, sizeof(szLine), "ind=%d,pos=(%g %g %g),norm=(%g %g %g)\ntex=(%g %g),%s=%g,%s=%g",
                  nBestVertex, vertex.m_vPosition.x, vertex.m_vPosition.y, vertex.m_vPosition.z,
                  vertex.m_vNormal.x, vertex.m_vNormal.y, vertex.m_vNormal.z, vertex.m_fU, vertex.m_fV,
                  boneName(vertex.m_anBones[0]), vertex.m_fWeight, boneName(vertex.m_anBones[1]),
                  1.0f - vertex.m_fWeight);
    const float fX = vBestScreen.x;
    const float fY = vBestScreen.y;
    // For a vertex at (100, 50) the marker spans 98 to 102 by 48 to 52, and the text starts at
    // (104, 54), clear of it.
    pWrapper->DrawDebugRect(fX - 2.0f, fY - 2.0f, fX + 2.0f, fY + 2.0f, COLOR_RED);
    pWrapper->DrawDebugText(int(fX) + 4, int(fY) + 4, COLOR_RED, szLine);
}
