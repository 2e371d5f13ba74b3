#pragma once

// One unit or building type as the unit description table gives it. The table keeps the records
// in file order; a record's position is its type index. Only the fields that the code built so far
// reads are here; the reader fills each from its key in the "Unit" block.

#include "core/CStr.h"
#include "render/SModelDescription.h"

#include <cstdint>

struct SUnitDescription
{
    CStr m_strType;                   // "Type": the type name, the key of the table
    CStr m_strAI = "None";            // "AI": the unit's AI description; "None" for no unit AI
    int32_t m_nNational = 0;          // "National": 1 Aldor, 2 Tesmar, 3 Barbarian, 0 none
    int32_t m_bArtifactChest = 0;     // "ArtifactChest"
    int32_t m_bAISetIntoMap = 0;      // "AISetIntoMap": the footprint goes into the navigation maps
    int32_t m_nResourceQuantity = 0;  // "ResourceQuantity"
    float m_fBricksToBuild = 0.0f;    // "BricksToBuild"
    bool m_bAmbientLightOnly = false; // "AmbientLightOnly"
    int32_t m_nShadowType = 1;        // "ShadowType": 2 dynamic, 0 none, 1 static (any other text)
    float m_fHitPoints = 100.0f;      // "HitPoints": the full health of a unit of the type
    // The "Model" blocks, one variant each, under the type name; the model manager builds its
    // templates from it and keeps pointers into it, so the record never moves once loaded.
    SModelDescription m_Model;
};
