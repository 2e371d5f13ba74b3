#pragma once

// The main window and its messages. Events of the windowing system arrive as Windows-style
// messages (message, wParam, lParam) so the window procedure, the console and the input recording
// keep their numbers. NOT thread safe: create the window, pump and query it on the main thread
// only; only PostMessage and PostQuitMessage may be called from other threads.
//
// Without a display (neither DISPLAY nor WAYLAND_DISPLAY set) the window lives on the offscreen
// video driver: no window is shown, yet an OpenGL context can be made on it (software rendering).

#include <cstdint>
#include <deque>
#include <string>

namespace Platform
{

// Message numbers (recorded input stores these values).
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_SETCURSOR = 0x0020;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102; // typed text: one UTF-16 unit in wParam
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr uint32_t WM_XBUTTONDOWN = 0x020B;
constexpr uint32_t WM_XBUTTONUP = 0x020C;
constexpr uint32_t WM_APP = 0x8000; // private messages: WM_APP + n, sent with PostMessage

// WM_SIZE wParam.
constexpr uint32_t SIZE_RESTORED = 0;
constexpr uint32_t SIZE_MINIMIZED = 1;
constexpr uint32_t SIZE_MAXIMIZED = 2;
constexpr uint32_t SIZE_MAXHIDE = 4; // never produced here; kept for the window procedure's test
// WM_ACTIVATE low word of wParam (the high word is 1 while minimized).
constexpr uint32_t WA_INACTIVE = 0;
constexpr uint32_t WA_ACTIVE = 1;
// WM_SETCURSOR low word of lParam.
constexpr uint32_t HTCLIENT = 1;
// Mouse message wParam flags (low word); WM_MOUSEWHEEL carries the signed delta in the high word,
// WHEEL_DELTA per notch; WM_XBUTTON* carries XBUTTON1 or XBUTTON2 in the high word.
constexpr uint32_t MK_LBUTTON = 0x01;
constexpr uint32_t MK_RBUTTON = 0x02;
constexpr uint32_t MK_SHIFT = 0x04;
constexpr uint32_t MK_CONTROL = 0x08;
constexpr uint32_t MK_MBUTTON = 0x10;
constexpr uint32_t MK_XBUTTON1 = 0x20;
constexpr uint32_t MK_XBUTTON2 = 0x40;
constexpr int WHEEL_DELTA = 120;
constexpr uint32_t XBUTTON1 = 1;
constexpr uint32_t XBUTTON2 = 2;

// Not produced at all: WM_NCHITTEST (no frame to hit), WM_POWERBROADCAST (nothing asks to
// suspend; the screen saver and idle sleep are held off while the window exists instead).

// One message. Positions in lParam are client coordinates (x low, y high, signed 16 bits each).
struct SWindowMessage
{
    uint32_t m_nMessage;
    uint32_t m_nWParam;
    int32_t m_nLParam;
    int32_t m_nMoveX; // WM_MOUSEMOVE: relative motion since the last one (also in relative mode)
    int32_t m_nMoveY;
};

// Key message modifiers for MakeKeyMessage.
constexpr uint32_t KEYMOD_SHIFT = 1;
constexpr uint32_t KEYMOD_CTRL = 2;
constexpr uint32_t KEYMOD_ALT = 4;
constexpr uint32_t KEYMOD_NUMLOCK = 8;

// The message a key event becomes: WM_KEYDOWN/UP, or WM_SYSKEYDOWN/UP for F10, Alt itself and
// keys with Alt held (not with Ctrl: that is AltGr). False for keys without a virtual-key code.
bool MakeKeyMessage(int nUsbUsage, bool bDown, bool bRepeat, uint32_t nModifiers, SWindowMessage& msg);

// True when a display server is named in the environment; false means the offscreen driver and
// message boxes that answer themselves.
bool HasDisplay();

// GetAsyncKeyState substitute: the key (or mouse button, VK_LBUTTON...) is down now. Reflects
// the events pumped so far; false before any window exists.
bool IsKeyDown(uint32_t nVirtualKey);

struct SWindowDesc
{
    std::string m_sCaption; // UTF-8
    int m_nX = 0;           // outer position on the desktop
    int m_nY = 0;
    int m_nClientWidth = 800;
    int m_nClientHeight = 600;
    bool m_bCaptioned = false; // a window frame with caption and minimize box (windowed play)
    bool m_bVisible = true;
};

class CWindow
{
public:
    CWindow();
    ~CWindow();
    CWindow(const CWindow&) = delete;
    CWindow& operator=(const CWindow&) = delete;

    // Starts the video subsystem on first use and creates an OpenGL-capable window. False (with
    // the reason on stderr) when no video driver or window can be had.
    bool Create(const SWindowDesc& desc);
    // Destroys the window and drops its undelivered messages. A graphics device still alive on it
    // keeps the window (hidden) until the device is released.
    void Destroy();
    bool IsCreated() const { return m_pWindow != nullptr; }
    // On the offscreen driver: nothing is shown, message boxes answer themselves.
    bool IsHeadless() const { return m_bHeadless; }

    // For the graphics device only: the SDL_Window* its OpenGL context is made on.
    void* GetNativeHandle() const { return m_pWindow; }

    // PeekMessage: takes the next message without waiting; false when there is none.
    bool PeekMessage(SWindowMessage& msg);
    // GetMessage: waits for the next message; false when it is WM_QUIT (msg is still filled).
    bool GetMessage(SWindowMessage& msg);

    // Queues a message for the main window's pump; safe from any thread. False while no window
    // exists (the message is dropped).
    static bool PostMessage(uint32_t nMessage, uint32_t nWParam, int32_t nLParam);
    // Queues WM_QUIT with the exit code in wParam; messages queued before it still come first.
    static bool PostQuitMessage(int nExitCode);

    // UTF-8.
    void SetCaption(const char* pszCaption);
    // Gives the window its frame (caption, close box) or takes it away, as SWindowDesc's
    // m_bCaptioned does at creation.
    void SetCaptioned(bool bCaptioned);
    // False for sizes below 1 or without a window; the WM_SIZE that follows tells the outcome.
    bool SetClientSize(int nWidth, int nHeight);
    void GetClientSize(int& nWidth, int& nHeight) const;
    // Minimize, Restore, Hide, Show: ShowWindow substitutes. The offscreen driver ignores the
    // first two (no WM_SIZE follows there).
    void Minimize();
    void Restore();
    void Hide();
    void Show();
    // As last reported by the messages taken so far.
    bool IsMinimized() const { return m_bMinimized; }

    // ClipCursor substitute: confine the pointer to the client area, or let it go.
    void ClipCursor(bool bClip);
    // Shows or hides the system pointer over the window (the game draws its own).
    void ShowCursor(bool bShow);
    // The pointer in client coordinates; false when no window exists. On the offscreen driver no
    // pointer moves: it rests in the middle of the client area until SetCursorPos puts it elsewhere
    // (a pointer at the corner would sit on two screen edges at once).
    bool GetCursorPos(int& nX, int& nY) const;
    // Moves the pointer to client coordinates.
    void SetCursorPos(int nX, int nY);

    // Name of the video driver in use ("x11", "wayland", "offscreen"); empty before Create.
    static std::string GetVideoDriverName();

private:
    bool TranslateEvent(const void* pEvent, SWindowMessage& msg);
    void QueueText(const char* pszUtf8);

    void* m_pWindow; // SDL_Window*
    uint32_t m_nWindowId;
    bool m_bHeadless;
    bool m_bMinimized;
    bool m_bHeadlessPointerPlaced = false; // offscreen: SetCursorPos has put the pointer
    int m_nHeadlessPointerX = 0, m_nHeadlessPointerY = 0;
    std::deque<SWindowMessage> m_aPending; // WM_CHAR messages split from one text event
};

// Input as the windowing system delivers it, for tests and tools without a desktop to drive: each
// call puts one event into the window's queue, so the pump makes of it both the window message
// and the keyboard's or mouse's item. False while no window exists or the queue is full.
// A key by its USB usage (SDL scancode); a repeat is the key held down.
bool PushKeyEvent(int nUsbUsage, bool bDown, bool bRepeat = false);
// The same for the first key that gives the virtual key; false for one without a key.
bool PushVirtualKeyEvent(uint32_t nVirtualKey, bool bDown);
// Typed text (UTF-8), as it follows a key press.
bool PushTextEvent(const char* pszUtf8);
// The pointer at (nX, nY) in client pixels after moving by (nRelX, nRelY).
bool PushMouseMotionEvent(int nX, int nY, int nRelX, int nRelY);
// nButton as the windowing system numbers them: 1 left, 2 middle, 3 right, 4 and 5 the side ones.
bool PushMouseButtonEvent(int nButton, bool bDown, int nX, int nY);
// Notches of the wheel, away from the user positive.
bool PushMouseWheelEvent(int nNotches);
// The main window gaining or losing the input focus.
bool PushFocusEvent(bool bFocused);

// The game's main window and whether it is a window (not full screen): made by the application at
// start-up, null before and after. The device and the input read it. Main thread only.
extern CWindow* g_pMainWindow;
extern bool g_bMainWindowed;

} // namespace Platform
