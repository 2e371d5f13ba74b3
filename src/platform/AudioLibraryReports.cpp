#include "platform/AudioLibraryReports.h"

#include <alsa/asoundlib.h>

#include <cstdlib>

namespace Platform
{
namespace
{
void DropAlsaReport(const char*, int, const char*, int, const char*, ...) {}

// Asked once: after the first device the variable is ours.
bool UserAskedForReports()
{
    static const bool s_bAsked = std::getenv("ALSOFT_LOGLEVEL") != nullptr;
    return s_bAsked;
}
} // namespace

CQuietAudioOpen::CQuietAudioOpen() : m_bQuiet(!UserAskedForReports())
{
    if (!m_bQuiet)
        return;
    // OpenAL Soft's errors for the whole process: our calls check every result themselves.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    // ALSA's only while a device opens: a device that works may still have something to say later
    // (an underrun), and OpenAL's mixing thread, which could report it, has not started yet.
    snd_lib_error_set_handler(DropAlsaReport);
}

CQuietAudioOpen::~CQuietAudioOpen()
{
    if (m_bQuiet)
        snd_lib_error_set_handler(nullptr);
}
} // namespace Platform
