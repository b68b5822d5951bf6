/*
 * Forks and executes one program, waits for it to end, and only then reads what it wrote from two
 * in-memory files. The child gets those files as its descriptors 1 and 2, while the parent keeps
 * its own descriptors for reading. Argument and environment strings are built before the fork, so
 * the child only rearranges descriptors, sets variables and calls exec.
 */
#include "run_program.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

namespace tessaly::test {
namespace {

std::string read_all(int fd) {
    std::string text;
    std::array<char, 4096> buffer;
    off_t at = 0;
    ssize_t got;
    // The child's descriptors share one file offset with the parent's, so after the run it stands
    // behind the last byte written. Reading by explicit position starts at 0 regardless.
    while ((got = ::pread(fd, buffer.data(), buffer.size(), at)) > 0) {
        text.append(buffer.data(), static_cast<size_t>(got));
        at += got;
    }
    ::close(fd);
    return text;
}

}  // namespace

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& environment) {
    // Files rather than pipes: a program that writes much to both streams
    // cannot block on one while the other is being read.
    const int out = ::memfd_create("program-stdout", MFD_CLOEXEC);
    const int err = ::memfd_create("program-stderr", MFD_CLOEXEC);
    if (out < 0 || err < 0) {
        return ProgramRun{-1, "", "cannot create the capture files"};
    }
    // argv holds pointers into these strings, so the list must be complete before any pointer is
    // taken.
    std::vector<std::string> words = args;
    words.insert(words.begin(), program);
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> settings = environment;

    const pid_t child = ::fork();
    if (child == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        if (in < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
            ::dup2(err, STDERR_FILENO) < 0) {
            ::_exit(127);
        }
        for (std::string& setting : settings) {
            ::putenv(setting.data());
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        // The low seven bits of -1 are all set, so WIFEXITED is false below and the caller gets
        // status -1.
        status = -1;
    }
    ProgramRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_all(out), read_all(err)};
    return run;
}

}  // namespace tessaly::test
