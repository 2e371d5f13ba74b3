// A unit's effects: the effects of its events and its life, the interface markers shown on it, its
// speech, and the two state animations (working, upgrading). The unit finds its own effects among
// its children by the fire's two tags.

#include "units/CEntity.h"

#include "core/CStr.h"
#include "effects/CFire.h"
#include "effects/CFireManager.h"
#include "effects/CFireSettings.h"
#include "render/CModel.h"
#include "things/CThingRegistry.h"
#include "units/SUnitDescription.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <cmath>

namespace
{
// Null when there is no world; the callers then create nothing.
CFireManager* FireManager()
{
    return g_pWorld != nullptr ? g_pWorld->m_pFireManager : nullptr;
}

// Gives -1 when the settings table is absent, and callers treat a negative index as no effect.
int EffectIndex(const char* pszFile)
{
    return g_GameTables.m_pFireSettings != nullptr ? g_GameTables.m_pFireSettings->GetIndex(pszFile) : -1;
}

// The interface effect files by type (1 to 19).
const char* const UI_EFFECT_FILES[CEntity::UI_EFFECT_COUNT] = {
    nullptr,
    "UI\\HeroRespawn.fir",
    "UI\\LevelUpHero.fir",
    "UI\\LevelUpUnit2.fir",
    "UI\\LevelUpUnit3.fir",
    "UI\\LevelUpUnit4.fir",
    "UI\\AddSpell.fir",
    "UI\\HeroSelectionPower.fir",
    "UI\\HeroSelectionAim.fir",
    "UI\\HeroSelectionLife.fir",
    "UI\\HeroSelectionArmor.fir",
    "UI\\HeroSelectionRegeneration.fir",
    "UI\\SelectionFireSectorMinRange.fir",
    "UI\\SelectionFireSectorMaxRange.fir",
    "UI\\SelectionFireSectorMinAngle.fir",
    "UI\\SelectionFireSectorMaxAngle.fir",
    "UI\\BuildingFireSectorMinRange.fir",
    "UI\\BuildingFireSectorMaxRange.fir",
    "UI\\BuildingFireSectorMinAngle.fir",
    "UI\\BuildingFireSectorMaxAngle.fir",
};

// The markers' kinds in the order of their types and tags: minimum range, maximum range, first
// angle, second angle.
enum ESectorMarker
{
    // These values do double duty: they are the offset of a marker within its group of four and
    // the slot in the array GetFireSector fills, where 0 and 1 hold the ranges and 2 and 3 the
    // angles. Reordering them breaks both uses.
    smMIN_RANGE = 0,
    smMAX_RANGE = 1,
    smFIRST_ANGLE = 2,
    smSECOND_ANGLE = 3,
};

// A sector whose two limits both lie at the back (within 0.1 of 180 or -180) covers the full circle.
bool IsFullCircle(const float afSector[4])
{
    auto atBack = [](float fDegrees) { return std::fabs(std::fabs(fDegrees) - 180.0f) <= 0.1f; };
    return atBack(afSector[2]) && atBack(afSector[3]);
}

// Accepts null and children of other classes, so the loops over m_aChildren can pass every entry
// through it.
CFire* AsFire(CAgent* pAgent)
{
    return pAgent != nullptr && pAgent->HasClassBits(cbFIRE) ? static_cast<CFire*>(pAgent) : nullptr;
}
} // namespace

// Flattens the unit's forward axis and turns it about the vertical by the given angle, positive
// from x towards y: a unit facing (0, 1) with 90 degrees gives (-1, 0). If the forward axis points
// straight up or down nothing is left to normalise, and the world x axis stands in.
CVector3 CEntity::GetSectorDirection(float fDegrees) const
{
    CVector3 vForward = m_mOrientation.GetRow(0);
    vForward.z = 0.0f;
    const float fLength = vForward.Length();
    vForward = fLength > 0.0f ? vForward * (1.0f / fLength) : CVector3(1.0f, 0.0f, 0.0f);
    const float fRadians = fDegrees * 3.14159265358979f / 180.0f;
    const float fCos = std::cos(fRadians), fSin = std::sin(fRadians);
    return CVector3(vForward.x * fCos - vForward.y * fSin, vForward.x * fSin + vForward.y * fCos, 0.0f);
}

// Builds one marker at the unit's origin without attaching it; StartEventEffects attaches its own,
// while ShowUIEffect hands the loose marker to its caller. Returns null when the manager or the
// effect is missing.
CFire* CEntity::CreateSectorMarker(int nType)
{
    CFireManager* pManager = FireManager();
    const int nEffect = EffectIndex(UI_EFFECT_FILES[nType]);
    if (pManager == nullptr || nEffect < 0)
        return nullptr;
    float afSector[4] = {};
    GetFireSector(afSector);
    // The selection and building markers are two groups of four in the same order, so the
    // remainder gives the kind: a type 6 past UI_SELECTION_MIN_RANGE gives 2, the first angle.
    const int nKind = (nType - UI_SELECTION_MIN_RANGE) % 4;
    CVector3 vDirection(1.0f, 0.0f, 0.0f);
    float fStrength = nKind == smMIN_RANGE ? afSector[0] : afSector[1];
    if (nKind == smFIRST_ANGLE || nKind == smSECOND_ANGLE)
    {
        // A full circle has no edges to draw, so only its range markers are made.
        if (IsFullCircle(afSector))
            return nullptr;
        // Strength carries the size: a range marker gets its own range, an angle marker the
        // maximum range, so that its line reaches the outer edge.
        vDirection = GetSectorDirection(afSector[nKind]);
        fStrength = afSector[1];
    }
    return pManager->CreateFire(nEffect, 0, m_vOrigin, CVector3(0.0f, 0.0f, 1.0f), vDirection, nullptr,
                                nullptr, nullptr, fStrength, 0.0f, -1.0f, 0, 0, nullptr);
}

CFire* CEntity::ShowUIEffect(int nType)
{
    // Type 0 has no file and is refused together with numbers outside the table.
    if (nType < 1 || nType >= UI_EFFECT_COUNT)
        return nullptr;
    if (nType >= UI_SELECTION_MIN_RANGE)
        return CreateSectorMarker(nType);
    CFireManager* pManager = FireManager();
    const int nEffect = EffectIndex(UI_EFFECT_FILES[nType]);
    if (pManager == nullptr || nEffect < 0)
        return nullptr;
    return pManager->CreateFireOnThing(nEffect, 0, this, 0, nullptr, nullptr, nullptr, 0.0f, 0.0f, -1.0f, 0,
                                       0, nullptr);
}

// Starts the effects that the unit's description lists for an event code and tags them, so that
// StopAttachedFire or the next start of the same code can find them. Codes for fire sector markers
// take a separate path.
void CEntity::StartEventEffects(uint32_t nCode, int nTagValue, CThing* pTarget, const CVector3* pTargetPoint)
{
    // On a client only a unit without an id starts effects here.
    if (m_dwId != 0 && IsNetClient())
        return;
    // This comes before the hidden test, so a site without any work can still show its fire
    // sector. The code becomes the tag by which UpdateFireSectorMarkers recognises the marker and
    // works out its kind.
    if (nCode >= EVENT_FIRE_SECTOR_MIN_RANGE && nCode <= EVENT_FIRE_SECTOR_SECOND_ANGLE)
    {
        const int nType = UI_BUILDING_MIN_RANGE + int(nCode - EVENT_FIRE_SECTOR_MIN_RANGE);
        if (CFire* pMarker = CreateSectorMarker(nType))
        {
            pMarker->AttachTo(this);
            pMarker->m_nTag = int32_t(nCode);
        }
        return;
    }
    if (m_dwEntityFlags & efHIDDEN)
        return;
    // A restarted event leaves one set: the effects of its last start let go and die out.
    for (int i = 0; i < m_aChildren.GetSize();)
    {
        CFire* pFire = AsFire(m_aChildren[i]);
        if (pFire == nullptr || pFire->m_nTag != int32_t(nCode))
        {
            ++i;
            continue;
        }
        // Detaching can give up the last reference to the fire, so one is held until Stop has run.
        pFire->AddRef();
        pFire->Detach();
        pFire->Stop();
        pFire->Release();
        // The fire left the list: the same place holds the next child.
    }
    const SUnitDescription* pDescription = GetDescription();
    CFireManager* pManager = FireManager();
    if (pDescription == nullptr || pManager == nullptr)
        return;
    CThingRegistry* pRegistry = g_GameTables.m_pThingRegistry;
    for (const SAnimationEvent& event : pDescription->m_Model.m_aEvents)
    {
        // Only entries with event id 0 start an effect here, and one code may have several of
        // them.
        if (event.m_nAnimationId != nCode || event.m_nEventId != 0)
            continue;
        // A fire gets an id of its own only if the unit has one; the effects of a unit with id 0
        // stay without.
        const uint32_t dwId = m_dwId != 0 && pRegistry != nullptr ? pRegistry->NewId() : 0;
        CFire* pFire =
            pManager->CreateFireOnThing(event.m_nEffectIndex, dwId, this, event.m_nBoneId, pTarget,
                                        pTargetPoint, nullptr, GetMissileValue(), 0.0f, -1.0f, 0, 0, nullptr);
        if (pFire != nullptr)
        {
            pFire->m_nTag = int32_t(nCode);
            pFire->m_nTag2 = nTagValue;
        }
    }
}

// Unlike StartEventEffects, this leaves earlier fires of the same animation running. The second
// tag holds the event's index, so one event's fire can be stopped while others of that animation
// go on.
void CEntity::CreateEventFire(int nEffectIndex, int nBoneId, uint32_t nAnimationId, int nEventIndex)
{
    CFireManager* pManager = FireManager();
    if (pManager == nullptr)
        return;
    CFire* pFire = pManager->CreateFireOnThing(nEffectIndex, 0, this, nBoneId, nullptr, nullptr, nullptr,
                                               GetMissileValue(), 0.0f, -1.0f, 0, 0, nullptr);
    if (pFire != nullptr)
    {
        pFire->m_nTag = int32_t(nAnimationId);
        pFire->m_nTag2 = nEventIndex;
    }
}

// A second tag of -1 matches every fire with the first tag. The fires are only told to stop;
// nothing is detached or deleted here.
void CEntity::StopAttachedFire(uint32_t nTag, int nTag2)
{
    for (int i = 0; i < m_aChildren.GetSize(); ++i)
        if (CFire* pFire = AsFire(m_aChildren[i]);
            pFire != nullptr && pFire->m_nTag == int32_t(nTag) && (nTag2 == -1 || pFire->m_nTag2 == nTag2))
            pFire->Stop();
}

bool CEntity::HasAttachedFires() const
{
    return GetFireChildCount() > 0;
}

// Stops every attached fire and, if asked, deletes it too. Without bDelete the fires may remain
// children until they have died out.
void CEntity::RemoveAttachedFires(bool bDelete)
{
    for (int i = 0; i < m_aChildren.GetSize();)
    {
        CFire* pFire = AsFire(m_aChildren[i]);
        if (pFire == nullptr)
        {
            ++i;
            continue;
        }
        pFire->Stop();
        if (bDelete && !pFire->IsRemoved())
            pFire->Delete();
        // A deleted fire leaves the list, and the same place holds the next child.
        if (i < m_aChildren.GetSize() && m_aChildren[i] == pFire)
            ++i;
    }
}

// Keeps the sector markers of a unit that has an AI and cannot move in line with its place and
// heading. Only position and direction are renewed; the ranges stay as they were when the markers
// were made.
void CEntity::UpdateFireSectorMarkers()
{
    if (!HasAI() || CanMove())
        return;
    float afSector[4] = {};
    bool bSector = false;
    for (int i = 0; i < m_aChildren.GetSize(); ++i)
    {
        CFire* pFire = AsFire(m_aChildren[i]);
        if (pFire == nullptr || pFire->m_nTag < int32_t(EVENT_FIRE_SECTOR_MIN_RANGE) ||
            pFire->m_nTag > int32_t(EVENT_FIRE_SECTOR_SECOND_ANGLE))
            continue;
        const int nKind = pFire->m_nTag - int32_t(EVENT_FIRE_SECTOR_MIN_RANGE);
        if (nKind == smFIRST_ANGLE || nKind == smSECOND_ANGLE)
        {
            // The sector is fetched once, at the first angle marker, and not at all if there are
            // only range markers.
            if (!bSector)
                GetFireSector(afSector);
            bSector = true;
            pFire->SetUpVector(GetSectorDirection(afSector[nKind]));
        }
        pFire->SetPosition(m_vOrigin);
    }
}

// The flag in m_dwEntityFlags records which state is being shown, so it is set even when the model
// has no such animation and no effect could start. Otherwise every update would try again.
void CEntity::UpdateStateAnimation(uint32_t nAnimation, uint32_t dwFlag, bool bActive)
{
    // Every update asks; only a change of state touches the model.
    if (bActive == ((m_dwEntityFlags & dwFlag) != 0))
        return;
    CModel* pModel = GetCurrentModel();
    const bool bHasAnimation = pModel != nullptr && pModel->HasAnimation(nAnimation);
    if (bActive && !(m_dwEntityFlags & dwFlag))
    {
        // A model with the animation loops it; one without it gets the effects listed under the
        // same number directly.
        if (bHasAnimation)
        {
            pModel->PlayAnimation(nAnimation, 0.0f, 1.0f, CModel::pfLOOP);
            pModel->SetAnimationWeight(nAnimation, 1.0f);
        }
        else
            StartEventEffects(nAnimation, -1, nullptr, nullptr);
        m_dwEntityFlags |= dwFlag;
    }
    else if (!bActive && (m_dwEntityFlags & dwFlag))
    {
        if (bHasAnimation)
            pModel->StopAnimation(nAnimation, CModel::smNOW);
        // Runs in both cases, because fires tagged with this animation may have come from
        // StartEventEffects or from CreateEventFire.
        StopAttachedFire(nAnimation, -1);
        m_dwEntityFlags &= ~dwFlag;
    }
}

// Working and upgrading have separate flags, so both can be shown at the same time and each ends
// on its own.
void CEntity::UpdateStateAnimations()
{
    UpdateStateAnimation(ANIMATION_OPERATION, efWORKING, IsWorking());
    UpdateStateAnimation(ANIMATION_UPGRADE, efUPGRADING, IsUpgrading());
}

// The old speech is cut first so that two never overlap; it ends even if the new one cannot be
// created.
CFire* CEntity::PlaySpeech(const char* pszFile)
{
    StopSpeech();
    CFireManager* pManager = FireManager();
    return pManager != nullptr ? pManager->CreateSpeechFire(this, pszFile) : nullptr;
}

// A speech is told from other effects by its non-empty name alone, so any named fire attached to
// the unit would be taken for one.
CFire* CEntity::FindSpeech() const
{
    for (int i = 0; i < m_aChildren.GetSize(); ++i)
        if (CFire* pFire = AsFire(m_aChildren[i]); pFire != nullptr && pFire->m_strName.GetLength() > 0)
            return pFire;
    return nullptr;
}

void CEntity::StopSpeech()
{
    CFire* pSpeech = FindSpeech();
    if (pSpeech == nullptr)
        return;
    // Stopping or deleting may drop the last reference, and the fire is still asked whether it is
    // removed in between; the extra reference keeps it valid until the end.
    pSpeech->AddRef();
    pSpeech->Stop();
    if (!pSpeech->IsRemoved())
        pSpeech->Delete();
    pSpeech->Release();
}

bool CEntity::IsSpeaking() const
{
    return FindSpeech() != nullptr;
}

namespace
{
// The model's flat colour switched on in pColour, or off (null; the colour stays), here and on
// every entity attached below, depth first.
void SetHighlightTree(CEntity& entity, const CVector3* pColour)
{
    if (CModel* pModel = entity.GetCurrentModel())
    {
        if (pColour != nullptr)
            pModel->m_vFlatColor = *pColour;
        pModel->m_bFlatColor = pColour != nullptr ? 1 : 0;
    }
    for (int i = 0; i < entity.m_aChildren.GetSize(); ++i)
    {
        // The walk continues through entity children only, so an entity hanging below a child of
        // another class is not reached.
        CAgent* pChild = entity.m_aChildren[i];
        if (pChild != nullptr && pChild->HasClassBits(cbENTITY))
            SetHighlightTree(static_cast<CEntity&>(*pChild), pColour);
    }
}
} // namespace

// Affects the entities attached at the moment of the call; one attached later keeps its own look
// until the next call.
void CEntity::SetHighlightColour(float fRed, float fGreen, float fBlue)
{
    const CVector3 vColour(fRed, fGreen, fBlue);
    SetHighlightTree(*this, &vColour);
}

// Switches the flat colour off on the whole tree, including on an attached unit that was
// highlighted by a call of its own.
void CEntity::ClearHighlight()
{
    SetHighlightTree(*this, nullptr);
}
