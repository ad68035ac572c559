// A whole visit started from a drop file of any content: the field reader,
// the caller's record, the status row and as much of the visit as the
// content lets begin.
#include <cstddef>
#include <cstdint>
#include <string>

#include "door/door_state.h"
#include "driver/entry.h"
#include "tests/fuzz/fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzHost fuzz;
    FakePlatform& os = fuzz.Fresh();
    fuzz.host.Write("Player.Dat", PlayerBytes("`2Tester", 12, 0) + PlayerBytes("Barak", 3, 5));
    fuzz.host.Write("INFO.1", Bytes(data, size));
    // Every visit ends soon, local or remote: the keyboard has no key, the
    // line drops after a screenful or two, or a few virtual minutes.
    os.localEndsWhenScriptRunsOut = true;
    os.dropAfterBytes = 4000;
    os.dropAtTime = os.now + 300;

    const int status = RunProgram(" 1");

    Check(status >= EndNormal && status <= EndTimeLimit, "exit status " + std::to_string(status));
    Check((status == EndFailure) == fuzz.host.Exists("DEBUG.MUL"),
          "the error log is written exactly when the run fails; status " + std::to_string(status));
    // The fake's own give-ups, caught by the error trap like any failure: a
    // run that waited with no end in sight.
    // A logged line starts with its reason; the input itself may be quoted
    // further on, give-up words and all.
    const std::string log = fuzz.host.Read("DEBUG.MUL");
    Check(log.rfind("virtual clock ran away", 0) != 0 &&
              log.rfind("waiting with the clock stopped", 0) != 0,
          "the run did not end by itself: " + log);
    Check(fuzz.LeftMarkers().empty(), "lock markers left: " + fuzz.LeftMarkers());
    Check(!os.portOpen, "the line is closed at the end");
    return 0;
}
