/*
 * Turns a unit's text tree into a model description: a variant for each "Model" block, with its
 * mesh sets, animations and aiming controllers, plus one list of timed effects for the whole
 * description. ReadUnit is the way in; it reads the models first and then the unit's effects.
 * ReadModel fills a local variant and moves it into the description last, while the effects of
 * mesh sets go straight into the shared list. Names become ids on the way, and frame numbers
 * become times. Nothing reports an error: a missing key leaves a default.
 */
#include "units/CModelDescriptionReader.h"

#include "core/CTextTreeNode.h"
#include "effects/CFireSettings.h"
#include "render/BoneNames.h"
#include "render/CModelAnimation.h"
#include "render/CModelManager.h"
#include "render/SModelDescription.h"
#include "units/AnimationNames.h"
#include "units/ModelCodeNames.h"

#include <utility>

namespace
{

// Most keys are read "only when given exactly once": a key given twice is ignored as a whole.
bool IsGivenOnce(const CTextTreeNode& block, const char* pKey)
{
    return block.GetCount(pKey) == 1;
}

// The text of a key as a string of its own: a wide document hands out a shared buffer that the
// next read overwrites.
CStr GetText(const CTextTreeNode& block, const char* pKey, int nIndex = 0)
{
    return CStr(block.GetString(pKey, nIndex, ""));
}

uint32_t GetAnimationIdNoCase(const CTextTreeNode& block, const char* pKey)
{
    return FindAnimationIdNoCase(GetText(block, pKey).GetString());
}

// The reference points into the variant's vector and may dangle once another animation is added,
// so finish with it before the next call.
SAnimationDescription& AddAnimation(SModelVariant& variant, uint32_t nId, const CStr& strClip)
{
    SAnimationDescription& animation = variant.m_aAnimations.emplace_back();
    animation.m_nId = nId;
    animation.m_strClip = strClip;
    return animation;
}

} // namespace

// Either pointer may be null. Without fire settings the effect indices are -1; without the model
// manager no clip length is found and coupling factors fall back to 1.
CModelDescriptionReader::CModelDescriptionReader(CModelManager* pModels, const CFireSettings* pFires)
    : m_pModels(pModels), m_pFires(pFires)
{
}

// Everything is appended and nothing cleared first, so reading a second unit into the same
// description adds to the first.
void CModelDescriptionReader::ReadUnit(const CTextTreeNode& unit, SModelDescription& description) const
{
    const int nModels = unit.GetCount("Model");
    for (int i = 0; i < nModels; ++i)
        if (const CTextTreeNode* pModel = unit.GetChild("Model", i))
            ReadModel(*pModel, description);
    // The -1 stands for no mesh set: the entries are then looked up by animation name.
    ReadEffects(unit, description, -1);
}

// The order of the passes matters. "Exclusive" runs while the variant holds only the animations
// named by the table, so those added later for targetings, catches and swallows are not marked by
// it.
void CModelDescriptionReader::ReadModel(const CTextTreeNode& model, SModelDescription& description) const
{
    SModelVariant variant;

    const int nMeshSets = model.GetCount("MeshSet");
    for (int i = 0; i < nMeshSets; ++i)
        if (const CTextTreeNode* pMeshSet = model.GetChild("MeshSet", i))
        {
            SMeshSetDescription meshSet;
            // The index is the count of sets read so far, not i, so a child that cannot be fetched
            // leaves no gap and the index matches the set's place in the variant.
            ReadMeshSet(*pMeshSet, int(variant.m_aMeshSets.size()), meshSet, description);
            variant.m_aMeshSets.push_back(std::move(meshSet));
        }

    // From the last row of the table to the first: the animations of later names come first.
    for (int nRow = ANIMATION_NAME_COUNT - 1; nRow >= 0; --nRow)
    {
        const char* pName = nullptr;
        uint32_t nId = 0;
        // The clip's key is the animation's own name, so a name given twice yields no animation at
        // all.
        if (GetAnimationRow(nRow, pName, nId) && IsGivenOnce(model, pName))
            AddAnimation(variant, nId, GetText(model, pName));
    }

    const int nExclusive = model.GetCount("Exclusive");
    for (int i = 0; i < nExclusive; ++i)
    {
        const uint32_t nId = FindAnimationIdNoCase(GetText(model, "Exclusive", i).GetString());
        // The loop does not stop at a match: each animation with this id is marked. Id 0 marks
        // nothing.
        for (SAnimationDescription& animation : variant.m_aAnimations)
            if (nId != 0 && animation.m_nId == nId)
                animation.m_bExclusive = true;
    }

    // One counter serves all targetings of this model, passed on by reference so that their
    // animations get different ids. It starts again for the next model, so these ids are unique
    // only within a variant.
    uint32_t nNextId = FIRST_SYNTHETIC_ID;
    const int nTargetings = model.GetCount("Targeting");
    for (int i = 0; i < nTargetings; ++i)
        if (const CTextTreeNode* pTargeting = model.GetChild("Targeting", i))
            ReadTargeting(*pTargeting, variant, nNextId);

    const int nCatches = model.GetCount("Catch");
    for (int i = 0; i < nCatches; ++i)
        if (const CTextTreeNode* pCatch = model.GetChild("Catch", i))
        {
            // Added beside the named animations, not in place of them: when "Type" names one that
            // the model also has, two entries share the id and m_bCatch tells them apart.
            SAnimationDescription& animation =
                AddAnimation(variant, GetAnimationIdNoCase(*pCatch, "Type"), GetText(*pCatch, "Animation"));
            animation.m_bCatch = true;
            animation.m_fFrameTime = pCatch->GetFloat("Frame", 0, 0.0f) * FRAME_TIME;
            animation.m_nPredatorBone = GetBoneId(GetText(*pCatch, "PredatorBone").GetString());
            animation.m_nPreyBone = GetBoneId(GetText(*pCatch, "PreyBone").GetString());
        }
    const int nSwallows = model.GetCount("Swallow");
    for (int i = 0; i < nSwallows; ++i)
        if (const CTextTreeNode* pSwallow = model.GetChild("Swallow", i))
        {
            SAnimationDescription& animation = AddAnimation(variant, GetAnimationIdNoCase(*pSwallow, "Type"),
                                                            GetText(*pSwallow, "Animation"));
            animation.m_bSwallow = true;
            animation.m_fFrameTime = pSwallow->GetFloat("Frame", 0, 0.0f) * FRAME_TIME;
        }

    // For these four keys, absent or given twice both mean that the variant keeps its own default.
    if (IsGivenOnce(model, "Color"))
        variant.m_nColor = int32_t(model.GetColor("Color", 0, 0xFFFFFFFFu));
    if (IsGivenOnce(model, "Bump"))
        variant.m_bBump = model.GetBool("Bump", 0, false);
    if (IsGivenOnce(model, "Reflection"))
        variant.m_fReflection = model.GetFloat("Reflection", 0, 0.0f);
    if (IsGivenOnce(model, "Scale"))
        variant.m_fScale = model.GetFloat("Scale", 0, 1.0f);

    // The variant is moved from here, so nothing may read or fill it after this line.
    description.m_aVariants.push_back(std::move(variant));
}

// Builds one detail level for each "Mesh" value, in the order of the text, then the conditions of
// the set and its effects. nIndex must be the place the set will take in its variant, since the
// effects are filed under it.
void CModelDescriptionReader::ReadMeshSet(const CTextTreeNode& block, int nIndex,
                                          SMeshSetDescription& meshSet, SModelDescription& description) const
{
    const int nMeshes = block.GetCount("Mesh");
    const int nDistances = block.GetCount("MeshDistance");
    int nTweenings = 0;
    for (int k = 0; k < nMeshes; ++k)
    {
        SLevelDescription& level = meshSet.m_aLevels.emplace_back();
        const CStr strMesh = GetText(block, "Mesh", k);
        if (strMesh == "Tweening")
        {
            // The k-th tweening value takes the k-th "Tweening" block. Without one the level stays
            // a tweening level with no base mesh, which the model manager refuses to build.
            level.m_bTweening = true;
            if (const CTextTreeNode* pTweening = block.GetChild("Tweening", nTweenings))
            {
                level.m_strBaseMesh = GetText(*pTweening, "BaseMesh");
                const int nParameters = pTweening->GetCount("TweeningParameter");
                for (int p = 0; p < nParameters; ++p)
                {
                    // A null child is skipped before a parameter is added, so no empty record is
                    // left behind.
                    const CTextTreeNode* pParameter = pTweening->GetChild("TweeningParameter", p);
                    if (pParameter == nullptr)
                        continue;
                    STweenParameter& parameter = level.m_aTweens.emplace_back();
                    parameter.m_nId = FindTweeningTypeNoCase(GetText(*pParameter, "Type").GetString());
                    parameter.m_strFirstMesh = GetText(*pParameter, "Mesh1");
                    parameter.m_strSecondMesh = GetText(*pParameter, "Mesh2");
                    const int nBones = pParameter->GetCount("Bone");
                    for (int b = 0; b < nBones; ++b)
                        parameter.m_aBoneNames.push_back(GetText(*pParameter, "Bone", b));
                }
            }
            // Counts tweening values only, not meshes: in the list A, Tweening, B, Tweening the
            // second and fourth levels take blocks 0 and 1. It also advances when the block was
            // missing, which keeps later values on their own blocks.
            ++nTweenings;
        }
        else
            level.m_strMesh = strMesh;
        // Distances pair with meshes by position, and levels beyond the last one get a practically
        // endless range: three meshes with distances 20 and 50 give 20, 50 and 1e10.
        level.m_fDistance = k < nDistances ? block.GetFloat("MeshDistance", k, 1e10f) : 1e10f;
    }

    // Unlike the model's keys, these take the first value even when the key is given more than
    // once.
    meshSet.m_fRelativeHP = block.GetFloat("RelativeHP", 0, 1.0f);
    meshSet.m_fBuildingProgress = block.GetFloat("BuildingProgress", 0, 1.0f);
    meshSet.m_nBodyUpgrade = block.GetInt("BodyUpgrade", 0, 0);
    meshSet.m_fResource = block.GetFloat("Resource", 0, 1.0f);
    // Looked up only when the key is there, so that a set without one keeps the default of its
    // description.
    if (block.GetCount("DamageEffect") > 0)
        meshSet.m_nDamageEffect = GetEffectIndex(GetText(block, "DamageEffect").GetString());
    if (block.GetCount("MissileDamageEffect") > 0)
        meshSet.m_nMissileDamageEffect = GetEffectIndex(GetText(block, "MissileDamageEffect").GetString());
    ReadEffects(block, description, nIndex);
}

// Reads one aiming controller and the animations it drives. The controller refers to them by id,
// not by place, so they can be added to the variant before or after it. The kind decides the first
// part only; "Horizontal" and "Vertical" are read for any kind.
void CModelDescriptionReader::ReadTargeting(const CTextTreeNode& block, SModelVariant& variant,
                                            uint32_t& nNextId) const
{
    SControllerDescription controller;
    controller.m_nKind = FindTargetingTypeNoCase(GetText(block, "Type").GetString());

    if (controller.m_nKind == SControllerDescription::ckWINDOW)
    {
        controller.m_nAnimationId = GetAnimationIdNoCase(block, "WithAnimation");
        controller.m_fStartTime = block.GetFloat("StartFrame", 0, 0.0f) * FRAME_TIME;
        controller.m_fCenterTime = block.GetFloat("CenterFrame", 0, 0.0f) * FRAME_TIME;
        controller.m_fStopTime = block.GetFloat("StopFrame", 0, 0.0f) * FRAME_TIME;
    }
    else if (controller.m_nKind == SControllerDescription::ckDIRECTIONAL)
    {
        // In the order of m_anDirectional.
        static const char* const s_apDirections[SControllerDescription::cdCOUNT] = {
            "LeftUp", "Up", "RightUp", "Left", "Right", "LeftDown", "Down", "RightDown"};
        // These clips go into the variant at once, each under a fresh id. A direction that is not
        // given keeps the default id in its slot.
        for (int d = 0; d < SControllerDescription::cdCOUNT; ++d)
            ReadTargetingAnimation(block, s_apDirections[d], controller.m_anDirectional[d], variant, nNextId);
        // The centre clip is filed under the id of a named animation, not under one from the
        // counter.
        controller.m_nAnimationId = GetAnimationIdNoCase(block, "AnimationName");
        AddAnimation(variant, controller.m_nAnimationId, GetText(block, "Center"));
        // Each bound is taken on its own here, so a missing one keeps its default. If the block
        // also has a "Horizontal" or "Vertical" clip, the code below sets both bounds of that axis
        // again, with 0 for a missing one.
        if (IsGivenOnce(block, "HorizontalStart"))
            controller.m_Horizontal.m_fStartAngle = block.GetFloat("HorizontalStart", 0, 0.0f) * DEGREE;
        if (IsGivenOnce(block, "HorizontalEnd"))
            controller.m_Horizontal.m_fEndAngle = block.GetFloat("HorizontalEnd", 0, 0.0f) * DEGREE;
        if (IsGivenOnce(block, "VerticalStart"))
            controller.m_Vertical.m_fStartAngle = block.GetFloat("VerticalStart", 0, 0.0f) * DEGREE;
        if (IsGivenOnce(block, "VerticalEnd"))
            controller.m_Vertical.m_fEndAngle = block.GetFloat("VerticalEnd", 0, 0.0f) * DEGREE;
    }

    // The aiming animations go into the variant after the record; kept aside until then.
    bool bHorizontal = false, bVertical = false;
    SAnimationDescription horizontal, vertical;
    if (IsGivenOnce(block, "Horizontal"))
    {
        bHorizontal = true;
        controller.m_dwFlags |= SControllerDescription::cfHORIZONTAL;
        // The id is taken before the vertical one: if the counter stands at N, horizontal gets N
        // and vertical N + 1. With only a vertical clip, that one gets N.
        horizontal.m_nId = nNextId++;
        horizontal.m_strClip = GetText(block, "Horizontal");
        controller.m_Horizontal.m_nAnimationId = horizontal.m_nId;
        controller.m_Horizontal.m_fStartAngle = block.GetFloat("HorizontalStart", 0, 0.0f) * DEGREE;
        controller.m_Horizontal.m_fEndAngle = block.GetFloat("HorizontalEnd", 0, 0.0f) * DEGREE;
    }
    if (IsGivenOnce(block, "Vertical"))
    {
        bVertical = true;
        controller.m_dwFlags |= SControllerDescription::cfVERTICAL;
        vertical.m_strClip = GetText(block, "Vertical");
        // Needs the horizontal clip and its angles already read, so the horizontal part must stay
        // ahead of this one.
        if (bHorizontal)
        {
            vertical.m_nCoupledId = horizontal.m_nId;
            vertical.m_fCouplingFactor =
                GetCouplingFactor(horizontal.m_strClip.GetString(), controller.m_Horizontal.m_fStartAngle,
                                  controller.m_Horizontal.m_fEndAngle);
        }
        vertical.m_nId = nNextId++;
        controller.m_Vertical.m_nAnimationId = vertical.m_nId;
        controller.m_Vertical.m_fStartAngle = block.GetFloat("VerticalStart", 0, 0.0f) * DEGREE;
        controller.m_Vertical.m_fEndAngle = block.GetFloat("VerticalEnd", 0, 0.0f) * DEGREE;
        // Corrections are read only for a targeting with a vertical clip; without one the blocks
        // are ignored.
        ReadCorrections(block, controller);
    }

    // A throwing targeting aims with its horizontal animation, or with the vertical one alone.
    if (controller.m_nKind == SControllerDescription::ckWINDOW)
    {
        if (bHorizontal)
            horizontal.m_bThrowTargeting = true;
        else if (bVertical)
            vertical.m_bThrowTargeting = true;
    }
    // The controller must be complete by now, as it is moved away. The two animations are still
    // whole locals and follow in the same order as their ids.
    variant.m_aControllers.push_back(std::move(controller));
    if (bHorizontal)
        variant.m_aAnimations.push_back(std::move(horizontal));
    if (bVertical)
        variant.m_aAnimations.push_back(std::move(vertical));
}

// Adds the clip under the next free id and stores that id in nId. When the key is not given
// exactly once, nId stays as it was and no id is used up.
void CModelDescriptionReader::ReadTargetingAnimation(const CTextTreeNode& block, const char* pKey,
                                                     uint32_t& nId, SModelVariant& variant,
                                                     uint32_t& nNextId) const
{
    if (!IsGivenOnce(block, pKey))
        return;
    // The animation is added with the counter's present value and the next line returns that same
    // value before raising it, so the clip and the controller agree.
    AddAnimation(variant, nNextId, GetText(block, pKey));
    nId = nNextId++;
}

void CModelDescriptionReader::ReadCorrections(const CTextTreeNode& block,
                                              SControllerDescription& controller) const
{
    const int nCorrections = block.GetCount("Correction");
    for (int i = 0; i < nCorrections; ++i)
        if (const CTextTreeNode* pCorrection = block.GetChild("Correction", i))
        {
            // A record is added for each block, with 0 for an angle that is not given.
            SAimCorrection& correction = controller.m_aCorrections.emplace_back();
            correction.m_nAnimationId = GetAnimationIdNoCase(*pCorrection, "Animation");
            correction.m_fHorizontal = pCorrection->GetFloat("Horizontal", 0, 0.0f) * DEGREE;
            correction.m_fVertical = pCorrection->GetFloat("Vertical", 0, 0.0f) * DEGREE;
        }
}

float CModelDescriptionReader::GetCouplingFactor(const char* pHorizontalClip, float fStart, float fEnd) const
{
    // The horizontal clip runs from the start angle to the end angle; the factor is the time in it
    // where the angle is 0. Equal angles have no such time: taken as no clip found.
    float fLength = 0.0f;
    // Equal angles are tested first because the division below would be by zero.
    if (fStart == fEnd || !GetClipLength(pHorizontalClip, fLength))
        return 1.0f;
    // The angle runs evenly over the clip, so it is 0 at length * start / (start - end). A clip of
    // 2 seconds from -60 to 30 degrees gives 2 * -60 / -90, about 1.33 seconds. If both angles
    // have the same sign the result lies outside the clip: 10 to 30 gives -1.
    return fLength * fStart / (fStart - fEnd);
}

// Works in two ways: with a mesh set index it reads only the "HealthEffect" entries, with a
// negative one the entries under each animation name. Both go into the description's list, not
// into a variant.
void CModelDescriptionReader::ReadEffects(const CTextTreeNode& block, SModelDescription& description,
                                          int nMeshSet) const
{
    // A block with two "Effects" children is treated as having none.
    if (!IsGivenOnce(block, "Effects"))
        return;
    const CTextTreeNode* pEffects = block.GetChild("Effects", 0);
    if (pEffects == nullptr)
        return;

    // Adds an event for each entry under pName. Only the id they are filed under differs between
    // the two uses, so times, effect and bone are read the same way for both.
    auto readEntries = [&](const char* pName, uint32_t nAnimationId)
    {
        const int nEntries = pEffects->GetCount(pName);
        for (int i = 0; i < nEntries; ++i)
        {
            const CTextTreeNode* pEntry = pEffects->GetChild(pName, i);
            if (pEntry == nullptr)
                continue;
            SAnimationEvent& event = description.m_aEvents.emplace_back();
            event.m_nEventId = 0;
            event.m_nAnimationId = nAnimationId;
            event.m_fTime =
                IsGivenOnce(*pEntry, "Frame") ? float(pEntry->GetUInt("Frame", 0, 0)) * FRAME_TIME : 0.0f;
            // Without a single stop frame the event has no end time.
            event.m_fStopTime = IsGivenOnce(*pEntry, "StopFrame")
                                    ? float(pEntry->GetUInt("StopFrame", 0, 0)) * FRAME_TIME
                                    : NEVER;
            // The default differs from the fallback of the read: an entry without "Once", or with
            // two, plays once, and only a single readable value can change that.
            event.m_bOnce = IsGivenOnce(*pEntry, "Once") ? pEntry->GetBool("Once", 0, false) : true;
            // The text is a temporary that lives until the end of this statement, so its pointer
            // may be passed to the call but not kept in a variable. An entry without "Effect"
            // passes null.
            event.m_nEffectIndex = GetEffectIndex(
                pEntry->GetCount("Effect") > 0 ? GetText(*pEntry, "Effect").GetString() : nullptr);
            event.m_nBoneId = FindBoneByName(GetText(*pEntry, "Bone").GetString());
        }
    };

    if (nMeshSet >= 0)
    {
        // Health effects share the field that otherwise holds an animation id: set 2 is filed
        // under MESH_SET_EFFECT_ID + 2. Whoever looks them up must add the same base.
        readEntries("HealthEffect", MESH_SET_EFFECT_ID + uint32_t(nMeshSet));
        return;
    }
    // Goes through the whole table, whether or not a model of the unit has the animation. The
    // events come in table order, the reverse of the order in which ReadModel adds animations.
    for (int nRow = 0; nRow < ANIMATION_NAME_COUNT; ++nRow)
    {
        const char* pName = nullptr;
        uint32_t nId = 0;
        if (GetAnimationRow(nRow, pName, nId))
            readEntries(pName, nId);
    }
}

int CModelDescriptionReader::GetEffectIndex(const char* pName) const
{
    return m_pFires != nullptr ? m_pFires->GetIndex(pName) : -1;
}

// fLength is written only on success, so the caller's start value survives a failure.
bool CModelDescriptionReader::GetClipLength(const char* pClip, float& fLength) const
{
    if (m_pModels == nullptr)
        return false;
    CModelAnimation* pAnimation = m_pModels->GetAnimation(pClip);
    if (pAnimation == nullptr)
        return false;
    fLength = pAnimation->GetLength();
    // The animation came with a reference of its own, given back once the length is copied; a
    // return between the two would leak it.
    pAnimation->Release();
    return true;
}
