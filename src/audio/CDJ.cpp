/*
 * Decides which music and ambience should play and tells the stream player when that changes.
 * Update makes the whole choice: it steps the excitement levels, picks a track from the area's
 * list, a level's list or the menu, and hands a pending name to PlayMusic. The list in use and the
 * position in it, m_nLevel and m_nTrack, carry over from one pass to the next. Init must run first
 * to create the levels. A load fills an SSaved and checks it before ApplySaved touches the
 * director.
 */
#include "audio/CDJ.h"

#include "audio/AudioHost.h"
#include "audio/CDirectShowWrapper.h"
#include "audio/MusicRandom.h"
#include "core/AppHost.h"
#include "core/CBinaryFile.h"
#include "core/CSettings.h"
#include "core/CoreServices.h"
#include "core/PlainName.h"
#include "core/Random.h"

#include <algorithm>
#include <cmath>

namespace
{
bool IsUnitValue(float f)
{
    return std::isfinite(f) && f >= 0.0f && f <= 1.0f;
}
} // namespace

void CDJExcitementLevel::Update(double dDt)
{
    // A time under 0.01 s jumps straight to the end value, which avoids dividing by nearly zero.
    // With a rise time of 2 s, a step of 0.5 s adds 0.25; with a fall time of 10 s it takes 0.05.
    // The min lands on exactly 1, the value CDJ::Update tests for.
    if (!m_bActive)
        m_fLevel =
            m_fFallTime < 0.01f ? 0.0f : std::max(0.0f, m_fLevel - static_cast<float>(dDt) / m_fFallTime);
    else
        m_fLevel =
            m_fRiseTime < 0.01f ? 1.0f : std::min(1.0f, m_fLevel + static_cast<float>(dDt) / m_fRiseTime);
}

bool CDJExcitementLevel::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (!file.SaveLoadMarker("CDJExcitementLevelStart", bSave) || !file.SaveLoadValue(m_fRiseTime, bSave) ||
        !file.SaveLoadValue(m_fFallTime, bSave) || !file.SaveLoadValue(m_fLevel, bSave) ||
        !file.SaveLoad(&m_bActive, 1, bSave) || !file.SaveLoadMarker("CDJExcitementLevelEnd", bSave))
        return false;
    // A refused load has already overwritten these fields, which is why ReadSaved loads into a
    // scratch copy.
    return bSave || (std::isfinite(m_fRiseTime) && std::isfinite(m_fFallTime) && IsUnitValue(m_fLevel) &&
                     m_bActive <= 1);
}

CDJ::CDJ(CDirectShowWrapper& owner)
    : m_Owner(owner), m_dLastTime(0.0), m_nLevel(NO_LEVEL), m_nTrack(0), m_strMenuMusic("MenuMusic.mp3"),
      m_dTimer(RandomInterval()), m_bAmbience(1)
{
}

CDJ::~CDJ() = default;

double CDJ::RandomInterval()
{
    // A draw of 0 gives 0.75 * 180 = 135 seconds, a draw of 32767 gives 1.25 * 180 = 225.
    return (0.75 + 0.5 * MusicRandom::Next() / 32767.0) * 180.0;
}

int CDJ::RandomIndex(int nCount)
{
    // Scales a 15-bit draw to 0..nCount - 1: with 3 tracks a draw of 16384 gives 49152 >> 15 = 1.
    return (MusicRandom::Next() * nCount) >> 15;
}

void CDJ::Init()
{
    MusicRandom::Seed(GetRandomSeed());
    m_dLastTime = CDirectShowWrapper::GetTime();
    LoadSettings();
    m_aLevels.clear();
    for (int i = 0; i < LEVEL_COUNT; ++i)
        m_aLevels.push_back(std::make_unique<CDJExcitementLevel>());
    AddTrackPair("Monsters.mp3", "Danger.mp3");
}

void CDJ::LoadSettings()
{
    m_bAmbience = !g_pSettings || g_pSettings->GetBool("Options/Audio/Ambient", true) ? 1 : 0;
}

void CDJ::AddTrackPair(const std::string& strFirst, const std::string& strSecond)
{
    if (m_aLevels.size() < LEVEL_COUNT)
        return;
    m_aLevels[0]->m_aTracks.push_back(strFirst);
    m_aLevels[1]->m_aTracks.push_back(strSecond);
}

void CDJ::Reset()
{
    // NO_LEVEL with track 0 lets the next Update choose afresh, in a game as well as in the menu.
    m_nLevel = NO_LEVEL;
    m_nTrack = 0;
}

void CDJ::ResetLevels()
{
    for (auto& pLevel : m_aLevels)
        pLevel->m_fLevel = 0.0f;
}

void CDJ::Update()
{
    const double dNow = CDirectShowWrapper::GetTime();
    const double dDt = dNow - m_dLastTime;
    // Taken before the music check, so time spent with music off does not arrive later as one long
    // step.
    m_dLastTime = dNow;
    if (!m_Owner.IsMusicOn())
        return;
    const bool bComputerPlayers = g_pAudioHost != nullptr && g_pAudioHost->HasComputerPlayers();
    if (bComputerPlayers)
        for (auto& pLevel : m_aLevels)
            pLevel->m_bActive = 0;
    const int nState = GetRunningStateKind();
    const bool bGame = nState == askGAME;
    if (bGame)
        for (auto& pLevel : m_aLevels)
            pLevel->Update(dDt);

    std::vector<std::string> aArea;
    std::string strAmbience;
    const bool bArea = g_pAudioHost != nullptr && g_pAudioHost->GetAreaMusic(aArea, strAmbience);
    const int nArea = static_cast<int>(aArea.size());

    std::string strPending;
    const int32_t L = m_nLevel;
    int32_t T = m_nTrack;
    int32_t nNewLevel = L;
    if (bGame)
    {
        // Coming from a level, from NO_LEVEL or from the menu (track -1), the area's list is the
        // first choice; the levels below may still overrule it.
        if ((L >= 0 || T < 0) && nArea > 0)
        {
            T = RandomIndex(nArea);
            strPending = aArea[static_cast<size_t>(T)];
            nNewLevel = -1;
        }
        // Goes from the highest level down, so level 1 can take over while level 0 plays, but
        // level 0 cannot displace level 1 until that has fallen to 0.
        for (int i = static_cast<int>(m_aLevels.size()) - 1; i >= 0; --i)
        {
            const CDJExcitementLevel& level = *m_aLevels[static_cast<size_t>(i)];
            if (i == L)
            {
                if (level.m_fLevel > 0.0f)
                {
                    // The playing level holds until it reaches 0, so the area track picked above
                    // is withdrawn.
                    strPending.clear();
                    nNewLevel = L;
                    T = m_nTrack;
                    break;
                }
            }
            else if (level.m_fLevel == 1.0f && !level.m_aTracks.empty())
            {
                const int nTracks = static_cast<int>(level.m_aTracks.size());
                // From one level to another the track position is kept but cut to the new list:
                // position 4 becomes 0 in a list of one.
                T = L < 0 ? RandomIndex(nTracks) : std::clamp(m_nTrack, 0, nTracks - 1);
                strPending = level.m_aTracks[static_cast<size_t>(T)];
                nNewLevel = i;
                break;
            }
        }
    }
    else if (nState == askMENU && T >= 0)
    {
        // Track -1 marks the menu music as started, which stops it from restarting on the next
        // pass and makes a following game pick an area track.
        T = -1;
        strPending = m_strMenuMusic;
        nNewLevel = -1;
    }
    m_nLevel = nNewLevel;
    m_nTrack = T;

    if (strPending.empty() && bGame)
    {
        const std::vector<std::string>* pList = nullptr;
        if (m_nLevel < 0)
            pList = &aArea;
        else if (m_nLevel < static_cast<int32_t>(m_aLevels.size()))
            pList = &m_aLevels[static_cast<size_t>(m_nLevel)]->m_aTracks;
        const int n = pList ? static_cast<int>(pList->size()) : 0;
        // With a single track the redraw below would never find a different one.
        if (n > 1)
        {
            m_dTimer -= dDt;
            if (m_dTimer <= 0.0)
            {
                int nNext = RandomIndex(n);
                while (nNext == m_nTrack)
                    nNext = RandomIndex(n);
                m_nTrack = nNext;
                strPending = (*pList)[static_cast<size_t>(nNext)];
            }
        }
    }
    if (!strPending.empty())
    {
        m_Owner.PlayMusic(strPending, CROSS_FADE);
        m_dTimer = RandomInterval();
    }
    UpdateAmbience(bGame && bComputerPlayers && bArea);
}

void CDJ::UpdateAmbience(bool bAreaHere)
{
    std::vector<std::string> aArea;
    std::string strAmbience;
    if (bAreaHere && g_pAudioHost != nullptr)
        g_pAudioHost->GetAreaMusic(aArea, strAmbience);
    if (!bAreaHere || strAmbience.empty() || !m_bAmbience)
    {
        if (SMediaStream* pAmbience = m_Owner.FindAmbience())
            m_Owner.RemoveStream(pAmbience);
        return;
    }
    const std::string strName = "Music\\Ambiance\\" + strAmbience;
    SMediaStream* pAmbience = m_Owner.FindAmbience();
    // A stream with the wanted name is kept. Others are removed first, and the search is repeated
    // because a removal shifts the array.
    while (pAmbience && pAmbience->GetName() != strName)
    {
        m_Owner.RemoveStream(pAmbience);
        pAmbience = m_Owner.FindAmbience();
    }
    if (!pAmbience)
    {
        pAmbience = m_Owner.AddStream(false);
        // FindAmbience recognises ambience by this flag being 0, so the next pass finds this
        // stream again.
        pAmbience->m_bMusic = 0;
        pAmbience->OpenAudio(m_Owner, strName, true);
    }
    pAmbience->SetVolumeFactor(m_Owner, 100.0f);
}

bool CDJ::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (!bSave)
    {
        SSaved saved;
        if (!ReadSaved(file, saved))
            return false;
        ApplySaved(saved);
        return true;
    }
    SSaved saved;
    GetSaved(saved);
    return WriteSaved(file, saved);
}

void CDJ::GetSaved(SSaved& saved) const
{
    saved.m_nLevel = m_nLevel;
    saved.m_nTrack = m_nTrack;
    saved.m_strMenuMusic = m_strMenuMusic;
    for (size_t i = 0; i < m_aLevels.size() && i < LEVEL_COUNT; ++i)
    {
        saved.m_aLevels[i] = *m_aLevels[i];
        saved.m_aLevels[i].m_aTracks.clear();
    }
    saved.m_dTimer = m_dTimer;
    saved.m_nRandomSeed = MusicRandom::GetSeed();
}

bool CDJ::WriteSaved(CBinaryFile& file, SSaved& saved)
{
    if (!file.SaveLoadMarker("CDJStart", true) || !file.WriteInt(saved.m_nLevel) ||
        !file.WriteInt(saved.m_nTrack) || !file.WriteStdString(saved.m_strMenuMusic))
        return false;
    for (CDJExcitementLevel& level : saved.m_aLevels)
        if (!level.SaveLoad(file, true))
            return false;
    return file.SaveLoadValue(saved.m_dTimer, true) && file.SaveLoadValue(saved.m_nRandomSeed, true) &&
           file.SaveLoadMarker("CDJEnd", true);
}

bool CDJ::ReadSaved(CBinaryFile& file, SSaved& saved)
{
    if (!file.SaveLoadMarker("CDJStart", false) || !file.ReadInt(saved.m_nLevel) ||
        !file.ReadInt(saved.m_nTrack) || !file.ReadStdString(saved.m_strMenuMusic))
        return false;
    const int32_t L = saved.m_nLevel;
    // The track has no upper limit here because Update draws or clamps an index before using it.
    // The menu name must be plain, as PlayMusic appends it to the music folder.
    if ((L != -1 && L != 0 && L != 1 && L != NO_LEVEL) || saved.m_nTrack < -1 ||
        !IsPlainName(saved.m_strMenuMusic))
        return false;
    for (CDJExcitementLevel& level : saved.m_aLevels)
        if (!level.SaveLoad(file, false))
            return false;
    // The wait is at most the longest interval.
    return file.SaveLoadValue(saved.m_dTimer, false) && std::isfinite(saved.m_dTimer) &&
           saved.m_dTimer <= 225.0 && saved.m_dTimer >= -1e6 &&
           file.SaveLoadValue(saved.m_nRandomSeed, false) && file.SaveLoadMarker("CDJEnd", false);
}

void CDJ::ApplySaved(const SSaved& saved)
{
    m_nLevel = saved.m_nLevel;
    m_nTrack = saved.m_nTrack;
    m_strMenuMusic = saved.m_strMenuMusic;
    for (size_t i = 0; i < m_aLevels.size() && i < LEVEL_COUNT; ++i)
    {
        CDJExcitementLevel& level = *m_aLevels[i];
        // Copied field by field: GetSaved and the file carry no tracks, so assigning the whole
        // level would wipe its list.
        level.m_fRiseTime = saved.m_aLevels[i].m_fRiseTime;
        level.m_fFallTime = saved.m_aLevels[i].m_fFallTime;
        level.m_fLevel = saved.m_aLevels[i].m_fLevel;
        level.m_bActive = saved.m_aLevels[i].m_bActive;
    }
    m_dTimer = saved.m_dTimer;
    MusicRandom::Seed(saved.m_nRandomSeed);
    // The clock restarts here, so the gap before the load does not count against the timer.
    m_dLastTime = CDirectShowWrapper::GetTime();
}
