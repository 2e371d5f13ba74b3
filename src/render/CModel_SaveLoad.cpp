// The saved-game record of a model instance.
//
// Each animation state is stored as the 64-byte record of the file format, whatever its layout in
// memory: 32-bit fields, with the queued transition as a presence word at offset 32 followed (after
// the record's trailer) by the 28-byte transition itself when present.

#include "render/CModel.h"

#include "core/CBinaryFile.h"
#include "render/CModelLoadStaging.h"
#include "render/CModelManager.h"
#include "render/CModelTemplate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr size_t STATE_RECORD_BYTES = 64;
// Each saved event is its id and its time.
constexpr int64_t SAVED_EVENT_BYTES = 8;

// The 64-byte record of a slot: written from the state (bSave) or read into it, field by field.
void TransferState(CModelAnimationPrivateData& state, uint8_t* pRecord, bool bSave)
{
    auto field = [&](size_t nOffset, auto& value)
    {
        if (bSave)
            std::memcpy(pRecord + nOffset, &value, sizeof(value));
        else
            std::memcpy(&value, pRecord + nOffset, sizeof(value));
    };
    field(0, state.m_dwFlags);
    field(4, state.m_fSpeed);
    field(8, state.m_fTime);
    field(12, state.m_fTargetTime);
    field(16, state.m_nMasterSlot);
    field(20, state.m_fWeight);
    field(24, state.m_fFadeRate);
    field(28, state.m_fFadeTarget);
    uint32_t dwPresent = state.m_bHasTransition != 0 ? 1 : 0;
    field(32, dwPresent);
    state.m_bHasTransition = dwPresent != 0 ? 1 : 0;
    field(36, state.m_fAimHorizontal);
    field(40, state.m_fAimVertical);
    field(44, state.m_dwParam);
    field(48, state.m_qwFiredEvents);
    field(56, state.m_fLocalRawTime);
    field(60, state.m_fHostRawTime);
}

bool WriteFloat(CBinaryFile& file, float f)
{
    return file.Write(&f, sizeof(f));
}

bool ReadFloat(CBinaryFile& file, float& f)
{
    return file.Read(&f, sizeof(f));
}

// Where a record read now writes what it shares with every instance of its template: the staging
// of a saved game being read, or the template itself.
CModelLoadStaging* GetStaging(const CModelTemplate* pTemplate)
{
    const CModelManager* pManager = pTemplate->GetManager();
    return pManager != nullptr ? pManager->GetLoadStaging() : nullptr;
}

} // namespace

bool CModel::Save(CBinaryFile& file)
{
    if (!file.WriteMarker("CModel1") || !WriteFloat(file, m_fOpacity) || !WriteFloat(file, m_fReflection) ||
        !WriteFloat(file, m_fScale) || !file.WriteInt(m_nOwnerWord) || !file.WriteInt(m_nMeshSet))
        return false;
    if (!file.Write(&m_vTint, sizeof(CVector3)) || !file.Write(&m_vFlatColor, sizeof(CVector3)) ||
        !file.Write(&m_bFlatColor, 1) || !file.Write(&m_vTeamColor, sizeof(CVector3)))
        return false;

    const int nSlots = m_pTemplate->GetAnimationCount();
    if (!file.WriteInt(nSlots))
        return false;
    const CModelAnimationPrivateData* pStates = GetAnimationStates();
    for (int i = 0; i < nSlots; ++i)
    {
        CModelAnimationPrivateData state = pStates[i];
        uint8_t aRecord[STATE_RECORD_BYTES];
        TransferState(state, aRecord, true);
        if (!file.WriteMarker("CModelAnimationPrivateData") || !file.Write(aRecord, sizeof(aRecord)) ||
            !WriteFloat(file, state.m_fFadeRate) || !WriteFloat(file, state.m_fFadeTarget))
            return false;
        if (state.m_bHasTransition && !file.Write(&state.m_Transition, sizeof(SQueuedTransition)))
            return false;

        // Events of the unit code (every id but 0) were added at run time: they come back on loading.
        const CDynArray<SAnimationEvent>& aEvents = m_pTemplate->GetSlot(i).m_aEvents;
        int32_t nSaved = 0;
        for (const SAnimationEvent& event : aEvents)
            if (event.m_nEventId != 0)
                ++nSaved;
        if (!file.WriteInt(nSaved))
            return false;
        for (const SAnimationEvent& event : aEvents)
            if (event.m_nEventId != 0 &&
                (!file.WriteInt(int32_t(event.m_nEventId)) || !WriteFloat(file, event.m_fTime)))
                return false;
    }

    const int nTweens = m_pTemplate->GetTweenStateCount();
    if (!file.WriteInt(nTweens))
        return false;
    for (int i = 0; i < nTweens; ++i)
        if (!file.WriteInt(*m_pTemplate->GetTweenState(i)))
            return false;

    return file.WriteString(m_strSubstitutedTexture) && file.WriteString(m_strSubstituteTexture) &&
           file.WriteMarker("CModel2");
}

bool CModel::Load(CBinaryFile& file)
{
    if (!file.CheckMarker("CModel1"))
        return false;
    UpdateRootFromOwner();
    ClearBlendEntries();
    m_Lod.Reset();
    m_dwFlags &= ~mfEXACT_BOUNDS;

    float fOpacity = 0.0f;
    if (!ReadFloat(file, fOpacity) || !ReadFloat(file, m_fReflection) || !ReadFloat(file, m_fScale) ||
        !file.ReadInt(m_nOwnerWord))
        return false;
    int32_t nMeshSet = 0;
    if (!file.ReadInt(nMeshSet))
        return false;
    // A mesh set the template lacks would index past its level table.
    if (nMeshSet < 0 || nMeshSet >= m_pTemplate->GetMeshSetCount())
        return false;
    m_fOpacity = fOpacity;
    m_nMeshSet = nMeshSet;
    if (!file.Read(&m_vTint, sizeof(CVector3)) || !file.Read(&m_vFlatColor, sizeof(CVector3)) ||
        !file.Read(&m_bFlatColor, 1) || !file.Read(&m_vTeamColor, sizeof(CVector3)))
        return false;
    FreeSkinnedPositions();

    int32_t nSlots = 0;
    if (!file.ReadInt(nSlots) || nSlots < 0 || nSlots > m_pTemplate->GetAnimationCount())
        return false;
    for (int i = 0; i < nSlots; ++i)
        if (!LoadSlot(file, i))
            return false;

    // The saved total is what the stream holds; the template takes as many as it has, and the rest
    // is read past, so that a template changed since the save cannot misalign what follows.
    int32_t nSavedTweens = 0;
    if (!file.ReadCount(nSavedTweens, INT32_MAX, 4))
        return false;
    const int nApplied = std::min(nSavedTweens, m_pTemplate->GetTweenStateCount());
    for (int i = 0; i < nSavedTweens; ++i)
    {
        int32_t nState = 0;
        if (!file.ReadInt(nState))
            return false;
        if (i >= nApplied)
            continue;
        if (CModelLoadStaging* pStaging = GetStaging(m_pTemplate))
            pStaging->SetTweenState(m_pTemplate, i, nState);
        else
            *m_pTemplate->GetTweenState(i) = nState;
    }

    CStr strSubstituted, strSubstitute;
    if (!file.ReadString(strSubstituted) || !file.ReadString(strSubstitute))
        return false;
    if (!strSubstituted.IsEmpty() && !strSubstitute.IsEmpty())
        SetTeamTextures(strSubstituted.GetString(), strSubstitute.GetString());

    if (!file.CheckMarker("CModel2"))
        return false;
    ComputeBlendWeights();
    m_bWeightsDirty = 0;
    m_bPoseDirty = 1;
    return true;
}

bool CModel::LoadSlot(CBinaryFile& file, int nSlot)
{
    CModelAnimationPrivateData& state = GetAnimationStates()[nSlot];
    state.m_bHasTransition = 0;
    // Whatever the record holds (and a failed read leaves), the updates look at the slot again.
    MarkSlotLive(nSlot);
    uint8_t aRecord[STATE_RECORD_BYTES];
    float fFadeRate = 0.0f, fFadeTarget = 0.0f;
    if (!file.CheckMarker("CModelAnimationPrivateData") || !file.Read(aRecord, sizeof(aRecord)) ||
        !ReadFloat(file, fFadeRate) || !ReadFloat(file, fFadeTarget))
        return false;
    TransferState(state, aRecord, false);
    state.m_fFadeRate = fFadeRate;
    state.m_fFadeTarget = fFadeTarget;
    if (state.m_bHasTransition && !file.Read(&state.m_Transition, sizeof(SQueuedTransition)))
        return false;
    // A master slot outside the template would index past the states.
    if (state.m_nMasterSlot < -1 || state.m_nMasterSlot >= m_pTemplate->GetAnimationCount())
        state.m_nMasterSlot = -1;
    // Every frame wraps and steps these: a time outside the clip or a number that is not finite
    // is a damaged record.
    const float fLength = GetSlotLength(nSlot);
    auto isClipTime = [fLength](float t) { return t >= 0.0f && t <= fLength; };
    if (!std::isfinite(state.m_fSpeed) || !isClipTime(state.m_fTime) || !isClipTime(state.m_fTargetTime) ||
        !std::isfinite(state.m_fLocalRawTime) || !std::isfinite(state.m_fHostRawTime))
        return false;

    int32_t nEvents = 0;
    if (!file.ReadCount(nEvents, INT32_MAX, SAVED_EVENT_BYTES))
        return false;
    const uint32_t nAnimationId = m_pTemplate->GetSlot(nSlot).m_nId;
    CModelLoadStaging* pStaging = GetStaging(m_pTemplate);
    for (int j = 0; j < nEvents; ++j)
    {
        int32_t nEventId = 0;
        float fTime = 0.0f;
        // Id 0 is the description's effect event, never saved: one in a record is damage, and
        // it would stay with the template as if the description had it.
        if (!file.ReadInt(nEventId) || nEventId == 0 || !ReadFloat(file, fTime))
            return false;
        // Already there (the same id within 0.0001 s), or the slot is full: not added twice.
        if (pStaging != nullptr)
            pStaging->AddAnimationEvent(m_pTemplate, uint32_t(nEventId), nAnimationId, fTime);
        else
            m_pTemplate->AddAnimationEvent(uint32_t(nEventId), nAnimationId, fTime);
    }
    return true;
}
