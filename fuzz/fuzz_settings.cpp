// Arbitrary bytes as the content of "tessaly.ron": the reader must answer with
// a Config or a refusal, never crash, overflow the stack or leak. Whatever it
// accepts must give valid UTF-8 and must not change under trailing trivia;
// whatever it refuses, it says where and why.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/config_reader.hpp"
#include "core/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tessaly::settings;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = parse_config(text);
    // A refusal names a place within the text and a reason, for the person
    // checking the file.
    auto read = read_config(text);
    if (read.ok() != parsed.ok())
        std::abort();
    if (!read && (read.error().offset > text.size() || read.error().reason.empty()))
        std::abort();
    if (!parsed)
        return 0;
    const Config& config = parsed.value().config;
    const std::string& prefix = config.prefix;
    if (!tessaly::is_valid_utf8(prefix))
        std::abort();
    auto again = parse_config(std::string(text) + "\n/* end */ // tail");
    if (!again || again.value().config != config ||
        again.value().refused != parsed.value().refused)
        std::abort();
    return 0;
}
