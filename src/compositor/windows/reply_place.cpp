/*
 * Finds where in a refused reply the trouble lies and puts it into words, by reading the text
 * again with simdjson's on-demand reader. place_of() follows a path of keys and indexes to the
 * byte offset of one value, while first_fault() walks the reply for the first thing that is not
 * JSON and turns numbers the library cannot hold into strings. json_parse_error() makes the line
 * and column from an offset. The on-demand reader only moves forward, so the order in which values
 * are read and places are taken matters throughout. The reply needs simdjson's padding behind it,
 * and first_fault() must be able to write to it.
 */
#include "compositor/windows/reply_place.hpp"

#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "core/fatal.hpp"

namespace tessaly::compositor::detail {

namespace {

namespace od = simdjson::ondemand;

// RFC 8259's number: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
// simdjson reads every number a compositor writes; this only tells the rare
// one it cannot hold (more than 64 bits, or past a double's range) from a
// malformed one.
bool is_json_number(std::string_view t) noexcept {
    // How far the token has matched. Each part moves it on, and the token is a number only when
    // nothing is left over.
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t from = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            ++i;
        }
        // At least one digit is required, which turns down "1." and "1e".
        return i > from;
    };
    if (i < t.size() && t[i] == '-') {
        ++i;
    }
    // A leading zero stands alone: for "01" the scan stops after the 0, and the length test at the
    // end says no.
    if (i < t.size() && t[i] == '0') {
        ++i;
    } else if (!digits()) {
        return false;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (!digits()) {
            return false;
        }
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
            ++i;
        }
        if (!digits()) {
            return false;
        }
    }
    return i == t.size();
}

// A scalar's token runs up to the next blank or structural character.
std::string_view scalar_token(std::string_view raw) noexcept {
    // The library's raw token can run on into the blanks behind a value, so "12 " is cut to "12".
    // Without a delimiter the search gives npos and the whole rest is kept.
    const std::size_t end = raw.find_first_of(" \t\n\r,]}:");
    return raw.substr(0, end);
}

// Walks every value of a reply in document order, checking each scalar as
// the document reader does, with a stack of its own instead of recursion: a
// reply may nest as deep as its length allows.
class FaultWalk {
  public:
    FaultWalk(char* reply, std::size_t size, od::document& doc)
        : reply_(reply), size_(size), doc_(doc) {}

    // False at the first fault, recorded.
    bool walk(od::value root) {
        // A scalar root is settled by this call and leaves open_ empty; an array or object is
        // pushed, and the loop takes over.
        if (!value(root)) {
            return false;
        }
        while (!open_.empty()) {
            // Fetched anew each round: value() may push onto open_ and move its elements, so `top`
            // must not be used after that call.
            Open& top = open_.back();
            // The step to the next element waits until the container is on top again, with
            // everything inside the previous element walked. Stepping sooner would skip those
            // contents unchecked.
            if (top.started) {
                if (top.array) {
                    ++top.item;
                } else {
                    ++top.member;
                }
            }
            top.started = true;
            if (top.array ? !(top.item != top.items_end) : !(top.member != top.members_end)) {
                open_.pop_back();
                continue;
            }
            od::value next;
            if (top.array) {
                if (auto e = (*top.item).get(next)) {
                    return fault(e, here(top.at));
                }
            } else {
                od::field field;
                if (auto e = (*top.member).get(field)) {
                    return fault(e, here(top.at));
                }
                std::string_view key;
                // Points just behind the key's opening quote, hence the 1 taken off below. It is
                // kept from the raw key because the decoded one may lie in the parser's own
                // buffer, outside the reply.
                const char* key_at = reinterpret_cast<const char*>(field.key().raw());
                if (auto e = field.unescaped_key().get(key)) {
                    return fault(e, offset_of(key_at) - 1);
                }
                next = field.value();
            }
            // May open `next`, which is then walked before its container goes on.
            if (!value(next)) {
                return false;
            }
        }
        return true;
    }

    FirstFault& result() noexcept { return result_; }

    bool fault(simdjson::error_code e, std::size_t at) {
        // Says nothing about the reply, so it goes to fatal() and not into the result.
        if (e == simdjson::MEMALLOC) {
            fatal("out of memory reading the window list");
        }
        // A reply cut short is placed at its end, where the text is missing, and not at the array,
        // object or string that was left open.
        if (e == simdjson::INCOMPLETE_ARRAY_OR_OBJECT) {
            return fault("the reply ends inside the window list", size_);
        }
        if (e == simdjson::UNCLOSED_STRING) {
            at = size_;
        }
        // The library's general structural error, met right at the end, is put in the same words
        // as a reply that stops too early.
        if (at >= size_ && e == simdjson::TAPE_ERROR) {
            return fault("the reply ends inside the window list", size_);
        }
        return fault(std::string(simdjson::error_message(e)), at);
    }

    bool fault(std::string message, std::size_t at) {
        // Clamped, so the offset can be used on the reply without a further check. The result is
        // false so that callers can return the call itself.
        result_.offset = std::min(at, size_);
        result_.message = std::move(message);
        return false;
    }

    std::size_t offset_of(const char* p) const noexcept {
        // The end of the reply is a valid place; a pointer from outside it cannot be placed and is
        // given the end as well.
        if (p < reply_ || p > reply_ + size_) {
            return size_;
        }
        return static_cast<std::size_t>(p - reply_);
    }

    // Where the document's reader stands; `fallback` when it cannot say.
    std::size_t here(std::size_t fallback) noexcept {
        const char* p = nullptr;
        if (doc_.current_location().get(p) == simdjson::SUCCESS && p != nullptr) {
            return offset_of(p);
        }
        return fallback;
    }

  private:
    // An array or object being walked.
    struct Open {
        bool array = true;
        bool started = false;
        // Where the container opens: the place to name when the reader cannot say where it stands.
        std::size_t at = 0;
        od::array_iterator item, items_end;
        od::object_iterator member, members_end;
    };

    // Looks at the token without consuming the value, so value() can note the place first and
    // still read the value afterwards.
    std::size_t place(od::value& v) noexcept { return offset_of(v.raw_json_token().data()); }

    bool value(od::value& v) {
        const std::size_t at = place(v);
        od::json_type type;
        if (auto e = v.type().get(type)) {
            return fault(e, at);
        }
        switch (type) {
            case od::json_type::array: {
                od::array a;
                Open open;
                open.at = at;
                if (auto e = v.get_array().get(a)) {
                    return fault(e, at);
                }
                if (auto e = a.begin().get(open.item)) {
                    return fault(e, at);
                }
                if (auto e = a.end().get(open.items_end)) {
                    return fault(e, at);
                }
                // Only opened here; walk() reads the contents, so deep nesting takes memory in
                // open_ and not call stack.
                open_.push_back(open);
                return true;
            }
            case od::json_type::object: {
                od::object o;
                Open open;
                open.array = false;
                open.at = at;
                if (auto e = v.get_object().get(o)) {
                    return fault(e, at);
                }
                if (auto e = o.begin().get(open.member)) {
                    return fault(e, at);
                }
                if (auto e = o.end().get(open.members_end)) {
                    return fault(e, at);
                }
                open_.push_back(open);
                return true;
            }
            case od::json_type::string: {
                std::string_view s;
                // The text is thrown away: decoding it is the check, as the on-demand reader does
                // not look at a string's escapes until asked for it.
                if (auto e = v.get_string().get(s)) {
                    return fault(e, at);
                }
                return true;
            }
            case od::json_type::number:
                return number(v, at);
            case od::json_type::boolean: {
                bool b = false;
                if (auto e = v.get_bool().get(b)) {
                    return fault(e, at);
                }
                return true;
            }
            case od::json_type::null: {
                bool is = false;
                if (auto e = v.is_null().get(is)) {
                    return fault(e, at);
                }
                // The type goes by the first letter, so "nul" also arrives here as a null.
                // Depending on the library's release that shows as an error or as a plain false,
                // and both end as a fault.
                return is || fault(simdjson::N_ATOM_ERROR, at);
            }
            default:
                // A kind later releases of the library may tell apart.
                break;
        }
        return fault(simdjson::TAPE_ERROR, at);
    }

    bool number(od::value& v, std::size_t at) {
        // Taken before get_number(), which consumes the value when it succeeds.
        const std::string_view token = scalar_token(v.raw_json_token());
        od::number n;
        if (!v.get_number().get(n)) {
            return true;
        }
        // A malformed number such as 01 ends here. The length test guards the rewriting below,
        // which needs one byte for each of two quotes.
        if (!is_json_number(token) || token.size() < 2) {
            return fault(simdjson::NUMBER_ERROR, at);
        }
        // A number no 64-bit value holds is still JSON. It is read from here
        // on as a string of its own length: a window holds no number where a
        // string would do, so reading it decides as it would have, and every
        // place after it stays where it was.
        char* p = reply_ + at;
        // 1e999 becomes a quote, three blanks and a quote: five bytes as before. Only the token's
        // length is used from here on, since its bytes are being overwritten.
        std::memset(p, ' ', token.size());
        p[0] = '"';
        p[token.size() - 1] = '"';
        result_.rewrote_numbers = true;
        return true;
    }

    char* reply_;
    std::size_t size_;
    od::document& doc_;
    FirstFault result_;
    // The containers around the reader's place, innermost last; the walk is done when it is empty.
    std::vector<Open> open_;
};

// Where a second JSON text starts after the first in `reply`, when one does.
// Some releases of the library refuse a document with anything after its
// root before it can be walked; this finds what follows it.
std::optional<std::size_t> second_text(const char* reply, std::size_t size) {
    // A parser serves one document at a time, so this pass has its own and leaves the caller's
    // document alone.
    od::parser parser;
    od::document_stream stream;
    // The batch is never smaller than the reply, so both texts fall into one batch: a reply of 300
    // bytes gets 65536.
    if (parser.iterate_many(reply, size, std::max<std::size_t>(size, 1 << 16)).get(stream)) {
        return std::nullopt;
    }
    auto it = stream.begin();
    if (!(it != stream.end())) {
        return std::nullopt;
    }
    ++it;
    if (!(it != stream.end())) {
        return std::nullopt;
    }
    // The byte offset in `reply` at which the second text starts.
    return it.current_index();
}

}  // namespace

CompositorError json_parse_error(std::string_view reply, std::size_t offset, std::string message) {
    // An offset past the end is drawn back to it, so substr() cannot throw and the place reported
    // lies within the reply.
    offset = std::min(offset, reply.size());
    const std::string_view before = reply.substr(0, offset);
    CompositorError e;
    e.kind = CompositorErrorKind::JsonParse;
    e.offset = offset;
    e.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t line_start = before.rfind('\n');
    e.column = line_start == std::string_view::npos ? offset + 1 : offset - line_start;
    e.detail = std::move(message) + " at line " + std::to_string(e.line) + " column " +
               std::to_string(e.column);
    return e;
}

std::size_t place_of(std::string_view reply, const ReplyPath& path) {
    od::parser parser;
    od::document doc;
    if (parser.iterate(reply.data(), reply.size(), reply.size() + simdjson::SIMDJSON_PADDING)
            .get(doc)) {
        // The end of the reply is the answer whenever the path cannot be followed.
        return reply.size();
    }
    auto offset = [&](const char* p) {
        return p >= reply.data() && p <= reply.data() + reply.size()
                   ? static_cast<std::size_t>(p - reply.data())
                   : reply.size();
    };
    od::value v;
    if (doc.get_value().get(v)) {
        // The library does not hand out a bare scalar root as a value, and no path leads into one,
        // so its first byte that is not blank is the place.
        return reply.find_first_not_of(" \t\n\r") == std::string_view::npos
                   ? reply.size()
                   : reply.find_first_not_of(" \t\n\r");
    }
    for (const PathStep& step : path) {
        bool found = false;
        // An empty key marks a step by index; otherwise the key and its occurrence count, and the
        // index is not looked at.
        if (step.key.empty()) {
            od::array a;
            if (v.get_array().get(a)) {
                // Leaves the walk along the path, not just this step: the place is then that of
                // the value reached so far, which is not the array the step asked for.
                break;
            }
            std::size_t i = 0;
            for (auto element : a) {
                if (element.error()) {
                    break;
                }
                if (i++ == step.index) {
                    // The loop has to end here, since advancing the iterator would move the reader
                    // past the value just put in `v`.
                    v = element.value_unsafe();
                    found = true;
                    break;
                }
            }
        } else {
            od::object o;
            if (v.get_object().get(o)) {
                break;
            }
            std::size_t seen = 0;
            for (auto member : o) {
                od::field field;
                if (std::move(member).get(field)) {
                    break;
                }
                std::string_view key;
                if (field.unescaped_key().get(key)) {
                    break;
                }
                // `seen` goes up only on a matching key. With "pid": 1, "pid": 2 and occurrence 2,
                // the step leads to the 2: the value's place, not the key's.
                if (key == step.key && ++seen == step.occurrence) {
                    v = field.value();
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            return reply.size();
        }
    }
    return offset(v.raw_json_token().data());
}

FirstFault first_fault(char* reply, std::size_t size, std::string_view refusal) {
    od::parser parser;
    od::document doc;
    const std::string_view text(reply, size);
    // For an empty or blank reply the search gives npos, which becomes `size`; the test for an
    // empty reply below relies on that.
    const std::size_t start = std::min(text.find_first_not_of(" \t\n\r"), size);
    // Refers to `doc`, so the document has to be opened into this same object before walk() runs.
    FaultWalk walk(reply, size, doc);
    // Opening indexes the whole text, so an unclosed string or bytes that are not UTF-8 show up
    // here, before any value is read. Such a fault is placed at the first byte that is not blank,
    // unless fault() moves it to the end.
    if (auto e = parser.iterate(reply, size, size + simdjson::SIMDJSON_PADDING).get(doc)) {
        walk.fault(e, start);
        return std::move(walk.result());
    }
    od::value root;
    if (auto e = doc.get_value().get(root)) {
        // A blank reply fails get_value() too and is told apart first. Trailing text is looked for
        // after the cheap tests, because that takes another pass over the reply.
        if (start == size) {
            walk.fault("the reply is empty", start);
        } else if (e == simdjson::SCALAR_DOCUMENT_AS_VALUE) {
            walk.fault("the reply must be a JSON array of windows", start);
        } else if (const auto after = second_text(reply, size)) {
            walk.fault("trailing characters after the window list", *after);
        } else {
            walk.fault(e, start);
        }
        return std::move(walk.result());
    }
    if (!walk.walk(root)) {
        return std::move(walk.result());
    }
    const char* trailing = nullptr;
    // With the root walked to its end the reader stands behind it, so a place short of the reply's
    // end means more text follows.
    if (doc.current_location().get(trailing) == simdjson::SUCCESS && trailing != nullptr &&
        walk.offset_of(trailing) < size) {
        walk.fault("trailing characters after the window list", walk.offset_of(trailing));
        return std::move(walk.result());
    }
    // When numbers were rewritten no fault is recorded: the flag alone tells the caller that the
    // reply has changed and can be read again.
    if (!walk.result().rewrote_numbers) {
        // The walk met nothing it could place: a fault only the document
        // reader sees.
        walk.fault(std::string(refusal), start);
    }
    return std::move(walk.result());
}

}  // namespace tessaly::compositor::detail
