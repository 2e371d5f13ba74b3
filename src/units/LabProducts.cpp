// The save forms of the lab products that a building's AI links keep: type indices through the
// saved game's type list, the carrier's animation and bone codes, the frame, the cost.

#include "core/CBinaryFile.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"

namespace
{

// The three animations, the bone, the putting animation and the frame, 4 bytes each.
bool SaveLoadCarrier(CBinaryFile& file, bool bSave, int32_t& nWalk, int32_t& nIdle, int32_t& nTurn,
                     int32_t& nAttach, int32_t& nPutting, float& fFrame)
{
    return file.SaveLoadInt(nWalk, bSave) && file.SaveLoadInt(nIdle, bSave) &&
           file.SaveLoadInt(nTurn, bSave) && file.SaveLoadInt(nAttach, bSave) &&
           file.SaveLoadInt(nPutting, bSave) && file.SaveLoadValue(fFrame, bSave);
}

} // namespace

bool SExplosiveProduct::SaveLoad(CBinaryFile& file, bool bSave, const CUnitDescriptionManager& types)
{
    return types.SaveLoadTypeIndex(file, m_nExplosiveType, bSave) &&
           SaveLoadCarrier(file, bSave, m_nWalkAnimate, m_nIdleAnimate, m_nTurnAnimate, m_nAttachPlace,
                           m_nPuttingAnimate, m_fFramePutting) &&
           m_Cost.SaveLoad(file, bSave) && file.SaveLoadValue(m_fPower, bSave) &&
           file.SaveLoadValue(m_fRadius, bSave);
}

bool SLadderProduct::SaveLoad(CBinaryFile& file, bool bSave, const CUnitDescriptionManager& types)
{
    return types.SaveLoadTypeIndex(file, m_nMovedType, bSave) &&
           types.SaveLoadTypeIndex(file, m_nBasedType, bSave) &&
           SaveLoadCarrier(file, bSave, m_nWalkAnimate, m_nIdleAnimate, m_nTurnAnimate, m_nAttachPlace,
                           m_nPuttingAnimate, m_fFramePutting) &&
           m_Cost.SaveLoad(file, bSave);
}
