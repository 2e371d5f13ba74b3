#include "ui/UIServices.h"

CGUIManager* g_pGUIManager = nullptr;
CMenuManager* g_pMenuManager = nullptr;
