#include "tests/support/childprocess.h"

#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <vector>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// The child's ends of its standard streams, made before the fork; -1 for an output: closed.
struct ChildProcess::Redirections {
    int input = -1;
    int output = -1;
    int error = -1;
    bool errorIntoOutput = false;

    Redirections() = default;
    Redirections(const Redirections &) = delete;
    Redirections &operator=(const Redirections &) = delete;
    // The parent lets go of them once the child holds them.
    ~Redirections()
    {
        for (int fd : {input, output, error}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
};

namespace {

// Every descriptor made here is closed in a program that the child runs, unless it is made one
// of the child's standard streams.
bool makePipe(int ends[2])
{
    return ::pipe2(ends, O_CLOEXEC) == 0;
}

void closeIfOpen(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// In the child: `fd` becomes `target`, kept open in a program that the child runs; -1 closes it.
void moveTo(int fd, int target)
{
    if (fd < 0)
        ::close(target);
    else if (fd == target)
        ::fcntl(target, F_SETFD, 0);
    else
        ::dup2(fd, target);
}

// Takes what `fd` holds now into `text`; false once the writers have all gone.
bool takeAvailable(int fd, QByteArray &text, std::mutex &mutex)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            const std::lock_guard lock(mutex);
            text.append(buffer, got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            return got < 0 && errno == EAGAIN;
        }
    }
}

std::vector<char *> pointersTo(std::vector<QByteArray> &strings)
{
    std::vector<char *> pointers;
    for (QByteArray &string : strings)
        pointers.push_back(string.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ChildProcess::~ChildProcess()
{
    kill();
    stopReading();
    closeIfOpen(m_input);
    closeIfOpen(m_pidFd);
}

bool ChildProcess::start(const QString &program, const QStringList &arguments)
{
    QList<QByteArray> bytes;
    for (const QString &argument : arguments)
        bytes << QFile::encodeName(argument);
    return startWithBytes(program, bytes);
}

bool ChildProcess::startWithBytes(const QString &program, const QList<QByteArray> &arguments)
{
    const QString path = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return false;
    std::vector<QByteArray> argumentBytes{QFile::encodeName(path)};
    argumentBytes.insert(argumentBytes.end(), arguments.begin(), arguments.end());
    std::vector<QByteArray> environmentBytes;
    for (const QString &variable : environment.toStringList())
        environmentBytes.push_back(variable.toLocal8Bit());
    const std::vector<char *> argv = pointersTo(argumentBytes);
    const std::vector<char *> envp = pointersTo(environmentBytes);

    // Closed by a program that runs; otherwise it carries the reason why none could.
    int failure[2];
    if (!makePipe(failure))
        return false;
    Redirections redirections;
    const bool launched = prepare(redirections) && launch([&] {
        ::execve(argv[0], argv.data(), envp.data());
        const int reason = errno;
        [[maybe_unused]] const ssize_t told = ::write(failure[1], &reason, sizeof reason);
    }, redirections);
    ::close(failure[1]);
    int reason = 0;
    const bool ran = launched && ::read(failure[0], &reason, sizeof reason) == 0;
    ::close(failure[0]);
    if (launched && !ran)
        reap(0);
    return ran;
}

bool ChildProcess::run(const std::function<int()> &body)
{
    Redirections redirections;
    return prepare(redirections) && launch([&] {
        // The test's ends of the streams are the parent's alone, or the child would never see
        // its standard input end.
        for (int fd : {m_input, m_output.fd, m_error.fd, m_wake[0], m_wake[1]})
            closeIfOpen(fd);
        ::_exit(body());
    }, redirections);
}

std::optional<int> ChildProcess::childEnd(Output where, Captured &captured)
{
    int ends[2];
    switch (where) {
    case Output::Captured:
        if (!makePipe(ends))
            return std::nullopt;
        ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
        captured.fd = ends[0];
        captured.ended = false;
        return ends[1];
    case Output::File: {
        const int fd = ::open(QFile::encodeName(outputFile).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        return fd >= 0 ? std::optional(fd) : std::nullopt;
    }
    case Output::PipeWithoutReader:
        if (!makePipe(ends))
            return std::nullopt;
        ::close(ends[0]);
        return ends[1];
    case Output::Closed:
    case Output::IntoStandardOutput:
        break;
    }
    return -1;
}

bool ChildProcess::prepare(Redirections &redirections)
{
    if (standardInputPiped) {
        int ends[2];
        if (!makePipe(ends))
            return false;
        redirections.input = ends[0];
        m_input = ends[1];
    } else {
        redirections.input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    const std::optional<int> output = childEnd(standardOutputTo, m_output);
    redirections.output = output.value_or(-1);
    redirections.errorIntoOutput = standardErrorTo == Output::IntoStandardOutput;
    const std::optional<int> error = childEnd(standardErrorTo, m_error);
    redirections.error = error.value_or(-1);
    return redirections.input >= 0 && output && error && ::pipe2(m_wake, O_CLOEXEC) == 0;
}

bool ChildProcess::launch(const std::function<void()> &inChild, const Redirections &redirections)
{
    const QByteArray folder = QFile::encodeName(workingDirectory);
    m_pid = ::fork();
    if (m_pid < 0)
        return false;
    if (m_pid == 0) {
        moveTo(redirections.input, STDIN_FILENO);
        moveTo(redirections.output, STDOUT_FILENO);
        moveTo(redirections.errorIntoOutput ? STDOUT_FILENO : redirections.error, STDERR_FILENO);
        for (int fd : {redirections.input, redirections.output, redirections.error}) {
            if (fd > STDERR_FILENO)
                ::close(fd);
        }
        if (!folder.isEmpty() && ::chdir(folder.constData()) != 0)
            ::_exit(127);
        if (beforeRunning)
            beforeRunning();
        inChild();
        ::_exit(127);
    }
    // Through syscall(): Debian 12's <sys/pidfd.h> declares pidfd_open() without C linkage.
    m_pidFd = int(::syscall(SYS_pidfd_open, m_pid, 0));
    m_reader = std::thread([this] { readCaptured(); });
    return true;
}

void ChildProcess::readCaptured()
{
    const std::array<Captured *, 2> streams{&m_output, &m_error};
    pollfd watched[3] = {{m_output.fd, POLLIN, 0}, {m_error.fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    bool stopping = false;
    while (watched[0].fd >= 0 || watched[1].fd >= 0) {
        if (::poll(watched, 3, -1) < 0 && errno != EINTR)
            break;
        stopping = stopping || watched[2].revents != 0;
        for (int i = 0; i < 2; ++i) {
            if (watched[i].fd < 0 || (watched[i].revents == 0 && !stopping))
                continue;
            if (!takeAvailable(watched[i].fd, streams[i]->text, m_mutex) || stopping) {
                watched[i].fd = -1;
                const std::lock_guard lock(m_mutex);
                streams[i]->ended = true;
            }
        }
        m_said.notify_all();
    }
    const std::lock_guard lock(m_mutex);
    for (Captured *stream : streams)
        stream->ended = true;
    m_said.notify_all();
}

void ChildProcess::stopReading()
{
    if (m_reader.joinable()) {
        [[maybe_unused]] const ssize_t told = ::write(m_wake[1], "", 1);
        m_reader.join();
    }
    for (int *fd : {&m_output.fd, &m_error.fd, &m_wake[0], &m_wake[1]})
        closeIfOpen(*fd);
}

void ChildProcess::signal(int number) const
{
    if (m_pid > 0 && !m_ended)
        ::kill(m_pid, number);
}

void ChildProcess::writeToStandardInput(const QByteArray &bytes)
{
    for (qsizetype written = 0; m_input >= 0 && written < bytes.size();) {
        const ssize_t now = ::write(m_input, bytes.constData() + written, std::size_t(bytes.size() - written));
        if (now < 0 && errno != EINTR)
            return;
        written += std::max<ssize_t>(now, 0);
    }
}

void ChildProcess::closeStandardInput()
{
    closeIfOpen(m_input);
}

bool ChildProcess::waitFor(const Captured &stream, const QByteArray &text, std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    m_said.wait_for(lock, limit, [&] { return stream.text.contains(text) || stream.ended; });
    return stream.text.contains(text);
}

bool ChildProcess::waitForStandardOutput(const QByteArray &text, std::chrono::milliseconds limit)
{
    return waitFor(m_output, text, limit);
}

bool ChildProcess::waitForStandardError(const QByteArray &text, std::chrono::milliseconds limit)
{
    return waitFor(m_error, text, limit);
}

bool ChildProcess::reap(int options)
{
    if (m_ended)
        return true;
    if (m_pid <= 0)
        return false;
    pid_t reaped = -1;
    do
        reaped = ::waitpid(m_pid, &m_status, options);
    while (reaped < 0 && errno == EINTR);
    if (reaped != m_pid)
        return false;
    m_ended = true;
    closeIfOpen(m_pidFd);
    stopReading();
    return true;
}

bool ChildProcess::finish(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!reap(WNOHANG)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill();
            return false;
        }
        // Without a descriptor for the child, a short wait between looks.
        pollfd ended{m_pidFd, POLLIN, 0};
        ::poll(&ended, 1, m_pidFd >= 0 ? int(left.count()) + 1 : std::min(int(left.count()) + 1, 10));
    }
    return true;
}

void ChildProcess::kill()
{
    if (m_pid <= 0 || m_ended)
        return;
    ::kill(m_pid, SIGKILL);
    reap(0);
}

bool ChildProcess::running()
{
    return m_pid > 0 && !reap(WNOHANG);
}

int ChildProcess::exitCode() const
{
    return m_ended && WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
}

int ChildProcess::endingSignal() const
{
    return m_ended && WIFSIGNALED(m_status) ? WTERMSIG(m_status) : 0;
}

QByteArray ChildProcess::standardOutput() const
{
    const std::lock_guard lock(m_mutex);
    return m_output.text;
}

QByteArray ChildProcess::standardError() const
{
    const std::lock_guard lock(m_mutex);
    return m_error.text;
}
