// Whatever a serial port answers to the board search, a whole-table read, write or verify.
// Input: one byte picks the operation; then one record per frame the PC writes: a length
// byte and that many reply bytes, 0xFE for silence, 0xFF for a board's right answer.
#include <algorithm>

#include "board/iotm_api.h"
#include "board/testing/board_model.h"
#include "board/testing/fake_clock.h"
#include "board/testing/recording_message_boxes.h"
#include "board/testing/recording_views.h"
#include "board/testing/scripted_serial_ports.h"
#include "board/usb_link.h"
#include "fuzz_harness.h"
#include "table/factory.h"

namespace tevra::fuzz {

namespace {

// The number the scripted port is added under; read, write and verify are pointed at it directly.
constexpr int kPort = 1;
// Record lengths with a meaning of their own: 0xFE sends nothing back, 0xFF lets the board model
// answer.
constexpr std::uint8_t kSilence = 0xFE;
constexpr std::uint8_t kBoardAnswer = 0xFF;

// Members are built in declaration order, and each needs those above it: ports needs the clock,
// api needs ports, clock, boxes, status and timer, and usb needs api.
struct Rig {
    FakeClock clock;
    ScriptedSerialPorts ports{clock};
    RecordingMessageBoxes boxes;
    RecordingBoardStatusView status;
    RecordingPresenceTimer timer;
    RecordingTransferView view;
    IOTmAPI api{ports, clock, boxes, status, timer};
    UsbLink usb{api};
    BoardModel board;
};

}  // namespace

int boardReply(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    Rig rig;
    ScriptedPeer& peer = rig.ports.addPort(kPort);
    // Byte 0 chose the operation, so records start at 1.
    std::size_t pos = 1;
    // Each frame the PC writes uses one record; once the input runs out, further frames get no
    // answer.
    peer.onWrite = [&](const ByteVector& written) {
        if (pos >= size) return;
        const std::uint8_t n = data[pos++];
        if (n == kSilence) return;
        if (n == kBoardAnswer) {
            for (const auto& step : rig.board.feed(written)) {
                if (!step.reply.empty()) peer.send(step.reply);
            }
            return;
        }
        // The length is cut to what is left: length 10 with 4 bytes remaining sends those 4.
        const std::size_t take = std::min<std::size_t>(n, size - pos);
        peer.send(ByteVector(data + pos, data + pos + take));
        pos += take;
    };

    const PagerTable original = factoryImage();
    BoardLink& link = rig.usb;
    // 0 searches for the board, 1 reads the table, 2 writes it, 3 verifies it.
    switch (data[0] % 4) {
        case 0:
            link.DetectBoard();
            break;
        case 1: {
            // The port is given as already found, so the transfer starts without a search.
            rig.api.BoardPort = kPort;
            rig.api.KnownPortCount = 1;
            PagerTable table = original;
            int reloads = 0;
            link.readAll(
                0, TableBound, table, [&] { ++reloads; }, rig.view);
            link.transferFinished();
            if (link.transferFailed()) {
                require(reloads == 0, "a failed read runs no reload");
                require(table == original, "a failed read leaves the table as it was");
            } else {
                require(reloads == 1, "a read runs one reload");
            }
            break;
        }
        case 2:
            rig.api.BoardPort = kPort;
            rig.api.KnownPortCount = 1;
            link.writeAll(original, 0, TableBound, rig.view);
            link.afterWrite();
            link.transferFinished();
            break;
        default:
            rig.api.BoardPort = kPort;
            rig.api.KnownPortCount = 1;
            link.verify(original, 0, TableBound, rig.view);
            link.transferFinished();
            break;
    }
    // Whatever the operation and however the replies went, it must leave the port closed.
    require(!peer.isOpen, "the port is closed once the work is done");
    return 0;
}

}  // namespace tevra::fuzz

// Defines the libFuzzer entry point only where TEVRA_FUZZ_ENTRY is defined; elsewhere it expands
// to nothing.
TEVRA_FUZZ_TARGET(boardReply)
