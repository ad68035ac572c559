#pragma once
// The start of a call on its own, on a host directory of its own: the
// settings, then the drop file INFO.1 of a remote caller, player 1 (level 9),
// whose line DOOR32.SYS names (telnet, 7).
#include <string>

#include "driver/start_call.h"
#include "services/settings.h"
#include "tests/harness/fixture.h"

struct CallStart : ModuleRun {
    CallStart() {
        ProgramDir = host.dir.string() + "/";
        host.Write("Player.Dat", PlayerBytes("`2Tester", 5, 0) + PlayerBytes("Barak", 9, 0));
        host.Write("KESTRO.INI", "Port1 = door32:DOOR32.SYS\r\nBbsName = Night Owl\r\n");
        host.Write("INFO.1", DropFile(DropFields{.player = 1, .speed = "38400"}));
        host.Write("DOOR32.SYS", "2\r\n7\r\n38400\r\nThe BBS\r\n");
    }
    void Start() {
        LoadSettings();
        StartCall(ProgramDir + "INFO.1");
    }
};
