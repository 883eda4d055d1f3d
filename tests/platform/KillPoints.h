// Kills a piece of work at a chosen moment, the same moment every time: the
// work runs in a child process under ptrace, and the child is killed with
// SIGKILL at its n-th system-call stop (each call stops at its entry and at
// its exit, so every point between two calls is reached by some n).
#pragma once

#include <cerrno>
#include <csignal>
#include <exception>
#include <functional>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace KillPoints {

enum class TOutcome { Killed, Finished, Failed };

inline int Wait(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Finished: the work returned before the n-th stop; Failed: it threw, or
// the child could not be traced.
inline TOutcome RunKilledAt(int n, const std::function<void()>& work)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return TOutcome::Failed;
    if (pid == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(3);
        ::raise(SIGSTOP);
        try {
            work();
        } catch (...) {
            ::_exit(2);
        }
        // No exit handlers: they belong to the parent's test program.
        ::_exit(0);
    }
    int status = Wait(pid);
    if (!WIFSTOPPED(status))
        return TOutcome::Failed;
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    int stops = 0;
    long signal = 0;
    for (;;) {
        ::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(signal));
        signal = 0;
        status = Wait(pid);
        if (WIFEXITED(status))
            return WEXITSTATUS(status) == 0 ? TOutcome::Finished : TOutcome::Failed;
        if (WIFSIGNALED(status))
            return TOutcome::Failed;
        if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
            if (++stops == n) {
                ::kill(pid, SIGKILL);
                Wait(pid);
                return TOutcome::Killed;
            }
        } else {
            signal = WSTOPSIG(status);
        }
    }
}

} // namespace KillPoints
