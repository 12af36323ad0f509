// A programming board on a pseudo-terminal: the programmer opens the printed device like any
// serial port. Single-threaded; everything waits in one ppoll().
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "board/testing/board_model.h"
#include "tevra_version.h"

namespace {

using tevra::BoardFaults;
using tevra::BoardModel;

// 10 bits a byte (start, 8 data, stop) at 9600 baud.
constexpr std::int64_t kByteNs = 1'000'000'000LL * 10 / 9600;

// Written only by the signal handler and read once per turn of the main loop; volatile
// sig_atomic_t keeps that write visible.
volatile sig_atomic_t gStop = 0;

void onSignal(int) {
    gStop = 1;
}

// Printed to stdout by --help, and to stderr after every usage error.
const char* kUsage =
    "Usage: tevra-board-sim [OPTIONS]\n"
    "A virtual programming board on a pseudo-terminal. Prints the device path on stdout\n"
    "(again after each 'plug'). Commands on stdin, one per line: quit, unplug, plug, save\n"
    "(write the image to the --save FILE now; prints 'saved' or 'not saved' on stdout),\n"
    "idle (prints 'idle' once every byte received is answered and every reply sent),\n"
    "swap (with --pagers: the pager on the board is taken off and a new one put on; prints\n"
    "'swapped N', N the new pager's number).\n"
    "Stops on SIGINT, SIGTERM and 'quit'.\n"
    "\n"
    "  --link PATH              also reach the board through the symlink PATH\n"
    "  --load FILE              start with FILE as EEPROM image (2048 bytes; shorter is\n"
    "                           padded with FF); without it the EEPROM is all FF\n"
    "  --save FILE              write the EEPROM image to FILE when stopping\n"
    "  --pagers DIR             a fixture that swaps pagers by itself: a write that comes\n"
    "                           after the pager was read (verified) goes to a new pager\n"
    "                           (all FF, or the --load image); each pager's image is kept\n"
    "                           as DIR/pager-NNN.eeprom (001 first), written when it is\n"
    "                           taken off, on 'save' and when stopping\n"
    "  --log FILE               write every frame received and sent, and every fault\n"
    "                           injected, to FILE, one line each\n"
    "  --wire-timing            take as long as 9600 baud would, both ways\n"
    "  --reply-delay MS         wait MS before every reply (a slow board)\n"
    "\n"
    "Faults. CMD is a command (3R, 3S, 5R, 5S); CMD:K strikes only its K-th frame, CMD\n"
    "alone every frame of it. Each may be repeated.\n"
    "  --no-reply CMD[:K]       no reply\n"
    "  --stray-before CMD[:K]   a stray byte goes ahead of the reply\n"
    "  --bad-checksum CMD[:K]   the reply's sum is one off\n"
    "  --other-command CMD[:K]  the reply names the other command of its pair (3R for 3S...)\n"
    "  --other-count CMD[:K]    the reply carries one data byte more, and says so\n"
    "  --close-mid-reply CMD[:K]\n"
    "                           send half of the reply, then close the line\n"
    "From the first frame struck on, for good (the first of these that strikes wins):\n"
    "  --garbage CMD[:K]        no more replies: bytes that never form one, at 9600 baud\n"
    "  --flood CMD[:K]          no more replies: such bytes as fast as the line takes them\n"
    "  --drip CMD[:K]           every reply one byte at a time, one every --drip-ms\n"
    "  --drip-ms MS             the drip's pace (default 100)\n"
    "Older forms, kept:\n"
    "  --bad-read-checksum K    the K-th read reply carries a wrong checksum\n"
    "  --stray-before-ack K     a stray byte goes ahead of the K-th write acknowledge\n"
    "  --wrong-ack K            the K-th write acknowledge says 0x15 instead of 0x06\n"
    "  --close-after N          close the line after answering N frames (an unplugged board)\n"
    "  --help                   this text\n"
    "  --version                the program's version\n";

using Trigger = BoardFaults::Trigger;

// What the line does from the first struck frame on.
enum class Stream { Replies, Garbage, Flood, Drip };

// answer() tries these in command-line order, and the first whose trigger strikes the frame takes
// over the line.
struct StreamFault {
    Stream kind;
    Trigger trigger;
};

// Single-valued options keep their last value, and fault options collect every occurrence;
// closeAfter 0 means the line is never closed by count, and faults is copied into the model when
// the Simulator is built.
struct Options {
    std::string link;
    std::string load;
    std::string save;
    std::string pagers;
    std::string log;
    bool wireTiming = false;
    int replyDelayMs = 0;
    int closeAfter = 0;
    int dripMs = 100;
    std::vector<Trigger> closeMidReply;
    std::vector<StreamFault> streams;
    BoardFaults faults;
};

// Accepts only plain decimal digits; the limit of nine digits keeps std::stoi within int
// (999999999 is below 2^31). An empty string, a sign or a space is rejected, "007" gives 7, and
// "0" passes only with zeroOk.
std::optional<int> positive(const std::string& s, bool zeroOk = false) {
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const int v = std::stoi(s);
    if (v == 0 && !zeroOk) return std::nullopt;
    return v;
}

bool knownCommand(const std::string& c) {
    return c == "3R" || c == "3S" || c == "5R" || c == "5S";
}

// Exits with status 2 after printing the reason and the whole usage text.
[[noreturn]] void usageError(const std::string& why) {
    std::fprintf(stderr, "tevra-board-sim: %s\n\n%s", why.c_str(), kUsage);
    std::exit(2);
}

// Walks argv once; value() consumes the next argument by advancing i, so an option's value is
// never read again as an option.
Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usageError(a + " needs a value");
            return argv[++i];
        };
        // Only --reply-delay passes zeroOk, so it alone accepts 0; every other count must be at
        // least 1.
        auto count = [&](bool zeroOk = false) {
            const std::string v = value();
            const auto n = positive(v, zeroOk);
            if (!n) usageError((a + ": not a count: ").append(v));
            return *n;
        };
        // CMD or CMD:K
        auto trigger = [&] {
            // Without a colon, substr(0, npos) takes the whole argument as the command and nth
            // keeps Trigger's default; with one, "3R:0" is refused because K must be at least 1.
            const std::string v = value();
            const std::size_t colon = v.find(':');
            Trigger t;
            t.command = v.substr(0, colon);
            if (!knownCommand(t.command)) usageError((a + ": unknown command ").append(v));
            if (colon != std::string::npos) {
                const auto k = positive(v.substr(colon + 1));
                if (!k) usageError((a + ": not a count in ").append(v));
                t.nth = *k;
            }
            return t;
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (a == "--version") {
            std::printf("tevra-board-sim %s\n", TEVRA_VERSION);
            std::exit(0);
        } else if (a == "--link") {
            o.link = value();
        } else if (a == "--load") {
            o.load = value();
        } else if (a == "--save") {
            o.save = value();
        } else if (a == "--pagers") {
            o.pagers = value();
        } else if (a == "--wire-timing") {
            o.wireTiming = true;
        } else if (a == "--reply-delay") {
            o.replyDelayMs = count(true);
        } else if (a == "--log") {
            o.log = value();
        } else if (a == "--no-reply") {
            o.faults.noReply.push_back(trigger());
        } else if (a == "--stray-before") {
            o.faults.strayBefore.push_back(trigger());
        } else if (a == "--bad-checksum") {
            o.faults.badChecksum.push_back(trigger());
        } else if (a == "--other-command") {
            o.faults.otherCommand.push_back(trigger());
        } else if (a == "--other-count") {
            o.faults.otherCount.push_back(trigger());
        } else if (a == "--close-mid-reply") {
            o.closeMidReply.push_back(trigger());
        } else if (a == "--garbage") {
            o.streams.push_back({Stream::Garbage, trigger()});
        } else if (a == "--flood") {
            o.streams.push_back({Stream::Flood, trigger()});
        } else if (a == "--drip") {
            o.streams.push_back({Stream::Drip, trigger()});
        } else if (a == "--drip-ms") {
            o.dripMs = count();
        } else if (a == "--bad-read-checksum") {
            o.faults.badReadChecksumAt = count();
        } else if (a == "--stray-before-ack") {
            o.faults.strayBeforeWriteAckAt = count();
        } else if (a == "--wrong-ack") {
            o.faults.wrongWriteAckAt = count();
        } else if (a == "--close-after") {
            o.closeAfter = count();
        } else {
            usageError("unknown option " + a);
        }
    }
    return o;
}

// Uses the steady clock, so every due time in nanoseconds is unaffected by changes to the wall
// clock.
std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A file shorter than the image leaves the remaining bytes as they were before the read; a short
// read sets only failbit, so it still counts as success, and any bytes past the image size are
// ignored.
bool loadImage(const std::string& path, BoardModel::Eeprom& eeprom) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.read(reinterpret_cast<char*>(eeprom.data()), static_cast<std::streamsize>(eeprom.size()));
    return !in.bad();
}

// The image goes to a temporary file named after the path and the process id and is then renamed
// over the path, so anyone reading the path finds either the old file or the whole new image; if
// the write fails, the temporary file is removed.
bool saveImage(const std::string& path, const BoardModel::Eeprom& eeprom) {
    const std::string tmp = path + ".tmp-" + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(eeprom.data()),
                  static_cast<std::streamsize>(eeprom.size()));
        // The check follows the flush, so write errors that surface only while emptying the buffer
        // still count.
        out.flush();
        if (!out) {
            std::remove(tmp.c_str());
            return false;
        }
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

// One plugged-in board: the pty master we talk on, plus a slave handle of our own so the line
// does not hang up each time the programmer closes its port.
class Line {
  public:
    ~Line() { close(); }
    bool open(std::string* error);
    void close();
    bool isOpen() const { return master_ >= 0; }
    int master() const { return master_; }
    const std::string& path() const { return path_; }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

// Each failure closes whatever was already opened and leaves the reason in *error; if tcgetattr
// fails the line stays open without the raw settings.
bool Line::open(std::string* error) {
    // O_NOCTTY keeps the pseudo-terminal from becoming this process's controlling terminal.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        *error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        close();
        return false;
    }
    const char* name = ::ptsname(master_);
    if (name == nullptr) {
        *error = "cannot name the pseudo-terminal";
        close();
        return false;
    }
    path_ = name;
    // Holding a slave descriptor of our own keeps the master from seeing a hang-up whenever the
    // programmer closes its port.
    slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
    if (slave_ < 0) {
        *error = "cannot open " + path_ + ": " + std::strerror(errno);
        close();
        return false;
    }
    // Raw mode turns off echo, line editing and newline translation, so frame bytes pass through
    // unchanged.
    termios tio{};
    if (::tcgetattr(slave_, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B9600);
        ::cfsetospeed(&tio, B9600);
        ::tcsetattr(slave_, TCSANOW, &tio);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    return true;
}

// Both descriptors are reset to -1, so calling this twice, as the destructor does after an
// explicit close, closes nothing twice.
void Line::close() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    slave_ = -1;
    master_ = -1;
}

// An existing symlink is replaced, so each plug points the link at the new device path; any other
// kind of file at that path is left alone and the plug fails.
bool pointLink(const std::string& link, const std::string& target) {
    struct stat st {};
    if (::lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            std::fprintf(stderr, "tevra-board-sim: %s exists and is not a symlink\n", link.c_str());
            return false;
        }
        ::unlink(link.c_str());
    }
    if (::symlink(target.c_str(), link.c_str()) != 0) {
        std::fprintf(stderr, "tevra-board-sim: cannot make %s: %s\n", link.c_str(),
                     std::strerror(errno));
        return false;
    }
    return true;
}

// The link is removed only while it still points at target, so a link that has since been pointed
// elsewhere is kept; the buffer has room for one byte more because readlink writes no terminator.
void removeLinkTo(const std::string& link, const std::string& target) {
    if (link.empty()) return;
    std::vector<char> buf(4096);
    const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size() - 1);
    if (n > 0 && std::string(buf.data(), static_cast<std::size_t>(n)) == target) {
        ::unlink(link.c_str());
    }
}

// One byte with the steady-clock time, in nanoseconds, at which it is due; both the inbound and
// the outbound queues use it.
struct Timed {
    std::int64_t due;
    std::uint8_t byte;
};

// For example {0x4B, 0x03} gives "4B 03": the trailing space is dropped, and an empty vector gives
// an empty string.
std::string hex(const tevra::ByteVector& bytes) {
    std::string out;
    char buf[4];
    for (const std::uint8_t b : bytes) {
        // Four bytes hold two hex digits, the space and the terminator.
        std::snprintf(buf, sizeof buf, "%02X ", b);
        out += buf;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

// The frame log: one line per frame received or sent and per fault, stamped with the
// milliseconds since the simulator started. Flushed line by line, so a killed run keeps it.
class FrameLog {
  public:
    // An empty path means no log, and line() then writes nothing; opening with "w" truncates an
    // existing file.
    bool open(const std::string& path) {
        if (path.empty()) return true;
        file_ = std::fopen(path.c_str(), "w");
        return file_ != nullptr;
    }
    ~FrameLog() {
        if (file_ != nullptr) std::fclose(file_);
    }
    FrameLog() = default;
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;

    // Stamps milliseconds with three decimals: 1234567000 ns after start gives 1234567 us, printed
    // as " 1234.567".
    void line(std::int64_t nowNs, const std::string& text) {
        if (file_ == nullptr) return;
        const std::int64_t us = (nowNs - startNs_) / 1000;
        std::fprintf(file_, "%5lld.%03lld %s\n", static_cast<long long>(us / 1000),
                     static_cast<long long>(us % 1000), text.c_str());
        std::fflush(file_);
    }
    void start(std::int64_t nowNs) { startNs_ = nowNs; }

  private:
    std::FILE* file_ = nullptr;
    std::int64_t startNs_ = 0;
};

// Bytes that never pass for a reply: every 64th is the header's first byte 'K', so a search
// has something to start from; the others are 0xC1..0xFF. Summed as an identify reply (5
// bytes) or a read reply of 16 or 128 bytes (19 or 131), they give a high byte of 0x03..0x04,
// 0x0D..0x12 or 0x61..0x82, which none of them can match, and no acknowledge has such bytes.
class Babble {
  public:
    // A linear congruential generator seeded with 1, so every run yields the same bytes; the count
    // is incremented first, which makes calls 64, 128, and so on return the header byte. (state >>
    // 16) % 63 lies in 0..62, giving 0xC1..0xFF.
    std::uint8_t next() {
        if (++count_ % 64 == 0) return tevra::kHeaderFirstByte;
        state_ = state_ * 1103515245U + 12345U;
        return static_cast<std::uint8_t>(0xC1 + (state_ >> 16) % 63);
    }

  private:
    std::uint32_t state_ = 1;
    std::uint32_t count_ = 0;
};

// run() drives everything in turn: deliver() hands due inbound bytes to the model, answer() turns
// each completed frame into a scheduled reply, babble() tops up a garbage or flood stream,
// transmit() writes the due bytes, and ppoll then waits for input or for the next due time.
class Simulator {
  public:
    explicit Simulator(Options o) : opt_(std::move(o)) { model_.faults = opt_.faults; }
    int run();

  private:
    bool plug();
    void unplug();
    void command(const std::string& line);
    void readLine();
    void readStdin();
    void deliver(std::int64_t now);
    void answer(const BoardModel::Step& step, std::int64_t now);
    void babble(std::int64_t now);
    void transmit(std::int64_t now);
    void schedule(const tevra::ByteVector& reply, std::int64_t now);
    // The fixture of --pagers: the pager on the board is kept in its file and a new one put on.
    bool savePager() const;
    bool swapPager();

    Options opt_;
    // Set in run() after --load, so every new pager starts from the loaded image or from the
    // model's initial one.
    BoardModel::Eeprom fresh_{};  // a new pager's image
    int pager_ = 1;               // the number of the pager on the board
    // Set by a 3R frame and cleared by each swap, so only the first 3S after a read changes pager;
    // the later 3S frames of the same write land on the new pager.
    bool readSinceSwap_ = false;
    // The image as the last 3R left it; a swap restores the outgoing pager to this before saving
    // it.
    BoardModel::Eeprom lastRead_{};
    BoardModel model_;
    FrameLog log_;
    // Garbage and Flood never end, because answer() looks for a stream fault only while the line
    // is in Replies or Drip.
    Stream stream_ = Stream::Replies;
    Babble babble_;
    Line line_;
    std::string linkTarget_;
    // in_ holds bytes read from the pty until they reach the board; out_ holds reply or babble
    // bytes until they are due, kept in due order.
    std::deque<Timed> in_;
    std::deque<Timed> out_;
    // The due time of the last byte queued in each direction, so that paced bytes follow one
    // another without overlap.
    std::int64_t lastInDue_ = 0;
    std::int64_t lastOutDue_ = 0;
    // closePending_ asks the loop to unplug once out_ is empty; unplug() clears it, but
    // closedByFault_ is never cleared, so --close-after strikes at most once per run.
    bool closePending_ = false;
    bool closedByFault_ = false;
    bool stop_ = false;
    bool stdinOpen_ = true;
    bool idleAsked_ = false;
    // Holds a partial command line until its newline arrives.
    std::string stdinBuf_;
};

// The queues are cleared so that nothing from an earlier line carries over; the path is printed
// and flushed at once, because a driver reads it to find the device.
bool Simulator::plug() {
    std::string error;
    if (!line_.open(&error)) {
        std::fprintf(stderr, "tevra-board-sim: %s\n", error.c_str());
        return false;
    }
    if (!opt_.link.empty()) {
        if (!pointLink(opt_.link, line_.path())) return false;
        linkTarget_ = line_.path();
    }
    in_.clear();
    out_.clear();
    std::printf("%s\n", line_.path().c_str());
    std::fflush(stdout);
    return true;
}

// Only the line and the queues are reset; the model keeps its image and its frame count across
// unplug and plug.
void Simulator::unplug() {
    if (!line_.isOpen()) return;
    removeLinkTo(opt_.link, linkTarget_);
    line_.close();
    in_.clear();
    out_.clear();
    closePending_ = false;
}

// Four spellings stop the simulator; "plug" while plugged does nothing, and a failed plug stops
// it. Without --pagers, "swap" falls through to the unknown-command message, and blank lines are
// ignored.
void Simulator::command(const std::string& line) {
    if (line == "quit" || line == "q" || line == "stop" || line == "exit") {
        stop_ = true;
    } else if (line == "unplug") {
        unplug();
    } else if (line == "plug") {
        if (!line_.isOpen() && !plug()) stop_ = true;
    } else if (line == "idle") {
        idleAsked_ = true;
    } else if (line == "swap" && !opt_.pagers.empty()) {
        const bool swapped = swapPager();
        // The number printed is the pager now on the board, whether or not saving the old one
        // worked.
        std::printf(swapped ? "swapped %d\n" : "not swapped %d\n", pager_);
        std::fflush(stdout);
    } else if (line == "save") {
        // A driver waits for the answer line before it reads the file.
        const bool pagerSaved = opt_.pagers.empty() || savePager();
        const bool saved = (!opt_.save.empty() || !opt_.pagers.empty()) && pagerSaved &&
                           (opt_.save.empty() || saveImage(opt_.save, model_.eeprom()));
        std::printf("%s\n", saved ? "saved" : "not saved");
        std::fflush(stdout);
    } else if (!line.empty()) {
        std::fprintf(stderr,
                     "tevra-board-sim: unknown command '%s' (quit, unplug, plug, save, idle, "
                     "swap)\n",
                     line.c_str());
    }
}

// One read per call; EINTR or EAGAIN leaves stdin open, while end of file or another error stops
// stdin from being polled, though the simulator keeps running.
void Simulator::readStdin() {
    char buf[256];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) stdinOpen_ = false;
        return;
    }
    stdinBuf_.append(buf, static_cast<std::size_t>(n));
    for (auto nl = stdinBuf_.find('\n'); nl != std::string::npos; nl = stdinBuf_.find('\n')) {
        std::string line = stdinBuf_.substr(0, nl);
        stdinBuf_.erase(0, nl + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        command(line);
    }
    // Only an incomplete line can remain here, and one longer than 4096 bytes is dropped.
    if (stdinBuf_.size() > 4096) stdinBuf_.clear();
}

// A reply starts after the reply delay but never before the last byte already queued, so
// consecutive replies do not interleave. Each byte, including the first, moves on by the drip
// interval or by one byte time; without either pacing all bytes share one due time. With wire
// timing and no delay, a 5-byte reply is due at now+1041666, +2083332, and so on up to +5208330
// ns.
void Simulator::schedule(const tevra::ByteVector& reply, std::int64_t now) {
    std::int64_t start = now + static_cast<std::int64_t>(opt_.replyDelayMs) * 1'000'000;
    if (!out_.empty()) start = std::max(start, lastOutDue_);
    const std::int64_t dripNs = static_cast<std::int64_t>(opt_.dripMs) * 1'000'000;
    for (const std::uint8_t b : reply) {
        if (stream_ == Stream::Drip) {
            start += dripNs;
        } else if (opt_.wireTiming) {
            start += kByteNs;
        }
        out_.push_back({start, b});
    }
    lastOutDue_ = start;
}

// Pager 7 is saved as DIR/pager-007.eeprom.
bool Simulator::savePager() const {
    char name[32];
    std::snprintf(name, sizeof name, "/pager-%03d.eeprom", pager_);
    return saveImage(opt_.pagers + name, model_.eeprom());
}

// The fresh image goes on even when saving the old pager failed; the return value reports only the
// save.
bool Simulator::swapPager() {
    const bool saved = savePager();
    ++pager_;
    model_.eeprom() = fresh_;
    readSinceSwap_ = false;
    return saved;
}

// The model has already applied this frame by the time it is answered, which is why the pager swap
// below rolls back to the last read before saving the outgoing pager.
void Simulator::answer(const BoardModel::Step& step, std::int64_t now) {
    const std::string frame = step.command + "#" + std::to_string(step.nth);
    if (!opt_.pagers.empty()) {
        // The model has written this frame into the pager on the board; reads leave it as it
        // was, so the pager taken off is that image without this frame's block.
        if (step.command == "3R") {
            readSinceSwap_ = true;
            lastRead_ = model_.eeprom();
        } else if (step.command == "3S" && readSinceSwap_ && step.frame.size() >= 15) {
            const BoardModel::Eeprom written = model_.eeprom();
            model_.eeprom() = lastRead_;
            if (!swapPager()) {
                std::fprintf(stderr, "tevra-board-sim: cannot write pager %d to %s\n", pager_ - 1,
                             opt_.pagers.c_str());
            }
            log_.line(now, "pager " + std::to_string(pager_) + " on the board");
            // This frame's block, into the new pager.
            const std::size_t count = step.frame[12];
            const unsigned address = (step.frame[13] << 8) | step.frame[14];
            for (std::size_t i = 2; i < count && 13 + i < step.frame.size(); ++i) {
                const std::size_t at = (address + i - 2) % BoardModel::kEepromSize;
                model_.eeprom()[at] = written[at];
            }
        }
    }
    log_.line(now, "rx " + frame + " " + hex(step.frame));
    for (const auto& fault : step.faults) {
        std::string text = "fault ";
        text.append(fault).append(" on ").append(frame);
        log_.line(now, text);
    }
    // Only a frame answered while replies are normal or dripping can start a stream fault, and the
    // break lets the first matching one in command-line order win.
    if (stream_ == Stream::Replies || stream_ == Stream::Drip) {
        for (const auto& s : opt_.streams) {
            if (!s.trigger.strikes(step.command, step.nth)) continue;
            stream_ = s.kind;
            const char* what = s.kind == Stream::Garbage ? "garbage"
                               : s.kind == Stream::Flood ? "flood"
                                                         : "drip";
            log_.line(now, std::string("fault ") + what + " from " + frame + " on");
            // Garbage starts its own pacing from now; a drip keeps lastOutDue_, so replies already
            // queued keep their due times.
            if (s.kind != Stream::Drip) lastOutDue_ = now;
            break;
        }
    }
    // Under garbage or flood the model's reply is dropped and babble() supplies the line's bytes;
    // an empty reply, as with --no-reply, schedules nothing.
    if (stream_ == Stream::Garbage || stream_ == Stream::Flood) return;
    tevra::ByteVector reply = step.reply;
    if (reply.empty()) return;
    if (std::any_of(opt_.closeMidReply.begin(), opt_.closeMidReply.end(),
                    [&](const Trigger& t) { return t.strikes(step.command, step.nth); })) {
        // Halving rounds down: a reply of 7 bytes sends 3.
        reply.resize(reply.size() / 2);
        log_.line(now, "fault close-mid-reply on " + frame + ": " + std::to_string(reply.size()) +
                           " bytes, then the line closes");
        closePending_ = true;
        // Setting closedByFault_ also keeps --close-after from striking later.
        closedByFault_ = true;
    }
    log_.line(now, "tx " + frame + " " + hex(reply));
    schedule(reply, now);
}

// Garbage keeps at least 16 bytes queued and catches up with now, one byte time apart, so after a
// 10 ms stall about nine bytes fall due at once. At 4096 queued bytes the pacing restarts from now
// instead of growing further.
void Simulator::babble(std::int64_t now) {
    if (stream_ == Stream::Garbage) {
        // At the wire's pace from the moment the stream began, a few bytes ahead: a wire
        // goes on while a busy machine keeps this process waiting, so what it owes comes
        // out at once when it runs again.
        while (out_.size() < 16 || lastOutDue_ < now) {
            if (out_.size() >= 4096) {  // nobody reads: the wire's bytes are lost
                lastOutDue_ = now;
                break;
            }
            lastOutDue_ += kByteNs;
            out_.push_back({lastOutDue_, babble_.next()});
        }
    } else if (stream_ == Stream::Flood) {
        // As much as the line takes.
        while (out_.size() < 4096) out_.push_back({now, babble_.next()});
    }
}

// Only bytes whose due time has come are fed, one at a time, so a frame completes at its last
// byte's time and each completed step is answered before the next byte; --close-after is checked
// against the model's frame count after each step.
void Simulator::deliver(std::int64_t now) {
    while (!in_.empty() && in_.front().due <= now) {
        const std::uint8_t b = in_.front().byte;
        in_.pop_front();
        for (const auto& step : model_.feed({&b, 1})) {
            answer(step, now);
            if (opt_.closeAfter > 0 && !closedByFault_ && model_.frames() >= opt_.closeAfter) {
                closePending_ = true;
                closedByFault_ = true;
            }
        }
    }
}

// Gathers the leading due bytes and stops at the first one not yet due; after a partial write only
// the bytes written leave the queue, and a failed write (the pty full) leaves them all for the
// next turn.
void Simulator::transmit(std::int64_t now) {
    std::vector<std::uint8_t> due;
    for (const auto& t : out_) {
        if (t.due > now) break;
        due.push_back(t.byte);
    }
    if (due.empty()) return;
    const ssize_t n = ::write(line_.master(), due.data(), due.size());
    if (n > 0) out_.erase(out_.begin(), out_.begin() + n);
}

int Simulator::run() {
    // Before the path is printed: whoever reads it may signal us at once.
    sigset_t blocked;
    sigset_t normal;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGHUP);
    // Saves the previous mask in normal, which after the removals below becomes the mask ppoll
    // uses.
    sigprocmask(SIG_BLOCK, &blocked, &normal);
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // Ignoring SIGPIPE makes a write to a closed reader fail with an error instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);
    // Signals only get through inside ppoll, so none is lost between the checks.
    sigdelset(&normal, SIGINT);
    sigdelset(&normal, SIGTERM);
    sigdelset(&normal, SIGHUP);

    // Log stamps count from here, before the image is loaded and the line opened.
    log_.start(nowNs());
    if (!log_.open(opt_.log)) {
        std::fprintf(stderr, "tevra-board-sim: cannot write %s\n", opt_.log.c_str());
        return 2;
    }
    if (!opt_.load.empty() && !loadImage(opt_.load, model_.eeprom())) {
        std::fprintf(stderr, "tevra-board-sim: cannot read %s\n", opt_.load.c_str());
        return 2;
    }
    fresh_ = model_.eeprom();
    if (!plug()) return 1;
    // The hint goes out only when stdin is a terminal, so a driver reading the streams sees just
    // the device path.
    if (::isatty(STDIN_FILENO)) {
        std::fprintf(stderr, "tevra-board-sim: board on %s; type quit to stop\n",
                     line_.path().c_str());
    }

    // Besides quit and a signal, a ppoll failure or a failed read on the master ends the loop.
    while (!stop_ && gStop == 0) {
        const std::int64_t now = nowNs();
        if (line_.isOpen()) {
            deliver(now);
            babble(now);
            transmit(now);
            // The line closes only once every byte of a halved reply has been written.
            if (closePending_ && out_.empty()) {
                std::fprintf(stderr, "tevra-board-sim: line closed after %d frames\n",
                             model_.frames());
                log_.line(now, "line closed after " + std::to_string(model_.frames()) + " frames");
                unplug();
            }
        }

        // A driver that stopped its client mid-frame waits for this before the next one
        // opens the line: on a real wire the rest of the frame and its reply would be long
        // gone by then.
        if (idleAsked_ && in_.empty() && out_.empty()) {
            idleAsked_ = false;
            std::printf("idle\n");
            std::fflush(stdout);
        }

        // The earliest future due time; -1 leaves ppoll without a timeout, waiting only for input
        // or a signal.
        std::int64_t next = -1;
        auto consider = [&](std::int64_t t) { next = next < 0 ? t : std::min(next, t); };
        if (line_.isOpen() && !in_.empty()) consider(in_.front().due);
        bool blockedOut = false;
        if (line_.isOpen() && !out_.empty()) {
            // A byte still queued after transmit() while already due means the pty did not take
            // it: waiting for POLLOUT avoids a zero timeout that would spin.
            if (out_.front().due <= now) {
                blockedOut = true;  // the pty is full: wait until it takes more
            } else {
                consider(out_.front().due);
            }
        }

        pollfd fds[2];
        nfds_t nfds = 0;
        int lineIdx = -1;
        int stdinIdx = -1;
        if (line_.isOpen()) {
            lineIdx = static_cast<int>(nfds);
            fds[nfds++] = {line_.master(), static_cast<short>(POLLIN | (blockedOut ? POLLOUT : 0)),
                           0};
        }
        if (stdinOpen_) {
            stdinIdx = static_cast<int>(nfds);
            fds[nfds++] = {STDIN_FILENO, POLLIN, 0};
        }
        timespec ts{};
        timespec* timeout = nullptr;
        if (next >= 0) {
            // Now is read again because the loop body took time; a due time already past becomes a
            // zero wait.
            const std::int64_t wait = std::max<std::int64_t>(next - nowNs(), 0);
            ts.tv_sec = static_cast<time_t>(wait / 1'000'000'000);
            ts.tv_nsec = static_cast<long>(wait % 1'000'000'000);
            timeout = &ts;
        }
        // ppoll installs the unblocked mask only while it waits, so a signal that arrives anywhere
        // else stays pending and interrupts the next ppoll.
        const int r = ::ppoll(fds, nfds, timeout, &normal);
        if (r < 0) {
            // The loop head then checks gStop.
            if (errno == EINTR) continue;
            std::perror("tevra-board-sim: ppoll");
            break;
        }
        // Hang-up and error also lead to a read, so that the failure is seen below.
        if (lineIdx >= 0 && (fds[lineIdx].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            std::uint8_t buf[4096];
            // errno is cleared so that a stale value is not mistaken for an error from this read.
            errno = 0;
            const ssize_t n = ::read(line_.master(), buf, sizeof buf);
            const std::int64_t at = nowNs();
            for (ssize_t i = 0; i < n; ++i) {
                // A byte reaches the board once all its bits have crossed the wire.
                const std::int64_t due = opt_.wireTiming ? std::max(at, lastInDue_) + kByteNs : at;
                in_.push_back({due, buf[i]});
                lastInDue_ = due;
            }
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                // Our own slave handle keeps the line up, so this is not expected; stop
                // rather than spin on it.
                std::perror("tevra-board-sim: read");
                break;
            }
        }
        if (stdinIdx >= 0 && (fds[stdinIdx].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            readStdin();
        }
    }

    // The link is removed before the images are written; a failed pager save returns 1 before
    // --save is attempted.
    unplug();
    if (!opt_.pagers.empty() && !savePager()) {
        std::fprintf(stderr, "tevra-board-sim: cannot write pager %d to %s\n", pager_,
                     opt_.pagers.c_str());
        return 1;
    }
    if (!opt_.save.empty() && !saveImage(opt_.save, model_.eeprom())) {
        std::fprintf(stderr, "tevra-board-sim: cannot write %s\n", opt_.save.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // parse() exits on a bad option before any line is opened.
    Simulator sim(parse(argc, argv));
    return sim.run();
}
