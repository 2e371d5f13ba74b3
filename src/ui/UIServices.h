#pragma once

// The interface the application makes: the interface manager (from start-up) and the menus (while
// the menu state is entered). Null when absent. Main thread only.

class CGUIManager;
class CMenuManager;

extern CGUIManager* g_pGUIManager;
extern CMenuManager* g_pMenuManager;
