// The unit AI's debug overlay: its senses as shapes on the ground, its path, and a column of text
// beside the unit naming its behaviour and state. Drawing only: it draws no random number and
// changes nothing the simulation reads.

#include "unitai/CAICinematic.h"

#include "landscape/CLandscape.h"
#include "players/CAIGeneral.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "unitai/CAITurret.h"
#include "units/AIDebugSwitches.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"
#include "units/UnitGenerals.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <cmath>
#include <cstdio>

namespace
{
// The colours are alpha, red, green, blue: opaque red for hearing, yellow for sight, green for
// text.
constexpr uint32_t HEARING_COLOUR = 0xFFFF0000;
constexpr uint32_t VIEW_COLOUR = 0xFFFFFF00;
constexpr uint32_t TEXT_COLOUR = 0xFF00FF00;
constexpr int LINE_STEP = 10;
constexpr float RADIANS_PER_DEGREE = 0.017453292f;
// Metres a second to kilometres an hour.
constexpr float KILOMETRES_AN_HOUR = 3.6f;
// cnNONDEFINE: the chief kind of a unit no chief holds.
constexpr int NO_CHIEF = 5;

// Codes whose overlay shows no behaviour line of its own.
bool HasBehaviourLine(int nCode)
{
    // A code missing from this list falls to the default and gets its line, so a new behaviour
    // shows up without a change here.
    switch (nCode)
    {
    case tubLANDINGSHIP_PASSENGER:
    case tubTRACK_ENTITY:
    case tubPLAY_ANIMATION_ENTITY:
    case tubPLAY_ANIMATION_POINT:
    case tubEXPLODE_ENTITY:
    case tubEXPLODE_POINT:
    case tubIN_BERTH:
    case tubEJECT_TROOPS:
    case tubUNLOAD_ON_WALL:
    case tubOUT_BERTH:
    case tubDISEMBARK:
    case tubLADDER_ON_WALL:
        return false;
    default:
        return true;
    }
}

// The chief kind is the index, so the names must keep the order of the codes. Values outside 0 to
// 5, such as -1 or 7, read as cnNONDEFINE.
const char* GetChiefName(int nChief)
{
    static const char* const s_apNames[] = {"cnLUMBERCHIEF", "cnSTONECHIEF",  "cnIRONCHIEF",
                                            "cnBUILDCHIEF",  "cnDEFENDCHIEF", "cnNONDEFINE"};
    return nChief >= 0 && nChief <= NO_CHIEF ? s_apNames[nChief] : s_apNames[NO_CHIEF];
}

// The step itself is the index: the names must follow the enum's order, with mshAPPROACH at 0.
const char* GetHouseStepName(int nStep)
{
    static const char* const s_apNames[] = {"mshAPPROACH", "mshIN_HOUSE", "mshWAIT", "mshLEAVE"};
    return nStep >= mshAPPROACH && nStep <= mshLEAVE ? s_apNames[nStep] : "?";
}

// Text beyond 159 characters is cut off, not overrun. The arguments go straight to snprintf, so
// they must match the format and be plain values or C strings, not std::string.
template <class... TArgs>
std::string Format(const char* pszFormat, TArgs... args)
{
    char szLine[160];
    std::snprintf(szLine, sizeof(szLine), pszFormat, args...);
    return szLine;
}

// Writes the text lines down the column, one LINE_STEP below the other.
class CTextColumn
{
public:
    CTextColumn(D3DWrapper& wrapper, int nX, int nY) : m_Wrapper(wrapper), m_nX(nX), m_nY(nY) {}
    // Moves the column down after drawing, so GetY gives the next free line, where DrawDebugInfo
    // goes on with the unit's own text.
    void Line(const char* pszText)
    {
        m_Wrapper.DrawDebugText(m_nX, m_nY, TEXT_COLOUR, pszText, true);
        m_nY += LINE_STEP;
    }
    int GetX() const { return m_nX; }
    int GetY() const { return m_nY; }

private:
    D3DWrapper& m_Wrapper;
    int m_nX;
    int m_nY;
};

// The map is taken as a square, so a side of 1000 gives about 1414. Without a world or landscape
// it is 0.
float GetMapDiagonal()
{
    const CWorld* pWorld = g_pWorld;
    if (pWorld == nullptr || pWorld->m_pLandscape == nullptr)
        return 0.0f;
    return pWorld->m_pLandscape->GetMapSize() * std::sqrt(2.0f);
}
} // namespace

// A unit inside a host gets no overlay. DrawDebugInfo also relies on the owner check here before
// it uses m_pOwner.
bool CAICinematic::HasDebugOverlay() const
{
    return m_pOwner != nullptr && !Behaviours::IsInHost(m_tubBehaviour);
}

// Builds the text without drawing it; DrawDebugInfo puts the lines on the screen in this order.
// Without an owner the list is empty.
std::vector<std::string> CAICinematic::MakeDebugLines() const
{
    std::vector<std::string> aLines;
    if (m_pOwner == nullptr)
        return aLines;
    if (HasBehaviourLine(m_tubBehaviour))
        aLines.push_back(Format("m_tubBehaviour == %s", Behaviours::GetName(m_tubBehaviour)));
    if (m_tubBehaviour == tubHARVEST)
        aLines.emplace_back(m_HarvestPhase == hpACCUMULATION ? "m_HarvestPhase == hpACCUMULATION"
                                                             : "m_HarvestPhase == hpHARVEST");
    // The house step is shown just for harvesting and lab visits, the harvest phase above for
    // harvesting alone.
    if (m_tubBehaviour == tubHARVEST || Behaviours::IsLabVisit(m_tubBehaviour))
        aLines.push_back(Format("m_MovingStateInHouse == %s", GetHouseStepName(m_MovingStateInHouse)));
    if (m_bDisableGeneral != 0)
        aLines.emplace_back("m_bDisableGeneral == true");
    if (m_bCalm != 0)
        aLines.emplace_back("m_bCalm == true");
    // A client has no generals; neither have neutral things.
    if (!CEntity::IsNetClient())
        if (const CAIGeneral* pGeneral = UnitGenerals::GetGeneral(m_pOwner->m_nOwner))
            aLines.push_back(Format("CommanderName == %s", GetChiefName(pGeneral->GetUnitChief(m_pOwner))));
    aLines.push_back(Format("m_aBehaviorPhase.GetSize() = %d", m_aBehaviorPhase.GetSize()));
    // A top speed of 10 metres a second reads as 36.00.
    aLines.push_back(Format("Max speed = %.2f", static_cast<double>(GetMaxSpeed() * KILOMETRES_AN_HOUR)));
    return aLines;
}

// The three switches work apart from each other: senses, path with turret lines, and text. The
// text comes last because its early returns end the method.
void CAICinematic::DrawDebugInfo()
{
    D3DWrapper* pWrapper = g_pD3DWrapper;
    if (pWrapper == nullptr || !pWrapper->IsDrawDebugOn() || !HasDebugOverlay())
        return;

    if (AIDebugSwitches::DrawVision())
    {
        pWrapper->DrawDebugCircle(m_vEyePosition, m_Values.m_fAudibilityRange, HEARING_COLOUR);
        // Row 0 of the orientation is the forward axis, as UpdateFlight builds it, so its x and y
        // give the heading in radians. The visible angle is held in degrees and is converted to
        // match.
        const CVector3 vAhead = m_pOwner->m_mOrientation.GetRow(0);
        pWrapper->DrawDebugSector(m_vEyePosition, m_Values.m_fVisibleRange, std::atan2(vAhead.y, vAhead.x),
                                  m_Values.m_fVisibleAngle * RADIANS_PER_DEGREE, VIEW_COLOUR);
    }

    if (AIDebugSwitches::DrawAIInfo())
    {
        // The path and the turret lines are drawn between this call and EndDebugDraw; keep new
        // lines of this kind inside the pair.
        pWrapper->BeginDebugDraw();
        m_Unit.DrawDebugPath();
        for (const CAITurret* pTurret : m_aTurrets)
            pTurret->DrawDebugLine();
        pWrapper->EndDebugDraw();
    }

    if (!AIDebugSwitches::DrawAIBehavior())
        return;
    const CVector3 vScreen = pWrapper->ProjectToScreen(m_pOwner->m_vOrigin);
    if (vScreen.z < 0.0f)
        return; // behind the camera
    // The column starts at the unit's origin on the screen, cut to whole coordinates.
    CTextColumn text(*pWrapper, static_cast<int>(vScreen.x), static_cast<int>(vScreen.y));
    for (const std::string& strLine : MakeDebugLines())
        text.Line(strLine.c_str());
    // The unit's text starts at the first free line of the column; the height it returns is where
    // the text below it goes on.
    int nBelow = static_cast<int>(
        m_Unit.DrawDebugInfo(static_cast<float>(text.GetX()), static_cast<float>(text.GetY())));
    for (const CAITurret* pTurret : m_aTurrets)
        pTurret->DrawDebugInfo(text.GetX(), nBelow);
    // Both values come from the server: SetAddInfoForClientAI stores nothing unless this is a
    // client, so a host would have nothing of use to show.
    if (CEntity::IsNetClient())
    {
        CTextColumn client(*pWrapper, text.GetX(), nBelow);
        client.Line(Format("m_ServerWalkTo.m_ServerUnitState: %d ", m_ServerWalkTo.GetUnitState()).c_str());
        // The distance is sent as a share of the map's diagonal (MakeAddInfoForClientAI), so the
        // diagonal is needed to turn it back into a length. A share of one half on a diagonal of
        // 1414 is about 707.
        client.Line(Format("m_AddInfoForClientAI.m_fDistToPoint: %.2f ",
                           static_cast<double>(m_AddInfoForClientAI.GetDistToPoint(GetMapDiagonal())))
                        .c_str());
    }
}
