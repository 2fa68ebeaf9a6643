#include "platform/media/filters/dv_audio.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <vector>

namespace vidora::media::dv {

namespace {

std::size_t audioBlockOffset(int sequence, int audioBlock)
{
    return static_cast<std::size_t>(sequence) * kSequenceBytes +
           static_cast<std::size_t>(6 + 16 * audioBlock) * kBlockBytes;
}

// Where sample n of a channel lies (IEC 61834-2 audio shuffling). `halfSeq`
// is the number of sequences per half; the returned sequence is within the
// half (add the half's first sequence). Samples go round the sequences of
// the half in steps of three blocks, so a lost sequence loses samples spread
// over the whole frame rather than a run of them.
struct Place
{
    int sequence;
    int block;
    int position;
};

Place shuffle(int n, int halfSeq, int perPosition)
{
    const int third = perPosition / 3;
    Place p;
    p.sequence = (n / 3 + 2 * (n % 3)) % halfSeq;
    p.block = 3 * (n % 3) + (n % perPosition) / third;
    p.position = n / perPosition;
    return p;
}

// The byte offset of every sample of the first channel of a half (the
// sequence within the half counted from the frame's first), for one system
// and one quantisation: the shuffle worked out once rather than per sample.
// The other channel (16-bit) or half (12-bit) lies halfSeq sequences further.
struct Layout
{
    std::vector<std::uint32_t> linear16; // capacity(sys, Linear16) offsets
    std::vector<std::uint32_t> nonLinear12;
};

Layout makeLayout(const System &sys)
{
    const int halfSeq = sys.difSequences / 2;
    Layout layout;
    for (const Quantization quant : {Quantization::Linear16, Quantization::NonLinear12}) {
        auto &offsets = quant == Quantization::Linear16 ? layout.linear16 : layout.nonLinear12;
        const std::size_t width = quant == Quantization::Linear16 ? 2 : 3;
        const int total = capacity(sys, quant);
        offsets.reserve(static_cast<std::size_t>(total));
        for (int n = 0; n < total; ++n) {
            const Place p = shuffle(n, halfSeq, sys.samplesPerPosition);
            offsets.push_back(
                static_cast<std::uint32_t>(audioBlockOffset(p.sequence, p.block) + 8 +
                                           width * static_cast<std::size_t>(p.position)));
        }
    }
    return layout;
}

// The offsets of `quant` in a frame of `sys`: made once for each of the
// standard systems, or now for another one (kept in `own`).
const std::vector<std::uint32_t> &offsetsFor(const System &sys, Quantization quant, Layout &own)
{
    static const std::array<Layout, 2> standard{makeLayout(kDvSystems[0]),
                                                makeLayout(kDvSystems[1])};
    const Layout *layout = nullptr;
    for (std::size_t i = 0; i < kDvSystems.size(); ++i)
        if (kDvSystems[i].difSequences == sys.difSequences &&
            kDvSystems[i].samplesPerPosition == sys.samplesPerPosition)
            layout = &standard[i];
    if (layout == nullptr) {
        own = makeLayout(sys);
        layout = &own;
    }
    return quant == Quantization::Linear16 ? layout->linear16 : layout->nonLinear12;
}

// Unsigned 12-bit segment expansion for codes 0..2047.
int expandPositive(int code)
{
    if (code < 512)
        return code;
    const int segment = code >> 8; // 2..7
    return (code - 256 * (segment - 1)) << (segment - 1);
}

int compressPositive(int value)
{
    if (value < 512)
        return value;
    int segment = 2;
    while ((value >> (segment - 1)) >= 512)
        ++segment;
    return (value >> (segment - 1)) + 256 * (segment - 1);
}

} // namespace

int rateHz(AudioRate rate)
{
    switch (rate) {
    case AudioRate::Hz48000:
        return 48000;
    case AudioRate::Hz44100:
        return 44100;
    case AudioRate::Hz32000:
        return 32000;
    }
    return 0;
}

std::optional<AudioRate> rateFromHz(int hz)
{
    for (auto rate : {AudioRate::Hz48000, AudioRate::Hz44100, AudioRate::Hz32000})
        if (rateHz(rate) == hz)
            return rate;
    return std::nullopt;
}

int capacity(const System &sys, Quantization quant)
{
    const int positions = quant == Quantization::Linear16 ? 36 : 24;
    return positions * sys.samplesPerPosition;
}

int standardSamples(const System &sys, AudioRate rate, std::int64_t frameIndex)
{
    if (rate == AudioRate::Hz48000)
        return sys.samples48k[static_cast<std::size_t>(frameIndex % 5)];
    const std::int64_t hz = rateHz(rate);
    const auto total = [hz, &sys](std::int64_t frames) {
        return frames * hz * sys.rate.den / sys.rate.num;
    };
    return static_cast<int>(total(frameIndex + 1) - total(frameIndex));
}

std::optional<SourcePack> readSourcePack(std::span<const std::uint8_t> frame, const System &sys,
                                         int half)
{
    if (frame.size() < sys.frameBytes)
        return std::nullopt;
    const int halfSeq = sys.difSequences / 2;
    for (int s = half * halfSeq; s < (half + 1) * halfSeq; ++s) {
        for (int b = 0; b < kAudioBlocksPerSequence; ++b) {
            const auto *pack = frame.data() + audioBlockOffset(s, b) + 3;
            if (pack[0] != kPackAauxSource)
                continue;
            const int afSize = pack[1] & 0x3f;     // PC1 bits 5-0: samples above the minimum
            const int smp = (pack[4] >> 3) & 0x07; // PC4 bits 5-3: sampling frequency
            const int qu = pack[4] & 0x07;         // PC4 bits 2-0: quantisation
            if (smp > 2 || qu > 1)
                return std::nullopt;
            SourcePack result;
            result.rate = static_cast<AudioRate>(smp);
            result.quant = static_cast<Quantization>(qu);
            result.samples = sys.minSamples[static_cast<std::size_t>(smp)] + afSize;
            return result;
        }
    }
    return std::nullopt;
}

std::int16_t expand12(int code)
{
    if (code >= 0)
        return static_cast<std::int16_t>(expandPositive(code));
    // The negative segments mirror the positive ones in ones' complement.
    return static_cast<std::int16_t>(~expandPositive(~code));
}

int compress12(std::int16_t sample)
{
    if (sample >= 0)
        return compressPositive(sample);
    // -2048 (0x800) is the error code: the most negative value is -2047.
    return std::max(~compressPositive(~static_cast<int>(sample)), -2047);
}

void readSamples(std::span<const std::uint8_t> frame, const System &sys, Quantization quant,
                 int half, int samples, std::span<std::int16_t> out)
{
    assert(frame.size() >= sys.frameBytes && samples <= capacity(sys, quant) &&
           out.size() >= static_cast<std::size_t>(samples) * 2);
    Layout own;
    const std::uint32_t *at = offsetsFor(sys, quant, own).data();
    const std::size_t halfBytes = static_cast<std::size_t>(sys.difSequences / 2) * kSequenceBytes;
    std::int16_t *o = out.data();
    if (quant == Quantization::Linear16) {
        // Left in the first half, right in the second; big-endian words.
        const std::uint8_t *left = frame.data();
        const std::uint8_t *right = left + halfBytes;
        for (int n = 0; n < samples; ++n) {
            const std::uint8_t *l = left + at[n];
            const std::uint8_t *r = right + at[n];
            o[2 * n] = static_cast<std::int16_t>(l[0] << 8 | l[1]);
            o[2 * n + 1] = static_cast<std::int16_t>(r[0] << 8 | r[1]);
        }
        return;
    }
    // Three bytes per sample pair: L high 8 bits, R high 8 bits, then the
    // low 4 bits of L and of R; each 12-bit code through the table of its
    // linear value.
    static const std::array<std::int16_t, 4096> linear = [] {
        std::array<std::int16_t, 4096> values{};
        for (int code = 0; code < 4096; ++code)
            values[static_cast<std::size_t>(code)] =
                code == kError12 ? static_cast<std::int16_t>(kError16)
                                 : expand12(code >= 0x800 ? code - 0x1000 : code);
        return values;
    }();
    const std::uint8_t *base = frame.data() + static_cast<std::size_t>(half) * halfBytes;
    for (int n = 0; n < samples; ++n) {
        const std::uint8_t *d = base + at[n];
        o[2 * n] = linear[static_cast<std::size_t>(d[0] << 4 | d[2] >> 4)];
        o[2 * n + 1] = linear[static_cast<std::size_t>(d[1] << 4 | (d[2] & 0x0f))];
    }
}

void writeSamples(std::span<std::uint8_t> frame, const System &sys, Quantization quant, int half,
                  int samples, std::span<const std::int16_t> in)
{
    assert(frame.size() >= sys.frameBytes && samples <= capacity(sys, quant) &&
           in.size() >= static_cast<std::size_t>(samples) * 2);
    Layout own;
    const std::vector<std::uint32_t> &offsets = offsetsFor(sys, quant, own);
    const std::uint32_t *at = offsets.data();
    const int total = static_cast<int>(offsets.size());
    const std::size_t halfBytes = static_cast<std::size_t>(sys.difSequences / 2) * kSequenceBytes;
    const std::int16_t *v = in.data();
    if (quant == Quantization::Linear16) {
        std::uint8_t *left = frame.data();
        std::uint8_t *right = left + halfBytes;
        for (int n = 0; n < total; ++n) {
            const auto l = n < samples ? static_cast<std::uint16_t>(v[2 * n]) : std::uint16_t{0};
            const auto r =
                n < samples ? static_cast<std::uint16_t>(v[2 * n + 1]) : std::uint16_t{0};
            std::uint8_t *dl = left + at[n];
            std::uint8_t *dr = right + at[n];
            dl[0] = static_cast<std::uint8_t>(l >> 8);
            dl[1] = static_cast<std::uint8_t>(l & 0xff);
            dr[0] = static_cast<std::uint8_t>(r >> 8);
            dr[1] = static_cast<std::uint8_t>(r & 0xff);
        }
        return;
    }
    std::uint8_t *base = frame.data() + static_cast<std::size_t>(half) * halfBytes;
    for (int n = 0; n < total; ++n) {
        const std::int16_t left = n < samples ? v[2 * n] : 0;
        const std::int16_t right = n < samples ? v[2 * n + 1] : 0;
        std::uint8_t *d = base + at[n];
        const auto l = static_cast<unsigned>(compress12(left)) & 0xfff;
        const auto r = static_cast<unsigned>(compress12(right)) & 0xfff;
        d[0] = static_cast<std::uint8_t>(l >> 4);
        d[1] = static_cast<std::uint8_t>(r >> 4);
        d[2] = static_cast<std::uint8_t>((l & 0x0f) << 4 | (r & 0x0f));
    }
}

Pack sourcePack(const System &sys, AudioRate rate, Quantization quant, int samples, int half,
                int channels)
{
    const int afSize = samples - sys.minSamples[static_cast<std::size_t>(rate)];
    Pack p{};
    p[0] = kPackAauxSource;
    // 48 kHz follows the standard's locked sample counts; the other rates
    // spread their samples without a lock to the video.
    const int unlocked = rate == AudioRate::Hz48000 ? 0 : 1;
    p[1] = static_cast<std::uint8_t>(unlocked << 7 |   // LF
                                     1 << 6 |          // reserved
                                     (afSize & 0x3f)); // AF_SIZE
    const bool fourChannels = channels == 4;
    p[2] = static_cast<std::uint8_t>(0 << 7 |                      // reserved
                                     (fourChannels ? 1 : 0) << 5 | // CHN: channels per block
                                     (fourChannels ? 1 : 0) << 4 | // PA: independent pairs
                                     (fourChannels ? 0 : half));   // AUDIO MODE: L / R half
    p[3] = static_cast<std::uint8_t>(1 << 7 |                      // reserved
                                     1 << 6 |                      // ML: not multi-language
                                     (sys.is525 ? 0 : 1) << 5 |    // 50/60
                                     0);                           // STYPE: SD 2 channels per half
    p[4] = static_cast<std::uint8_t>(1 << 7 |                      // EF: emphasis off
                                     0 << 6 |                      // TC: time constant
                                     static_cast<int>(rate) << 3 | // SMP
                                     static_cast<int>(quant));     // QU
    return p;
}

Pack sourceControlPack(const System &)
{
    Pack p{};
    p[0] = kPackAauxSourceControl;
    p[1] = 0x33; // CGMS: copy free; ISR: analogue input; CMP: no information
    p[2] = 0xcf; // REC ST, REC END: no; REC MODE: original; INSERT CH: none
    p[3] = 0xa0; // DRF: forward; SPEED: normal
    p[4] = 0xff; // GENRE: no information
    return p;
}

void writeAauxPacks(std::span<std::uint8_t> frame, const System &sys, const Pack &source0,
                    const Pack &source1, const Pack &control)
{
    assert(frame.size() >= sys.frameBytes);
    const int halfSeq = sys.difSequences / 2;
    for (int s = 0; s < sys.difSequences; ++s) {
        const int first = s % 2 == 0 ? 3 : 0;
        const Pack &source = s < halfSeq ? source0 : source1;
        std::copy(source.begin(), source.end(), frame.data() + audioBlockOffset(s, first) + 3);
        std::copy(control.begin(), control.end(),
                  frame.data() + audioBlockOffset(s, first + 1) + 3);
    }
}

std::uint32_t packPayload(const Pack &pack)
{
    return static_cast<std::uint32_t>(pack[1]) | static_cast<std::uint32_t>(pack[2]) << 8 |
           static_cast<std::uint32_t>(pack[3]) << 16 | static_cast<std::uint32_t>(pack[4]) << 24;
}

} // namespace vidora::media::dv
