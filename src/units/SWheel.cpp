/*
 * Creates a wheel with a random spin, ends its dust effect, and saves or loads its record. One
 * chain of calls serves both directions, so the order of the fields in that chain is the file
 * format. A loaded record goes through a local copy, is checked for usable numbers, and only then
 * replaces the wheel. The dust effect travels apart from the plain fields, because it is a counted
 * reference to another object.
 */
#include "units/SWheel.h"

#include "core/CBinaryFile.h"
#include "core/Random.h"
#include "effects/CFire.h"
#include "things/SavedRefs.h"

#include <cmath>

namespace
{
constexpr float TWO_PI = 6.28318530717959f;

bool IsFinite(const CVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

SWheel SWheel::MakeDefault()
{
    SWheel wheel;
    // Dividing by 32768 turns a draw of 0 to 32767 into a share of a turn below 1: a draw of 8192
    // gives a quarter turn, about 1.57.
    wheel.m_fSpinAngle = float(NextRandom()) * TWO_PI / 32768.0f;
    return wheel;
}

void SWheel::StopDust()
{
    // With no effect running there is nothing to release, so a second call does nothing.
    if (m_pDust == nullptr)
        return;
    m_pDust->Stop();
    m_pDust->Release();
    m_pDust = nullptr;
}

bool SWheel::SaveLoad(CBinaryFile& file, bool bSave)
{
    // Read into a copy first: a record that fails half way leaves the wheel as it was.
    SWheel wheel = *this;
    // Copying the record takes no reference, so the copy must not carry the wheel's counted
    // pointer.
    wheel.m_pDust = nullptr;
    if (!file.SaveLoadMarker("SWheelStart", bSave) || !file.SaveLoadValue(wheel.m_vMount, bSave) ||
        !file.SaveLoadValue(wheel.m_vSuspension, bSave) || !file.SaveLoadValue(wheel.m_vBaseForward, bSave) ||
        !file.SaveLoadValue(wheel.m_fRadius, bSave) || !file.SaveLoadInt(wheel.m_nPairWheel, bSave) ||
        !file.SaveLoadValue(wheel.m_vForward, bSave) || !file.SaveLoadValue(wheel.m_fSpinAngle, bSave) ||
        !file.SaveLoadValue(wheel.m_vLastContact, bSave) ||
        !file.SaveLoadValue(wheel.m_fCompression, bSave) ||
        !file.SaveLoadValue(wheel.m_afDeflection[0], bSave) ||
        !file.SaveLoadValue(wheel.m_afDeflection[1], bSave) || !file.SaveLoadValue(wheel.m_fSpring, bSave) ||
        !file.SaveLoadValue(wheel.m_fDamper, bSave) ||
        !file.SaveLoadValue(wheel.m_afTyreStiffness[0], bSave) ||
        !file.SaveLoadValue(wheel.m_afTyreStiffness[1], bSave) ||
        !file.SaveLoadValue(wheel.m_afTyreDamping[0], bSave) ||
        !file.SaveLoadValue(wheel.m_afTyreDamping[1], bSave) ||
        !file.SaveLoadValue(wheel.m_fSlideGrip, bSave) ||
        !file.SaveLoadValue(wheel.m_fMaxSteerAngle, bSave) || !file.SaveLoadValue(wheel.m_bBrakes, bSave) ||
        !file.SaveLoadValue(wheel.m_bDriven, bSave) || !file.SaveLoadValue(wheel.m_fSideForce, bSave))
        return false;
    // The reference is saved from the wheel itself, since the copy's pointer was cleared above.
    if (bSave)
        return SaveLoadRefOf(m_pDust, file, true) && file.SaveLoadMarker("SWheelEnd", true);
    // The wheel divides by its radius and indexes its pair wheel: both must make sense, and every
    // number must be one.
    const float afScalars[] = {
        wheel.m_fRadius,          wheel.m_fSpinAngle,         wheel.m_fCompression,
        wheel.m_afDeflection[0],  wheel.m_afDeflection[1],    wheel.m_fSpring,
        wheel.m_fDamper,          wheel.m_afTyreStiffness[0], wheel.m_afTyreStiffness[1],
        wheel.m_afTyreDamping[0], wheel.m_afTyreDamping[1],   wheel.m_fSlideGrip,
        wheel.m_fMaxSteerAngle,   wheel.m_fSideForce};
    for (const float f : afScalars)
        if (!std::isfinite(f))
            return false;
    // Written as !(radius > 0) so that zero and negative radii both fail. A pair index of -1
    // stands for no pair wheel, and the flag bytes may only be 0 or 1.
    if (!IsFinite(wheel.m_vMount) || !IsFinite(wheel.m_vSuspension) || !IsFinite(wheel.m_vBaseForward) ||
        !IsFinite(wheel.m_vForward) || !IsFinite(wheel.m_vLastContact) || !(wheel.m_fRadius > 0.0f) ||
        wheel.m_nPairWheel < -1 || wheel.m_bBrakes > 1 || wheel.m_bDriven > 1)
        return false;
    CFire* pDust = m_pDust;
    if (!SaveLoadRefOf(pDust, file, false))
        return false;
    wheel.m_pDust = pDust;
    *this = wheel;
    return file.SaveLoadMarker("SWheelEnd", false);
}
