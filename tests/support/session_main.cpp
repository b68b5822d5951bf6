// The main of every test binary. Before any test runs, the process is given a
// session of its own: a fresh, empty home and configuration directory, and a
// fresh, empty runtime directory, as a login gives one. Whatever the person or
// machine running the tests has (a settings file in ~/.config/tessaly, a
// login's XDG_RUNTIME_DIR, a running compositor's signature) cannot change a
// result, and every program a test starts inherits the same session. A test
// that needs another environment sets it itself.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

class Session {
  public:
    Session() {
        std::string pattern = (fs::temp_directory_path() / "tessaly-session-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("cannot make the test session's directory");
            std::exit(2);
        }
        root_ = pattern;
        const fs::path home = root_ / "home";
        const fs::path runtime = root_ / "runtime";
        // A runtime directory is its user's alone (mode 0700), as XDG's base
        // directory rules ask and a login makes it.
        std::error_code failed;
        fs::create_directory(home, failed);
        if (!failed) {
            fs::create_directory(runtime, failed);
        }
        if (!failed) {
            fs::permissions(runtime, fs::perms::owner_all, failed);
        }
        if (failed) {
            std::fprintf(stderr, "cannot make the test session in %s: %s\n", root_.c_str(),
                         failed.message().c_str());
            std::exit(2);
        }
        set("HOME", home);
        set("XDG_CONFIG_HOME", home / ".config");
        set("XDG_CACHE_HOME", home / ".cache");
        set("XDG_DATA_HOME", home / ".local/share");
        set("XDG_STATE_HOME", home / ".local/state");
        set("XDG_RUNTIME_DIR", runtime);
        // No test may reach a compositor it did not start.
        ::unsetenv("HYPRLAND_INSTANCE_SIGNATURE");
        // The picker's way of waiting is chosen by the tests that time it.
        ::unsetenv("TESSALY_PICK_WAIT");
    }

    // Only the process that made the session removes it: a child that a test
    // forks and that returns through exit() must leave it to the others.
    void remove() const {
        if (::getpid() != owner_) {
            return;
        }
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

  private:
    static void set(const char* name, const fs::path& value) {
        ::setenv(name, value.c_str(), 1);
    }

    fs::path root_;
    pid_t owner_ = ::getpid();
};

}  // namespace

int main(int argc, char** argv) {
    // Made before GoogleTest or any test starts a thread: setenv is not safe
    // beside threads that read the environment.
    const Session session;
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    session.remove();
    return status;
}
