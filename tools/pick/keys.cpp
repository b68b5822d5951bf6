#include "keys.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "character_length.hpp"
#include "core/utf8.hpp"

namespace tessaly::pick {
namespace {

constexpr char ESC = '\x1b';

// What a control byte means on its own; absent for the ones with no use here.
std::optional<Action> control_action(unsigned char c) {
    switch (c) {
        case '\r':
        case '\n':
            return Action::Choose;
        case 0x7f:  // what the Backspace key sends
        case 0x08:  // Ctrl-H, what some terminals send for it
            return Action::DeleteBack;
        case 0x01:  // Ctrl-A
            return Action::Home;
        case 0x05:  // Ctrl-E
            return Action::End;
        case 0x0b:  // Ctrl-K
            return Action::DeleteToEnd;
        case 0x15:  // Ctrl-U
            return Action::Clear;
        case 0x17:  // Ctrl-W
            return Action::DeleteWord;
        case 0x10:  // Ctrl-P
            return Action::Up;
        case 0x0e:  // Ctrl-N
            return Action::Down;
        case 0x03:  // Ctrl-C: a byte, since the terminal sends no signals in raw mode
        case 0x07:  // Ctrl-G
            return Action::Leave;
        default:
            return std::nullopt;
    }
}

// xterm's modifier parameter ("ESC [ 3 ; 2 ~"): 1 plus the keys held, Shift 1.
constexpr int SHIFT_HELD = 2;

// The last byte of "ESC [ ... final" or "ESC O final" with the first number
// among the parameters (0 when there is none) and the second, the modifier
// (0 when there is none).
std::optional<Action> sequence_action(char final, int number, int modifier = 0) {
    if (final == '~' && number == 3 && modifier == SHIFT_HELD) {
        return Action::CloseWindow;  // Shift-Delete
    }
    switch (final) {
        case 'A':
            return Action::Up;
        case 'B':
            return Action::Down;
        case 'C':
            return Action::Right;
        case 'D':
            return Action::Left;
        case 'H':
            return Action::Home;
        case 'F':
            return Action::End;
        case '~':
            switch (number) {
                case 1:
                case 7:
                    return Action::Home;
                case 4:
                case 8:
                    return Action::End;
                case 3:
                    return Action::DeleteForward;
                case 5:
                    return Action::PageUp;
                case 6:
                    return Action::PageDown;
                default:
                    return std::nullopt;
            }
        default:
            return std::nullopt;
    }
}

// Where one unit of input starts and how it ends.
struct Step {
    std::size_t length = 0;         // bytes used; 0: unfinished, wait for more
    std::optional<Action> action;   // absent: the bytes mean nothing here
    bool text = false;              // the bytes are a character to insert
    bool paste = false;             // the bytes begin a bracketed paste
};

Step read_escape(std::string_view in) {
    if (in.size() < 2) {
        return {};
    }
    if (in[1] == ESC) {
        return {1, Action::Leave};  // Esc pressed twice: the first one counts
    }
    if (in[1] == 'O') {
        if (in.size() < 3) {
            return {};
        }
        return {3, sequence_action(in[2], 0)};
    }
    if (in[1] == '\r') {
        return {2, Action::BringHere};  // Alt-Enter
    }
    if (in[1] != '[') {
        return {2, std::nullopt};  // Alt with another key: nothing here
    }
    int number = 0;
    int modifier = 0;
    int parameter = 0;
    for (std::size_t i = 2; i < in.size(); ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        if (c >= 0x40 && c <= 0x7e) {
            if (in.substr(0, i + 1) == PASTE_START) {
                return {i + 1, std::nullopt, false, true};
            }
            return {i + 1, sequence_action(static_cast<char>(c), number, modifier)};
        }
        if (c < 0x20 || c > 0x3f) {
            return {i, std::nullopt};  // not a sequence after all: drop what came so far
        }
        int& value = parameter == 0 ? number : modifier;
        if (c == ';') {
            ++parameter;
        } else if (parameter < 2 && c >= '0' && c <= '9' && value < 1000) {
            value = value * 10 + (c - '0');
        }
    }
    return {};
}

Step read_character(std::string_view in) {
    const std::size_t length = character_length(static_cast<unsigned char>(in[0]));
    if (length == 0) {
        return {1, std::nullopt};
    }
    const std::size_t have = std::min(length, in.size());
    for (std::size_t i = 1; i < have; ++i) {
        if ((static_cast<unsigned char>(in[i]) & 0xc0) != 0x80) {
            return {1, std::nullopt};  // cut short by the next character
        }
    }
    if (have < length) {
        return {};
    }
    if (!is_valid_utf8(in.substr(0, length))) {
        return {1, std::nullopt};  // an overlong form, a surrogate or beyond U+10FFFF
    }
    return {length, Action::Insert, true};
}

Step read_step(std::string_view in) {
    const auto c = static_cast<unsigned char>(in[0]);
    if (c == ESC) {
        return read_escape(in);
    }
    if (c >= 0x20 && c < 0x7f) {
        return {1, Action::Insert, true};
    }
    if (c < 0x80) {
        return {1, control_action(c)};
    }
    return read_character(in);
}

void insert(std::vector<Key>& keys, std::string_view text) {
    if (text.empty()) {
        return;
    }
    if (keys.empty() || keys.back().action != Action::Insert) {
        keys.push_back({Action::Insert, {}});
    }
    keys.back().text.append(text);
}

}  // namespace

std::vector<Key> KeyReader::feed(std::string_view bytes) {
    std::vector<Key> keys;
    if (paste_) {
        // Inside a paste only the paste's own reader sees the bytes, so a
        // long paste costs each read its own bytes and no more.
        std::optional<std::string> after = paste_->feed(bytes);
        if (!after) {
            return keys;
        }
        insert(keys, paste_->text());
        paste_.reset();
        pending_ = std::move(*after);
    } else {
        pending_.append(bytes);
    }
    read_keys(keys);
    return keys;
}

void KeyReader::read_keys(std::vector<Key>& keys) {
    std::size_t at = 0;
    while (at < pending_.size()) {
        const std::string_view in = std::string_view(pending_).substr(at);
        const Step step = read_step(in);
        if (step.length == 0) {
            break;
        }
        if (step.paste) {
            paste_.emplace();
            std::optional<std::string> after = paste_->feed(in.substr(step.length));
            if (!after) {
                pending_.clear();
                return;
            }
            insert(keys, paste_->text());
            paste_.reset();
            pending_ = std::move(*after);
            at = 0;
            continue;
        }
        if (step.text) {
            insert(keys, in.substr(0, step.length));
        } else if (step.action) {
            keys.push_back({*step.action, {}});
        }
        at += step.length;
    }
    pending_.erase(0, at);
}

std::vector<Key> KeyReader::expire() {
    std::vector<Key> keys;
    if (paste_) {
        return keys;
    }
    if (pending_ == std::string_view("\x1b", 1)) {
        keys.push_back({Action::Leave, {}});
    }
    pending_.clear();
    return keys;
}

}  // namespace tessaly::pick
