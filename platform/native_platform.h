#pragma once
// The real platform of the machine the program is built for, one interface
// over its own layers: the caller's line, the sysop's console, the clocks
// and the ending signals. linux/native_platform.cpp and windows/native_platform.cpp each
// define it for their system.
#include <memory>
#include <string>

#include "platform/platform.h"

struct NativePlatform : Platform {
    // `startedAs` is argv[0]. On Linux the program's directory is the one it
    // was started from; on Windows the system tells, and it is a fallback.
    explicit NativePlatform(const char* startedAs = "");
    ~NativePlatform() override;
    NativePlatform(const NativePlatform&) = delete;
    NativePlatform& operator=(const NativePlatform&) = delete;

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
