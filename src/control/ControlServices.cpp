/*
 * Defines the control services' global pointers, which stay null until something fills them.
 */
#include "control/ControlServices.h"

CInput* g_pInput = nullptr;
CCursor* g_pCursor = nullptr;
CCamera* g_pCamera = nullptr;
IInterfaceRouter* g_pInterfaceRouter = nullptr;
IAppActions* g_pAppActions = nullptr;
IInputRecorder* g_pInputRecorder = nullptr;
