#pragma once
// A scripted platform for the tests: a virtual clock that moves only when the
// program sleeps or waits, keys at virtual times, captured output.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

struct FakePlatform : Platform {
    struct ScriptedKey {
        double at;
        std::string bytes;
    };

    double now = 12 * 3600.0;
    int year = 2026, month = 12, day = 22; // the date at virtual second 0
    std::string programPath = "/tmp/KESTRO.EXE";
    std::deque<ScriptedKey> localKeys;
    std::deque<ScriptedKey> lineKeys; // each piece one read from the line
    bool localEndsWhenScriptRunsOut = false;
    // Captured streams: what the caller's line carried, what the sysop's
    // terminal got (console mirror and direct writes alike).
    std::string line;
    std::string local;
    std::vector<double> stamps; // stamps[i]: the virtual time line[i] went out
    std::string standardOutput;
    // Both streams in the order written: "L:" and one LocalWrite, "M:" and a
    // run of line bytes with nothing written locally in between.
    std::vector<std::string> trace;
    // Carrier drop: once this many bytes have gone out, or at this time.
    int64_t dropAfterBytes = -1;
    double dropAtTime = -1;
    bool carrierLost = false;
    int failingWrites = 0;   // that many writes report failure first
    bool flushFails = false; // the caller stopped taking bytes
    int64_t writeCalls = 0;
    bool endRequested = false;
    double endRequestedAt = -1; // a signal to end the run comes at this time
    // Lets a second real process act on shared files while the program waits.
    bool sleepForReal = false;
    int64_t sleeps = 0; // the program's pauses
    // What another node does at a virtual moment (removes a marker, writes a
    // file): done once the clock reaches it, in the order of their times.
    struct Happening {
        double at;
        std::function<void()> act;
    };
    std::vector<Happening> happenings;
    void At(double at, std::function<void()> act) { happenings.push_back({at, std::move(act)}); }
    // A run that waits longer than this has lost its way: the test fails. So
    // does one that keeps waiting without the clock ever moving.
    double giveUpAfter = 12 * 3600.0;

    bool portOpen = false;
    int portOpenCount = 0;
    int portCloseCount = 0;
    int openedPort = 0;
    int32_t openedSpeed = 0;
    int16_t carrierAbortMode = 0;

    // When `bytes` first went out at or after offset `from`; -1 when never.
    double TimeOf(const std::string& bytes, size_t from = 0) const {
        const size_t at = line.find(bytes, from);
        return at == std::string::npos ? -1 : stamps[at];
    }
    // Forgets what has been written so far.
    void ClearCapture() {
        line.clear();
        local.clear();
        trace.clear();
        stamps.clear();
    }

    void KeyAt(double at, const std::string& bytes) { localKeys.push_back({at, bytes}); }
    void LineKeyAt(double at, const std::string& bytes) { lineKeys.push_back({at, bytes}); }

    std::array<LineSetting, 9> mappedPorts;
    // When set, PortOpen fails with this reason.
    std::string portOpenFailure;
    void MapPort(int port, const LineSetting& setting) override {
        if (port >= 1 && port <= 8) mappedPorts[static_cast<size_t>(port)] = setting;
        trace.push_back("P:" + std::to_string(port) + "=" + setting.device);
    }
    void PortOpen(int port, int32_t speed) override;
    void PortSetCarrierAbort(int16_t mode) override { carrierAbortMode = mode; }
    bool PortCarrierLost() override;
    bool PortDataWaiting() override;
    std::string PortReadKey() override;
    bool PortWriteByte(unsigned char byte) override;
    bool PortFlush() override { return !(portOpen && flushFails); }
    CallerTerminal terminal; // what the caller's terminal reports once the line is open
    CallerTerminal PortTerminal() override { return portOpen ? terminal : CallerTerminal{}; }
    void PortClose() override;
    void LocalWrite(const std::string& bytes) override;
    std::string LocalKey() override;
    bool LocalInputEnded() override { return localEndsWhenScriptRunsOut && localKeys.empty(); }
    bool sysopRun = false;
    size_t localAtSysopRun = 0; // how much of `local` was written before
    void SysopRun() override {
        sysopRun = true;
        localAtSysopRun = local.size();
    }
    void StandardOutput(const std::string& bytes) override { standardOutput += bytes; }
    void SysopNotice(const std::string& text) override { LocalWrite("\r\n" + text + "\r\n"); }
    double Now() override { return now; }
    void SleepUntil(double when) override;
    void WaitForInput(double when) override;
    std::string DateText() override;
    std::string TimeText() override;
    std::string ProgramPath() override { return programPath; }
    std::string settingsFile;
    std::string SettingsFileNamed() override { return settingsFile; }
    uint32_t processId = 4242;
    uint32_t ProcessId() override { return processId; }
    bool EndRequested() override {
        return endRequested || (endRequestedAt >= 0 && now >= endRequestedAt);
    }

  private:
    void Advance(double to);
    double startNow = -1;
    int64_t stalledWaits = 0;
};
