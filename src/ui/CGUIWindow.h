#pragma once

#include "ui/SRect.h"

#include <cstdint>
#include <string>
#include <vector>

class CGUIWindow;

// Window type ids (GetType).
enum EGUIWindowType : int32_t
{
    GWT_WINDOW = 1,
    GWT_DESKTOP = 2,
    GWT_PANEL = 3,
    GWT_STATIC_SPRITE = 4,
    GWT_STATIC_TEXT = 5,
    GWT_BUTTON = 6,
    GWT_FRAME = 7,
    GWT_SCROLL = 8,
    GWT_EDIT = 9,
    GWT_PROGRESS = 10,
    GWT_SLIDER = 11,
};

// Interface message kinds. Kinds 1 to 4 are the mouse's: hidden, disabled and mouse-transparent
// windows do not take them.
enum EGUIMessage : int32_t
{
    GM_MOUSEMOVE = 1, // m_nX, m_nY
    GM_BUTTON = 2,    // m_nX, m_nY, m_bDown (1 pressed, 0 released)
    GM_WHEEL = 3,     // m_fDelta, 120 per notch, positive away from the user
    GM_HITTEST = 4,   // m_nX, m_nY, m_bExact; the window that claims the point sets m_pResult
};

// The record of every interface message; each kind reads the fields its line above names.
struct SGUIMessage
{
    int32_t m_nX = 0; // screen pixels
    int32_t m_nY = 0;
    uint8_t m_bDown = 0;
    uint8_t m_bExact = 0;
    float m_fDelta = 0.0f;
    CGUIWindow* m_pResult = nullptr;
};

// A corner of a window: an offset from one of nine points of the parent's client rectangle.
struct SAnchoredPoint
{
    enum EAnchor : int32_t
    {
        apLEFT_TOP = 1,
        apRIGHT_TOP = 2,
        apRIGHT_BOTTOM = 3,
        apLEFT_BOTTOM = 4,
        apLEFT_CENTER = 5,
        apRIGHT_CENTER = 6,
        apCENTER_TOP = 7,
        apCENTER_BOTTOM = 8,
    };

    int32_t m_nX = 0;
    int32_t m_nY = 0;
    int32_t m_nAnchor = apLEFT_TOP; // any other value acts as apLEFT_TOP

    // The point in the rectangle's coordinates.
    void Resolve(const SRect& rcBase, int32_t& nX, int32_t& nY) const
    {
        // Most corners hang from the left top.
        if (m_nAnchor == apLEFT_TOP)
        {
            nX = rcBase.m_nLeft + m_nX;
            nY = rcBase.m_nTop + m_nY;
            return;
        }
        int32_t nBaseX = rcBase.m_nLeft;
        int32_t nBaseY = rcBase.m_nTop;
        switch (m_nAnchor)
        {
        case apRIGHT_TOP:
            nBaseX = rcBase.m_nRight;
            break;
        case apRIGHT_BOTTOM:
            nBaseX = rcBase.m_nRight;
            nBaseY = rcBase.m_nBottom;
            break;
        case apLEFT_BOTTOM:
            nBaseY = rcBase.m_nBottom;
            break;
        case apLEFT_CENTER:
            nBaseY = (rcBase.m_nTop + rcBase.m_nBottom) / 2;
            break;
        case apRIGHT_CENTER:
            nBaseX = rcBase.m_nRight;
            nBaseY = (rcBase.m_nTop + rcBase.m_nBottom) / 2;
            break;
        case apCENTER_TOP:
            nBaseX = (rcBase.m_nLeft + rcBase.m_nRight) / 2;
            break;
        case apCENTER_BOTTOM:
            nBaseX = (rcBase.m_nLeft + rcBase.m_nRight) / 2;
            nBaseY = rcBase.m_nBottom;
            break;
        default:
            break;
        }
        nX = nBaseX + m_nX;
        nY = nBaseY + m_nY;
    }
};

// Hooks a window's owner installs: called around the window's own drawing, or offered each message
// before the window's children (true consumes it). The window owns and deletes its hooks.
class CGUIDrawHook
{
public:
    virtual ~CGUIDrawHook() = default;
    virtual void operator()(CGUIWindow& window) = 0;
    CGUIDrawHook* m_pNext = nullptr;
};

class CGUIMessageHook
{
public:
    virtual ~CGUIMessageHook() = default;
    virtual bool operator()(int32_t nKind, SGUIMessage& msg) = 0;
    CGUIMessageHook* m_pNext = nullptr;
};

// What a window's creator hangs on it for its own handlers; the window deletes it.
class CGUIUserData
{
public:
    virtual ~CGUIUserData() = default;
};

// A window of the interface tree. Windows are counted by an intrusive, non-atomic count: a window
// starts with its creator's reference, and a child and its parent hold references on each other
// (the concrete classes' Create attaches them) until Destroy breaks the cycle. A destroyed window
// stays valid for whoever still holds a reference; one that goes during a dispatch or a tree update
// lives until that walk ends.
//
// Children are kept in drawing order: the last is drawn last and gets the mouse first.
//
// Main thread only.
class CGUIWindow
{
public:
    CGUIWindow();
    CGUIWindow(const CGUIWindow&) = delete;
    CGUIWindow& operator=(const CGUIWindow&) = delete;

    void AddRef() { ++m_nRefCount; }
    // Deletes the window when the last reference goes.
    void Release();
    int32_t GetRefCount() const { return m_nRefCount; }

    // Takes a reference to the child and appends it (topmost); the child's parent is not set.
    void AddChild(CGUIWindow* pChild);
    // Lets the child go; nothing for a window that is not a child. A running walk over the children
    // neither skips nor repeats one.
    void RemoveChild(CGUIWindow* pChild);
    // Moves the window to the end of its parent's children.
    void BringToFront();

    // Detaches the window and its subtree: the children are destroyed, the tooltip closed, and the
    // references between the window and its parent let go.
    virtual void Destroy();
    // Per frame; the base runs the tooltip. Replacements call it first unless they show none.
    virtual void Update(float fSeconds);
    // The window's own content; nothing in the base.
    virtual void Draw();
    // A message no child took; true when handled. The base claims hit tests inside the window.
    virtual bool OnMessage(int32_t nKind, SGUIMessage& msg);
    // The corners as anchored points in the parent's client rectangle.
    virtual void GetRect(SAnchoredPoint& ptTopLeft, SAnchoredPoint& ptBottomRight) = 0;
    // Where children are placed; the whole window in the base.
    virtual void GetClientRect(SAnchoredPoint& ptTopLeft, SAnchoredPoint& ptBottomRight);
    virtual int32_t GetType() const { return GWT_WINDOW; }
    virtual void SetHidden(bool bHidden) { m_bHidden = bHidden; }
    virtual ~CGUIWindow();

    // Rectangles relative to the origin of the parent's client rectangle, and on the screen.
    SRect GetRectInParent();
    SRect GetClientRectInParent();
    SRect GetScreenRect();
    // Inline for the hit test's children, which all ask for the rectangle their parent keeps.
    SRect GetScreenClientRect() { return m_bClientRectCached ? m_rcClientCache : PlaceClientRect(); }
    void GetSize(int32_t& nWidth, int32_t& nHeight);
    void GetScreenClientCenter(int32_t& nX, int32_t& nY);

    // The walks over the tree: update (hidden windows and their subtrees skip it), draw (windows
    // flagged draw-on-top are handed to the manager to draw after the tree) and message routing
    // (topmost child first; the window's own OnMessage only when no child took the message).
    void UpdateTree(float fSeconds);
    void Render();
    bool DispatchMessage(int32_t nKind, SGUIMessage& msg);

    std::vector<CGUIWindow*> GetChildrenOfType(int32_t nType) const;
    const std::vector<CGUIWindow*>& GetChildren() const { return m_vecChildren; }
    CGUIWindow* GetParent() const { return m_pParent; }

    // Empty: no tooltip. A shown tooltip takes the new text at once and is fitted to it. The tooltip
    // opens with the short form (RemoveTextDetail, core/LocalizedText.h) and shows the whole text
    // once the cursor has rested a while longer.
    void SetTooltip(const std::u16string& strText);
    const std::u16string& GetTooltip() const { return m_strTooltip; }
    // The tooltip's frame while one is shown (its text window is the frame's child), else null.
    CGUIWindow* GetTooltipFrame() const { return m_pTooltipFrame; }
    CGUIWindow* GetTooltipText() const { return m_pTooltipText; }
    // Forgets when the last tooltip closed (tests start from a quiet screen).
    static void ResetTooltipClock();

    // Replaces (and deletes) the user object.
    void SetUserData(CGUIUserData* pData);
    CGUIUserData* GetUserData() const { return m_pUserData; }
    // Appends a hook; the window deletes it.
    void AddPreDrawHook(CGUIDrawHook* pHook);
    void AddPostDrawHook(CGUIDrawHook* pHook);
    void AddMessageHook(CGUIMessageHook* pHook);

    bool IsHidden() const { return m_bHidden; }

    int32_t m_nUserID = 0; // the creator's number; the toolkit never reads it
    bool m_bHidden = false;
    bool m_bMouseTransparent = false; // the window itself takes no mouse message; its children do
    bool m_bDisabled = false;         // the window and its subtree take no mouse message
    bool m_bDrawOnTop = false;        // drawn after the whole tree, in the order of deferral
    uint32_t m_dwColor = 0xFFFFFFFF;  // what drawing windows modulate their pictures with
    bool m_bCenterX = false;          // centred in the parent's client rectangle
    bool m_bCenterY = false;
    // Edge alignment in the parent's client rectangle: 1 left top, 2 right top, 3 right bottom,
    // 4 left bottom, 5 left, 6 right, 7 top, 8 bottom; 0 none. The size never changes.
    int32_t m_nAlign = 0;
    // The top-left corner of every concrete window.
    SAnchoredPoint m_ptPos;

protected:
    // The common creation of a concrete window: the parent (may be null) and the window hold
    // references on each other, and the position is stored.
    void Attach(CGUIWindow* pParent, const SAnchoredPoint& ptPos);
    // Closes a shown tooltip (its frame destroyed, both references let go).
    void CloseTooltip();

private:
    // The rectangle of the two corners placed in rcBase and aligned against it. Inline: routing
    // and drawing place every window again, and most windows are neither centred nor aligned.
    [[gnu::always_inline]] SRect PlaceIn(const SRect& rcBase, const SAnchoredPoint& ptTopLeft,
                                         const SAnchoredPoint& ptBottomRight) const
    {
        SRect rc;
        ptTopLeft.Resolve(rcBase, rc.m_nLeft, rc.m_nTop);
        ptBottomRight.Resolve(rcBase, rc.m_nRight, rc.m_nBottom);
        if (!m_bCenterX && !m_bCenterY && m_nAlign == 0)
            return rc;
        return AlignIn(rcBase, rc);
    }
    // PlaceIn's rectangle centred and aligned in rcBase, as the window asks.
    SRect AlignIn(const SRect& rcBase, SRect rc) const;
    // The screen client rectangle worked out through the parents.
    SRect PlaceClientRect();
    // DispatchMessage's hooks and walk of the shown children, out of line: most windows have
    // neither, and their dispatch stays a short call.
    bool DispatchToChildren(int32_t nKind, SGUIMessage& msg, bool bMouse);
    void UpdateTooltip(float fSeconds);
    void OpenTooltip(bool bFullText);
    // Places a shown tooltip's frame above the window, or below it near the top of the screen.
    void PlaceTooltip();

    int32_t m_nRefCount = 1;
    CGUIWindow* m_pParent = nullptr;
    std::vector<CGUIWindow*> m_vecChildren;
    // The next child of a running forward walk, -1 when none runs.
    int32_t m_nIterIndex = -1;
    // Counts removals, so that a dispatch knows when its snapshot may hold windows that left.
    uint32_t m_nRemovals = 0;
    // The screen client rectangle while a hit test walks the children.
    bool m_bClientRectCached = false;
    SRect m_rcClientCache = {};
    CGUIUserData* m_pUserData = nullptr;
    std::u16string m_strTooltip;
    CGUIWindow* m_pTooltipFrame = nullptr;
    CGUIWindow* m_pTooltipText = nullptr;
    float m_fTooltipRest = 0.0f;
    CGUIDrawHook* m_pPreDrawHooks = nullptr;
    CGUIDrawHook* m_pPostDrawHooks = nullptr;
    CGUIMessageHook* m_pMessageHooks = nullptr;
};
