/*
 * Runs the mouse cursor: reads where the pointer is, picks a picture that fits the game state and
 * whatever lies under it, animates that picture and hands it to the Direct3D 9 device. Update
 * drives this once a frame, and its order matters: position first, then kind, animation step,
 * integer position, device placement and attached effects. m_nKind and m_nFrame name the current
 * picture for both the device cursor and the sprite drawn in its place. Looking into the world is
 * a ray cast through the thing grid, and its answers stay in a cache, with a reference on the
 * thing hit, until the cache is cleared. Select presses go to the interface first and to the
 * command input after it. The effects hung on the cursor are counted references that can be moved
 * out, given back, saved and loaded.
 */
#include "control/CCursor.h"
#include "control/CAIInputManager.h"
#include "control/CommandInputActions.h"

#include "control/CAIInputManager.h"
#include "control/CCamera.h"
#include "control/CInput.h"
#include "control/ControlServices.h"
#include "core/AppHost.h"
#include "core/CBinaryFile.h"
#include "core/CoreServices.h"
#include "effects/CFire.h"
#include "platform/InputDevices.h"
#include "platform/PointerMode.h"
#include "platform/Window.h"
#include "platform/d3d9/D3D9.h"
#include "players/CAIRivalManager.h"
#include "render/D3DWrapper.h"
#include "render/SurfacePixels.h"
#include "things/CThing.h"
#include "things/CThingGrid.h"
#include "things/RayFilters.h"
#include "things/SavedRefs.h"
#include "things/WorldLinks.h"
#include "unitai/CAICinematic.h"
#include "units/CEntity.h"
#include "units/EntityDescription.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "units/UnitLife.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"

#include <cmath>
#include <cstring>

namespace
{
// A second press this soon and this near the first makes a double click.
constexpr uint32_t DOUBLE_CLICK_MS = 300;
constexpr float DOUBLE_CLICK_PIXELS = 3.0f;
// Added to g_AppClock.dTime, so it is in that clock's unit. It shows only for a kind with two or
// more frames; LoadKinds gives each kind one.
constexpr float FRAME_PERIOD = 0.05f;
// Within this many pixels of the back buffer's first row or column the cursor scrolls.
constexpr float EDGE = 1.0f;
// A unit this small that can change speed ends the search: the player means it, not what is behind.
constexpr float SMALL_UNIT_RADIUS = 1.0f;
// Passes 0, 1 and 2 of PickAlong when things are wanted; a cast at the landscape alone makes just
// the first.
constexpr int PICK_PASSES = 3;
// The last pass's mark on its cast. The thing grid reads no such bit today: the cast answers as it
// would without it.
constexpr uint32_t RAY_PICK_LAST_PASS = 0x20;

// The world's test of a ray against a thing's model; null without a world or host.
PFNRayHitTest ModelHitTest(CThingGrid* pGrid)
{
    IThingWorld* pWorld = pGrid->GetWorld();
    return pWorld != nullptr ? pWorld->GetModelHitTest() : nullptr;
}

// Null without a wrapper or before it has a device, so each caller tests the result first.
IDirect3DDevice9* CursorDevice()
{
    const D3DWrapper* pWrapper = g_pD3DWrapper;
    return pWrapper != nullptr ? pWrapper->m_pDevice : nullptr;
}

// Every pixel of the picture transparent.
void ClearPicture(IDirect3DSurface9* pSurface)
{
    D3DLOCKED_RECT locked = {};
    if (FAILED(pSurface->LockRect(&locked, nullptr, 0)))
        return;
    // Row by row, because the locked pitch may be wider than the picture's own four bytes per
    // pixel, and the bytes between rows are not the picture's. A zero pixel has zero alpha in
    // A8R8G8B8.
    for (int32_t y = 0; y < CCursor::PICTURE_SIZE; ++y)
        std::memset(static_cast<uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch), 0,
                    size_t(CCursor::PICTURE_SIZE) * 4);
    pSurface->UnlockRect();
}
} // namespace

// The row number is the kind, so the rows must keep the order of the ck values. The two numbers
// are the hot spot, the picture's pixel that lies on the pointer: 31, 15 for the right edge's
// arrow puts the pointer on column 31, and the picture extends to the left of it.
const CCursor::SKindFile CCursor::s_aKindFiles[KIND_COUNT] = {
    {"CursorPounce.tga", 0, 0},
    {"CursorPounce.tga", 0, 0},
    {"CursorMoveLeft.tga", 0, 15},
    {"CursorMoveRight.tga", 31, 15},
    {"CursorMoveUp.tga", 15, 0},
    {"CursorMoveDown.tga", 15, 31},
    {"CursorMoveUpLeft.tga", 0, 0},
    {"CursorMoveUpRight.tga", 31, 0},
    {"CursorMoveDownLeft.tga", 0, 31},
    {"CursorMoveDownRight.tga", 31, 31},
    {"CursorScroll.tga", 17, 12},
    {"CursorWait.tga", 15, 15},
    {"CursorAttack.tga", 0, 3},
    {"CursorRepair.tga", 4, 3},
    {"CursorEnter.tga", 14, 15},
    {"CursorPatrol.tga", 1, 5},
    {"CursorMoveNoWay.tga", 0, 0},
    {"CursorAttackNoWay.tga", 0, 3},
    {"CursorHarvestWood.tga", 4, 2},
    {"CursorHarvestStone.tga", 4, 2},
    {"CursorHarvestIron.tga", 4, 2},
    {"CursorHarvestWoodReturn.tga", 4, 2},
    {"CursorHarvestStoneReturn.tga", 4, 2},
    {"CursorHarvestIronReturn.tga", 4, 2},
    {"CursorHarvest.tga", 4, 2},
    {"CursorRotation.tga", 0, 0},
    {"CursorCure.tga", 0, 0},
    {"CursorPutExplosive.tga", 0, 0},
    {"CursorPutLadder.tga", 0, 0},
    {"CursorEjectFlying.tga", 15, 30},
    {"CursorCantEjectFlying.tga", 15, 30},
    {"CursorEjectWalking.tga", 13, 30},
    {"CursorSpell.tga", 0, 0},
    {"CursorTakeArtifact.tga", 0, 0},
    {"CursorCantEnter.tga", 14, 15},
    {"CursorOff.tga", 0, 0},
    {"CursorCantRepair.tga", 4, 3},
};

// The last press starts 10000 pixels off the screen. The last press time starts at 0, so a first
// press in the clock's first 300 ms would pass the time test; the distance keeps it from counting
// as a double click.
CCursor::CCursor()
    : m_bDrawCursor(1), m_bCastAllEffects(0), m_fEffectForce(0.0f), m_fEffectDamage(0.0f),
      m_fDebugCircle(0.0f), m_bDeviceCursor(1), m_bSpriteCursor(0), m_bRotating(0), m_fSavedValue(0.0f),
      m_fRealTime(0.0f), m_fCountdown(0.0f), m_pAttachedEffect(nullptr), m_nAttachedEffect(-1),
      m_pWindow(nullptr), m_pView(nullptr), m_pfnPointerSource(nullptr), m_fX(300.0f), m_fY(300.0f),
      m_nScreenX(300), m_nScreenY(300), m_nClientX(300), m_nClientY(300), m_bSelectDown(0), m_bOrderDown(0),
      m_bDoubleClick(0), m_nKind(ckNONE), m_nCursorEffect(-1), m_nFrame(0), m_bForward(1),
      m_dNextFrameTime(0.0), m_bFrameChanged(1), m_dwLastPressTime(0), m_nLastPressX(-10000),
      m_nLastPressY(-10000), m_pDevicePicture(nullptr)
{
}

CCursor::~CCursor()
{
    // The device keeps its own copy of the last picture: it gets a blank one, so that nothing of the
    // game's cursor stays on the screen after the cursor is gone.
    IDirect3DDevice9* pDevice = CursorDevice();
    // Must come before ReleaseDeviceResources, which gives up the texture the blank picture is
    // written into.
    if (m_pDevicePicture != nullptr && pDevice != nullptr)
    {
        IDirect3DSurface9* pSurface = nullptr;
        if (SUCCEEDED(m_pDevicePicture->GetSurfaceLevel(0, &pSurface)))
        {
            ClearPicture(pSurface);
            pDevice->SetCursorProperties(0, 0, pSurface);
            pSurface->Release();
        }
    }
    ReleaseDeviceResources();
    ClearHover();
    ReleaseKinds();
}

// Keeps both pointers without taking a reference, so they must stay valid while the cursor uses
// them. Without a view ScreenSize fails, which turns off edge scrolling pictures, clamping and
// picking.
void CCursor::Attach(const Platform::CWindow* pWindow, const D3DWrapper* pView)
{
    m_pWindow = pWindow;
    m_pView = pView;
}

// Can be run again: the old frames go first, otherwise every kind would gain a second frame and
// start to animate.
void CCursor::LoadKinds()
{
    ReleaseKinds();
    D3DWrapper* pWrapper = g_pD3DWrapper;
    const bool bCanLoad = pWrapper != nullptr && pWrapper->m_pDevice != nullptr;
    // The wait and "can't repair" pictures load right after the first ones, as the pictures are
    // read in that order on every start.
    static const int32_t s_aOrder[KIND_COUNT] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                                 13, 36, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                                                 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35};
    for (int32_t nKind : s_aOrder)
    {
        IDirect3DTexture9* pTexture = nullptr;
        if (bCanLoad)
        {
            CStr strPath("Overhead\\Cursor\\");
            strPath += s_aKindFiles[nKind].pszFile;
            pTexture = pWrapper->LoadTexture(strPath.GetString());
        }
        // A frame is added even when there is no device or the picture did not load. The null
        // texture then shows as a blank cursor, while the kind still has its hot spot and frame 0.
        AddKindFrame(nKind, pTexture, s_aKindFiles[nKind].nHotX, s_aKindFiles[nKind].nHotY);
        m_aKinds[nKind].fPeriod = FRAME_PERIOD;
        m_aKinds[nKind].bPingPong = 0;
    }
}

// Takes over the caller's reference to the texture in every case: it is kept in the frame, or
// released here when the kind is out of range. The caller must not release it afterwards.
void CCursor::AddKindFrame(int32_t nKind, IDirect3DTexture9* pTexture, int32_t nHotX, int32_t nHotY)
{
    if (nKind < 0 || nKind >= KIND_COUNT)
    {
        if (pTexture != nullptr)
            pTexture->Release();
        return;
    }
    SFrame frame;
    frame.pTexture = pTexture;
    frame.nHotX = nHotX;
    frame.nHotY = nHotY;
    m_aKinds[nKind].aFrames.push_back(frame);
}

// Empties the frame lists but leaves m_nKind and m_nFrame alone; GetCurrentFrame then finds no
// such frame and returns null until pictures are loaded again.
void CCursor::ReleaseKinds()
{
    for (SKind& kind : m_aKinds)
    {
        for (SFrame& frame : kind.aFrames)
            if (frame.pTexture != nullptr)
                frame.pTexture->Release();
        kind.aFrames.clear();
    }
}

// Leaves both outputs untouched when it returns false, so callers must test the result before
// using them.
bool CCursor::ScreenSize(float& fWidth, float& fHeight) const
{
    if (m_pView == nullptr)
        return false;
    fWidth = static_cast<float>(m_pView->m_nWidth);
    fHeight = static_cast<float>(m_pView->m_nHeight);
    return true;
}

// The first rule that fits wins: game state, waiting picture, input mode, screen edge, interface,
// and last the world, which costs a ray cast. May return ckNONE, which tells Update to leave the
// present picture as it is.
int32_t CCursor::ChooseKind()
{
    const int nState = GetRunningStateKind();
    // A script scene hides the cursor unless the button box is open, since the player then needs
    // it to choose.
    if (nState == askGAME && IsInScriptScene() &&
        !(g_pInterfaceRouter != nullptr && g_pInterfaceRouter->IsButtonBoxOpen()))
        return ckOFF;
    if (nState == askVIDEO)
        return ckOFF;
    // ShowWait sets m_bFrameChanged, so the next Update still gets the waiting picture.
    // StepAnimation then clears the flag if no new frame is due, and the update after that chooses
    // freely again.
    if (m_nKind == ckWAIT && m_bFrameChanged)
        return ckWAIT;
    if (nState != askGAME)
        return ckMENU;
    // Without an input object the cursor behaves as in normal play.
    const int nMode = g_pInput != nullptr ? g_pInput->GetMode() : CInput::imGAME;
    if (nMode == CInput::imCAMERA_CONTROL)
    {
        // Only the camera mode where the mouse turns the view shows the turning picture.
        if (g_pCamera == nullptr || g_pCamera->m_nCameraMode != 0)
            return ckPOINTER;
        // Update clears this flag just before calling here, so it holds only for frames in which
        // the view is being turned.
        m_bRotating = 1;
        return ckROTATION;
    }
    if (nMode == CInput::imMESSAGE_BOX)
        return ckPOINTER;
    if (nMode == CInput::imMENU || nMode == CInput::imVIDEO)
        return ckNONE;
    float fWidth = 0.0f, fHeight = 0.0f;
    if (ScreenSize(fWidth, fHeight))
    {
        // With a back buffer 800 wide, x up to 1 is the left edge and x from 799 on is the right
        // one. The position is not clamped yet at this point, so a pointer beyond the border
        // counts as the edge too.
        const bool bLeft = m_fX <= EDGE, bRight = m_fX >= fWidth - 1.0f;
        const bool bTop = m_fY <= EDGE, bBottom = m_fY >= fHeight - 1.0f;
        // Both side edges look at top and bottom first, so a corner gets its diagonal picture; the
        // plain top and bottom tests are reached only away from the sides.
        if (bLeft)
            return bTop ? ckEDGE_UP_LEFT : bBottom ? ckEDGE_DOWN_LEFT : ckEDGE_LEFT;
        if (bRight)
            return bTop ? ckEDGE_UP_RIGHT : bBottom ? ckEDGE_DOWN_RIGHT : ckEDGE_RIGHT;
        if (bTop)
            return ckEDGE_UP;
        if (bBottom)
            return ckEDGE_DOWN;
    }
    // Over the interface the normal pointer.
    if (g_pInterfaceRouter != nullptr && g_pInterfaceRouter->IsWindowAt(m_nClientX, m_nClientY))
        return ckPOINTER;
    return ChooseWorldKind();
}

// Finds what is under the cursor, asks the input manager which command a click there would give,
// and turns the command's number into a picture. With no input manager or nothing hit, the normal
// pointer is shown.
int32_t CCursor::ChooseWorldKind()
{
    CAIInputManager* pInput = GetWorldInputManager();
    CThing* pThing = nullptr;
    int nPart = -1;
    if (pInput == nullptr || !Pick(nullptr, nullptr, &pThing, true, true, &nPart))
        return ckPOINTER;
    // A unit that is neither operational nor attackable counts as the ground.
    CEntity* pTarget =
        pThing != nullptr && pThing->HasAnyClassBit(cbENTITY) ? static_cast<CEntity*>(pThing) : nullptr;
    if (pTarget != nullptr && (pTarget->m_dwEntityFlags & efPREVIEW) != 0)
        pTarget = nullptr;
    // The part number starts at -1; a hit that reports a part, 0 or above, is handled as ground as
    // well.
    if (nPart >= 0)
        pTarget = nullptr;
    int nResource = 0;
    // Also fills nResource, which the harvest case below uses to choose among wood, stone and
    // iron.
    const int nCommand = pInput->GetCursorCommand(nullptr, pTarget, &nResource, false);
    const bool bReachable = pInput->m_bCursorReachable != 0;
    switch (nCommand)
    {
    case 0:
        // Commands 0 and 7 share the repair pictures but test different orders, 29 here and 28
        // there.
        return pInput->CanOrderAtCursor(29) ? ckREPAIR : ckCANT_REPAIR;
    case 2:
        // A chosen spell, anything but -1, wins over reachability: its picture shows even where an
        // attack would get the no-way one.
        return pInput->m_nSpell != -1 ? ckSPELL : bReachable ? ckATTACK : ckATTACK_NO_WAY;
    case 3:
        return ckCURE;
    case 6:
        return ckPATROL;
    case 18:
        return ckPUT_EXPLOSIVE;
    case 19:
        return ckPUT_LADDER;
    case 20:
        return ckTAKE_ARTIFACT;
    case 30:
        return ckEJECT_WALKING;
    case 4:
    case 14:
    case 15:
    case 16:
    case 17:
    case 21:
    case 22:
    case 24:
    case 26:
    case 27:
    {
        // Entering: the enter picture when the unit could go in even past a waiting command.
        const int nEnter = pInput->GetCursorCommand(nullptr, pTarget, nullptr, true);
        // The same ten numbers as the case labels above. A command added to one list must be added
        // to the other, or its target would show the can't-enter picture at all times.
        const bool bEnter = nEnter == 4 || (nEnter >= 14 && nEnter <= 17) || nEnter == 21 || nEnter == 22 ||
                            nEnter == 24 || nEnter == 26 || nEnter == 27;
        return bEnter ? ckENTER : ckCANT_ENTER;
    }
    case 7:
        return pInput->CanOrderAtCursor(28) ? ckREPAIR : ckCANT_REPAIR;
    case 9:
    {
        // The source itself (it still holds some of the kind), or a store to bring it to.
        const SUnitDescription* pType = pTarget != nullptr ? DescriptionOf(*pTarget) : nullptr;
        // With wood, a target that still holds some and whose type issues wood gives the harvest
        // picture. One whose quantity is 0, or whose type issues something else, gives the return
        // picture.
        const bool bSource = pTarget != nullptr && pTarget->m_wResourceQuantity != 0 && pType != nullptr &&
                             pType->m_nResourcesIssue == nResource;
        switch (nResource)
        {
        case rtWOOD:
            return bSource ? ckHARVEST_WOOD : ckRETURN_WOOD;
        case rtSTONE:
            return bSource ? ckHARVEST_STONE : ckRETURN_STONE;
        case rtIRON:
            return bSource ? ckHARVEST_IRON : ckRETURN_IRON;
        default:
            return ckHARVEST;
        }
    }
    case 29:
        return pInput->CanOrderAtCursor(55) ? ckEJECT_FLYING : ckCANT_EJECT_FLYING;
    default:
        return bReachable ? ckPOINTER : ckNO_WAY;
    }
}

// Runs one frame of the cursor. When no source yields a position, the stored one stays, so
// movement added between frames is kept.
void CCursor::Update()
{
    // The pointer source (the input recorder's cursor, or the window's pointer) decides; without
    // one, a held mouse moves the cursor only by its motion items (the input manager) and a free
    // one puts it where the system pointer is.
    int nX = 0, nY = 0;
    bool bRead = false;
    if (m_pfnPointerSource != nullptr)
        bRead = m_pfnPointerSource(nX, nY);
    else if (m_pWindow != nullptr && !Platform::IsSystemMouseExclusive())
        bRead = m_pWindow->GetCursorPos(nX, nY);
    if (bRead)
        SetPosition(static_cast<float>(nX), static_cast<float>(nY));

    // Cleared before ChooseKind, which is the one that sets it again.
    m_bRotating = 0;
    const int32_t nKind = ChooseKind();
    if (nKind != ckNONE)
        StepAnimation(nKind);
    else
        m_bFrameChanged = 0;
    // Makes the whole-number position that PlaceDeviceCursor sends to the device, so it has to run
    // between the choice of picture and the placing.
    UpdatePosition();
    // Once a frame, after the input pass: the pass moves the cursor one axis at a time, and a pointer
    // placed between the two would be pulled back along the other.
    PlaceDeviceCursor();
    UpdateEffects();
    const CStateClock* pState = GetRunningState();
    const float fFrameTime = pState != nullptr ? static_cast<float>(pState->GetGameFrameTime()) : 0.0f;
    // Counts down in game time and stops at 0: 0.1 left and a frame of 0.15 gives 0, not -0.05.
    // With no running state the frame time is 0 and the value stands still.
    m_fCountdown = std::max(0.0f, m_fCountdown - fFrameTime);
    // The frame times the input recorder replays, not the measured ones: the sum is saved, and a
    // played-back session must save the same bytes as the recorded one.
    m_fRealTime += static_cast<float>(g_AppClock.dFrameTime);
}

// Moves the animation on by at most one frame and sends a changed picture to the device. nKind
// indexes the table unchecked, which is why Update keeps ckNONE away from here.
void CCursor::StepAnimation(int32_t nKind)
{
    const double dNow = g_AppClock.dTime;
    m_bFrameChanged = 0;
    const SKind& kind = m_aKinds[nKind];
    // A new kind shows its frame 0 at once and holds it for a full period, whatever time was left
    // for the old kind.
    if (nKind != m_nKind)
    {
        m_bFrameChanged = 1;
        m_nFrame = 0;
        m_dNextFrameTime = dNow + kind.fPeriod;
        m_nKind = nKind;
        ApplyHardwareCursor();
        return;
    }
    const int32_t nFrames = static_cast<int32_t>(kind.aFrames.size());
    // A single frame has nothing to step to. This also keeps nFrames - 2 below from going
    // negative.
    if (nFrames < 2 || dNow < m_dNextFrameTime)
        return;
    m_bFrameChanged = 1;
    if (m_bForward)
    {
        // With three frames and ping-pong the order is 0, 1, 2, 1, 0, 1: stepping to 3 turns back
        // to frame 1, and stepping to -1 turns forward to frame 1, so neither end frame is shown
        // twice in a row. Without ping-pong it is 0, 1, 2, 0.
        if (++m_nFrame >= nFrames)
        {
            m_nFrame = kind.bPingPong ? nFrames - 2 : 0;
            m_bForward = kind.bPingPong ? 0 : 1;
        }
    }
    else if (--m_nFrame < 0)
    {
        m_nFrame = kind.bPingPong ? 1 : nFrames - 1;
        m_bForward = kind.bPingPong ? 1 : 0;
    }
    // Counted from now, not from the time that was due, so a long frame does not cause a burst of
    // steps to catch up.
    m_dNextFrameTime = dNow + kind.fPeriod;
    ApplyHardwareCursor();
}

// Puts the waiting picture on the device at once, without an Update. The set m_bFrameChanged is
// what makes ChooseKind keep it the next time.
void CCursor::ShowWait()
{
    m_nKind = ckWAIT;
    m_bFrameChanged = 1;
    m_nFrame = 0;
    m_dNextFrameTime = g_AppClock.dTime + m_aKinds[ckWAIT].fPeriod;
    ApplyHardwareCursor();
}

// Brings the position onto the screen and derives the integer coordinates from it. On a screen 800
// wide, x = 805 becomes 799.
void CCursor::UpdatePosition()
{
    float fWidth = 0.0f, fHeight = 0.0f;
    if (ScreenSize(fWidth, fHeight) && fWidth >= 1.0f && fHeight >= 1.0f)
    {
        m_fX = std::clamp(m_fX, 0.0f, fWidth - 1.0f);
        m_fY = std::clamp(m_fY, 0.0f, fHeight - 1.0f);
    }
    // A NaN passes through std::clamp unchanged, so it is caught here. One bad coordinate resets
    // both.
    if (!std::isfinite(m_fX) || !std::isfinite(m_fY))
        m_fX = m_fY = 0.0f;
    // Positions from outside are clamped above; without a view they are only kept in the int range.
    m_nClientX = m_nScreenX = static_cast<int32_t>(std::clamp(m_fX, -1.0e9f, 1.0e9f));
    m_nClientY = m_nScreenY = static_cast<int32_t>(std::clamp(m_fY, -1.0e9f, 1.0e9f));
}

// While the pointer is relative the device cursor is hidden and IsSpriteCursorDrawn takes over.
// With m_bDrawCursor and m_bDeviceCursor set and m_bSpriteCursor clear, exactly one of the two
// methods is true; change them together.
bool CCursor::IsDeviceCursorShown() const
{
    return m_bDrawCursor && m_bDeviceCursor && !Platform::IsPointerRelative();
}

bool CCursor::IsSpriteCursorDrawn() const
{
    return m_bDrawCursor && (m_bSpriteCursor || (m_bDeviceCursor && Platform::IsPointerRelative()));
}

void CCursor::PlaceDeviceCursor()
{
    IDirect3DDevice9* pDevice = CursorDevice();
    if (pDevice == nullptr)
        return;
    // Asked every time: the window system may have hidden the pointer in between (it does when the
    // pointer enters the window).
    const bool bShow = IsDeviceCursorShown();
    pDevice->ShowCursor(bShow);
    if (bShow)
        pDevice->SetCursorPosition(m_nClientX, m_nClientY, D3DCURSOR_IMMEDIATE_UPDATE);
}

// Makes the one texture that each cursor frame is copied into. Does nothing when it already
// exists, so repeated calls neither leak a texture nor count it twice.
void CCursor::CreateCursorPicture()
{
    IDirect3DDevice9* pDevice = CursorDevice();
    if (m_pDevicePicture != nullptr || pDevice == nullptr)
        return;
    // A managed texture can be locked, which ClearPicture needs, and it outlives a device reset.
    if (FAILED(pDevice->CreateTexture(PICTURE_SIZE, PICTURE_SIZE, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                      &m_pDevicePicture)))
    {
        m_pDevicePicture = nullptr;
        return;
    }
    // Pairs with the decrement in ReleaseDeviceResources. The wrapper is known to exist here, as
    // the device came from it.
    ++g_pD3DWrapper->m_nDeviceBuffers;
}

// Harmless to repeat, since the pointer is cleared after the release. The wrapper may already be
// gone, as when the cursor is destroyed late; then there is no count to lower.
void CCursor::ReleaseDeviceResources()
{
    if (m_pDevicePicture == nullptr)
        return;
    m_pDevicePicture->Release();
    m_pDevicePicture = nullptr;
    if (D3DWrapper* pWrapper = g_pD3DWrapper)
        --pWrapper->m_nDeviceBuffers;
}

void CCursor::CreateDeviceResources()
{
    // Has to come first: ApplyHardwareCursor returns without doing anything while there is no
    // texture to copy into.
    CreateCursorPicture();
    // A reset takes the device's picture away.
    ApplyHardwareCursor();
}

// Copies the current frame into the cursor texture and hands it to the device with its hot spot.
// The device keeps its own copy, so this must run after each change of kind or frame, or the old
// picture stays.
void CCursor::ApplyHardwareCursor()
{
    IDirect3DDevice9* pDevice = CursorDevice();
    const SFrame* pFrame = GetCurrentFrame();
    if (!m_bDeviceCursor || pDevice == nullptr || pFrame == nullptr || m_pDevicePicture == nullptr)
        return;
    IDirect3DSurface9* pTarget = nullptr;
    if (FAILED(m_pDevicePicture->GetSurfaceLevel(0, &pTarget)))
        return;
    // Starts as a failure so that a frame without a texture takes the same path as a failed copy
    // and ends up blank.
    HRESULT hr = E_FAIL;
    IDirect3DSurface9* pSource = nullptr;
    if (pFrame->pTexture != nullptr && SUCCEEDED(pFrame->pTexture->GetSurfaceLevel(0, &pSource)))
    {
        hr = LoadSurfaceFromSurface(pTarget, pSource);
        pSource->Release();
    }
    // A picture that could not be read shows nothing, as the drawn picture does, rather than the
    // last kind's.
    if (FAILED(hr))
        ClearPicture(pTarget);
    // AddKindFrame accepts any hot spot. A negative one would turn into a huge unsigned number
    // here, so it is held inside the picture.
    pDevice->SetCursorProperties(uint32_t(std::clamp(pFrame->nHotX, 0, PICTURE_SIZE - 1)),
                                 uint32_t(std::clamp(pFrame->nHotY, 0, PICTURE_SIZE - 1)), pTarget);
    pTarget->Release();
}

// Stores the position as given, without clamping. Pick uses it straight away, while the integer
// coordinates follow at the next UpdatePosition.
void CCursor::SetPosition(float fX, float fY)
{
    m_fX = fX;
    m_fY = fY;
}

// False without a view. The last column counts as on the screen but nothing past it: at width 800,
// x = 799 is inside and 799.5 is not.
bool CCursor::IsOnScreen() const
{
    float fWidth = 0.0f, fHeight = 0.0f;
    return ScreenSize(fWidth, fHeight) && m_fX >= 0.0f && m_fY >= 0.0f && m_fX <= fWidth - 1.0f &&
           m_fY <= fHeight - 1.0f;
}

// Null when the kind or the frame is out of range. The pointer leads into the kind's vector, so it
// must not be kept across AddKindFrame or ReleaseKinds.
const CCursor::SFrame* CCursor::GetCurrentFrame() const
{
    if (m_nKind < 0 || m_nKind >= KIND_COUNT)
        return nullptr;
    const SKind& kind = m_aKinds[m_nKind];
    if (m_nFrame < 0 || m_nFrame >= static_cast<int32_t>(kind.aFrames.size()))
        return nullptr;
    return &kind.aFrames[static_cast<size_t>(m_nFrame)];
}

// With the cursor at 400, 300 and a hot spot of 31, 15 the corner is 369, 285. Close to the left
// or top border the result can be negative.
bool CCursor::GetPictureCorner(int32_t& nX, int32_t& nY) const
{
    const SFrame* pFrame = GetCurrentFrame();
    if (pFrame == nullptr)
        return false;
    nX = m_nClientX - pFrame->nHotX;
    nY = m_nClientY - pFrame->nHotY;
    return true;
}

// Does not look at the flags itself; whether the sprite should be drawn is the question
// IsSpriteCursorDrawn answers.
void CCursor::DrawSpriteCursor()
{
    const SFrame* pFrame = GetCurrentFrame();
    int32_t nX = 0, nY = 0;
    if (pFrame == nullptr || pFrame->pTexture == nullptr || g_pInterfaceRouter == nullptr ||
        !GetPictureCorner(nX, nY))
        return;
    g_pInterfaceRouter->DrawCursorPicture(pFrame->pTexture, nX, nY);
}

// Gives back the references PickAtScreenPoint took. Entries have no age, so this has to run
// whenever the camera or the world may have changed, or the same pixel goes on giving the old
// answer.
void CCursor::ClearPickCache()
{
    for (SPickCacheEntry& entry : m_aPickCache)
        ReleaseRef(entry.pThing);
    m_aPickCache.clear();
}

// Tells how many of an object's references belong to the cache. The same thing counts once per
// entry, so one seen from three pixels gives 3; null gives 0.
int32_t CCursor::CountPickCacheRefs(const CRefCounted* pObject) const
{
    int32_t nCount = 0;
    for (const SPickCacheEntry& entry : m_aPickCache)
        if (pObject != nullptr && static_cast<const CRefCounted*>(entry.pThing) == pObject)
            ++nCount;
    return nCount;
}

// Drops every counted reference the cursor holds: the attached effect, the fading ones and the
// things in the pick cache. The destructor, GiveSavedFields and a successful load rely on that
// before the fields go away or are overwritten.
void CCursor::ClearHover()
{
    ReleaseRef(m_pAttachedEffect);
    m_pAttachedEffect = nullptr;
    m_nAttachedEffect = -1;
    for (CFire* pFire : m_aFadingEffects)
        ReleaseRef(pFire);
    m_aFadingEffects.clear();
    ClearPickCache();
}

void CCursor::UpdateEffects()
{
    // A removed effect is let go here, so that its reference does not keep it alive and it is not
    // moved any more.
    if (m_pAttachedEffect != nullptr && m_pAttachedEffect->IsRemoved())
    {
        ReleaseRef(m_pAttachedEffect);
        m_pAttachedEffect = nullptr;
        m_nAttachedEffect = -1;
    }
    float fWidth = 0.0f, fHeight = 0.0f;
    CVector3 vPlace;
    // Turns the pixel into an offset from the middle of the view by undoing the projection's
    // scale. At width 800 with a scale of 1, x = 200 gives 2 * (400 - 200) / 800 = 0.5 and x = 400
    // gives 0. The tests keep every divisor away from zero.
    if (ScreenSize(fWidth, fHeight) && m_pView->m_mProjection.m[0][0] != 0.0f &&
        m_pView->m_mProjection.m[1][1] != 0.0f && fWidth > 0.0f && fHeight > 0.0f)
        vPlace = CVector3(2.0f * (fWidth / 2.0f - m_fX) / (fWidth * m_pView->m_mProjection.m[0][0]),
                          2.0f * (fHeight / 2.0f - m_fY) / (fHeight * m_pView->m_mProjection.m[1][1]), 0.0f);
    if (m_pAttachedEffect != nullptr)
        m_pAttachedEffect->SetPosition(vPlace);
    // Packs the surviving effects to the front in their old order: A, a removed B, and C become A,
    // C. The resize then cuts off the leftover tail, whose pointers are either released or copies.
    size_t nKept = 0;
    for (CFire* pFire : m_aFadingEffects)
    {
        if (pFire == nullptr || pFire->IsRemoved())
        {
            ReleaseRef(pFire);
            continue;
        }
        pFire->SetPosition(vPlace);
        m_aFadingEffects[nKept++] = pFire;
    }
    m_aFadingEffects.resize(nKept);
}

// Rounds down instead of towards zero, so that -0.5 becomes pixel -1 and not 0. The clamp keeps
// the conversion inside the int range.
bool CCursor::Pick(CVector3* pPoint, CVector3* pNormal, CThing** ppThing, bool bWalkToOwner, bool bThings,
                   int* pPart)
{
    return PickAtScreenPoint(static_cast<int32_t>(std::floor(std::clamp(m_fX, -1.0e9f, 1.0e9f))),
                             static_cast<int32_t>(std::floor(std::clamp(m_fY, -1.0e9f, 1.0e9f))), pPoint,
                             pNormal, ppThing, bWalkToOwner, bThings, pPart);
}

// Answers from the cache when the same pixel was asked with the same options, otherwise casts and
// stores the result, a miss included. The thing handed out is borrowed from the cache: a caller
// that needs it after ClearPickCache must take its own reference.
bool CCursor::PickAtScreenPoint(int32_t nX, int32_t nY, CVector3* pPoint, CVector3* pNormal, CThing** ppThing,
                                bool bWalkToOwner, bool bThings, int* pPart)
{
    // Part of the key, because an entry made without asking for the part has no part number to
    // give.
    const uint8_t bPartWanted = pPart != nullptr ? 1 : 0;
    const SPickCacheEntry* pFound = nullptr;
    for (const SPickCacheEntry& entry : m_aPickCache)
        if (entry.bWalkToOwner == uint8_t(bWalkToOwner) && entry.bThings == uint8_t(bThings) &&
            entry.bPartWanted == bPartWanted && entry.nPixelX == nX && entry.nPixelY == nY)
        {
            pFound = &entry;
            break;
        }
    if (pFound == nullptr)
    {
        SPickCacheEntry entry;
        entry.bWalkToOwner = bWalkToOwner ? 1 : 0;
        entry.bThings = bThings ? 1 : 0;
        entry.bPartWanted = bPartWanted;
        entry.nPixelX = nX;
        entry.nPixelY = nY;
        if (m_pView != nullptr)
        {
            // PickAlong casts from the eye to the eye plus this vector, so its length is the reach
            // of the pick.
            const CVector3 vDirection =
                m_pView->ScreenToWorldDir(static_cast<float>(nX), static_cast<float>(nY)) *
                m_pView->m_fFarPlane;
            entry.bHit = PickAlong(m_pView->m_vCameraPos, vDirection, &entry.vPoint, &entry.vNormal,
                                   &entry.pThing, bWalkToOwner, bThings, bPartWanted ? &entry.nPart : nullptr)
                             ? 1
                             : 0;
        }
        // Keeps the thing alive while the entry points to it; ClearPickCache releases it.
        AddRefTo(entry.pThing);
        m_aPickCache.push_back(entry);
        // Taken after the push, since growing the vector may move its entries.
        pFound = &m_aPickCache.back();
    }
    if (pPoint != nullptr)
        *pPoint = pFound->vPoint;
    if (pNormal != nullptr)
        *pNormal = pFound->vNormal;
    if (ppThing != nullptr)
        *ppThing = pFound->pThing;
    if (pPart != nullptr)
        *pPart = pFound->nPart;
    return pFound->bHit != 0;
}

// Casts up to three times, each pass that hits replacing the result of the one before. The return
// value belongs to the last pass that ran, while the outputs may still hold an earlier pass's hit,
// so they count only when it returns true.
bool CCursor::PickAlong(const CVector3& vEye, const CVector3& vDirection, CVector3* pPoint, CVector3* pNormal,
                        CThing** ppThing, bool bWalkToOwner, bool bThings, int* pPart)
{
    CVector3 vPoint, vNormal;
    CThing* pResult = nullptr;
    int nResultPart = -1;
    bool bHit = false;
    CThingGrid* pGrid = GetWorldMainGrid();
    CThing* pBound = g_pCamera != nullptr ? g_pCamera->GetBoundThing() : nullptr;
    // Pass 0 looks through trees and rocks for what stands among them. Pass 1, run only for a
    // selection that could harvest them (an empty one included), stops at them; the last pass then
    // confirms what pass 1 saw, else what pass 0 saw.
    const CAIInputManager* pCommandInput = bThings ? GetCommandInput() : nullptr;
    const bool bHarvestPass = pCommandInput != nullptr && pCommandInput->CanSelectionHarvest();
    const int nPasses = bThings ? PICK_PASSES : 1;
    for (int nPass = 0; nPass < nPasses; ++nPass)
    {
        if (nPass == 1 && !bHarvestPass)
            continue;
        bHit = false;
        if (pGrid == nullptr)
            continue;
        uint32_t dwFlags = bThings ? RAY_LANDSCAPE | RAY_THINGS : RAY_LANDSCAPE;
        // The last pass confirms a box hit with the thing's model; without the model's test the
        // box alone would decide and the pass would only repeat the first.
        PFNRayHitTest pfnHitTest = nullptr;
        if (nPass == 2)
        {
            dwFlags |= RAY_CONFIRM | RAY_PICK_LAST_PASS;
            pfnHitTest = ModelHitTest(pGrid);
        }
        PFNRayIgnore pfnIgnore = nullptr;
        // For a selection that can harvest, the filters run PickUnits, Pick, Pick. For any other,
        // pass 1 is skipped and both remaining passes use PickUnits, so the confirming pass sees
        // the same things as the pass it confirms.
        if (bThings)
            pfnIgnore =
                nPass == 0 || (nPass == 2 && !bHarvestPass) ? MakeRayFilterPickUnits() : MakeRayFilterPick();
        float t = 0.0f;
        CVector3 vHitNormal;
        CThing* pThing = nullptr;
        int nPart = -1;
        // A miss goes on to the next pass instead of ending the search, as that pass may use
        // another filter.
        if (!pGrid->RayCast(vEye, vEye + vDirection, dwFlags, pfnIgnore, &t, &vHitNormal, &pThing, pfnHitTest,
                            &nPart))
            continue;
        // A hit part of a unit stands for the entity it hangs from: the first one with a mind of its
        // own, else the topmost.
        if (bWalkToOwner)
            while (pThing != nullptr && pThing->m_pParent != nullptr &&
                   static_cast<CAgent*>(pThing->m_pParent)->HasAnyClassBit(cbENTITY))
            {
                // The hit thing's own mind is not asked: with an entity as parent the walk goes up
                // at least one step. It ends at a parent that is not an entity, even if that one
                // hangs from another.
                CEntity* pOwner = UnitLife::AsEntity(static_cast<CThing*>(pThing->m_pParent));
                pThing = static_cast<CThing*>(pThing->m_pParent);
                if (pOwner != nullptr && pOwner->HasAI())
                    break;
            }
        bHit = true;
        // t is a fraction of vDirection, not a distance.
        vPoint = vEye + vDirection * t;
        vNormal = vHitNormal;
        pResult = pThing;
        nResultPart = nPart;
        // The thing the camera is bound to does not get the early exit below, so the later passes
        // still run and may find something else.
        if (pThing != nullptr && pThing == pBound && nPass < 2)
            continue;
        CEntity* pEntity = pThing != nullptr ? UnitLife::AsEntity(pThing) : nullptr;
        // Leaving in pass 0 or 1 means the model test of the last pass is not made: for such a
        // unit the box hit is enough. A radius of exactly 1.0 no longer counts as small.
        if (pEntity != nullptr && pEntity->HasAI() && pEntity->GetAI()->GetSpeedLevelCount() >= 2 &&
            pEntity->GetRadius() < SMALL_UNIT_RADIUS)
            break;
    }
    if (pPoint != nullptr)
        *pPoint = vPoint;
    if (pNormal != nullptr)
        *pNormal = vNormal;
    if (ppThing != nullptr)
        *ppThing = pResult;
    if (pPart != nullptr)
        *pPart = nResultPart;
    return bHit;
}

// Returns true when the press or release was kept from the world, by the interface or by lying off
// the screen, and false otherwise, even if the command input acted on it.
bool CCursor::OnSelectButton(bool bPressed, int nX, int nY, uint32_t dwTime)
{
    float fWidth = 0.0f, fHeight = 0.0f;
    // Only a press is dropped for lying off the screen, and before it is recorded, so it cannot
    // start a double click. A release out there still goes on, so that whatever the press began
    // can end.
    if (bPressed && ScreenSize(fWidth, fHeight) &&
        (nX < 0 || nY < 0 || float(nX) > fWidth - 1.0f || float(nY) > fHeight - 1.0f))
        return true;
    if (bPressed)
    {
        const float fDX = float(nX - m_nLastPressX), fDY = float(nY - m_nLastPressY);
        // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFF00 to
        // 0x10 is 272 ms, still inside the limit.
        m_bDoubleClick = dwTime - m_dwLastPressTime < DOUBLE_CLICK_MS &&
                                 std::sqrt(fDX * fDX + fDY * fDY) < DOUBLE_CLICK_PIXELS
                             ? 1
                             : 0;
        // A double click uses up its presses. With presses at 1000, 1200 and 1350 ms on one spot
        // the second is a double click; the third is measured from 0, gives 1350 and counts as a
        // first press again.
        m_dwLastPressTime = m_bDoubleClick ? 0 : dwTime;
        m_nLastPressX = nX;
        m_nLastPressY = nY;
    }
    // m_bDoubleClick is changed by presses alone, so a release carries the same flag as the press
    // before it.
    m_bSelectDown = bPressed ? 1 : 0;
    IInterfaceRouter* pRouter = g_pInterfaceRouter;
    // The button message goes to the tree in any case, so that a window that saw the press also
    // sees the release; the hit test only decides who owns a press.
    const bool bTaken = pRouter != nullptr && pRouter->Button(nX, nY, bPressed);
    if (bTaken)
        return true;
    // Only a press stops at a window that did not take it. A release over one goes on to the
    // command input, which may be waiting for the end of a drag.
    if (bPressed && pRouter != nullptr && pRouter->IsWindowAt(nX, nY))
        return true;
    // Outside the interface the button is the command input's; a script scene takes only its
    // releases, so that a lasso begun before it still ends.
    CAIInputManager* pInput = GetCommandInput();
    if (pInput != nullptr && GetRunningStateKind() == askGAME && (!bPressed || !IsInScriptScene()))
        pInput->OnSelectButton(SPoint2D{float(nX), float(nY)}, bPressed, m_bDoubleClick != 0);
    return false;
}

// Moves the effect references out without counting them again, so the cursor no longer owns them.
// The result must go to GiveSavedFields or ReleaseSavedFields, or the references leak. The plain
// numbers are copied and stay in the cursor too.
CCursor::SSavedFields CCursor::TakeSavedFields()
{
    SSavedFields fields;
    fields.bRotating = m_bRotating;
    fields.fSavedValue = m_fSavedValue;
    fields.fRealTime = m_fRealTime;
    fields.fCountdown = m_fCountdown;
    fields.pAttachedEffect = m_pAttachedEffect;
    fields.nAttachedEffect = m_nAttachedEffect;
    fields.aFadingEffects = std::move(m_aFadingEffects);
    m_pAttachedEffect = nullptr;
    m_nAttachedEffect = -1;
    m_aFadingEffects.clear();
    // The pick cache is not part of the saved fields, so its references are released instead of
    // handed over.
    ClearPickCache();
    return fields;
}

// Takes over the references in fields, after dropping those the cursor holds now. The pointers in
// fields are emptied, so a later ReleaseSavedFields cannot release them a second time.
void CCursor::GiveSavedFields(SSavedFields&& fields)
{
    ClearHover();
    m_bRotating = fields.bRotating;
    m_fSavedValue = fields.fSavedValue;
    m_fRealTime = fields.fRealTime;
    m_fCountdown = fields.fCountdown;
    m_pAttachedEffect = fields.pAttachedEffect;
    m_nAttachedEffect = fields.nAttachedEffect;
    m_aFadingEffects = std::move(fields.aFadingEffects);
    fields.pAttachedEffect = nullptr;
    fields.aFadingEffects.clear();
}

// For fields that are not given back to a cursor. It leaves them empty, so a second call finds
// nothing to release.
void CCursor::ReleaseSavedFields(SSavedFields& fields)
{
    ReleaseRef(fields.pAttachedEffect);
    fields.pAttachedEffect = nullptr;
    for (CFire* pFire : fields.aFadingEffects)
        ReleaseRef(pFire);
    fields.aFadingEffects.clear();
}

// Saving and loading must keep the same order of values between the two markers; note that the
// countdown comes after the fading effects, not beside the other numbers. Position and picture are
// not stored.
bool CCursor::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (bSave)
    {
        int32_t nCount = static_cast<int32_t>(m_aFadingEffects.size());
        bool bOk = file.SaveLoadMarker("CCursorStart", true) && file.SaveLoadValue(m_bRotating, true) &&
                   file.SaveLoadValue(m_fSavedValue, true) && file.SaveLoadValue(m_fRealTime, true) &&
                   SaveLoadRefOf(m_pAttachedEffect, file, true) &&
                   file.SaveLoadInt(m_nAttachedEffect, true) && file.SaveLoadInt(nCount, true);
        for (size_t i = 0; bOk && i < m_aFadingEffects.size(); ++i)
            bOk = SaveLoadRefOf(m_aFadingEffects[i], file, true);
        return bOk && file.SaveLoadValue(m_fCountdown, true) && file.SaveLoadMarker("CCursorEnd", true);
    }
    // Read into temporaries: a load that fails keeps the cursor as it was.
    uint8_t bRotating = 0;
    float fSavedValue = 0.0f, fRealTime = 0.0f, fCountdown = 0.0f;
    CFire* pAttached = nullptr;
    int32_t nAttached = -1, nCount = 0;
    std::vector<CFire*> aFading;
    // The chain stops at the first read that fails, so nothing is taken from a stream already out
    // of step.
    bool bOk = file.SaveLoadMarker("CCursorStart", false) && file.SaveLoadValue(bRotating, false) &&
               file.SaveLoadValue(fSavedValue, false) && file.SaveLoadValue(fRealTime, false) &&
               SaveLoadRefOf(pAttached, file, false) && file.SaveLoadInt(nAttached, false) &&
               file.ReadCount(nCount, MAX_FADING_EFFECTS, 4);
    for (int32_t i = 0; bOk && i < nCount; ++i)
    {
        CFire* pFire = nullptr;
        bOk = SaveLoadRefOf(pFire, file, false);
        if (bOk)
            aFading.push_back(pFire);
    }
    // A NaN or an infinity in the file fails the load; it would otherwise stay in the timers,
    // where adding a frame time cannot remove it.
    bOk = bOk && file.SaveLoadValue(fCountdown, false) && file.SaveLoadMarker("CCursorEnd", false) &&
          std::isfinite(fSavedValue) && std::isfinite(fRealTime) && std::isfinite(fCountdown);
    if (!bOk)
    {
        // The references gained so far belong to the temporaries, and nobody else would release
        // them.
        ReleaseRef(pAttached);
        for (CFire* pFire : aFading)
            ReleaseRef(pFire);
        return false;
    }
    // From here on nothing can fail. The old references are dropped before their pointers are
    // overwritten, and those just loaded pass to the members without being counted again.
    ClearHover();
    m_bRotating = bRotating;
    m_fSavedValue = fSavedValue;
    m_fRealTime = fRealTime;
    m_pAttachedEffect = pAttached;
    m_nAttachedEffect = nAttached;
    m_aFadingEffects = std::move(aFading);
    m_fCountdown = fCountdown;
    return true;
}
