#pragma once

#include <cstdint>
#include <string_view>

class CBinaryFile;

// The music and video player. This form plays no streams: PlayVideo reports that it could not
// start the file, so the caller does not wait for a video that will never end.
class CDirectShowWrapper
{
public:
    CDirectShowWrapper();
    ~CDirectShowWrapper();

    // Registers the console entries.
    void Init();
    // Per frame.
    void Update();
    // After start-up: applies the music volume setting.
    void ApplyVolume();
    // Opens and plays a video as a new stream; false when it cannot be played.
    bool PlayVideo(std::string_view strFile);
    // Stream events posted to the main window.
    void OnGraphNotify(intptr_t lParam);
    // Called by the video state's Enter and Leave.
    void ResumeAll();
    void PollStreams();
    // New game: forget which tracks were played.
    void ResetPlaylist();

    // The music's section of a saved game: this form keeps no playlist.
    bool SaveLoad(CBinaryFile& file, bool bSave);
};
