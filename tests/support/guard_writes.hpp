#pragma once
// A matcher for what a process writes to standard error when a failure ends
// it through an AbortGuard: the failure's own description, then the guard's
// location and two fixed lines. The location must be the definition of the
// guarded function: the line it names in the file it names defines that
// function.

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace tessaly::host::testing_support {

class GuardWrites : public ::testing::MatcherInterface<const std::string&> {
  public:
    explicit GuardWrites(std::string function) : function_(std::move(function)) {}

    bool MatchAndExplain(const std::string& err,
                         ::testing::MatchResultListener* listener) const override {
        static constexpr std::string_view TAIL =
            "\nAttempted to panic across the ffi boundary.\nAborting to handle the panic...\n\n";
        std::string_view rest = err;
        if (!rest.ends_with(TAIL)) {
            *listener << "standard error does not end in the guard's two fixed lines";
            return false;
        }
        rest.remove_suffix(TAIL.size());
        // Before them: "\nfile:" F "\nline:" N, after the failure's own description.
        size_t line = rest.rfind("\nline:");
        size_t file = rest.rfind("\nfile:", line);
        if (line == std::string_view::npos || file == std::string_view::npos) {
            *listener << "no \"\\nfile:\" and \"\\nline:\" location before them";
            return false;
        }
        std::string_view number = rest.substr(line + 6);
        std::string name(rest.substr(file + 6, line - file - 6));
        std::string_view description = rest.substr(0, file);
        bool digits = !number.empty() && number.find_first_not_of("0123456789") == number.npos;
        if (!digits || name.empty() || name.find('\n') != name.npos) {
            *listener << "malformed location \"" << name << ":" << number << "\"";
            return false;
        }
        if (description.find_first_not_of(" \n") == description.npos) {
            *listener << "no failure description before the guard's writes";
            return false;
        }
        *listener << "guard at " << name << ":" << number;
        std::string source_line = line_of(name, std::stoul(std::string(number)));
        if (source_line.find(" " + function_ + "(") == std::string::npos) {
            *listener << ", whose line \"" << source_line << "\" does not define " << function_;
            return false;
        }
        return true;
    }
    void DescribeTo(std::ostream* os) const override {
        *os << "a failure description, then \"\\nfile:F\\nline:N\\n\" naming the definition of "
            << function_
            << ", \"Attempted to panic across the ffi boundary.\\n\", \"Aborting to handle the "
               "panic...\\n\\n\"";
    }

  private:
    // A build that maps source paths (the project's own flags, or a
    // distribution's -ffile-prefix-map) reports them relative to the source
    // tree, not to wherever the test runs.
    static std::string line_of(const std::string& file, unsigned long number) {
        const std::filesystem::path path(file);
        std::ifstream in(path.is_absolute() ? path : std::filesystem::path(TESSALY_SOURCE_DIR) / path);
        std::string text;
        for (unsigned long i = 0; i < number && std::getline(in, text); ++i) {
        }
        return in ? text : std::string();
    }

    std::string function_;
};

// The guard of `function` (an entry point's or table function's name).
inline ::testing::Matcher<const std::string&> guard_writes(std::string function) {
    return ::testing::MakeMatcher(new GuardWrites(std::move(function)));
}

}  // namespace tessaly::host::testing_support
