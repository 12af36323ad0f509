#include "transfer/batch_log.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

namespace tevra {

namespace {

QString systemReason(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// A field as CSV wants it: quoted only when it holds a separator, a quote or a line end.
std::string csvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

QString BatchLog::defaultPath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty()) return {};
    return folder + '/' + QString::fromLatin1(kFileName.data(), kFileName.size());
}

std::string_view BatchLog::resultText(Result result) {
    switch (result) {
        case Result::WrittenAndVerified:
            return "written and verified";
        case Result::WriteError:
            return "write error";
        case Result::VerifyError:
            return "verify error";
    }
    return "write error";
}

std::string BatchLog::line(const QDateTime& time, std::string_view capcode, Result result) {
    // With the offset from UTC, so lines stay in order across a change of summer time.
    const QDateTime local = time.toOffsetFromUtc(time.offsetFromUtc());
    return local.toString(Qt::ISODate).toStdString() + ',' + csvField(capcode) + ',' +
           std::string(resultText(result));
}

std::optional<QString> BatchLog::append(const QDateTime& time, std::string_view capcode,
                                        Result result) const {
    if (path_.isEmpty()) return QStringLiteral("the system names no data folder");
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(folder)) return QStringLiteral("cannot create the folder ") + folder;

    const QByteArray name = QFile::encodeName(path_);
    struct stat st {};
    if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        return QStringLiteral("not a regular file");
    }
    // O_NONBLOCK: a FIFO put in the log's place since must not stop the batch either.
    const int fd =
        ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) return systemReason(errno);
    std::optional<QString> failure;
    if (::fstat(fd, &st) != 0) {
        failure = systemReason(errno);
    } else if (!S_ISREG(st.st_mode)) {
        failure = QStringLiteral("not a regular file");
    } else {
        // One write per line, so a line is never split by another writer's; the header and
        // the first line go together.
        std::string text = line(time, capcode, result) + '\n';
        if (st.st_size == 0) text.insert(0, std::string(kHeader) + '\n');
        // A file that may grow no further is full: writing past the limit would end the
        // program (SIGXFSZ) with the line cut.
        rlimit limit{};
        if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
            static_cast<rlim_t>(st.st_size) + text.size() > limit.rlim_cur) {
            failure = systemReason(EFBIG);
        } else if (!writeAll(fd, text)) {
            failure = systemReason(errno);
            // A disk that filled up mid-line leaves the file as it was, not with half a line.
            (void)::ftruncate(fd, st.st_size);
        } else if (::fsync(fd) != 0) {
            failure = systemReason(errno);
        }
    }
    if (::close(fd) != 0 && !failure) failure = systemReason(errno);
    return failure;
}

}  // namespace tevra
