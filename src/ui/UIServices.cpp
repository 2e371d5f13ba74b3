#include "ui/UIServices.h"

#include "ui/MenuLinks.h"

CGUIManager* g_pGUIManager = nullptr;
CMenuManager* g_pMenuManager = nullptr;
SMenuLinks g_MenuLinks;
