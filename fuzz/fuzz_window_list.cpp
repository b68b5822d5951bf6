// Arbitrary bytes as a compositor's window-list reply, read in both shapes
// releases write: the reader must answer a list, InvalidUtf8 or JsonParse,
// and never crash, hang or leak.
// - The reply's UTF-8 is checked by the reader as it reads; the answer must be
//   the one a strict check before reading would give: InvalidUtf8 with the
//   same offset whenever the bytes are not UTF-8, the same list or JsonParse
//   otherwise. The list is walked both as copies and as the list holds it.
// - The newer shape only relaxes the older one, so a list the older shape
//   accepts must be read to the same records in the newer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compositor/window_list.hpp"
#include "core/utf8.hpp"

namespace {

using tessaly::compositor::CompositorError;
using tessaly::compositor::CompositorErrorKind;
using tessaly::compositor::WindowList;
using tessaly::compositor::WindowRecord;
using tessaly::compositor::WindowSchema;
using tessaly::compositor::WindowView;

void expect(bool holds) {
    if (!holds) {
        __builtin_trap();
    }
}

// The reply as a strict check before the reader would answer it.
tessaly::Result<WindowList, CompositorError> checked_then_read(std::string_view reply,
                                                               WindowSchema schema) {
    if (auto bad = tessaly::first_invalid_utf8(reply)) {
        return tessaly::Err{CompositorError::invalid_utf8(std::string(reply), *bad)};
    }
    return tessaly::compositor::parse_window_list(reply, schema);
}

void expect_same_window(const WindowRecord& r, const WindowView& v, const WindowList& list) {
    expect(r.address == v.address && r.at == v.at && r.size == v.size);
    expect(r.workspace.id == v.workspace.id && r.workspace.name == v.workspace.name);
    expect(r.floating == v.floating && r.fullscreen == v.fullscreen);
    expect(r.fullscreen_mode == v.fullscreen_mode && r.monitor == v.monitor);
    expect(r.initial_class == v.initial_class && r.class_ == v.class_);
    expect(r.initial_title == v.initial_title && r.title == v.title);
    expect(r.pid == v.pid && r.xwayland == v.xwayland && r.pinned == v.pinned);
    expect(r.mapped == v.mapped && r.swallowing.has_value() == v.swallowing.has_value());
    expect(!r.swallowing || *r.swallowing == *v.swallowing);
    const auto grouped = list.grouped(v);
    expect(r.grouped.size() == grouped.size());
    for (std::size_t i = 0; i < grouped.size(); ++i) {
        expect(r.grouped[i] == grouped[i]);
    }
}

// The records of the reply in `schema`'s shape, false when it is refused.
bool read(std::string_view reply, WindowSchema schema, std::vector<WindowRecord>& records) {
    auto before = checked_then_read(reply, schema);
    auto read = tessaly::compositor::read_window_list(
        tessaly::compositor::pad_reply(std::string(reply)), schema);
    expect(before.ok() == read.ok());
    if (!read.ok()) {
        const CompositorError& a = before.error();
        const CompositorError& b = read.error();
        expect(a.kind == b.kind && a.detail == b.detail);
        expect(a.offset == b.offset && a.bytes == b.bytes);
        expect(a.line == b.line && a.column == b.column);
        if (b.kind == CompositorErrorKind::JsonParse) {
            expect(b.line != 0 && b.column != 0);
        } else {
            expect(b.kind == CompositorErrorKind::InvalidUtf8);
        }
        return false;
    }
    // One list handed out as copies, the other walked as it holds its windows.
    WindowList& copies = before.value();
    WindowList& views = read.value();
    expect(copies.size() == views.size());
    while (auto r = copies.next()) {
        const WindowView* v = views.next_view();
        expect(v != nullptr);
        expect_same_window(*r, *v, views);
        records.push_back(std::move(*r));
    }
    expect(views.next_view() == nullptr && !copies.next());
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    std::vector<WindowRecord> classic;
    std::vector<WindowRecord> current;
    const bool classic_ok = read(reply, WindowSchema::Classic, classic);
    const bool current_ok = read(reply, WindowSchema::Current, current);
    expect(!classic_ok || (current_ok && current == classic));
    return 0;
}
