/*
 * Turns the text of a request into the reply a client gets. make_script parses the configured
 * window list once and keeps the pids and addresses found there; answer then only looks selectors
 * up in those two sets. Dispatches are read as plain text or, when the configured language is Lua,
 * by a small parser of one call expression. No request changes the script, so an "ok" to a close
 * or a move leaves the list as it was and the same request gets the same reply again.
 */
#include "compositor-sim/answers.hpp"

#include <simdjson.h>

#include <cctype>
#include <optional>
#include <utility>
#include <vector>

#include "core/utf8.hpp"

namespace tessaly::sim::detail {

namespace {

constexpr std::string_view CLIENTS_REQUEST = "j/clients";
// The trailing blank here and in the dispatchers below is part of the match, so whatever follows
// the prefix is the argument itself.
constexpr std::string_view DISPATCH_PREFIX = "j/dispatch ";
constexpr std::string_view ACTIVE_WORKSPACE_REQUEST = "j/activeworkspace";
constexpr std::string_view FOCUS_DISPATCHER = "focuswindow ";
constexpr std::string_view CLOSE_DISPATCHER = "closewindow ";
constexpr std::string_view MOVE_DISPATCHER = "movetoworkspace ";
constexpr std::string_view REFUSAL = "No such window found";
constexpr std::string_view UNKNOWN = "unknown request";
constexpr std::string_view LUA_NOT_FOUND = "hl.focus: window not found";
constexpr std::string_view LUA_CLOSE_NOT_FOUND = "hl.window.close: window not found";
constexpr std::string_view LUA_MOVE_NOT_FOUND = "hl.window.move: window not found";
// Used when the behaviour supplies no lua_note of its own.
constexpr std::string_view LUA_NOTE =
    " \xe2\x86\x92 Note: dispatch in lua is a shorthand for hl.dispatch(...), your syntax might "
    "need to be updated.";

// substr stops at the end of the text, so a text shorter than the prefix compares unequal instead
// of reading past its end.
bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Takes 1 to 10 decimal digits and no sign or blank. Ten digits reach at most 9999999999, which a
// 64-bit integer holds, so the sum needs no overflow check. `pid` is written only on success.
bool parse_pid(std::string_view digits, std::int64_t& pid) {
    if (digits.empty() || digits.size() > 10) {
        return false;
    }
    std::int64_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + (c - '0');
    }
    pid = v;
    return true;
}

// The digit's value, so 'c' and 'C' both give 12, or -1 for any other character.
int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// "0x" and 1 to 16 hex digits.
bool parse_address(std::string_view text, std::uint64_t& address) {
    // 18 is the two characters of the prefix plus 16 digits, which fill 64 bits exactly, so the
    // loop below cannot overflow. "0x1f" gives 1 * 16 + 15 = 31.
    if (!starts_with(text, "0x") || text.size() < 3 || text.size() > 18) {
        return false;
    }
    std::uint64_t v = 0;
    for (char c : text.substr(2)) {
        const int digit = hex_value(c);
        if (digit < 0) {
            return false;
        }
        v = v * 16 + static_cast<std::uint64_t>(digit);
    }
    address = v;
    return true;
}

// One window's pid and address, each noted when present and well formed.
void note_window(Script& s, simdjson::simdjson_result<simdjson::dom::element> address,
                 simdjson::simdjson_result<simdjson::dom::element> pid) {
    // A missing key or index arrives as an error inside the result and get_int64 passes it on, so
    // an absent pid is skipped without an exception. The address is judged separately: a window
    // with only one usable value is still known by that one.
    std::int64_t p = 0;
    if (pid.get_int64().get(p) == simdjson::SUCCESS) {
        s.pids.insert(p);
    }
    std::string_view text;
    std::uint64_t a = 0;
    if (address.get_string().get(text) == simdjson::SUCCESS && parse_address(text, a)) {
        s.addresses.insert(a);
    }
}

// The compositor copies a title's bytes as they are, so a list may hold text
// that is not UTF-8, which the parser refuses; for telling which windows
// exist, each such byte may as well be a '?'.
std::string with_valid_text(const std::string& json) {
    if (simdjson::validate_utf8(json.data(), json.size())) {
        return json;
    }
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size();) {
        // Both branches write step.length bytes, so the copy is as long as the original and text
        // that is already valid passes unchanged.
        const Utf8Step step = utf8_step(std::string_view(json).substr(i));
        if (step.valid) {
            out.append(json, i, step.length);
        } else {
            out.append(step.length, '?');
        }
        i += step.length;
    }
    return out;
}

void note_listed_windows(Script& s) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    simdjson::dom::array windows;
    // The parsed document lives in `parser`, not in the temporary text, so the elements stay
    // usable until this function returns. If the text does not parse or its root is not an array,
    // both sets stay empty and every selector is later answered as not found.
    if (parser.parse(with_valid_text(s.behaviour.clients_json)).get(root) != simdjson::SUCCESS ||
        root.get_array().get(windows) != simdjson::SUCCESS) {
        return;
    }
    for (simdjson::dom::element w : windows) {
        if (w.is_object()) {
            note_window(s, w["address"], w["pid"]);
        } else if (w.is_array()) {
            // The array form lists the address first and the pid 13th.
            note_window(s, w.at(0), w.at(12));
        }
    }
}

// "pid:N" or "address:0x..." naming a listed window.
bool names_listed_window(const Script& s, std::string_view selector) {
    std::int64_t pid = 0;
    std::uint64_t address = 0;
    // The offsets 4 and 8 are the lengths of the two prefixes. A selector of any other form, or
    // with a malformed number, counts as a window that is not listed.
    if (starts_with(selector, "pid:")) {
        return parse_pid(selector.substr(4), pid) && s.pids.count(pid);
    }
    if (starts_with(selector, "address:")) {
        return parse_address(selector.substr(8), address) && s.addresses.count(address);
    }
    return false;
}

// Reads `hl.dsp.<call>({ key = "value", ... })` with Lua's freedom of
// blanks and quotes: the call's name and its string fields. Anything else is
// not such a call.
class LuaCall {
  public:
    // Keeps a view, and the name and fields that parse hands out are views into the same text, so
    // that text must outlive them.
    explicit LuaCall(std::string_view text) : rest_(text) {}

    // Consumes rest_ from the left, so one object parses one text. For `hl.dsp.focus({ window =
    // "pid:42" })` it gives call "focus" and the single field window, "pid:42". On false, `call`
    // and `fields` may already be partly filled and mean nothing.
    bool parse(std::string_view& call, std::vector<std::pair<std::string_view, std::string_view>>& fields) {
        if (!token("hl.dsp.")) {
            return false;
        }
        call = name(true);
        if (call.empty() || !token("(") || !token("{")) {
            return false;
        }
        while (!token("}")) {
            // name() does not skip blanks itself, so the comma operator runs blanks() first. The
            // call's name above gets no such help: a blank straight after "hl.dsp." leaves it
            // empty and fails the parse.
            std::string_view key = (blanks(), name(false));
            std::string_view value;
            if (key.empty() || !token("=") || !quoted(value)) {
                return false;
            }
            fields.emplace_back(key, value);
            // After a comma the loop tests for "}" again, which permits a trailing comma as Lua
            // does. Without a comma the table has to close here.
            if (!token(",")) {
                if (!token("}")) {
                    return false;
                }
                break;
            }
        }
        // Only blanks may follow the closing parenthesis; any other text makes the whole parse
        // fail.
        return token(")") && (blanks(), rest_.empty());
    }

  private:
    void blanks() {
        while (!rest_.empty() && (rest_[0] == ' ' || rest_[0] == '\t' || rest_[0] == '\n')) {
            rest_.remove_prefix(1);
        }
    }
    // Skips leading blanks even when the token is not found, which lets callers try one token and
    // then another at the same place.
    bool token(std::string_view t) {
        blanks();
        if (!starts_with(rest_, t)) {
            return false;
        }
        rest_.remove_prefix(t.size());
        return true;
    }
    // Letters, digits and '_' (and '.' in a call's name: "window.close").
    std::string_view name(bool dotted) {
        std::size_t n = 0;
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can hold for bytes above 127.
        while (n < rest_.size() && (std::isalnum(static_cast<unsigned char>(rest_[n])) != 0 ||
                                    rest_[n] == '_' || (dotted && rest_[n] == '.'))) {
            ++n;
        }
        const std::string_view found = rest_.substr(0, n);
        rest_.remove_prefix(n);
        return found;
    }
    bool quoted(std::string_view& inside) {
        blanks();
        if (rest_.empty() || (rest_[0] != '"' && rest_[0] != '\'')) {
            return false;
        }
        // Looks from the second character for the same quote that opened the string, so the other
        // kind may appear inside: 'a"b' yields a"b.
        const std::size_t end = rest_.find_first_of(std::string_view(&rest_[0], 1), 1);
        if (end == std::string_view::npos) {
            return false;
        }
        inside = rest_.substr(1, end - 1);
        // Escapes are not decoded, so a string with a backslash is refused rather than passed on
        // with the wrong contents.
        if (inside.find('\\') != std::string_view::npos) {
            return false;
        }
        rest_.remove_prefix(end + 1);
        return true;
    }
    std::string_view rest_;
};

// A workspace as movetoworkspace names one: a number, or "name:" and a name.
bool is_workspace_text(std::string_view text) {
    std::int64_t id = 0;
    // "name:" is five characters, so the size test demands at least one character of name after
    // it.
    return parse_pid(text, id) || (starts_with(text, "name:") && text.size() > 5);
}

// What Lua says about `return hl.dispatch(<text>)` when the text is a
// classic dispatch: the chunk as Lua names it, then the compositor's note.
std::string_view lua_syntax_error(const Script& s, std::string_view text, std::string& storage) {
    // Only the first line is quoted. For "focuswindow pid:12", `near` is first "focuswindow", then
    // the rest "pid:12", then "pid" once cut at the colon, giving "')' expected near 'pid'". A
    // text of one word is itself the word reported.
    std::string_view shown = text.substr(0, text.find('\n'));
    std::string_view near = shown.substr(0, shown.find(' '));
    if (near.size() < shown.size()) {
        near = shown.substr(near.size() + 1);
        near = near.substr(0, near.find_first_of(" :"));
    }
    storage = "[string \"return hl.dispatch(" + std::string(shown) + ")\"]:1: ')' expected near '" +
              std::string(near) + "'\n\n" +
              std::string(s.behaviour.lua_note.value_or(std::string(LUA_NOTE)));
    return storage;
}

std::string_view lua_answer(const Script& s, std::string_view text, std::string& storage) {
    std::string_view call;
    std::vector<std::pair<std::string_view, std::string_view>> fields;
    if (!LuaCall(text).parse(call, fields)) {
        return lua_syntax_error(s, text, storage);
    }
    std::optional<std::string_view> window;
    std::optional<std::string_view> workspace;
    // A repeated key overwrites the earlier value here, but `fields` still counts both, so the
    // size checks below turn a duplicate or an extra key into a syntax error.
    for (const auto& [key, value] : fields) {
        if (key == "window") {
            window = value;
        } else if (key == "workspace") {
            workspace = value;
        }
    }
    const bool listed = window && names_listed_window(s, *window);
    if (call == "focus" && fields.size() == 1 && window) {
        return listed ? "ok" : LUA_NOT_FOUND;
    }
    if (call == "window.close" && fields.size() == 1 && window) {
        return listed ? "ok" : LUA_CLOSE_NOT_FOUND;
    }
    // The fields may come in either order. An unacceptable workspace falls through to the syntax
    // error, whether or not the window is listed.
    if (call == "window.move" && fields.size() == 2 && window && workspace &&
        is_workspace_text(*workspace)) {
        return listed ? "ok" : LUA_MOVE_NOT_FOUND;
    }
    return lua_syntax_error(s, text, storage);
}

std::string_view dispatch_answer(const Script& s, std::string_view text, std::string& storage) {
    // The language decides which syntax is understood: under Lua a classic dispatch such as
    // "focuswindow pid:12" gets the syntax error.
    if (s.behaviour.config_language == ConfigLanguage::Lua) {
        return lua_answer(s, text, storage);
    }
    if (starts_with(text, FOCUS_DISPATCHER)) {
        return names_listed_window(s, text.substr(FOCUS_DISPATCHER.size())) ? "ok" : REFUSAL;
    }
    if (starts_with(text, CLOSE_DISPATCHER)) {
        return names_listed_window(s, text.substr(CLOSE_DISPATCHER.size())) ? "ok" : REFUSAL;
    }
    if (starts_with(text, MOVE_DISPATCHER)) {
        // "movetoworkspace WORKSPACE,WINDOW"
        const std::string_view rest = text.substr(MOVE_DISPATCHER.size());
        // Splits at the first comma, so a workspace name cannot contain one: "3,pid:42" becomes
        // workspace "3" and window "pid:42".
        const std::size_t comma = rest.find(',');
        if (comma == std::string_view::npos || !is_workspace_text(rest.substr(0, comma))) {
            return UNKNOWN;
        }
        return names_listed_window(s, rest.substr(comma + 1)) ? "ok" : REFUSAL;
    }
    return UNKNOWN;
}

}  // namespace

std::shared_ptr<const Script> make_script(Behaviour behaviour) {
    auto s = std::make_shared<Script>();
    s->behaviour = std::move(behaviour);
    // Has to follow the move, since it reads the list from s->behaviour. The script is const once
    // returned, so its holders can share it without copying.
    note_listed_windows(*s);
    return s;
}

std::string_view answer(const Script& script, std::string_view request, std::string& storage) {
    // A raw reply takes precedence over every request, even one that would otherwise be unknown.
    if (script.behaviour.raw_reply) {
        return *script.behaviour.raw_reply;
    }
    if (request == CLIENTS_REQUEST) {
        return script.behaviour.clients_json;
    }
    if (request == ACTIVE_WORKSPACE_REQUEST) {
        return script.behaviour.active_workspace_json;
    }
    if (starts_with(request, DISPATCH_PREFIX)) {
        return dispatch_answer(script, request.substr(DISPATCH_PREFIX.size()), storage);
    }
    return UNKNOWN;
}

}  // namespace tessaly::sim::detail
