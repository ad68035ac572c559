#pragma once
// The real platform on Windows: the caller's line (windows_line.h), the
// console (windows_console.h), the clocks (clock.h) and the ending requests
// (signals.h), put together behind the one interface.
#include <memory>
#include <string>

#include "platform/platform.h"

struct WindowsPlatform : Platform {
    // The program's own file is the system's to tell: `startedAs` is only a fallback.
    explicit WindowsPlatform(const char* startedAs = "");
    ~WindowsPlatform() override;
    WindowsPlatform(const WindowsPlatform&) = delete;
    WindowsPlatform& operator=(const WindowsPlatform&) = delete;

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
