// The unit's AI queries. Each answers from the authoritative AI and links on the host and in
// single play, and from the AI mirror (SClientAIInfo) on a network client: the host path and the
// client path are kept apart in every query.

#include "units/CEntity.h"

#include "unitai/CAICinematic.h"
#include "units/SClientAIInfo.h"
#include "units/SUnitDescription.h"

namespace
{
bool MirrorBit(const SClientAIInfo* pMirror, uint32_t dwBit)
{
    return pMirror != nullptr && (pMirror->m_dwFlags & dwBit) != 0;
}
} // namespace

bool CEntity::HasAI() const
{
    if (!IsNetClient())
        return m_pAI != nullptr;
    if (m_dwId == 0)
    {
        const SUnitDescription* pDescription = GetDescription();
        return pDescription != nullptr && !(pDescription->m_strAI == "None");
    }
    return m_pClientAI != nullptr || MirrorBit(m_pClientAIInfo, caiHAS_AI);
}
