#pragma once

// The fixed test scenes of the world's scene commands: lists of units placed around the point
// under the cursor, created in list order.

#include <cstdint>

struct SSceneElement
{
    const char* m_pszType; // unit description type name
    float m_fDx;           // offset from the cursor point, world units
    float m_fDy;
    float m_fHeading; // radians
    int32_t m_nPlayer;
};

struct SScene
{
    const char* m_pszCommand;
    const SSceneElement* m_pElements;
    int m_nCount;
    // Elements before this position are set on the ground after their creation (the town's
    // buildings, trees and grass); the others keep the place they were created at.
    int m_nPlacedCount;
};

enum EScene
{
    scALDOR_BATTLE,
    scRIDER_BATTLE,
    scPRODUCTION,
    scTOWN,
    scARMY,
    scENEMY_ARMY,
    scCOUNT,
};

extern const SScene g_aScenes[scCOUNT];
