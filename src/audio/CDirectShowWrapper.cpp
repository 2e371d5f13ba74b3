#include "audio/CDirectShowWrapper.h"

#include "core/CBinaryFile.h"

CDirectShowWrapper::CDirectShowWrapper() {}

CDirectShowWrapper::~CDirectShowWrapper() {}

void CDirectShowWrapper::Init() {}

void CDirectShowWrapper::Update() {}

void CDirectShowWrapper::ApplyVolume() {}

bool CDirectShowWrapper::PlayVideo(std::string_view)
{
    return false;
}

void CDirectShowWrapper::OnGraphNotify(intptr_t) {}

void CDirectShowWrapper::ResumeAll() {}

void CDirectShowWrapper::PollStreams() {}

void CDirectShowWrapper::ResetPlaylist() {}

bool CDirectShowWrapper::SaveLoad(CBinaryFile& file, bool bSave)
{
    return file.SaveLoadMarker("CDirectShowWrapperStart", bSave) &&
           file.SaveLoadMarker("CDirectShowWrapperEnd", bSave);
}
