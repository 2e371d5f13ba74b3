#pragma once

#include "core/CStr.h"
#include "world/CThingPlacement.h"

// A placement record kept under a name (the lairs of the strategic map).
class CNamedThingPlacement : public CThingPlacement
{
public:
    // The name as a counted string, then the record's fields.
    bool SaveLoad(CBinaryFile& file, bool bSave) override;

    CStr m_strName;
};
