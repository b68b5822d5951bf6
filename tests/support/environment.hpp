#pragma once
// The environment a test relies on, stated by the test itself: a variable set
// or unset for one scope, and an empty directory of the process's own user
// (the shape of a login's runtime directory).

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace tessaly::test {

// Sets `name` to `value`, or unsets it for nullopt, until the end of the
// scope, when the value before it is given back.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* before = ::getenv(name)) {
            before_ = before;
        }
        put(value);
    }
    ~ScopedVariable() { put(before_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    void put(const std::optional<std::string>& value) const {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

    const char* name_;
    std::optional<std::string> before_;
};

// A fresh directory, mode 0700, removed with what is left in it.
class EmptyDirectory {
  public:
    EmptyDirectory() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tessaly-empty-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~EmptyDirectory() {
        std::error_code ignored;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ignored);
        }
    }
    EmptyDirectory(const EmptyDirectory&) = delete;
    EmptyDirectory& operator=(const EmptyDirectory&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace tessaly::test
