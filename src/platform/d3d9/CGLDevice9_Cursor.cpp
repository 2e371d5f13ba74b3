#include "platform/d3d9/CGLDevice9.h"

#include <SDL.h>

namespace Platform
{

void CGLDevice9::DestroyCursor()
{
    if (m_pCursor == nullptr)
        return;
    SDL_Cursor* pCursor = static_cast<SDL_Cursor*>(m_pCursor);
    m_pCursor = nullptr;
    // The window system's pointer must not go on pointing at a freed picture.
    if (SDL_GetCursor() == pCursor)
    {
        SDL_SetCursor(SDL_GetDefaultCursor());
        SDL_ShowCursor(SDL_DISABLE);
    }
    SDL_FreeCursor(pCursor);
}

void CGLDevice9::OnCursorImage()
{
    SDL_Cursor* pOld = static_cast<SDL_Cursor*>(m_pCursor);
    SDL_Cursor* pNew = nullptr;
    if (m_Cursor.m_bHasImage)
    {
        // 0xAARRGGBB words are the ARGB8888 format of SDL.
        SDL_Surface* pSurface = SDL_CreateRGBSurfaceWithFormatFrom(
            m_Cursor.m_adwPixels.data(), int(m_Cursor.m_nWidth), int(m_Cursor.m_nHeight), 32,
            int(m_Cursor.m_nWidth * 4), SDL_PIXELFORMAT_ARGB8888);
        if (pSurface != nullptr)
        {
            pNew = SDL_CreateColorCursor(pSurface, int(m_Cursor.m_nHotSpotX), int(m_Cursor.m_nHotSpotY));
            SDL_FreeSurface(pSurface);
        }
    }
    // The new picture goes up before the old one is freed, so the pointer never shows a freed one.
    m_pCursor = pNew;
    ApplyCursor();
    if (pOld != nullptr)
        SDL_FreeCursor(pOld);
}

void CGLDevice9::OnCursorShow()
{
    ApplyCursor();
}

void CGLDevice9::ApplyCursor()
{
    SDL_Cursor* pCursor = static_cast<SDL_Cursor*>(m_pCursor);
    if (m_Cursor.m_bShown && pCursor != nullptr)
    {
        if (SDL_GetCursor() != pCursor)
            SDL_SetCursor(pCursor);
        if (SDL_ShowCursor(SDL_QUERY) != SDL_ENABLE)
            SDL_ShowCursor(SDL_ENABLE);
        return;
    }
    // Hidden, or no picture yet: the system's arrow must not stand in for the game's cursor.
    if (SDL_ShowCursor(SDL_QUERY) != SDL_DISABLE)
        SDL_ShowCursor(SDL_DISABLE);
}

void CGLDevice9::OnCursorPosition(int32_t nX, int32_t nY)
{
    // Only a pointer that is over the window is moved: a pointer that left a window is the
    // desktop's again. A pointer held for relative motion is never moved (some window systems
    // refuse it), and one that is already there is left alone.
    SDL_Window* pWindow = static_cast<SDL_Window*>(m_pWindow);
    if (pWindow == nullptr || SDL_GetMouseFocus() != pWindow || SDL_GetRelativeMouseMode())
        return;
    int nPointerX = 0, nPointerY = 0;
    SDL_GetMouseState(&nPointerX, &nPointerY);
    if (nPointerX == nX && nPointerY == nY)
        return;
    // The move's own motion event comes with no relative travel (the window system's last
    // position is forgotten at a warp), so it adds no mouse motion for the game.
    SDL_WarpMouseInWindow(pWindow, nX, nY);
}

} // namespace Platform
