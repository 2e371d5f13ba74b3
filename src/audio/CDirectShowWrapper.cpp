/*
 * Owns the running media streams and drives them frame by frame, with the director CDJ choosing
 * the music. Update delivers waiting end notices, lets the director add or drop streams, advances
 * the graphs and then applies the fades. The streams lie in one vector, so adding or removing can
 * move them, and a pointer to one should not be kept across such a call. Notices carry an id
 * instead, which survives a move. Init creates the director before the settings are read, and a
 * saved section is checked in full before it replaces the running streams.
 */
#include "audio/CDirectShowWrapper.h"

#include "audio/AudioHost.h"
#include "audio/CDJ.h"
#include "audio/CMediaPlayback.h"
#include "core/AppHost.h"
#include "core/CBinaryFile.h"
#include "core/CConsole.h"
#include "core/CSettings.h"
#include "core/CoreServices.h"
#include "core/PlainName.h"
#include "platform/MediaDecoder.h"
#include "platform/Window.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
const char* const CONSOLE_ENTRIES[] = {"MusicOn", "MusicOff", "MusicVisualize", "MusicVolume"};

void OnMusicOnCommand(void*, void* pContext)
{
    static_cast<CDirectShowWrapper*>(pContext)->MusicOn();
}

void OnMusicOffCommand(void*, void* pContext)
{
    static_cast<CDirectShowWrapper*>(pContext)->MusicOff();
}

void OnMusicVolume(void* pValue, void* pContext)
{
    if (pValue)
        static_cast<CDirectShowWrapper*>(pContext)->ApplyMusicLevel(*static_cast<const float*>(pValue));
}

// A saved stream's name: inside "Music\", with no way out of it.
bool IsSavedNameSafe(std::string_view strName)
{
    constexpr std::string_view MUSIC = "music\\";
    // Something must follow the six-character prefix, so the bare folder is refused; a colon could
    // name a drive.
    if (strName.size() <= MUSIC.size() || !IsPlainRelativeName(strName) ||
        strName.find(':') != std::string_view::npos)
        return false;
    for (size_t i = 0; i < MUSIC.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(strName[i])) != MUSIC[i])
            return false;
    return true;
}

bool IsTimeSane(double d)
{
    // NaN or infinity would upset the later fade comparisons and sums.
    return std::isfinite(d) && std::fabs(d) < 1e12;
}
} // namespace

CDirectShowWrapper::CDirectShowWrapper()
    : m_bMusicOn(1), m_bVisualize(1), m_fMusicLevel(100.0f), m_fAmbienceLevel(0.0f), m_bInitialised(0),
      m_bSavedFlag(0), m_bConsole(false)
{
    m_aStreams.reserve(GROW_STEP);
}

CDirectShowWrapper::~CDirectShowWrapper()
{
    // The entries hold this object's address, so they must go before it does; m_bConsole tells
    // whether Init registered them.
    if (m_bConsole && g_pConsole != nullptr)
        for (const char* pszName : CONSOLE_ENTRIES)
            g_pConsole->RemoveEntry(pszName);
    m_pDJ.reset();
    ReleaseStreams();
}

double CDirectShowWrapper::GetTime()
{
    return g_AppClock.dTime;
}

void CDirectShowWrapper::Init()
{
    // Starting from off lets LoadSettings go through MusicOn when a level is loud enough; the
    // constructor's 1 would make it skip that.
    m_bMusicOn = 0;
    m_bVisualize = g_pSettings && g_pSettings->GetBool("Show/DebugVisualize", false) ? 1 : 0;
    m_pDJ = std::make_unique<CDJ>(*this);
    m_pDJ->Init();
    // The decoder is looked for once: without it every stream stays silent and is removed.
    if (!Platform::CMediaDecoder::HasMp3Decoder())
        std::fprintf(stderr, "Music: this system has no MP3 decoder; music stays silent\n");
    LoadSettings();
    if (g_pConsole != nullptr)
    {
        g_pConsole->AddCommand("MusicOn", OnMusicOnCommand, this, true);
        g_pConsole->AddCommand("MusicOff", OnMusicOffCommand, this, true);
        g_pConsole->AddVariable(CONSOLE_BOOL, "MusicVisualize", &m_bVisualize, false, {}, {}, true);
        g_pConsole->AddEntry(CONSOLE_FLOAT, "MusicVolume", SConsoleValue(m_fMusicLevel), OnMusicVolume, true,
                             SConsoleValue(0.0f), SConsoleValue(100.0f), this, true);
        m_bConsole = true;
    }
    m_bInitialised = 1;
}

void CDirectShowWrapper::LoadSettings()
{
    if (g_pSettings != nullptr)
    {
        CSettings& settings = *g_pSettings;
        if (settings.GetBool("Options/Audio/Sound", true))
        {
            m_fMusicLevel =
                std::clamp(static_cast<float>(settings.GetInt("Options/Audio/MusicLevel", 50)), 0.0f, 100.0f);
            const float fEffects =
                std::clamp(settings.GetFloat("Options/Audio/EffectsLevel", 100.0f), 0.0f, 100.0f);
            // Ambience runs at half the effects level: effects at 80 give 40, or 0 with the
            // ambient option off.
            m_fAmbienceLevel =
                fEffects * (settings.GetBool("Options/Audio/Ambient", true) ? 1.0f : 0.0f) * 0.5f;
        }
        else
            m_fMusicLevel = m_fAmbienceLevel = 0.0f;
    }
    // Either level at 1 or more keeps the player on, so ambience can play with the music turned
    // down to 0. Both under 1 turn it off and release the streams.
    if (m_fMusicLevel < 1.0f && m_fAmbienceLevel < 1.0f && m_bMusicOn)
        MusicOff();
    else if ((m_fMusicLevel >= 1.0f || m_fAmbienceLevel >= 1.0f) && !m_bMusicOn)
        MusicOn();
    if (m_pDJ)
        m_pDJ->LoadSettings();
}

void CDirectShowWrapper::SetMusicLevel(float fLevel)
{
    // Stores the level and can turn music on, never off. With music on already, ApplyVolume is
    // what passes the new level to the streams.
    m_fMusicLevel = fLevel;
    if (fLevel >= 1.0f && !m_bMusicOn)
        MusicOn();
}

void CDirectShowWrapper::MusicOn()
{
    if (m_bMusicOn)
        return;
    m_bMusicOn = 1;
    ApplyMusicLevel(m_fMusicLevel);
}

void CDirectShowWrapper::MusicOff()
{
    if (!m_bMusicOn)
        return;
    m_bMusicOn = 0;
    ReleaseStreams();
    // With the streams gone the director must forget its track, or it would wait for its timer
    // instead of starting music once the player is on again.
    if (m_pDJ)
        m_pDJ->Reset();
}

void CDirectShowWrapper::ApplyMusicLevel(float fLevel)
{
    m_fMusicLevel = fLevel;
    for (SMediaStream& stream : m_aStreams)
        stream.ApplyVolume(*this);
}

void CDirectShowWrapper::ApplyVolume()
{
    if (m_bMusicOn)
        ApplyMusicLevel(m_fMusicLevel);
}

void CDirectShowWrapper::ReleaseStreams()
{
    for (SMediaStream& stream : m_aStreams)
        stream.Release();
    m_aStreams.clear();
}

SMediaStream* CDirectShowWrapper::AddStream(bool bVideo)
{
    // One above the highest id in use keeps ids unique among the present streams: 0 and 3 give 4.
    int32_t nId = 0;
    for (const SMediaStream& stream : m_aStreams)
        nId = std::max(nId, stream.m_nNotifyId + 1);
    // Growing in steps keeps moves rare, yet one can happen here, so callers must not use older
    // stream pointers after this call.
    if (m_aStreams.size() == m_aStreams.capacity())
        m_aStreams.reserve(m_aStreams.size() + GROW_STEP);
    SMediaStream& stream = m_aStreams.emplace_back();
    stream.m_nNotifyId = nId;
    stream.m_nIndex = static_cast<int32_t>(m_aStreams.size() - 1);
    stream.CreateGraph(bVideo);
    return &stream;
}

void CDirectShowWrapper::RemoveStream(SMediaStream* pStream)
{
    if (pStream < m_aStreams.data() || pStream >= m_aStreams.data() + m_aStreams.size())
        return;
    pStream->Release();
    m_aStreams.erase(m_aStreams.begin() + (pStream - m_aStreams.data()));
    // Erasing shifts the later streams down by one, so their stored places are renumbered; the
    // notify ids stay as they are.
    for (size_t i = 0; i < m_aStreams.size(); ++i)
        m_aStreams[i].m_nIndex = static_cast<int32_t>(i);
}

SMediaStream* CDirectShowWrapper::FindAmbience()
{
    for (SMediaStream& stream : m_aStreams)
        if (!stream.m_bMusic)
            return &stream;
    return nullptr;
}

void CDirectShowWrapper::PlayMusic(std::string_view strTrack, float fFade)
{
    const double t = GetTime();
    // Streams already fading out keep their schedule, since restarting it would make them linger.
    // At time 100 with a 5-second fade, the old track fades out and the new one in over 100..105.
    // This walk comes before AddStream, so the new stream does not get a fade-out.
    for (SMediaStream& stream : m_aStreams)
        if (stream.m_bMusic && !stream.IsVideo() && !stream.HasFadeOut())
        {
            stream.m_dFadeOutStart = t;
            stream.m_dFadeOutEnd = t + fFade;
        }
    SMediaStream* pStream = AddStream(false);
    pStream->m_dFadeInStart = t;
    pStream->m_dFadeInEnd = t + fFade;
    pStream->SetName(std::string("Music\\") + std::string(strTrack));
    if (!pStream->GetName().empty() && pStream->BuildAudioGraph())
    {
        pStream->m_llPosition = 0;
        pStream->GetPlayback()->SetPosition(0);
        if (pStream->GetPlayback()->Run())
            pStream->m_bRunning = 1;
    }
    if (pStream->HasFadeIn())
    {
        // The volume is applied at once with the fade at 0, so the track does not sound at full
        // strength before the first UpdateFade.
        pStream->m_fVolumeFactor = 100.0f;
        pStream->m_fFade = 0.0f;
        pStream->ApplyVolume(*this);
    }
}

bool CDirectShowWrapper::PlayVideo(std::string_view strName)
{
    // The video is just opened here; PauseForVideo starts it.
    SMediaStream* pStream = AddStream(true);
    return pStream->OpenVideo(strName);
}

void CDirectShowWrapper::PauseForVideo()
{
    // StartVideo may end the video state at once, which calls ResumeAfterVideo and removes the
    // video: the walk goes by index and stops at the array's end.
    for (size_t i = 0; i < m_aStreams.size(); ++i)
    {
        SMediaStream& stream = m_aStreams[i];
        if (stream.IsVideo())
            stream.StartVideo();
        else if (m_bMusicOn && stream.m_bRunning && stream.m_pGraph)
        {
            // The position is kept and m_bRunning stays set: ResumeAfterVideo uses both to tell
            // which streams to restart and where.
            stream.m_llResumePosition = stream.m_pGraph->GetPosition();
            stream.m_pGraph->Stop();
        }
    }
}

void CDirectShowWrapper::ResumeAfterVideo()
{
    for (size_t i = 0; i < m_aStreams.size();)
    {
        SMediaStream& stream = m_aStreams[i];
        if (stream.IsVideo())
        {
            // The index stays, since the next stream has moved into this place.
            RemoveStream(&stream);
            continue;
        }
        if (m_bMusicOn && stream.m_bRunning && stream.m_pGraph)
        {
            // A resume position of -1 means none was kept, and the stream then starts from 0.
            stream.m_pGraph->SetPosition(std::max<int64_t>(stream.m_llResumePosition, 0));
            stream.m_pGraph->Run();
            stream.m_llResumePosition = -1;
        }
        ++i;
    }
}

void CDirectShowWrapper::PostNotify(int32_t nId)
{
    // When the message cannot be posted, the id waits for the next Update, which delivers it
    // itself.
    if (!Platform::CWindow::PostMessage(NOTIFY_MESSAGE, 0, nId))
        m_aPendingNotify.push_back(nId);
}

void CDirectShowWrapper::OnGraphNotify(int32_t nId)
{
    for (SMediaStream& stream : m_aStreams)
    {
        if (stream.m_nNotifyId != nId)
            continue;
        if (!stream.m_pGraph)
            return;
        if (stream.IsVideo())
        {
            if (g_pAudioHost != nullptr)
                g_pAudioHost->EndVideo();
        }
        else
            // Music and ambience loop by starting again.
            stream.m_pGraph->SetPosition(0);
        // Leaving at once matters: EndVideo may come back through ResumeAfterVideo and change the
        // array this loop walks.
        return;
    }
}

void CDirectShowWrapper::OnDeviceClosing()
{
    for (SMediaStream& stream : m_aStreams)
        if (stream.m_pGraph)
            stream.m_pGraph->DetachDevice();
}

void CDirectShowWrapper::ResetPlaylist()
{
    // This stops no stream. A playing level that is now at 0 and not active gives way to the
    // area's list on the director's next pass in a game with area music.
    if (m_pDJ)
        m_pDJ->ResetLevels();
}

std::string CDirectShowWrapper::GetStatisticsText() const
{
    char szPart[1200];
    std::snprintf(szPart, sizeof(szPart), "DShow V=%i%%: ", static_cast<int>(m_fMusicLevel + 0.5f));
    std::string strLine = szPart;
    for (size_t i = 0; i < m_aStreams.size(); ++i)
    {
        const SMediaStream& stream = m_aStreams[i];
        if (!stream.m_pGraph)
            continue;
        const std::string_view strName = stream.GetName();
        const size_t nSlash = strName.find_last_of("\\/");
        const std::string strFile(nSlash == std::string_view::npos ? strName : strName.substr(nSlash + 1));
        std::snprintf(
            szPart, sizeof(szPart), "%i %s: V=%i%%*%2.1f, %2i of %2is. ", static_cast<int>(i),
            strFile.c_str(), static_cast<int>(stream.m_fVolumeFactor + 0.5f),
            static_cast<double>(stream.m_fFade),
            static_cast<int>(stream.m_pGraph->GetPosition() / Platform::CMediaDecoder::UNITS_PER_SECOND),
            static_cast<int>(stream.m_pGraph->GetDuration() / Platform::CMediaDecoder::UNITS_PER_SECOND));
        strLine += szPart;
    }
    return strLine;
}

const std::vector<uint8_t>* CDirectShowWrapper::GetVideoPicture(int& nWidth, int& nHeight,
                                                                uint32_t& nSerial) const
{
    for (const SMediaStream& stream : m_aStreams)
        if (stream.IsVideo() && !stream.m_pGraph->GetPicture().empty())
        {
            nWidth = stream.m_pGraph->GetPictureWidth();
            nHeight = stream.m_pGraph->GetPictureHeight();
            nSerial = stream.m_pGraph->GetPictureSerial();
            return &stream.m_pGraph->GetPicture();
        }
    return nullptr;
}

void CDirectShowWrapper::Update()
{
    // A clock that steps back must not run the graphs backwards.
    const double dDt = std::max(0.0, g_AppClock.dFrameTime);
    std::vector<int32_t> aPending;
    // Swapped out first, so ids queued while these are delivered wait for the next frame and do
    // not disturb the loop.
    aPending.swap(m_aPendingNotify);
    for (int32_t nId : aPending)
        OnGraphNotify(nId);

    // The director goes before the graphs, so a track it starts is advanced in this same frame.
    if (m_pDJ)
        m_pDJ->Update();
    if (m_bVisualize && m_bMusicOn && g_pD3DWrapper)
    {
        g_pD3DWrapper->BeginDebugDraw();
        g_pD3DWrapper->DrawDebugText(1, 60, 0xFF00FFFFu, GetStatisticsText().c_str());
    }
    // A music or ambience file at its end loops at once; a video's end goes through the window's
    // messages, as the state it ends is switched there. (A message pass runs no frame: a loop
    // every few seconds would take frames from the game.)
    for (size_t i = 0; i < m_aStreams.size(); ++i)
    {
        SMediaStream& stream = m_aStreams[i];
        if (!stream.m_pGraph || !stream.m_pGraph->Update(dDt))
            continue;
        if (stream.IsVideo())
            PostNotify(stream.m_nNotifyId);
        else
            OnGraphNotify(stream.m_nNotifyId);
    }
    // A stream removed by its fade leaves the next one at the same place.
    for (size_t i = 0; i < m_aStreams.size();)
        if (m_aStreams[i].UpdateFade(*this))
            ++i;
}

void CDirectShowWrapper::TakeSavedState(SParked& parked)
{
    for (SMediaStream& stream : m_aStreams)
        if (stream.m_pGraph)
            stream.m_pGraph->Stop();
    // The graphs move along with their streams, stopped but not released, and m_bRunning still
    // tells GiveSavedState which ones to restart. A parked set has to end in GiveSavedState, which
    // takes it back, or in DropSavedState, which releases it.
    parked.m_aStreams = std::move(m_aStreams);
    m_aStreams.clear();
    // The moved-from vector has given its storage away, so the constructor's reserve is repeated.
    m_aStreams.reserve(GROW_STEP);
    if (m_pDJ)
        m_pDJ->GetSaved(parked.m_DJ);
    parked.m_bSavedFlag = m_bSavedFlag;
}

void CDirectShowWrapper::GiveSavedState(SParked& parked)
{
    ReleaseStreams();
    m_aStreams = std::move(parked.m_aStreams);
    parked.m_aStreams.clear();
    for (SMediaStream& stream : m_aStreams)
        if (stream.m_pGraph && stream.m_bRunning)
            stream.m_pGraph->Run();
    if (m_pDJ)
        m_pDJ->ApplySaved(parked.m_DJ);
    m_bSavedFlag = parked.m_bSavedFlag;
}

void CDirectShowWrapper::DropSavedState(SParked& parked)
{
    for (SMediaStream& stream : parked.m_aStreams)
        stream.Release();
    parked.m_aStreams.clear();
}

bool CDirectShowWrapper::LoadStreams(CBinaryFile& file, std::vector<SMediaStream>& aLoaded)
{
    int32_t nCount = 0;
    // A false from here on can leave aLoaded partly filled; SaveLoad then throws it away.
    if (!file.ReadCount(nCount, MAX_SAVED_STREAMS, static_cast<int64_t>(SMediaStream::RECORD_BYTES)))
        return false;
    uint8_t aRecord[SMediaStream::RECORD_BYTES];
    for (int32_t i = 0; i < nCount; ++i)
    {
        if (!file.Read(aRecord, sizeof(aRecord)))
            return false;
        SMediaStream& stream = aLoaded.emplace_back();
        stream.Unpack(aRecord);
        // The name must end inside its field: a saved game could leave it open.
        if (std::memchr(stream.m_szName, 0, SMediaStream::NAME_BYTES) == nullptr)
            return false;
        if (stream.m_szName[0] != 0 && !IsSavedNameSafe(stream.GetName()))
            return false;
        if (stream.m_llPosition < 0 || stream.m_llResumePosition < -1 || stream.m_bMusic > 1 ||
            stream.m_bRunning > 1)
            return false;
        if (!IsTimeSane(stream.m_dFadeInStart) || !IsTimeSane(stream.m_dFadeInEnd) ||
            !IsTimeSane(stream.m_dFadeOutStart) || !IsTimeSane(stream.m_dFadeOutEnd))
            return false;
        if (!std::isfinite(stream.m_fVolumeFactor) || stream.m_fVolumeFactor < 0.0f ||
            stream.m_fVolumeFactor > 100.0f || !std::isfinite(stream.m_fFade) || stream.m_fFade < 0.0f ||
            stream.m_fFade > 1.0f)
            return false;
        // OnGraphNotify acts on the first match, so a doubled id would send a notice to the wrong
        // stream.
        for (int32_t j = 0; j < i; ++j)
            if (aLoaded[static_cast<size_t>(j)].m_nNotifyId == stream.m_nNotifyId)
                return false;
    }
    return true;
}

bool CDirectShowWrapper::SaveLoad(CBinaryFile& file, bool bSave)
{
    // The flag is read aside with the rest: a section refused further on leaves the running one.
    uint8_t bSavedFlag = m_bSavedFlag;
    if (!file.SaveLoadMarker("CDirectShowWrapperStart", bSave) || !file.SaveLoad(&bSavedFlag, 1, bSave) ||
        !file.SaveLoadMarker("CDirectShowWrapperMiddle", bSave))
        return false;
    if (bSave)
    {
        int32_t nCount = static_cast<int32_t>(m_aStreams.size());
        if (!file.WriteInt(nCount))
            return false;
        uint8_t aRecord[SMediaStream::RECORD_BYTES];
        for (const SMediaStream& stream : m_aStreams)
        {
            stream.Pack(aRecord);
            if (!file.Write(aRecord, sizeof(aRecord)))
                return false;
        }
        // Without a director a default set is written, so the section has the same layout either
        // way.
        CDJ::SSaved fresh;
        return (m_pDJ ? m_pDJ->SaveLoad(file, true) : CDJ::WriteSaved(file, fresh)) &&
               file.SaveLoadMarker("CDirectShowWrapperEnd", true);
    }

    // Everything is read and checked before the running streams change.
    std::vector<SMediaStream> aLoaded;
    if (!LoadStreams(file, aLoaded))
        return false;
    CDJ::SSaved savedDJ;
    if (!CDJ::ReadSaved(file, savedDJ) || !file.SaveLoadMarker("CDirectShowWrapperEnd", false))
        return false;
    // Nothing after this point refuses the section, so the running state may now change.
    m_bSavedFlag = bSavedFlag;
    if (m_pDJ)
        m_pDJ->ApplySaved(savedDJ);

    ReleaseStreams();
    // With music off the saved streams are dropped and the load still counts as good; the flag and
    // the director's state have already been taken over.
    if (!m_bMusicOn)
        return true;
    const double t = GetTime();
    for (SMediaStream& loaded : aLoaded)
    {
        // Nameless records have no file to open. Skipping them can shift the rest, which is why
        // the place is set again below.
        if (loaded.m_szName[0] == 0)
            continue;
        SMediaStream& stream = m_aStreams.emplace_back(std::move(loaded));
        stream.m_nIndex = static_cast<int32_t>(m_aStreams.size() - 1);
        // Fade times are the clock of the program that saved. One that lies ahead of this clock (a
        // game saved late in a long session) starts its fade again now; one behind has run on.
        if (stream.m_dFadeInStart > t)
        {
            // Shifts the fade and keeps its length: with the clock at 50, a saved fade of 200..205
            // becomes 50..55. The end is moved first because it needs the old start.
            stream.m_dFadeInEnd += t - stream.m_dFadeInStart;
            stream.m_dFadeInStart = t;
        }
        if (stream.m_dFadeOutStart > t)
        {
            stream.m_dFadeOutEnd += t - stream.m_dFadeOutStart;
            stream.m_dFadeOutStart = t;
        }
        // The volume factor stays as saved: a restored track is heard at once, not after the
        // director's next change minutes later. It goes on where it was saved.
        stream.m_nLastVolume = SMediaStream::NO_VOLUME;
        // The saved flag spoke for a graph of the saving program; the one created next has yet to
        // start.
        stream.m_bRunning = 0;
        stream.CreateGraph(false);
        stream.StartAudio(false);
    }
    // Fades are applied before the first frame, so a stream whose fade-out has already ended can
    // go now. The index moves on only when the stream stayed.
    for (size_t i = 0; i < m_aStreams.size();)
        if (m_aStreams[i].UpdateFade(*this))
            ++i;
    return true;
}
