/*
 * Turns pin lookups and connections on the filter graph into small steps that either report their
 * outcome, as a bool or a pin, or end the build by throwing BuildEnded. Missing pins, failed
 * requirements and an unfed mux all leave through PinAt, Required or Check, so a builder that
 * catches BuildEnded gives no graph. The search and render steps try pins in list order and stop
 * at the first success.
 */
#include "video/graphs/graphsteps.h"

namespace vidora::graphsteps {

media::Pin &PinAt(media::Filter &filter, std::size_t index)
{
    // A null pin becomes BuildEnded here, so callers can use the returned reference without
    // checking it; the message names the index and the filter.
    media::Pin *pin = filter.pin(index);
    if (pin == nullptr)
        throw BuildEnded("pin " + std::to_string(index) + " of \"" + filter.name() +
                         "\" does not exist");
    return *pin;
}

std::size_t PinCount(media::Filter &filter)
{
    return filter.pins().size();
}

media::Pin &LastPin(media::Filter &filter)
{
    const std::size_t count = PinCount(filter);
    // Checked before PinAt because count - 1 would wrap to the largest size_t on an empty list.
    if (count == 0)
        throw BuildEnded("\"" + filter.name() + "\" has no pin");
    return PinAt(filter, count - 1);
}

std::vector<media::Pin *> SplitterOutputs(media::Filter &aviSplitter)
{
    // The list is a copy, so popping the input pin leaves the filter's own pins alone: pins
    // {video, audio1, audio2, input} give {video, audio1, audio2}.
    std::vector<media::Pin *> pins = aviSplitter.pins();
    if (!pins.empty())
        pins.pop_back();
    return pins;
}

std::vector<media::Pin *> PinsFrom(media::Filter &filter, std::size_t first)
{
    std::vector<media::Pin *> pins = filter.pins();
    // A first equal to the size also gives an empty list; with three pins and first 1 the result
    // is pins 1 and 2.
    if (first >= pins.size())
        return {};
    return {pins.begin() + static_cast<std::ptrdiff_t>(first), pins.end()};
}

bool Plain(media::FilterGraph &graph, media::Pin &a, media::Pin &b, const media::MediaType *partial)
{
    // Returns false without asking the graph, so an existing link is never touched.
    if (a.isConnected() || b.isConnected())
        return false;
    return graph.Connect(a, b, partial);
}

bool Direct(media::FilterGraph &graph, media::Pin &out, media::Pin &in,
            const media::MediaType *partial)
{
    // The static casts below rely on these direction checks.
    if (out.direction() != media::PinDirection::Output ||
        in.direction() != media::PinDirection::Input || out.isConnected() || in.isConnected())
        return false;
    return graph.ConnectDirect(static_cast<media::OutputPin &>(out),
                               static_cast<media::InputPin &>(in), partial);
}

void Required(bool ok, const char *what)
{
    if (!ok)
        throw BuildEnded(what);
}

void Check(bool endsBuild, const char *what)
{
    if (endsBuild)
        throw BuildEnded(what);
}

media::Pin *SearchDirect(media::FilterGraph &graph, const std::vector<media::Pin *> &candidates,
                         media::Pin &target)
{
    for (media::Pin *candidate : candidates)
        if (candidate != nullptr && Direct(graph, *candidate, target))
            return candidate;
    return nullptr;
}

media::Pin *RenderFirstFree(media::FilterGraph &graph, media::Filter &filter,
                            std::optional<media::MajorType> major, media::Filter *intermediate,
                            media::Filter *sink)
{
    for (media::Pin *pin : filter.pins()) {
        // Input pins and outputs already in use are passed over without calling RenderStream.
        if (pin->direction() == media::PinDirection::Output && !pin->isConnected() &&
            graph.RenderStream(major, static_cast<media::OutputPin &>(*pin), intermediate, sink))
            return pin;
    }
    return nullptr;
}

void SplitSource(media::FilterGraph &graph, media::Filter &fileSource, media::Filter &aviSplitter)
{
    // The connection's result is ignored: a splitter whose input did not connect offers no output,
    // and the count check catches that.
    Plain(graph, PinAt(fileSource, 0), PinAt(aviSplitter, 0));
    Check(PinCount(aviSplitter) < 2, "the source has no stream");
}

media::Pin &RequireStreamTo(media::FilterGraph &graph, media::Filter &aviSplitter,
                            media::Pin &target)
{
    media::Pin *found = SearchDirect(graph, SplitterOutputs(aviSplitter), target);
    Required(found != nullptr, "no stream reaches the filter");
    return *found;
}

media::Pin *SearchThroughConverter(media::FilterGraph &graph,
                                   const std::vector<media::Pin *> &candidates,
                                   media::Filter &converter, media::Filter &target,
                                   std::size_t targetPin)
{
    for (media::Pin *candidate : candidates) {
        if (candidate != nullptr && Plain(graph, *candidate, PinAt(converter, 0))) {
            // Whether the converter's output connects does not change the result: the candidate is
            // returned either way.
            Plain(graph, PinAt(converter, 1), PinAt(target, targetPin));
            return candidate;
        }
    }
    return nullptr;
}

media::Filter *NthConverter(int n, media::Filter &first, media::Filter &second)
{
    // Any n other than 1 or 2, zero and negatives included, gives null.
    return n == 1 ? &first : n == 2 ? &second : nullptr;
}

void RequireMuxFed(media::Filter &aviMux)
{
    // An unfed mux has its output and one free input, 2 pins, and ends the build; one fed input
    // adds a free one, making 3.
    Check(PinCount(aviMux) < 3, "no stream reaches the AVI mux");
}

media::IMediaSeeking *MuxToWriter(media::FilterGraph &graph, media::Filter &aviMux,
                                  media::Filter &fileWriter)
{
    RequireMuxFed(aviMux);
    // The writer is joined only after the check, so a build that ends leaves it unconnected.
    Plain(graph, PinAt(aviMux, 0), PinAt(fileWriter, 0));
    return aviMux.queryInterface<media::IMediaSeeking>();
}

void Tee(media::FilterGraph &graph, media::Pin &upstream, media::Filter &tee,
         media::Pin &downstream, media::Filter &renderer)
{
    Plain(graph, upstream, PinAt(tee, 0));
    Plain(graph, PinAt(tee, 1), downstream);
    Plain(graph, PinAt(tee, 2), PinAt(renderer, 0));
}

} // namespace vidora::graphsteps
