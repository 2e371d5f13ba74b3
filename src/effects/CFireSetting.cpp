/*
 * Reads one effect definition from its file into a list of components and sums up what they need
 * as a whole. Load compares the file's write time with the last one seen and calls Read only on a
 * change. Read drops the old components, builds new ones line by line, readies them once the whole
 * file is in, and has Summarise derive the overall fields.
 */
#include "effects/CFireSetting.h"

#include "core/CParamFile.h"
#include "effects/CFireComponentSetting.h"
#include "effects/CParticleSystemSetting.h"
#include "effects/FireComponentSettings.h"
#include "platform/FileSystem.h"

CFireSetting::CFireSetting(const char* pName)
    : m_bLoaded(false), m_strName(pName), m_nLastWrite(0), m_strDescription("No description"),
      m_fRenderOrderBias(0.0f), m_bRealTimeKey(false), m_nIndex(-1), m_nDamagingParticles(0),
      m_bRealTime(false), m_bVisible(false), m_bLit(false), m_aComponents(10), m_nRevision(0)
{
}

CFireSetting::~CFireSetting()
{
    DeleteComponents();
}

void CFireSetting::DeleteComponents()
{
    for (CFireComponentSetting* pComponent : m_aComponents)
        pComponent->ReleaseTexture();
    for (int i = m_aComponents.GetSize() - 1; i >= 0; --i)
        delete m_aComponents[i];
    m_aComponents.RemoveAll();
}

bool CFireSetting::Load()
{
    // Set even if the reading fails, so that CFireSettings::ReloadChanged keeps checking this
    // definition.
    m_bLoaded = true;
    CStr strPath(FOLDER);
    strPath += m_strName;
    // A missing file has the time -1: it is tried once, and again only when it appears.
    const int64_t nWriteTime = Platform::GetFileWriteTime(strPath.GetView());
    // True here means unchanged, not that components exist: for a missing file the first call
    // fails, as -1 differs from the initial 0, and the second returns true.
    if (nWriteTime == m_nLastWrite)
        return true;
    m_nLastWrite = nWriteTime;
    return Read(strPath.GetString());
}

bool CFireSetting::Read(const char* pPath)
{
    ++m_nRevision;
    DeleteComponents();
    // Clears what the old components contributed, in case the open below fails.
    Summarise();
    CParamFile file;
    if (!file.Open(pPath, HEADER, false))
        return false;
    CFireComponentSetting* pCurrent = nullptr;
    while (file.NextLine())
    {
        // Read on every line, inside sections too.
        file.GetString("Description", m_strDescription);
        file.GetFloat("RenderOrderBias", m_fRenderOrderBias);
        file.GetBool("RealTime", m_bRealTimeKey);
        // The line that opens a section is also passed to the new component's Load below.
        for (int nType = fctSYSTEM; nType < fctCOUNT; ++nType)
            if (file.IsKey(GetFireSectionKey(nType)))
            {
                pCurrent = CreateFireComponentSetting(nType);
                pCurrent->m_strName = file.GetValue();
                m_aComponents.Add(pCurrent);
                break;
            }
        // Lines before the first section reach no component.
        if (pCurrent != nullptr)
            pCurrent->Load(file);
    }
    file.Close();
    for (CFireComponentSetting* pComponent : m_aComponents)
    {
        pComponent->LoadTexture();
        pComponent->Prepare(m_strName.GetString());
    }
    Summarise();
    return true;
}

void CFireSetting::Summarise()
{
    m_nDamagingParticles = 0;
    m_bRealTime = m_bRealTimeKey;
    m_bVisible = false;
    m_bLit = false;
    for (const CFireComponentSetting* pComponent : m_aComponents)
    {
        switch (pComponent->GetType())
        {
        case fctSYSTEM:
        {
            const auto* pSystem = static_cast<const CParticleSystemSetting*>(pComponent);
            // A system of 200 particles with collisions and damage and one of 50 without
            // collisions give 200.
            if (pSystem->m_nCollisions > 0 && pSystem->m_bCollisionDamage)
                m_nDamagingParticles += pSystem->m_nParticles;
            m_bRealTime = m_bRealTime || pSystem->m_bScreen;
            m_bLit = m_bLit || pSystem->m_bLighting;
            m_bVisible = true;
            break;
        }
        case fctLIGHTNING:
        case fctAIRTRAIL:
        case fctSCORCHEDEARTH:
        case fctLIGHT:
            m_bVisible = true;
            break;
        default:
            break;
        }
    }
}
