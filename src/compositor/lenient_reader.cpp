#include "compositor/lenient_reader.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "compositor/ignored_values.hpp"
#include "compositor/json_integer.hpp"
#include "compositor/list_frame.hpp"
#include "compositor/raw_text.hpp"
#include "compositor/read_failure.hpp"
#include "compositor/string_value.hpp"

namespace tessaly::compositor {

namespace {

namespace od = simdjson::ondemand;
using namespace detail;

// What a window is read for. The first four are needed: without any of them
// the window is left out.
enum class Member : unsigned {
    Class,
    Title,
    Pid,
    Address,
    Workspace,
    FocusHistory,
    Other,
};

constexpr unsigned NEEDED = 4;
constexpr unsigned ALL_NEEDED = (1u << NEEDED) - 1;
constexpr std::string_view NEEDED_NAMES[NEEDED] = {"class", "title", "pid", "address"};

constexpr unsigned bit(Member m) noexcept {
    return 1u << static_cast<unsigned>(m);
}

bool named(std::string_view key, std::string_view name) noexcept {
    return std::memcmp(key.data(), name.data(), name.size()) == 0;
}

// Dispatch on length first: most keys are ruled out without a compare.
Member member_named(std::string_view key) noexcept {
    switch (key.size()) {
        case 3:
            return named(key, "pid") ? Member::Pid : Member::Other;
        case 5:
            return named(key, "class")   ? Member::Class
                   : named(key, "title") ? Member::Title
                                         : Member::Other;
        case 7:
            return named(key, "address") ? Member::Address : Member::Other;
        case 9:
            return named(key, "workspace") ? Member::Workspace : Member::Other;
        case 14:
            return named(key, "focusHistoryID") ? Member::FocusHistory : Member::Other;
        default:
            return Member::Other;
    }
}

// A window written as an array holds the record's values in their order:
// "address" first, "workspace" 4th, "class" 10th, "title" 12th, "pid" 13th.
Member member_at(unsigned index) noexcept {
    switch (index) {
        case 0:
            return Member::Address;
        case 3:
            return Member::Workspace;
        case 9:
            return Member::Class;
        case 11:
            return Member::Title;
        case 12:
            return Member::Pid;
        default:
            return Member::Other;
    }
}

class LenientReader {
  public:
    LenientReader(const char* data, std::size_t size)
        : data_(data), size_(size), failure_({data, size}, doc_), ignored_(failure_) {}

    Result<BorrowedWindows, CompositorError> run(od::parser& parser, std::size_t capacity) {
        if (read_list(parser, capacity)) {
            return std::move(out_);
        }
        return Err{failure_.take()};
    }

  private:
    bool read_list(od::parser& parser, std::size_t capacity) {
        od::array list;
        if (!open_window_array(parser, data_, size_, capacity, doc_, failure_, list)) {
            return false;
        }
        // A window of today's releases takes some 1000 bytes of text; guessing
        // low only costs a reallocation.
        out_.windows.reserve(std::min<std::size_t>(size_ / 640 + 1, 1u << 16));
        for (auto element : list) {
            if (auto e = element.error()) {
                return failure_.fail(e);
            }
            od::value& v = element.value_unsafe();
            out_.windows.emplace_back();
            unsigned have = 0;
            if (!read_window(v, out_.windows.back(), have)) {
                return false;
            }
            if (have != ALL_NEEDED) {
                out_.windows.pop_back();
                left_out(have);
            }
        }
        return nothing_after_list(doc_, failure_);
    }

    void left_out(unsigned have) {
        if (out_.left_out++ == 0) {
            for (unsigned k = 0; k < NEEDED; ++k) {
                if (!(have & (1u << k))) {
                    out_.first_left_out_field = NEEDED_NAMES[k];
                    break;
                }
            }
        }
    }

    bool read_window(od::value& v, WindowView& w, unsigned& have) {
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
            for (auto field_result : object) {
                if (auto e = field_result.error()) {
                    return failure_.fail(e);
                }
                od::field& field = field_result.value_unsafe();
                Member m = Member::Other;
                if (!member_of(field, m) || !read_member(m, field.value(), w, have)) {
                    return false;
                }
            }
            return true;
        }
        if (type == od::json_type::array) {
            od::array array;
            if (auto e = v.get_array().get(array)) {
                return failure_.fail(e, at);
            }
            unsigned index = 0;
            for (auto element : array) {
                if (auto e = element.error()) {
                    return failure_.fail(e);
                }
                if (!read_member(member_at(index++), element.value_unsafe(), w, have)) {
                    return false;
                }
            }
            return true;
        }
        return failure_.fail_at("a window must be an object or an array of 18 values", at);
    }

    // A key written with escapes is decoded first; a bad escape is a syntax
    // error, in a key nobody reads too.
    bool member_of(od::field& field, Member& m) {
        std::string_view key = raw_key(field);
        m = member_named(key);
        if (m == Member::Other && has_escape(key)) {
            // Placed before decoding, which moves the key to simdjson's own buffer.
            const char* at = key_location(field);
            if (auto e = field.unescaped_key().get(key)) {
                return failure_.fail(e, at);
            }
            m = member_named(key);
        }
        return true;
    }

    // Of a member written twice, the last one counts.
    [[gnu::always_inline]] bool read_member(Member m, od::value& v, WindowView& w,
                                            unsigned& have) {
        switch (m) {
            case Member::Class:
                return read_text(v, w.class_, m, have);
            case Member::Title:
                return read_text(v, w.title, m, have);
            case Member::Address:
                return read_text(v, w.address, m, have);
            case Member::Pid: {
                std::optional<std::int64_t> pid;
                if (!read_any_integer(ignored_, v, pid)) {
                    return false;
                }
                const bool fits = pid && *pid >= std::numeric_limits<std::int32_t>::min() &&
                                  *pid <= std::numeric_limits<std::int32_t>::max();
                w.pid = fits ? static_cast<std::int32_t>(*pid) : 0;
                have = fits ? have | bit(m) : have & ~bit(m);
                return true;
            }
            case Member::Workspace:
                w.workspace = WorkspaceView{};
                return read_workspace(v, w.workspace);
            case Member::FocusHistory:
                return read_any_integer(ignored_, v, w.focus_history_id);
            case Member::Other:
                break;
        }
        return ignored_.skip(v);
    }

    bool read_text(od::value& v, std::string_view& out, Member m, unsigned& have) {
        const std::string_view token = v.raw_json_token();
        if (token.front() != '"') {
            out = {};
            have &= ~bit(m);
            return ignored_.skip(v);
        }
        if (auto e = read_string_value(v, out, out_.decoded)) {
            return failure_.fail(e, token.data());
        }
        have |= bit(m);
        return true;
    }

    // {"id": N, "name": "..."} with any other keys, or [N, "..."]; whatever
    // is unusable in it is left at its default.
    bool read_workspace(od::value& v, WorkspaceView& out) {
        const std::string_view token = v.raw_json_token();
        if (token.front() == '{') {
            od::object object;
            if (auto e = v.get_object().get(object)) {
                return failure_.fail(e, token.data());
            }
            for (auto field_result : object) {
                if (auto e = field_result.error()) {
                    return failure_.fail(e);
                }
                od::field& field = field_result.value_unsafe();
                std::string_view key = raw_key(field);
                if (has_escape(key)) {
                    const char* at = key_location(field);
                    if (auto e = field.unescaped_key().get(key)) {
                        return failure_.fail(e, at);
                    }
                }
                const int index = key == "id" ? 0 : key == "name" ? 1 : 2;
                if (!read_workspace_member(index, field.value(), out)) {
                    return false;
                }
            }
            return true;
        }
        if (token.front() == '[') {
            od::array array;
            if (auto e = v.get_array().get(array)) {
                return failure_.fail(e, token.data());
            }
            int index = 0;
            for (auto element : array) {
                if (auto e = element.error()) {
                    return failure_.fail(e);
                }
                if (!read_workspace_member(std::min(index++, 2), element.value_unsafe(), out)) {
                    return false;
                }
            }
            return true;
        }
        return ignored_.skip(v);
    }

    // 0 the id, 1 the name, anything else nobody reads.
    bool read_workspace_member(int index, od::value& v, WorkspaceView& out) {
        if (index == 0) {
            std::optional<std::int64_t> id;
            if (!read_any_integer(ignored_, v, id)) {
                return false;
            }
            out.has_id = id && *id >= std::numeric_limits<std::int32_t>::min() &&
                         *id <= std::numeric_limits<std::int32_t>::max();
            out.id = out.has_id ? static_cast<std::int32_t>(*id) : 0;
            return true;
        }
        if (index == 1) {
            unsigned ignored_bits = 0;
            return read_text(v, out.name, Member::Other, ignored_bits);
        }
        return ignored_.skip(v);
    }

    const char* data_;
    std::size_t size_;
    od::document doc_;
    ReadFailure failure_;
    IgnoredValues ignored_;
    BorrowedWindows out_;
};

}  // namespace

Result<BorrowedWindows, CompositorError> read_lenient_window_list(od::parser& parser,
                                                                  const char* data,
                                                                  std::size_t size,
                                                                  std::size_t capacity) {
    LenientReader reader(data, size);
    return reader.run(parser, capacity);
}

}  // namespace tessaly::compositor
