/*
 * Joins ProgramDir, which must already end in '/', to the table's name.
 */
#include "services/host_files.h"

#include "services/settings.h"

std::string HostPath(HostFile file, int player) {
    return ProgramDir + HostFileName(file, player);
}
