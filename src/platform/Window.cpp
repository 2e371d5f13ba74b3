#include "platform/Window.h"
#include "platform/GLContext.h"
#include "platform/InputDevices.h"

#include "platform/TextCodePage.h"
#include "platform/VirtualKeys.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace Platform
{
CWindow* g_pMainWindow = nullptr;
bool g_bMainWindowed = true;

namespace
{

// The event type that carries posted messages; registered once per process.
std::atomic<uint32_t> s_nPostedEventType{0};
// Posting is refused while no window exists, so a message never outlives the pump it was meant for.
std::atomic<int> s_nWindows{0};

bool IsSet(const char* pszName)
{
    const char* pszValue = std::getenv(pszName);
    return pszValue != nullptr && pszValue[0] != '\0';
}

struct SBitMap
{
    uint32_t nFrom;
    uint32_t nTo;
};

template <size_t N>
uint32_t MapBits(uint32_t nValue, const SBitMap (&aBits)[N])
{
    uint32_t nResult = 0;
    for (const SBitMap& bit : aBits)
    {
        if (nValue & bit.nFrom)
        {
            nResult |= bit.nTo;
        }
    }
    return nResult;
}

uint32_t GetKeyModifiers(uint16_t nSdlMods)
{
    static const SBitMap s_aBits[] = {{KMOD_SHIFT, KEYMOD_SHIFT},
                                      {KMOD_CTRL, KEYMOD_CTRL},
                                      {KMOD_ALT, KEYMOD_ALT},
                                      {KMOD_NUM, KEYMOD_NUMLOCK}};
    return MapBits(nSdlMods, s_aBits);
}

uint32_t GetMouseKeyFlags(uint32_t nButtons)
{
    static const SBitMap s_aButtons[] = {{SDL_BUTTON_LMASK, MK_LBUTTON},
                                         {SDL_BUTTON_RMASK, MK_RBUTTON},
                                         {SDL_BUTTON_MMASK, MK_MBUTTON},
                                         {SDL_BUTTON_X1MASK, MK_XBUTTON1},
                                         {SDL_BUTTON_X2MASK, MK_XBUTTON2}};
    static const SBitMap s_aKeys[] = {{KMOD_SHIFT, MK_SHIFT}, {KMOD_CTRL, MK_CONTROL}};
    return MapBits(nButtons, s_aButtons) | MapBits(SDL_GetModState(), s_aKeys);
}

int32_t MakePointLParam(int nX, int nY)
{
    return static_cast<int32_t>((static_cast<uint32_t>(nX) & 0xFFFF) | (static_cast<uint32_t>(nY) << 16));
}

SWindowMessage MakeMessage(uint32_t nMessage, uint32_t nWParam, int32_t nLParam)
{
    SWindowMessage msg{};
    msg.m_nMessage = nMessage;
    msg.m_nWParam = nWParam;
    msg.m_nLParam = nLParam;
    return msg;
}

} // namespace

namespace
{
// The pump's copy of the keyboard and mouse events for the buffered devices: keys by their
// DirectInput code (no repeats), relative motion, the wheel in 120ths of a notch, five buttons.
void FeedInputDevices(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    {
        SKeyInfo info;
        if (event.key.repeat == 0 && LookupUsbKey(event.key.keysym.scancode, true, info))
            PushSystemInputItem(idtKEYBOARD, info.m_nDIKCode, event.type == SDL_KEYDOWN ? 0x80 : 0,
                                event.key.timestamp);
        return;
    }
    case SDL_MOUSEMOTION:
        if (event.motion.which == SDL_TOUCH_MOUSEID)
            return;
        if (event.motion.xrel != 0)
            PushSystemInputItem(idtMOUSE, DIMOFS_X, static_cast<uint32_t>(event.motion.xrel),
                                event.motion.timestamp);
        if (event.motion.yrel != 0)
            PushSystemInputItem(idtMOUSE, DIMOFS_Y, static_cast<uint32_t>(event.motion.yrel),
                                event.motion.timestamp);
        return;
    case SDL_MOUSEWHEEL:
    {
        const int nNotches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        if (nNotches != 0)
            PushSystemInputItem(idtMOUSE, DIMOFS_Z, static_cast<uint32_t>(nNotches * WHEEL_DELTA),
                                event.wheel.timestamp);
        return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.button >= SDL_BUTTON_LEFT && event.button.button <= SDL_BUTTON_X2)
        {
            // SDL numbers left, middle, right; the devices left, right, middle.
            static const uint32_t s_aOffsets[] = {DIMOFS_BUTTON0, DIMOFS_BUTTON2, DIMOFS_BUTTON1,
                                                  DIMOFS_BUTTON3, DIMOFS_BUTTON4};
            PushSystemInputItem(idtMOUSE, s_aOffsets[event.button.button - SDL_BUTTON_LEFT],
                                event.type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0, event.button.timestamp);
        }
        return;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
            event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            SetSystemInputFocus(event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
        return;
    default:
        return;
    }
}
} // namespace

bool MakeKeyMessage(int nUsbUsage, bool bDown, bool bRepeat, uint32_t nModifiers, SWindowMessage& msg)
{
    SKeyInfo info;
    if (!LookupUsbKey(nUsbUsage, (nModifiers & KEYMOD_NUMLOCK) != 0, info))
    {
        return false;
    }
    const bool bAlt = (nModifiers & KEYMOD_ALT) != 0;
    const bool bCtrl = (nModifiers & KEYMOD_CTRL) != 0;
    const bool bSystem = info.m_nVirtualKey == VK_F10 || info.m_nVirtualKey == VK_MENU || (bAlt && !bCtrl);
    uint32_t nMessage;
    if (bDown)
    {
        nMessage = bSystem ? WM_SYSKEYDOWN : WM_KEYDOWN;
    }
    else
    {
        nMessage = bSystem ? WM_SYSKEYUP : WM_KEYUP;
    }
    msg = MakeMessage(nMessage, info.m_nVirtualKey,
                      MakeKeyLParam(info.m_nDIKCode, bSystem && bAlt, bDown && bRepeat, !bDown));
    return true;
}

bool HasDisplay()
{
    return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

bool IsKeyDown(uint32_t nVirtualKey)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
    {
        return false;
    }
    switch (nVirtualKey)
    {
    case VK_LBUTTON:
        return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0;
    case VK_RBUTTON:
        return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_RMASK) != 0;
    case VK_MBUTTON:
        return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_MMASK) != 0;
    case VK_XBUTTON1:
        return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_X1MASK) != 0;
    case VK_XBUTTON2:
        return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_X2MASK) != 0;
    default:
        break;
    }
    int nCount = 0;
    const Uint8* pState = SDL_GetKeyboardState(&nCount);
    int aUsages[8];
    const int nFound = FindUsbKeysOfVirtualKey(nVirtualKey, aUsages, 8);
    for (int i = 0; i < nFound; ++i)
    {
        if (aUsages[i] >= 0 && aUsages[i] < nCount && pState[aUsages[i]] != 0)
        {
            return true;
        }
    }
    return false;
}

CWindow::CWindow() : m_pWindow(nullptr), m_nWindowId(0), m_bHeadless(false), m_bMinimized(false) {}

CWindow::~CWindow()
{
    Destroy();
}

bool CWindow::Create(const SWindowDesc& desc)
{
    if (m_pWindow != nullptr)
    {
        return false;
    }
    m_bHeadless = !HasDisplay();
    m_bHeadlessPointerPlaced = false;
    if (m_bHeadless)
    {
        // Normal priority: an SDL_VIDEODRIVER set in the environment still wins.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        // The offscreen driver loads EGL with each OpenGL window and unloads it with the last one;
        // the driver below keeps per-process state that an unload strands. Keep it loaded for the
        // life of the process (one load, never closed on purpose).
        static void* s_pEglLibrary = dlopen("libEGL.so.1", RTLD_NOW);
        (void)s_pEglLibrary;
    }
    // A close request must arrive once, as WM_CLOSE, not also as a quit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // A button press that the pump takes within a few milliseconds of the focus coming in would
    // otherwise be dropped as the click that focused the window. When the game has been busy (its
    // start, the menu's load after the intro) the focus event and the player's click wait in the
    // queue together, and that click, aimed at a button the player saw, was lost.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        std::fprintf(stderr, "Cannot start the video system: %s\n", SDL_GetError());
        return false;
    }
    if (s_nPostedEventType.load() == 0)
    {
        const Uint32 nType = SDL_RegisterEvents(1);
        if (nType != static_cast<Uint32>(-1))
        {
            s_nPostedEventType.store(nType);
        }
    }
    Uint32 nFlags = SDL_WINDOW_OPENGL | (desc.m_bVisible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    if (!desc.m_bCaptioned)
    {
        nFlags |= SDL_WINDOW_BORDERLESS;
    }
    SDL_Window* pWindow = SDL_CreateWindow(desc.m_sCaption.c_str(), desc.m_nX, desc.m_nY, desc.m_nClientWidth,
                                           desc.m_nClientHeight, nFlags);
    if (pWindow == nullptr)
    {
        // Without OpenGL (no EGL on the offscreen driver, say) a window is still had: the null
        // device needs nothing more, and an OpenGL device then fails to make its context.
        std::fprintf(stderr, "Cannot create an OpenGL window: %s\n", SDL_GetError());
        pWindow = SDL_CreateWindow(desc.m_sCaption.c_str(), desc.m_nX, desc.m_nY, desc.m_nClientWidth,
                                   desc.m_nClientHeight, nFlags & ~Uint32(SDL_WINDOW_OPENGL));
    }
    if (pWindow == nullptr)
    {
        std::fprintf(stderr, "Cannot create the window: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    SDL_DisableScreenSaver();
    m_pWindow = pWindow;
    m_nWindowId = SDL_GetWindowID(pWindow);
    m_bMinimized = false;
    s_nWindows.fetch_add(1);
    return true;
}

void CWindow::Destroy()
{
    if (m_pWindow == nullptr)
    {
        return;
    }
    s_nWindows.fetch_sub(1);
    // A graphics device still alive on the window keeps it (hidden) until the device goes.
    const bool bDeferred = DeferWindowDestroy(m_pWindow);
    if (!bDeferred)
    {
        SDL_DestroyWindow(static_cast<SDL_Window*>(m_pWindow));
    }
    m_pWindow = nullptr;
    m_nWindowId = 0;
    m_aPending.clear();
    if (!bDeferred)
    {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

bool CWindow::PeekMessage(SWindowMessage& msg)
{
    if (!m_aPending.empty())
    {
        msg = m_aPending.front();
        m_aPending.pop_front();
        return true;
    }
    if (m_pWindow == nullptr)
    {
        return false;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0)
    {
        if (TranslateEvent(&event, msg))
        {
            return true;
        }
    }
    return false;
}

bool CWindow::GetMessage(SWindowMessage& msg)
{
    if (!m_aPending.empty())
    {
        msg = m_aPending.front();
        m_aPending.pop_front();
        return true;
    }
    SDL_Event event;
    // Without a window nothing could ever arrive: answer as if told to quit instead of hanging.
    while (m_pWindow != nullptr && SDL_WaitEvent(&event) != 0)
    {
        if (TranslateEvent(&event, msg))
        {
            return msg.m_nMessage != WM_QUIT;
        }
    }
    msg = MakeMessage(WM_QUIT, 0, 0);
    return false;
}

bool CWindow::PostMessage(uint32_t nMessage, uint32_t nWParam, int32_t nLParam)
{
    const uint32_t nType = s_nPostedEventType.load();
    if (nType == 0 || s_nWindows.load() == 0)
    {
        return false;
    }
    SDL_Event event{};
    event.type = nType;
    event.user.code = static_cast<Sint32>(nMessage);
    event.user.data1 = reinterpret_cast<void*>(static_cast<uintptr_t>(nWParam));
    event.user.data2 = reinterpret_cast<void*>(static_cast<intptr_t>(nLParam));
    return SDL_PushEvent(&event) == 1;
}

bool CWindow::PostQuitMessage(int nExitCode)
{
    return PostMessage(WM_QUIT, static_cast<uint32_t>(nExitCode), 0);
}

bool CWindow::TranslateEvent(const void* pEvent, SWindowMessage& msg)
{
    const SDL_Event& event = *static_cast<const SDL_Event*>(pEvent);
    FeedInputDevices(event);
    if (event.type == s_nPostedEventType.load())
    {
        msg = MakeMessage(static_cast<uint32_t>(event.user.code),
                          static_cast<uint32_t>(reinterpret_cast<uintptr_t>(event.user.data1)),
                          static_cast<int32_t>(reinterpret_cast<intptr_t>(event.user.data2)));
        return true;
    }
    switch (event.type)
    {
    case SDL_QUIT: // SIGINT, SIGTERM: ask the game to close as its window's close box would
        msg = MakeMessage(WM_CLOSE, 0, 0);
        return true;
    case SDL_WINDOWEVENT:
    {
        if (event.window.windowID != m_nWindowId)
        {
            return false;
        }
        int nWidth = 0;
        int nHeight = 0;
        GetClientSize(nWidth, nHeight);
        switch (event.window.event)
        {
        case SDL_WINDOWEVENT_CLOSE:
            msg = MakeMessage(WM_CLOSE, 0, 0);
            return true;
        case SDL_WINDOWEVENT_MINIMIZED:
            m_bMinimized = true;
            msg = MakeMessage(WM_SIZE, SIZE_MINIMIZED, 0);
            return true;
        case SDL_WINDOWEVENT_MAXIMIZED:
            m_bMinimized = false;
            msg = MakeMessage(WM_SIZE, SIZE_MAXIMIZED, MakePointLParam(nWidth, nHeight));
            return true;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            m_bMinimized = false;
            msg = MakeMessage(WM_SIZE, SIZE_RESTORED, MakePointLParam(nWidth, nHeight));
            return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
        {
            const uint32_t nState =
                event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ? WA_ACTIVE : WA_INACTIVE;
            msg = MakeMessage(WM_ACTIVATE, nState | ((m_bMinimized ? 1u : 0u) << 16), 0);
            return true;
        }
        case SDL_WINDOWEVENT_ENTER:
            msg = MakeMessage(WM_SETCURSOR, 0, static_cast<int32_t>(HTCLIENT | (WM_MOUSEMOVE << 16)));
            return true;
        default:
            return false;
        }
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return MakeKeyMessage(event.key.keysym.scancode, event.type == SDL_KEYDOWN, event.key.repeat != 0,
                              GetKeyModifiers(event.key.keysym.mod), msg);
    case SDL_TEXTINPUT:
        QueueText(event.text.text);
        if (m_aPending.empty())
        {
            return false;
        }
        msg = m_aPending.front();
        m_aPending.pop_front();
        return true;
    case SDL_MOUSEMOTION:
        msg = MakeMessage(WM_MOUSEMOVE, GetMouseKeyFlags(event.motion.state),
                          MakePointLParam(event.motion.x, event.motion.y));
        msg.m_nMoveX = event.motion.xrel;
        msg.m_nMoveY = event.motion.yrel;
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        const bool bDown = event.type == SDL_MOUSEBUTTONDOWN;
        uint32_t nMessage = 0;
        uint32_t nXButton = 0;
        switch (event.button.button)
        {
        case SDL_BUTTON_LEFT:
            nMessage = bDown ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            break;
        case SDL_BUTTON_RIGHT:
            nMessage = bDown ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            break;
        case SDL_BUTTON_MIDDLE:
            nMessage = bDown ? WM_MBUTTONDOWN : WM_MBUTTONUP;
            break;
        case SDL_BUTTON_X1:
        case SDL_BUTTON_X2:
            nMessage = bDown ? WM_XBUTTONDOWN : WM_XBUTTONUP;
            nXButton = event.button.button == SDL_BUTTON_X1 ? XBUTTON1 : XBUTTON2;
            break;
        default:
            return false;
        }
        msg = MakeMessage(nMessage, GetMouseKeyFlags(SDL_GetMouseState(nullptr, nullptr)) | (nXButton << 16),
                          MakePointLParam(event.button.x, event.button.y));
        return true;
    }
    case SDL_MOUSEWHEEL:
    {
        int nNotches = event.wheel.y;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
        {
            nNotches = -nNotches;
        }
        if (nNotches == 0)
        {
            return false;
        }
        int nX = 0;
        int nY = 0;
        const uint32_t nButtons = SDL_GetMouseState(&nX, &nY);
        const uint32_t nDelta = static_cast<uint16_t>(static_cast<int16_t>(nNotches * WHEEL_DELTA));
        msg =
            MakeMessage(WM_MOUSEWHEEL, GetMouseKeyFlags(nButtons) | (nDelta << 16), MakePointLParam(nX, nY));
        return true;
    }
    default:
        return false;
    }
}

void CWindow::QueueText(const char* pszUtf8)
{
    // One WM_CHAR per UTF-16 unit, as Windows sends them: a character beyond U+FFFF comes as two.
    for (char16_t nUnit : Utf8ToWide(pszUtf8))
    {
        m_aPending.push_back(MakeMessage(WM_CHAR, nUnit, 1));
    }
}

void CWindow::SetCaptioned(bool bCaptioned)
{
    if (m_pWindow != nullptr)
    {
        SDL_SetWindowBordered(static_cast<SDL_Window*>(m_pWindow), bCaptioned ? SDL_TRUE : SDL_FALSE);
    }
}

void CWindow::SetCaption(const char* pszCaption)
{
    if (m_pWindow != nullptr)
    {
        SDL_SetWindowTitle(static_cast<SDL_Window*>(m_pWindow), pszCaption);
    }
}

bool CWindow::SetClientSize(int nWidth, int nHeight)
{
    if (m_pWindow == nullptr || nWidth <= 0 || nHeight <= 0)
    {
        return false;
    }
    SDL_SetWindowSize(static_cast<SDL_Window*>(m_pWindow), nWidth, nHeight);
    return true;
}

void CWindow::GetClientSize(int& nWidth, int& nHeight) const
{
    nWidth = 0;
    nHeight = 0;
    if (m_pWindow != nullptr)
    {
        SDL_GetWindowSize(static_cast<SDL_Window*>(m_pWindow), &nWidth, &nHeight);
    }
}

void CWindow::Minimize()
{
    if (m_pWindow != nullptr)
    {
        SDL_MinimizeWindow(static_cast<SDL_Window*>(m_pWindow));
    }
}

void CWindow::Restore()
{
    if (m_pWindow != nullptr)
    {
        SDL_RestoreWindow(static_cast<SDL_Window*>(m_pWindow));
    }
}

void CWindow::Hide()
{
    if (m_pWindow != nullptr)
    {
        SDL_HideWindow(static_cast<SDL_Window*>(m_pWindow));
    }
}

void CWindow::Show()
{
    if (m_pWindow != nullptr)
    {
        SDL_ShowWindow(static_cast<SDL_Window*>(m_pWindow));
    }
}

void CWindow::ClipCursor(bool bClip)
{
    if (m_pWindow != nullptr)
    {
        SDL_SetWindowMouseGrab(static_cast<SDL_Window*>(m_pWindow), bClip ? SDL_TRUE : SDL_FALSE);
    }
}

void CWindow::ShowCursor(bool bShow)
{
    if (m_pWindow != nullptr)
    {
        SDL_ShowCursor(bShow ? SDL_ENABLE : SDL_DISABLE);
    }
}

bool CWindow::GetCursorPos(int& nX, int& nY) const
{
    nX = 0;
    nY = 0;
    if (m_pWindow == nullptr)
    {
        return false;
    }
    if (m_bHeadless)
    {
        if (m_bHeadlessPointerPlaced)
        {
            nX = m_nHeadlessPointerX;
            nY = m_nHeadlessPointerY;
        }
        else
        {
            int nWidth = 0, nHeight = 0;
            GetClientSize(nWidth, nHeight);
            nX = nWidth / 2;
            nY = nHeight / 2;
        }
        return true;
    }
    SDL_GetMouseState(&nX, &nY);
    return true;
}

void CWindow::SetCursorPos(int nX, int nY)
{
    if (m_pWindow != nullptr && m_bHeadless)
    {
        m_bHeadlessPointerPlaced = true;
        m_nHeadlessPointerX = nX;
        m_nHeadlessPointerY = nY;
        return;
    }
    if (m_pWindow != nullptr)
    {
        SDL_WarpMouseInWindow(static_cast<SDL_Window*>(m_pWindow), nX, nY);
    }
}

namespace
{
bool PushInputEvent(SDL_Event& event)
{
    if (s_nWindows.load() == 0 || SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return false;
    return SDL_PushEvent(&event) == 1;
}

Uint32 MainWindowId()
{
    return g_pMainWindow != nullptr && g_pMainWindow->IsCreated()
               ? SDL_GetWindowID(static_cast<SDL_Window*>(g_pMainWindow->GetNativeHandle()))
               : 0;
}
} // namespace

bool PushKeyEvent(int nUsbUsage, bool bDown, bool bRepeat)
{
    if (nUsbUsage <= 0 || nUsbUsage >= SDL_NUM_SCANCODES)
        return false;
    SDL_Event event{};
    event.type = bDown ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = MainWindowId();
    event.key.state = bDown ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = bDown && bRepeat ? 1 : 0;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(nUsbUsage);
    event.key.keysym.sym = SDL_GetKeyFromScancode(event.key.keysym.scancode);
    return PushInputEvent(event);
}

bool PushVirtualKeyEvent(uint32_t nVirtualKey, bool bDown)
{
    int nUsage = 0;
    return FindUsbKeysOfVirtualKey(nVirtualKey, &nUsage, 1) == 1 && PushKeyEvent(nUsage, bDown);
}

bool PushTextEvent(const char* pszUtf8)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = MainWindowId();
    if (pszUtf8 == nullptr || std::strlen(pszUtf8) >= sizeof(event.text.text))
        return false;
    std::strcpy(event.text.text, pszUtf8);
    return PushInputEvent(event);
}

bool PushMouseMotionEvent(int nX, int nY, int nRelX, int nRelY)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = MainWindowId();
    event.motion.x = nX;
    event.motion.y = nY;
    event.motion.xrel = nRelX;
    event.motion.yrel = nRelY;
    return PushInputEvent(event);
}

bool PushMouseButtonEvent(int nButton, bool bDown, int nX, int nY)
{
    if (nButton < SDL_BUTTON_LEFT || nButton > SDL_BUTTON_X2)
        return false;
    SDL_Event event{};
    event.type = bDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = MainWindowId();
    event.button.button = static_cast<Uint8>(nButton);
    event.button.state = bDown ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = nX;
    event.button.y = nY;
    return PushInputEvent(event);
}

bool PushMouseWheelEvent(int nNotches)
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = MainWindowId();
    event.wheel.y = nNotches;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return PushInputEvent(event);
}

bool PushFocusEvent(bool bFocused)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = MainWindowId();
    event.window.event = bFocused ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    return PushInputEvent(event);
}

std::string CWindow::GetVideoDriverName()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
    {
        return std::string();
    }
    const char* pszName = SDL_GetCurrentVideoDriver();
    return pszName != nullptr ? std::string(pszName) : std::string();
}

} // namespace Platform
