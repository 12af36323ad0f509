#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board/board_frame.h"
#include "board/serial_ports.h"
#include "board/testing/board_model.h"
#include "board/testing/fake_clock.h"

namespace tevra {

// The nine serial operations, for failure injection.
enum class SerialOp { Open, SetParams, Flush, Write, BytesWaiting, Read, GetByte, IsOpen, Close };

// The device on the far end of one scripted port.
class ScriptedPeer {
  public:
    explicit ScriptedPeer(FakeClock& clock) : clock_(clock) {}

    // Every write the PC made, one entry per call.
    std::vector<ByteVector> written;
    int opens = 0;
    int closes = 0;
    bool isOpen = false;
    bool present = true;  // false once unplugged
    // When set, every open fails with this reason, as a port the user may not open does.
    std::string openRefusal;

    // Bytes that arrive `delayMs` from now.
    void send(const ByteVector& bytes, int delayMs = 0);
    // Replies given, one per write, in order, each `delayMs` after the write; a write with
    // none left gets no answer.
    void queueReply(const ByteVector& bytes, int delayMs = 0);
    // Answers every write like a board; replies come `delayMs` after the frame.
    void answerAs(BoardModel& board, int delayMs = 0);
    // Free rule run on every write (overrides queued replies and answerAs).
    std::function<void(const ByteVector& written)> onWrite;

    // The nth call of `op` from now on fails (1: the next one), once.
    void failOn(SerialOp op, int nth = 1);
    void failAlways(SerialOp op, bool fail = true);

    // Bytes that have arrived and not been read.
    int arrived() const;
    void dropArrived();

    // For ScriptedSerialPorts.
    bool shouldFail(SerialOp op);
    void wrote(const ByteVector& bytes);
    int takeByte();
    bool take(std::uint8_t* data, std::size_t size);
    // Time of the next byte still on its way, or -1.
    std::int64_t nextArrival() const;

  private:
    struct Timed {
        std::int64_t at;
        std::uint8_t byte;
    };
    struct Reply {
        ByteVector bytes;
        int delayMs;
    };
    FakeClock& clock_;
    std::deque<Timed> incoming_;
    std::deque<Reply> replies_;
    BoardModel* board_ = nullptr;
    int boardDelayMs_ = 0;
    std::map<SerialOp, int> countdown_;
    std::map<SerialOp, bool> always_;
};

// Serial ports whose peers are scripted and whose time is a FakeClock.
class ScriptedSerialPorts : public SerialPorts {
  public:
    explicit ScriptedSerialPorts(FakeClock& clock) : clock_(clock) {}

    // A port at the end of the list; the device name defaults to "/dev/ttySIM<number>".
    ScriptedPeer& addPort(int number, const std::string& device = {});
    ScriptedPeer& peer(int number);
    // Takes the port off the list; while it stays open, every operation on it fails.
    void unplug(int number);
    // Lists the port again, at the end of the list, with nothing waiting.
    void replug(int number);
    // Calls of portList() so far.
    int listings = 0;

    std::vector<SerialPortEntry> portList() override;
    bool open(int port) override;
    std::string openError(int port) const override;
    std::string deviceName(int port) const override;
    // A device not on the list is given the next free number, with no peer behind it.
    int numberOf(const std::string& device) override;
    bool setParams(int port) override;
    bool flush(int port) override;
    bool write(int port, const std::uint8_t* data, std::size_t size) override;
    int bytesWaiting(int port) override;
    bool read(int port, std::uint8_t* data, std::size_t size) override;
    int getByte(int port) override;
    bool isOpen(int port) override;
    bool close(int port) override;
    void waitForBytes(int port, int ms) override;

  private:
    ScriptedPeer* find(int port);
    // The peer of an open, present port, unless the op is told to fail.
    ScriptedPeer* usable(int port, SerialOp op);

    FakeClock& clock_;
    std::vector<SerialPortEntry> listed_;
    std::map<int, std::string> devices_;
    std::map<int, std::unique_ptr<ScriptedPeer>> peers_;
    std::map<int, std::string> openErrors_;
};

}  // namespace tevra
