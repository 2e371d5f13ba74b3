#include "control/ControlServices.h"

CInput* g_pInput = nullptr;
CCursor* g_pCursor = nullptr;
CCamera* g_pCamera = nullptr;
SInterfaceLinks g_InterfaceLinks;
SAppActionLinks g_AppActionLinks;
SInputRecordLinks g_InputRecordLinks;
