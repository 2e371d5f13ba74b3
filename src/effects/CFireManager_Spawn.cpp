/*
 * Starts effects at a place, on a bone of a thing or on the surface of an entity's model, and
 * builds and checks the names by which speech effects carry their file. A spawn first asks the
 * library for the effect's definition; NewFire then makes the fire with its target, author and
 * damage values, and one of the fire's Start methods places it. A fire with a nonzero id is then
 * described in an SFireCreated event. The two speech methods check the file name and go through
 * the same spawning methods with id 0, so they raise no event.
 */
#include "effects/CFireManager.h"

#include "core/PlainName.h"
#include "core/Random.h"
#include "effects/CFire.h"
#include "effects/CFireSettings.h"
#include "effects/WorldEvents.h"
#include "render/CModel.h"
#include "render/SModelHit.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "world/CGameTables.h"

#include <cstring>
#include <string>
#include <string_view>

namespace
{
// GetSetting loads the definition on first use, so this check may read a file. A listed effect
// whose file cannot be read is refused too, and the next spawn of it tries the file again.
bool IsListedEffect(int32_t nEffect)
{
    return nEffect >= 0 && g_GameTables.m_pFireSettings != nullptr &&
           g_GameTables.m_pFireSettings->GetSetting(nEffect) != nullptr;
}

// The id by which the clients know a thing: an entity's or a fire's, else 0.
uint32_t GetThingId(const CThing* pThing)
{
    // 0 stands both for no thing and for a thing that is neither an entity nor a fire, so a
    // receiver cannot tell the two apart.
    if (pThing == nullptr)
        return 0;
    if (pThing->HasClassBits(cbENTITY))
        return static_cast<const CEntity*>(pThing)->m_dwId;
    if (pThing->HasClassBits(cbFIRE))
        return static_cast<uint32_t>(static_cast<const CFire*>(pThing)->m_nId);
    return 0;
}

// A fire with its spawn values (CreateFire's second step).
CFire* NewFire(CThing* pTarget, const CVector3* pTargetPoint, CThing* pAuthor, float fStrength, float fDamage,
               float fRadius, int32_t nDamageArgA, int32_t nDamageArgB, const char* pszName)
{
    CFire* pFire = new CFire;
    // A target thing wins over a target point. FillCommon applies the same rule; if the two
    // differed, the event would describe another target than the fire has.
    if (pTarget != nullptr)
        pFire->SetTargetThing(pTarget);
    else if (pTargetPoint != nullptr)
        pFire->SetTargetPoint(*pTargetPoint);
    pFire->m_fStrength = fStrength;
    pFire->SetAuthor(pAuthor);
    pFire->m_fDamage = fDamage;
    pFire->m_fRadius = fRadius;
    pFire->m_nDamageArgA = nDamageArgA;
    pFire->m_nDamageArgB = nDamageArgB;
    if (pszName != nullptr)
        pFire->m_strName = pszName;
    return pFire;
}

constexpr uint32_t SURFACE_HIT_FLAGS = 6;
constexpr int SURFACE_TRIES = 100;

// A NextRandom value of 16384 gives 0.5; the result stays below 1 as long as NextRandom stays
// below 32768.
float RandomUnit()
{
    return static_cast<float>(NextRandom()) * (1.0f / 32768.0f);
}

// A point on the entity's model near vPoint, the first hit of: the segment through the point along
// the direction; up to 100 segments from random points around it towards random points of the
// entity's box; the segment from beside the point to the entity's origin.
bool FindSurfacePoint(CEntity& entity, CModel& model, const CVector3& vPoint, const CVector3& vDirection,
                      SModelHit& hit)
{
    // For the point (0,0,0) and the direction (0,0,1) the segment runs from (0,0,100) to
    // (0,0,-100). Its length scales with the direction's, and a zero direction shrinks it to the
    // point itself.
    if (model.IntersectSegmentToRecord(vPoint + vDirection * 100.0f, vPoint - vDirection * 100.0f,
                                       SURFACE_HIT_FLAGS, hit))
        return true;
    const CVector3& vHalf = entity.m_vExtents;
    // A try draws six random numbers, so one spawn can take up to 600 from the generator; the cap
    // bounds the cost when the model is hard to hit.
    for (int i = 0; i < SURFACE_TRIES; ++i)
    {
        // Drawn into named values because C++ leaves the evaluation order of constructor arguments
        // open; this way x, y and z get their numbers in a fixed order.
        const float ax = RandomUnit(), ay = RandomUnit(), az = RandomUnit();
        const CVector3 vFrom =
            vPoint + CVector3(3.0f * ax * vHalf.x, 3.0f * ay * vHalf.y, 3.0f * az * vHalf.z);
        const float bx = RandomUnit(), by = RandomUnit(), bz = RandomUnit();
        const CVector3 vTo = entity.m_vPosition + CVector3(bx * vHalf.x, by * vHalf.y, bz * vHalf.z);
        if (model.IntersectSegmentToRecord(vFrom, vTo, SURFACE_HIT_FLAGS, hit))
            return true;
    }
    // The start lies half as far again from the origin as the point does: with the origin at
    // (0,0,0) and the point at (2,0,0) the segment runs from (3,0,0) to (0,0,0).
    return model.IntersectSegmentToRecord(vPoint + (vPoint - entity.m_vOrigin) * 0.5f, entity.m_vOrigin,
                                          SURFACE_HIT_FLAGS, hit);
}

// Fills the fields both kinds of event share. Damage, radius, the damage arguments and the name
// are not put into the event.
void FillCommon(SFireCreated& message, int32_t nEffect, uint32_t dwId, CThing* pTarget,
                const CVector3* pTargetPoint, CThing* pAuthor, float fStrength)
{
    message.m_nEffect = nEffect;
    message.m_dwTargetId = GetThingId(pTarget);
    message.m_bHasTargetPoint = pTarget == nullptr && pTargetPoint != nullptr;
    // The point is written only when the flag is set, so a reader must test the flag first.
    if (message.m_bHasTargetPoint)
        message.m_vTargetPoint = *pTargetPoint;
    message.m_dwAuthorId = GetThingId(pAuthor);
    message.m_dwFireId = dwId;
    message.m_fStrength = fStrength;
}
} // namespace

namespace
{
constexpr std::string_view SPEECH_FOLDER = "..\\Speech\\";
// The longest speech file name (the narrator's and the voices' folders included).
constexpr size_t MAX_SPEECH_FILE = 260;

// A file of the speech folder or one of its subfolders (the language's voice sets): relative,
// no drive, no ".." and no control characters, so that no name reaches outside the folder.
bool IsSpeechFile(std::string_view strFile)
{
    // The order of the tests matters: back() is undefined on an empty view, so this relies on
    // IsPlainRelativeName refusing an empty name first. A trailing separator would name a folder,
    // not a file.
    if (strFile.size() > MAX_SPEECH_FILE || !IsPlainRelativeName(strFile) || strFile.back() == '\\' ||
        strFile.back() == '/')
        return false;
    // Without the cast, a byte such as 0xE9 would be -23 where char is signed and be refused as a
    // control character.
    for (char c : strFile)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}
} // namespace

CStr CFireManager::MakeSpeechName(const char* pszFile)
{
    // The null test must come first, since a string_view cannot be made from a null pointer. The
    // file is checked before the folder is put in front, because the folder itself contains "..".
    if (pszFile == nullptr || !IsSpeechFile(pszFile))
        return CStr();
    CStr strName(std::string(SPEECH_FOLDER).c_str());
    strName += pszFile;
    return strName;
}

bool CFireManager::IsSpeechNameOrEmpty(const CStr& strName)
{
    const std::string_view name = strName.GetView();
    // The first substr clamps to the name's length, so a short name merely fails to match. The
    // second runs only after the ten characters of the folder matched.
    return name.empty() || (name.substr(0, SPEECH_FOLDER.size()) == SPEECH_FOLDER &&
                            IsSpeechFile(name.substr(SPEECH_FOLDER.size())));
}

std::string_view CFireManager::GetSpeechFile(const CStr& strName)
{
    const std::string_view name = strName.GetView();
    // The empty name needs its own test: IsSpeechNameOrEmpty accepts it, and substr(10) on an
    // empty view would throw. The result points into strName's text and must not outlive it.
    return !name.empty() && IsSpeechNameOrEmpty(strName) ? name.substr(SPEECH_FOLDER.size())
                                                         : std::string_view();
}

CFire* CFireManager::CreateFire(int32_t nEffect, uint32_t dwId, const CVector3& vPosition,
                                const CVector3& vDirection, const CVector3& vUp, CThing* pTarget,
                                const CVector3* pTargetPoint, CThing* pAuthor, float fStrength, float fDamage,
                                float fRadius, int32_t nDamageArgA, int32_t nDamageArgB, const char* pszName)
{
    // Refused before anything is allocated, so there is nothing to free.
    if (!IsListedEffect(nEffect))
        return nullptr;
    CFire* pFire = NewFire(pTarget, pTargetPoint, pAuthor, fStrength, fDamage, fRadius, nDamageArgA,
                           nDamageArgB, pszName);
    pFire->Start(vPosition, nEffect, vDirection, vUp, nullptr, nullptr, nullptr, dwId);
    if (dwId != 0)
    {
        SFireCreated message;
        // The kind tells which placement fields are filled: 0 for position, direction and up, 1
        // for a thing's id and a bone.
        message.m_nKind = 0;
        message.m_vPosition = vPosition;
        message.m_vDirection = vDirection;
        message.m_vUp = vUp;
        FillCommon(message, nEffect, dwId, pTarget, pTargetPoint, pAuthor, fStrength);
        WorldEvents::Raise(message);
    }
    return pFire;
}

CFire* CFireManager::CreateFireOnThing(int32_t nEffect, uint32_t dwId, CThing* pThing, int32_t nBone,
                                       CThing* pTarget, const CVector3* pTargetPoint, CThing* pAuthor,
                                       float fStrength, float fDamage, float fRadius, int32_t nDamageArgA,
                                       int32_t nDamageArgB, const char* pszName)
{
    if (pThing == nullptr || !IsListedEffect(nEffect))
        return nullptr;
    CFire* pFire = NewFire(pTarget, pTargetPoint, pAuthor, fStrength, fDamage, fRadius, nDamageArgA,
                           nDamageArgB, pszName);
    pFire->StartOnBone(pThing, nBone, nEffect, dwId);
    pFire->AttachTo(pThing);
    if (dwId != 0)
    {
        SFireCreated message;
        message.m_nKind = 1;
        message.m_dwThingId = GetThingId(pThing);
        message.m_nBone = nBone;
        FillCommon(message, nEffect, dwId, pTarget, pTargetPoint, pAuthor, fStrength);
        WorldEvents::Raise(message);
    }
    return pFire;
}

CFire* CFireManager::CreateFireOnSurface(CEntity* pEntity, const CVector3& vPoint, const CVector3& vDirection,
                                         int32_t nEffect, CThing* pTarget, const CVector3* pTargetPoint,
                                         CThing* pAuthor, float fStrength, float fDamage, float fRadius,
                                         int32_t nDamageArgA, int32_t nDamageArgB)
{
    if (pEntity == nullptr || !IsListedEffect(nEffect))
        return nullptr;
    CModel* pModel = pEntity->GetCurrentModel();
    if (pModel == nullptr)
        return nullptr;
    SModelHit hit;
    // The search comes before NewFire, so a miss on every segment leaves no fire behind.
    if (!FindSurfacePoint(*pEntity, *pModel, vPoint, vDirection, hit))
        return nullptr;
    CFire* pFire = NewFire(pTarget, pTargetPoint, pAuthor, fStrength, fDamage, fRadius, nDamageArgA,
                           nDamageArgB, nullptr);
    pFire->StartOnSurface(pEntity, nEffect, hit);
    pFire->AttachTo(pEntity);
    return pFire;
}

CFire* CFireManager::CreateSpeechFire(CEntity* pEntity, const char* pszFile)
{
    const CStr strName = MakeSpeechName(pszFile);
    if (pEntity == nullptr || strName.IsEmpty() || !IsListedEffect(CFireSettings::SPEECH_INDEX))
        return nullptr;
    int32_t nBone = CUnitDescriptionManager::GetBoneId("Eyes");
    CModel* pModel = pEntity->GetCurrentModel();
    // Falls back to bone 0 when the name "Eyes" has no id, the entity has no current model, or
    // that model lacks the attachment.
    if (nBone < 0 || pModel == nullptr || !pModel->GetAttachmentMatrix(nBone, nullptr))
        nBone = 0;
    return CreateFireOnThing(CFireSettings::SPEECH_INDEX, 0, pEntity, nBone, nullptr, nullptr, nullptr, 0.0f,
                             0.0f, 0.0f, 0, 0, strName.GetString());
}

CFire* CFireManager::CreateNarratorFire(const CVector3& vPosition, const char* pszFile)
{
    const CStr strName = MakeSpeechName(pszFile);
    if (strName.IsEmpty() || !IsListedEffect(CFireSettings::SPEECH_INDEX))
        return nullptr;
    return CreateFire(CFireSettings::SPEECH_INDEX, 0, vPosition, CVector3(0.0f, 0.0f, 1.0f),
                      CVector3(1.0f, 0.0f, 0.0f), nullptr, nullptr, nullptr, 0.0f, 0.0f, 0.0f, 0, 0,
                      strName.GetString());
}
