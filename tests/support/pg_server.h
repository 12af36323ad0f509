#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QThread>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/tree_path.h"

namespace tevra::test {

// A private PostgreSQL server for one test program: initdb into a scratch folder, the server
// on a Unix socket in that folder only (no TCP port to collide with anything), run as an
// unprivileged user when the tests run as root (the server refuses root). It is started on
// first use, stopped when the program ends, and dies with the program however that ends.
// When PostgreSQL is not installed or will not start, ok() is false and skipLine() says why
// in one line, for GTEST_SKIP.
class PgServer {
  public:
    static PgServer& shared() {
        static PgServer server;
        return server;
    }

    bool ok() const { return running_; }
    std::string skipLine() const { return "PostgreSQL tests skipped: " + why_; }
    const std::string& folder() const { return folder_; }

    // A URL of `database` on this server, as the programs take it.
    QString url(const QString& database) const {
        return QString("postgresql://%1@/%2?host=%3")
            .arg(kUser, database, QString::fromStdString(folder_));
    }

    // A new empty database; its name. Each test takes one, so tests share nothing.
    QString freshDatabase() {
        static std::atomic<int> n{0};
        QString name = QString("tevra_test_%1_%2").arg(::getpid()).arg(++n);
        if (!exec("postgres", "CREATE DATABASE " + name + " STRATEGY = FILE_COPY") &&
            !exec("postgres", "CREATE DATABASE " + name)) {
            return {};
        }
        return name;
    }

    // Runs one statement in `database` as the server's superuser.
    bool exec(const QString& database, const QString& sql, QString* why = nullptr) {
        const QString connection = QString("pg-server-admin-%1").arg(++connections_);
        bool ok = false;
        {
            QSqlDatabase d = QSqlDatabase::addDatabase("QPSQL", connection);
            d.setHostName(QString::fromStdString(folder_));
            d.setDatabaseName(database);
            d.setUserName(kUser);
            if (d.open()) {
                QSqlQuery q(d);
                ok = q.exec(sql);
                if (!ok && why) *why = q.lastError().text();
            } else if (why) {
                *why = d.lastError().text();
            }
            d.close();
        }
        QSqlDatabase::removeDatabase(connection);
        return ok;
    }

    // Stops the server at once, as a crash or a pulled cable would (no shutdown checkpoint).
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGQUIT);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        running_ = false;
    }

    // Starts it again on the same data; false when it does not come up.
    bool start() {
        if (pid_ > 0) return true;
        const std::vector<std::string> argv{bin_ + "/postgres",
                                            "-D",
                                            folder_ + "/data",
                                            "-k",
                                            folder_,
                                            "-c",
                                            "listen_addresses=",
                                            "-c",
                                            "fsync=off",
                                            "-c",
                                            "max_connections=60",
                                            "-c",
                                            "shared_buffers=16MB"};
        pid_ = spawn(argv, folder_ + "/server.log");
        if (pid_ <= 0) {
            why_ = "the server could not be started";
            return false;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                std::string log = readFile(folder_ + "/server.log");
                while (!log.empty() && (log.back() == '\n' || log.back() == ' ')) log.pop_back();
                log = log.substr(log.find_last_of('\n') + 1);
                why_ = "the server stopped at once" + (log.empty() ? std::string() : ": " + log);
                return false;
            }
            if (exec("postgres", "SELECT 1")) {
                running_ = true;
                return true;
            }
            QThread::msleep(100);
        }
        why_ = "the server did not answer within 60 s";
        stop();
        return false;
    }

    ~PgServer() {
        stop();
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

  private:
    static constexpr const char* kUser = "tevra";

    PgServer() {
        prepare();
        if (!running_) noteSkip();
    }

    void prepare() {
        if (QSqlDatabase::drivers().indexOf("QPSQL") < 0) {
            why_ = "Qt SQL has no PostgreSQL driver (install libqt6sql6-psql)";
            return;
        }
        // TEVRA_PG_BIN names the folder of initdb and postgres instead of the newest
        // installed one (an empty or missing folder shows the tests' skip).
        const char* chosen = ::getenv("TEVRA_PG_BIN");
        bin_ = chosen != nullptr && *chosen != '\0' ? serverBinIn(chosen) : newestBinFolder();
        if (bin_.empty()) {
            why_ = chosen != nullptr && *chosen != '\0'
                       ? std::string("no initdb and postgres in TEVRA_PG_BIN (") + chosen + ")"
                       : "no PostgreSQL server is installed (/usr/lib/postgresql/*/bin; install "
                         "postgresql)";
            return;
        }
        if (::geteuid() == 0) {
            // The server refuses to run as root: the user the package made, else nobody.
            const struct passwd* pw = ::getpwnam("postgres");
            if (pw == nullptr) pw = ::getpwnam("nobody");
            if (pw == nullptr) {
                why_ = "no unprivileged user (postgres, nobody) to run the server as";
                return;
            }
            uid_ = pw->pw_uid;
            gid_ = pw->pw_gid;
        }
        std::string pattern = std::filesystem::temp_directory_path() / "tevra-pg-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            why_ = "no scratch folder for the server";
            return;
        }
        folder_ = pattern;
        if (!handOver(folder_)) {
            why_ = "the scratch folder cannot be handed to the server's user";
            return;
        }
        if (!dataFromTemplate()) return;
        start();
    }

    // initdb takes seconds and every test process would pay them: one cluster is made per
    // build tree, under a lock, and each process starts its server on a copy of it.
    bool dataFromTemplate() {
#ifdef TEVRA_PG_TEMPLATE_DIR
        namespace fs = std::filesystem;
        const fs::path base = tevra::testing::treePath(TEVRA_PG_TEMPLATE_DIR);
        std::error_code ec;
        fs::create_directories(base, ec);
        const int lock = ::open((base / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock >= 0 && ::flock(lock, LOCK_EX) == 0) {
            const fs::path ready = base / "made-by";
            const bool current = readFile(ready) == bin_;
            bool ok = false;
            if (current) {
                ok = copyTree(base / "data", folder_ + "/data");
            } else if (initdb()) {
                fs::remove(ready, ec);
                fs::remove_all(base / "data", ec);
                // A template with a stale marker is never used: the marker comes last.
                if (copyTree(folder_ + "/data", base / "data")) writeFile(ready, bin_);
                ok = true;
            }
            ::close(lock);
            return ok;
        }
        if (lock >= 0) ::close(lock);
#endif
        return initdb();
    }

    bool initdb() {
        const pid_t init = spawn({bin_ + "/initdb", "-D", folder_ + "/data", "-U", kUser,
                                  "--auth=trust", "-E", "UTF8", "--no-sync", "--no-instructions"},
                                 folder_ + "/initdb.log");
        int status = 0;
        if (init <= 0 || ::waitpid(init, &status, 0) != init || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            // The scratch folder goes with the program: its log's last line is kept here.
            std::string log = readFile(folder_ + "/initdb.log");
            while (!log.empty() && (log.back() == '\n' || log.back() == ' ')) log.pop_back();
            log = log.substr(log.find_last_of('\n') + 1);
            why_ = "initdb failed" + (log.empty() ? std::string() : ": " + log);
            return false;
        }
        return true;
    }

    // A copy of a stopped cluster, owned by the server's user, the folder itself 0700 as the
    // server demands.
    bool copyTree(const std::filesystem::path& from, const std::filesystem::path& to) {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::remove_all(to, ec);
        fs::copy(from, to, fs::copy_options::recursive, ec);
        if (ec) {
            why_ = "the server's data could not be copied to " + to.string() + ": " + ec.message();
            return false;
        }
        fs::permissions(to, fs::perms::owner_all, ec);
        bool ok = handOver(to);
        for (auto it = fs::recursive_directory_iterator(to, ec);
             ok && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            ok = handOver(it->path());
        }
        if (!ok) why_ = "the server's data cannot be handed to the server's user";
        return ok;
    }

    bool handOver(const std::filesystem::path& p) const {
        return uid_ == static_cast<uid_t>(-1) || ::lchown(p.c_str(), uid_, gid_) == 0;
    }

    static std::string readFile(const std::filesystem::path& p) {
        std::string text;
        const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return text;
        char buffer[512];
        ssize_t n = 0;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
        return text;
    }

    static void writeFile(const std::filesystem::path& p, const std::string& text) {
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return;
        const bool whole =
            ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        if (!whole) ::unlink(p.c_str());
    }

    // ./test names the file in TEVRA_SKIP_NOTES and prints its lines in its summary.
    void noteSkip() const {
        const char* notes = ::getenv("TEVRA_SKIP_NOTES");
        if (notes == nullptr || *notes == '\0') return;
        const int fd = ::open(notes, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return;
        const std::string line = skipLine() + "\n";
        if (::write(fd, line.data(), line.size()) < 0) {
            // Only a note for the summary.
        }
        ::close(fd);
    }

    static std::string serverBinIn(const std::filesystem::path& bin) {
        std::error_code ec;
        return std::filesystem::exists(bin / "initdb", ec) &&
                       std::filesystem::exists(bin / "postgres", ec)
                   ? bin.string()
                   : std::string();
    }

    static std::string newestBinFolder() {
        std::error_code ec;
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
            if (!serverBinIn(e.path() / "bin").empty()) found.push_back(e.path() / "bin");
        }
        if (found.empty()) return {};
        // Versions as numbers: 9.6 before 15.
        std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
            const auto version = [](const std::string& p) {
                return std::atof(std::filesystem::path(p).parent_path().filename().c_str());
            };
            return version(a) < version(b);
        });
        return found.back();
    }

    // Starts `argv` as the server's user, its output into `log`; it dies with this process.
    pid_t spawn(const std::vector<std::string>& argv, const std::string& log) const {
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid != 0) return pid;
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            if (uid_ != static_cast<uid_t>(-1) && ::fchown(fd, uid_, gid_) != 0) ::_exit(126);
            ::dup2(fd, STDOUT_FILENO);
            ::dup2(fd, STDERR_FILENO);
        }
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0) ::dup2(null, STDIN_FILENO);
        if (uid_ != static_cast<uid_t>(-1)) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0) {
                ::_exit(126);
            }
        }
        // After the change of user, which clears it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        ::execv(args[0], args.data());
        ::_exit(127);
    }

    std::string bin_;
    std::string folder_;
    std::string why_;
    uid_t uid_ = static_cast<uid_t>(-1);
    gid_t gid_ = static_cast<gid_t>(-1);
    pid_t pid_ = -1;
    bool running_ = false;
    int connections_ = 0;
};

}  // namespace tevra::test
