// The caller's line back-ends in the test process: socketpairs, pipes and
// ptys stand in for what a BBS hands the module.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/inherited.h"
#include "platform/linux/line.h"
#include "tests/harness/fixture.h"

using namespace std::string_literals;

namespace {

using Clock = std::chrono::steady_clock;

struct SocketPair {
    int module = -1, caller = -1;
    SocketPair() {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
            module = fds[0];
            caller = fds[1];
        }
        // As a BBS hands it on: open before the module looks.
        NoteInheritedHandles();
    }
    ~SocketPair() {
        if (module >= 0) close(module);
        if (caller >= 0) close(caller);
    }
    LineSetting Setting() const { return LineSetting{"fd:" + std::to_string(module)}; }
    LineSetting PlainSetting() const {
        LineSetting setting = Setting();
        setting.telnet = TelnetMode::No;
        return setting;
    }
    std::string Received(int waitMs = 200) const {
        std::string seen;
        pollfd p{caller, POLLIN, 0};
        while (poll(&p, 1, waitMs) > 0) {
            char buffer[4096];
            ssize_t n = read(caller, buffer, sizeof buffer);
            if (n <= 0) break;
            seen.append(buffer, static_cast<size_t>(n));
            waitMs = 20;
        }
        return seen;
    }
    void Send(const std::string& bytes) const {
        ASSERT_EQ(write(caller, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
};

struct PtyPair {
    int master = -1, slave = -1;
    std::string path;
    PtyPair() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        path = ptsname(master);
        // Held open, so the settings under test outlive the module's handle.
        slave = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        NoteInheritedHandles();
    }
    ~PtyPair() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
    termios Mode() const {
        termios mode{};
        tcgetattr(slave, &mode);
        return mode;
    }
};

bool SameMode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::string Keys(Line& line) {
    for (int i = 0; i < 20 && line.keys.empty() && !line.lost; ++i) {
        LineReceive(line);
        if (line.keys.empty()) usleep(2000);
    }
    std::string keys = line.keys;
    line.keys.clear();
    return keys;
}

TEST(LineOpen, WhatCannotBeALineIsRefusedWithTheSettingAndTheReason) {
    HostDir dir;
    dir.Write("plain.txt", "not a line");
    const int file = open(dir.Path("plain.txt").c_str(), O_RDONLY | O_CLOEXEC);
    NoteInheritedHandles();
    // Open now, but opened after the look at what the BBS left: the module's own.
    const int own = open(dir.Path("plain.txt").c_str(), O_RDONLY | O_CLOEXEC);
    struct Row {
        std::string device;
        const char* reason;
    };
    const Row rows[] = {
        {dir.Path("plain.txt"), "regular file"},
        {"/dev/null", "neither a terminal nor a socket"},
        {dir.dir.string(), "directory"},
        {dir.Path("missing"), "No such file or directory"},
        {"fd:" + std::to_string(file), "regular file"},
        {"fd:999", NotInherited},
        {"fd:" + std::to_string(own), NotInherited},
        {"fd:five", "not a descriptor number"},
    };
    for (const Row& row : rows) {
        try {
            LineOpen(2, LineSetting{row.device}, 38400);
            ADD_FAILURE() << row.device << " opened";
        } catch (const Failure& failure) {
            const std::string text = failure.what();
            EXPECT_EQ(text.rfind("Port2 = " + row.device + ": ", 0), 0u) << text;
            EXPECT_NE(text.find(row.reason), std::string::npos) << text;
        }
    }
    close(own);
    close(file);
}

TEST(LineDevice, SpeedKeptOrTakenFromTheDropFileAndEverySettingGivenBack) {
    for (LineSpeed speed : {LineSpeed::Keep, LineSpeed::Drop}) {
        PtyPair pty;
        ASSERT_GE(pty.slave, 0);
        termios locked = pty.Mode();
        cfsetspeed(&locked, B115200);
        locked.c_cflag |= CRTSCTS | CLOCAL;
        ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &locked), 0);
        const termios before = pty.Mode();

        Line line = LineOpen(1, LineSetting{pty.path, speed}, 2400);
        const termios during = pty.Mode();
        EXPECT_EQ(cfgetospeed(&during), speed == LineSpeed::Keep ? B115200 : B2400);
        EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(during.c_oflag & OPOST, 0u);
        EXPECT_EQ(during.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));
        // Flow and modem control stay the BBS's.
        EXPECT_EQ(during.c_cflag & (CRTSCTS | CLOCAL), before.c_cflag & (CRTSCTS | CLOCAL));
        EXPECT_FALSE(line.telnet);
        LineClose(line);
        EXPECT_TRUE(SameMode(pty.Mode(), before));
    }
}

TEST(LineDevice, BytesGoOutRawAndAHangUpIsSeen) {
    PtyPair pty;
    Line line = LineOpen(1, LineSetting{pty.path}, 38400);
    for (char c : std::string("A\r\n\xDB\xFF"))
        LineSend(line, static_cast<unsigned char>(c));
    ASSERT_TRUE(LineFlush(line, 1));
    char buffer[16];
    pollfd p{pty.master, POLLIN, 0};
    ASSERT_GT(poll(&p, 1, 1000), 0);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(read(pty.master, buffer, sizeof buffer))),
              "A\r\n\xDB\xFF");
    close(pty.slave);
    pty.slave = -1;
    close(pty.master);
    pty.master = -1;
    LineProbeCarrier(line);
    EXPECT_TRUE(line.lost);
    LineClose(line);
}

// In auto a socket may be a BBS's plain relay: its bytes pass as they are
// until the other end speaks telnet; only then is 0xFF doubled, and character
// mode offered (WILL ECHO, WILL SGA) ahead of the next bytes.
TEST(LineSocket, SpeaksTelnetWhenToldOrOnceSpokenTo) {
    // A window-size report between two keys, and an Enter as CR NUL.
    const std::string report = "a\xFF\xFA\x1F\x00\x50\x00\x19\xFF\xF0"
                               "b\r\0"s;
    const struct {
        const char* name;
        TelnetMode mode;
        std::string before;  // what 0xFF 'x' goes out as, before the report
        std::string relayed; // the keys of a relay's bare 0xFF 'q'
        std::string keys;    // of the report
        std::string after;   // what goes out with 0xFF 'x' after it
    } rows[] = {
        {"auto", TelnetMode::Auto, "\xFFx", "\xFFq", "ab\r", "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFFx"},
        {"yes", TelnetMode::Yes, "\xFF\xFFx", "", "ab\r", "\xFF\xFFx"},
        {"no", TelnetMode::No, "\xFFx", "\xFFq", report, "\xFFx"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SocketPair pair;
        LineSetting setting = pair.Setting();
        setting.telnet = row.mode;
        Line line = LineOpen(1, setting, 38400);
        EXPECT_EQ(line.telnet, row.mode != TelnetMode::No);
        const auto sendFFx = [&] {
            LineSend(line, 0xFF);
            LineSend(line, 'x');
            EXPECT_TRUE(LineFlush(line, 1));
            return pair.Received();
        };
        EXPECT_EQ(sendFFx(), row.before);
        pair.Send("\xFFq");
        EXPECT_EQ(Keys(line), row.relayed);
        pair.Send(report);
        EXPECT_EQ(Keys(line), row.keys);
        EXPECT_EQ(sendFFx(), row.after);
        LineClose(line);
    }
}

TEST(LineSocket, TelnetEndsABareCrWithNulUntilAskedForBinary) {
    for (bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "UTF-8" : "CP437");
        SocketPair pair;
        LineSetting setting = pair.Setting();
        setting.telnet = TelnetMode::Yes;
        Line line = LineOpen(1, setting, 38400);
        ASSERT_TRUE(line.telnet);
        line.utf8 = utf8;
        for (char c : "a\rb\r\n\r"s)
            LineSend(line, static_cast<unsigned char>(c));
        ASSERT_TRUE(LineFlush(line, 1));
        EXPECT_EQ(pair.Received(), "a\r\0b\r\n\r\0"s);
        pair.Send("\xFF\xFD\x00"s); // DO BINARY
        EXPECT_EQ(Keys(line), "");
        for (char c : "\rx\r"s)
            LineSend(line, static_cast<unsigned char>(c));
        ASSERT_TRUE(LineFlush(line, 1));
        EXPECT_EQ(pair.Received(), "\xFF\xFB\x00\rx\r"s) << "WILL BINARY, then bare CRs";
        LineClose(line);
    }
}

TEST(LineSocket, TelnetStartWaitsForTheClientsSizeAndTypeOnly) {
    const std::string willNaws = "\xFF\xFB\x1F", willType = "\xFF\xFB\x18";
    const std::string size = "\xFF\xFA\x1F\x00\x50\x00\x19\xFF\xF0"s;
    const std::string type = "\xFF\xFA\x18\x00VT100\xFF\xF0"s;
    const std::string askType = "\xFF\xFA\x18\x01\xFF\xF0";
    const struct {
        const char* name;
        std::string answers; // already there when the wait begins, a key behind them
        double wait;
        int width, height;
        std::string type;
    } rows[] = {
        {"told", willNaws + size + willType + type, 5, 80, 25, "VT100"},
        {"refused", "\xFF\xFC\x1F\xFF\xFC\x18", 5, 0, 0, ""},
        {"silent", "", 0.05, 0, 0, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SocketPair pair;
        Line line = LineOpen(1, pair.Setting(), 38400);
        const std::string start = TelnetStart(line.telnetState);
        line.outBytes += start;
        pair.Send(row.answers + "k");
        const auto begun = Clock::now();
        LineAwaitTelnetAnswers(line, row.wait);
        const double took = std::chrono::duration<double>(Clock::now() - begun).count();
        EXPECT_EQ(line.telnetState.width, row.width);
        EXPECT_EQ(line.telnetState.height, row.height);
        EXPECT_EQ(line.telnetState.terminalType, row.type);
        EXPECT_EQ(Keys(line), "k");
        const std::string sent = pair.Received();
        EXPECT_EQ(sent.substr(0, start.size()), start);
        EXPECT_EQ(sent.find(askType) != std::string::npos, !row.type.empty());
        if (row.wait > 1) {
            EXPECT_LT(took, 1) << "waited on after the answers";
        } else {
            EXPECT_GE(took, row.wait);
        }
        LineClose(line);
    }
}

TEST(LineSocket, AwaitingKeysEndsWhenOneComesOrTheTimeIsUp) {
    SocketPair pair;
    Line line = LineOpen(1, pair.PlainSetting(), 38400);
    pair.Send("[A");
    EXPECT_TRUE(LineAwaitKeys(line, 5));
    EXPECT_EQ(line.keys, "[A");
    EXPECT_FALSE(LineAwaitKeys(line, 0.02)) << "nothing more came";
    close(pair.caller);
    pair.caller = -1;
    const auto begun = Clock::now();
    EXPECT_FALSE(LineAwaitKeys(line, 5));
    EXPECT_TRUE(line.lost);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - begun).count(), 1)
        << "a hang-up ends it";
    LineClose(line);
}

TEST(LineSocket, Utf8CallerGetsGlyphsAndTypesThem) {
    SocketPair pair;
    Line line = LineOpen(1, pair.PlainSetting(), 38400);
    line.utf8 = true;
    for (char c : std::string("\x1b[2J\xDB\xB3\r\n"))
        LineSend(line, static_cast<unsigned char>(c));
    ASSERT_TRUE(LineFlush(line, 1));
    EXPECT_EQ(pair.Received(), "\x1b[2J\u2588\u2502\r\n");
    pair.Send("\u00e9x");
    EXPECT_EQ(Keys(line), "\x82x");
    LineClose(line);
}

// The cursor after an e acute and the face 0x02: one column on a UTF-8
// terminal; two and one more where 0x02 is drawn, on a CP437 terminal; two
// and none where a BBS in front turns CP437 into UTF-8 and 0x02 into a control.
TEST(LineSocket, TerminalIsAskedWhetherItShowsUtf8AndTheLowGlyphs) {
    struct Row {
        const char* answer;
        bool utf8;
        bool lowGlyphs;
    };
    const Row rows[] = {{"\x1b[5;2R", true, true},
                        {"\x1b[5;4R", false, true},
                        {"\x1b[5;3R", false, false},
                        {"", false, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.answer);
        SocketPair pair;
        Line line = LineOpen(1, pair.PlainSetting(), 38400);
        // The answer is already there when asked, with a key typed after it.
        pair.Send(std::string(row.answer) + "k");
        const TerminalLook look = LineAskTerminal(line, 0.05);
        EXPECT_EQ(look.utf8, row.utf8);
        EXPECT_EQ(look.lowGlyphs, row.lowGlyphs);
        ASSERT_TRUE(LineFlush(line, 1));
        EXPECT_EQ(pair.Received(), "\r\xC3\xA9\x02\x1b[6n\r   \r");
        EXPECT_EQ(Keys(line), "k");
        LineClose(line);
    }
}

// Stand-ins for the glyphs below 0x20, in either encoding; the controls
// (line ends, ESC of a sequence, form feed) still act.
TEST(LineSocket, StandInsTakeTheLowGlyphsPlaceAndLeaveTheControls) {
    for (bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "UTF-8" : "CP437");
        SocketPair pair;
        Line line = LineOpen(1, pair.PlainSetting(), 38400);
        line.utf8 = utf8;
        line.standIns = true;
        for (char c : "\x1b[8;4H\x02\x01\x10\x1e\r\n\x0c\x07\xDB"s)
            LineSend(line, static_cast<unsigned char>(c));
        ASSERT_TRUE(LineFlush(line, 1));
        EXPECT_EQ(pair.Received(),
                  utf8 ? "\x1b[8;4H@@>^\r\n\x0c\x07\u2588"s : "\x1b[8;4H@@>^\r\n\x0c\x07\xDB"s);
        LineClose(line);
    }
}

TEST(LineSocket, AnswerThatComesTooLateIsNoKey) {
    SocketPair pair;
    Line line = LineOpen(1, pair.PlainSetting(), 38400);
    EXPECT_FALSE(LineAskTerminal(line, 0.05).utf8);
    pair.Send("a\x1b[5;2Rb");
    EXPECT_EQ(Keys(line), "ab");
    // Only the one answer goes; what looks like a second is the caller's.
    pair.Send("\x1b[5;2R");
    EXPECT_EQ(Keys(line), "\x1b[5;2R");
    LineClose(line);
}

TEST(LineSocket, CallerWhoStopsReadingIsGivenUpOn) {
    SocketPair pair;
    Line line = LineOpen(1, pair.Setting(), 38400);
    for (int i = 0; i < 4 << 20; ++i)
        LineSend(line, 'x');
    // Only the flush waits on the caller; queueing the bytes is the
    // machine's speed, not the line's.
    const auto start = Clock::now();
    EXPECT_FALSE(LineFlush(line, 0.1));
    EXPECT_TRUE(line.stalled);
    EXPECT_FALSE(line.lost);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 1.0);
    LineClose(line);
}

TEST(LineSocket, HangUpIsSeenOnReadAndOnProbe) {
    for (bool probe : {false, true}) {
        SocketPair pair;
        Line line = LineOpen(1, pair.Setting(), 38400);
        close(pair.caller);
        pair.caller = -1;
        if (probe) {
            LineProbeCarrier(line);
        } else {
            LineReceive(line);
        }
        EXPECT_TRUE(line.lost) << probe;
        LineClose(line);
    }
}

TEST(LineDescriptor, SharedDescriptorKeepsItsFlags) {
    PtyPair pty;
    const int before = fcntl(pty.slave, F_GETFL);
    Line line = LineOpen(1, LineSetting{"fd:" + std::to_string(pty.slave)}, 38400);
    // The module's own handle is non-blocking; the BBS's is left as it was.
    EXPECT_EQ(fcntl(pty.slave, F_GETFL), before);
    EXPECT_NE(fcntl(line.in, F_GETFL) & O_NONBLOCK, 0);
    LineClose(line);
    EXPECT_GE(fcntl(pty.slave, F_GETFD), 0); // never closed: it is the BBS's
}

} // namespace

namespace {

// A DOOR32.SYS of comm type 2 hands over the caller's own telnet socket, on
// which the BBS has negotiated: telnet from the first byte, no negotiation
// sent. Comm type 1 is a plain line, a socket in auto waiting to hear telnet.
TEST(LineDescriptor, Door32LineIsTheDescriptorItNames) {
    const struct {
        Door32Comm comm;
        std::string ffOut;
    } rows[] = {{Door32Comm::Telnet, "\xFF\xFF"}, {Door32Comm::Serial, "\xFF"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.comm));
        SocketPair pair;
        LineSetting setting{"door32:DOOR32.SYS"};
        setting.door32 = {"/bbs/DOOR32.SYS", row.comm, pair.module};
        Line line = LineOpen(1, setting, 38400);
        EXPECT_EQ(line.in, pair.module);
        LineSend(line, 0xFF);
        ASSERT_TRUE(LineFlush(line, 1));
        EXPECT_EQ(pair.Received(), row.ffOut);
        LineClose(line);
    }
}

} // namespace
