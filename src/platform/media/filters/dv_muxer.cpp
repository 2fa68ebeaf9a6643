/*
 * Muxes DV video frames with PCM audio arriving on audio input pins that are added as needed.
 * Audio threads append values to each input's pending queue under m_lock, waiting while it is
 * full. The video thread copies each whole DV frame into an output buffer and holds it. When the
 * next frame or the end of stream arrives, deliverHeld pulls that frame's share of audio through
 * takeAudio, writes the samples and AAUX packs, and delivers the frame. Rate changes are queued at
 * value positions, so a frame never mixes two rates. Pause from Stopped fixes the input layout for
 * the whole run.
 */
#include "platform/media/filters/dv_muxer.h"

#include "platform/media/sample_queue.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vidora::media {

namespace {

// One more than downstream queues take: a frame waits here for the next.
constexpr std::size_t OutputBuffers = 5;
// Audio held per input before its thread waits: two seconds at 48 kHz.
constexpr std::size_t MaxPendingValues = 2 * 48000 * 2;
// Only the first two connected audio inputs, in pin order, reach the frames.
constexpr std::size_t MaxAudioPairs = 2;

// VAUX source (0x60) and source control (0x61) payloads for DVINFO: no
// channel or source information, colour, SD 25 Mbit/s, 4:3.
std::uint32_t vauxSourcePayload(const dv::System &sys)
{
    // Bit 5 of PC3 is set only for the 625-line system, the same 50/60 choice sourcePack makes.
    const std::uint32_t pc3 = 0xc0 | (sys.is525 ? 0x00 : 0x20);
    return 0xff000000u | pc3 << 16 | 0x0000ffffu;
}
constexpr std::uint32_t kVauxControlPayload = 0xfffcc8ffu;

// The DV system a picture of `height` lines (negative: top-down) belongs to.
// The height is widened first: -2^31 has no 32-bit magnitude.
const dv::System *systemByHeight(std::int32_t height)
{
    const std::int64_t lines = std::abs(std::int64_t{height});
    // The height is checked against the 625-line height before narrowing, so the int cast never
    // overflows.
    return lines <= kDv625.height ? DvSystemByHeight(static_cast<int>(lines)) : nullptr;
}

// 16-bit PCM, mono or stereo, at a DV rate.
bool dvCarries(const MediaType &type)
{
    if (type.major() != MajorType::Audio || type.subtype() != subtype::Pcm)
        return false;
    const auto wave = type.waveFormat();
    // Format tag 1 is plain PCM; rateFromHz turns into true only for 48000, 44100 or 32000 Hz.
    return wave && wave->wFormatTag == 1 && wave->wBitsPerSample == 16 &&
           (wave->nChannels == 1 || wave->nChannels == 2) &&
           dv::rateFromHz(static_cast<int>(wave->nSamplesPerSec));
}

// "22050 Hz, 16-bit, 2 channels" for messages.
std::string audioFormatText(const MediaType &type)
{
    const auto wave = type.waveFormat();
    if (type.major() != MajorType::Audio || !wave)
        return type.describe();
    std::string text = std::to_string(wave->nSamplesPerSec) + " Hz, " +
                       std::to_string(wave->wBitsPerSample) + "-bit, " +
                       std::to_string(wave->nChannels) +
                       (wave->nChannels == 1 ? " channel" : " channels");
    if (wave->wFormatTag != 1)
        text += ", format tag " + std::to_string(wave->wFormatTag);
    return text;
}

MediaType interleavedType(const dv::System &sys, dv::AudioRate rate, dv::Quantization quant,
                          std::size_t pairs)
{
    // Two pairs give four channels, one pair in each half; otherwise the type describes one stereo
    // pair.
    const int channels = pairs == 2 ? 4 : 2;
    // Counts from frame 0 are used, so at 48 kHz this is samples48k[0].
    const int samples = dv::standardSamples(sys, rate, 0);
    const auto control = dv::sourceControlPack(sys);
    DvInfo info;
    info.dwDVAAuxSrc = dv::packPayload(dv::sourcePack(sys, rate, quant, samples, 0, channels));
    info.dwDVAAuxCtl = dv::packPayload(control);
    info.dwDVAAuxSrc1 = dv::packPayload(dv::sourcePack(sys, rate, quant, samples, 1, channels));
    info.dwDVAAuxCtl1 = dv::packPayload(control);
    info.dwDVVAuxSrc = vauxSourcePayload(sys);
    info.dwDVVAuxCtl = kVauxControlPayload;
    auto type = MediaType::interleaved(subtype::Dvsd, info);
    // Every output sample is exactly one frame of the detected system.
    type.fixedSizeSamples = true;
    type.sampleSize = static_cast<std::uint32_t>(sys.frameBytes);
    return type;
}

} // namespace

DvMuxerFilter::DvMuxerFilter()
    : Filter("DV Muxer"), m_video(*this, "Video Input"), m_output(*this, "Output")
{}

DvMuxerFilter::~DvMuxerFilter() = default;

std::vector<Pin *> DvMuxerFilter::pins()
{
    // Pins are listed as video first, then the audio inputs in creation order, then output.
    std::vector<Pin *> list{&m_video};
    for (auto &audio : m_audio)
        list.push_back(audio.pin.get());
    list.push_back(&m_output);
    return list;
}

DvMuxerFilter::AudioInput *DvMuxerFilter::audioFor(const Pin &pin)
{
    for (auto &audio : m_audio)
        if (audio.pin.get() == &pin)
            return &audio;
    return nullptr;
}

const dv::System *DvMuxerFilter::videoSystem() const
{
    if (!m_video.isConnected())
        return nullptr;
    const auto info = m_video.connectionType().videoInfo();
    if (!info)
        return nullptr;
    // The image size identifies the system first, and the picture height is used only when the
    // size matches neither.
    if (const auto *sys = DvSystemByFrameBytes(info->bmiHeader.biSizeImage))
        return sys;
    return systemByHeight(info->bmiHeader.biHeight);
}

DvMuxerFilter::Layout DvMuxerFilter::layout() const
{
    Layout result;
    // Disconnected pins are skipped. A third connected input is ignored because the loop stops at
    // MaxAudioPairs.
    for (std::size_t i = 0; i < m_audio.size() && result.inputs.size() < MaxAudioPairs; ++i)
        if (m_audio[i].pin->isConnected())
            result.inputs.push_back(i);
    if (!result.inputs.empty())
        result.rate = *dv::rateFromHz(m_audio[result.inputs.front()].rate);
    if (result.inputs.size() == 2)
        result.quant = dv::Quantization::NonLinear12;
    return result;
}

std::optional<MediaType> DvMuxerFilter::outputType() const
{
    const dv::System *sys = videoSystem();
    if (!sys)
        return std::nullopt;
    const Layout l = layout();
    return interleavedType(*sys, l.rate, l.quant, l.inputs.size());
}

bool DvMuxerFilter::acceptsAudio(const Pin &pin, const MediaType &type) const
{
    if (!dvCarries(type))
        return false;
    const auto wave = type.waveFormat();
    // The pairs already connected on other inputs.
    std::vector<int> others;
    // Collects the rates of the other connected inputs; a reconnect of this same pin does not
    // count against itself.
    for (const auto &audio : m_audio)
        if (audio.pin.get() != &pin && audio.pin->isConnected())
            others.push_back(audio.rate);
    // A third pair is refused because others then holds two rates.
    if (others.empty())
        return true;
    // Two pairs fit only as 12-bit audio, which DV defines at 32 kHz.
    return others.size() == 1 && others.front() == 32000 && wave->nSamplesPerSec == 32000;
}

std::vector<MediaType> DvMuxerFilter::proposeTypes(const Pin &pin)
{
    // The output proposes a type only once the video input is connected with a recognisable DV
    // system.
    if (&pin == &m_output)
        if (auto type = outputType())
            return {*type};
    return {};
}

bool DvMuxerFilter::checkPinType(const Pin &pin, const MediaType &type)
{
    if (&pin == &m_video) {
        if (type.major() != MajorType::Video || type.subtype() != subtype::Dvsd)
            return false;
        const auto info = type.videoInfo();
        return info && (DvSystemByFrameBytes(info->bmiHeader.biSizeImage) ||
                        systemByHeight(info->bmiHeader.biHeight));
    }
    if (&pin == &m_output) {
        const auto own = outputType();
        // Only the exact type built from the current layout is accepted on the output.
        return own && type == *own;
    }
    return audioFor(pin) && acceptsAudio(pin, type);
}

bool DvMuxerFilter::completeConnect(Pin &pin)
{
    if (auto *audio = audioFor(pin)) {
        // acceptsAudio already required a wave format, so wave is present here.
        const auto wave = pin.connectionType().waveFormat();
        audio->channels = wave->nChannels;
        audio->rate = static_cast<int>(wave->nSamplesPerSec);
        return true;
    }
    if (&pin != &m_output)
        return true;
    const dv::System *sys = videoSystem();
    if (!sys)
        return false;
    auto allocator = std::make_unique<Allocator>();
    // Buffers are sized for a 625-line frame, and a pool granting less is refused.
    const auto granted = allocator->setProperties({OutputBuffers, kDv625.frameBytes, 16});
    if (!granted || granted->size < kDv625.frameBytes)
        return false;
    m_output.setAllocator(std::move(allocator));
    return true;
}

void DvMuxerFilter::pinConnected(Pin &pin)
{
    if (pin.direction() != PinDirection::Input)
        return;
    // A new audio input is added only when every existing one is connected, so one free input
    // always remains. The first audio input appears when the video connects.
    for (const auto &audio : m_audio)
        if (!audio.pin->isConnected())
            return;
    AudioInput audio;
    audio.pin =
        std::make_unique<InputPin>(*this, "Audio Input " + std::to_string(m_audio.size() + 1));
    m_audio.push_back(std::move(audio));
}

bool DvMuxerFilter::Pause()
{
    // This is read before Filter::Pause changes the state, so only a start from Stopped resets the
    // run.
    const bool starting = state() == FilterState::Stopped;
    if (!Filter::Pause())
        return false;
    if (starting) {
        m_frameIndex = 0;
        m_runFrames = 0;
        m_held = {};
        // The layout is frozen here, so connections made during the run do not alter the frame
        // format.
        m_streamLayout = layout();
        std::lock_guard lock(m_lock);
        m_videoFlushing = false;
        for (auto &audio : m_audio) {
            audio.streamChannels = audio.channels;
            audio.pending.clear();
            audio.changes.clear();
            audio.taken = 0;
            audio.streamRate = audio.rate;
            audio.ended = false;
            audio.flushing = false;
            audio.failed = false;
        }
    }
    return true;
}

void DvMuxerFilter::BeginStop()
{
    {
        std::lock_guard lock(m_lock);
        Filter::BeginStop(); // decommits the output pool: a wait for a buffer wakes
    }
    // Audio threads blocked in receive or takeAudio wake, see isStopping and return Flushing.
    m_changed.notify_all();
}

void DvMuxerFilter::Stop()
{
    {
        std::lock_guard lock(m_lock);
        for (auto &audio : m_audio)
            audio.pending.clear();
    }
    m_held = {}; // streaming has quiesced
    Filter::Stop();
}

Flow DvMuxerFilter::receive(InputPin &pin, const SamplePtr &sample)
{
    // Video is muxed on its own upstream thread; audio only queues.
    if (!isFlowing())
        return Flow::Flushing;
    if (&pin == &m_video)
        return mux(sample);
    auto *audio = audioFor(pin);
    if (!audio)
        return Flow::Error;
    // A type change is applied before this sample's data, so the channel count below is the new
    // one.
    if (sample->typeChange && !changeAudioType(*audio, *sample->typeChange))
        return Flow::Error;
    // 16-bit little-endian PCM, mono doubled to both channels.
    const int channels = audio->streamChannels;
    const std::size_t frameBytes = static_cast<std::size_t>(channels) * 2;
    // A trailing partial frame of bytes is dropped.
    const std::size_t frames = sample->actualLength() / frameBytes;
    const auto valueAt = [&](std::size_t at) {
        return static_cast<std::int16_t>(sample->data()[at] | sample->data()[at + 1] << 8);
    };
    std::unique_lock lock(m_lock);
    WaitWakingReaders(m_changed, lock, [&] {
        // The limit counts int16 values, two per stereo frame.
        return audio->pending.size() < MaxPendingValues || audio->flushing || isStopping();
    });
    if (audio->flushing || isStopping())
        return Flow::Flushing;
    if (audio->failed)
        return Flow::Error;
    for (std::size_t i = 0; i < frames; ++i) {
        const std::int16_t left = valueAt(i * frameBytes);
        audio->pending.push_back(left);
        // Every frame yields two values, so pending always holds whole left/right pairs.
        audio->pending.push_back(channels == 2 ? valueAt(i * frameBytes + 2) : left);
    }
    lock.unlock();
    // This wakes a takeAudio that may be waiting for more audio.
    m_changed.notify_all();
    return Flow::Ok;
}

bool DvMuxerFilter::changeAudioType(AudioInput &audio, const MediaType &type)
{
    const auto wave = type.waveFormat();
    const int hz = wave ? static_cast<int>(wave->nSamplesPerSec) : 0;
    // Two pairs are 12-bit audio, which DV defines at 32 kHz only.
    const bool pairs = m_streamLayout.inputs.size() == 2;
    // On failure the input is marked failed, so later receive calls and takeAudio for this input
    // return Error.
    if (!dvCarries(type) || (pairs && hz != 32000)) {
        reportError(name() + ": DV cannot carry the audio format " + audioFormatText(type) +
                    (pairs ? " (two audio pairs need 32000 Hz)" : ""));
        {
            std::lock_guard lock(m_lock);
            audio.failed = true;
        }
        m_changed.notify_all();
        return false;
    }
    audio.streamChannels = wave->nChannels;
    {
        std::lock_guard lock(m_lock);
        // Compares against the newest queued rate, so repeating the same rate queues nothing.
        const int latest = audio.changes.empty() ? audio.streamRate : audio.changes.back().rate;
        if (hz == latest)
            return true;
        // The position is the absolute index of the next value this input will receive. For
        // example, with taken 3200 and 1000 pending it is 4200, and takeAudio switches rate once
        // taken reaches 4200.
        audio.changes.push_back({audio.taken + audio.pending.size(), hz});
    }
    m_changed.notify_all();
    return true;
}

Flow DvMuxerFilter::endOfStream(InputPin &pin)
{
    if (&pin == &m_video) {
        // With no further video, the held frame is delivered as the last one, taking all its
        // remaining audio.
        if (m_held.out) {
            const Flow last = deliverHeld(true);
            if (last != Flow::Ok)
                return last;
        }
        return m_output.deliverEndOfStream();
    }
    if (auto *audio = audioFor(pin)) {
        {
            std::lock_guard lock(m_lock);
            // ended lets takeAudio stop waiting for audio that will never come.
            audio->ended = true;
        }
        m_changed.notify_all();
    }
    return Flow::Ok;
}

void DvMuxerFilter::beginFlush(InputPin &pin)
{
    {
        std::lock_guard lock(m_lock);
        if (&pin == &m_video) {
            // takeAudio returns Flushing while this is set, so the video thread cannot stay
            // blocked on audio.
            m_videoFlushing = true;
        } else if (auto *audio = audioFor(pin)) {
            audio->flushing = true;
            audio->pending.clear();
            // Values up to the newest change are discarded, so that rate becomes the current one.
            if (!audio->changes.empty())
                audio->streamRate = audio->changes.back().rate;
            audio->changes.clear();
            audio->ended = false;
        }
    }
    m_changed.notify_all();
    if (&pin == &m_video)
        m_output.deliverBeginFlush();
}

void DvMuxerFilter::endFlush(InputPin &pin)
{
    {
        std::lock_guard lock(m_lock);
        if (&pin == &m_video) {
            m_videoFlushing = false;
            // The frame index restarts at 0, and so does the 48 kHz sample-count cycle.
            // m_runFrames is left alone, so no type change is sent again.
            m_frameIndex = 0;
            m_held = {}; // the video's upstream thread has stopped
        } else if (auto *audio = audioFor(pin)) {
            audio->flushing = false;
            audio->pending.clear();
            if (!audio->changes.empty())
                audio->streamRate = audio->changes.back().rate;
            audio->changes.clear();
            audio->ended = false;
        }
    }
    if (&pin == &m_video)
        m_output.deliverEndFlush();
}

void DvMuxerFilter::newSegment(InputPin &pin, std::int64_t start, std::int64_t stop)
{
    if (&pin == &m_video)
        m_output.deliverNewSegment(start, stop);
}

Flow DvMuxerFilter::takeAudio(std::size_t index, const dv::System &sys, std::int64_t frameIndex,
                              bool last, dv::AudioRate &rate, std::vector<std::int16_t> &out)
{
    // Values of one half a frame can hold.
    const std::size_t room = static_cast<std::size_t>(dv::capacity(sys, m_streamLayout.quant)) * 2;
    AudioInput &audio = m_audio[index];
    std::size_t wanted = 0;
    std::size_t available = 0;
    std::unique_lock lock(m_lock);
    for (;;) {
        if (m_videoFlushing || isStopping())
            return Flow::Flushing;
        if (audio.failed)
            return Flow::Error;
        // Every change whose position taken has reached takes effect before this frame's rate is
        // chosen.
        while (!audio.changes.empty() && audio.changes.front().at <= audio.taken) {
            audio.streamRate = audio.changes.front().rate;
            audio.changes.pop_front();
        }
        rate = *dv::rateFromHz(audio.streamRate);
        wanted = static_cast<std::size_t>(dv::standardSamples(sys, rate, frameIndex)) * 2;
        // Audio after a rate change belongs to the next frames: a frame
        // holds one rate.
        available = audio.changes.empty()
                        ? audio.pending.size()
                        : static_cast<std::size_t>(audio.changes.front().at - audio.taken);
        // The last frame waits for the end of its audio, or for more than
        // it could carry (the audio runs on past the video).
        const bool enough = last ? available > room : available >= wanted;
        // A queued change caps available, so waiting longer would add nothing to this frame.
        if (enough || !audio.changes.empty() || audio.ended || audio.flushing)
            break;
        if (HasDeferredReaders()) {
            // Frames this thread queued downstream go out before it waits
            // (the state is read again after).
            lock.unlock();
            WakeDeferredReaders();
            lock.lock();
            continue;
        }
        m_changed.wait(lock);
    }
    // At the true end, the last frame takes all remaining audio that fits, rounded down to whole
    // pairs, and never less than the standard count.
    if (last && audio.ended && audio.changes.empty() && available <= room)
        wanted = std::max(wanted, available - available % 2);
    const std::size_t count = std::min(wanted, available);
    // out is always wanted long, and a shortage is padded with zeros as silence.
    out.assign(wanted, 0);
    std::copy_n(audio.pending.begin(), count, out.begin());
    audio.pending.erase(audio.pending.begin(),
                        audio.pending.begin() + static_cast<std::ptrdiff_t>(count));
    // taken advances in the same units as the change positions.
    audio.taken += count;
    lock.unlock();
    m_changed.notify_all();
    return Flow::Ok;
}

Flow DvMuxerFilter::mux(const SamplePtr &video)
{
    // Anything but a whole DV frame goes on as it came, after the frame
    // before it.
    const dv::System *sys = DvSystemByFrameBytes(video->actualLength());
    // A frame is delivered only when the next one arrives, because only then is it known not to be
    // the last.
    if (m_held.out) {
        const Flow held = deliverHeld(false);
        if (held != Flow::Ok)
            return held;
    }
    // Samples that are not a whole DV frame pass through unchanged, after the held frame.
    if (!sys)
        return m_output.deliver(video);
    SamplePtr out;
    const Flow got = m_output.allocator() ? m_output.allocator()->getBuffer(out) : Flow::Flushing;
    if (got != Flow::Ok)
        return got;
    // The frame goes into a buffer of our own, so audio can be written without touching the
    // upstream sample.
    std::memcpy(out->data(), video->data(), sys->frameBytes);
    out->setActualLength(sys->frameBytes);
    out->copyPropertiesFrom(*video);
    // The output's type is decided in deliverHeld, not inherited from the video input.
    out->typeChange.reset();
    m_held = {std::move(out), sys, m_frameIndex++};
    return Flow::Ok;
}

Flow DvMuxerFilter::deliverHeld(bool last)
{
    // m_held is emptied first, so an early return from takeAudio drops this frame.
    HeldFrame held = std::exchange(m_held, {});
    const dv::System &sys = *held.sys;
    const Layout &l = m_streamLayout;
    const std::span<std::uint8_t> frame(held.out->data(), sys.frameBytes);
    dv::AudioRate rate = l.rate;
    int samples = dv::standardSamples(sys, rate, held.index);
    std::vector<std::int16_t> pcm;
    // With no audio, silence at the layout's rate still fills the frame. For 16-bit, half 0 covers
    // both halves.
    if (l.inputs.empty()) {
        pcm.assign(static_cast<std::size_t>(samples) * 2, 0);
        dv::writeSamples(frame, sys, l.quant, 0, samples, pcm);
    }
    // One input: 16-bit stereo in both halves; two: one 12-bit pair each,
    // both halves with the same count (the longer of the two, in the last
    // frame; silence after the shorter).
    std::vector<std::vector<std::int16_t>> halves(l.inputs.size());
    std::size_t values = 0;
    for (std::size_t half = 0; half < l.inputs.size(); ++half) {
        // rate is overwritten by each input, so the packs carry the last input's rate. Two inputs
        // were both checked for 32 kHz.
        const Flow took = takeAudio(l.inputs[half], sys, held.index, last, rate, halves[half]);
        if (took != Flow::Ok)
            return took;
        values = std::max(values, halves[half].size());
    }
    for (std::size_t half = 0; half < halves.size(); ++half) {
        // The shorter half is padded with silence so both halves carry the same count.
        halves[half].resize(values, 0);
        samples = static_cast<int>(values / 2);
        dv::writeSamples(frame, sys, l.quant, static_cast<int>(half), samples, halves[half]);
    }
    const int channels = l.inputs.size() == 2 ? 4 : 2;
    dv::writeAauxPacks(frame, sys, dv::sourcePack(sys, rate, l.quant, samples, 0, channels),
                       dv::sourcePack(sys, rate, l.quant, samples, 1, channels),
                       dv::sourceControlPack(sys));
    // The stream's first frame tells downstream (a type-1 AVI's DVINFO) the
    // audio it really carries; later changes live in the frames' packs only.
    if (m_runFrames++ == 0) {
        auto type = interleavedType(sys, rate, l.quant, l.inputs.size());
        if (type != m_output.connectionType())
            held.out->typeChange = std::move(type);
    }
    return m_output.deliver(held.out);
}

} // namespace vidora::media
