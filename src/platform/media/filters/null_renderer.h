#pragma once

// The null renderer: takes any stream and discards it, ending the stream
// like any renderer (cueing, end of stream, position). Its input is an
// IDiscardsSamples: it never looks at a sample's data.
#include "platform/media/interfaces.h"
#include "platform/media/renderer.h"

#include <typeinfo>

namespace vidora::media {

class NullRenderer final : public RendererFilter, public IDiscardsSamples
{
public:
    NullRenderer() : RendererFilter("Null Renderer", "In") {}
    bool CheckInputType(const MediaType &) override { return true; }
    Flow DoRenderSample(const MediaSample &) override { return Flow::Ok; }
    void *pinInterface(const Pin &pin, const std::type_info &type) override
    {
        if (type == typeid(IDiscardsSamples))
            return static_cast<IDiscardsSamples *>(this);
        return RendererFilter::pinInterface(pin, type);
    }
};

} // namespace vidora::media
