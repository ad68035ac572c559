/*
 * Joins directory and name directly, so ProgramDir must bring any separator itself.
 */
#include "host/host_files.h"

#include "driver/settings.h"

std::string HostPath(HostFile file, int player) {
    return ProgramDir + HostFileName(file, player);
}
