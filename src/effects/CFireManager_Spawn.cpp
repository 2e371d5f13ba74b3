#include "effects/CFireManager.h"

#include "app/CApp.h"
#include "core/PlainName.h"
#include "effects/CFire.h"
#include "effects/CFireSettings.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"
#include "net/NetMessages.h"
#include "render/CModel.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"

#include <cstring>
#include <string>
#include <string_view>

namespace
{
bool IsListedEffect(int32_t nEffect)
{
    return nEffect >= 0 && g_pApp != nullptr && g_pApp->m_pFireSettings != nullptr &&
           g_pApp->m_pFireSettings->GetSetting(nEffect) != nullptr;
}

CNetServer* GetServer()
{
    return g_pApp != nullptr && g_pApp->m_pNetworkManager != nullptr ? g_pApp->m_pNetworkManager->m_pServer
                                                                     : nullptr;
}

// The id by which the clients know a thing: an entity's or a fire's, else 0.
uint32_t GetThingId(const CThing* pThing)
{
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

void FillCommon(SFireCreated& message, int32_t nEffect, uint32_t dwId, CThing* pTarget,
                const CVector3* pTargetPoint, CThing* pAuthor, float fStrength)
{
    message.m_nEffect = nEffect;
    message.m_dwTargetId = GetThingId(pTarget);
    message.m_bHasTargetPoint = pTarget == nullptr && pTargetPoint != nullptr;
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
} // namespace

CStr CFireManager::MakeSpeechName(const char* pszFile)
{
    if (pszFile == nullptr || !IsPlainName(pszFile))
        return CStr();
    CStr strName(std::string(SPEECH_FOLDER).c_str());
    strName += pszFile;
    return strName;
}

bool CFireManager::IsSpeechNameOrEmpty(const CStr& strName)
{
    const std::string_view name = strName.GetView();
    return name.empty() || (name.substr(0, SPEECH_FOLDER.size()) == SPEECH_FOLDER &&
                            IsPlainName(name.substr(SPEECH_FOLDER.size())));
}

std::string_view CFireManager::GetSpeechFile(const CStr& strName)
{
    const std::string_view name = strName.GetView();
    return !name.empty() && IsSpeechNameOrEmpty(strName) ? name.substr(SPEECH_FOLDER.size())
                                                         : std::string_view();
}

CFire* CFireManager::CreateFire(int32_t nEffect, uint32_t dwId, const CVector3& vPosition,
                                const CVector3& vDirection, const CVector3& vUp, CThing* pTarget,
                                const CVector3* pTargetPoint, CThing* pAuthor, float fStrength, float fDamage,
                                float fRadius, int32_t nDamageArgA, int32_t nDamageArgB, const char* pszName)
{
    if (!IsListedEffect(nEffect))
        return nullptr;
    CFire* pFire = NewFire(pTarget, pTargetPoint, pAuthor, fStrength, fDamage, fRadius, nDamageArgA,
                           nDamageArgB, pszName);
    pFire->Start(vPosition, nEffect, vDirection, vUp, nullptr, nullptr, nullptr, dwId);
    CNetServer* pServer = GetServer();
    if (pServer != nullptr && dwId != 0)
    {
        SFireCreated message;
        message.m_nKind = 0;
        message.m_vPosition = vPosition;
        message.m_vDirection = vDirection;
        message.m_vUp = vUp;
        FillCommon(message, nEffect, dwId, pTarget, pTargetPoint, pAuthor, fStrength);
        pServer->SendFireCreated(message);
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
    CNetServer* pServer = GetServer();
    if (pServer != nullptr && dwId != 0)
    {
        SFireCreated message;
        message.m_nKind = 1;
        message.m_dwThingId = GetThingId(pThing);
        message.m_nBone = nBone;
        FillCommon(message, nEffect, dwId, pTarget, pTargetPoint, pAuthor, fStrength);
        pServer->SendFireCreated(message);
    }
    return pFire;
}

CFire* CFireManager::CreateFireOnSurface(CEntity*, const CVector3&, const CVector3&, int32_t, CThing*,
                                         const CVector3*, CThing*, float, float, float, int32_t, int32_t)
{
    // Fires on a model's surface belong to the damage component, which this program does not run.
    return nullptr;
}

CFire* CFireManager::CreateSpeechFire(CEntity* pEntity, const char* pszFile)
{
    const CStr strName = MakeSpeechName(pszFile);
    if (pEntity == nullptr || strName.IsEmpty() || !IsListedEffect(CFireSettings::SPEECH_INDEX))
        return nullptr;
    int32_t nBone = CUnitDescriptionManager::GetBoneId("Eyes");
    CModel* pModel = pEntity->GetCurrentModel();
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
