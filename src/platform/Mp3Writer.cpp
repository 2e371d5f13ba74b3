/*
 * Encodes PCM blocks through libavcodec and has libavformat's mp3 muxer write them to disk.
 * WriteMp3File sets up muxer, stream and encoder, opens the file and feeds the samples block by
 * block, while Drain moves finished packets to the muxer after each one. SMp3State owns the FFmpeg
 * objects, so an early return through Fail releases whatever exists by then. The order is fixed:
 * open the encoder, write the header, send frames, flush, write the trailer.
 */
#include "platform/Mp3Writer.h"

#include "platform/FileSystem.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <algorithm>

namespace Platform
{
namespace
{
struct SMp3State
{
    AVFormatContext* m_pFormat = nullptr;
    AVCodecContext* m_pCodec = nullptr;
    AVFrame* m_pFrame = nullptr;
    AVPacket* m_pPacket = nullptr;
    bool m_bOpened = false;

    ~SMp3State()
    {
        av_packet_free(&m_pPacket);
        av_frame_free(&m_pFrame);
        avcodec_free_context(&m_pCodec);
        // The I/O context hangs off m_pFormat, so it is closed before the format context goes.
        // m_bOpened is set only once avio_open has succeeded.
        if (m_pFormat && m_bOpened)
            avio_closep(&m_pFormat->pb);
        avformat_free_context(m_pFormat);
    }
};

// Returns false so that callers can report and leave in one statement. Only a negative nCode adds
// FFmpeg's own text; the default 0 leaves pszWhat alone.
bool Fail(std::string& sError, const char* pszWhat, int nCode = 0)
{
    sError = pszWhat;
    if (nCode < 0)
    {
        char aText[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(nCode, aText, sizeof(aText));
        sError += std::string(": ") + aText;
    }
    return false;
}

bool Drain(SMp3State& s, AVStream* pStream)
{
    while (avcodec_receive_packet(s.m_pCodec, s.m_pPacket) == 0)
    {
        // The encoder stamps packets in its own time base, while avformat_write_header may have
        // changed the stream's, so times are converted here.
        av_packet_rescale_ts(s.m_pPacket, s.m_pCodec->time_base, pStream->time_base);
        s.m_pPacket->stream_index = pStream->index;
        if (av_interleaved_write_frame(s.m_pFormat, s.m_pPacket) < 0)
            return false;
    }
    return true;
}
} // namespace

bool WriteMp3File(const std::string& sGivenPath, const int16_t* pStereo, size_t nFrames, int nSampleRate,
                  int nBitRate, std::string& sError)
{
    av_log_set_level(AV_LOG_ERROR);
    const std::string sPath = ResolvePath(sGivenPath);
    SMp3State s;
    int nCode = avformat_alloc_output_context2(&s.m_pFormat, nullptr, "mp3", sPath.c_str());
    if (nCode < 0 || !s.m_pFormat)
        return Fail(sError, "no MP3 writer", nCode);
    const AVCodec* pEncoder = avcodec_find_encoder(AV_CODEC_ID_MP3);
    if (!pEncoder)
        return Fail(sError, "no MP3 encoder");
    AVStream* pStream = avformat_new_stream(s.m_pFormat, nullptr);
    s.m_pCodec = avcodec_alloc_context3(pEncoder);
    s.m_pFrame = av_frame_alloc();
    s.m_pPacket = av_packet_alloc();
    if (!pStream || !s.m_pCodec || !s.m_pFrame || !s.m_pPacket)
        return Fail(sError, "out of memory");
    AVCodecContext& c = *s.m_pCodec;
    c.sample_rate = nSampleRate;
    c.bit_rate = nBitRate;
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&c.ch_layout, &stereo);
    c.sample_fmt = AV_SAMPLE_FMT_S16P;
    // The encoder's own first choice when it takes no planar 16-bit samples.
    if (pEncoder->sample_fmts)
    {
        bool bHas = false;
        for (const AVSampleFormat* p = pEncoder->sample_fmts; *p != AV_SAMPLE_FMT_NONE; ++p)
            bHas = bHas || *p == AV_SAMPLE_FMT_S16P;
        if (!bHas)
            c.sample_fmt = pEncoder->sample_fmts[0];
    }
    // The copy loop below can fill only these two planar layouts.
    if (c.sample_fmt != AV_SAMPLE_FMT_S16P && c.sample_fmt != AV_SAMPLE_FMT_FLTP)
        return Fail(sError, "the MP3 encoder takes no sample layout we write");
    c.time_base = AVRational{1, nSampleRate};
    if (s.m_pFormat->oformat->flags & AVFMT_GLOBALHEADER)
        c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    nCode = avcodec_open2(&c, pEncoder, nullptr);
    if (nCode < 0)
        return Fail(sError, "the MP3 encoder refused the settings", nCode);
    avcodec_parameters_from_context(pStream->codecpar, &c);
    pStream->time_base = c.time_base;
    nCode = avio_open(&s.m_pFormat->pb, sPath.c_str(), AVIO_FLAG_WRITE);
    if (nCode < 0)
        return Fail(sError, "cannot create the file", nCode);
    s.m_bOpened = true;
    nCode = avformat_write_header(s.m_pFormat, nullptr);
    if (nCode < 0)
        return Fail(sError, "cannot write the header", nCode);

    const int nFrameSize = c.frame_size > 0 ? c.frame_size : 1152;
    int64_t nPts = 0;
    // With a frame size of 1152, 3000 frames go out as 1152, 1152 and 696 samples with pts 0, 1152
    // and 2304. With nFrames 0 pStereo is not read.
    for (size_t nAt = 0; nAt < nFrames; nAt += static_cast<size_t>(nFrameSize))
    {
        const int nCount = static_cast<int>(std::min(nFrames - nAt, static_cast<size_t>(nFrameSize)));
        // The encoder may still hold the last block's buffer by reference, so each block gets a
        // new one. Unref also resets the fields, which av_frame_get_buffer needs set again to size
        // the planes.
        av_frame_unref(s.m_pFrame);
        s.m_pFrame->nb_samples = nCount;
        s.m_pFrame->format = c.sample_fmt;
        s.m_pFrame->sample_rate = nSampleRate;
        av_channel_layout_copy(&s.m_pFrame->ch_layout, &c.ch_layout);
        if (av_frame_get_buffer(s.m_pFrame, 0) < 0)
            return Fail(sError, "out of memory");
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < nCount; ++i)
            {
                // Left and right alternate in pStereo: nAt 1152, i 0, ch 1 reads index 2305. As
                // floats, -32768 becomes -1.0 and 16384 becomes 0.5.
                const int16_t n = pStereo[(nAt + static_cast<size_t>(i)) * 2 + static_cast<size_t>(ch)];
                if (c.sample_fmt == AV_SAMPLE_FMT_S16P)
                    reinterpret_cast<int16_t*>(s.m_pFrame->data[ch])[i] = n;
                else
                    reinterpret_cast<float*>(s.m_pFrame->data[ch])[i] = n / 32768.0f;
            }
        s.m_pFrame->pts = nPts;
        nPts += nCount;
        if (avcodec_send_frame(&c, s.m_pFrame) < 0 || !Drain(s, pStream))
            return Fail(sError, "encoding failed");
    }
    // A null frame ends the input and makes the encoder give up packets it held back; they must
    // reach the muxer before the trailer.
    if (avcodec_send_frame(&c, nullptr) < 0 || !Drain(s, pStream))
        return Fail(sError, "encoding failed");
    nCode = av_write_trailer(s.m_pFormat);
    if (nCode < 0)
        return Fail(sError, "cannot finish the file", nCode);
    return true;
}
} // namespace Platform
