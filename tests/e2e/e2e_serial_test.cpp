// A serial device the BBS has opened and set up: the door runs it raw 8N1 at
// the speed the BBS chose and leaves every setting as it found it. A pty's
// slave side stands in for the device; the test keeps it open so its
// settings outlive each open by the program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "tests/harness/real_program.h"

namespace {

// Settings belong to the terminal, not to a descriptor, so `device` sees what the program sets and
// leaves through an open of its own. If the open or the first tcgetattr fails, `before` stays
// zeroed: its speed is then B0, and the checks in StartAtThePrompt stop there.
struct SerialLine {
    Pty line;
    int device = -1;
    termios before{};
    SerialLine() {
        device = open(line.slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios mode{};
        if (device < 0 || tcgetattr(device, &mode) != 0) return;
        // Any speed other than B38400 would do, so that a kept speed and a dropped one can be told
        // apart. `before` is read back afterwards, to hold what the terminal really took.
        cfsetspeed(&mode, B115200);
        tcsetattr(device, TCSANOW, &mode);
        tcgetattr(device, &before);
    }
    ~SerialLine() {
        if (device >= 0) close(device);
    }
    termios Now() const {
        termios mode{};
        tcgetattr(device, &mode);
        return mode;
    }
};

struct SpeedCase {
    const char* setting;
    speed_t whileRunning;
};

void PrintTo(const SpeedCase& c, std::ostream* os) {
    *os << c.setting;
}

class SerialDevice : public testing::TestWithParam<SpeedCase> {
  protected:
    // The order matters: `real` builds its Port1 line from the slave's path, so `serial` must come
    // first.
    SerialLine serial;
    RealHost real{{"Port1 = " + serial.line.slave, GetParam().setting}};
    Program program;

    void StartAtThePrompt() {
        ASSERT_GE(serial.device, 0);
        ASSERT_EQ(cfgetospeed(&serial.before), B115200);
        real.PlayedToday();
        program = Program(SpawnDetached(real.Dir(), real.VisitArgs(), {}));
        ASSERT_NE(serial.line.ReadUntil({"Press a key, "}, 10), "") << serial.line.seen;
        serial.line.Drain(0.1, 1);
        const termios running = serial.Now();
        EXPECT_EQ(cfgetospeed(&running), GetParam().whileRunning);
        EXPECT_EQ(cfgetispeed(&running), GetParam().whileRunning);
        // One comparison covers all three: CSIZE must read CS8, with PARENB (parity) and CSTOPB (a
        // second stop bit) both clear.
        EXPECT_EQ(running.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8)) << "8N1";
        EXPECT_EQ(running.c_lflag & (ICANON | ECHO | ISIG), 0U) << "raw";
        EXPECT_EQ(running.c_oflag & OPOST, 0U) << "bytes go out as sent";
        EXPECT_EQ(running.c_iflag & (ICRNL | INLCR | ISTRIP), 0U) << "keys come in as typed";
    }
    // Call it only after Finish: while the program runs, the line is still raw. A hang-up counts
    // as an ordinary end here, so it too must leave no DEBUG.MUL.
    void ExpectGivenBack() const {
        EXPECT_EQ(SttyG(serial.Now()), SttyG(serial.before));
        EXPECT_FALSE(real.host.Exists("DEBUG.MUL")) << real.ErrorLog();
    }
};

TEST_P(SerialDevice, AVisitLeavesTheSettingsAsTheyWere) {
    StartAtThePrompt();
    serial.line.Type("x");
    EXPECT_NE(serial.line.ReadUntil({Farewell + RealBbsName}, 5), "");
    EXPECT_EQ(program.Finish(10), 0);
    ExpectGivenBack();
}

TEST_P(SerialDevice, AHangUpLeavesTheSettingsAsTheyWere) {
    StartAtThePrompt();
    program.Signal(SIGHUP);
    EXPECT_EQ(program.Finish(5), 2);
    ExpectGivenBack();
}

INSTANTIATE_TEST_SUITE_P(Speed, SerialDevice,
                         testing::Values(SpeedCase{"PortSpeed = keep", B115200},
                                         SpeedCase{"PortSpeed = drop", B38400}),
                         [](const testing::TestParamInfo<SpeedCase>& row) {
                             return row.param.whileRunning == B115200 ? "Keep" : "Drop";
                         });

} // namespace
