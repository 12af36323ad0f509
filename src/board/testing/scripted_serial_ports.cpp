/*
 * Simulates serial ports for tests. Each port number owns a ScriptedPeer, and every incoming byte
 * carries an arrival time on the shared FakeClock, so reads see only bytes whose time has come. A
 * write goes to the peer, which answers through onWrite, else a BoardModel, else a queue of canned
 * replies. Data operations first pass usable(), so a closed or unplugged port, or an operation
 * told to fail, gives a failure value. waitForBytes advances the fake clock instead of sleeping.
 */
#include "board/testing/scripted_serial_ports.h"

#include <algorithm>
#include <stdexcept>

namespace tevra {

void ScriptedPeer::send(const ByteVector& bytes, int delayMs) {
    const std::int64_t at = clock_.nowMs() + delayMs;
    for (const std::uint8_t b : bytes) incoming_.push_back({at, b});
    // The stable sort keeps bytes with equal times in the order sent, so one send stays contiguous
    // while a later, shorter-delayed send can overtake it: at time 0, sending A with delay 10 and
    // then B with delay 0 delivers B first.
    std::stable_sort(incoming_.begin(), incoming_.end(),
                     [](const Timed& x, const Timed& y) { return x.at < y.at; });
}

void ScriptedPeer::queueReply(const ByteVector& bytes, int delayMs) {
    replies_.push_back({bytes, delayMs});
}

void ScriptedPeer::answerAs(BoardModel& board, int delayMs) {
    board_ = &board;
    boardDelayMs_ = delayMs;
}

void ScriptedPeer::failOn(SerialOp op, int nth) {
    countdown_[op] = nth;
}

void ScriptedPeer::failAlways(SerialOp op, bool fail) {
    always_[op] = fail;
}

// A countdown drops by one on each call that reaches it and fails only when it hits zero; with nth
// 2, the first call goes 2→1 and passes, the second goes 1→0 and fails, and later calls pass.
// failAlways takes precedence over any countdown.
bool ScriptedPeer::shouldFail(SerialOp op) {
    if (always_[op]) return true;
    const auto it = countdown_.find(op);
    if (it == countdown_.end() || it->second <= 0) return false;
    return --it->second == 0;
}

void ScriptedPeer::wrote(const ByteVector& bytes) {
    written.push_back(bytes);
    if (onWrite) {
        onWrite(bytes);
    } else if (board_ != nullptr) {
        // The model may yield several steps for one write; each non-empty reply is scheduled
        // boardDelayMs_ ahead.
        for (const auto& step : board_->feed(bytes)) {
            if (!step.reply.empty()) send(step.reply, boardDelayMs_);
        }
    } else if (!replies_.empty()) {
        const Reply r = replies_.front();
        replies_.pop_front();
        send(r.bytes, r.delayMs);
    }
}

// The incoming deque is kept sorted by time, so the arrived bytes are exactly its front, which
// takeByte and take rely on.
int ScriptedPeer::arrived() const {
    const std::int64_t now = clock_.nowMs();
    return static_cast<int>(std::count_if(incoming_.begin(), incoming_.end(),
                                          [now](const Timed& t) { return t.at <= now; }));
}

// Only bytes already arrived are dropped; bytes still on their way survive a flush.
void ScriptedPeer::dropArrived() {
    const std::int64_t now = clock_.nowMs();
    while (!incoming_.empty() && incoming_.front().at <= now) incoming_.pop_front();
}

int ScriptedPeer::takeByte() {
    if (arrived() == 0) return -1;
    const std::uint8_t b = incoming_.front().byte;
    incoming_.pop_front();
    return b;
}

bool ScriptedPeer::take(std::uint8_t* data, std::size_t size) {
    // All or nothing: if fewer than size bytes have arrived, nothing is consumed and false is
    // returned.
    if (static_cast<std::size_t>(arrived()) < size) return false;
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = incoming_.front().byte;
        incoming_.pop_front();
    }
    return true;
}

std::int64_t ScriptedPeer::nextArrival() const {
    const std::int64_t now = clock_.nowMs();
    for (const auto& t : incoming_) {
        // The deque is sorted, so the first future entry is the earliest arrival.
        if (t.at > now) return t.at;
    }
    return -1;
}

ScriptedPeer& ScriptedSerialPorts::addPort(int number, const std::string& device) {
    const std::string name = device.empty() ? "/dev/ttySIM" + std::to_string(number) : device;
    listed_.push_back({number, name});
    devices_[number] = name;
    // Assigning through operator[] replaces any peer already registered under this number.
    auto& p = peers_[number];
    p = std::make_unique<ScriptedPeer>(clock_);
    return *p;
}

ScriptedPeer& ScriptedSerialPorts::peer(int number) {
    ScriptedPeer* p = find(number);
    // Unknown numbers throw instead of returning null, for test setup.
    if (p == nullptr) throw std::out_of_range("no scripted port " + std::to_string(number));
    return *p;
}

void ScriptedSerialPorts::unplug(int number) {
    std::erase_if(listed_, [number](const SerialPortEntry& e) { return e.number == number; });
    // The peer keeps its isOpen flag, so the program may still close it later.
    if (ScriptedPeer* p = find(number)) p->present = false;
}

void ScriptedSerialPorts::replug(int number) {
    ScriptedPeer& p = peer(number);
    // Replugging a present port does nothing; otherwise bytes that had already arrived are
    // discarded, while later ones still come.
    if (p.present) return;
    p.present = true;
    p.dropArrived();
    listed_.push_back({number, devices_[number]});
}

ScriptedPeer* ScriptedSerialPorts::find(int port) {
    const auto it = peers_.find(port);
    return it == peers_.end() ? nullptr : it->second.get();
}

ScriptedPeer* ScriptedSerialPorts::usable(int port, SerialOp op) {
    ScriptedPeer* p = find(port);
    if (p == nullptr || !p->isOpen) return nullptr;
    // shouldFail runs before the present check, so a countdown is used up even on an unplugged
    // port.
    if (p->shouldFail(op) || !p->present) return nullptr;
    return p;
}

std::vector<SerialPortEntry> ScriptedSerialPorts::portList() {
    ++listings;
    return listed_;
}

bool ScriptedSerialPorts::open(int port) {
    ScriptedPeer* p = find(port);
    // The reason is kept for openError. The checks run in order and the first match wins, so an
    // injected Open failure is counted only when the port exists, is present, is not refused and
    // is not already open.
    auto refuse = [&](std::string why) {
        openErrors_[port] = std::move(why);
        return false;
    };
    if (p == nullptr || !p->present) return refuse("cannot open: No such file or directory");
    if (!p->openRefusal.empty()) return refuse(p->openRefusal);
    if (p->isOpen) return refuse("cannot open: it is already open in this program");
    if (p->shouldFail(SerialOp::Open)) return refuse("cannot open: Input/output error");
    // A successful open clears any reason left from an earlier refusal.
    openErrors_.erase(port);
    p->isOpen = true;
    ++p->opens;
    return true;
}

std::string ScriptedSerialPorts::deviceName(int port) const {
    const auto it = devices_.find(port);
    return it == devices_.end() ? std::string() : it->second;
}

int ScriptedSerialPorts::numberOf(const std::string& device) {
    for (const auto& [number, name] : devices_) {
        if (name == device) return number;
    }
    // A new device gets one past the highest known number, or 1 when none is known: with numbers 1
    // and 3 taken it gets 4. It has no peer, so open refuses it.
    const int number = devices_.empty() ? 1 : devices_.rbegin()->first + 1;
    devices_[number] = device;
    return number;
}

std::string ScriptedSerialPorts::openError(int port) const {
    const auto it = openErrors_.find(port);
    return it == openErrors_.end() ? std::string() : it->second;
}

bool ScriptedSerialPorts::setParams(int port) {
    return usable(port, SerialOp::SetParams) != nullptr;
}

bool ScriptedSerialPorts::flush(int port) {
    ScriptedPeer* p = usable(port, SerialOp::Flush);
    if (p == nullptr) return false;
    p->dropArrived();
    return true;
}

bool ScriptedSerialPorts::write(int port, const std::uint8_t* data, std::size_t size) {
    ScriptedPeer* p = usable(port, SerialOp::Write);
    if (p == nullptr) return false;
    p->wrote(ByteVector(data, data + size));
    return true;
}

int ScriptedSerialPorts::bytesWaiting(int port) {
    ScriptedPeer* p = usable(port, SerialOp::BytesWaiting);
    // -1 marks a failure, distinct from 0 bytes waiting.
    return p == nullptr ? -1 : p->arrived();
}

bool ScriptedSerialPorts::read(int port, std::uint8_t* data, std::size_t size) {
    ScriptedPeer* p = usable(port, SerialOp::Read);
    return p != nullptr && p->take(data, size);
}

int ScriptedSerialPorts::getByte(int port) {
    ScriptedPeer* p = usable(port, SerialOp::GetByte);
    return p == nullptr ? -1 : p->takeByte();
}

bool ScriptedSerialPorts::isOpen(int port) {
    ScriptedPeer* p = find(port);
    if (p == nullptr || p->shouldFail(SerialOp::IsOpen)) return false;
    // Presence is not checked here, so an unplugged port that was left open still reports open.
    return p->isOpen;
}

bool ScriptedSerialPorts::close(int port) {
    ScriptedPeer* p = find(port);
    if (p == nullptr || !p->isOpen) return false;
    // A port that fails to close stays closed all the same, like a handle the system dropped.
    p->isOpen = false;
    ++p->closes;
    // Reports failure for an unplugged port as well, though the close is still counted.
    return !p->shouldFail(SerialOp::Close) && p->present;
}

void ScriptedSerialPorts::waitForBytes(int port, int ms) {
    // A non-positive wait lets no time pass.
    if (ms <= 0) return;
    std::int64_t until = clock_.nowMs() + ms;
    if (ScriptedPeer* p = find(port); p != nullptr && p->isOpen && p->present) {
        const std::int64_t next = p->nextArrival();
        // The clock stops at whichever comes first, the deadline or the next arrival: at now 100
        // with ms 50 and a byte due at 120, it advances 20. A closed or absent port always waits
        // the full time.
        if (next >= 0) until = std::min(until, next);
    }
    clock_.advance(until - clock_.nowMs());
}

}  // namespace tevra
