/*
 * Reads, writes and completes the settings of a ground change: a few values for the whole effect
 * and a list of actions. The order of the keys matters, because an Action key opens a new entry
 * and the action keys after it go to the newest one. Save keeps that layout by writing Action
 * ahead of each entry's values. Prepare fills in missing maximum scales, so it needs the values
 * loaded first.
 */
#include "effects/CTerramorphFXSetting.h"

#include "core/CParamFile.h"

#include <cmath>

CTerramorphFXSetting::CTerramorphFXSetting()
{
    SetDefaults();
}

CTerramorphFXSetting::~CTerramorphFXSetting() {}

void CTerramorphFXSetting::SetDefaults()
{
    CFireComponentSetting::SetDefaults();
    // A negative radius selects levelling to one common height; from 0 up the ground is blurred
    // instead.
    m_fBlurRadius = -1.0f;
    m_bPlaceUnderAuthor = false;
    m_bRandomDirection = true;
}

void CTerramorphFXSetting::Load(const CParamFile& file)
{
    CFireComponentSetting::Load(file);
    file.GetFloat("BlurRadius", m_fBlurRadius);
    file.GetBool("PlaceUnderAuthor", m_bPlaceUnderAuthor);
    file.GetBool("RandomDirection", m_bRandomDirection);
    if (file.IsKey("Action"))
    {
        if (m_aActions.GetSize() < MAX_ACTIONS)
            m_aActions.Add(new STerramorphAction);
        return;
    }
    // Action keys ahead of the first Action have no entry to go to and are ignored.
    if (m_aActions.GetSize() == 0)
        return;
    STerramorphAction& action = *m_aActions[m_aActions.GetSize() - 1];
    file.GetString("Heightmap", action.m_strHeightmap);
    file.GetString("Colormap", action.m_strColormap);
    file.GetFloat("Wait", action.m_fWait);
    file.GetFloat("Duration", action.m_fDuration);
    file.GetFloat("UndoWait", action.m_fUndoWait);
    file.GetFloat("UndoDuration", action.m_fUndoDuration);
    file.GetVector2("Shift", action.m_fShiftX, action.m_fShiftY);
    file.GetFloat("Turn", action.m_fTurn);
    file.GetFloat("XYScale", action.m_fXYScale);
    file.GetFloat("XYScaleMAX", action.m_fXYScaleMax);
    file.GetFloat("ZScale", action.m_fZScale);
    file.GetFloat("GroundZero", action.m_fGroundZero);
    file.GetBool("SkipLightmaps", action.m_bSkipLightmaps);
}

bool CTerramorphFXSetting::Save(CParamFile& file) const
{
    bool bDone = CFireComponentSetting::Save(file) && file.WriteFloat("BlurRadius", m_fBlurRadius) &&
                 file.WriteBool("PlaceUnderAuthor", m_bPlaceUnderAuthor) &&
                 file.WriteBool("RandomDirection", m_bRandomDirection);
    for (const STerramorphAction* pAction : m_aActions)
    {
        const STerramorphAction& a = *pAction;
        // After a failed write bDone stays false, and the short-circuit skips the remaining
        // writes.
        bDone = bDone && file.WriteLine("Action");
        if (!a.m_strHeightmap.IsEmpty())
            bDone = bDone && file.WriteString("Heightmap", a.m_strHeightmap);
        if (!a.m_strColormap.IsEmpty())
            bDone = bDone && file.WriteString("Colormap", a.m_strColormap);
        bDone = bDone && file.WriteFloat("Wait", a.m_fWait) && file.WriteFloat("Duration", a.m_fDuration) &&
                file.WriteFloat("UndoWait", a.m_fUndoWait) &&
                file.WriteFloat("UndoDuration", a.m_fUndoDuration) &&
                file.WriteVector2("Shift", a.m_fShiftX, a.m_fShiftY) && file.WriteFloat("Turn", a.m_fTurn) &&
                file.WriteFloat("XYScale", a.m_fXYScale);
        // A maximum equal to the scale, as Prepare leaves it when none was given, stays out of the
        // file.
        if (!(std::fabs(a.m_fXYScaleMax - a.m_fXYScale) < 0.0001f))
            bDone = bDone && file.WriteFloat("XYScaleMAX", a.m_fXYScaleMax);
        bDone = bDone && file.WriteFloat("ZScale", a.m_fZScale) &&
                file.WriteFloat("GroundZero", a.m_fGroundZero) &&
                file.WriteBool("SkipLightmaps", a.m_bSkipLightmaps);
    }
    return bDone;
}

void CTerramorphFXSetting::Prepare(const char* pFileName)
{
    // A scale of 2 with a maximum of -1 becomes 2 and 2, so the strength no longer changes the
    // size; left alone, full strength would give -1. The negated test also catches NaN. Where both
    // are negative nothing changes, and the effect uses the grid scale.
    for (STerramorphAction* pAction : m_aActions)
        if (!(pAction->m_fXYScaleMax >= 0.0f) && pAction->m_fXYScale >= 0.0f)
            pAction->m_fXYScaleMax = pAction->m_fXYScale;
    CFireComponentSetting::Prepare(pFileName);
}
