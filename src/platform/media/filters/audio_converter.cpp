/*
 * Converts audio samples into PCM for the output pin. PCM and float input goes straight to
 * libswresample, with packed 24-bit input widened to 32 bits first. Compressed WAVE-tagged input
 * is split into frames by a libavcodec parser where one exists, decoded, then resampled. Converted
 * bytes collect in m_pending and leave in whole output blocks through deliverPending, and stamp
 * times each buffer from the segment's first sample time and the samples delivered so far.
 * SetFormat records the chosen output on the control thread, StartStreaming builds the streaming
 * state from it, NewSegment and in-band type changes reset or rebuild that state, and endOfStream
 * drains it before passing the end on.
 */
#include "platform/media/filters/audio_converter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>

namespace vidora::media {

namespace {

constexpr std::uint16_t TagPcm = 0x0001;
constexpr std::uint16_t TagFloat = 0x0003;
constexpr std::uint16_t TagExtensible = 0xFFFE;
// Rates offered after the input's own, in this order; GetMediaType skips one that equals the first
// offer.
constexpr std::array<std::uint32_t, 3> OfferedRates{48000, 44100, 32000};
// Input and output rates outside MinRate..MaxRate are refused by validInput and validOutput.
constexpr std::uint32_t MinRate = 1000;
constexpr std::uint32_t MaxRate = 384000;
constexpr int MaxChannels = 8;

// The format tag that describes the samples: an extensible format's
// sub-format (the first two bytes of its GUID, after 6 bytes of fields).
std::uint16_t effectiveTag(const WaveFormatEx &w)
{
    if (w.wFormatTag == TagExtensible && w.extra.size() >= 22)
        return static_cast<std::uint16_t>(w.extra[6] | w.extra[7] << 8);
    return w.wFormatTag;
}

// The sample format libswresample reads for uncompressed input.
AVSampleFormat pcmSampleFormat(const WaveFormatEx &w)
{
    const auto tag = effectiveTag(w);
    if (tag == TagPcm) {
        // Only these widths have a libswresample format; any other PCM width returns NONE and so
        // is treated as compressed, which codecForWaveTag then refuses.
        switch (w.wBitsPerSample) {
        case 8:
            return AV_SAMPLE_FMT_U8;
        case 16:
            return AV_SAMPLE_FMT_S16;
        case 24: // widened to 32 bits before conversion
        case 32:
            return AV_SAMPLE_FMT_S32;
        default:
            return AV_SAMPLE_FMT_NONE;
        }
    }
    if (tag == TagFloat)
        return w.wBitsPerSample == 32   ? AV_SAMPLE_FMT_FLT
               : w.wBitsPerSample == 64 ? AV_SAMPLE_FMT_DBL
                                        : AV_SAMPLE_FMT_NONE;
    return AV_SAMPLE_FMT_NONE;
}

// Accepts 1 to 8 channels at 1000 to 384000 Hz, where uncompressed input must have a block of
// exactly channels × bytes per sample (stereo 24-bit: 6) and compressed input must have a decoder
// available.
bool validInput(const WaveFormatEx &w)
{
    if (w.nChannels < 1 || w.nChannels > MaxChannels || w.nSamplesPerSec < MinRate ||
        w.nSamplesPerSec > MaxRate)
        return false;
    // For PCM and float the block size must match exactly, because Receive and convert count
    // samples as bytes / nBlockAlign.
    if (pcmSampleFormat(w) != AV_SAMPLE_FMT_NONE)
        return w.nBlockAlign == w.nChannels * (w.wBitsPerSample / 8);
    const AVCodecID id = codecForWaveTag(effectiveTag(w));
    return id != AV_CODEC_ID_NONE && avcodec_find_decoder(id) != nullptr;
}

// Builds a plain PCM format with consistent derived fields: 2 channels, 48000 Hz, 16 bits gives
// nBlockAlign 4 and nAvgBytesPerSec 192000.
WaveFormatEx pcm(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits)
{
    WaveFormatEx w;
    w.wFormatTag = TagPcm;
    w.nChannels = channels;
    w.nSamplesPerSec = rate;
    w.wBitsPerSample = bits;
    w.nBlockAlign = static_cast<std::uint16_t>(channels * (bits / 8));
    w.nAvgBytesPerSec = rate * w.nBlockAlign;
    return w;
}

// The PCM width the output may have for this input: the input's own for PCM,
// else 16 bits.
bool allowedBits(const WaveFormatEx &in, std::uint16_t bits)
{
    // Any input may become 16 bits. A width other than 16 is kept only for PCM input of that same
    // width, so 24-bit PCM may give 24 or 16, while 32-bit float gives only 16.
    if (bits == 16)
        return true;
    return effectiveTag(in) == TagPcm && bits == in.wBitsPerSample;
}

// The output must be PCM with the input's channels, an allowed width, an exact block size and a
// rate in range; resampling is not limited to the input rate.
bool validOutput(const WaveFormatEx &in, const WaveFormatEx &out)
{
    return out.wFormatTag == TagPcm && out.nChannels == in.nChannels &&
           allowedBits(in, out.wBitsPerSample) &&
           out.nBlockAlign == out.nChannels * (out.wBitsPerSample / 8) &&
           out.nSamplesPerSec >= MinRate && out.nSamplesPerSec <= MaxRate;
}

// PCM input that the output takes as it is: same tag, channels, rate and
// width (packed 24 bits is widened and packed again, so it is converted).
bool samePcm(const WaveFormatEx &in, const WaveFormatEx &out)
{
    // Nothing is compared for float input, because its effective tag is not PCM.
    return effectiveTag(in) == TagPcm && in.wBitsPerSample != 24 && in.nChannels == out.nChannels &&
           in.nSamplesPerSec == out.nSamplesPerSec && in.wBitsPerSample == out.wBitsPerSample &&
           in.nBlockAlign == out.nBlockAlign;
}

// 24-bit output is asked of libswresample as 32-bit samples; convert repacks them into three bytes
// each.
AVSampleFormat outputSampleFormat(std::uint16_t bits)
{
    return bits == 8 ? AV_SAMPLE_FMT_U8 : bits == 16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S32;
}

} // namespace

// Tags not listed give NONE, which validInput treats as an input that cannot be converted.
AVCodecID codecForWaveTag(std::uint16_t tag)
{
    switch (tag) {
    case 0x0002:
        return AV_CODEC_ID_ADPCM_MS;
    case 0x0006:
        return AV_CODEC_ID_PCM_ALAW;
    case 0x0007:
        return AV_CODEC_ID_PCM_MULAW;
    case 0x0011:
        return AV_CODEC_ID_ADPCM_IMA_WAV;
    case 0x0031:
        return AV_CODEC_ID_GSM_MS;
    case 0x0050:
        return AV_CODEC_ID_MP2;
    case 0x0055:
        return AV_CODEC_ID_MP3;
    case 0x00FF:
        return AV_CODEC_ID_AAC;
    case 0x2000:
        return AV_CODEC_ID_AC3;
    default:
        return AV_CODEC_ID_NONE;
    }
}

AudioConverterFilter::AudioConverterFilter() : TransformFilter("ACM Wrapper") {}

AudioConverterFilter::~AudioConverterFilter() = default;

bool AudioConverterFilter::CheckInputType(const MediaType &type)
{
    // Refuses anything but audio, so only audio streams are routed through this filter.
    if (type.major() != MajorType::Audio)
        return false;
    const auto w = type.waveFormat();
    return w && validInput(*w);
}

bool AudioConverterFilter::CheckTransform(const MediaType &in, const MediaType &out)
{
    const auto wi = in.waveFormat();
    const auto wo = out.waveFormat();
    // The output subtype must be the PCM tag, whatever the input is.
    if (!wi || !wo || out.major() != MajorType::Audio || out.subtype() != TagPcm)
        return false;
    // Once SetFormat has chosen a format, an output that is not yet connected may connect only
    // with exactly that format; an already connected output skips this test.
    if (m_chosen && !output().isConnected() && !(*wo == *m_chosen))
        return false;
    return validOutput(*wi, *wo);
}

std::optional<MediaType> AudioConverterFilter::GetMediaType(int position)
{
    // Offers are built from the connected input's format, so nothing is offered before the input
    // connects.
    if (!input().isConnected() || position < 0)
        return std::nullopt;
    const auto in = input().connectionType().waveFormat();
    if (!in)
        return std::nullopt;
    std::vector<WaveFormatEx> offers;
    // A chosen format that still suits the input is the only offer.
    if (m_chosen && validOutput(*in, *m_chosen)) {
        offers.push_back(*m_chosen);
    } else {
        const bool pcmInput = effectiveTag(*in) == TagPcm;
        // First offer: the input's own PCM format, or 16 bits at the input rate for compressed or
        // float input. Example: 44100 Hz 16-bit stereo input gives [44100, 48000, 32000], since
        // the 44100 rate offer is a duplicate, and position 1 is 48000 Hz.
        offers.push_back(pcmInput ? pcm(in->nChannels, in->nSamplesPerSec, in->wBitsPerSample)
                                  : pcm(in->nChannels, in->nSamplesPerSec, 16));
        for (const auto rate : OfferedRates) {
            const auto w = pcm(in->nChannels, rate, 16);
            if (std::find(offers.begin(), offers.end(), w) == offers.end())
                offers.push_back(w);
        }
    }
    // A position past the last offer ends the enumeration.
    if (static_cast<std::size_t>(position) >= offers.size())
        return std::nullopt;
    return MediaType::audio(offers[static_cast<std::size_t>(position)]);
}

bool AudioConverterFilter::SetFormat(const MediaType &type)
{
    if (state() != FilterState::Stopped || !input().isConnected() ||
        type.major() != MajorType::Audio)
        return false;
    const auto in = input().connectionType().waveFormat();
    auto out = type.waveFormat();
    if (!in || !out)
        return false;
    // Derived fields are recomputed and extra bytes dropped, so a caller's stale nAvgBytesPerSec
    // or extra cannot make the stored format differ from one built by pcm().
    out->nAvgBytesPerSec = out->nSamplesPerSec * out->nBlockAlign;
    out->extra.clear();
    if (!validOutput(*in, *out))
        return false;
    m_chosen = *out;
    const auto connected = output().connectionType().waveFormat();
    // A change made after the output connected is sent in-band: StartStreaming turns m_announce
    // into m_announced = false, so the first delivered sample carries the new type.
    m_announce = output().isConnected() && !(connected && *connected == *out);
    return true;
}

std::optional<MediaType> AudioConverterFilter::GetFormat() const
{
    const auto w = outputFormat();
    if (!w)
        return std::nullopt;
    return MediaType::audio(*w);
}

std::optional<WaveFormatEx> AudioConverterFilter::outputFormat() const
{
    if (m_chosen)
        return m_chosen;
    auto &out = const_cast<OutputPin &>(const_cast<AudioConverterFilter *>(this)->output());
    if (!out.isConnected())
        return std::nullopt;
    return out.connectionType().waveFormat();
}

void *AudioConverterFilter::pinInterface(const Pin &pin, const std::type_info &type)
{
    // Only the output pin exposes IAMStreamConfig; every other request goes to the base filter.
    if (&pin == &output() && type == typeid(IAMStreamConfig))
        return static_cast<IAMStreamConfig *>(this);
    return TransformFilter::pinInterface(pin, type);
}

bool AudioConverterFilter::DecideBufferSize(Allocator &allocator, const AllocatorProperties &)
{
    const auto w = output().connectionType().waveFormat();
    // A block size of zero would divide by zero below.
    if (!w || w->nBlockAlign == 0)
        return false;
    // A quarter of a second per buffer; longer conversions use several.
    std::size_t size = std::max<std::size_t>(w->nAvgBytesPerSec / 4, 4096);
    // Rounded down to whole blocks: a 4096-byte minimum with 3-channel 16-bit output (block 6)
    // becomes 4092 bytes. At 48000 Hz stereo 16-bit the quarter second is 48000 bytes, already
    // whole.
    size -= size % w->nBlockAlign;
    // Asks for 4 buffers of this size with alignment 16, and fails if the allocator grants less
    // per buffer than asked.
    const auto granted = allocator.setProperties({4, size, 16});
    return granted && granted->size >= size;
}

bool AudioConverterFilter::openResampler(AVSampleFormat format, int rate,
                                         const AVChannelLayout &layout)
{
    AVChannelLayout outLayout;
    // The output layout is the default one for the output's channel count, while the input layout
    // comes from the caller: a default one for PCM, the decoded frame's own for compressed input.
    av_channel_layout_default(&outLayout, m_out.nChannels);
    SwrContext *raw = nullptr;
    const int made =
        swr_alloc_set_opts2(&raw, &outLayout, outputSampleFormat(m_out.wBitsPerSample),
                            static_cast<int>(m_out.nSamplesPerSec),
                            const_cast<AVChannelLayout *>(&layout), format, rate, 0, nullptr);
    // swr_alloc_set_opts2 keeps its own copy of the layout, so the local one is released at once.
    av_channel_layout_uninit(&outLayout);
    // Takes ownership even on failure, so a half-made context is freed and m_resampler ends null
    // when false is returned.
    m_resampler.reset(raw);
    if (made < 0 || !m_resampler)
        return false;
    if (swr_init(m_resampler.get()) < 0) {
        // An uninitialised context is dropped, so later calls see no resampler rather than an
        // unusable one.
        m_resampler.reset();
        return false;
    }
    return true;
}

bool AudioConverterFilter::StartStreaming()
{
    const auto in = input().connectionType().waveFormat();
    const auto out = outputFormat();
    if (!in || !out || !validOutput(*in, *out))
        return false;
    // Formats are copied into streaming state, so a SetFormat on the control thread during
    // streaming does not change them.
    m_in = *in;
    m_out = *out;
    m_outType = MediaType::audio(m_out);
    // When no in-band announcement is due, it counts as already made.
    m_announced = !m_announce;
    m_packet.reset(av_packet_alloc());
    m_frame.reset(av_frame_alloc());
    if (!m_packet || !m_frame)
        return false;
    m_inSampleFormat = pcmSampleFormat(m_in);
    // Pass-through still opens the resampler below, which followInputChange and the endOfStream
    // drain expect to find.
    m_passThrough = m_inSampleFormat != AV_SAMPLE_FMT_NONE && samePcm(m_in, m_out);
    m_parser.reset();
    m_decoder.reset();
    m_resampler.reset();
    if (m_inSampleFormat != AV_SAMPLE_FMT_NONE) {
        AVChannelLayout layout;
        av_channel_layout_default(&layout, m_in.nChannels);
        const bool ok =
            openResampler(m_inSampleFormat, static_cast<int>(m_in.nSamplesPerSec), layout);
        av_channel_layout_uninit(&layout);
        if (!ok)
            return false;
    } else {
        const AVCodec *codec = avcodec_find_decoder(codecForWaveTag(effectiveTag(m_in)));
        if (!codec)
            return false;
        m_decoder.reset(avcodec_alloc_context3(codec));
        if (!m_decoder)
            return false;
        // The decoder is told what the wave header says; codecs that read these values
        // (block_align for ADPCM, say) depend on them.
        m_decoder->sample_rate = static_cast<int>(m_in.nSamplesPerSec);
        av_channel_layout_default(&m_decoder->ch_layout, m_in.nChannels);
        m_decoder->block_align = m_in.nBlockAlign;
        m_decoder->bit_rate = static_cast<std::int64_t>(m_in.nAvgBytesPerSec) * 8;
        m_decoder->bits_per_coded_sample = m_in.wBitsPerSample;
        if (!m_in.extra.empty()) {
            // libavcodec requires extradata to be followed by zeroed padding, hence av_mallocz
            // with the extra padding size.
            m_decoder->extradata = static_cast<std::uint8_t *>(
                av_mallocz(m_in.extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            // An allocation failure leaves m_decoder allocated but unopened; StopStreaming or the
            // next StartStreaming releases it.
            if (!m_decoder->extradata)
                return false;
            std::memcpy(m_decoder->extradata, m_in.extra.data(), m_in.extra.size());
            m_decoder->extradata_size = static_cast<int>(m_in.extra.size());
        }
        if (avcodec_open2(m_decoder.get(), codec, nullptr) < 0)
            return false;
        // Null when libavcodec has no parser for this codec; decode then treats each chunk as one
        // whole packet.
        m_parser.reset(av_parser_init(codec->id));
        // The resampler is made for the first decoded frame's format.
    }
    resetStream();
    return true;
}

void AudioConverterFilter::StopStreaming()
{
    m_resampler.reset();
    m_parser.reset();
    m_decoder.reset();
    m_frame.reset();
    m_packet.reset();
    m_pending.clear();
    m_scratch.clear();
}

void AudioConverterFilter::resetStream()
{
    // Called at each start and segment: sample counts and time base restart, so the next delivered
    // buffer takes the next input time as its start.
    m_pending.clear();
    m_outSamples = 0;
    m_timeBase.reset();
    m_discontinuity = false;
    if (m_decoder) {
        avcodec_flush_buffers(m_decoder.get());
        // The parser may hold a partial frame from before, so it is made anew rather than flushed.
        if (m_parser)
            m_parser.reset(av_parser_init(m_decoder->codec_id));
    }
    if (m_resampler) {
        // Forget the delay line of the previous segment.
        swr_close(m_resampler.get());
        swr_init(m_resampler.get());
    }
}

void AudioConverterFilter::NewSegment(std::int64_t, std::int64_t)
{
    // Outside streaming the decoder and resampler do not exist, and StartStreaming resets them
    // anyway.
    if (isStreaming())
        resetStream();
}

bool AudioConverterFilter::convert(const std::uint8_t **data, int count)
{
    if (!m_resampler)
        return data == nullptr; // nothing decoded yet: nothing to drain
    // Upper bound on output samples for `count` more input plus what the resampler still holds, so
    // one call gathers all that is ready.
    const int room = swr_get_out_samples(m_resampler.get(), count);
    if (room < 0)
        return false;
    if (room == 0)
        return true;
    // 24-bit output is written by libswresample as 32-bit values, so scratch needs 4 bytes per
    // channel sample; other widths use the output block. Example: 1000 stereo frames at 24 bits
    // fill 8000 scratch bytes and add 6000 to m_pending.
    const std::size_t outBlock = m_out.wBitsPerSample == 24
                                     ? static_cast<std::size_t>(m_out.nChannels) * 4
                                     : m_out.nBlockAlign;
    m_scratch.resize(static_cast<std::size_t>(room) * outBlock);
    std::uint8_t *out[1] = {m_scratch.data()};
    // Null data with count 0 drains the delay line.
    const int made = swr_convert(m_resampler.get(), out, room, data, data ? count : 0);
    if (made < 0)
        return false;
    const auto samples = static_cast<std::size_t>(made) * m_out.nChannels;
    if (m_out.wBitsPerSample == 24) {
        // 32-bit samples to packed 24 bits: the three high bytes.
        for (std::size_t i = 0; i < samples; ++i)
            m_pending.insert(m_pending.end(), m_scratch.begin() + static_cast<long>(i * 4 + 1),
                             m_scratch.begin() + static_cast<long>(i * 4 + 4));
    } else {
        m_pending.insert(m_pending.end(), m_scratch.begin(),
                         m_scratch.begin() + static_cast<long>(made * m_out.nBlockAlign));
    }
    return true;
}

bool AudioConverterFilter::decode(const std::uint8_t *data, std::size_t size)
{
    // Without a parser each input chunk is sent to the decoder as one packet.
    if (!m_parser)
        return decodePacket(data, size);
    // A null input drains the parser, then the decoder.
    bool draining = data == nullptr;
    // Repeats until every input byte is taken by the parser; when draining, it repeats until the
    // parser gives no more frames, then drains the decoder with a null packet.
    while (size > 0 || draining) {
        std::uint8_t *frame = nullptr;
        int frameSize = 0;
        const int used =
            av_parser_parse2(m_parser.get(), m_decoder.get(), &frame, &frameSize, data,
                             static_cast<int>(size), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0)
            return false;
        // When draining, data stays null and size stays 0 so the parser sees end of input.
        if (data) {
            data += used;
            size -= static_cast<std::size_t>(used);
        }
        if (frameSize > 0 && !decodePacket(frame, static_cast<std::size_t>(frameSize)))
            return false;
        if (draining) {
            if (frameSize > 0)
                continue;
            return decodePacket(nullptr, 0);
        }
    }
    return true;
}

bool AudioConverterFilter::decodePacket(const std::uint8_t *data, std::size_t size)
{
    if (data) {
        // The data is copied into a packet of its own because av_new_packet adds the zeroed
        // padding the decoder may read past the end.
        if (av_new_packet(m_packet.get(), static_cast<int>(size)) < 0)
            return false;
        std::memcpy(m_packet->data, data, size);
    }
    // A null packet puts the decoder into draining mode, after which receive returns every held
    // frame and then EOF.
    const int sent = avcodec_send_packet(m_decoder.get(), data ? m_packet.get() : nullptr);
    av_packet_unref(m_packet.get());
    // A damaged frame is skipped, not fatal: the next one decodes.
    if (sent < 0 && sent != AVERROR_EOF && sent != AVERROR_INVALIDDATA)
        return false;
    // Takes every frame the packet yields: EAGAIN means more input is needed, EOF that draining is
    // done.
    for (;;) {
        const int got = avcodec_receive_frame(m_decoder.get(), m_frame.get());
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            return true;
        if (got < 0)
            return false;
        // The resampler is made from the first decoded frame's format, rate and layout, and later
        // frames are fed to it as they are.
        if (!m_resampler && !openResampler(static_cast<AVSampleFormat>(m_frame->format),
                                           m_frame->sample_rate, m_frame->ch_layout)) {
            av_frame_unref(m_frame.get());
            return false;
        }
        const bool ok =
            convert(const_cast<const std::uint8_t **>(m_frame->extended_data), m_frame->nb_samples);
        av_frame_unref(m_frame.get());
        if (!ok)
            return false;
    }
}

bool AudioConverterFilter::followInputChange(const MediaType &type, const MediaSample &sample)
{
    const auto in = type.waveFormat();
    // A type change that repeats the current input format needs nothing.
    if (!in || *in == m_in)
        return true;
    // Only PCM-to-PCM changes are followed; decoded input, or a change to a compressed or
    // float-tagged... format without a sample format, is refused and Receive reports an error.
    if (m_decoder || pcmSampleFormat(*in) == AV_SAMPLE_FMT_NONE)
        return false;
    // What the old format left in the resampler goes out first.
    if (!convert(nullptr, 0) || deliverPending(false) != Flow::Ok)
        return false;
    // An output that was the input's own format stays the input's own format.
    if (!m_chosen && m_out == m_in) {
        WaveFormatEx out = *in;
        out.extra.clear();
        if (!validOutput(*in, out))
            return false;
        m_out = out;
        m_outType = MediaType::audio(m_out);
        m_announced = false;
    }
    m_in = *in;
    m_inSampleFormat = pcmSampleFormat(m_in);
    m_passThrough = samePcm(m_in, m_out);
    // A partial block left from the old format cannot be played in the new one, so it is dropped.
    // Times restart from the changing sample's start, or from the next timed sample when it has
    // none.
    m_pending.clear();
    m_outSamples = 0;
    m_timeBase = sample.time ? std::optional<std::int64_t>(sample.time->start) : std::nullopt;
    AVChannelLayout layout;
    av_channel_layout_default(&layout, m_in.nChannels);
    const bool ok = openResampler(m_inSampleFormat, static_cast<int>(m_in.nSamplesPerSec), layout);
    av_channel_layout_uninit(&layout);
    return ok;
}

Flow AudioConverterFilter::Receive(const SamplePtr &sample)
{
    if (sample->typeChange && !followInputChange(*sample->typeChange, *sample)) {
        reportError(name() + ": the sound changed to a format that cannot be converted");
        return Flow::Error;
    }
    // The first timed sample of a segment fixes the base that all stamps count from.
    if (!m_timeBase && sample->time)
        m_timeBase = sample->time->start;
    // A discontinuity stays pending until stamp puts it on the next delivered buffer.
    m_discontinuity = m_discontinuity || sample->discontinuity;
    bool ok = true;
    const std::size_t size = sample->actualLength();
    // The fast path needs nothing pending, so no earlier bytes are overtaken, and whole blocks
    // that fit one buffer, so one input sample becomes exactly one output sample.
    if (!m_decoder && m_passThrough && m_pending.empty() && size > 0 &&
        size % m_in.nBlockAlign == 0 && fitsOneBuffer(size))
        return passOn(sample);
    if (m_decoder) {
        // An empty sample is skipped, because decode would treat it as nothing to parse but a null
        // pointer would start a drain.
        ok = size == 0 || decode(sample->data(), size);
    } else {
        const std::size_t block = m_in.nBlockAlign;
        // Only whole blocks are counted; the division floors, so 10 bytes with a 4-byte block give
        // 2 samples.
        const int count = static_cast<int>(size / block);
        const std::uint8_t *data = sample->data();
        if (m_passThrough) {
            m_pending.insert(m_pending.end(), data, data + static_cast<std::size_t>(count) * block);
        } else if (m_in.wBitsPerSample == 24 && effectiveTag(m_in) == TagPcm) {
            // Packed 24 bits to 32 bits (low byte zero).
            const std::size_t values = static_cast<std::size_t>(count) * m_in.nChannels;
            // Each 3-byte sample goes into bytes 1 to 3 of a zeroed 4-byte slot, which scales it
            // into the high bits of an S32 value.
            m_scratch.assign(values * 4, 0);
            for (std::size_t i = 0; i < values; ++i)
                std::memcpy(m_scratch.data() + i * 4 + 1, data + i * 3, 3);
            std::vector<std::uint8_t> widened;
            // convert reuses m_scratch for its own output, so the widened input is moved out
            // first; otherwise resizing it would overwrite or move the input while it is read.
            widened.swap(m_scratch);
            const std::uint8_t *in[1] = {widened.data()};
            ok = count == 0 || convert(in, count);
        } else {
            const std::uint8_t *in[1] = {data};
            ok = count == 0 || convert(in, count);
        }
    }
    if (!ok) {
        reportError(name() + ": the sound cannot be converted");
        return Flow::Error;
    }
    return deliverPending(false);
}

bool AudioConverterFilter::fitsOneBuffer(std::size_t bytes)
{
    Allocator *allocator = output().allocator();
    return allocator && bytes <= allocator->properties().size;
}

Flow AudioConverterFilter::passOn(const SamplePtr &sample)
{
    // The sample deliverPending would make from it, over the same data: its
    // times counted here, the flags and type of this output, nothing else of
    // the input's.
    SamplePtr out = MediaSample::sharedView(sample);
    out->mediaTime.reset();
    out->preroll = false;
    out->note.reset();
    out->typeChange.reset();
    // The sample count is bytes / output block: 4800 bytes of stereo 16-bit data give 1200.
    stamp(*out, static_cast<std::int64_t>(out->actualLength() / m_out.nBlockAlign));
    return output().deliver(out);
}

void AudioConverterFilter::stamp(MediaSample &out, std::int64_t samples)
{
    const std::int64_t rate = m_out.nSamplesPerSec;
    const std::int64_t base = m_timeBase.value_or(0);
    // Times are in 100 ns units and come from the running total, so rounding never builds up.
    // Example: 48000 Hz, 48000 samples already delivered, 1200 more gives base + 10000000 to base
    // + 10250000.
    out.time = TimeRange{base + m_outSamples * 10000000 / rate,
                         base + (m_outSamples + samples) * 10000000 / rate};
    out.syncPoint = true;
    out.discontinuity = std::exchange(m_discontinuity, false);
    // The output type goes out once per announcement, on the first buffer delivered after it was
    // due.
    if (!m_announced) {
        out.typeChange = m_outType;
        m_announced = true;
    }
    m_outSamples += samples;
}

Flow AudioConverterFilter::deliverPending(bool all)
{
    Allocator *allocator = output().allocator();
    if (!allocator)
        return Flow::Error;
    const std::size_t block = m_out.nBlockAlign;
    std::size_t offset = 0;
    Flow result = Flow::Ok;
    // Sends buffers while at least one whole block is pending; a remainder smaller than a block
    // waits for more data.
    while (result == Flow::Ok && m_pending.size() - offset >= block) {
        SamplePtr out;
        result = allocator->getBuffer(out);
        if (result != Flow::Ok)
            break;
        std::size_t bytes = std::min(m_pending.size() - offset, out->capacity());
        // Rounded down to whole blocks; a buffer smaller than one block cannot hold anything and
        // ends delivery with an error.
        bytes -= bytes % block;
        if (bytes == 0) {
            result = Flow::Error;
            break;
        }
        std::memcpy(out->data(), m_pending.data() + offset, bytes);
        out->setActualLength(bytes);
        stamp(*out, static_cast<std::int64_t>(bytes / block));
        offset += bytes;
        result = output().deliver(out);
    }
    // Consumed bytes are erased once, after the loop; when delivery stops early, what was not sent
    // stays pending.
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<long>(offset));
    if (all)
        m_pending.clear(); // a partial block at the end cannot be played
    return result;
}

Flow AudioConverterFilter::endOfStream(InputPin &pin)
{
    // Nothing is drained when not streaming or while flushing; the base class still handles the
    // end of stream.
    if (isStreaming() && isFlowing()) {
        // What the decoder and the resampler still hold belongs to the stream.
        const bool ok = (!m_decoder || decode(nullptr, 0)) && convert(nullptr, 0);
        if (!ok) {
            reportError(name() + ": the sound cannot be converted");
            return Flow::Error;
        }
        // Passing true drops a trailing partial block after all whole blocks are sent.
        const Flow delivered = deliverPending(true);
        if (delivered != Flow::Ok)
            return delivered;
    }
    return TransformFilter::endOfStream(pin);
}

} // namespace vidora::media
