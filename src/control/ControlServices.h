#pragma once

// The player's controls the application makes: the input manager (from start-up), the cursor
// and the camera (while the game state is entered). Null when absent; a test fills them with its
// own. Main thread only.

class CInput;
class CCursor;
class CCamera;

extern CInput* g_pInput;
extern CCursor* g_pCursor;
extern CCamera* g_pCamera;
