#pragma once

// Fills the mission scripts' screen door (script/ScriptScreens.h) with the application's answer.
void InstallScriptScreens();
