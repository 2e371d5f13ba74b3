// What the cursor shows about the unit under it: a box around it and four lines of text beside the
// pointer, drawn with the renderer's debug drawing (so only while debug drawing is on).

#include "control/CAIInputManager.h"
#include "control/CCursor.h"
#include "control/CommandInputActions.h"
#include "core/AppHost.h"
#include "core/CStr.h"
#include "render/CModel.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "units/CEntity.h"
#include "units/SUnitDescription.h"
#include "units/UnitLife.h"

namespace
{
// Also used for the debug circle that Render draws on the ground.
constexpr uint32_t HOVER_BOX_COLOUR = 0xffff00ff;
constexpr uint32_t HOVER_TEXT_COLOUR = 0xffffffff;

// The default also catches kinds other than the three named, so a caller gets a printable name for
// any value.
const char* GetResourceName(int nKind)
{
    switch (nKind)
    {
    case rtWOOD:
        return "Wood";
    case rtSTONE:
        return "Stone";
    case rtIRON:
        return "Iron";
    default:
        return "No resource";
    }
}
} // namespace

void CCursor::Render()
{
    // The live lasso is evaluated and its frame drawn at the cursor every frame.
    if (CAIInputManager* pInput = GetCommandInput())
        pInput->OnSelectReleased(SPoint2D{float(int(m_fX)), float(int(m_fY))}, true);
    // Turning DrawCursor off also drops the hover box, its text and the debug circle, since they
    // come after this return. The lasso above is handled either way.
    if (!m_bDrawCursor)
        return;
    // The device shows its cursor itself (UpdatePosition keeps it in place).
    if (IsSpriteCursorDrawn())
        DrawSpriteCursor();
    // The rest is debug drawing in the world, which needs the renderer and a running game.
    D3DWrapper* pWrapper = g_pD3DWrapper;
    if (pWrapper == nullptr || GetRunningStateKind() != askGAME)
        return;
    if (pWrapper->IsDrawDebugOn())
    {
        CThing* pThing = nullptr;
        // A hit on the ground succeeds with a null thing, so both tests are needed. Things that
        // are not entities are then left out by AsEntity.
        if (Pick(nullptr, nullptr, &pThing, false, true, nullptr) && pThing != nullptr)
            if (CEntity* pEntity = UnitLife::AsEntity(pThing))
                DrawHoverInfo(*pWrapper, *pEntity);
    }
    // A negative radius typed in the console is written back as 0, which means no circle and
    // spares the pick below.
    if (m_fDebugCircle < 0.0f)
        m_fDebugCircle = 0.0f;
    CVector3 vPoint;
    // Picks the ground alone, so the circle's centre lies on the terrain even when a unit is under
    // the pointer.
    if (m_fDebugCircle != 0.0f && Pick(&vPoint, nullptr, nullptr, false, false, nullptr))
        pWrapper->DrawDebugCircle(vPoint, m_fDebugCircle, HOVER_BOX_COLOUR);
}

void CCursor::DrawHoverInfo(D3DWrapper& wrapper, CEntity& entity) const
{
    wrapper.DrawDebugOrientedBoxRecord(entity.m_vPosition, entity.m_mOrientation, entity.m_vExtents,
                                       HOVER_BOX_COLOUR);
    const int nX = int(m_fX) + 10;
    const int nY = int(m_fY);
    // The lines end above the pointer's height, 18 pixels apart: with nY = 300 they are drawn at
    // 228, 246, 264 and 282. An empty line still keeps its place.
    for (int nLine = 0; nLine < HOVER_LINES; ++nLine)
    {
        const CStr strLine = FormatHoverLine(entity, nLine);
        wrapper.DrawDebugText(nX, nY - 72 + 18 * nLine, HOVER_TEXT_COLOUR, strLine.GetString());
    }
}

// Builds one line from the entity's present state. Missing data leaves a line or a part of it
// empty, so the caller needs no checks of its own.
CStr CCursor::FormatHoverLine(CEntity& entity, int nLine)
{
    CStr strLine;
    const SUnitDescription* pDescription = entity.GetDescription();
    switch (nLine)
    {
    case 0:
        strLine = pDescription != nullptr ? pDescription->m_strType.GetString() : "";
        break;
    case 1:
        if (CModel* pModel = entity.GetCurrentModel())
            pModel->FormatDebugInfo(strLine);
        break;
    case 2:
    {
        CStr strResource, strBricks;
        // Both optional parts stay empty strings unless the description calls for them, so the
        // format below can append them unconditionally.
        if (pDescription != nullptr && pDescription->m_nResourcesIssue != rtNONE)
            strResource.Format(", %s: %i", GetResourceName(pDescription->m_nResourcesIssue),
                               int(entity.m_wResourceQuantity));
        // Adding 0.5 before truncating rounds to the nearest whole brick: 12.6 becomes 13.1 and
        // shows as 13.
        if (pDescription != nullptr && pDescription->m_fBricksToBuild > 0.01f)
            strBricks.Format("  B:%i/%i", UnitLife::TruncateToInt(entity.m_fBricksBuilt + 0.5f),
                             UnitLife::TruncateToInt(pDescription->m_fBricksToBuild + 0.5f));
        // A full line reads, for example, "Id:57 Team 2 (your), Wood: 30  B:13/40".
        strLine.Format("Id:%d Team %i%s%s%s", int(entity.m_dwId), entity.m_nOwner,
                       entity.m_nOwner == UnitLife::GetLocalPlayer() ? " (your)" : "",
                       strResource.GetString(), strBricks.GetString());
        break;
    }
    default:
    {
        CStr strLevel;
        // The level part is made first because both forms below end with it; without AI it stays
        // empty.
        if (entity.HasAI())
            strLevel.Format(" L:%i (E:%i)", entity.GetLevel(),
                            UnitLife::TruncateToInt(entity.GetExperience()));
        // Hit points are rounded up, so a unit with 0.2 left shows 1 rather than 0, while exactly
        // 50 stays 50. An entity with neither a soul nor client health has no hit points to show.
        if (entity.m_pSoul != nullptr || entity.m_pClientHealth != nullptr)
            strLine.Format("%i of %iHP%s", UnitLife::TruncateToInt(entity.GetHP() + 0.9999f),
                           UnitLife::TruncateToInt(entity.GetMaxHP() + 0.9999f), strLevel.GetString());
        else
            strLine.Format("immortal%s", strLevel.GetString());
        break;
    }
    }
    return strLine;
}
