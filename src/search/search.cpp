#include "search/search.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "boundary/owned.hpp"
#include "boundary/values.hpp"
#include "compositor/windows/window_list.hpp"
#include "core/fatal.hpp"
#include "core/large_blocks.hpp"
#include "fuzzy/alignment.hpp"
#include "fuzzy/matcher.hpp"
#include "search/arranged_rows.hpp"
#include "search/row_id.hpp"
#include "search/row_markup.hpp"
#include "search/row_memory.hpp"
#include "search/row_title.hpp"
#include "search/typed_words.hpp"
#include "search/window_filter.hpp"
#include "search/window_text.hpp"

namespace tessaly::search {

using boundary::Owned;

namespace {

// The icon name of a window of class `class_`: the class itself, or under
// icons Desktop the icon its desktop entry names.
std::string_view row_icon(const settings::RowSettings& settings, std::string_view class_) {
    if (settings.icons == settings::Icons::Desktop && settings.desktop_icons) {
        return settings.desktop_icons->icon_for(class_);
    }
    return class_;
}

// The description in markup, the characters the typed text matched in bold.
// `text` holds the window's text already unless it is long; a long one is
// put together there only when it is short enough to align.
boundary::AbiString marked_description(const TypedText& typed, const compositor::WindowView& window,
                                       std::string& text, bool long_text) {
    std::vector<std::size_t> marked;
    const std::size_t length = window.class_.size() + SEPARATOR.size() + window.title.size();
    if (!typed.empty() && (!long_text || length <= fuzzy::MAX_ALIGNMENT_CHOICE_BYTES)) {
        if (long_text) {
            text.assign(window.class_).append(SEPARATOR).append(window.title);
        }
        marked = typed.matched_positions(text);
    }
    return row_markup({window.class_, SEPARATOR, window.title}, marked);
}

}  // namespace

boundary::AbiVec<boundary::Match> get_matches(boundary::AbiString input,
                                              const CancelSignal* cancel,
                                              settings::RowSettings settings) {
    Owned<boundary::AbiString> typed(input);
    const std::string_view pattern = boundary::text_of(typed.get());

    auto windows = compositor::fetch_window_list(compositor::Deadline(),
                                                 compositor::FailureReport::Written, cancel);
    if (!windows) {
        // The request has said why, unless the search was superseded.
        return boundary::empty_rows();
    }

    const fuzzy::VorloMatcherV2 scorer;
    // The typed text's case rule and byte form are worked out once, not per window.
    const TypedText typed_text(scorer, pattern, settings.words_any_order);
    ArrangedRows arranged(settings, !typed_text.empty());
    Owned<boundary::AbiVec<boundary::Match>> rows(boundary::empty_rows());
    // Each window's text is put together in this one buffer, kept from window
    // to window, and scored there; only a matching window's text is copied,
    // into its row. A title may be most of the reply: a text too long for a
    // small block is scored where its class and title lie instead of being
    // copied once more.
    std::string text;
    SameTextOrdinals ordinals(windows.value().size());
    WindowFilter filter(settings.windows);
    std::vector<RememberedRow> remembered;
    while (const compositor::WindowView* window = windows.value().next_view()) {
        // A superseded search's rows would be thrown away unread.
        if (cancel != nullptr && cancel->raised()) {
            return boundary::empty_rows();
        }
        filter.note_window(*window);
        // Every window is counted, rows or not, so the ordinals agree with
        // the selection's count whatever the settings leave out.
        const std::uint32_t ordinal = ordinals.note(*window);
        if ((window->class_.empty() && window->title.empty()) ||
            !arranged.lists(window->focus_history_id, window->workspace.name)) {
            continue;
        }
        const std::string_view parts[] = {window->class_, SEPARATOR, window->title};
        const bool long_text =
            window->class_.size() + SEPARATOR.size() + window->title.size() >= LARGE_BLOCK_BYTES;
        std::optional<std::int64_t> score;
        if (long_text) {
            score = typed_text.score(parts, cancel);
        } else {
            text.assign(window->class_).append(SEPARATOR).append(window->title);
            score = typed_text.score(text, cancel);
        }
        if (!score) {
            continue;
        }
        const std::uint64_t id = row_id(window->pid, ordinal);
        Owned<boundary::AbiString> description(
            settings.highlight ? marked_description(typed_text, *window, text, long_text)
                               : boundary::concat({window->class_, SEPARATOR, window->title}));
        // The selection finds the row again by its id and the text it shows,
        // markup and all.
        if (const auto address = address_value(window->address)) {
            remembered.push_back(
                {id, WindowText::shown(boundary::text_of(description.get())).hash(), *address});
        }
        Owned<boundary::AbiString> icon(boundary::make_string(row_icon(settings, window->class_)));
        const TitlePieces shown = row_title(settings, window->workspace.name);
        Owned<boundary::AbiString> title(settings.highlight
                                             ? row_markup({shown.lead, shown.name})
                                             : boundary::concat({shown.lead, shown.name}));
        Owned<boundary::Match> row(boundary::make_match(
            title.release(), boundary::some(description.release()), boundary::some(icon.release()),
            boundary::some(id)));
        row.get().use_pango = settings.highlight;
        boundary::push(rows.get(), row.get());
        row.release();
        filter.note_row(*window);
        arranged.note({window->focus_history_id, *score});
    }
    filter.apply(rows.get(), arranged);
    arranged.arrange(rows.get());
    if (cancel == nullptr || !cancel->raised()) {
        row_memory().remember(std::move(remembered));
    }
    return rows.release();
}

}  // namespace tessaly::search
