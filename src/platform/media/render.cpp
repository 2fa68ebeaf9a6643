// Automatic graph building: Render and RenderStream.
#include "platform/media/graph.h"

namespace vidora::media {

namespace {

// Chains longer than this (decoder, converter, renderer…) are not tried.
constexpr int MaxDepth = 4;

InputPin *firstFreeInput(Filter &filter)
{
    for (auto *in : filter.inputPins())
        if (!in->isConnected())
            return in;
    return nullptr;
}

bool offersMajor(OutputPin &out, MajorType major)
{
    for (const auto &type : out.mediaTypes())
        if (type.major() == major)
            return true;
    return false;
}

} // namespace

// Succeeds when any free output reaches a renderer; outputs that fail are left unconnected.
bool FilterGraph::renderOutputs(Filter &filter, int depth)
{
    std::vector<OutputPin *> free;
    for (auto *out : filter.outputPins())
        if (!out->isConnected())
            free.push_back(out);
    // A filter whose outputs are all taken (or that has none) ends a chain.
    if (free.empty())
        return true;
    bool any = false;
    // renderPin is called before the ||, so every free output is tried even after one has
    // succeeded.
    for (auto *out : free)
        any = renderPin(*out, depth + 1) || any;
    return any;
}

bool FilterGraph::renderPin(OutputPin &out, int depth)
{
    // Render starts at depth 0 and each filter passed adds one, so outputs up to depth 4
    // (MaxDepth) are rendered and deeper ones refused.
    if (depth > MaxDepth || out.isConnected())
        return false;
    // Filters already in the graph first, in the order they were added.
    for (auto *f : filters()) {
        // An output is never joined to an input of its own filter.
        if (f == &out.filter())
            continue;
        for (auto *in : f->inputPins()) {
            if (in->isConnected() || !connectChecked(out, *in, nullptr))
                continue;
            if (renderOutputs(*f, depth))
                return true;
            // The downstream filter could not be rendered further: the connection is broken and
            // the next input tried.
            disconnectPins(out);
        }
    }
    if (!m_registry)
        return false;
    // Registry filters are inserted only when no filter already in the graph takes the pin.
    return throughRegisteredFilter(out, nullptr,
                                   [&](Filter &middle) { return renderOutputs(middle, depth); });
}

bool FilterGraph::connectVia(OutputPin &out, InputPin &in, const MediaType *partial, int depth)
{
    if (connectChecked(out, in, partial))
        return true;
    if (depth >= MaxDepth || !m_registry)
        return false;
    // With the direct connection refused, a registry filter is inserted and each of its free
    // outputs tried toward the same input; depths 0 through 3 may insert, so at most four filters
    // sit between out and in.
    return throughRegisteredFilter(out, partial, [&](Filter &middle) {
        // partial limits only the first hop; later hops take any type.
        for (auto *middleOut : middle.outputPins())
            if (!middleOut->isConnected() && connectVia(*middleOut, in, nullptr, depth + 1))
                return true;
        return false;
    });
}

bool FilterGraph::throughRegisteredFilter(OutputPin &out, const MediaType *partial,
                                          const std::function<bool(Filter &)> &goOn)
{
    for (const auto &factory : m_registry->byMerit()) {
        auto filter = factory.create();
        Filter *raw = filter.get();
        // A factory that makes nothing, or a filter AddFilter refuses, is skipped; duplicate names
        // get AddFilter's numbered suffix.
        if (!raw || !AddFilter(std::move(filter), factory.name))
            continue;
        InputPin *in = firstFreeInput(*raw);
        if (in && connectChecked(out, *in, partial) && goOn(*raw))
            return true;
        // RemoveFilter breaks every connection of the failed filter, including the one to out,
        // before the next factory is tried.
        RemoveFilter(*raw);
    }
    return false;
}

bool FilterGraph::Render(OutputPin &pin)
{
    std::lock_guard lock(m_control);
    if (m_state.load() != FilterState::Stopped || !contains(pin.filter()))
        return false;
    return renderPin(pin, 0);
}

bool FilterGraph::renderStreamFrom(std::optional<MajorType> major, OutputPin &source,
                                   Filter *intermediate, Filter *sink)
{
    if (source.isConnected() || (major && !offersMajor(source, *major)))
        return false;
    const MediaType partial = major ? MediaType(*major) : MediaType();
    const MediaType *firstHop = major ? &partial : nullptr;
    // The filters present beforehand, so undo removes every filter this call inserted, whichever
    // step failed.
    const auto before = filters();
    InputPin *intermediateIn = nullptr;
    auto undo = [&] {
        for (auto *f : filters())
            if (std::find(before.begin(), before.end(), f) == before.end())
                RemoveFilter(*f);
        disconnectPins(source);
        if (intermediateIn)
            disconnectPins(*intermediateIn);
        return false;
    };
    OutputPin *current = &source;
    if (intermediate) {
        intermediateIn = firstFreeInput(*intermediate);
        if (!intermediateIn || !connectVia(source, *intermediateIn, firstHop, 0))
            return undo();
        firstHop = nullptr;
        current = nullptr;
        for (auto *out : intermediate->outputPins())
            if (!out->isConnected()) {
                current = out;
                break;
            }
        // An intermediate without a free output ends the stream there: enough without a sink, a
        // failure with one.
        if (!current)
            return sink ? undo() : true;
    }
    if (sink) {
        InputPin *sinkIn = firstFreeInput(*sink);
        if (!sinkIn || !connectVia(*current, *sinkIn, firstHop, 0)) {
            // With an intermediate, current is its output, which undo does not disconnect itself.
            if (current != &source)
                disconnectPins(*current);
            return undo();
        }
        return true;
    }
    if (!renderPin(*current, 0))
        return undo();
    return true;
}

bool FilterGraph::RenderStream(std::optional<MajorType> major, OutputPin &source,
                               Filter *intermediate, Filter *sink)
{
    std::lock_guard lock(m_control);
    if (m_state.load() != FilterState::Stopped || !contains(source.filter()) ||
        (intermediate && !contains(*intermediate)) || (sink && !contains(*sink)))
        return false;
    return renderStreamFrom(major, source, intermediate, sink);
}

bool FilterGraph::RenderStream(std::optional<MajorType> major, Filter &source, Filter *intermediate,
                               Filter *sink)
{
    std::lock_guard lock(m_control);
    if (m_state.load() != FilterState::Stopped || !contains(source) ||
        (intermediate && !contains(*intermediate)) || (sink && !contains(*sink)))
        return false;
    // Outputs are tried in pin order and the first that renders wins; each failed try is undone by
    // renderStreamFrom.
    for (auto *out : source.outputPins())
        if (!out->isConnected() && renderStreamFrom(major, *out, intermediate, sink))
            return true;
    return false;
}

} // namespace vidora::media
