/*
 * Plays the line, the local screen, the keyboard and the clock in memory, so that a test can
 * script a call and read back what was sent. Both waits end in Advance, which moves `now` forward
 * and runs the happenings that fall due; keys and a timed hang-up take effect once `now` has
 * reached their times. Output collects in `line` and `local`, while `trace` keeps the order
 * between the two.
 */
#include "tests/harness/fake_platform.h"

#include "platform/calendar.h"
#include "platform/key_decoder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <thread>

void FakePlatform::PortOpen(int port, int32_t speed) {
    // Thrown before anything changes, so a failed open is not counted as an open.
    if (!portOpenFailure.empty()) throw Failure(portOpenFailure);
    portOpen = true;
    ++portOpenCount;
    openedPort = port;
    openedSpeed = speed;
}

bool FakePlatform::PortCarrierLost() {
    if (!portOpen) return false;
    // The loss latches: once noticed it stays, but a closed port reports none.
    if (dropAtTime >= 0 && now >= dropAtTime) carrierLost = true;
    return carrierLost;
}

bool FakePlatform::PortDataWaiting() {
    return portOpen && !lineKeys.empty() && lineKeys.front().at <= now;
}

std::string FakePlatform::PortReadKey() {
    if (!PortDataWaiting()) return "";
    // A scripted piece is one read from the line: an escape sequence cut off
    // at its end is decided there, as a real line decides it when no more comes.
    ScriptedKey& piece = lineKeys.front();
    const DecodedKey key = DecodeLineKey(piece.bytes, true);
    // Only the bytes this key used go; the rest of the piece waits at the front for the next read.
    piece.bytes.erase(0, key.consumed);
    if (piece.bytes.empty()) lineKeys.pop_front();
    return key.key;
}

bool FakePlatform::PortWriteByte(unsigned char byte) {
    ++writeCalls;
    if (!portOpen) return true;
    if (failingWrites > 0) {
        --failingWrites;
        return false;
    }
    // In any other mode, bytes sent after the loss are still accepted and captured.
    if (PortCarrierLost() && carrierAbortMode == 1) return false;
    line += static_cast<char>(byte);
    stamps.push_back(now);
    // Bytes in a row share one entry: "a" and "b" sent, then "c" written locally, give "M:ab",
    // "L:c".
    if (trace.empty() || trace.back().rfind("M:", 0) != 0) trace.emplace_back("M:");
    trace.back() += static_cast<char>(byte);
    // The byte that reaches the limit still arrives; the loss shows from the next check on.
    if (dropAfterBytes >= 0 && static_cast<int64_t>(line.size()) >= dropAfterBytes)
        carrierLost = true;
    return true;
}

void FakePlatform::PortClose() {
    portOpen = false;
    ++portCloseCount;
}

void FakePlatform::LocalWrite(const std::string& bytes) {
    local += bytes;
    trace.push_back("L:" + bytes);
}

std::string FakePlatform::LocalKey() {
    if (localKeys.empty() || localKeys.front().at > now) return "";
    std::string key = localKeys.front().bytes;
    localKeys.pop_front();
    return key;
}

void FakePlatform::Advance(double to) {
    if (startNow < 0) startNow = now;
    if (to <= now) {
        // A loop that waits for what is already there would spin for ever.
        if (++stalledWaits > 1000000) throw std::runtime_error("waiting with the clock stopped");
        return;
    }
    stalledWaits = 0;
    if (to - startNow > giveUpAfter) throw std::runtime_error("virtual clock ran away");
    if (sleepForReal) std::this_thread::sleep_for(std::chrono::duration<double>(to - now));
    now = to;
    // Stable, so happenings set for the same time run in the order they were added.
    std::stable_sort(happenings.begin(), happenings.end(),
                     [](const Happening& a, const Happening& b) { return a.at < b.at; });
    while (!happenings.empty() && happenings.front().at <= now) {
        // Taken off the list before it runs, since the action may change the list itself.
        const std::function<void()> act = std::move(happenings.front().act);
        happenings.erase(happenings.begin());
        act();
    }
}

void FakePlatform::SleepUntil(double when) {
    ++sleeps;
    Advance(when);
}

void FakePlatform::WaitForInput(double when) {
    // The earliest event ends the wait. A key already due leaves the clock where it is, while a
    // hang-up or signal already past is ignored, so it cannot hold the clock still.
    double until = when;
    if (!localKeys.empty()) until = std::min(until, localKeys.front().at);
    if (portOpen && !lineKeys.empty()) until = std::min(until, lineKeys.front().at);
    // A hang-up wakes a real wait on the line too.
    if (portOpen && dropAtTime > now) until = std::min(until, dropAtTime);
    // So does a signal.
    if (endRequestedAt > now) until = std::min(until, endRequestedAt);
    Advance(until);
}

std::string FakePlatform::DateText() {
    int y, m, d;
    // `now` counts seconds from midnight of the scripted date: 90000 is one whole day and gives
    // the next date, with 01:00:00 as the time.
    CivilFromDays(DaysFromCivil(year, month, day) + static_cast<int64_t>(std::floor(now / 86400)),
                  y, m, d);
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", m, d, y);
    return text;
}

std::string FakePlatform::TimeText() {
    auto seconds = static_cast<int64_t>(std::floor(now)) % 86400;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}
