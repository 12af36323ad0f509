#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string>

#include "board/port_kind.h"
#include "board/testing/board_model.h"
#include "board/testing/eeprom_bus_model.h"
#include "board/testing/fake_clock.h"
#include "board/testing/model_parallel_port.h"
#include "board/testing/scripted_serial_ports.h"
#include "ui/programmer.h"

namespace tevra::test {

// A pager on a programming board behind one kind of link, as the transfer window tests see
// it: tests that take a LinkRig run against every link that has one.
class LinkRig {
  public:
    virtual ~LinkRig() = default;

    // A programmer of the rig's kind, attached to the rig's board.
    virtual std::unique_ptr<Programmer> makeProgrammer(FakeClock& clock, MessageBoxes& boxes) = 0;
    // The pager's memory; table byte a is memory()[a].
    virtual std::span<std::uint8_t> memory() = 0;
    // Write and read operations the board has seen (frames, pages...); only compared with 0.
    virtual int writes() const = 0;
    virtual int reads() const = 0;
    // The next whole-table write fails part-way with "Write error!", leaving the board known.
    virtual void failNextWritePartWay() = 0;
    // The next whole-table read fails part-way with "Read error!", leaving the board known.
    virtual void failNextReadPartWay() = 0;
};

struct LinkCase {
    const char* name;
    std::function<std::unique_ptr<LinkRig>(FakeClock&)> make;
};

// The USB board on serial port 1 of a scripted port list.
class UsbLinkRig : public LinkRig {
  public:
    explicit UsbLinkRig(FakeClock& clock) : ports(clock) { ports.addPort(1).answerAs(board); }

    std::unique_ptr<Programmer> makeProgrammer(FakeClock& clock, MessageBoxes& boxes) override {
        return std::make_unique<Programmer>(PortKind::Usb, ports, clock, boxes);
    }
    std::span<std::uint8_t> memory() override { return board.eeprom(); }
    int writes() const override { return board.framesOf("3S"); }
    int reads() const override { return board.framesOf("3R"); }
    void failNextWritePartWay() override {
        board.faults.wrongWriteAckAt = board.framesOf("3S") + 3;
    }
    void failNextReadPartWay() override {
        board.faults.badReadChecksumAt = board.framesOf("3R") + 2;
    }

    ScriptedSerialPorts ports;
    BoardModel board;
};

// The parallel-port board on the second parallel port; the first has no board on it. The
// EEPROM takes two polls to store each page.
class LptLinkRig : public LinkRig {
  public:
    explicit LptLinkRig(FakeClock& clock) : serial(clock) {
        noBoard.faults.absent = true;
        parallel.addDevice("/dev/parport0", noBoard);
        parallel.addDevice("/dev/parport1", eeprom);
        eeprom.writeCyclePolls = 2;
    }

    std::unique_ptr<Programmer> makeProgrammer(FakeClock& clock, MessageBoxes& boxes) override {
        return std::make_unique<Programmer>(PortKind::Lpt, serial, parallel, bitTimer, clock,
                                            boxes);
    }
    std::span<std::uint8_t> memory() override { return eeprom.memory(); }
    int writes() const override { return eeprom.bytesTaken(); }
    int reads() const override { return eeprom.bytesSent(); }
    void failNextWritePartWay() override { eeprom.faults.dropDataAckAt = 300; }
    // The port gives out in the middle of the next read.
    void failNextReadPartWay() override {
        const int failAt = eeprom.bytesSent() + 100;
        eeprom.onByteSent = [this, failAt] {
            if (eeprom.bytesSent() != failAt) return;
            parallel.failAfterAccesses = 0;
            eeprom.onByteSent = nullptr;
        };
    }

    ScriptedSerialPorts serial;
    ModelParallelPort parallel;
    CountingBitTimer bitTimer;
    EepromBusModel noBoard;
    EepromBusModel eeprom;
};

// gtest shows the case by its name instead of its bytes.
inline void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

inline std::string linkCaseName(const ::testing::TestParamInfo<LinkCase>& info) {
    return info.param.name;
}

}  // namespace tevra::test
