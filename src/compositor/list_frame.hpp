#pragma once
// What every reading of a window-list reply shares, whatever it makes of the
// windows: the reply must be one JSON array, and nothing but whitespace may
// follow it.

#include <simdjson.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "compositor/error.hpp"
#include "compositor/ignored_values.hpp"
#include "compositor/plain_value.hpp"
#include "compositor/read_failure.hpp"
#include "compositor/socket_wait.hpp"
#include "compositor/token_walk.hpp"
#include "compositor/window_reader.hpp"
#include "core/cancel.hpp"
#include "core/result.hpp"

namespace tessaly::compositor::detail {

// Starts reading the `size` bytes at `data` (`capacity` readable, padding
// included) as one array of windows into `list`. False, with the failure
// recorded, when the reply is anything else.
bool open_window_array(simdjson::ondemand::parser& parser, const char* data, std::size_t size,
                       std::size_t capacity, simdjson::ondemand::document& doc,
                       ReadFailure& failure, simdjson::ondemand::array& list);

// Once the array is read: true when only whitespace follows it.
bool nothing_after_list(simdjson::ondemand::document& doc, ReadFailure& failure);

// The walk over the windows of one reply, for a reader `Derived` that reads
// each window: read_window_object(object, window, at) and
// read_window_array(array, window, at) read one written either way (false
// once the reply is refused), and keeps(window) says whether a window read
// without a failure is listed. First, walk_window(walk, window) reads one
// from the token index when it is written plainly, false at anything else;
// a reply any window of which it cannot read is read again the first way.
template <class Derived>
class ListReading {
  public:
    // Once `cancel` is raised, reading stops within a window, or within a few
    // thousand steps of a value nobody reads.
    ListReading(const char* data, std::size_t size, const CancelSignal* cancel) noexcept
        : data_(data),
          size_(size),
          cancel_(cancel),
          failure_({data, size}, doc_),
          ignored_(failure_, cancel),
          escapes_(data, size) {}

    Result<BorrowedWindows, CompositorError> run(simdjson::ondemand::parser& parser,
                                                 std::size_t capacity,
                                                 ReadWay way = ReadWay::TokensFirst) {
        if (way != ReadWay::DocumentOnly) {
            // In pieces first; a reply the pieces cannot be told apart in
            // (a '}' ',' '{' in a string, or inside a window) walked whole.
            const std::size_t piece =
                way == ReadWay::TokensWindowByWindow ? std::size_t{1} : READ_PIECE_BYTES;
            Walked walked = walk_list(parser, capacity, piece);
            if (walked == Walked::NotPlain && !walked_whole_) {
                start_again();
                walked = walk_list(parser, capacity, size_);
            }
            switch (walked) {
                case Walked::Read:
                    return std::move(out_);
                case Walked::Cancelled:
                    return Err{cancelled()};
                case Walked::NotPlain:
                    start_again();
                    break;
            }
        }
        if (read_list(parser, capacity)) {
            return std::move(out_);
        }
        // Given up, the list's fault is nobody's concern, whatever it was.
        if (is_raised(cancel_)) {
            return Err{cancelled()};
        }
        return Err{failure_.take()};
    }

  protected:
    const char* data_;
    std::size_t size_;
    const CancelSignal* cancel_;
    simdjson::ondemand::document doc_;
    ReadFailure failure_;
    IgnoredValues ignored_;
    EscapeCursor escapes_;
    BorrowedWindows out_;
    // The walk over the token index while there is one, null while the
    // document's reader reads.
    TokenWalk* walk_ = nullptr;

    // The text of the string value whose token is `token`: borrowed from the
    // reply when plain; while walking, decoded when written with escapes
    // (the document's reader decodes those itself). None for anything else.
    std::optional<std::string_view> text_value(std::string_view token) {
        if (auto text = plain_string(token, escapes_)) {
            return text;
        }
        if (walk_ == nullptr || token.front() != '"') {
            return std::nullopt;
        }
        auto text = walk_->unescaped();
        if (text) {
            text = out_.decoded.keep(*text);
        }
        return text;
    }

    // Walks the object at the walk, its keys written without escapes:
    // `member(key, value)` reads one member (`key` just past its opening
    // quote, `value` its value's token, where the walk stands) and steps
    // over its value, false at anything it does not expect. Its callers mark
    // `member` always_inline: it runs for every member of every window, and
    // left a call of its own it costs a strict reading about 14 % more.
    template <class Member>
    [[gnu::always_inline]] bool walk_object(TokenWalk& walk, Member&& member) {
        if (!walk.take('{')) {
            return false;
        }
        if (walk.take('}')) {
            return true;
        }
        do {
            const char* key = nullptr;
            if (!walk.take_key(key)) {
                return false;
            }
            // Only whitespace and the colon stand between a key and its value.
            const std::string_view value = walk.token();
            if (escapes_.any_in(key, value.data()) || !member(key, value)) {
                return false;
            }
        } while (walk.take(','));
        return walk.take('}');
    }

    // Steps over a value nobody reads, checked as the document's reader
    // checks one: well-formed, escapes and all. False leaves it to that
    // reader. A string's bytes were checked by the structural pass, so one
    // without a backslash before the next token needs nothing more.
    [[gnu::always_inline]] bool pass_unread(TokenWalk& walk) {
        if (walk.at_end()) {
            return false;
        }
        const char* p = walk.text();
        bool plain = false;
        switch (*p) {
            case '"':
                plain = !escapes_.any_in(p, walk.next_text()) || walk.unescaped().has_value();
                break;
            case 't':
                plain = std::memcmp(p, "true", 4) == 0 && ends_scalar(p[4]);
                break;
            case 'f':
                plain = std::memcmp(p, "false", 5) == 0 && ends_scalar(p[5]);
                break;
            case 'n':
                plain = plain_null(p);
                break;
            case '[':
            case '{':
                return pass_nested(walk, 0);
            default:
                plain = plain_number_end(p) != nullptr;
                break;
        }
        walk.step();
        return plain;
    }

    // An array or object nobody reads, a few levels deep at most.
    [[gnu::noinline]] bool pass_nested(TokenWalk& walk, unsigned depth) {
        constexpr unsigned MOST_LEVELS = 8;
        const char kind = walk.kind();
        if (depth == MOST_LEVELS) {
            return false;
        }
        const char close = kind == '[' ? ']' : '}';
        walk.step();
        if (walk.take(close)) {
            return true;
        }
        do {
            // One value nobody reads can be most of the reply.
            if (++steps_ % CANCEL_CHECK_STEPS == 0 && is_raised(cancel_)) {
                return false;
            }
            const char* key = nullptr;
            if (kind == '{' && (!walk.take_key(key) || escapes_.any_in(key, walk.text()))) {
                return false;
            }
            const char inner = walk.kind();
            const bool passed =
                inner == '[' || inner == '{' ? pass_nested(walk, depth + 1) : pass_unread(walk);
            if (!passed) {
                return false;
            }
        } while (walk.take(','));
        return walk.take(close);
    }

  private:
    Derived& self() noexcept { return static_cast<Derived&>(*this); }

    // Values walked inside unread arrays and objects between two looks at
    // the cancel signal.
    static constexpr std::uint32_t CANCEL_CHECK_STEPS = 4096;
    std::uint32_t steps_ = 0;
    // Whether the piece the last walk ended in was the whole reply.
    bool walked_whole_ = false;

    enum class Walked { Read, Cancelled, NotPlain };

    // The reply is indexed a piece at a time, each piece ending with a
    // window, so the parser's index (four bytes for every byte it indexes)
    // stays small, and in the cache while it is walked. `piece` is how many
    // bytes a piece takes before it ends at the next window's end.
    Walked walk_list(simdjson::ondemand::parser& parser, std::size_t capacity, std::size_t piece) {
        // Nothing to walk; and a parser that has never read a reply makes
        // its index only when asked for room.
        if (size_ == 0) {
            walked_whole_ = true;
            return Walked::NotPlain;
        }
        out_.windows.reserve(size_ / 512 + 1);
        const char* const end = data_ + size_;
        for (const char* start = data_;;) {
            const char* const cut = piece_end(start, end, piece);
            const auto length = static_cast<std::size_t>(cut - start);
            walked_whole_ = length == size_;
            // Room for pieces somewhat longer than this one, so the index
            // is not made again for each.
            if (parser.capacity() < length &&
                parser.allocate(std::max(length, std::min(piece + piece / 2, size_)),
                                parser.max_depth())) {
                return Walked::NotPlain;
            }
            auto raw = parser.iterate_raw(simdjson::padded_string_view(
                start, length, capacity - static_cast<std::size_t>(start - data_)));
            if (raw.error()) {
                return Walked::NotPlain;
            }
            TokenWalk walk(start, length, std::move(raw).value_unsafe());
            walk_ = &walk;
            const Walked walked = walk_windows(walk, start == data_, cut == end);
            walk_ = nullptr;
            if (walked != Walked::Read || cut == end) {
                return walked;
            }
            start = cut;
        }
    }

    // Where the piece starting at `start` ends: at the end of the first
    // window to end `piece` bytes or more on, as far as the bytes tell (a
    // '}', a comma, a '{', blanks between), or at the reply's end when none
    // ends within LOOK_AHEAD bytes or MOST_BRACES '}'. Told wrong, by a
    // string holding those, the piece ends in that string, which the
    // structural pass refuses; so a wrong guess costs a reading again, never
    // a wrong answer. A window holds a few '}' (its workspace's, its own); a
    // title of a million of them would otherwise stop the look at each.
    static const char* piece_end(const char* start, const char* end, std::size_t piece) noexcept {
        if (static_cast<std::size_t>(end - start) <= piece) {
            return end;
        }
        const char* const from = start + piece;
        const char* const far =
            from + std::min(static_cast<std::size_t>(end - from), std::max(2 * piece, LOOK_AHEAD));
        const char* p = from;
        for (unsigned braces = 0; braces != MOST_BRACES; ++braces, ++p) {
            p = static_cast<const char*>(std::memchr(p, '}', static_cast<std::size_t>(far - p)));
            if (p == nullptr) {
                break;
            }
            if (ends_window(p + 1, end)) {
                return p[-1] == '\n' ? p + 1 : own_line_end(p + 1, end);
            }
        }
        return end;
    }

    // The compositor writes each window's '}' at the start of a line, where
    // no string can hold it (a string holds no raw line break): the first
    // such end within a few windows of `from`, else `from` itself.
    static const char* own_line_end(const char* from, const char* end) noexcept {
        const char* const far = from + std::min(static_cast<std::size_t>(end - from), NEAR_BYTES);
        for (const char* p = from;
             (p = static_cast<const char*>(std::memchr(p, '\n', far - p))) != nullptr; ++p) {
            if (p + 1 != end && p[1] == '}' && ends_window(p + 2, end)) {
                return p + 2;
            }
        }
        return from;
    }

    // Whether a comma and a '{' stand at `p`, blanks around the comma.
    static bool ends_window(const char* p, const char* end) noexcept {
        p = skip_blanks(p, end);
        if (p == end || *p != ',') {
            return false;
        }
        p = skip_blanks(p + 1, end);
        return p != end && *p == '{';
    }

    static constexpr std::size_t LOOK_AHEAD = std::size_t{64} << 10;
    static constexpr unsigned MOST_BRACES = 64;
    static constexpr std::size_t NEAR_BYTES = std::size_t{8} << 10;

    // skip_json_space stopped at `end`: a piece's last '}' may be followed
    // by nothing but blanks, and the padding after them.
    static const char* skip_blanks(const char* p, const char* end) noexcept {
        while (p != end && is_json_space(*p)) {
            ++p;
        }
        return p;
    }

    // The windows of one piece. The first opens the list; each after it
    // starts with the comma before its first window; the last closes the
    // list, and the others end with a window.
    Walked walk_windows(TokenWalk& walk, bool first, bool last) {
        if (first) {
            if (!walk.take('[')) {
                return Walked::NotPlain;
            }
            if (last && walk.take(']')) {
                return walk.at_end() ? Walked::Read : Walked::NotPlain;
            }
        } else if (!walk.take(',')) {
            return Walked::NotPlain;
        }
        do {
            if (is_raised(cancel_)) {
                return Walked::Cancelled;
            }
            // Copied from a blank one: clearing a window in place takes
            // a string instruction whose start-up costs more than this.
            static constexpr WindowView BLANK{};
            out_.windows.push_back(BLANK);
            if (!self().walk_window(walk, out_.windows.back())) {
                return is_raised(cancel_) ? Walked::Cancelled : Walked::NotPlain;
            }
            if (!self().keeps(out_.windows.back())) {
                out_.windows.pop_back();
            }
        } while (walk.take(','));
        if (last && !walk.take(']')) {
            return Walked::NotPlain;
        }
        return walk.at_end() ? Walked::Read : Walked::NotPlain;
    }

    // Forgets what a walk given up had read.
    void start_again() noexcept {
        out_.windows.clear();
        out_.grouped.clear();
        out_.left_out = 0;
        out_.first_left_out_field = {};
        out_.decoded = TextArena{};
        escapes_ = EscapeCursor(data_, size_);
    }

    bool read_list(simdjson::ondemand::parser& parser, std::size_t capacity) {
        simdjson::ondemand::array list;
        if (!open_window_array(parser, data_, size_, capacity, doc_, failure_, list)) {
            return false;
        }
        // A compositor window takes some 700 to 1000 bytes of text, so this
        // is room enough for any list but one of tiny windows (which costs a
        // reallocation). A large block is mapped for itself, and what the
        // list leaves unwritten costs nothing, so guessing high is cheap.
        out_.windows.reserve(size_ / 512 + 1);
        for (auto element : list) {
            // Checked window by window: reading a large list takes a while,
            // and a search given up has no use for the rest.
            if (is_raised(cancel_)) {
                return failure_.abandon(cancelled());
            }
            if (auto e = element.error()) {
                return failure_.fail(e);
            }
            out_.windows.emplace_back();
            if (!read_window(element.value_unsafe(), out_.windows.back())) {
                return false;
            }
            if (!self().keeps(out_.windows.back())) {
                out_.windows.pop_back();
            }
        }
        return nothing_after_list(doc_, failure_);
    }

    bool read_window(simdjson::ondemand::value& v, WindowView& w) {
        namespace od = simdjson::ondemand;
        const char* at = v.raw_json_token().data();
        od::json_type type;
        if (auto e = v.type().get(type)) {
            return failure_.fail(e, at);
        }
        if (type == od::json_type::object) {
            od::object object;
            if (auto e = v.get_object().get(object)) {
                return failure_.fail(e, at);
            }
            return self().read_window_object(object, w, at);
        }
        if (type == od::json_type::array) {
            od::array array;
            if (auto e = v.get_array().get(array)) {
                return failure_.fail(e, at);
            }
            return self().read_window_array(array, w, at);
        }
        return failure_.fail_at("a window must be an object or an array of 18 values", at);
    }
};

}  // namespace tessaly::compositor::detail
