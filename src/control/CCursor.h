#pragma once

#include "core/CVector3.h"
#include "render/DeviceListeners.h"

#include <cstdint>
#include <vector>

class CBinaryFile;
class CEntity;
class CFire;
class CStr;
class CRefCounted;
class CThing;
class D3DWrapper;
class IDirect3DTexture9;

namespace Platform
{
class CWindow;
}

// The game cursor. It keeps the pointer's position on the back buffer, chooses each frame which of
// its 37 pictures (kinds) to show from the state and what lies under it, draws that picture,
// answers what lies under it (Pick, cached for the frame), routes the select and order buttons to
// the interface first, shows what it knows of the unit under it while debug drawing is on
// (CCursor_HoverInfo.cpp) and keeps a small section in saved games. Main thread only.
class CCursor
{
public:
    // The pictures. Kinds 0 and 1 share one picture; kind 10 is never chosen.
    enum EKind : int32_t
    {
        ckNONE = -1,
        ckPOINTER = 0,
        ckMENU = 1,
        ckEDGE_LEFT = 2,
        ckEDGE_RIGHT = 3,
        ckEDGE_UP = 4,
        ckEDGE_DOWN = 5,
        ckEDGE_UP_LEFT = 6,
        ckEDGE_UP_RIGHT = 7,
        ckEDGE_DOWN_LEFT = 8,
        ckEDGE_DOWN_RIGHT = 9,
        ckWAIT = 11,
        // Over the world: what an order-button click would do there (the command input's choice).
        ckATTACK = 12,
        ckREPAIR = 13,
        ckENTER = 14,
        ckPATROL = 15,
        ckNO_WAY = 16,
        ckATTACK_NO_WAY = 17,
        ckHARVEST_WOOD = 18,
        ckHARVEST_STONE = 19,
        ckHARVEST_IRON = 20,
        ckRETURN_WOOD = 21,
        ckRETURN_STONE = 22,
        ckRETURN_IRON = 23,
        ckHARVEST = 24,
        ckROTATION = 25,
        ckCURE = 26,
        ckPUT_EXPLOSIVE = 27,
        ckPUT_LADDER = 28,
        ckEJECT_FLYING = 29,
        ckCANT_EJECT_FLYING = 30,
        ckEJECT_WALKING = 31,
        ckSPELL = 32,
        ckTAKE_ARTIFACT = 33,
        ckCANT_ENTER = 34,
        ckOFF = 35,
        ckCANT_REPAIR = 36,
        KIND_COUNT = 37,
    };
    // One picture of a kind: its texture (counted; null when the file could not be read) and the
    // pixel of it that lies on the cursor position.
    struct SFrame
    {
        IDirect3DTexture9* pTexture = nullptr;
        int32_t nHotX = 0;
        int32_t nHotY = 0;
    };
    struct SKind
    {
        std::vector<SFrame> aFrames;
        float fPeriod = -1.0f; // seconds a frame shows
        uint8_t bPingPong = 0; // 0: the frames loop
    };
    // What the picture file of a kind is called and where its hot spot lies.
    struct SKindFile
    {
        const char* pszFile;
        int32_t nHotX;
        int32_t nHotY;
    };
    static const SKindFile s_aKindFiles[KIND_COUNT];
    static constexpr int32_t PICTURE_SIZE = 32;

    // One pick of the frame. The key is the three flags and the pixel the ray went through, so a
    // pick at another point never gets the cursor point's answer.
    struct SPickCacheEntry
    {
        uint8_t bWalkToOwner = 0;
        uint8_t bThings = 0;
        uint8_t bPartWanted = 0;
        uint8_t bHit = 0;
        int32_t nPixelX = 0;
        int32_t nPixelY = 0;
        CVector3 vPoint;
        CVector3 vNormal;
        CThing* pThing = nullptr; // counted
        int32_t nPart = -1;
    };

    CCursor();
    ~CCursor();
    CCursor(const CCursor&) = delete;
    CCursor& operator=(const CCursor&) = delete;

    // Reads the cursor settings, adds the console variables and loads the pictures.
    void Init();
    // The window whose pointer the cursor follows and the view that picks cast from; either may be
    // null (no pointer: the position stays where SetPosition put it; no view: nothing is picked).
    void Attach(const Platform::CWindow* pWindow, const D3DWrapper* pView);
    // Where Update reads the pointer instead of the window (the input recorder's cursor while a
    // session is recorded or played back); false from it leaves the position as it is. Null: the
    // window's pointer.
    typedef bool (*PFNPointerSource)(int& nX, int& nY);
    void SetPointerSource(PFNPointerSource pfnSource) { m_pfnPointerSource = pfnSource; }
    // Once a frame in every state: follows the pointer, chooses the kind, steps its animation,
    // clamps the position and moves the effects that follow the cursor.
    void Update();
    // At the end of the frame's 2D drawing: the picture, and the hover box while debug drawing is on.
    void Render();
    // The kind the rules give now (no change of state).
    int32_t ChooseKind();
    // Over the world: the picture of what an order-button click would do under the cursor.
    int32_t ChooseWorldKind();
    // The box around a unit and the four lines beside the pointer: its type, its model, its id,
    // owner, resource and bricks, and its hit points with level and experience.
    void DrawHoverInfo(D3DWrapper& wrapper, CEntity& entity) const;
    static constexpr int HOVER_LINES = 4;
    static CStr FormatHoverLine(CEntity& entity, int nLine);
    // At the start of every frame: the cached picks go.
    void ClearPickCache();
    // The references the cached picks hold on the object: a saved game holds none of them.
    int32_t CountPickCacheRefs(const CRefCounted* pObject) const;
    // Before the world is cleared: the cached picks and the effects the cursor holds go.
    void ClearHover();
    // Switches at once to the wait cursor (before long work, and before a saved game's picture);
    // the next Update keeps it, the one after chooses anew.
    void ShowWait();
    // Clamps the position to the back buffer and sets the integer positions from it.
    void UpdatePosition();
    // The device cursor's 32 x 32 picture, released before a device reset and made again after it
    // (the picture is then handed to the device again).
    void ReleaseDeviceResources();
    void CreateDeviceResources();
    // Appends a frame to a kind (its texture is taken with the reference the caller held; null when
    // the picture could not be read). Init gives every kind its one frame; a kind with two or more
    // frames steps through them every frame period.
    void AddKindFrame(int32_t nKind, IDirect3DTexture9* pTexture, int32_t nHotX, int32_t nHotY);
    // Hands the picture of the current kind and frame, with its hot spot, to the device cursor
    // (with Graphics/CursorHW on). Only when the picture or frame changes: setting a picture is slow.
    void ApplyHardwareCursor();
    // Whether the device shows the cursor now: DrawCursor and Graphics/CursorHW on and the
    // pointer not held for relative motion (the window system then hides it, so the picture is
    // drawn with the frame instead).
    bool IsDeviceCursorShown() const;
    // Whether Render draws the picture itself: Graphics/CursorSW on, or the device cursor wanted
    // while the pointer is held for relative motion.
    bool IsSpriteCursorDrawn() const;

    // The cursor's position in back-buffer pixels, until the next Update.
    void SetPosition(float fX, float fY);
    float GetX() const { return m_fX; }
    float GetY() const { return m_fY; }
    int32_t GetKind() const { return m_nKind; }
    // Whether the position lies on the back buffer ([0, width - 1] x [0, height - 1]).
    bool IsOnScreen() const;
    // The picture of the current kind and frame: null when there is none.
    const SFrame* GetCurrentFrame() const;
    // Where the picture's top-left corner goes: the truncated position minus the hot spot.
    bool GetPictureCorner(int32_t& nX, int32_t& nY) const;

    // The ground, or with bThings the ground and the world's things, under the cursor: true with
    // the point, the surface normal, the thing (null for the ground) and the part in the non-null
    // outputs; false when the ray meets nothing. With bWalkToOwner a hit part of a unit stands for
    // the entity it belongs to. Answers are cached until ClearPickCache.
    bool Pick(CVector3* pPoint, CVector3* pNormal, CThing** ppThing, bool bWalkToOwner, bool bThings,
              int* pPart);
    // The same through another pixel of the back buffer (cached with that pixel).
    bool PickAtScreenPoint(int32_t nX, int32_t nY, CVector3* pPoint, CVector3* pNormal, CThing** ppThing,
                           bool bWalkToOwner, bool bThings, int* pPart);
    // One ray cast from vEye to vEye + vDirection, with the passes of a cursor pick.
    static bool PickAlong(const CVector3& vEye, const CVector3& vDirection, CVector3* pPoint,
                          CVector3* pNormal, CThing** ppThing, bool bWalkToOwner, bool bThings, int* pPart);
    int32_t GetPickCacheSize() const { return static_cast<int32_t>(m_aPickCache.size()); }

    // Its section of a saved game. A load that fails leaves the cursor as it was.
    bool SaveLoad(CBinaryFile& file, bool bSave);
    // The saved section's fields with their counted references. While a saved game is read they
    // wait beside the parked game: a load refused in a later section gives them back as they were.
    struct SSavedFields
    {
        uint8_t bRotating = 0;
        float fSavedValue = 0.0f;
        float fRealTime = 0.0f;
        float fCountdown = 0.0f;
        CFire* pAttachedEffect = nullptr; // counted
        int32_t nAttachedEffect = -1;
        std::vector<CFire*> aFadingEffects; // counted
    };
    // Moves the references out with the fields: the cursor then holds none.
    SSavedFields TakeSavedFields();
    // Lets go of what the cursor holds and takes the fields back with their references.
    void GiveSavedFields(SSavedFields&& fields);
    // Lets go of the references of fields that do not come back.
    static void ReleaseSavedFields(SSavedFields& fields);

    // The select button (the left one) at a point of the back buffer at a time in ms. A press off
    // the back buffer is ignored (its release still passes). Offered to the interface first: true
    // when the interface claims the click (a window took the button message, or, for a press, a
    // window really lies under the point); the game then does not see it. A second press within
    // 300 ms and less than 3 pixels from the first is a double click; a third starts anew. The
    // time is the one the input manager gave the button's item (CInput::ClockMilliseconds).
    bool OnSelectButton(bool bPressed, int nX, int nY, uint32_t dwTime);
    bool WasDoubleClick() const { return m_bDoubleClick != 0; }
    bool IsSelectDown() const { return m_bSelectDown != 0; }

    // The order button (the right one) at a point of the back buffer: a press plays the cursor
    // effect where the cursor points.
    void OnOrderButton(bool bPressed, int nX, int nY, uint32_t dwTime);
    // The debug effect a press of the order button plays: a name of the effect list sets it; "0",
    // "-1" or "\"\"" (any case) clears it.
    void OnCursorEffectChanged(const char* pszText);
    // On a press in the game: the cursor effect at the thing or ground under the cursor, pointing
    // along its surface normal, with the console's force and damage. With CursorCastsAllEffects the
    // next press plays the next listed effect.
    void CastCursorEffect();
    int GetCursorEffect() const { return m_nCursorEffect; }
    // Effects that follow the cursor (only a loaded saved game fills these).
    int32_t GetFadingEffectCount() const { return static_cast<int32_t>(m_aFadingEffects.size()); }

    // Console variables and settings.
    uint8_t m_bDrawCursor;
    uint8_t m_bCastAllEffects;
    float m_fEffectForce;
    float m_fEffectDamage;
    float m_fDebugCircle;
    uint8_t m_bDeviceCursor;
    uint8_t m_bSpriteCursor;

    // The saved section's fields (public for the save tests).
    uint8_t m_bRotating;
    float m_fSavedValue;
    float m_fRealTime;
    float m_fCountdown;
    CFire* m_pAttachedEffect; // counted; null when none
    int32_t m_nAttachedEffect;
    std::vector<CFire*> m_aFadingEffects; // counted

    // Saved sections hold at most this many fading effects.
    static constexpr int32_t MAX_FADING_EFFECTS = 10000;

private:
    bool IsOnBackBuffer() const;
    void LoadKinds();
    void ReleaseKinds();
    void StepAnimation(int32_t nKind);
    void UpdateEffects();
    void DrawSpriteCursor();
    // The device cursor goes to the integer position (shown or hidden as IsDeviceCursorShown says).
    void PlaceDeviceCursor();
    void CreateCursorPicture();
    bool ScreenSize(float& fWidth, float& fHeight) const;

    const Platform::CWindow* m_pWindow;
    const D3DWrapper* m_pView;
    PFNPointerSource m_pfnPointerSource;
    float m_fX;
    float m_fY;
    int32_t m_nScreenX, m_nScreenY;
    int32_t m_nClientX, m_nClientY;
    uint8_t m_bSelectDown;
    uint8_t m_bOrderDown;
    uint8_t m_bDoubleClick;
    SKind m_aKinds[KIND_COUNT];
    int32_t m_nKind;
    int32_t m_nCursorEffect; // effect index; -1 none
    int32_t m_nFrame;
    uint8_t m_bForward;
    double m_dNextFrameTime;
    uint8_t m_bFrameChanged;
    uint32_t m_dwLastPressTime;
    int32_t m_nLastPressX, m_nLastPressY;
    std::vector<SPickCacheEntry> m_aPickCache;
    // The device cursor's picture (A8R8G8B8, PICTURE_SIZE square, counted in the wrapper's device
    // buffers): each frame's picture is copied into it, whatever its own format.
    IDirect3DTexture9* m_pDevicePicture;
    CDeviceListener m_DeviceListener{
        dlrCURSOR, "CCursor",
        ReleaseAndRecreate(this, &CCursor::ReleaseDeviceResources, &CCursor::CreateDeviceResources)};
};
