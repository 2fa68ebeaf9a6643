#pragma once

// How the AVI splitter reads a file when its input connects: the streams of
// the header list, their formats, and where each stream's chunks are (from
// the OpenDML indexes, "idx1" or a scan of the "movi" lists, each checked
// against the chunk headers it points at, damaged entries and stretches
// left out). What is refused and why: see avi_splitter.h.
#include "platform/media/filters/avi_splitter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vidora::media {

// The streams of the file `reader` gives, their chunks numbered and their
// media types set; false with the reason in `error` when the file is
// refused (`streams` is then left as it was).
bool readAviStreams(IAsyncReader &reader, std::vector<AviSplitterFilter::Stream> &streams,
                    std::string &error);

// Whether the 8 bytes at `header` (read before a chunk's data) are the
// header of `chunk` of stream `number`.
bool aviChunkHeaderFits(const std::uint8_t *header, std::size_t number,
                        const AviSplitterFilter::Chunk &chunk);

// A stream of frames ("vids" or "iavs"), whose chunks count one frame each.
bool isAviFrameStream(const AviSplitterFilter::Stream &stream);

} // namespace vidora::media
