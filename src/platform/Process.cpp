#include "platform/Process.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Between fork and exec only async-signal-safe calls are allowed (the
// parent has other threads): everything is prepared before the fork.
[[noreturn]] void ExecGrandchild(const char* path, char* const* argv, int report)
{
    if (::setsid() < 0) {
        // Not fatal: the child still runs, only in the old session.
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int err = errno;
        (void)!::write(report, &err, sizeof err);
        ::_exit(1);
    }
    if (pid > 0)
        ::_exit(0);
    // The new program gets standard input, output and error, and none of
    // this process's files (the document, sockets); the report pipe moves
    // to 3 and closes itself at the exec.
    if (report != 3) {
        if (::dup3(report, 3, O_CLOEXEC) < 0)
            ::_exit(1);
        report = 3;
    }
    ::close_range(4, ~0U, 0);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(path, argv, environ);
    const int err = errno;
    (void)!::write(report, &err, sizeof err);
    ::_exit(127);
}

} // namespace

bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments)
{
    if (program.empty()) {
        errno = ENOENT;
        return false;
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The exec's failure comes back through a pipe that a successful exec
    // closes (O_CLOEXEC), so the caller learns it without waiting for the
    // program.
    int pipefd[2];
    if (::pipe2(pipefd, O_CLOEXEC) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int err = errno;
        ::close(pipefd[0]);
        ::close(pipefd[1]);
        errno = err;
        return false;
    }
    if (pid == 0) {
        ::close(pipefd[0]);
        ExecGrandchild(program.c_str(), argv.data(), pipefd[1]);
    }
    ::close(pipefd[1]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    int err = 0;
    ssize_t got = 0;
    do
        got = ::read(pipefd[0], &err, sizeof err);
    while (got < 0 && errno == EINTR);
    ::close(pipefd[0]);
    if (got == static_cast<ssize_t>(sizeof err)) {
        errno = err;
        return false;
    }
    return true;
}
