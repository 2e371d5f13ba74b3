#include "platform/VideoEncoder.h"

#include "platform/FileSystem.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <cstring>

namespace Platform
{
struct CVideoEncoder::SState
{
    AVFormatContext* m_pFormat = nullptr;
    AVCodecContext* m_pVideo = nullptr;
    AVStream* m_pVideoStream = nullptr;
    AVStream* m_pAudioStream = nullptr;
    SwsContext* m_pScale = nullptr;
    AVFrame* m_pFrame = nullptr;
    AVPacket* m_pPacket = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int64_t m_nFrames = 0;
    int64_t m_nSamples = 0;
    bool m_bHeaderWritten = false;
};

CVideoEncoder::CVideoEncoder() : m_pState(nullptr), m_bFailed(false) {}

CVideoEncoder::~CVideoEncoder()
{
    Close();
}

bool CVideoEncoder::Fail(const char* pszWhat, int nCode)
{
    m_bFailed = true;
    m_sError = pszWhat;
    if (nCode < 0)
    {
        char aText[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(nCode, aText, sizeof(aText));
        m_sError += std::string(": ") + aText;
    }
    return false;
}

bool CVideoEncoder::Open(const std::string& sGivenPath, int nWidth, int nHeight, int nFrameRate,
                         const char* pszFourCC, int nQuality, int nSampleRate)
{
    Close();
    m_bFailed = false;
    m_sError.clear();
    const std::string sPath = ResolvePath(sGivenPath);
    // The libraries' notes go to stderr; only their errors matter here (failures come back as codes).
    av_log_set_level(AV_LOG_ERROR);
    if (nWidth <= 0 || nHeight <= 0 || nFrameRate <= 0 || nSampleRate <= 0)
        return Fail("bad video size or rate");
    m_pState = new SState;
    SState& s = *m_pState;
    s.m_nWidth = nWidth;
    s.m_nHeight = nHeight;

    int nCode = avformat_alloc_output_context2(&s.m_pFormat, nullptr, "avi", sPath.c_str());
    if (nCode < 0 || !s.m_pFormat)
        return Fail("no AVI writer", nCode);

    // The codec the four-character code names in AVI files; matched without case, as the codes
    // are written either way.
    char aTag[4] = {' ', ' ', ' ', ' '};
    for (int i = 0; i < 4 && pszFourCC && pszFourCC[i]; ++i)
        aTag[i] = pszFourCC[i];
    const AVCodecTag* const aTables[] = {avformat_get_riff_video_tags(), nullptr};
    AVCodecID nId = av_codec_get_id(aTables, MKTAG(aTag[0], aTag[1], aTag[2], aTag[3]));
    const AVCodec* pCodec = nId != AV_CODEC_ID_NONE ? avcodec_find_encoder(nId) : nullptr;
    if (!pCodec)
        return Fail("no encoder for the capture codec");

    s.m_pVideoStream = avformat_new_stream(s.m_pFormat, nullptr);
    s.m_pAudioStream = avformat_new_stream(s.m_pFormat, nullptr);
    s.m_pVideo = avcodec_alloc_context3(pCodec);
    if (!s.m_pVideoStream || !s.m_pAudioStream || !s.m_pVideo)
        return Fail("out of memory");
    AVCodecContext& v = *s.m_pVideo;
    v.width = nWidth;
    v.height = nHeight;
    v.time_base = AVRational{1, nFrameRate};
    v.framerate = AVRational{nFrameRate, 1};
    v.gop_size = 1; // every frame a key frame, as the capture's frames are
    v.pix_fmt = pCodec->pix_fmts ? pCodec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
    // Quality 10000 is the best: the smallest quantiser.
    const int nQ = 1 + (10000 - (nQuality < 0 ? 0 : nQuality > 10000 ? 10000 : nQuality)) * 30 / 10000;
    v.flags |= AV_CODEC_FLAG_QSCALE;
    v.global_quality = FF_QP2LAMBDA * nQ;
    v.qmin = v.qmax = nQ;
    if (s.m_pFormat->oformat->flags & AVFMT_GLOBALHEADER)
        v.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    nCode = avcodec_open2(s.m_pVideo, pCodec, nullptr);
    if (nCode < 0)
        return Fail("cannot open the video encoder", nCode);
    avcodec_parameters_from_context(s.m_pVideoStream->codecpar, s.m_pVideo);
    s.m_pVideoStream->time_base = v.time_base;
    s.m_pVideoStream->avg_frame_rate = v.framerate;
    s.m_pVideoStream->r_frame_rate = v.framerate;

    AVCodecParameters& a = *s.m_pAudioStream->codecpar;
    a.codec_type = AVMEDIA_TYPE_AUDIO;
    a.codec_id = AV_CODEC_ID_PCM_S16LE;
    a.sample_rate = nSampleRate;
    av_channel_layout_default(&a.ch_layout, 2);
    a.format = AV_SAMPLE_FMT_S16;
    a.bits_per_coded_sample = 16;
    a.block_align = 4;
    a.bit_rate = static_cast<int64_t>(nSampleRate) * 4 * 8;
    s.m_pAudioStream->time_base = AVRational{1, nSampleRate};

    s.m_pFrame = av_frame_alloc();
    s.m_pPacket = av_packet_alloc();
    if (!s.m_pFrame || !s.m_pPacket)
        return Fail("out of memory");
    s.m_pFrame->format = v.pix_fmt;
    s.m_pFrame->width = nWidth;
    s.m_pFrame->height = nHeight;
    nCode = av_frame_get_buffer(s.m_pFrame, 0);
    if (nCode < 0)
        return Fail("out of memory", nCode);
    s.m_pScale = sws_getContext(nWidth, nHeight, AV_PIX_FMT_BGR24, nWidth, nHeight, v.pix_fmt, SWS_POINT,
                                nullptr, nullptr, nullptr);
    if (!s.m_pScale)
        return Fail("no pixel conversion to the encoder's format");

    nCode = avio_open(&s.m_pFormat->pb, sPath.c_str(), AVIO_FLAG_WRITE);
    if (nCode < 0)
        return Fail("cannot create the video file", nCode);
    nCode = avformat_write_header(s.m_pFormat, nullptr);
    if (nCode < 0)
        return Fail("cannot write the video header", nCode);
    s.m_bHeaderWritten = true;
    return true;
}

bool CVideoEncoder::DrainVideo(bool bFlush)
{
    SState& s = *m_pState;
    for (;;)
    {
        const int nCode = avcodec_receive_packet(s.m_pVideo, s.m_pPacket);
        if (nCode == AVERROR(EAGAIN) || (bFlush && nCode == AVERROR_EOF))
            return true;
        if (nCode < 0)
            return Fail("video encoding failed", nCode);
        av_packet_rescale_ts(s.m_pPacket, s.m_pVideo->time_base, s.m_pVideoStream->time_base);
        s.m_pPacket->stream_index = s.m_pVideoStream->index;
        const int nWrite = av_interleaved_write_frame(s.m_pFormat, s.m_pPacket);
        if (nWrite < 0)
            return Fail("cannot write a video frame", nWrite);
    }
}

bool CVideoEncoder::WriteFrame(const uint8_t* pBgrBottomUp, const int16_t* pSamples, size_t nSamples)
{
    if (!m_pState || m_bFailed || !m_pState->m_bHeaderWritten)
        return false;
    SState& s = *m_pState;
    int nCode = av_frame_make_writable(s.m_pFrame);
    if (nCode < 0)
        return Fail("out of memory", nCode);
    // Bottom-up rows: start at the last row and step backwards.
    const int nRow = s.m_nWidth * 3;
    const uint8_t* aSource[1] = {pBgrBottomUp + static_cast<ptrdiff_t>(s.m_nHeight - 1) * nRow};
    const int aStride[1] = {-nRow};
    sws_scale(s.m_pScale, aSource, aStride, 0, s.m_nHeight, s.m_pFrame->data, s.m_pFrame->linesize);
    s.m_pFrame->pts = s.m_nFrames++;
    nCode = avcodec_send_frame(s.m_pVideo, s.m_pFrame);
    if (nCode < 0)
        return Fail("video encoding failed", nCode);
    if (!DrainVideo(false))
        return false;

    if (nSamples > 0)
    {
        AVPacket* pAudio = av_packet_alloc();
        if (!pAudio || av_new_packet(pAudio, static_cast<int>(nSamples * 4)) < 0)
        {
            av_packet_free(&pAudio);
            return Fail("out of memory");
        }
        std::memcpy(pAudio->data, pSamples, nSamples * 4);
        pAudio->pts = pAudio->dts = s.m_nSamples;
        pAudio->duration = static_cast<int64_t>(nSamples);
        pAudio->stream_index = s.m_pAudioStream->index;
        pAudio->flags |= AV_PKT_FLAG_KEY;
        s.m_nSamples += static_cast<int64_t>(nSamples);
        nCode = av_interleaved_write_frame(s.m_pFormat, pAudio);
        av_packet_free(&pAudio);
        if (nCode < 0)
            return Fail("cannot write sound", nCode);
    }
    return true;
}

bool CVideoEncoder::Close()
{
    if (!m_pState)
        return !m_bFailed;
    SState& s = *m_pState;
    if (s.m_bHeaderWritten && !m_bFailed)
    {
        if (avcodec_send_frame(s.m_pVideo, nullptr) >= 0)
            DrainVideo(true);
        const int nCode = av_write_trailer(s.m_pFormat);
        if (nCode < 0)
            Fail("cannot finish the video file", nCode);
    }
    if (s.m_pFormat && s.m_pFormat->pb)
    {
        if (avio_closep(&s.m_pFormat->pb) < 0)
            Fail("cannot close the video file");
    }
    sws_freeContext(s.m_pScale);
    av_frame_free(&s.m_pFrame);
    av_packet_free(&s.m_pPacket);
    avcodec_free_context(&s.m_pVideo);
    avformat_free_context(s.m_pFormat);
    delete m_pState;
    m_pState = nullptr;
    return !m_bFailed;
}
} // namespace Platform
