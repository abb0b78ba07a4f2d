#pragma once

// ChildProcess: a program, or a function of the test, run in a child process. The test gives
// its arguments and environment and says where its standard streams go; it can send it a signal,
// write to its standard input, wait for what it says, and wait for its end within a limit, after
// which the child is killed: a test that goes wrong fails fast and leaves no process behind.
//
// What the child writes to a captured stream is read as it comes, on a thread of the harness,
// so that a child never waits on a full pipe while the test does something else.

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/types.h>

class ChildProcess {
public:
    // Where one of the child's output streams goes.
    enum class Output {
        Captured,           // into a pipe that the harness reads: standardOutput(), standardError()
        File,               // into `outputFile`, emptied first (standard output only)
        Closed,             // the descriptor is closed: a write fails with EBADF
        PipeWithoutReader,  // a pipe whose reader has gone: a write fails with EPIPE, or SIGPIPE
        IntoStandardOutput, // standard error only: the same place as standard output, in order
    };

    static constexpr std::chrono::milliseconds DefaultLimit{20000};

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Set before the start.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString workingDirectory; // empty: the test's own
    Output standardOutputTo = Output::Captured;
    Output standardErrorTo = Output::Captured;
    QString outputFile;
    bool standardInputPiped = false; // fed by writeToStandardInput(); otherwise /dev/null
    // Runs in the child after the redirections, before the program or function: only calls that
    // are safe after fork() in a threaded process (setrlimit, signal, close, ...).
    std::function<void()> beforeRunning;

    // A program named by its path, or found on PATH; false when it could not be run.
    bool start(const QString &program, const QStringList &arguments = {});
    // The arguments as bytes, passed exactly so.
    bool startWithBytes(const QString &program, const QList<QByteArray> &arguments);
    // `body` in a forked copy of the test; what it returns is the child's exit status.
    bool run(const std::function<int()> &body);

    void signal(int number) const;
    void writeToStandardInput(const QByteArray &bytes);
    void closeStandardInput();

    // Whether the captured stream holds `text` within `limit`; false at once when the stream
    // has ended without it.
    bool waitForStandardOutput(const QByteArray &text, std::chrono::milliseconds limit = DefaultLimit);
    bool waitForStandardError(const QByteArray &text, std::chrono::milliseconds limit = DefaultLimit);

    // Whether the child ended by itself within `limit`; if not, it is killed.
    bool finish(std::chrono::milliseconds limit = DefaultLimit);
    // Kills the child, if it still runs, and waits for its end.
    void kill();
    bool running();
    // The child's process id; -1 before its start.
    pid_t pid() const { return m_pid; }

    // The child's exit status; -1 before its end, or when a signal ended it.
    int exitCode() const;
    // The signal that ended the child; 0 before its end, or when it exited.
    int endingSignal() const;

    // Everything captured so far.
    QByteArray standardOutput() const;
    QByteArray standardError() const;

private:
    struct Redirections;

    // A stream that the harness reads: the test's end of its pipe, and what came through it.
    struct Captured {
        int fd = -1;
        QByteArray text;
        bool ended = true; // its writers have gone, or it is not captured
    };

    bool prepare(Redirections &redirections);
    std::optional<int> childEnd(Output where, Captured &captured);
    bool launch(const std::function<void()> &inChild, const Redirections &redirections);
    void readCaptured();
    void stopReading();
    bool reap(int options);
    bool waitFor(const Captured &stream, const QByteArray &text, std::chrono::milliseconds limit);

    pid_t m_pid = -1;
    int m_pidFd = -1; // readable once the child has ended
    int m_status = 0;
    bool m_ended = false;
    int m_input = -1; // the test's end of the child's standard input
    int m_wake[2] = {-1, -1}; // tells the reading thread to take what is left and stop

    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::condition_variable m_said;
    Captured m_output;
    Captured m_error;
};
