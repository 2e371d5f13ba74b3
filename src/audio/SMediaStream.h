#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

class CDirectShowWrapper;
class CMediaPlayback;

// One music, ambience or video file the media player plays, with its fades. Its saved form is a
// fixed 1,104-byte record (RECORD_BYTES, little-endian, offsets below); the six interface slots at
// its head hold playback objects in memory and are always written as 0, so a 64-bit build writes
// the same bytes as a 32-bit one.
//
// The name is relative to "Data\Sounds\" for music ("Music\" + track) and ambience
// ("Music\Ambiance\" + name), and relative to "Data\Video\" for a video. Positions are in 100-ns
// units; fade times are the application clock's seconds. Main thread only.
struct SMediaStream
{
    static constexpr size_t RECORD_BYTES = 1104;
    static constexpr size_t NAME_BYTES = 1000;
    // Offsets in the saved record.
    static constexpr size_t OFFSET_NOTIFY_ID = 0x018;
    static constexpr size_t OFFSET_INDEX = 0x01C;
    static constexpr size_t OFFSET_NAME = 0x020;
    static constexpr size_t OFFSET_POSITION = 0x408;
    static constexpr size_t OFFSET_MUSIC = 0x410;
    static constexpr size_t OFFSET_FADE_OUT_START = 0x418;
    static constexpr size_t OFFSET_FADE_OUT_END = 0x420;
    static constexpr size_t OFFSET_FADE_IN_START = 0x428;
    static constexpr size_t OFFSET_FADE_IN_END = 0x430;
    static constexpr size_t OFFSET_VOLUME_FACTOR = 0x438;
    static constexpr size_t OFFSET_FADE = 0x43C;
    static constexpr size_t OFFSET_RESUME_POSITION = 0x440;
    static constexpr size_t OFFSET_LAST_VOLUME = 0x448;
    static constexpr size_t OFFSET_RUNNING = 0x44C;
    // m_nLastVolume before any volume was set.
    static constexpr int32_t NO_VOLUME = 1000000;

    SMediaStream();
    ~SMediaStream();
    SMediaStream(SMediaStream&&) noexcept;
    SMediaStream& operator=(SMediaStream&&) noexcept;

    // Back to a fresh record; a partial reset keeps the index and the name.
    void Reset(bool bFull);
    // The playback object: sound only, or a video's pictures with their sound.
    void CreateGraph(bool bVideo);
    // Opens the file of the name as music or ambience; false when it cannot be played.
    bool BuildAudioGraph();
    // Builds the graph and runs it, from a random place of the file when asked (one draw), else
    // from m_llPosition.
    void StartAudio(bool bRandomStart);
    void OpenAudio(CDirectShowWrapper& owner, std::string_view strName, bool bRandomStart);
    // Opens "Data\Video\" + name; false when it cannot be played (the stream then does not run).
    bool OpenVideo(std::string_view strName);
    // Entering the video state: the video runs from its start; a video that does not run ends the
    // video state at once.
    void StartVideo();
    void SetVolumeFactor(CDirectShowWrapper& owner, float fFactor, const float* pFade = nullptr);
    void ApplyVolume(const CDirectShowWrapper& owner);
    // One frame: the fades, the volume and the position. False when the stream was removed from
    // its owner (not running, or faded out); the record is then gone.
    bool UpdateFade(CDirectShowWrapper& owner);
    void Release();

    bool IsVideo() const;
    bool HasFadeIn() const { return m_dFadeInEnd != m_dFadeInStart; }
    bool HasFadeOut() const { return m_dFadeOutEnd != m_dFadeOutStart; }
    std::string_view GetName() const;
    void SetName(std::string_view strName);
    CMediaPlayback* GetPlayback() const { return m_pGraph.get(); }

    // The saved record, and reading one back (the playback object is not touched).
    void Pack(uint8_t* pRecord) const;
    void Unpack(const uint8_t* pRecord);

    std::unique_ptr<CMediaPlayback> m_pGraph;
    int32_t m_nNotifyId;
    int32_t m_nIndex;
    char m_szName[NAME_BYTES];
    int64_t m_llPosition;
    uint8_t m_bMusic; // 1 music (and video), 0 ambience
    double m_dFadeOutStart;
    double m_dFadeOutEnd;
    double m_dFadeInStart;
    double m_dFadeInEnd;
    float m_fVolumeFactor; // percent
    float m_fFade;         // 0..1
    int64_t m_llResumePosition;
    int32_t m_nLastVolume;
    uint8_t m_bRunning;
};
