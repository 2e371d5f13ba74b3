#include "ui/UIServices.h"

#include "ui/MenuHost.h"

CGUIManager* g_pGUIManager = nullptr;
CMenuManager* g_pMenuManager = nullptr;
IMenuHost* g_pMenuHost = nullptr;
