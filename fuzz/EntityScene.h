#pragma once

// A scene of four plain entities for the fuzz targets of saved entity lists: entity i stands at
// (i, 0, 0) for the given owner, entity 2 is dead, and the scene holds one reference to each.
// Releasing it aborts when a list kept or lost a reference.

#include "units/CEntity.h"

#include <cstdlib>
#include <vector>

namespace Fuzz
{
inline std::vector<CEntity*> MakeEntityScene(int nOwner)
{
    std::vector<CEntity*> apScene;
    for (int i = 0; i < 4; ++i)
    {
        CEntity* pEntity = new CEntity;
        pEntity->AddRef();
        pEntity->m_nOwner = nOwner;
        pEntity->m_vOrigin = CVector3(static_cast<float>(i), 0.0f, 0.0f);
        apScene.push_back(pEntity);
    }
    apScene[2]->m_dwEntityFlags |= efDEAD;
    return apScene;
}

inline void ReleaseEntityScene(std::vector<CEntity*>& apScene)
{
    for (CEntity* pEntity : apScene)
    {
        if (pEntity->GetRefCount() != 1)
            std::abort(); // a list kept or lost a reference
        pEntity->Release();
    }
    apScene.clear();
}
} // namespace Fuzz
