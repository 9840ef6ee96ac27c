// qcm-backend's framing of requests, on any bytes: no crash, and the same verdict (state, head
// size, refusal, body end) whether the bytes arrive at once or one at a time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "backend/request_head.h"

using qcm::backend::ChunkParser;
using qcm::backend::ConnectionLimits;
using qcm::backend::HeadParser;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ConnectionLimits limits;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    HeadParser whole(limits), split(limits);
    whole.scan(bytes);
    for (std::size_t n = 1; n <= size && split.scan(bytes.substr(0, n)) == HeadParser::State::more;
         ++n) {
    }
    if (whole.state() != split.state() || whole.head_size() != split.head_size() ||
        whole.refusal().status != split.refusal().status || whole.head_size() > size) {
        std::abort();
    }
    if (whole.state() != HeadParser::State::done)
        return 0;
    const std::string_view body = bytes.substr(whole.head_size());
    ChunkParser at_once(limits), bytewise(limits);
    const std::size_t taken = at_once.take(body.data(), body.size());
    std::size_t taken_bytewise = 0;
    while (taken_bytewise < body.size() && bytewise.state() == ChunkParser::State::more)
        taken_bytewise += bytewise.take(body.data() + taken_bytewise, 1);
    if (at_once.state() != bytewise.state() ||
        at_once.refusal().status != bytewise.refusal().status ||
        (at_once.state() == ChunkParser::State::done && taken != taken_bytewise) ||
        taken > body.size()) {
        std::abort();
    }
    return 0;
}
