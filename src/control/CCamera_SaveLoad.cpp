// The camera's section of a saved game, and the copy of what it holds that a refused load gives back.

#include "control/CCamera.h"

#include "core/CBinaryFile.h"
#include "things/CThing.h"
#include "things/SavedRefs.h"

#include <cmath>

namespace
{
// Wraps std::isfinite, so NaN and both infinities fail. The float and float[2] overloads must stay
// above SaveLoadFinite: those types get no argument-dependent lookup, so the template finds just
// the overloads declared before it.
bool IsFinite(float f)
{
    return std::isfinite(f);
}

bool IsFinite(const CVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsFinite(const CMatrix3& m)
{
    return IsFinite(m.GetRow(0)) && IsFinite(m.GetRow(1)) && IsFinite(m.GetRow(2));
}

bool IsFinite(const SCameraBindingChange& c)
{
    return IsFinite(c.m_fYaw) && IsFinite(c.m_fPitch) && IsFinite(c.m_fDistance) && IsFinite(c.m_fTilt);
}

bool IsFinite(const SCameraBinding& b)
{
    return b.IsFinite();
}

// Taken by reference to an array so that the length stays part of the type; m_vReturnPoint goes
// through SaveLoadFinite as a whole this way.
bool IsFinite(const float (&af)[2])
{
    return IsFinite(af[0]) && IsFinite(af[1]);
}

// A float field (or a record of floats) written raw; a loaded one must be finite: the camera divides
// by its distances and zoom and turns its angles into matrices.
template <class T>
bool SaveLoadFinite(CBinaryFile& file, T& value, bool bSave)
{
    // Saving skips the finite test. On load the value has already been overwritten when the test
    // fails, so a false return doesn't mean the field is unchanged.
    return file.SaveLoadValue(value, bSave) && (bSave || IsFinite(value));
}

// A saved count: loaded, it must fit the bytes left at nBytes an item, and MAX_SAVED_ITEMS.
bool SaveLoadCount(CBinaryFile& file, int32_t& nCount, int nBytes, bool bSave)
{
    // On save nCount is the size to write; on load it is replaced by the number from the file,
    // which callers then use as their loop bound.
    if (!file.SaveLoadInt(nCount, bSave))
        return false;
    if (bSave)
        return true;
    // Tested before the multiplication below, where a negative count would give a negative byte
    // total and pass.
    if (nCount < 0 || nCount > CCamera::MAX_SAVED_ITEMS)
        return false;
    const int64_t nRemaining = file.GetRemaining();
    // A negative remainder skips the size test, leaving the MAX_SAVED_ITEMS limit alone.
    // Otherwise, at 32 bytes an item with 100 bytes left, 3 items (96) pass and 4 (128) are
    // refused. The product is taken in 64 bits so that it can't overflow an int.
    return nRemaining < 0 || static_cast<int64_t>(nCount) * nBytes <= nRemaining;
}

// Checks a motion that was read as one raw record: its kind must lie from 0 to KIND_COUNT - 1, and
// its numbers must be finite.
bool IsValid(const SCameraMotion& m)
{
    return m.m_nKind >= 0 && m.m_nKind < SCameraMotion::KIND_COUNT && IsFinite(m.m_fValue) &&
           IsFinite(m.m_fTarget) && IsFinite(m.m_fVelocity) && IsFinite(m.m_fMaxSpeed) &&
           IsFinite(m.m_fResponse) && IsFinite(m.m_fSlowZone);
}

bool SaveLoadPath(CBinaryFile& file, CDynArray<SCameraPathPoint>& aPath, bool bSave)
{
    int32_t nCount = aPath.GetSize();
    if (!SaveLoadCount(file, nCount, static_cast<int>(sizeof(SCameraPathPoint)), bSave))
        return false;
    // The old points go once the count is accepted, so a refused count leaves the list as it was.
    // A failure further on leaves the points read so far.
    if (!bSave)
        aPath.RemoveAll();
    for (int i = 0; i < nCount; ++i)
    {
        // One working point serves both directions: a copy of the stored point when saving, a
        // fresh one to fill when loading. It is added after all its fields have passed.
        SCameraPathPoint point = bSave ? aPath[i] : SCameraPathPoint();
        if (!SaveLoadFinite(file, point.m_vPosition, bSave) || !SaveLoadFinite(file, point.m_fRate, bSave) ||
            !SaveLoadFinite(file, point.m_fPitch, bSave) || !SaveLoadFinite(file, point.m_fYaw, bSave) ||
            !SaveLoadFinite(file, point.m_fShapeA, bSave) || !SaveLoadFinite(file, point.m_fShapeB, bSave))
            return false;
        if (!bSave)
            aPath.Add(point);
    }
    return true;
}

void CopyThing(CThing*& pTo, CThing* pFrom)
{
    // The new reference is taken before the old one is dropped. If both pointers name the same
    // thing and pTo holds its last reference, the opposite order could destroy it before it is
    // stored again.
    AddRefTo(pFrom);
    ReleaseRef(pTo);
    pTo = pFrom;
}
} // namespace

// Saves or loads through the same chain of calls, so both directions share one layout. A load that
// returns false can leave the camera partly overwritten and its old state already reset; the
// caller needs a copy made with CopySavedState beforehand to go back.
bool CCamera::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (!bSave)
    {
        // The current state is cleared before anything is read. Done after the fields, these calls
        // could disturb the values just loaded.
        ResetMotion();
        Unbind();
        ReleaseRef(m_pLookAtThing);
        m_pLookAtThing = nullptr;
    }
    return file.SaveLoadMarker("CCameraStart", bSave) && SaveLoadFields(file, bSave) &&
           SaveLoadLists(file, bSave) && file.SaveLoadMarker("CCameraEnd", bSave);
}

// The order of the operands is the file layout: moving, adding or removing one changes the format
// for both directions. Each chain stops at the first failure, leaving later fields untouched.
bool CCamera::SaveLoadFields(CBinaryFile& file, bool bSave)
{
    if (!SaveLoadFinite(file, m_vEye, bSave) || !SaveLoadFinite(file, m_mBasis, bSave) ||
        !SaveLoadFinite(file, m_vUp, bSave) || !SaveLoadFinite(file, m_vFlightVelocity, bSave) ||
        !SaveLoadFinite(file, m_fAngleY, bSave) || !SaveLoadFinite(file, m_fAngleZ, bSave) ||
        !SaveLoadFinite(file, m_DefaultBinding, bSave) || !SaveLoadFinite(file, m_Binding, bSave) ||
        !SaveLoadFinite(file, m_ThingViewOffsets, bSave) || !file.SaveLoadValue(m_bBound, bSave) ||
        !SaveLoadFinite(file, m_vBoundTarget, bSave) || !SaveLoadRefOf(m_pBoundThing, file, bSave) ||
        !SaveLoadFinite(file, m_fBaseFieldOfView, bSave) || !SaveLoadFinite(file, m_fDistanceRatio, bSave) ||
        !file.SaveLoadInt(m_nViewMode, bSave) || !file.SaveLoadInt(m_nCameraMode, bSave) ||
        !file.SaveLoadValue(m_bAbsolutelyFree, bSave) || !SaveLoadFinite(file, m_vFlyTo, bSave) ||
        !file.SaveLoadValue(m_bFlyTo, bSave) || !SaveLoadFinite(file, m_fZoom, bSave))
        return false;
    // The zoom divides the field of view; outside its range the projection would be unusable.
    if (!bSave && !(m_fZoom >= MIN_ZOOM && m_fZoom <= MAX_ZOOM))
        return false;
    // The rest of the fields follow in a second chain, so that a bad zoom is refused before they
    // are read.
    if (!SaveLoadFinite(file, m_vFollowDirection, bSave) || !SaveLoadRefOf(m_pFollowedThing, file, bSave) ||
        !SaveLoadFinite(file, m_vLastFreeEye, bSave) || !SaveLoadFinite(file, m_fZoomTarget, bSave) ||
        !file.SaveLoadValue(m_bResetZoom, bSave) || !file.SaveLoadValue(m_bReserved, bSave) ||
        !SaveLoadRefOf(m_pLookAtThing, file, bSave) || !SaveLoadFinite(file, m_vLookAtPoint, bSave) ||
        !file.SaveLoadValue(m_bLookAt, bSave) || !SaveLoadFinite(file, m_fLookAtBlend, bSave) ||
        !SaveLoadFinite(file, m_vHeading, bSave) || !SaveLoadFinite(file, m_fBindingTag, bSave) ||
        !SaveLoadFinite(file, m_BindingChange, bSave) || !SaveLoadFinite(file, m_SavedBinding, bSave) ||
        !SaveLoadFinite(file, m_ThirdChange, bSave) || !file.SaveLoadInt(m_nPendingViewMode, bSave) ||
        !file.SaveLoadValue(m_bPendingThingView, bSave) || !SaveLoadFinite(file, m_fChangeTime, bSave))
        return false;
    // Binding changes divide by their duration.
    return bSave || m_fChangeTime >= 0.001f;
}

// Handles the variable-length part, which follows the fixed fields: motions, the return point, the
// two paths, then the faded list.
bool CCamera::SaveLoadLists(CBinaryFile& file, bool bSave)
{
    int32_t nMotions = m_aMotions.GetSize();
    if (!SaveLoadCount(file, nMotions, static_cast<int>(sizeof(SCameraMotion)), bSave))
        return false;
    if (!bSave)
        m_aMotions.RemoveAll();
    for (int i = 0; i < nMotions; ++i)
    {
        SCameraMotion motion = bSave ? m_aMotions[i] : SCameraMotion();
        // The whole record goes through as raw bytes, unlike path points, which go field by field.
        // The layout of SCameraMotion is therefore part of the format, and the check has to come
        // after the read.
        if (!file.SaveLoadValue(motion, bSave) || (!bSave && !IsValid(motion)))
            return false;
        if (!bSave)
            m_aMotions.Add(motion);
    }
    if (!SaveLoadFinite(file, m_vReturnPoint, bSave) || !SaveLoadPath(file, m_aPath, bSave) ||
        !SaveLoadPath(file, m_aPathSource, bSave) || !m_aFaded.SaveLoad(file, bSave))
        return false;
    // m_aFaded reads its own count, bypassing SaveLoadCount, so its size is held to the same limit
    // afterwards.
    return bSave || m_aFaded.GetSize() <= MAX_SAVED_ITEMS;
}

// Mirrors SaveLoadFields and SaveLoadLists: a field added there must be copied here too, or a
// refused load would leave its loaded value behind.
void CCamera::CopySavedState(const CCamera& from)
{
    // Copying onto itself would empty m_aFaded below before reading from it.
    if (&from == this)
        return;
    m_vEye = from.m_vEye;
    m_mBasis = from.m_mBasis;
    m_vUp = from.m_vUp;
    m_vFlightVelocity = from.m_vFlightVelocity;
    m_fAngleY = from.m_fAngleY;
    m_fAngleZ = from.m_fAngleZ;
    m_DefaultBinding = from.m_DefaultBinding;
    m_Binding = from.m_Binding;
    m_ThingViewOffsets = from.m_ThingViewOffsets;
    m_bBound = from.m_bBound;
    m_vBoundTarget = from.m_vBoundTarget;
    // Thing pointers go through CopyThing, not plain assignment, so that each camera holds a
    // counted reference of its own.
    CopyThing(m_pBoundThing, from.m_pBoundThing);
    m_fBaseFieldOfView = from.m_fBaseFieldOfView;
    m_fDistanceRatio = from.m_fDistanceRatio;
    m_nViewMode = from.m_nViewMode;
    m_nCameraMode = from.m_nCameraMode;
    m_bAbsolutelyFree = from.m_bAbsolutelyFree;
    m_vFlyTo = from.m_vFlyTo;
    m_bFlyTo = from.m_bFlyTo;
    m_fZoom = from.m_fZoom;
    m_vFollowDirection = from.m_vFollowDirection;
    CopyThing(m_pFollowedThing, from.m_pFollowedThing);
    m_vLastFreeEye = from.m_vLastFreeEye;
    m_fZoomTarget = from.m_fZoomTarget;
    m_bResetZoom = from.m_bResetZoom;
    m_bReserved = from.m_bReserved;
    CopyThing(m_pLookAtThing, from.m_pLookAtThing);
    m_vLookAtPoint = from.m_vLookAtPoint;
    m_bLookAt = from.m_bLookAt;
    m_fLookAtBlend = from.m_fLookAtBlend;
    m_vHeading = from.m_vHeading;
    m_fBindingTag = from.m_fBindingTag;
    m_BindingChange = from.m_BindingChange;
    m_SavedBinding = from.m_SavedBinding;
    m_ThirdChange = from.m_ThirdChange;
    m_nPendingViewMode = from.m_nPendingViewMode;
    m_bPendingThingView = from.m_bPendingThingView;
    m_fChangeTime = from.m_fChangeTime;
    m_aMotions = from.m_aMotions;
    // A built-in array can't be assigned whole, so its two elements are copied singly.
    m_vReturnPoint[0] = from.m_vReturnPoint[0];
    m_vReturnPoint[1] = from.m_vReturnPoint[1];
    m_aPath = from.m_aPath;
    m_aPathSource = from.m_aPathSource;
    m_aFaded.RemoveAll();
    m_aFaded.Assign(from.m_aFaded);
}
