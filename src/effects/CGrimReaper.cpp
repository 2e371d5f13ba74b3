#include "effects/CGrimReaper.h"

#include "core/CBinaryFile.h"

CGrimReaper::CGrimReaper() {}

CGrimReaper::~CGrimReaper() {}

void CGrimReaper::Init() {}

void CGrimReaper::Update() {}

void CGrimReaper::Clear() {}

bool CGrimReaper::SaveLoad(CBinaryFile& file, bool bSave)
{
    return file.SaveLoadMarker("CGrimReaperStart", bSave) && file.SaveLoadMarker("CGrimReaperEnd", bSave);
}
