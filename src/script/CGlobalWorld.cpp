#include "script/CGlobalWorld.h"

#include "core/CBinaryFile.h"

#include "core/CConsole.h"
#include "core/CSettings.h"
#include "core/CStr.h"
#include "core/CoreServices.h"
#include "script/CArea.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

CGlobalWorld::CGlobalWorld() : m_pCurrentArea(nullptr), m_bGlobalMission(false), m_bDemoMode(false) {}

CGlobalWorld::~CGlobalWorld()
{
    delete m_pCurrentArea;
}

void CGlobalWorld::RegisterDebugCommands()
{
    if (g_pSettings != nullptr)
        m_strStartArea = g_pSettings->GetString("Debug/StartArea", "CastelonTest").GetString();
}

void CGlobalWorld::Update() {}

void CGlobalWorld::EnterArea()
{
    if (m_pCurrentArea == nullptr)
    {
        m_pCurrentArea = new CArea;
        m_pCurrentArea->m_strName = m_strStartArea;
    }
    CWorld* pWorld = g_pWorld;
    if (pWorld == nullptr)
        return;
    if (pWorld->IsLoaded())
        pWorld->Clear(false);
    // A failed read would leave the previous area's file names: the world stays empty then.
    if (m_pCurrentArea->ReadAreaFile(nullptr, false))
        pWorld->LoadScenery();
    // A missing or damaged area file or height map is said on the console, not left silent.
    if (!pWorld->IsLoaded() && g_pConsole != nullptr)
        g_pConsole->Print(
            FormatString("Area \"%s\" cannot be loaded\n", m_pCurrentArea->GetName().c_str()).c_str());
}

void CGlobalWorld::ShowLoadingScreen(std::string_view) {}

bool CGlobalWorld::SaveLoad(CBinaryFile& file, bool bSave)
{
    return file.SaveLoadMarker("CGlobalWorldStart", bSave) && file.SaveLoadMarker("CGlobalWorldEnd", bSave);
}
