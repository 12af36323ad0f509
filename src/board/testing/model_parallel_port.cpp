/*
 * Routes parallel-port register accesses to the EEPROM bus model of the open device. A countdown
 * can make the port fail like a vanished device.
 */
#include "board/testing/model_parallel_port.h"

namespace tevra {

void ModelParallelPort::addDevice(const std::string& device, EepromBusModel& model) {
    // Re-adding a device replaces its entry but keeps its first place in portList().
    if (!devices_.contains(device)) order_.push_back(device);
    devices_[device] = Device{&model, {}};
}

void ModelParallelPort::addUnopenable(const std::string& device, const std::string& reason) {
    if (!devices_.contains(device)) order_.push_back(device);
    devices_[device] = Device{nullptr, reason};
}

bool ModelParallelPort::open(const std::string& device) {
    // Opening while a device is open counts as a close; a new open also clears an earlier failure.
    close();
    failed_ = false;
    error_.clear();
    const auto it = devices_.find(device);
    if (it == devices_.end()) {
        error_ = "cannot open: No such file or directory";
        return false;
    }
    if (it->second.model == nullptr) {
        error_ = it->second.reason;
        return false;
    }
    current_ = it->second.model;
    ++opens_;
    return true;
}

void ModelParallelPort::close() {
    if (current_ == nullptr) return;
    current_ = nullptr;
    ++closes_;
}

bool ModelParallelPort::access() {
    if (current_ == nullptr) {
        ++accessesWhileClosed_;
        return false;
    }
    if (failed_) return false;
    // With failAfterAccesses 2, two accesses succeed and the third fails; the failure then lasts
    // until the next open.
    if (failAfterAccesses == 0) {
        failed_ = true;
        error_ = "cannot write to the port: No such device";
        return false;
    }
    if (failAfterAccesses > 0) --failAfterAccesses;
    return true;
}

void ModelParallelPort::writeData(std::uint8_t value) {
    if (access()) current_->writeData(value);
}

std::uint8_t ModelParallelPort::readData() {
    // A failed or closed port reads as 0 and leaves the model untouched.
    return access() ? current_->readData() : 0;
}

std::uint8_t ModelParallelPort::readStatus() {
    return access() ? current_->readStatus() : 0;
}

}  // namespace tevra
