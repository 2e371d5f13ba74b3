/*
 * Plays the sound of an effect component in up to three phases: attack, sustain and release. Start
 * picks a variant, copies the settings into m_Values and plays the first phase that has a file;
 * Trigger then follows the torch, moves on to the next phase and deletes the object when nothing
 * is left to play. The copy lets a sound outlive its torch: after DetachFromTorch it carries on
 * from its last place. Start, DetachFromTorch and Trigger can all delete the object, so it must
 * come from new, and a caller must not touch it afterwards unless it knows that it still exists.
 */
#include "effects/CSoundFX.h"

#include "audio/AudioServices.h"
#include "audio/CSound.h"
#include "audio/CSoundEmitterRegistry.h"
#include "audio/CSoundManager.h"
#include "core/CBinaryFile.h"
#include "core/Random.h"
#include "effects/CFire.h"
#include "effects/CFireManager.h"
#include "effects/CFireSetting.h"
#include "effects/CSoundFXSetting.h"
#include "effects/CTorch.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "things/WorldLinks.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr const char* FX_FOLDER = "FX\\";
constexpr const char* SPEECH_FOLDER = "Speech\\";

CSoundManager* GetSoundManager()
{
    return g_pSoundManager;
}

CSoundEmitterRegistry* GetEmitterRegistry()
{
    return g_pWorld != nullptr ? g_pWorld->m_pSoundEmitters : nullptr;
}

double AppTime()
{
    return ReadWorldClock().dAppTime;
}

CVector3 GetTorchPosition(const CTorch* pTorch)
{
    return pTorch != nullptr ? pTorch->m_vPosition : CVector3(0.0f, 0.0f, 0.0f);
}
} // namespace

// The emitter's radius of 1 is provisional; PlayPhase and Trigger pass the real distance to Move.
CSoundFX::CSoundFX(CTorch* pTorch)
    : CFireComponentRuntime(pTorch, -1), CSoundEmitter(GetEmitterRegistry(), GetTorchPosition(pTorch), 1.0f),
      m_dStartTime(0.0), m_nPhase(CSoundFXSetting::sphATTACK), m_nVariant(0), m_pSound(nullptr),
      m_vPlace(GetTorchPosition(pTorch)), m_vDirection(0.0f, 0.0f, 1.0f)
{
}

CSoundFX::~CSoundFX()
{
    DeleteSound();
    // After a detach the torch is null and the list was already left, so there is nothing to
    // unlink.
    if (m_pTorch != nullptr)
        Unlink(m_pTorch->m_apRuntimes[CTorch::rlSOUND]);
}

void CSoundFX::DeleteSound()
{
    delete m_pSound;
    m_pSound = nullptr;
}

const CSoundFXSetting* CSoundFX::GetSetting() const
{
    const CFireSetting* pSetting = m_pTorch != nullptr ? m_pTorch->m_pSetting : nullptr;
    // The type check is what makes the cast below valid. A detached sound gets null here and has
    // to live on m_Values.
    if (pSetting == nullptr || m_nComponent < 0 || m_nComponent >= pSetting->GetComponentCount() ||
        pSetting->GetComponent(m_nComponent)->GetType() != fctSOUND)
        return nullptr;
    return static_cast<const CSoundFXSetting*>(pSetting->GetComponent(m_nComponent));
}

void CSoundFX::TakeValues(const CSoundFXSetting& setting)
{
    for (int i = 0; i < 3; ++i)
    {
        const char* pFile = setting.GetFile(i, m_nVariant);
        // A missing file stays an empty string without the folder, because the phase code tests
        // for empty to skip a phase.
        m_Values.m_asFiles[i] = pFile[0] != '\0' ? std::string(FX_FOLDER) + pFile : std::string();
    }
    const CFire* pFire = m_pTorch != nullptr ? m_pTorch->m_pFire : nullptr;
    // The speech is found by the name of the fire, not by the component's setting; a torch without
    // a fire has none.
    const std::string_view speech = pFire != nullptr ? CFireManager::GetSpeechFile(pFire->m_strName) : "";
    m_Values.m_sSpeech = speech.empty() ? std::string() : std::string(SPEECH_FOLDER) + std::string(speech);
    m_Values.m_fMinDistance = setting.m_fMinDistance;
    m_Values.m_fMaxDistance = setting.m_fMaxDistance;
    m_Values.m_fInsideCone = static_cast<float>(setting.m_nInsideConeAngle);
    m_Values.m_fOutsideCone = static_cast<float>(setting.m_nOutsideConeAngle);
    m_Values.m_nOutsideVolume = setting.m_nConeOutsideVolume;
    m_Values.m_fLifeTime = setting.m_fLifeTime;
    m_Values.m_fStartHeight = setting.m_fStartHeight;
    m_Values.m_fNotificationForce = setting.m_fNotificationForce;
    m_Values.m_fNotificationRadius = setting.m_fNotificationRadius;
}

void CSoundFX::Start(int32_t nComponent)
{
    LinkAtHead(m_pTorch->m_apRuntimes[CTorch::rlSOUND]);
    m_nComponent = nComponent;
    m_dStartTime = AppTime();
    m_nPhase = CSoundFXSetting::sphATTACK;
    const CSoundFXSetting* pSetting = GetSetting();
    const int32_t nVariants = pSetting != nullptr ? pSetting->GetVariantCount() : 0;
    // Scales the random number to a variant index: with 3 variants, 20000 gives 60000 / 32768 = 1.
    // The product is formed in 64 bits so that it cannot overflow.
    m_nVariant = static_cast<int32_t>(static_cast<int64_t>(nVariants) * NextRandom() / 32768);
    if (pSetting != nullptr)
        TakeValues(*pSetting);
    // The order matters: the place uses the start height copied by TakeValues, and PlayPhase
    // positions the sound at that place.
    UpdatePlace();
    PlayPhase();
    NotifyUnits();
    // Nothing to play (sound off, no playable file): the component would only wait for a trigger
    // to end, keeping its effect alive meanwhile (a silent speech lasts its own silent time).
    if (m_pSound == nullptr)
        delete this;
}

void CSoundFX::DetachFromTorch()
{
    if (m_pTorch == nullptr)
        return;
    // Takes the place and direction one last time while the torch is still there; from then on
    // UpdatePlace returns at once and both stay fixed.
    UpdatePlace();
    Unlink(m_pTorch->m_apRuntimes[CTorch::rlSOUND]);
    m_pTorch = nullptr;
    // Without a registry nothing would ever trigger it again.
    if (GetRegistry() == nullptr)
        delete this;
}

void CSoundFX::UpdatePlace()
{
    if (m_pTorch == nullptr)
        return;
    const CSoundFXSetting* pSetting = GetSetting();
    // The global names this component only during the call for the direction and is then put back,
    // so a caller that had set it finds its own value again.
    CFireComponentSetting* pKept = g_pCurrentFireComponent;
    g_pCurrentFireComponent = const_cast<CSoundFXSetting*>(pSetting);
    m_vDirection = m_pTorch->GetEmitDirection();
    g_pCurrentFireComponent = pKept;
    m_vPlace = m_pTorch->m_vPosition + m_vDirection * m_Values.m_fStartHeight;
}

float CSoundFX::GetDistanceFactor() const
{
    return m_Values.m_sSpeech.empty() ? EFFECT_DISTANCE_FACTOR : 1.0f;
}

std::string CSoundFX::GetPhaseFile() const
{
    // A speech takes the place of the attack file only; sustain and release keep theirs.
    if (m_nPhase == CSoundFXSetting::sphATTACK && !m_Values.m_sSpeech.empty())
        return m_Values.m_sSpeech;
    if (m_nPhase < CSoundFXSetting::sphATTACK || m_nPhase > CSoundFXSetting::sphRELEASE)
        return std::string();
    return m_Values.m_asFiles[m_nPhase];
}

// Replaces the current sound with that of the current phase, or of the next one that has a file.
// With only a release file, a start in the attack phase ends up in the release. It leaves m_pSound
// null when no phase remains or no sound could be created, and the callers rely on that.
void CSoundFX::PlayPhase()
{
    DeleteSound();
    // Relies on the phases being consecutive numbers with sphDONE last.
    while (m_nPhase != CSoundFXSetting::sphDONE && GetPhaseFile().empty())
        ++m_nPhase;
    if (m_nPhase == CSoundFXSetting::sphDONE)
        return;
    CSoundManager* pManager = GetSoundManager();
    const bool bFlat = !m_Values.m_sSpeech.empty();
    m_pSound = pManager != nullptr ? pManager->CreateSound(GetPhaseFile(), true, bFlat) : nullptr;
    if (m_pSound == nullptr)
        return;
    // The sustain repeats until Release ends it; the other phases run once.
    if (m_nPhase == CSoundFXSetting::sphSUSTAIN)
        m_pSound->SetLoop(0, CSound::PLAY_LOOPING);
    Move(m_vPlace, m_Values.m_fMaxDistance);
    m_pSound->SetPosition(m_vPlace, m_vDirection);
    const float k = GetDistanceFactor();
    m_pSound->SetDistances(k * m_Values.m_fMinDistance, k * m_Values.m_fMaxDistance);
    m_pSound->SetCone(m_Values.m_fInsideCone, m_Values.m_fOutsideCone, m_Values.m_nOutsideVolume);
    for (int nPhase = CSoundFXSetting::sphSUSTAIN; nPhase <= CSoundFXSetting::sphRELEASE; ++nPhase)
        if (!m_Values.m_asFiles[nPhase].empty())
            m_pSound->QueueFile(m_Values.m_asFiles[nPhase]);
    m_pSound->Start();
    m_pSound->SetPosition(m_vPlace, m_vDirection);
    m_pSound->SetSkipRequest(true);
}

// Cuts the attack or sustain short and goes to the release. A second call during the release
// changes nothing.
void CSoundFX::Release()
{
    // An attack with nothing after it plays to its own end, even past the lifetime; cutting it
    // would leave silence.
    if (m_nPhase == CSoundFXSetting::sphATTACK && m_Values.m_asFiles[CSoundFXSetting::sphSUSTAIN].empty() &&
        m_Values.m_asFiles[CSoundFXSetting::sphRELEASE].empty())
        return;
    if (m_nPhase != CSoundFXSetting::sphATTACK && m_nPhase != CSoundFXSetting::sphSUSTAIN)
        return;
    DeleteSound();
    // Without a release file PlayPhase moves straight on to sphDONE and leaves no sound, so the
    // check in Trigger deletes the object.
    m_nPhase = CSoundFXSetting::sphRELEASE;
    PlayPhase();
}

// One step of the sound; false means that the object has deleted itself.
bool CSoundFX::Trigger(float fDt)
{
    // Tested before the end check, so a sound whose release has no file is freed in this same
    // call.
    if (AppTime() - m_dStartTime >= m_Values.m_fLifeTime &&
        (m_nPhase == CSoundFXSetting::sphATTACK || m_nPhase == CSoundFXSetting::sphSUSTAIN))
        Release();
    if (m_nPhase == CSoundFXSetting::sphDONE || m_pSound == nullptr)
    {
        delete this;
        return false;
    }
    const CSoundManager* pManager = GetSoundManager();
    if (pManager == nullptr || !pManager->IsSoundOn())
    {
        // Sound was switched off: the sound goes now, and the next call finds none and deletes the
        // object.
        DeleteSound();
        return true;
    }
    UpdatePlace();
    Move(m_vPlace, m_Values.m_fMaxDistance);
    m_pSound->SetPosition(m_vPlace, m_vDirection);
    m_pSound->Update(fDt);
    if (pManager->IsVisualizeOn())
        DrawDebug();
    // A sustain that stops playing does not advance the phase here; only Release leads out of it.
    bool bNext = !m_pSound->IsPlaying();
    // The sustain starts two frames before the attack ends, so that there is no gap between them.
    if (!bNext && m_nPhase == CSoundFXSetting::sphATTACK &&
        !m_Values.m_asFiles[CSoundFXSetting::sphSUSTAIN].empty())
        bNext = m_pSound->GetLength() - m_pSound->GetPlayPosition() < 2.0 * ReadWorldClock().dAppFrameTime;
    if (bNext)
    {
        if (m_nPhase == CSoundFXSetting::sphATTACK)
        {
            // PlayPhase skips a missing sustain, so an attack with only a release file goes on to
            // the release, and one with neither ends in sphDONE.
            m_nPhase = CSoundFXSetting::sphSUSTAIN;
            PlayPhase();
        }
        else if (m_nPhase == CSoundFXSetting::sphRELEASE)
            m_nPhase = CSoundFXSetting::sphDONE;
    }
    return true;
}

void CSoundFX::DrawDebug() const
{
    D3DWrapper* pWrapper = g_pD3DWrapper;
    const CSoundManager* pManager = GetSoundManager();
    if (pWrapper == nullptr || pManager == nullptr || m_pSound == nullptr)
        return;
    const bool bMuted = m_pSound->IsMuted();
    const float k = GetDistanceFactor();
    pWrapper->DrawDebugCross(m_vPlace, 0.5f, bMuted ? 0xFFD1879Bu : 0xFFD187FFu);
    const uint32_t dwCircle = bMuted ? 0xFF9C009Bu : 0xFF9C00FFu;
    pWrapper->DrawDebugCircle(m_vPlace, k * m_Values.m_fMinDistance, dwCircle);
    pWrapper->DrawDebugCircle(m_vPlace, k * m_Values.m_fMaxDistance, dwCircle);
    const CVector3 vScreen = pWrapper->ProjectToScreen(m_vPlace);
    // The cross and circles are already drawn; only the text and bar need a screen position, and a
    // depth that is not positive (or is NaN) gives none.
    if (!(vScreen.z > 0.0f))
        return;
    const std::string sFile = GetPhaseFile();
    const size_t nSlash = sFile.find_last_of("\\/");
    const std::string sTitle = nSlash == std::string::npos ? sFile : sFile.substr(nSlash + 1);
    const CVector3 vToListener = pManager->GetListenerPosition() - m_vPlace;
    const float fDistance = std::sqrt(vToListener.x * vToListener.x + vToListener.y * vToListener.y +
                                      vToListener.z * vToListener.z);
    char szText[256];
    // Shows the rounded distance to the listener, the scaled and the plain distance range, and the
    // play position. A long file name is cut to fit the buffer.
    std::snprintf(szText, sizeof(szText), "%s %im(%g/%g)(%g/%g) %3.1f of %3.1fs%s", sTitle.c_str(),
                  static_cast<int>(fDistance + 0.5f), static_cast<double>(k * m_Values.m_fMinDistance),
                  static_cast<double>(k * m_Values.m_fMaxDistance),
                  static_cast<double>(m_Values.m_fMinDistance), static_cast<double>(m_Values.m_fMaxDistance),
                  static_cast<double>(m_pSound->GetPlayPosition()),
                  static_cast<double>(m_pSound->GetLength()), bMuted ? " [MUTE]" : "");
    const int nX = static_cast<int>(vScreen.x) - 10;
    const int nY = static_cast<int>(vScreen.y) + 10;
    pWrapper->DrawDebugText(nX, nY, 0xFFFFFFFFu, szText);
    const float fLength = m_pSound->GetLength();
    // Keeps the division below away from a length of zero. At 1.5 of 6 seconds, 50 of the bar's
    // 200 pixels are filled.
    if (fLength > 0.001f)
    {
        const float fBarY = static_cast<float>(nY) + 14.0f;
        const float fDone = std::clamp(m_pSound->GetPlayPosition() / fLength, 0.0f, 1.0f) * 200.0f;
        pWrapper->DrawDebugRect(static_cast<float>(nX), fBarY, static_cast<float>(nX) + 200.0f, fBarY + 4.0f,
                                0xFFFFFFFFu);
        pWrapper->FillDebugRect(static_cast<float>(nX), fBarY, static_cast<float>(nX) + fDone, fBarY + 4.0f,
                                0xFFFFFFFFu);
    }
}

void CSoundFX::NotifyUnits()
{
    // The units' handler of the noise notice does nothing, so the query that would find them is
    // left out; the two keys are kept for the files that use them.
}

bool CSoundFX::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (!file.SaveLoadMarker("CSoundFXStart", bSave) || !file.SaveLoadInt(m_nComponent, bSave) ||
        !file.SaveLoadValue(m_dStartTime, bSave) || !file.SaveLoadInt(m_nPhase, bSave) ||
        !file.SaveLoadInt(m_nVariant, bSave))
        return false;
    if (!bSave)
    {
        // The copied values are not in the save: they are taken again from the setting, which
        // needs the component and variant read above. A section of another type, a phase out of
        // range or a start time that is not finite fails the load.
        const CSoundFXSetting* pSetting = GetSetting();
        if (pSetting == nullptr || m_nPhase < CSoundFXSetting::sphATTACK ||
            m_nPhase > CSoundFXSetting::sphDONE || m_nVariant < 0 || !std::isfinite(m_dStartTime))
            return false;
        TakeValues(*pSetting);
    }
    // The flag tells the loader whether a sound's data follows; a byte other than 0 or 1 means a
    // damaged file.
    uint8_t nHasSound = m_pSound != nullptr ? 1 : 0;
    if (!file.SaveLoadValue(nHasSound, bSave) || nHasSound > 1)
        return false;
    if (nHasSound != 0)
    {
        if (!bSave)
        {
            DeleteSound();
            m_pSound = new CSound(GetSoundManager());
        }
        if (!m_pSound->SaveLoad(file, bSave))
            return false;
        // The data has to be read even with sound off, or the fields after it would be read from
        // the wrong position; only then is the sound dropped.
        if (!bSave && (GetSoundManager() == nullptr || !GetSoundManager()->IsSoundOn()))
            DeleteSound();
    }
    // The emitter is saved or restored with this place, so it is brought up to date first.
    UpdatePlace();
    if (!CSoundEmitter::SaveLoad(file, bSave, m_vPlace, m_Values.m_fMaxDistance))
        return false;
    return file.SaveLoadMarker("CSoundFXEnd", bSave);
}
