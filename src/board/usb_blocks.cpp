/*
 * Runs the USB board's block transfers and its init exchange on the port in BoardPort, through
 * UsbPort. A transfer checks its arguments, opens the port if needed and flushes it; then, for
 * each block, it writes a frame, waits for a fixed-length reply and reads it, and finally closes
 * the port. Link failures (flush, write, wait, read, an exception or the final close) go through
 * linkError, which also marks the board disconnected. A timeout or a bad reply shows the message
 * and closes the port, and nothing more.
 */
#include "board/usb_blocks.h"

#include <algorithm>
#include <exception>
#include <string>

#include "board/board_frame.h"
#include "board/board_line.h"
#include "board/board_messages.h"

namespace tevra {

bool UsbBlocks::closeBoardPort() {
    return port_.close(state_.BoardPort);
}

bool UsbBlocks::linkError(std::string_view message) {
    SerialPorts& ports = port_.ports();
    // Closes the board port if still open, releases it in UsbPort, records the port count seen now
    // and shows the board as gone; it always returns false so callers can return it directly.
    if (ports.isOpen(state_.BoardPort)) ports.close(state_.BoardPort);
    port_.releaseOpened();
    state_.KnownPortCount = static_cast<int>(ports.portList().size());
    showBoardDisconnected(state_, status_);
    boxes_.ok(std::string(message));
    return false;
}

bool UsbBlocks::UsbWriteBlocks(std::span<const std::uint8_t> table, int first, int last,
                               int blockSize, TransferView* view) {
    // last must index the table and fit a 16-bit address, and blockSize must lie in
    // 1..kMaxWriteBlock; a rejection shows the message without touching the port.
    if (first < 0 || last < first || static_cast<std::size_t>(last) >= table.size() ||
        last > 0xFFFF || blockSize < 1 || blockSize > kMaxWriteBlock) {
        boxes_.ok(std::string(kMsgWriteError));
        return false;
    }
    SerialPorts& ports = port_.ports();
    try {
        if (!ports.isOpen(state_.BoardPort)) port_.open(state_.BoardPort);
        if (!ports.flush(state_.BoardPort)) return linkError(kMsgWriteError);
        if (view != nullptr) {
            // Positions run up to last+1 while the maximum is last-16, so the bar ends full: for
            // 0..255 the max is 239 and the last position is 256.
            view->setProgressMax(last - 16);
            view->setProgressPosition(first);
            view->setProgressColour(BarColour::highlight());
            view->setOperationText(std::string(kLabelWriting));
        }
        port_.clock().processEvents();
        const ByteVector ack = writeAck();
        for (int cur = first; cur <= last;) {
            // The final block may be shorter: 0..299 in blocks of 128 goes out as 128, 128 and 44
            // bytes.
            const int n = std::min(blockSize, last - cur + 1);
            const ByteVector frame = writeFrame(
                static_cast<std::uint16_t>(cur),
                table.subspan(static_cast<std::size_t>(cur), static_cast<std::size_t>(n)));
            if (!ports.write(state_.BoardPort, frame.data(), frame.size())) {
                return linkError(kMsgWriteError);
            }
            const UsbPort::Wait w =
                port_.waitForQueue(state_.BoardPort, kAckFrameSize, timings_.ackTimeoutMs);
            if (w == UsbPort::Wait::Failed) return linkError(kMsgWriteError);
            ByteVector reply(kAckFrameSize);
            if (w == UsbPort::Wait::Ready &&
                !ports.read(state_.BoardPort, reply.data(), reply.size())) {
                return linkError(kMsgWriteError);
            }
            // Any acknowledge other than the expected frame stops the transfer at this block.
            if (w == UsbPort::Wait::TimedOut || reply != ack) {
                boxes_.ok(std::string(kMsgWriteError));
                closeBoardPort();
                return false;
            }
            cur += n;
            if (view != nullptr) view->setProgressPosition(cur);
        }
        // A failed final close counts as a link error even when every block was acknowledged.
        if (!closeBoardPort()) return linkError(kMsgWriteError);
        return true;
    } catch (const std::exception&) {
        return linkError(kMsgWriteError);
    }
}

bool UsbBlocks::UsbReadBlocks(int first, int last, int blockSize, TransferView* view) {
    if (first < 0 || last < first || last > 0xFFFF || blockSize < 1 || blockSize > kMaxReadBlock) {
        boxes_.ok(std::string(kMsgReadError));
        return false;
    }
    SerialPorts& ports = port_.ports();
    try {
        // Sized last+1 and zero-filled, so ReadBuffer[a] is pager byte a and the bytes below first
        // stay 0.
        state_.ReadBuffer.assign(static_cast<std::size_t>(last) + 1, 0);
        port_.clock().processEvents();
        if (!ports.isOpen(state_.BoardPort)) port_.open(state_.BoardPort);
        if (!ports.flush(state_.BoardPort)) return linkError(kMsgReadError);
        for (int cur = first; cur <= last;) {
            const int n = std::min(blockSize, last - cur + 1);
            const ByteVector request =
                readRequest(static_cast<std::uint16_t>(cur), static_cast<std::uint8_t>(n));
            if (!ports.write(state_.BoardPort, request.data(), request.size())) {
                return linkError(kMsgReadError);
            }
            port_.pause(timings_.readPauseMs);
            // A reply carries the n data bytes plus the fixed frame overhead.
            const std::size_t length = static_cast<std::size_t>(n) + kFrameOverhead;
            const UsbPort::Wait w =
                port_.waitForQueue(state_.BoardPort, length, timings_.readTimeoutMs);
            if (w == UsbPort::Wait::Failed) return linkError(kMsgReadError);
            if (w == UsbPort::Wait::TimedOut) {
                boxes_.ok(std::string(kMsgReadTimeOut));
                closeBoardPort();
                return false;
            }
            ByteVector reply(length);
            if (!ports.read(state_.BoardPort, reply.data(), reply.size())) {
                return linkError(kMsgReadError);
            }
            // Only the sum is checked: the board's header and command are not.
            if (!frameChecksumOk(reply, static_cast<std::size_t>(n))) {
                boxes_.ok(std::string(kMsgReadError));
                closeBoardPort();
                return false;
            }
            // The data starts at offset 13 of the reply and lands at the same index it has on the
            // pager.
            std::copy_n(reply.begin() + 13, n, state_.ReadBuffer.begin() + cur);
            // Steps by blockSize rather than n, so after the last block cur passes last; for
            // 0..299 the positions shown are 128, 256 and 384. Progress is shown only for reads
            // that start at 0.
            cur += blockSize;
            if (first == 0 && view != nullptr) view->setProgressPosition(cur);
        }
        if (!closeBoardPort()) return linkError(kMsgReadError);
        return true;
    } catch (const std::exception&) {
        return linkError(kMsgReadError);
    }
}

void UsbBlocks::UsbInitBoard() {
    SerialPorts& ports = port_.ports();
    bool ok = false;
    try {
        port_.clock().processEvents();
        // Followed live: a presence check may forget the board meanwhile.
        const int& board = state_.BoardPort;
        if (!ports.isOpen(board)) port_.open(board);
        // Unlike the transfers, a failed flush here does not abort.
        ports.flush(board);
        const ByteVector frame = initFrame();
        ByteVector reply(kAckFrameSize);
        // The first byte is preset to the header byte and only the remaining kAckFrameSize-1 bytes
        // are read, so the comparison with initAck covers the whole frame.
        reply[0] = kHeaderFirstByte;
        // Short-circuits: the first failing step skips the rest and leaves ok false.
        ok = ports.write(board, frame.data(), frame.size()) &&
             port_.waitForHeaderByte(board, timings_.initWaitMs) &&
             port_.waitForQueue(board, kAckFrameSize - 1, timings_.initWaitMs) ==
                 UsbPort::Wait::Ready &&
             ports.read(board, reply.data() + 1, kAckFrameSize - 1) && reply == initAck();
    } catch (const std::exception&) {
        ok = false;
    }
    // The port is closed whether or not the exchange worked; a failure shows only the message,
    // without linkError, so the board is not marked disconnected.
    closeBoardPort();
    if (!ok) boxes_.ok(std::string(kMsgProgrammerInitialError));
}

}  // namespace tevra
