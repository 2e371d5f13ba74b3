#pragma once

// What OpenAL Soft and ALSA write to stderr of their own accord. Looking for a playback device on a
// machine without a sound card, ALSA reports each step of its configuration that fails and OpenAL
// Soft the device it could not open: nine lines at every start, while the sound manager's own line
// already says that sound stays off. A user who wants the libraries' reasons sets ALSOFT_LOGLEVEL
// (3 shows everything): then both libraries keep reporting as they would.
//
// Main thread only: it may change the process environment, which no other thread may be reading.

namespace Platform
{
// Holds both libraries' reports back while it lives; open a device inside one. OpenAL Soft reads
// its log level once, at its first call, so every way into OpenAL makes one of these first.
class CQuietAudioOpen
{
public:
    CQuietAudioOpen();
    ~CQuietAudioOpen();
    CQuietAudioOpen(const CQuietAudioOpen&) = delete;
    CQuietAudioOpen& operator=(const CQuietAudioOpen&) = delete;

private:
    bool m_bQuiet;
};
} // namespace Platform
