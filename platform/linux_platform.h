#pragma once
// The real platform: the caller's line (line.h), the sysop's terminal
// (console.h), the clocks (clock.h) and the ending signals (signals.h), put
// together behind the one interface.
#include <memory>
#include <string>

#include "platform/platform.h"

struct LinuxPlatform : Platform {
    // `startedAs` is argv[0]: the program's directory is the one it was started from.
    explicit LinuxPlatform(const char* startedAs = "");
    ~LinuxPlatform() override;
    LinuxPlatform(const LinuxPlatform&) = delete;
    LinuxPlatform& operator=(const LinuxPlatform&) = delete;

    void MapPort(int port, const LineSetting& setting) override;
    void PortOpen(int port, int32_t speed) override;
    void PortSetCarrierAbort(int16_t mode) override;
    bool PortCarrierLost() override;
    bool PortDataWaiting() override;
    std::string PortReadKey() override;
    bool PortWriteByte(unsigned char byte) override;
    bool PortFlush() override;
    CallerTerminal PortTerminal() override;
    void PortClose() override;
    void LocalWrite(const std::string& bytes) override;
    std::string LocalKey() override;
    bool LocalInputEnded() override;
    void SysopRun() override;
    void StandardOutput(const std::string& bytes) override;
    void SysopNotice(const std::string& text) override;
    double Now() override;
    void SleepUntil(double when) override;
    void WaitForInput(double when) override;
    std::string DateText() override;
    std::string TimeText() override;
    std::string ProgramPath() override;
    std::string SettingsFileNamed() override;
    uint32_t ProcessId() override;
    bool EndRequested() override;

    struct State;

  private:
    std::unique_ptr<State> state;
};
