#pragma once

#include <map>
#include <memory>
#include <string>

#include "board/port_registry.h"
#include "board/serial_ports.h"

class QSerialPort;

namespace tevra {

// Environment variable with extra serial devices, colon-separated; each is listed while it
// exists. A virtual board or an adapter the system does not report is reached this way.
inline constexpr const char* kExtraPortsVariable = "TEVRA_SERIAL_PORTS";

// The serial ports of this machine through QSerialPort.
class QtSerialPorts : public SerialPorts {
  public:
    explicit QtSerialPorts(PortRegistry& registry = PortRegistry::processWide());
    ~QtSerialPorts() override;
    QtSerialPorts(const QtSerialPorts&) = delete;
    QtSerialPorts& operator=(const QtSerialPorts&) = delete;

    std::vector<SerialPortEntry> portList() override;
    bool open(int port) override;
    std::string openError(int port) const override;
    std::string deviceName(int port) const override { return registry_.deviceFor(port); }
    int numberOf(const std::string& device) override { return registry_.numberFor(device); }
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
    QSerialPort* openPort(int port);
    // Moves what the system has received into the port's buffer without waiting.
    void pull(QSerialPort& p);

    PortRegistry& registry_;
    std::map<int, std::unique_ptr<QSerialPort>> open_;
    std::map<int, std::string> openErrors_;
};

}  // namespace tevra
