/*
 * Reports whether SDL holds the mouse in relative mode, unless an override forces the answer; a
 * negative value lifts it.
 */
#include "platform/PointerMode.h"

#include <SDL.h>

namespace Platform
{

namespace
{
int g_nOverride = -1;
}

bool IsPointerRelative()
{
    if (g_nOverride >= 0)
        return g_nOverride != 0;
    return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetRelativeMouseMode() == SDL_TRUE;
}

void OverridePointerRelative(int nRelative)
{
    g_nOverride = nRelative < 0 ? -1 : nRelative != 0 ? 1 : 0;
}

} // namespace Platform
