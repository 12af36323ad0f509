/*
 * Wraps another SerialPorts and reports its traffic to a FrameTrace: writes as sent frames, reads
 * as received ones, and opens and closes as notes. Bytes taken by getByte are held per port in
 * taken_ and prepended to the next read's bytes; a flush, write or close first emits them as their
 * own received entry.
 */
#include "board/tracing_serial_ports.h"

namespace tevra {

std::string TracingSerialPorts::name(int port) const {
    const std::string device = inner_.deviceName(port);
    // Falls back to "port N" when the inner ports know no device name.
    return device.empty() ? "port " + std::to_string(port) : device;
}

void TracingSerialPorts::showTaken(int port) {
    const auto it = taken_.find(port);
    if (it == taken_.end()) return;
    if (!it->second.empty()) trace_.received(name(port), it->second);
    taken_.erase(it);
}

std::vector<SerialPortEntry> TracingSerialPorts::portList() {
    return inner_.portList();
}

bool TracingSerialPorts::open(int port) {
    const bool opened = inner_.open(port);
    trace_.note(name(port), opened ? "open" : inner_.openError(port));
    return opened;
}

bool TracingSerialPorts::flush(int port) {
    showTaken(port);
    return inner_.flush(port);
}

bool TracingSerialPorts::write(int port, const std::uint8_t* data, std::size_t size) {
    showTaken(port);
    const bool ok = inner_.write(port, data, size);
    // The frame is traced even when the write fails, followed by the failure note.
    trace_.sent(name(port), {data, size});
    if (!ok) trace_.note(name(port), "the frame could not be sent");
    return ok;
}

bool TracingSerialPorts::read(int port, std::uint8_t* data, std::size_t size) {
    const bool ok = inner_.read(port, data, size);
    // Held bytes are shown even when the read fails; the read's own data is added only on success.
    ByteVector bytes = std::move(taken_[port]);
    taken_.erase(port);
    if (ok) bytes.insert(bytes.end(), data, data + size);
    if (!bytes.empty()) trace_.received(name(port), bytes);
    if (!ok) trace_.note(name(port), "the reply could not be read");
    return ok;
}

int TracingSerialPorts::getByte(int port) {
    const int c = inner_.getByte(port);
    // Only values 0 to 255 are bytes; negative failure values are not held.
    if (c >= 0 && c <= 0xFF) taken_[port].push_back(static_cast<std::uint8_t>(c));
    return c;
}

bool TracingSerialPorts::close(int port) {
    showTaken(port);
    // Queried before closing, since closing changes it; "close" is traced only for a port that was
    // open.
    const bool wasOpen = inner_.isOpen(port);
    const bool ok = inner_.close(port);
    if (wasOpen) trace_.note(name(port), "close");
    return ok;
}

}  // namespace tevra
