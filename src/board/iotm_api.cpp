#include "board/iotm_api.h"

#include <algorithm>
#include <exception>
#include <string>

#include "board/board_messages.h"

namespace tevra {

namespace {

int sliceFor(std::int64_t elapsed, int timeoutMs) {
    // Wake just after the deadline so the next look sees it passed.
    const std::int64_t left = timeoutMs - elapsed + 1;
    return static_cast<int>(std::clamp<std::int64_t>(left, 1, IOTmAPI::kPollSliceMs));
}

}  // namespace

IOTmAPI::IOTmAPI(SerialPorts& ports, Clock& clock, MessageBoxes& boxes, BoardStatusView& status,
                 PresenceTimer& timer)
    : ports_(ports), clock_(clock), boxes_(boxes), status_(status), timer_(timer) {}

bool IOTmAPI::OpenBoardPort(int port) {
    if (ports_.open(port)) {
        if (ports_.setParams(port)) {
            openedPort_ = port;
            return true;
        }
    }
    ports_.close(port);
    return false;
}

IOTmAPI::Wait IOTmAPI::waitForQueue(std::size_t count, int timeoutMs) {
    const std::int64_t start = clock_.nowMs();
    for (;;) {
        const int waiting = ports_.bytesWaiting(BoardPort);
        if (waiting < 0) return Wait::Failed;
        if (static_cast<std::size_t>(waiting) >= count) return Wait::Ready;
        const std::int64_t elapsed = clock_.nowMs() - start;
        if (elapsed > timeoutMs) return Wait::TimedOut;
        clock_.processEvents();
        ports_.waitForBytes(BoardPort, sliceFor(elapsed, timeoutMs));
    }
}

bool IOTmAPI::waitForHeaderByte(int timeoutMs) {
    const std::int64_t start = clock_.nowMs();
    for (;;) {
        const int c = ports_.getByte(BoardPort);
        if (c == kHeaderFirstByte) return true;
        const std::int64_t elapsed = clock_.nowMs() - start;
        if (elapsed > timeoutMs) return false;
        if (c >= 0 && c <= 0xFF) continue;  // dropped; look at the next one at once
        clock_.processEvents();
        ports_.waitForBytes(BoardPort, sliceFor(elapsed, timeoutMs));
    }
}

void IOTmAPI::pause(int ms) {
    const std::int64_t start = clock_.nowMs();
    for (;;) {
        clock_.processEvents();
        const std::int64_t elapsed = clock_.nowMs() - start;
        if (elapsed >= ms) return;
        clock_.sleepMs(static_cast<int>(std::min<std::int64_t>(ms - elapsed, kPollSliceMs)));
    }
}

bool IOTmAPI::closeBoardPort() {
    const bool ok = ports_.close(BoardPort);
    releaseOpenedPort();
    return ok;
}

void IOTmAPI::releaseOpenedPort() {
    if (openedPort_ >= 0 && ports_.isOpen(openedPort_)) ports_.close(openedPort_);
    openedPort_ = -1;
}

bool IOTmAPI::linkError(std::string_view message) {
    if (ports_.isOpen(BoardPort)) ports_.close(BoardPort);
    releaseOpenedPort();
    KnownPortCount = static_cast<int>(ports_.portList().size());
    ShowBoardDisconnected();
    boxes_.ok(std::string(message));
    return false;
}

void IOTmAPI::ShowBoardDisconnected() {
    BoardPort = -1;
    status_.setBoardLine(std::string(kLineBoardDisconnect), kRed);
    status_.setPagerMenuEnabled(false);
}

void IOTmAPI::showBoardConnected() {
    status_.setBoardLine(std::string(kLineBoardConnect), kBlack);
    status_.setPagerMenuEnabled(true);
}

bool IOTmAPI::UsbWriteBlocks(std::span<const std::uint8_t> table, int first, int last,
                             int blockSize, TransferView* view) {
    if (first < 0 || last < first || static_cast<std::size_t>(last) >= table.size() ||
        last > 0xFFFF || blockSize < 1 || blockSize > kMaxWriteBlock) {
        boxes_.ok(std::string(kMsgWriteError));
        return false;
    }
    try {
        if (!ports_.isOpen(BoardPort)) OpenBoardPort(BoardPort);
        if (!ports_.flush(BoardPort)) return linkError(kMsgWriteError);
        if (view != nullptr) {
            view->setProgressMax(last - 16);
            view->setProgressPosition(first);
            view->setProgressColour(BarColour::highlight());
            view->setOperationText(std::string(kLabelWriting));
        }
        clock_.processEvents();
        const ByteVector ack = writeAck();
        for (int cur = first; cur <= last;) {
            const int n = std::min(blockSize, last - cur + 1);
            const ByteVector frame = writeFrame(
                static_cast<std::uint16_t>(cur),
                table.subspan(static_cast<std::size_t>(cur), static_cast<std::size_t>(n)));
            if (!ports_.write(BoardPort, frame.data(), frame.size())) {
                return linkError(kMsgWriteError);
            }
            const Wait w = waitForQueue(kAckFrameSize, kAckTimeoutMs);
            if (w == Wait::Failed) return linkError(kMsgWriteError);
            ByteVector reply(kAckFrameSize);
            if (w == Wait::Ready && !ports_.read(BoardPort, reply.data(), reply.size())) {
                return linkError(kMsgWriteError);
            }
            if (w == Wait::TimedOut || reply != ack) {
                boxes_.ok(std::string(kMsgWriteError));
                closeBoardPort();
                return false;
            }
            cur += n;
            if (view != nullptr) view->setProgressPosition(cur);
        }
        if (!closeBoardPort()) return linkError(kMsgWriteError);
        return true;
    } catch (const std::exception&) {
        return linkError(kMsgWriteError);
    }
}

bool IOTmAPI::UsbReadBlocks(int first, int last, int blockSize, TransferView* view) {
    if (first < 0 || last < first || last > 0xFFFF || blockSize < 1 || blockSize > kMaxReadBlock) {
        boxes_.ok(std::string(kMsgReadError));
        return false;
    }
    try {
        ReadBuffer.assign(static_cast<std::size_t>(last) + 1, 0);
        clock_.processEvents();
        if (!ports_.isOpen(BoardPort)) OpenBoardPort(BoardPort);
        if (!ports_.flush(BoardPort)) return linkError(kMsgReadError);
        for (int cur = first; cur <= last;) {
            const int n = std::min(blockSize, last - cur + 1);
            const ByteVector request =
                readRequest(static_cast<std::uint16_t>(cur), static_cast<std::uint8_t>(n));
            if (!ports_.write(BoardPort, request.data(), request.size())) {
                return linkError(kMsgReadError);
            }
            pause(kReadPauseMs);
            const std::size_t length = static_cast<std::size_t>(n) + kFrameOverhead;
            const Wait w = waitForQueue(length, kReadTimeoutMs);
            if (w == Wait::Failed) return linkError(kMsgReadError);
            if (w == Wait::TimedOut) {
                boxes_.ok(std::string(kMsgReadTimeOut));
                closeBoardPort();
                return false;
            }
            ByteVector reply(length);
            if (!ports_.read(BoardPort, reply.data(), reply.size())) {
                return linkError(kMsgReadError);
            }
            // Only the sum is checked: the board's header and command are not.
            if (!frameChecksumOk(reply, static_cast<std::size_t>(n))) {
                boxes_.ok(std::string(kMsgReadError));
                closeBoardPort();
                return false;
            }
            std::copy_n(reply.begin() + 13, n, ReadBuffer.begin() + cur);
            cur += blockSize;
            if (first == 0 && view != nullptr) view->setProgressPosition(cur);
        }
        if (!closeBoardPort()) return linkError(kMsgReadError);
        return true;
    } catch (const std::exception&) {
        return linkError(kMsgReadError);
    }
}

void IOTmAPI::UsbInitBoard() {
    bool ok = false;
    try {
        clock_.processEvents();
        if (!ports_.isOpen(BoardPort)) OpenBoardPort(BoardPort);
        ports_.flush(BoardPort);
        const ByteVector frame = initFrame();
        ByteVector reply(kAckFrameSize);
        reply[0] = kHeaderFirstByte;
        ok = ports_.write(BoardPort, frame.data(), frame.size()) &&
             waitForHeaderByte(kSearchWaitMs) &&
             waitForQueue(kAckFrameSize - 1, kSearchWaitMs) == Wait::Ready &&
             ports_.read(BoardPort, reply.data() + 1, kAckFrameSize - 1) && reply == initAck();
    } catch (const std::exception&) {
        ok = false;
    }
    closeBoardPort();
    if (!ok) boxes_.ok(std::string(kMsgProgrammerInitialError));
}

bool IOTmAPI::identifyBoardPort() {
    if (!OpenBoardPort(BoardPort)) return false;
    if (!ports_.flush(BoardPort)) return false;
    const ByteVector query = identifyQuery();
    if (!ports_.write(BoardPort, query.data(), query.size())) return false;
    if (!waitForHeaderByte(kSearchWaitMs)) return false;
    if (waitForQueue(kIdentifyReplySize - 1, kSearchWaitMs) != Wait::Ready) return false;
    ByteVector reply(kIdentifyReplySize);
    reply[0] = kHeaderFirstByte;
    if (!ports_.read(BoardPort, reply.data() + 1, kIdentifyReplySize - 1)) return false;
    return isIdentifyReply(reply);
}

bool IOTmAPI::detect(std::optional<int> only) {
    if (StartupDetect) timer_.setEnabled(false);
    clock_.processEvents();
    const std::vector<SerialPortEntry> list = ports_.portList();
    std::vector<int> candidates;
    if (only) {
        candidates.push_back(*only);
    } else {
        for (const auto& e : list) candidates.push_back(e.number);
    }
    for (const int port : candidates) {
        BoardPort = port;
        if (identifySafely()) {
            UsbInitBoard();
            closeBoardPort();
            KnownPortCount = static_cast<int>(list.size());
            if (StartupDetect) timer_.setEnabled(true);
            return true;
        }
        closeBoardPort();
    }
    if (StartupDetect) {
        boxes_.ok(std::string(kMsgBoardNotResponding), MessageIcon::Exclamation);
    }
    BoardPort = -1;
    if (StartupDetect) timer_.setEnabled(true);
    return false;
}

bool IOTmAPI::identifySafely() {
    // A fault inside one try only ends the try on that port.
    try {
        return identifyBoardPort();
    } catch (const std::exception&) {
        return false;
    }
}

bool IOTmAPI::UsbDetect() {
    return detect(std::nullopt);
}

bool IOTmAPI::UsbDetectPort(int port) {
    return detect(port);
}

bool IOTmAPI::DetectBoard() {
    return UsbDetect();
}

bool IOTmAPI::UsbIdentify(int port) {
    const int saved = BoardPort;
    BoardPort = port;
    const bool answered = identifySafely();
    closeBoardPort();
    BoardPort = saved;
    return answered;
}

void IOTmAPI::timer1Tick() {
    timer_.setEnabled(false);
    const std::vector<SerialPortEntry> list = ports_.portList();
    const int listed = static_cast<int>(list.size());
    bool present = false;
    if (BoardPort < 0 && KnownPortCount < listed) {
        present = DetectBoard();
    } else {
        present = std::any_of(list.begin(), list.end(),
                              [this](const SerialPortEntry& e) { return e.number == BoardPort; });
    }
    if (present) {
        showBoardConnected();
    } else {
        ShowBoardDisconnected();
    }
    KnownPortCount = listed;
    timer_.setEnabled(true);
}

}  // namespace tevra
