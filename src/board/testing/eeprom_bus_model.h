#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tevra {

// Faults the EEPROM on the parallel-port board can be told to show. Addresses are EEPROM
// addresses (0..2047); -1 and 0 switch a fault off.
struct EepromFaults {
    // No board on the port: the status input floats and reads as "data line low".
    bool absent = false;
    // Acknowledges nothing at all.
    bool neverAck = false;
    // Every control byte that selects a write (the ACK polling's) is refused this many times
    // minus one in a row, so the ACK polling of each transfer succeeds at this try.
    int controlAckAtTry = 0;
    // The next data byte written to this address gets no acknowledge (and is not taken);
    // the fault then switches itself off.
    int dropDataAckAt = -1;
    // Reading this address returns it with bit `flipBit` inverted.
    int flipReadBitAt = -1;
    int flipBit = 0;
};

// A 24C16 serial EEPROM on the programming board's I2C bus, driven through the board's
// inverting line drivers from the parallel port's data register, and answering on status
// bit 3. Pure state: no I/O and no time. The clock moves before the data line when one
// register write changes both.
class EepromBusModel {
  public:
    static constexpr std::size_t kSize = 2048;
    static constexpr int kPageSize = 16;
    using Memory = std::array<std::uint8_t, kSize>;

    // What went over the bus, in order, as the EEPROM saw it.
    struct Event {
        enum class Kind {
            Start,          // START on a free bus (first, or after a STOP)
            RepeatedStart,  // START with no STOP since the previous START
            Stop,
            ByteIn,   // a byte from the PC; `ack` tells whether the EEPROM acknowledged it
            ByteOut,  // a byte to the PC; `ack` tells whether the PC acknowledged it
        };
        Kind kind;
        std::uint8_t value = 0;
        bool ack = false;
        bool operator==(const Event&) const = default;
    };

    EepromBusModel() { memory_.fill(0xFF); }

    Memory& memory() { return memory_; }
    const Memory& memory() const { return memory_; }
    EepromFaults faults;
    // Control bytes refused after a page has been stored: the length of the write cycle in
    // ACK polling tries.
    int writeCyclePolls = 0;
    // Called with the first address and length of every page stored.
    std::function<void(int, int)> onStore;
    // Called after each byte the EEPROM has sent.
    std::function<void()> onByteSent;
    bool recordEvents = true;

    // The parallel port's registers as the board wires them.
    void writeData(std::uint8_t value);
    std::uint8_t readData() const { return data_; }
    std::uint8_t readStatus() const;

    const std::vector<Event>& events() const { return events_; }
    void clearEvents() { events_.clear(); }
    int pagesStored() const { return pagesStored_; }
    // Data bytes taken into the page buffer, and bytes sent, so far.
    int bytesTaken() const { return bytesTaken_; }
    int bytesSent() const { return bytesSent_; }
    // Control bytes refused because a write cycle was running.
    int busyRefusals() const { return busyRefusals_; }
    // The data line as the bus carries it (true: high).
    bool sdaLine() const { return sdaMaster_ && sdaSlave_; }
    bool sclLine() const { return scl_; }

  private:
    enum class Phase { Idle, Receive, AckOut, Transmit, AckIn };
    enum class Expect { Control, Word, Data };

    void clockRise();
    void clockFall();
    void start();
    void stop();
    bool byteReceived(std::uint8_t value);
    bool controlByte(std::uint8_t value);
    void loadNextByte();
    void driveBit();
    void record(Event::Kind kind, std::uint8_t value = 0, bool ack = false);

    Memory memory_{};
    std::uint8_t data_ = 0xFC;
    bool scl_ = true;
    bool sdaMaster_ = true;
    bool sdaSlave_ = true;
    Phase phase_ = Phase::Idle;
    Expect expect_ = Expect::Control;
    bool acking_ = false;
    bool reading_ = false;  // the acknowledged control byte asked for a read
    bool masterAck_ = false;
    bool startSinceStop_ = false;
    int bits_ = 0;
    std::uint8_t shift_ = 0;
    std::uint8_t out_ = 0;
    int block_ = 0;
    int pointer_ = 0;  // 11-bit address counter
    int pageBase_ = 0;
    std::array<int, kPageSize> pending_{};  // -1: no byte latched at that page offset
    bool anyPending_ = false;
    int busyPolls_ = 0;
    int refusedStreak_ = 0;
    int pagesStored_ = 0;
    int busyRefusals_ = 0;
    int bytesTaken_ = 0;
    int bytesSent_ = 0;
    std::vector<Event> events_;
};

}  // namespace tevra
