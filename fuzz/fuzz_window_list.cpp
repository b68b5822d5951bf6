// Arbitrary bytes as a compositor's window-list reply, read both ways: the
// reader must answer a list, InvalidUtf8 or JsonParse, and never crash, hang
// or leak.
// - Strictly, the reply's UTF-8 is checked by the reader as it reads; the
//   answer must be the one a strict check before reading would give:
//   InvalidUtf8 with the same offset whenever the bytes are not UTF-8, the
//   same list or JsonParse otherwise. The list is walked both as copies and
//   as the list holds it.
// - Today's way only relaxes the strict one, so a list the strict way
//   accepts must list the same windows, with the same fields that today's
//   way reads. It answers a list or JsonParse, never InvalidUtf8, and every
//   text it lists is UTF-8, mended where the reply's was not.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compositor/windows/window_list.hpp"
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

// The reply as the exchange leaves it at /tmp: received into a reader's
// buffer, padded, and read as a reply from there is.
tessaly::Result<WindowList, CompositorError> received_at_tmp(std::string_view reply) {
    auto lease = std::make_shared<tessaly::compositor::ReaderLease>();
    tessaly::compositor::ReplyBuffer& buffer = lease->get().reply;
    buffer.bytes.reserve(reply.size() + simdjson::SIMDJSON_PADDING);
    std::memcpy(buffer.bytes.data(), reply.data(), reply.size());
    std::memset(buffer.bytes.data() + reply.size(), ' ', simdjson::SIMDJSON_PADDING);
    buffer.size = reply.size();
    return tessaly::compositor::read_received(std::move(lease),
                                              tessaly::compositor::SocketLocation::Classic);
}

// The records of the reply read strictly as received at /tmp, false when it
// is refused. A reply the strict way refuses is listed only as today's.
bool read(std::string_view reply, std::vector<WindowRecord>& records) {
    auto before = checked_then_read(reply, WindowSchema::Classic);
    auto read = received_at_tmp(reply);
    if (!before.ok() && read.ok()) {
        auto todays = tessaly::compositor::parse_window_list(reply, WindowSchema::Current);
        expect(todays.ok() && todays.value().size() == read.value().size());
        return false;
    }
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

// The windows today's way lists, false when it refuses the reply.
bool read_today(std::string_view reply, std::vector<WindowView>& windows, WindowList& kept) {
    auto read = tessaly::compositor::parse_window_list(reply, WindowSchema::Current);
    if (!read.ok()) {
        expect(read.error().kind == CompositorErrorKind::JsonParse);
        expect(read.error().line != 0 && read.error().column != 0);
        return false;
    }
    while (const WindowView* v = read.value().next_view()) {
        for (std::string_view text : {v->address, v->class_, v->title, v->workspace.name}) {
            expect(tessaly::is_valid_utf8(text));
        }
        windows.push_back(*v);
    }
    kept = std::move(read.value());
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    std::vector<WindowRecord> strict;
    std::vector<WindowView> today;
    WindowList kept;
    const bool strict_ok = read(reply, strict);
    const bool today_ok = read_today(reply, today, kept);
    if (strict_ok) {
        expect(today_ok && today.size() == strict.size());
        for (std::size_t i = 0; i < strict.size(); ++i) {
            const WindowRecord& r = strict[i];
            const WindowView& v = today[i];
            expect(r.address == v.address && r.class_ == v.class_ && r.title == v.title);
            expect(r.pid == v.pid && r.workspace.name == v.workspace.name);
            expect(r.workspace.id == v.workspace.id && v.workspace.has_id);
        }
    }
    return 0;
}
