#pragma once

// The DV splitter: separates an interleaved DV stream (DV type 1, or a DV
// video stream of a type 2 file) into its video and its audio.
//
// Pins: the input first; once it is connected, the video output, then one
// audio output per stereo pair the stream carries (two for 12-bit 32 kHz
// four-channel audio, none when DVINFO's AAUX source is kNoPack, else one),
// as the input type's DVINFO says. When the input disconnects the outputs are
// disconnected; the next input connection replaces them.
//
// Video is the whole DIF frame, the very sample that came in (a read-only
// view of it when audio is taken from it as well, MediaSample::sharedView),
// with its times. Audio is
// 16-bit stereo PCM at the frame's own rate, one sample per frame with the
// frame's times; error samples repeat the last good sample of their channel.
// A frame whose size is no DV frame size goes to the video output untouched
// and gives no audio.
//
// Threads. By default each output has a queue and a streaming thread of its
// own, so a paused renderer on one output does not hold up the others (a
// preview, a probe that pauses and waits for every renderer to cue). A
// processing graph, which runs at once and has no clock, has it deliver on its
// input's thread instead (setDeliverOnInputThread): no queue, no thread; each
// frame goes to the video output, then its audio to each audio output, before
// receive returns, and the end of stream goes to the audio outputs before the
// video (a muxer fed by both may hold the last frame until its sound ends).
// A downstream refusal then reaches the input at once: Flushing and Error go
// back upstream (an Error is reported, naming the output); an output that
// answers EndOfStream gets nothing more of the segment while the others go
// on, and the input gets EndOfStream once no output is left. Downstream
// filters must not wait on this thread for a later sample of another output
// (the AVI mux copies every sample and returns; the DV muxer holds each video
// frame until the next and waits only for sound that came before it).
#include "platform/media/filters/dv_audio.h"
#include "platform/media/registry.h"
#include "platform/media/sample_queue.h"
#include "platform/media/splitter.h"

#include <array>
#include <memory>
#include <vector>

namespace vidora::media {

class DvSplitterFilter final : public SplitterFilter
{
public:
    DvSplitterFilter();
    ~DvSplitterFilter() override;

    std::vector<Pin *> pins() override;
    InputPin *inputPin() override { return &m_input; }

    Flow GetNextSample(std::size_t stream, SamplePtr &sample) override;
    bool Seek(std::int64_t) override { return true; }
    std::int64_t Duration() override { return 0; }
    std::int64_t FrameDuration() override;
    std::vector<MediaType> OutputTypes(std::size_t stream) override;
    bool DecideBufferSize(std::size_t stream, Allocator &allocator) override;
    void BeginFlush() override;
    void EndFlush() override;

    std::vector<MediaType> proposeTypes(const Pin &pin) override;
    bool checkPinType(const Pin &pin, const MediaType &type) override;
    void pinConnected(Pin &pin) override;
    void pinDisconnected(Pin &pin) override;
    Flow receive(InputPin &pin, const SamplePtr &sample) override;
    Flow endOfStream(InputPin &pin) override;

    // The audio type the splitter publishes for one stereo pair.
    static MediaType audioType(int sampleRate);

    // Delivers on the input's thread (see above) instead of a thread per
    // output. Off by default. Control thread, while stopped.
    void setDeliverOnInputThread(bool onInput);

private:
    struct AudioStream
    {
        MediaType type; // what the output publishes (control thread)
        // The thread that delivers the output's audio (its streaming
        // thread, or the input's):
        int rate = 48000;                       // the current rate
        std::int64_t frames = 0;                // frames handed out
        std::array<std::int16_t, 2> lastGood{}; // concealment
    };

    // On the input's thread: the frame to every output that goes on.
    Flow deliverFrame(const SamplePtr &sample, bool views);
    // The audio of pair `pair` read from `frame` into a buffer of its
    // output's pool; no sample (and Ok) when the frame is no DV frame.
    Flow makeAudio(const MediaSample &frame, std::size_t pair, SamplePtr &sample);
    void fillAudio(const MediaSample &in, std::size_t pair, AudioStream &audio, MediaSample &out);

    InputPin m_input;
    const dv::System *m_system = &kDv625;               // from the input type, control thread
    MediaType m_videoType;                              // control thread
    std::vector<AudioStream> m_audio;                   // one per pair, made on connection
    std::vector<std::unique_ptr<SampleQueue>> m_queues; // one per output (queued delivery)
    // On the input's thread: the outputs that answered EndOfStream in this
    // segment (reset when streaming starts and at the end of a flush).
    std::vector<bool> m_ended;
};

// For the registry: interleaved DV (and DV video) rendered through Render or
// RenderStream gets a DV splitter.
FilterFactory dvSplitterFactory();

} // namespace vidora::media
