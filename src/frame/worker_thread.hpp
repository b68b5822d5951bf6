#pragma once
// The frame's thread handle. Unlike std::thread, none of its operations
// throws and dropping it never ends the process: a failed join is a value the
// frame turns into a fatal failure, and a handle that cannot be detached is
// let go, so the frame's destructors can run while a failure unwinds. A
// handle a forked child copied from its parent is forgotten, never joined or
// detached: it may name a new thread of the child.

#include <pthread.h>

#include <chrono>
#include <memory>
#include <type_traits>
#include <utility>

namespace tessaly::frame {

class WorkerThread {
  public:
    WorkerThread() noexcept = default;
    WorkerThread(WorkerThread&& other) noexcept
        : thread_(other.thread_), joinable_(std::exchange(other.joinable_, false)) {}
    WorkerThread& operator=(WorkerThread&& other) noexcept {
        if (this != &other) {
            detach();
            thread_ = other.thread_;
            joinable_ = std::exchange(other.joinable_, false);
        }
        return *this;
    }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    ~WorkerThread() { detach(); }

    // Runs `run` on a new, unnamed thread with the default stack size. A
    // thread that cannot be created is a fatal failure naming `what`; `run`
    // is then destroyed without running, and with it everything it owns.
    template <class Run>
    static WorkerThread start(Run run, const char* what);

    bool joinable() const noexcept { return joinable_; }

    // Waits for the thread's end: 0, or the error number of a join that
    // failed. The handle is given up either way.
    int join() noexcept;

    // Gives the handle up without waiting.
    void detach() noexcept;

    // Waits for the thread's end for at most `most`, then gives the handle
    // up: joined when the thread ended in time, detached when it runs on.
    void join_within(std::chrono::milliseconds most) noexcept;

    // Lets go of a handle that names no thread of this process (one a forked
    // child copied from its parent) without touching whatever it now names.
    void forget() noexcept { joinable_ = false; }

  private:
    explicit WorkerThread(pthread_t thread) noexcept : thread_(thread), joinable_(true) {}

    template <class Run>
    static void* enter(void* task) noexcept {
        std::unique_ptr<Run> run(static_cast<Run*>(task));
        (*run)();
        return nullptr;
    }

    [[noreturn]] static void cannot_start(const char* what, int error);

    pthread_t thread_{};
    bool joinable_ = false;
};

template <class Run>
WorkerThread WorkerThread::start(Run run, const char* what) {
    static_assert(std::is_nothrow_invocable_v<Run&>, "a thread's body must not throw");
    auto task = std::make_unique<Run>(std::move(run));
    pthread_t thread;
    const int error = ::pthread_create(&thread, nullptr, &enter<Run>, task.get());
    if (error != 0) {
        cannot_start(what, error);
    }
    (void)task.release();  // the thread owns it now
    return WorkerThread(thread);
}

}  // namespace tessaly::frame
