/*
 * Holds the defaults of an object spawner and moves its values to and from a parameter file. Each
 * step runs the base class part first, then its own. The one angle is converted on the way in and
 * out, so the rest of the program sees radians and the file degrees.
 */
#include "effects/CObjectFXSetting.h"

#include "core/CParamFile.h"
#include "effects/FireEffectNames.h"

namespace
{
constexpr float DEGREES_TO_RADIANS = 0.017453292f;
constexpr float RADIANS_TO_DEGREES = 57.29578f;
} // namespace

CObjectFXSetting::CObjectFXSetting()
{
    // A virtual call made in a constructor runs this class's version, not that of a derived class.
    SetDefaults();
}

CObjectFXSetting::~CObjectFXSetting() {}

void CObjectFXSetting::SetDefaults()
{
    CFireComponentSetting::SetDefaults();
    m_strObjectName = "";
    // CObjectFX::SpawnEffect takes a negative index as no effect: it counts the spawn but creates
    // nothing.
    m_nEffect = -1;
    m_bMoveWithFX = true;
    m_nNumber = 1;
    m_fStartRadius = 0.0f;
    m_bUpsideDown = false;
    m_fStartDeviation = 0.0f;
    m_bPersistent = false;
    m_bOnGround = false;
    m_bDivideDamage = true;
    m_fTargetDetectionDistance = 0.0f;
}

void CObjectFXSetting::Load(const CParamFile& file)
{
    CFireComponentSetting::Load(file);
    file.GetString("ObjectName", m_strObjectName);
    GetEffectIndex(file, "Effect", m_nEffect);
    file.GetBool("MoveWithFX", m_bMoveWithFX);
    file.GetInt("Number", m_nNumber);
    file.GetFloat("StartRadius", m_fStartRadius);
    file.GetBool("UpsideDown", m_bUpsideDown);
    // Read through a local so that the member changes only when the key was found, and never holds
    // degrees. 90 becomes about 1.5708.
    float fDegrees = 0.0f;
    if (file.GetFloat("StartDeviation", fDegrees))
        m_fStartDeviation = fDegrees * DEGREES_TO_RADIANS;
    file.GetBool("Persistent", m_bPersistent);
    file.GetBool("OnGround", m_bOnGround);
    file.GetBool("DivideDamageByNumberOfObjects", m_bDivideDamage);
    file.GetFloat("TargetDetectionDistance", m_fTargetDetectionDistance);
}

// The chain stops at the first write that fails, so a false result can leave a partly written
// section.
bool CObjectFXSetting::Save(CParamFile& file) const
{
    return CFireComponentSetting::Save(file) && file.WriteString("ObjectName", m_strObjectName) &&
           WriteEffectName(file, "Effect", m_nEffect) && file.WriteBool("MoveWithFX", m_bMoveWithFX) &&
           file.WriteInt("Number", m_nNumber) && file.WriteFloat("StartRadius", m_fStartRadius) &&
           file.WriteBool("UpsideDown", m_bUpsideDown) &&
           file.WriteFloat("StartDeviation", m_fStartDeviation * RADIANS_TO_DEGREES) &&
           file.WriteBool("Persistent", m_bPersistent) && file.WriteBool("OnGround", m_bOnGround) &&
           file.WriteBool("DivideDamageByNumberOfObjects", m_bDivideDamage) &&
           file.WriteFloat("TargetDetectionDistance", m_fTargetDetectionDistance);
}
