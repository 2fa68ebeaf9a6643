/*
 * Serves the frames of an AVI file read through the input's IAsyncReader. Connecting the input
 * runs readAviStreams to fill m_streams with each stream's chunk list, then adds one output per
 * stream. GetNextSample walks a stream's `next` cursor: it reads each chunk together with its
 * header (readChunk, which may read the stream's adjacent chunks ahead), skips entries whose
 * header does not match, and stamps times from the chunk's position. Seek moves every cursor by
 * binary search over chunkStop and, for PCM, sets `skip` inside the chunk; the stop position trims
 * the last PCM chunk. Video times come from scale and rate, audio times from nAvgBytesPerSec.
 */
#include "platform/media/filters/avi_splitter.h"

#include "formats/riff.h"
#include "platform/media/filters/avi_index.h"
#include "platform/media/scaled.h"

#include <algorithm>
#include <cstring>

namespace vidora::media {

namespace {

constexpr std::uint32_t kVids = fourCC("vids");
constexpr std::uint32_t kIavs = fourCC("iavs");
constexpr std::int64_t kSecond = 10000000; // 100 ns units

} // namespace

AviSplitterFilter::AviSplitterFilter() : SplitterFilter("AVI Splitter"), m_input(*this, "input pin")
{}

AviSplitterFilter::~AviSplitterFilter()
{
    // Streaming threads are stopped and joined first, so none is still reading m_streams or
    // m_reader when the members are destroyed.
    BeginStop();
    JoinStreaming();
}

std::vector<MediaType> AviSplitterFilter::proposeTypes(const Pin &pin)
{
    if (&pin == &m_input)
        return {MediaType(MajorType::Stream, subtype::Avi)};
    return SplitterFilter::proposeTypes(pin);
}

bool AviSplitterFilter::checkPinType(const Pin &pin, const MediaType &type)
{
    if (&pin == &m_input)
        return type.major() == MajorType::Stream &&
               (type.subtype() == subtype::Any || type.subtype() == subtype::Avi);
    return SplitterFilter::checkPinType(pin, type);
}

bool AviSplitterFilter::completeConnect(Pin &pin)
{
    if (&pin != &m_input)
        return SplitterFilter::completeConnect(pin);
    // Chunks are read at arbitrary offsets with SyncRead, so a peer without IAsyncReader refuses
    // the connection.
    auto *reader = m_input.peer() ? m_input.peer()->queryInterface<IAsyncReader>() : nullptr;
    m_lastError.clear();
    if (!reader) {
        m_lastError = "the input gives no random access to a file";
        return false;
    }
    // On failure the partly filled stream list is dropped; m_lastError keeps the reason
    // readAviStreams gave.
    if (!open(*reader)) {
        m_streams.clear();
        return false;
    }
    m_reader = reader;
    m_skipped = 0;
    for (std::size_t i = 0; i < m_streams.size(); ++i) {
        // Two-digit name from the index: stream 7 gives "Stream 07", stream 12 gives "Stream 12".
        const char number[3] = {static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10),
                                0};
        addOutput(std::string("Stream ") + number);
    }
    return true;
}

void AviSplitterFilter::pinDisconnected(Pin &pin)
{
    if (&pin != &m_input)
        return;
    removeOutputs();
    m_streams.clear();
    m_reader = nullptr;
}

bool AviSplitterFilter::open(IAsyncReader &source)
{
    return readAviStreams(source, m_streams, m_lastError);
}

std::int64_t AviSplitterFilter::chunkStart(const Stream &s, std::size_t index) const
{
    const Chunk &c = s.chunks[index];
    // Audio position is a byte offset in the stream: byte 96000 at 192000 bytes a second starts at
    // 5000000 (0.5 s).
    if (s.mediaType.major() == MajorType::Audio) {
        const auto wave = s.mediaType.waveFormat();
        return scaled(c.position, kSecond, wave->nAvgBytesPerSec);
    }
    // With no rate the division cannot be made, so every chunk of such a stream is stamped 0.
    if (s.rate == 0)
        return 0;
    // Video position is a frame number: frame 25 at scale 1, rate 25 starts at 10000000.
    return scaled(c.position, kSecond * s.scale, s.rate);
}

std::int64_t AviSplitterFilter::chunkStop(const Stream &s, std::size_t index) const
{
    const Chunk &c = s.chunks[index];
    if (s.mediaType.major() == MajorType::Audio) {
        const auto wave = s.mediaType.waveFormat();
        return scaled(c.position + c.size, kSecond, wave->nAvgBytesPerSec);
    }
    if (s.rate == 0)
        return 0;
    // A video chunk lasts one frame, so it stops where the next frame number starts.
    return scaled(c.position + 1, kSecond * s.scale, s.rate);
}

std::vector<MediaType> AviSplitterFilter::OutputTypes(std::size_t stream)
{
    if (stream >= m_streams.size())
        return {};
    return {m_streams[stream].mediaType};
}

bool AviSplitterFilter::DecideBufferSize(std::size_t stream, Allocator &allocator)
{
    const Stream &s = m_streams.at(stream);
    const bool audio = s.mediaType.major() == MajorType::Audio;
    // The chunk's header is read with the data, into the room before it.
    const std::size_t size = std::max<std::size_t>(s.maxChunk, 1) + kReadPadding;
    return allocator.setProperties({audio ? 8u : 4u, size, 16, riff::kHeaderSize}).has_value();
}

bool AviSplitterFilter::StartStreaming()
{
    // What an output's input drops unread is not read from the file.
    for (std::size_t i = 0; i < m_streams.size(); ++i) {
        Pin *peer = outputAt(i).peer();
        // Set once per run; GetNextSample then hands out timed samples of length 0 for this stream
        // without reading the file.
        m_streams[i].discard = peer && peer->queryInterface<IDiscardsSamples>();
    }
    return true;
}

std::int64_t AviSplitterFilter::DamagedFrames() const
{
    // m_skipped counts header mismatches found while streaming; `unusable` counts what was left
    // out when the file was read; only frame streams are counted.
    std::int64_t count = m_skipped.load();
    for (const auto &s : m_streams)
        if (isAviFrameStream(s))
            count += s.unusable;
    return count;
}

Flow AviSplitterFilter::GetNextSample(std::size_t stream, SamplePtr &sample)
{
    Stream &s = m_streams.at(stream);
    if (!m_reader)
        return Flow::Error;
    if (s.next >= s.chunks.size())
        return Flow::EndOfStream;
    auto *allocator = streamAllocator(stream);
    // The header is written into the bytes before sample->data(), so a pool without that much
    // headroom would be written outside its buffer.
    if (!allocator || allocator->properties().headroom < riff::kHeaderSize)
        return Flow::Error;
    const Flow got = allocator->getBuffer(sample);
    if (got != Flow::Ok)
        return got;
    // A stop position before the end: PCM ends at its sample.
    const std::int64_t stop = stopPosition().value_or(-1);
    // -1: no end inside the stream (a plain value: GCC's flow analysis
    // misreads an optional kept across this loop under some sanitizers).
    const std::int64_t end = stop < Duration() ? pcmByte(s, stop).value_or(-1) : -1;
    Chunk c;
    for (; s.next < s.chunks.size(); ++s.next) {
        const Chunk &entry = s.chunks[s.next];
        // PCM after a seek: the bytes before the position are left out.
        const std::uint32_t skip = s.skip < entry.size ? s.skip : 0;
        s.skip = 0;
        c = {entry.offset + skip, entry.size - skip, entry.position + skip, entry.key};
        if (end >= 0 && end > c.position && end < c.position + c.size)
            c.size = static_cast<std::uint32_t>(end - c.position);
        if (s.discard) {
            sample->setActualLength(0);
            break;
        }
        // One read from the chunk's header on, the header into the pool's
        // headroom before the data; an entry that does not point at a
        // header of its own chunk is skipped, the stream goes on with the
        // next one.
        std::uint8_t *data = sample->data();
        std::uint8_t *header = data - riff::kHeaderSize;
        // The read covers header, skipped bytes and data; it must leave room for the padding, or
        // the stream fails rather than overrun the buffer.
        if (skip + c.size + kReadPadding > sample->capacity() ||
            !readChunk(s, s.next, entry.offset - riff::kHeaderSize,
                       riff::kHeaderSize + skip + c.size, header))
            return Flow::Error;
        // A mismatching entry is passed over and the loop tries the next chunk with the same
        // buffer.
        if (!aviChunkHeaderFits(header, stream, entry)) {
            if (isAviFrameStream(s))
                ++m_skipped;
            continue;
        }
        // The skipped leading bytes were read with the data; moving the rest down puts the seek
        // position's sample at data().
        if (skip > 0)
            std::memmove(data, data + skip, c.size);
        std::memset(data + c.size, 0, kReadPadding);
        sample->setActualLength(c.size);
        break;
    }
    // Every remaining entry was skipped: the buffer is released and the stream ends.
    if (s.next >= s.chunks.size()) {
        sample.reset();
        return Flow::EndOfStream;
    }
    if (s.mediaType.major() == MajorType::Audio) {
        // Times of the bytes delivered, which a seek or stop may have cut.
        const auto wave = s.mediaType.waveFormat();
        const auto align = std::max<std::int64_t>(wave->nBlockAlign, 1);
        sample->time = TimeRange{scaled(c.position, kSecond, wave->nAvgBytesPerSec),
                                 scaled(c.position + c.size, kSecond, wave->nAvgBytesPerSec)};
        // Media times count blocks: bytes 48000 to 56000 with nBlockAlign 4 are samples 12000 to
        // 14000.
        sample->mediaTime = TimeRange{c.position / align, (c.position + c.size) / align};
    } else {
        sample->time = TimeRange{chunkStart(s, s.next), chunkStop(s, s.next)};
        // Streams of unknown type get times but no media time.
        if (s.mediaType.major() != MajorType::Stream)
            sample->mediaTime = TimeRange{c.position, c.position + 1};
    }
    sample->syncPoint = c.key;
    ++s.next;
    return Flow::Ok;
}

bool AviSplitterFilter::readChunk(Stream &s, std::size_t index, std::int64_t position,
                                  std::size_t size, std::uint8_t *out)
{
    const auto have = static_cast<std::int64_t>(s.ahead.size());
    // Served from the read-ahead buffer only when the whole range lies inside it.
    if (position >= s.aheadAt && position + static_cast<std::int64_t>(size) <= s.aheadAt + have) {
        std::memcpy(out, s.ahead.data() + (position - s.aheadAt), size);
        return true;
    }
    // The chunks whose headers follow this one's data (and pad byte).
    std::int64_t end = position + static_cast<std::int64_t>(size);
    // Where this stream's next header must start: chunk data at 1000 of 501 bytes plus the pad
    // byte gives 1502; a later chunk joins the run only if its header begins exactly there and the
    // run from `position` stays within kReadRun.
    std::int64_t next = s.chunks[index].offset + s.chunks[index].size + (s.chunks[index].size & 1);
    std::size_t following = 0;
    for (std::size_t k = index + 1; k < s.chunks.size(); ++k) {
        const Chunk &c = s.chunks[k];
        if (c.offset - static_cast<std::int64_t>(riff::kHeaderSize) != next ||
            c.offset + c.size - position > static_cast<std::int64_t>(kReadRun))
            break;
        end = c.offset + c.size;
        next = end + (c.size & 1);
        ++following;
    }
    // Reading ahead needs at least one joined chunk and a run inside the file; if that read fails
    // the cache is cleared and this chunk alone is read.
    if (following > 0 && end <= m_reader->Length()) {
        s.ahead.resize(static_cast<std::size_t>(end - position));
        if (m_reader->SyncRead(position, s.ahead.size(), s.ahead.data())) {
            s.aheadAt = position;
            std::memcpy(out, s.ahead.data(), size);
            return true;
        }
        s.ahead.clear();
    }
    return m_reader->SyncRead(position, size, out);
}

std::optional<std::int64_t> AviSplitterFilter::NextSampleStart(std::size_t stream)
{
    const Stream &s = m_streams.at(stream);
    if (s.next >= s.chunks.size())
        return std::nullopt;
    if (s.mediaType.major() == MajorType::Audio) {
        const auto wave = s.mediaType.waveFormat();
        const Chunk &c = s.chunks[s.next];
        // Same skip rule as GetNextSample, so the announced start equals the time the sample will
        // carry.
        const std::uint32_t skip = s.skip < c.size ? s.skip : 0;
        return scaled(c.position + skip, kSecond, wave->nAvgBytesPerSec);
    }
    return chunkStart(s, s.next);
}

bool AviSplitterFilter::Seek(std::int64_t position)
{
    for (auto &s : m_streams) {
        // The first chunk that ends after the position: the one that holds it.
        std::size_t low = 0, high = s.chunks.size();
        while (low < high) {
            const std::size_t mid = (low + high) / 2;
            if (chunkStop(s, mid) <= position)
                low = mid + 1;
            else
                high = mid;
        }
        s.next = low;
        // Cached bytes from before the seek are dropped; the next read fills the cache again.
        s.ahead.clear();
        // PCM starts at the position's own sample inside its chunk.
        s.skip = 0;
        // Example: the chunk starts at stream byte 90000 and the position gives byte 96000, so
        // skip is 6000, clamped to the chunk's size.
        const auto at = pcmByte(s, position);
        if (at && s.next < s.chunks.size() && *at > s.chunks[s.next].position)
            s.skip = static_cast<std::uint32_t>(
                std::min<std::int64_t>(*at - s.chunks[s.next].position, s.chunks[s.next].size));
    }
    return true;
}

std::optional<std::int64_t> AviSplitterFilter::pcmByte(const Stream &s, std::int64_t time) const
{
    // Only fixed-size audio has a byte per time; compressed audio gets nothing and is neither
    // skipped into nor trimmed.
    if (time < 0 || s.mediaType.major() != MajorType::Audio || !s.mediaType.fixedSizeSamples)
        return std::nullopt;
    const auto wave = s.mediaType.waveFormat();
    if (!wave || wave->nBlockAlign == 0)
        return std::nullopt;
    const std::int64_t byte = scaled(time, wave->nAvgBytesPerSec, kSecond);
    // Rounded down to a block start: byte 96002 with nBlockAlign 4 becomes 96000.
    return byte - byte % wave->nBlockAlign;
}

std::int64_t AviSplitterFilter::Duration()
{
    std::int64_t longest = 0;
    for (const auto &s : m_streams)
        if (!s.chunks.empty())
            longest = std::max(longest, chunkStop(s, s.chunks.size() - 1));
    return longest;
}

std::int64_t AviSplitterFilter::FrameCount(std::size_t stream) const
{
    if (stream >= m_streams.size())
        return 0;
    const Stream &s = m_streams[stream];
    if ((s.type != kVids && s.type != kIavs) || s.chunks.empty())
        return 0;
    // Counted from the last chunk's frame number, not the number of chunks, so gaps left by
    // dropped frames count: a last position of 249 gives 250.
    return s.chunks.back().position + 1;
}

std::int64_t AviSplitterFilter::FrameDuration()
{
    for (const auto &s : m_streams)
        if ((s.type == kVids || s.type == kIavs) && s.rate > 0)
            return scaled(kSecond, s.scale, s.rate);
    return 0;
}

FrameRate AviSplitterFilter::ExactFrameRate()
{
    // The rate chunkStart() stamps the video samples by.
    for (const auto &s : m_streams)
        if ((s.type == kVids || s.type == kIavs) && s.rate > 0 && s.scale > 0)
            return {s.rate, s.scale};
    return {};
}

FilterFactory aviSplitterFactory()
{
    return {"AVI Splitter", merit::Normal, [] { return std::make_shared<AviSplitterFilter>(); }};
}

} // namespace vidora::media
