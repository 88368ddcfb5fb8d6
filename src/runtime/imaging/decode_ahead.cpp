// The embedded PNG pictures decoded ahead, on a thread of their own, while
// the program starts (the toolkit's start-up, the web engine's loading): the
// launcher's face needs a dozen of them at once, and decoding them took the
// main thread some 10 ms before the face could be composed. The first
// decoding of a picture takes the thread's result when its bytes are those of
// an embedded picture; any other (a second decoding of the same picture, a
// test's override, a picture the thread could not decode) decodes as before,
// so what a picture looks like never depends on the thread.
#include <cairo.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "runtime/imaging/internal.h"
#include "runtime/imaging/resources.h"

namespace rt::imaging {

namespace {

struct Ahead {
    std::mutex mutex;
    std::condition_variable decoded;
    // Decoded pictures (null: could not be decoded) not taken yet, and
    // those taken, which decode as before from then on.
    std::unordered_map<const res::EmbeddedResource*, cairo_surface_t*> ready;
    std::vector<const res::EmbeddedResource*> taken;
    std::vector<const res::EmbeddedResource*> order;  // largest first
    bool started = false;
};

Ahead& TheAhead()
{
    // Never destroyed: the thread may still be decoding when the program ends.
    static Ahead* ahead = new Ahead;
    return *ahead;
}

void DecodeAll(Ahead* ahead)
{
    for (const res::EmbeddedResource* r : ahead->order) {
        cairo_surface_t* surface = DecodePng(r->data, r->size);
        {
            std::lock_guard<std::mutex> lock(ahead->mutex);
            ahead->ready[r] = surface;
        }
        ahead->decoded.notify_all();
    }
}

}  // namespace

void DecodeEmbeddedPicturesAhead()
{
    Ahead& a = TheAhead();
    std::lock_guard<std::mutex> lock(a.mutex);
    if (a.started)
        return;
    a.started = true;
    for (const res::EmbeddedResource* r = res::kEmbeddedResources; r->id != 0; ++r)
        if (std::strcmp(r->type, "PNG") == 0 && r->data != nullptr && r->size > 0)
            a.order.push_back(r);
    // The large ones (the backgrounds) are the first the launcher needs.
    std::stable_sort(a.order.begin(), a.order.end(),
                     [](const res::EmbeddedResource* x, const res::EmbeddedResource* y) { return x->size > y->size; });
    std::thread(DecodeAll, &a).detach();
}

cairo_surface_t* TakeDecodedAhead(const std::uint8_t* data, std::size_t size)
{
    Ahead& a = TheAhead();
    std::unique_lock<std::mutex> lock(a.mutex);
    if (!a.started)
        return nullptr;
    const auto same = std::find_if(a.order.begin(), a.order.end(), [&](const res::EmbeddedResource* r) {
        return r->size == size && std::memcmp(r->data, data, size) == 0;
    });
    if (same == a.order.end() || std::find(a.taken.begin(), a.taken.end(), *same) != a.taken.end())
        return nullptr;
    const res::EmbeddedResource* r = *same;
    a.decoded.wait(lock, [&] { return a.ready.count(r) != 0; });
    cairo_surface_t* surface = a.ready[r];
    a.ready.erase(r);
    a.taken.push_back(r);
    return surface;
}

}  // namespace rt::imaging
