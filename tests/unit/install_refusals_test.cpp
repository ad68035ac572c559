// The install and the uninstall where the system has its own answers: a
// game directory the BBS's user may not write, an entry the DOS form wrote
// in capitals, the running program's own file. Built for both systems; the
// faults are staged through tests/file_faults.h.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "tests/harness/file_faults.h"
#include "tests/harness/fixture.h"

namespace {

const char* const Header = ";Legend of the Red Dragon 3rd party data file";
const char* const Menu = "`0W`2hat `0A`2bout `0T`2his `0K`2estro `0T`2hing?";

std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string ListFile(const ModuleRun& run) {
    return (std::filesystem::canonical(run.host.dir) / "3RDPARTY.DAT").string();
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The module's own line, as an install in the run's directory writes it.
std::string InstallHere(ModuleRun& run) {
    run.host.Write("3RDPARTY.DAT", std::string(Header) + "\r\n");
    if (run.Run(" INSTALL") != 0) return "";
    const std::string list = run.host.Read("3RDPARTY.DAT");
    const size_t start = list.find("\r\n") + 2;
    return list.substr(start, list.find("\r\n", start) - start);
}

} // namespace

// A create the directory refuses is said at once and ends the run with a
// failure: nothing is called made that was not, and the question is not
// asked again. Lost to a peer (a share's refusal with no file there), the
// list is no more made than refused.
TEST(InstallRefusals, AListTheDirectoryRefusesIsAFailureNeverCreated) {
    for (const Refusal how : {Refusal::Directory, Refusal::LostRace}) {
        SCOPED_TRACE(how == Refusal::Directory ? "the directory's refusal" : "a lost race");
        ModuleRun run;
        run.os.KeyAt(0, "Y");
        run.os.KeyAt(0, "Y");
        int status = 0;
        {
            RefusedCreates refused(ListFile(run), 1000, how);
            status = run.Run(" INSTALL");
        }
        EXPECT_EQ(status, 1);
        EXPECT_EQ(run.os.local.find("Created"), std::string::npos);
        EXPECT_EQ(Count(run.os.local, "may we create one (Y/N)?"), 1U) << "asked once";
        EXPECT_NE(run.os.local.find("KESTRO could not be installed:"), std::string::npos);
        EXPECT_NE(run.os.local.find("cannot create"), std::string::npos);
        EXPECT_FALSE(run.host.Exists("3RDPARTY.DAT"));
        EXPECT_FALSE(run.host.Exists("KESTRO.DTE"));
    }
}

// The list's marker refused with no file there: the directory's refusal,
// said at once, not three seconds of waiting for a marker nobody holds.
TEST(InstallRefusals, AMarkerTheDirectoryRefusesIsAFailureAtOnce) {
    ModuleRun run;
    run.host.Write("3RDPARTY.DAT", std::string(Header) + "\r\n");
    const std::string marker = (std::filesystem::canonical(run.host.dir) / "3rdparty.daX").string();
    int status = 0;
    {
        RefusedCreates refused(marker, 1000, Refusal::Directory);
        status = run.Run(" INSTALL");
        EXPECT_EQ(refused.Tries(), 1);
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(run.os.now, 43200) << "no wait";
    EXPECT_EQ(run.os.local.find("Waiting for file access"), std::string::npos);
    EXPECT_EQ(run.os.local.find("refused with no file there"), std::string::npos);
    EXPECT_NE(run.os.local.find("cannot create " + marker), std::string::npos);
    EXPECT_EQ(run.host.Read("3RDPARTY.DAT"), std::string(Header) + "\r\n");
}

// Windows finds names in any case, so the DOS form's capitals name this
// directory; Linux does not, and a line in capitals is another directory's.
TEST(InstallRefusals, AnEntryInCapitalsIsTheModulesOwnWherePathsAreCaseBlind) {
#ifdef _WIN32
    const bool caseBlind = true;
#else
    const bool caseBlind = false;
#endif
    ModuleRun run;
    const std::string entry = InstallHere(run);
    ASSERT_FALSE(entry.empty());
    ASSERT_NE(Upper(entry), entry) << "the directory has letters in lower case";
    const std::string list =
        std::string(Header) + "\r\n" + Upper(entry) + "\r\n" + Menu + "\r\n/bbs/T.EXE *\r\n`2T\r\n";
    run.host.Write("3RDPARTY.DAT", list);
    run.os.local.clear();
    EXPECT_EQ(run.Run(" INSTALL"), 0);
    if (caseBlind) {
        EXPECT_EQ(run.host.Read("3RDPARTY.DAT"), list) << "no second entry";
        EXPECT_NE(run.os.local.find("KESTRO is already installed!"), std::string::npos);
    } else {
        EXPECT_EQ(run.host.Read("3RDPARTY.DAT"), list + entry + "\r\n" + Menu + "\r\n");
    }
    // The uninstall takes every entry of the module it finds.
    run.host.Write("3RDPARTY.DAT", list);
    run.os.local.clear();
    run.os.KeyAt(0, "y");
    for (const char key : std::string("n\r"))
        run.os.KeyAt(0, std::string(1, key));
    EXPECT_EQ(run.Run(" UNINSTALL"), 0);
    if (caseBlind) {
        EXPECT_EQ(run.host.Read("3RDPARTY.DAT"),
                  std::string(Header) + "\r\n/bbs/T.EXE *\r\n`2T\r\n");
    } else {
        EXPECT_EQ(run.host.Read("3RDPARTY.DAT"), list);
        EXPECT_NE(run.os.local.find("it appears it isn't installed"), std::string::npos);
    }
}

// Windows keeps a running program's file: it is renamed aside, so the game
// directory holds no KESTRO.EXE, and the sysop is told what is left to do.
TEST(InstallRefusals, TheRunningProgramsFileGoesOrIsRenamedAside) {
    ModuleRun run;
    ASSERT_FALSE(InstallHere(run).empty());
    run.host.Write("KESTRO.EXE", "program");
    run.os.local.clear();
    run.os.KeyAt(0, "y");
    for (const char key : std::string("y\r"))
        run.os.KeyAt(0, std::string(1, key));
    int status = 0;
    {
        RunningProgram running((std::filesystem::canonical(run.host.dir) / "KESTRO.EXE").string());
        status = run.Run(" UNINSTALL");
    }
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(run.host.Exists("KESTRO.EXE"));
#ifdef _WIN32
    EXPECT_EQ(run.host.Read("KESTRO.OLD"), "program");
    EXPECT_NE(
        run.os.local.find("KESTRO.EXE - renamed KESTRO.OLD, as Windows keeps a running program."),
        std::string::npos);
    EXPECT_NE(run.os.local.find("Delete KESTRO.OLD once KESTRO has ended."), std::string::npos);
#else
    EXPECT_FALSE(run.host.Exists("KESTRO.OLD"));
    EXPECT_NE(run.os.local.find("KESTRO.EXE - erased"), std::string::npos);
#endif
}
