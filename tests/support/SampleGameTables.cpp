#include "support/SampleGameTables.h"

#include "effects/CFireSettings.h"
#include "units/CAIDescriptionManager.h"
#include "units/CUnitDescriptionManager.h"

CSampleGameTables::CSampleGameTables()
    : m_Kept(g_GameTables), m_pFires(std::make_unique<CFireSettings>()),
      m_pUnits(std::make_unique<CUnitDescriptionManager>()), m_pAI(std::make_unique<CAIDescriptionManager>())
{
    if (!m_Folder.IsEntered())
        return;
    // In start-up's order: the unit table names effects, the AI tables name unit types, and the
    // unit table's last passes read the AI tables.
    g_GameTables.m_pFireSettings = m_pFires.get();
    m_pFires->LoadList();
    g_GameTables.m_pUnitDescriptions = m_pUnits.get();
    m_pUnits->Load();
    g_GameTables.m_pAIDescriptions = m_pAI.get();
    m_pAI->Load();
    m_pUnits->AssignUnitClasses(m_pAI.get());
    m_pUnits->ResolveReferences(m_pAI.get());
    m_bLoaded = m_pUnits->GetCount() > 0 && m_pAI->GetCount() > 0 && m_pAI->GetForceCount() > 0;
}

CSampleGameTables::~CSampleGameTables()
{
    g_GameTables = m_Kept;
}
