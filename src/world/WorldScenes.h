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

// A scene is its own list followed by an optional second list (the workers that the production
// scene and the town share).
struct SScene
{
    const char* m_pszCommand;
    const SSceneElement* m_pElements;
    int m_nCount;
    const SSceneElement* m_pMore;
    int m_nMoreCount;
    // The first list is set on the ground after its creation (the town's buildings, trees and
    // grass); otherwise, and for the second list, units keep the place they were created at.
    bool m_bPlaceFirstList;

    int GetCount() const { return m_nCount + m_nMoreCount; }
    const SSceneElement& Get(int i) const { return i < m_nCount ? m_pElements[i] : m_pMore[i - m_nCount]; }
    bool IsPlaced(int i) const { return m_bPlaceFirstList && i < m_nCount; }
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
