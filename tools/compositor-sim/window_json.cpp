/*
 * Appends one window's facts to the caller's string as a JSON object. One of three functions,
 * sparse, classic or current, lays out the keys by calling the writer once per member, so the
 * order of those calls is the order of the output. Runs of keys that layouts share sit in helpers,
 * and a change there reaches each layout that calls them. The writer keeps only a reference to the
 * string and a flag for commas: constructing it opens the brace, and close() must come last.
 */
#include "compositor-sim/window_json.hpp"

#include <cstdio>

namespace tessaly::sim::detail {

namespace {

// Bytes from 0x80 up are copied untouched, so the text keeps the encoding it came in.
void append_json_string(std::string& out, std::string_view s) {
    out += '"';
    // The unsigned type matters: as a signed char, a byte of 0x80 or more would be negative, pass
    // the test for control characters and be escaped.
    for (unsigned char c : s) {
        if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

// `format` must hold exactly one conversion, for an unsigned long long. Sixteen hex digits, a "0x"
// prefix and the terminator need 19 bytes, so the buffer holds the longest value.
std::string hex(std::uint64_t v, const char* format) {
    char buf[24];
    std::snprintf(buf, sizeof buf, format, static_cast<unsigned long long>(v));
    return buf;
}

// The prefix is spelled out because "%#llx" would drop it for zero; here zero gives "0x0".
std::string address_text(std::uint64_t v) {
    return hex(v, "0x%llx");
}

// Members one per line, indented by four spaces, commas between them.
class ObjectWriter {
  public:
    explicit ObjectWriter(std::string& out) : out_(out) { out_ += "{\n"; }
    void close() { out_ += "\n}"; }

    // The value goes in verbatim, so it must already be valid JSON; strings that need quoting go
    // through text().
    void raw(std::string_view key, std::string_view value) {
        this->key(key);
        out_ += value;
    }
    void text(std::string_view key, std::string_view value) {
        this->key(key);
        append_json_string(out_, value);
    }
    void boolean(std::string_view key, bool value) { raw(key, value ? "true" : "false"); }
    void integer(std::string_view key, long long value) { raw(key, std::to_string(value)); }
    void pair(std::string_view key, int a, int b) {
        raw(key, "[" + std::to_string(a) + ", " + std::to_string(b) + "]");
    }
    // The inner keys are indented by hand, since key() knows only the outer level and would also
    // disturb its comma flag.
    void workspace(int id, std::string_view name) {
        key("workspace");
        out_ += "{\n        \"id\": " + std::to_string(id) + ",\n        \"name\": ";
        append_json_string(out_, name);
        out_ += "\n    }";
    }
    void named_workspace(std::string_view name) {
        key("workspace");
        out_ += "{\n        \"address\": ";
        append_json_string(out_, name);
        out_ += ",\n        \"type\": \"normal\",\n        \"name\": ";
        append_json_string(out_, name);
        out_ += "\n    }";
    }
    // Today's releases name a workspace by its address and type, and write
    // "id" only for a numbered one: a special or named workspace, and none at
    // all (id -1, no name), come without it.
    void current_workspace(int id, std::string_view name) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: "special:a" passes, "my special:a" does not.
        const bool special = name.rfind("special:", 0) == 0;
        key("workspace");
        out_ += "{\n        \"address\": ";
        append_json_string(out_, name);
        if (id > 0) {
            out_ += ",\n        \"id\": " + std::to_string(id);
        }
        out_ += ",\n        \"type\": ";
        // With id -1 and an empty name, the address, type and name all come out as empty strings.
        out_ += special ? "\"special\"" : name.empty() ? "\"\"" : "\"normal\"";
        out_ += ",\n        \"name\": ";
        append_json_string(out_, name);
        out_ += "\n    }";
    }
    // An empty list gives [], and 16 and 32 give ["0x10", "0x20"].
    void addresses(std::string_view key, const std::vector<std::uint64_t>& list) {
        this->key(key);
        out_ += '[';
        for (std::size_t i = 0; i < list.size(); ++i) {
            out_ += (i ? ", \"" : "\"") + address_text(list[i]) + '"';
        }
        out_ += ']';
    }

  private:
    // The comma is written before each member except the first, so none trails before the closing
    // brace. Keys are not escaped.
    void key(std::string_view key) {
        if (!first_) {
            out_ += ",\n";
        }
        first_ = false;
        out_ += "    \"";
        out_ += key;
        out_ += "\": ";
    }
    std::string& out_;
    bool first_ = true;
};

// Runs of keys that every release writes in the same order.
void append_workspace(ObjectWriter& o, const WindowFacts& w, bool current) {
    // This flag is tested first, so it overrides the layout's own workspace form.
    if (w.workspace_without_id) {
        o.named_workspace(w.workspace_name);
    } else if (current) {
        o.current_workspace(w.workspace_id, w.workspace_name);
    } else {
        o.workspace(w.workspace_id, w.workspace_name);
    }
}

void append_placement(ObjectWriter& o, const WindowFacts& w, bool current) {
    o.pair("at", w.x, w.y);
    o.pair("size", w.width, w.height);
    append_workspace(o, w, current);
    o.boolean("floating", w.floating);
}

void append_sparse(ObjectWriter& o, const WindowFacts& w) {
    o.text("address", address_text(w.address));
    o.boolean("mapped", true);
    // Passing false keeps the plain id and name form even under the current schema.
    append_workspace(o, w, false);
    o.text("class", w.class_);
    o.text("title", w.title);
    o.integer("pid", w.pid);
    o.integer("focusHistoryID", static_cast<long long>(w.focus_history_id));
}

void append_identity(ObjectWriter& o, const WindowFacts& w) {
    o.text("class", w.class_);
    o.text("title", w.title);
    // The facts carry no separate initial class, so both keys show the same value, unlike the
    // titles.
    o.text("initialClass", w.class_);
    o.text("initialTitle", w.initial_title);
    o.integer("pid", w.pid);
    o.boolean("xwayland", w.xwayland);
    o.boolean("pinned", false);
}

void append_grouping(ObjectWriter& o, const WindowFacts& w) {
    o.addresses("grouped", w.grouped);
    o.raw("tags", "[]");
    o.text("swallowing", address_text(w.swallowing));
    o.integer("focusHistoryID", static_cast<long long>(w.focus_history_id));
    o.boolean("inhibitingIdle", false);
}

void append_classic(ObjectWriter& o, const WindowFacts& w) {
    o.text("address", address_text(w.address));
    o.boolean("mapped", true);
    o.boolean("hidden", false);
    append_placement(o, w, false);
    o.boolean("pseudo", false);
    o.integer("monitor", w.monitor);
    append_identity(o, w);
    // This layout splits the state in two: 2 gives true here and 2 as the mode.
    o.boolean("fullscreen", w.fullscreen != 0);
    o.integer("fullscreenMode", w.fullscreen);
    o.boolean("fakeFullscreen", false);
    append_grouping(o, w);
}

void append_current(ObjectWriter& o, const WindowFacts& w) {
    o.text("address", address_text(w.address));
    o.boolean("mapped", true);
    o.boolean("hidden", false);
    o.boolean("visible", true);
    o.boolean("acceptsInput", true);
    append_placement(o, w, true);
    o.integer("monitor", w.monitor);
    append_identity(o, w);
    o.boolean("pinFullscreened", false);
    o.integer("fullscreen", w.fullscreen);
    o.integer("fullscreenClient", w.fullscreen);
    o.text("fullscreenHandler", "");
    o.boolean("allowedOverFullscreen", false);
    append_grouping(o, w);
    o.text("xdgTag", "");
    o.text("xdgDescription", "");
    o.text("contentType", "none");
    o.boolean("tearingHint", false);
    // The low four bits are dropped and no prefix is written: 0x55d0 becomes "55d". Addresses that
    // differ only in those bits share an id.
    o.text("stableId", hex(w.address >> 4, "%llx"));
}

}  // namespace

void append_window(std::string& out, const WindowFacts& w, Schema schema) {
    ObjectWriter o(out);
    // Sparse is tested before the schema and so wins over it.
    if (w.sparse) {
        append_sparse(o, w);
    } else if (schema == Schema::Current) {
        append_current(o, w);
    } else {
        append_classic(o, w);
    }
    o.close();
}

}  // namespace tessaly::sim::detail
