#include "platform/MediaDecoder.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace Platform
{
namespace
{
constexpr int IO_BUFFER_SIZE = 32768;
// Packets one call may read without a frame coming out: a damaged file may hold nothing but
// packets the decoder refuses, and each call must end.
constexpr int MAX_BARREN_PACKETS = 2048;
// Reads one call may make beyond one pass over the file, so that no demuxer loop runs for ever.
constexpr int64_t EXTRA_READS = 256;
// The most samples one decoded frame may claim (MP3 frames hold 1,152).
constexpr int MAX_FRAME_SAMPLES = 1 << 18;

bool IsAllowedCodec(AVCodecID nId)
{
    switch (nId)
    {
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_U8:
    case AV_CODEC_ID_ADPCM_MS:
    case AV_CODEC_ID_ADPCM_IMA_WAV:
    case AV_CODEC_ID_MJPEG:
    case AV_CODEC_ID_MSVIDEO1:
        return true;
    default:
        return false;
    }
}

int64_t ToUnits(int64_t llValue, AVRational tb)
{
    return av_rescale_q(llValue, tb, AVRational{1, static_cast<int>(CMediaDecoder::UNITS_PER_SECOND)});
}
} // namespace

struct CMediaDecoder::SState
{
    std::shared_ptr<const std::vector<uint8_t>> m_pBytes;
    size_t m_nReadAt = 0;
    int64_t m_nReads = 0;
    int64_t m_nReadLimit = 0;
    AVIOContext* m_pIo = nullptr;
    AVFormatContext* m_pFormat = nullptr;
    AVCodecContext* m_pCodec = nullptr;
    AVFrame* m_pFrame = nullptr;
    AVPacket* m_pPacket = nullptr;
    SwrContext* m_pResample = nullptr;
    SwsContext* m_pScale = nullptr;
    int m_nStream = -1;
    AVRational m_TimeBase = {1, 1};
    EKind m_Kind = mkAUDIO;
    // The resampler's input, so that a stream that changes its layout gets a new one.
    int m_nInRate = 0;
    int m_nInFormat = -1;
    AVChannelLayout m_InLayout = {};
    std::vector<int16_t> m_aPending; // converted stereo samples not yet handed out
    size_t m_nPendingAt = 0;         // samples (not frames) of m_aPending already handed out
    int64_t m_llPosition = 0;
    // Audio: the position is the last seek's time plus the frames handed out since, so that no
    // rounding adds up over a long file.
    int64_t m_llBase = 0;
    int64_t m_nFramesOut = 0;
    int64_t m_llSkipUntil = -1; // after a seek: samples before this time are dropped
    bool m_bDrained = false;    // the demuxer has ended and the decoder was told
    bool m_bEnd = false;

    void BeginCall() { m_nReadLimit = m_nReads + EXTRA_READS + 2 * (m_pBytes->size() / IO_BUFFER_SIZE); }

    ~SState()
    {
        av_channel_layout_uninit(&m_InLayout);
        sws_freeContext(m_pScale);
        swr_free(&m_pResample);
        av_packet_free(&m_pPacket);
        av_frame_free(&m_pFrame);
        avcodec_free_context(&m_pCodec);
        avformat_close_input(&m_pFormat);
        if (m_pIo)
        {
            av_freep(&m_pIo->buffer);
            avio_context_free(&m_pIo);
        }
    }

    static int Read(void* pOpaque, uint8_t* pOut, int nSize)
    {
        SState& s = *static_cast<SState*>(pOpaque);
        ++s.m_nReads;
        const std::vector<uint8_t>& aBytes = *s.m_pBytes;
        if (s.m_nReadAt >= aBytes.size() || nSize <= 0)
            return AVERROR_EOF;
        const size_t nCount = std::min(aBytes.size() - s.m_nReadAt, static_cast<size_t>(nSize));
        std::memcpy(pOut, aBytes.data() + s.m_nReadAt, nCount);
        s.m_nReadAt += nCount;
        return static_cast<int>(nCount);
    }

    static int64_t Seek(void* pOpaque, int64_t llOffset, int nWhence)
    {
        SState& s = *static_cast<SState*>(pOpaque);
        const int64_t llSize = static_cast<int64_t>(s.m_pBytes->size());
        int64_t llAt = 0;
        switch (nWhence & ~AVSEEK_FORCE)
        {
        case AVSEEK_SIZE:
            return llSize;
        case SEEK_SET:
            llAt = llOffset;
            break;
        case SEEK_CUR:
            llAt = static_cast<int64_t>(s.m_nReadAt) + llOffset;
            break;
        case SEEK_END:
            llAt = llSize + llOffset;
            break;
        default:
            return AVERROR(EINVAL);
        }
        if (llAt < 0 || llAt > llSize)
            return AVERROR(EINVAL);
        s.m_nReadAt = static_cast<size_t>(llAt);
        return llAt;
    }

    // The libraries ask this between reads: a call that has read far more than the file holds is
    // going round in circles.
    static int Interrupt(void* pOpaque)
    {
        const SState& s = *static_cast<const SState*>(pOpaque);
        return s.m_nReads > s.m_nReadLimit ? 1 : 0;
    }
};

CMediaDecoder::CMediaDecoder() : m_pState(nullptr) {}

CMediaDecoder::~CMediaDecoder()
{
    Close();
}

void CMediaDecoder::Close()
{
    delete m_pState;
    m_pState = nullptr;
}

bool CMediaDecoder::Fail(const char* pszWhat, int nCode)
{
    m_strError = pszWhat;
    if (nCode < 0)
    {
        char aText[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(nCode, aText, sizeof(aText));
        m_strError += std::string(": ") + aText;
    }
    if (m_pState)
        m_pState->m_bEnd = true;
    return false;
}

bool CMediaDecoder::HasMp3Decoder()
{
    static const bool s_bHas = avcodec_find_decoder(AV_CODEC_ID_MP3) != nullptr;
    return s_bHas;
}

bool CMediaDecoder::Open(std::shared_ptr<const std::vector<uint8_t>> pBytes, EKind kind)
{
    Close();
    m_strError.clear();
    if (!pBytes || pBytes->empty())
        return Fail("empty file");
    // The libraries' notes go to stderr; a damaged file is reported through GetError instead.
    av_log_set_level(AV_LOG_QUIET);

    m_pState = new SState;
    SState& s = *m_pState;
    s.m_pBytes = std::move(pBytes);
    s.m_Kind = kind;
    s.BeginCall();

    uint8_t* pBuffer = static_cast<uint8_t*>(av_malloc(IO_BUFFER_SIZE));
    if (!pBuffer)
        return Fail("out of memory");
    s.m_pIo = avio_alloc_context(pBuffer, IO_BUFFER_SIZE, 0, &s, &SState::Read, nullptr, &SState::Seek);
    if (!s.m_pIo)
    {
        av_free(pBuffer);
        return Fail("out of memory");
    }
    s.m_pFormat = avformat_alloc_context();
    if (!s.m_pFormat)
        return Fail("out of memory");
    s.m_pFormat->pb = s.m_pIo;
    s.m_pFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
    s.m_pFormat->interrupt_callback.callback = &SState::Interrupt;
    s.m_pFormat->interrupt_callback.opaque = &s;
    s.m_pFormat->probesize = 256 * 1024;
    s.m_pFormat->max_analyze_duration = 2 * AV_TIME_BASE;
    s.m_pFormat->format_whitelist = av_strdup("mp3,avi,wav");
    s.m_pFormat->codec_whitelist =
        av_strdup("mp3float,mp3,pcm_s16le,pcm_u8,adpcm_ms,adpcm_ima_wav,mjpeg,msvideo1");
    int nCode = avformat_open_input(&s.m_pFormat, nullptr, nullptr, nullptr);
    if (nCode < 0)
    {
        // avformat_open_input frees the context on failure.
        s.m_pFormat = nullptr;
        return Fail("not a music or video file", nCode);
    }
    s.BeginCall();
    nCode = avformat_find_stream_info(s.m_pFormat, nullptr);
    if (nCode < 0)
        return Fail("unreadable stream headers", nCode);

    const AVMediaType nType = kind == mkAUDIO ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO;
    for (unsigned i = 0; i < s.m_pFormat->nb_streams; ++i)
        if (s.m_pFormat->streams[i]->codecpar->codec_type == nType)
        {
            s.m_nStream = static_cast<int>(i);
            break;
        }
    if (s.m_nStream < 0)
        return Fail(kind == mkAUDIO ? "no sound in the file" : "no pictures in the file");
    AVStream* pStream = s.m_pFormat->streams[s.m_nStream];
    if (!IsAllowedCodec(pStream->codecpar->codec_id))
        return Fail("the file's codec is not one we play");
    if (kind == mkVIDEO &&
        (pStream->codecpar->width <= 0 || pStream->codecpar->height <= 0 ||
         pStream->codecpar->width > MAX_PICTURE_SIDE || pStream->codecpar->height > MAX_PICTURE_SIDE))
        return Fail("bad picture size");
    // Every other stream's packets are dropped by the demuxer itself.
    for (unsigned i = 0; i < s.m_pFormat->nb_streams; ++i)
        if (static_cast<int>(i) != s.m_nStream)
            s.m_pFormat->streams[i]->discard = AVDISCARD_ALL;
    s.m_TimeBase = pStream->time_base;
    if (s.m_TimeBase.num <= 0 || s.m_TimeBase.den <= 0)
        s.m_TimeBase = AVRational{1, AV_TIME_BASE};

    const AVCodec* pDecoder = avcodec_find_decoder(pStream->codecpar->codec_id);
    if (!pDecoder)
        return Fail("no decoder for the file's codec");
    s.m_pCodec = avcodec_alloc_context3(pDecoder);
    if (!s.m_pCodec)
        return Fail("out of memory");
    nCode = avcodec_parameters_to_context(s.m_pCodec, pStream->codecpar);
    if (nCode < 0)
        return Fail("bad codec parameters", nCode);
    s.m_pCodec->thread_count = 1;
    nCode = avcodec_open2(s.m_pCodec, pDecoder, nullptr);
    if (nCode < 0)
        return Fail("the decoder refused the file", nCode);
    s.m_pFrame = av_frame_alloc();
    s.m_pPacket = av_packet_alloc();
    if (!s.m_pFrame || !s.m_pPacket)
        return Fail("out of memory");
    return true;
}

int64_t CMediaDecoder::GetDuration() const
{
    if (!m_pState)
        return 0;
    const SState& s = *m_pState;
    int64_t llDuration = 0;
    if (s.m_pFormat->duration > 0)
        llDuration = ToUnits(s.m_pFormat->duration, AVRational{1, AV_TIME_BASE});
    else if (s.m_pFormat->streams[s.m_nStream]->duration > 0)
        llDuration = ToUnits(s.m_pFormat->streams[s.m_nStream]->duration, s.m_TimeBase);
    return std::max<int64_t>(llDuration, 0);
}

int64_t CMediaDecoder::GetPosition() const
{
    return m_pState ? m_pState->m_llPosition : 0;
}

bool CMediaDecoder::IsEnd() const
{
    return !m_pState || (m_pState->m_bEnd && m_pState->m_nPendingAt >= m_pState->m_aPending.size());
}

int CMediaDecoder::GetWidth() const
{
    return m_pState && m_pState->m_pCodec ? m_pState->m_pCodec->width : 0;
}

int CMediaDecoder::GetHeight() const
{
    return m_pState && m_pState->m_pCodec ? m_pState->m_pCodec->height : 0;
}

bool CMediaDecoder::DecodeNext()
{
    SState& s = *m_pState;
    if (s.m_bEnd)
        return false;
    for (int nPackets = 0; nPackets < MAX_BARREN_PACKETS;)
    {
        int nCode = avcodec_receive_frame(s.m_pCodec, s.m_pFrame);
        if (nCode == 0)
            return true;
        if (nCode == AVERROR_EOF)
        {
            s.m_bEnd = true;
            return false;
        }
        if (nCode != AVERROR(EAGAIN))
            return Fail("the decoder failed", nCode);
        if (s.m_bDrained)
        {
            s.m_bEnd = true;
            return false;
        }
        nCode = av_read_frame(s.m_pFormat, s.m_pPacket);
        if (nCode < 0)
        {
            // The end of the file, or a read that cannot go on: what the decoder holds still comes out.
            s.m_bDrained = true;
            avcodec_send_packet(s.m_pCodec, nullptr);
            continue;
        }
        ++nPackets;
        if (s.m_pPacket->stream_index == s.m_nStream)
            // A damaged packet is skipped: the next one may decode again.
            avcodec_send_packet(s.m_pCodec, s.m_pPacket);
        av_packet_unref(s.m_pPacket);
    }
    return Fail("no frame in the file's packets");
}

bool CMediaDecoder::ConvertAudio()
{
    SState& s = *m_pState;
    const AVFrame& frame = *s.m_pFrame;
    if (frame.nb_samples <= 0 || frame.nb_samples > MAX_FRAME_SAMPLES || frame.sample_rate <= 0 ||
        frame.ch_layout.nb_channels <= 0 || frame.ch_layout.nb_channels > 8)
        return false;
    if (!s.m_pResample || frame.sample_rate != s.m_nInRate || frame.format != s.m_nInFormat ||
        av_channel_layout_compare(&frame.ch_layout, &s.m_InLayout) != 0)
    {
        swr_free(&s.m_pResample);
        // This library version takes the layouts without const, though it only reads them.
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        AVChannelLayout input = frame.ch_layout;
        if (swr_alloc_set_opts2(&s.m_pResample, &stereo, AV_SAMPLE_FMT_S16, SAMPLE_RATE, &input,
                                static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0,
                                nullptr) < 0 ||
            swr_init(s.m_pResample) < 0)
        {
            swr_free(&s.m_pResample);
            return false;
        }
        s.m_nInRate = frame.sample_rate;
        s.m_nInFormat = frame.format;
        av_channel_layout_uninit(&s.m_InLayout);
        av_channel_layout_copy(&s.m_InLayout, &frame.ch_layout);
    }
    const int nRoom = swr_get_out_samples(s.m_pResample, frame.nb_samples);
    if (nRoom <= 0)
        return false;
    // Samples handed out are dropped first, so the buffer holds at most about one frame.
    s.m_aPending.erase(s.m_aPending.begin(), s.m_aPending.begin() + static_cast<ptrdiff_t>(s.m_nPendingAt));
    s.m_nPendingAt = 0;
    const size_t nOld = s.m_aPending.size();
    s.m_aPending.resize(nOld + static_cast<size_t>(nRoom) * CHANNELS);
    uint8_t* pOut = reinterpret_cast<uint8_t*>(s.m_aPending.data() + nOld);
    const int nMade = swr_convert(s.m_pResample, &pOut, nRoom,
                                  const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples);
    s.m_aPending.resize(nOld + static_cast<size_t>(std::max(nMade, 0)) * CHANNELS);

    // After a seek the demuxer lands on a frame at or before the time asked for: the samples before
    // it are dropped so that playing resumes where it was asked to.
    if (s.m_llSkipUntil >= 0)
    {
        const int64_t llTarget = s.m_llSkipUntil;
        const int64_t llStart = frame.best_effort_timestamp != AV_NOPTS_VALUE
                                    ? ToUnits(frame.best_effort_timestamp, s.m_TimeBase)
                                    : llTarget;
        s.m_llSkipUntil = -1;
        if (llStart < llTarget)
        {
            const int64_t llFrames = (llTarget - llStart) * SAMPLE_RATE / UNITS_PER_SECOND;
            const size_t nDrop =
                std::min(static_cast<size_t>(llFrames) * CHANNELS, s.m_aPending.size() - nOld);
            s.m_aPending.erase(s.m_aPending.begin() + static_cast<ptrdiff_t>(nOld),
                               s.m_aPending.begin() + static_cast<ptrdiff_t>(nOld + nDrop));
        }
    }
    return true;
}

size_t CMediaDecoder::ReadAudio(int16_t* pOut, size_t nFrames)
{
    if (!m_pState || m_pState->m_Kind != mkAUDIO)
        return 0;
    SState& s = *m_pState;
    s.BeginCall();
    size_t nDone = 0;
    while (nDone < nFrames)
    {
        const size_t nReady = (s.m_aPending.size() - s.m_nPendingAt) / CHANNELS;
        if (nReady > 0)
        {
            const size_t nTake = std::min(nReady, nFrames - nDone);
            std::memcpy(pOut + nDone * CHANNELS, s.m_aPending.data() + s.m_nPendingAt,
                        nTake * CHANNELS * sizeof(int16_t));
            s.m_nPendingAt += nTake * CHANNELS;
            nDone += nTake;
            s.m_nFramesOut += static_cast<int64_t>(nTake);
            s.m_llPosition = s.m_llBase + s.m_nFramesOut * UNITS_PER_SECOND / SAMPLE_RATE;
            continue;
        }
        if (!DecodeNext())
            break;
        // A frame the converter cannot take is skipped like a damaged packet.
        ConvertAudio();
    }
    return nDone;
}

bool CMediaDecoder::ReadPicture(std::vector<uint8_t>& aBgra, int64_t& llTime)
{
    if (!m_pState || m_pState->m_Kind != mkVIDEO)
        return false;
    SState& s = *m_pState;
    s.BeginCall();
    for (int nTries = 0; nTries < MAX_BARREN_PACKETS; ++nTries)
    {
        if (!DecodeNext())
            return false;
        const AVFrame& frame = *s.m_pFrame;
        if (frame.width <= 0 || frame.height <= 0 || frame.width > MAX_PICTURE_SIDE ||
            frame.height > MAX_PICTURE_SIDE)
            continue;
        s.m_pScale = sws_getCachedContext(s.m_pScale, frame.width, frame.height,
                                          static_cast<AVPixelFormat>(frame.format), frame.width, frame.height,
                                          AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
        if (!s.m_pScale)
            continue;
        aBgra.resize(static_cast<size_t>(frame.width) * frame.height * 4);
        uint8_t* apOut[4] = {aBgra.data(), nullptr, nullptr, nullptr};
        const int anStride[4] = {frame.width * 4, 0, 0, 0};
        if (sws_scale(s.m_pScale, frame.data, frame.linesize, 0, frame.height, apOut, anStride) !=
            frame.height)
            continue;
        llTime = frame.best_effort_timestamp != AV_NOPTS_VALUE
                     ? ToUnits(frame.best_effort_timestamp, s.m_TimeBase)
                     : s.m_llPosition;
        const int64_t llLength = frame.pkt_duration > 0 ? ToUnits(frame.pkt_duration, s.m_TimeBase) : 0;
        s.m_llPosition = std::max(s.m_llPosition, llTime + llLength);
        return true;
    }
    return Fail("no picture in the file's frames");
}

bool CMediaDecoder::Seek(int64_t llTime)
{
    if (!m_pState)
        return false;
    SState& s = *m_pState;
    s.BeginCall();
    const int64_t llDuration = GetDuration();
    llTime = std::max<int64_t>(llTime, 0);
    if (llDuration > 0)
        llTime = std::min(llTime, llDuration);
    const int64_t llTarget =
        av_rescale_q(llTime, AVRational{1, static_cast<int>(UNITS_PER_SECOND)}, s.m_TimeBase);
    const int nCode = av_seek_frame(s.m_pFormat, s.m_nStream, llTarget, AVSEEK_FLAG_BACKWARD);
    if (nCode < 0)
        return Fail("the file cannot be positioned", nCode);
    avcodec_flush_buffers(s.m_pCodec);
    s.m_aPending.clear();
    s.m_nPendingAt = 0;
    s.m_bDrained = false;
    s.m_bEnd = false;
    s.m_llPosition = llTime;
    s.m_llBase = llTime;
    s.m_nFramesOut = 0;
    s.m_llSkipUntil = s.m_Kind == mkAUDIO ? llTime : -1;
    return true;
}
} // namespace Platform
