/*
 * Appends the results of a game to the host's files: a line about the caller in the news, and in
 * the caller's mail one block for each prize due, an announcement followed by its codes. Every
 * append takes and releases the file's lock by itself, so two prizes mean two separate locks. The
 * amounts come from Pending, which must be filled before MailPrizes runs.
 */
#include "game/news_mail.h"

#include <string>

#include "game/pending_prizes.h"
#include "platform/files.h"
#include "services/caller.h"
#include "services/file_lock.h"
#include "services/host_files.h"
#include "services/settings.h"

namespace {

void AppendUnderLock(const std::string& file, const std::string& lines) {
    LockFile(file);
    AppendToFile(file, lines);
    UnlockFile(file);
}

} // namespace

std::string MailFileNameFor(int16_t callerNumber) {
    return HostPath(HostFile::Mail, callerNumber);
}

void AppendNews(bool solved) {
    std::string entry =
        "  " + Caller.CallerName +
        (solved ? " `2did well at the wheel today..." : " `2lost bigtime at the wheel today...") +
        "\r\n`.                                `2-`0=`2-`0=`2-`0=`2-\r\n\r\n";
    AppendUnderLock(HostPath(HostFile::News), entry);
}

void MailPrizes() {
    std::string file = MailFileNameFor(Caller.CallerNumber);
    auto block = [&](const std::string& announcement, const std::string& codes) {
        AppendUnderLock(file, announcement + "\r\n" + codes);
    };
    // Zero means not due and writes nothing. Pending is not cleared afterwards, so a second call
    // would mail the prizes again.
    if (Pending.gold > 0)
        block("You spun a little gold...", "`G" + std::to_string(Pending.gold) + "\r\n");
    if (Pending.hitpoints > 0)
        block("You won hitpoints...", "`;" + std::to_string(Pending.hitpoints) + "\r\n");
    if (Pending.experience > 0)
        block("The experience of a lifetime...",
              "`E" + std::to_string(Pending.experience) + "\r\n");
    if (Pending.consolation > 0)
        block("A very charming performance....",
              "`}" + std::to_string(Pending.consolation) + "\r\n");
    if (Pending.skillUses > 0) {
        std::string codes;
        // This code carries no number, so it is repeated: 3 uses give three lines in one block.
        for (int use = 0; use < Pending.skillUses; ++use)
            codes += "`S\r\n";
        block("Very skillful spinning...", codes);
    }
}
