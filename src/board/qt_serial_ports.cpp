#include "board/qt_serial_ports.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QThread>

#include <sys/file.h>

#include <cstdlib>
#include <filesystem>

#include "board/port_open_reason.h"

namespace tevra {

namespace {

// A write that has not left in this time has met a stuck device.
constexpr int kWriteTimeoutMs = 2000;

// The device a path leads to, symlinks followed; the path made absolute when it leads nowhere.
std::string resolvedDevice(const std::string& path) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string device(real);
        std::free(real);  // NOLINT(cppcoreguidelines-no-malloc): realpath allocates with malloc
        return device;
    }
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.string();
}

bool broken(const QSerialPort& p) {
    const auto e = p.error();
    return !p.isOpen() || e == QSerialPort::ResourceError || e == QSerialPort::PermissionError ||
           e == QSerialPort::DeviceNotFoundError;
}

}  // namespace

QtSerialPorts::QtSerialPorts(PortRegistry& registry) : registry_(registry) {}

QtSerialPorts::~QtSerialPorts() {
    for (auto& [number, port] : open_) port->close();
}

std::vector<SerialPortEntry> QtSerialPorts::portList() {
    std::vector<std::string> devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        devices.push_back(info.systemLocation().toStdString());
    }
    const QString extra = qEnvironmentVariable(kExtraPortsVariable);
    for (const QString& path : extra.split(':', Qt::SkipEmptyParts)) {
        if (QFileInfo::exists(path)) devices.push_back(path.toStdString());
    }
    return registry_.entriesFor(std::move(devices));
}

QSerialPort* QtSerialPorts::openPort(int port) {
    const auto it = open_.find(port);
    return it == open_.end() ? nullptr : it->second.get();
}

bool QtSerialPorts::open(int port) {
    if (QSerialPort* p = openPort(port)) {
        if (p->isOpen()) {  // busy, as a second open of a port is
            openErrors_[port] = "cannot open: it is already open in this program";
            return false;
        }
        open_.erase(port);  // Qt closed it behind our back (device gone)
    }
    const std::string device = registry_.deviceFor(port);
    if (device.empty()) {
        openErrors_[port] = "cannot open: no such port";
        return false;
    }
    auto p = std::make_unique<QSerialPort>();
    // The device itself, not the path to it: Qt names its lock file after the last part of
    // the path, so every path to one board must come to one name. (Qt would also put a
    // relative path under /dev/.)
    const std::string real = resolvedDevice(device);
    p->setPortName(QString::fromStdString(real));
    bool opened = p->open(QIODevice::ReadWrite);
    if (!opened && p->error() == QSerialPort::PermissionError) {
        // Qt honours the lock file of a program that is gone for a while (an empty one, left
        // by a program killed as it made it, or one whose pid now belongs to another process).
        const StaleLockSweep sweep = clearStaleSerialLock(real);
        if (sweep.removed) {
            p->clearError();
            opened = p->open(QIODevice::ReadWrite);
        } else if (!sweep.kept.empty()) {
            openErrors_[port] =
                "cannot open: the lock file of a program that is gone is in the "
                "way and cannot be removed: " +
                sweep.kept;
            return false;
        }
    }
    if (!opened) {
        // Qt files a lock, a busy port and a refused one all under one error; ask the system.
        openErrors_[port] = diagnoseSerialOpen(device, p->errorString().toStdString());
        return false;
    }
    // Root passes over the exclusive mode Qt sets, and a program that keeps no lock file may
    // hold the port: the lock on the device itself settles it for everyone.
    if (::flock(static_cast<int>(p->handle()), LOCK_EX | LOCK_NB) != 0) {
        p->close();
        openErrors_[port] = diagnoseSerialOpen(device, "in use by another program");
        return false;
    }
    openErrors_.erase(port);
    open_.emplace(port, std::move(p));
    return true;
}

std::string QtSerialPorts::openError(int port) const {
    const auto it = openErrors_.find(port);
    return it == openErrors_.end() ? std::string() : it->second;
}

bool QtSerialPorts::setParams(int port) {
    QSerialPort* p = openPort(port);
    if (p == nullptr) return false;
    return p->setBaudRate(QSerialPort::Baud9600) && p->setDataBits(QSerialPort::Data8) &&
           p->setParity(QSerialPort::NoParity) && p->setStopBits(QSerialPort::OneStop) &&
           p->setFlowControl(QSerialPort::NoFlowControl);
}

bool QtSerialPorts::flush(int port) {
    QSerialPort* p = openPort(port);
    if (p == nullptr || broken(*p)) return false;
    return p->clear(QSerialPort::AllDirections);
}

bool QtSerialPorts::write(int port, const std::uint8_t* data, std::size_t size) {
    QSerialPort* p = openPort(port);
    if (p == nullptr || broken(*p)) return false;
    const auto n = p->write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    if (n != static_cast<qint64>(size)) return false;
    QDeadlineTimer deadline(kWriteTimeoutMs);
    while (p->bytesToWrite() > 0) {
        if (deadline.hasExpired() || broken(*p)) return false;
        p->waitForBytesWritten(static_cast<int>(deadline.remainingTime()));
        if (p->error() == QSerialPort::WriteError) return false;
    }
    return true;
}

void QtSerialPorts::pull(QSerialPort& p) {
    // A zero wait only looks: it reads what is there and returns at once.
    p.waitForReadyRead(0);
    if (p.error() == QSerialPort::TimeoutError) p.clearError();
}

int QtSerialPorts::bytesWaiting(int port) {
    QSerialPort* p = openPort(port);
    if (p == nullptr) return -1;
    pull(*p);
    if (broken(*p) || p->error() == QSerialPort::ReadError) return -1;
    const auto n = p->bytesAvailable();
    return n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(n);
}

bool QtSerialPorts::read(int port, std::uint8_t* data, std::size_t size) {
    QSerialPort* p = openPort(port);
    if (p == nullptr || p->error() == QSerialPort::ReadError) return false;
    return p->read(reinterpret_cast<char*>(data), static_cast<qint64>(size)) ==
           static_cast<qint64>(size);
}

int QtSerialPorts::getByte(int port) {
    QSerialPort* p = openPort(port);
    if (p == nullptr) return -1;
    if (p->bytesAvailable() == 0) pull(*p);
    char c = 0;
    if (!p->getChar(&c)) return -1;
    return static_cast<unsigned char>(c);
}

bool QtSerialPorts::isOpen(int port) {
    QSerialPort* p = openPort(port);
    return p != nullptr && p->isOpen();
}

bool QtSerialPorts::close(int port) {
    const auto it = open_.find(port);
    if (it == open_.end()) return false;
    const bool wasBroken = broken(*it->second);
    it->second->close();
    open_.erase(it);
    return !wasBroken;
}

void QtSerialPorts::waitForBytes(int port, int ms) {
    if (ms <= 0) return;
    QElapsedTimer timer;
    timer.start();
    QSerialPort* p = openPort(port);
    if (p != nullptr && !broken(*p)) {
        if (p->waitForReadyRead(ms)) return;
        if (p->error() == QSerialPort::TimeoutError) p->clearError();
    }
    // Nothing to block on, or the port gave up early: sleep out the rest.
    const qint64 left = ms - timer.elapsed();
    if (left > 0) QThread::msleep(static_cast<unsigned long>(left));
}

}  // namespace tevra
