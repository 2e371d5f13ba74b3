#include "audio/CSoundEmitterRegistry.h"

#include "core/CBinaryFile.h"

CSoundEmitterRegistry::CSoundEmitterRegistry() : m_nDepth(-1), m_nEmitters(0) {}

CSoundEmitterRegistry::~CSoundEmitterRegistry() {}

void CSoundEmitterRegistry::SetDepthFromLandscape(const CLandscape*) {}

void CSoundEmitterRegistry::Update() {}

void CSoundEmitterRegistry::ResetLevel()
{
    m_nDepth = -1;
}

bool CSoundEmitterRegistry::SaveLoad(CBinaryFile& file, bool bSave)
{
    return file.SaveLoadMarker("CSoundEmitterRegistryStart", bSave) &&
           file.SaveLoadMarker("CSoundEmitterRegistryEnd", bSave);
}
