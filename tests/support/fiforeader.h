#pragma once

// FifoReader: a FIFO made for a test, held open by a reader that reads only when the test asks.
// A writer finds a reader, so that it is neither refused nor kept waiting at the opening, and a
// writer that writes more than the pipe holds finds it full.

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

class FifoReader {
public:
    // Makes the FIFO at `path` and opens it to read, without waiting for a writer.
    explicit FifoReader(const QString &path)
    {
        const QByteArray name = QFile::encodeName(path);
        if (::mkfifo(name.constData(), 0600) == 0)
            m_fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~FifoReader()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FifoReader(const FifoReader &) = delete;
    FifoReader &operator=(const FifoReader &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    // How many bytes the pipe holds before a writer must wait.
    int capacity() const { return ::fcntl(m_fd, F_GETPIPE_SZ); }
    bool setCapacity(int bytes) { return ::fcntl(m_fd, F_SETPIPE_SZ, bytes) >= 0; }

    // How many bytes are written and not yet read; -1 if that cannot be told.
    int waiting() const
    {
        int bytes = 0;
        return ::ioctl(m_fd, FIONREAD, &bytes) == 0 ? bytes : -1;
    }

private:
    int m_fd = -1;
};
