// The simulator's current shape against a window list that Hyprland 0.57.0
// wrote in the real compositor's virtual machine (scripts/real-compositor).
// The simulator is only as right as it is like the real thing: each key the
// compositor writes, in its order, with the kind of value it holds. A new
// release that adds, drops or retypes a key shows up here once its reply is
// recorded, before the plugin meets it in a user's session.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "compositor-sim/simulator.hpp"

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

constexpr std::size_t GENERATED_WINDOWS = 40;
constexpr std::uint64_t SEEDS[] = {1, 2, 3};

std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A value's kind as a reader sees it: integers are one kind whatever their
// sign, and an array's kind includes its elements' kinds.
std::string kind(element value) {
    switch (value.type()) {
        case element_type::ARRAY: {
            std::set<std::string> items;
            for (element item : value.get_array()) {
                items.insert(kind(item));
            }
            std::string text = "array of";
            for (const std::string& item : items) {
                text += " " + item;
            }
            return items.empty() ? "array" : text;
        }
        case element_type::OBJECT: return "object";
        case element_type::INT64:
        case element_type::UINT64: return "integer";
        case element_type::DOUBLE: return "number";
        case element_type::STRING: return "string";
        case element_type::BOOL: return "boolean";
        case element_type::NULL_VALUE: return "null";
        default: break;
    }
    return "?";
}

std::vector<std::string> keys_of(object o) {
    std::vector<std::string> keys;
    for (auto field : o) {
        keys.emplace_back(field.key);
    }
    return keys;
}

std::string joined(const std::vector<std::string>& keys) {
    std::string text;
    for (const std::string& key : keys) {
        text += (text.empty() ? "" : ", ") + key;
    }
    return text;
}

// What one list says about its shape: the window keys in order, each key's
// kinds, and the key lists its workspaces come in.
struct Shape {
    std::set<std::vector<std::string>> window_keys;
    std::map<std::string, std::set<std::string>> kinds;
    std::set<std::vector<std::string>> workspace_keys;
};

Shape shape_of(const std::string& json, simdjson::dom::parser& parser) {
    Shape shape;
    for (element window : parser.parse(json).get_array()) {
        const object o = window.get_object();
        shape.window_keys.insert(keys_of(o));
        for (auto field : o) {
            shape.kinds[std::string(field.key)].insert(kind(field.value));
        }
        shape.workspace_keys.insert(keys_of(o["workspace"].get_object()));
    }
    return shape;
}

class SimulatorCurrentShape : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        simdjson::dom::parser parser;
        real_ = new Shape(shape_of(read_file(REAL_REPLY_PATH), parser));
        for (std::uint64_t seed : SEEDS) {
            generated_.push_back(shape_of(tessaly::sim::generate_clients_json(
                                              GENERATED_WINDOWS, seed,
                                              tessaly::sim::Schema::Current),
                                          parser));
        }
    }
    static void TearDownTestSuite() { delete real_; }

    static const Shape* real_;
    static std::vector<Shape> generated_;
};

const Shape* SimulatorCurrentShape::real_ = nullptr;
std::vector<Shape> SimulatorCurrentShape::generated_;

TEST_F(SimulatorCurrentShape, RecordedReplyIsOneReleasesShape) {
    // Every window of one release carries the same keys in the same order;
    // a recording that does not is not a sample of one release.
    ASSERT_EQ(real_->window_keys.size(), 1u);
}

TEST_F(SimulatorCurrentShape, WindowsCarryTheCompositorsKeysInItsOrder) {
    const std::vector<std::string>& real = *real_->window_keys.begin();
    for (const Shape& generated : generated_) {
        for (const std::vector<std::string>& keys : generated.window_keys) {
            EXPECT_EQ(joined(keys), joined(real));
        }
    }
}

TEST_F(SimulatorCurrentShape, EachKeyHoldsAKindOfValueTheCompositorWrites) {
    for (const Shape& generated : generated_) {
        for (const auto& [key, kinds] : generated.kinds) {
            const auto real = real_->kinds.find(key);
            if (real == real_->kinds.end()) {
                continue;  // the key test above names it
            }
            for (const std::string& k : kinds) {
                // An empty array is what the compositor writes for an empty
                // list of any kind.
                const bool written = real->second.count(k) != 0 ||
                                     (k == "array" && std::any_of(real->second.begin(),
                                                                  real->second.end(),
                                                                  [](const std::string& r) {
                                                                      return r.rfind("array", 0) == 0;
                                                                  }));
                EXPECT_TRUE(written) << '"' << key << "\" holds " << k
                                     << "; the compositor writes it as "
                                     << joined({real->second.begin(), real->second.end()});
            }
        }
    }
}

TEST_F(SimulatorCurrentShape, WorkspacesComeInTheCompositorsKeyLists) {
    // The compositor writes a numbered workspace with "id" and a named or
    // special one without it; the simulator's must be one of those.
    std::vector<std::string> real;
    for (const std::vector<std::string>& keys : real_->workspace_keys) {
        real.push_back("{" + joined(keys) + "}");
    }
    for (const Shape& generated : generated_) {
        for (const std::vector<std::string>& keys : generated.workspace_keys) {
            EXPECT_TRUE(real_->workspace_keys.count(keys) != 0)
                << "workspace {" << joined(keys) << "}; the compositor writes "
                << joined(real);
        }
    }
}

}  // namespace
