#pragma once
// The real platform: a tty device or standard input/output as the caller's
// line, the sysop's terminal as console, screen and keyboard, the monotonic
// clock, signals.
#include <array>
#include <memory>
#include <string>

#include "platform/platform.h"

struct LinuxPlatform : Platform {
    LinuxPlatform();
    ~LinuxPlatform() override;
    LinuxPlatform(const LinuxPlatform&) = delete;
    LinuxPlatform& operator=(const LinuxPlatform&) = delete;

    void MapPort(int port, const std::string& device) override;

    void PortOpen(int16_t port, int16_t& status, int16_t dataBits, int16_t parity, int32_t speed,
                  int16_t flowControl, int16_t useFossil) override;
    void PortSetCarrierAbort(int16_t mode) override;
    bool PortCarrierLost() override;
    bool PortDataWaiting() override;
    unsigned char PortReadByte() override;
    bool PortWriteByte(unsigned char byte) override;
    void PortClose() override;
    void LocalWrite(const std::string& bytes) override;
    std::string LocalKey() override;
    bool LocalInputEnded() override;
    double Now() override;
    void SleepUntil(double when) override;
    void WaitForInput(double when) override;
    std::string DateText() override;
    std::string TimeText() override;
    std::string ProgramPath() override;
    bool EndRequested() override;

    struct State;

  private:
    std::unique_ptr<State> state;
};
