/*
 * Defines the pointer through which scripts reach the interface, initially null.
 */
#include "script/ScriptScreens.h"

IScriptScreens* g_pScriptScreens = nullptr;
