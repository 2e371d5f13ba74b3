#include "world/CNamedThingPlacement.h"

#include "core/CBinaryFile.h"

bool CNamedThingPlacement::SaveLoad(CBinaryFile& file, bool bSave)
{
    return file.SaveLoadString(m_strName, bSave) && CThingPlacement::SaveLoad(file, bSave);
}
