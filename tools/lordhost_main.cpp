/*
 * Runs the command line: main looks up the first argument in Commands, hands the rest to that
 * entry's function and turns exceptions into messages and exit statuses. The sample command is
 * here too; it builds a fixed set of warriors and drop-file fields and passes them to the shared
 * writers. Nothing ties the Usage text to the Commands table, so a new command has to be added to
 * both.
 */
#include "tools/lordhost.h"

#include <iostream>

namespace lordhost {

namespace {

// Goes to standard output with status 0 for help, and to standard error with status 2 when no
// command is given.
constexpr const char* Usage =
    R"(usage: lordhost COMMAND DIR ...
  sample DIR                      sample Player.Dat and INFO.0 for a local caller
  players DIR WARRIOR...          write Player.Dat, one record per WARRIOR (record 1 = player 0):
                                    NAME:LEVEL:SEX   (SEX 5 or f = female)
                                    deleted | empty | raw:COUNT:NAME:LEVEL:SEX
  drop DIR NODE [options]         write INFO.<NODE>, 14 fields, CR LF:
                                    --player 0 --graphics 3 --field3 '' --field4 ''
                                    --minutes 60 --name '`2Tester' --first Test --last Er
                                    --port 1 --field10 0 --speed 0 --comm FOSSIL
                                    --field13 '' --field14 ''  --fields N (first N only)
  thirdparty DIR [--no-header] [LINE...]
                                  write 3RDPARTY.DAT
  show DIR [--raw]                mail credits, LogNow.TXT, DarkBar.TXT, KESTRO.DTE
  day DIR PLAYER [DAY|today|reset]
                                  print or set a player's KESTRO.DTE record
  append DIR [--every S] [--hold S] [--for S] FILE=BLOCK...
                                  as the game does while nodes play: in turn, one FILE a
                                  round, take its lock marker (FILE with its last character
                                  X, created exclusively, holding K CR LF), append BLOCK ('|'
                                  ends a line, {n} is the round number), let the marker go;
                                  until SIGTERM or --for passes, then print the rounds done
                                  and the longest wait for a marker
  help                            this text
)";

// Arguments are ignored, so help followed by other words still succeeds.
int CmdHelp(const Args&) {
    std::cout << Usage;
    return 0;
}

// A row of the command table. usage is the short form main prints when run throws a UsageError;
// run gets the arguments after the command's name and returns the exit status.
struct Command {
    const char* name;
    const char* usage;
    int (*run)(const Args&);
};

// Names must differ: the search in main does not stop at a match, so the last of two equal ones
// would win.
constexpr Command Commands[] = {
    {"sample", "sample DIR", CmdSample},
    {"players",
     "players DIR WARRIOR... (NAME:LEVEL:SEX | deleted | empty | raw:COUNT:NAME:LEVEL:SEX)",
     CmdPlayers},
    {"drop", "drop DIR NODE [--player N] [--name TEXT] ... [--fields N]", CmdDrop},
    {"thirdparty", "thirdparty DIR [--no-header] [LINE...]", CmdThirdParty},
    {"show", "show DIR [--raw]", CmdShow},
    {"day", "day DIR PLAYER [DAY|today|reset]", CmdDay},
    {"append", "append DIR [--every S] [--hold S] [--for S] FILE=BLOCK...", CmdAppend},
    {"help", "help", CmdHelp},
};

// The count covers the backtick codes as well: "`2Sir `0Robin" counts 13 bytes. The length is not
// checked here, so a name must fit the record's 20 bytes.
Warrior Named(const std::string& name, std::int16_t level, std::uint8_t sex) {
    Warrior w;
    w.name = name;
    w.count = static_cast<std::uint8_t>(name.size());
    w.level = level;
    w.sex = sex;
    return w;
}

} // namespace

int CmdSample(const Args& args) {
    if (args.size() != 1) throw UsageError("sample needs one DIR");
    // The place in the list is the player number: the empty Warrior is player 5 and the one after
    // it player 6.
    const std::vector<Warrior> warriors{
        Named("`2Sir `0Robin", 5, 0),           Named("Barak", 12, 0),
        Named("`%Lady `#Violet", 8, FemaleSex), Named("Deleted Account", 1, 0),
        Named("Grimwald the Old", 15, 0),       Warrior{},
        Named("`!Elsa", 1, FemaleSex),          Named("Tamsin", 3, FemaleSex),
    };
    // Fields not set below keep their defaults. Indices count from 0, so drop[10] is the eleventh
    // field.
    std::vector<std::string> drop = DefaultDropFields();
    // g++ 12 at -O3 takes the string copies here for overlapping ones (its
    // bug 105651): only this spot is silenced.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    drop[0] = "0";  // player
    drop[4] = "60"; // minutes
    // Taken from the first warrior, so the drop file and record 0 carry the same name, codes
    // included.
    drop[5] = NameOf(warriors[0]);
    drop[6] = "Local";
    drop[7] = "Sysop";
    drop[8] = "0";         // port
    drop[10] = "0";        // speed: a local call
    drop[11] = "INTERNAL"; // comm type
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

    // The directory comes first, because WriteBytes opens a file but makes no directory for it.
    MakeDir(args[0]);
    WritePlayers(args[0], warriors);
    WriteDropFile(args[0], "0", drop);
    std::cout << "Player.Dat: " << warriors.size() << " record(s)\n";
    for (std::size_t i = 0; i < warriors.size(); ++i) {
        std::cout << "  " << DescribeWarrior(i, warriors[i]) << '\n';
    }
    std::cout << "INFO.0: player 0 \"" << drop[5] << "\", graphics " << drop[1] << ", " << drop[4]
              << " minutes, port " << drop[8] << ", speed " << drop[10] << ", " << drop[11] << '\n';
    return 0;
}

} // namespace lordhost

int main(int argc, char** argv) {
    using namespace lordhost;
    if (argc < 2) {
        std::cerr << Usage;
        return 2;
    }
    const std::string name = argv[1];
    // With a command and nothing after it, both pointers are equal and args is empty.
    const Args args(argv + 2, argv + argc);
    // Declared outside the try so that the handler can print the command's own usage; it stays
    // null for an unknown name, which gets the general form.
    const Command* command = nullptr;
    for (const auto& c : Commands) {
        if (name == c.name) command = &c;
    }
    try {
        // Thrown inside the try, so an unknown command is reported in the same way as bad
        // arguments.
        if (command == nullptr) throw UsageError("unknown command \"" + name + "\"");
        return command->run(args);
    } catch (const UsageError& e) {
        std::cerr << "lordhost: " << e.what() << '\n'
                  << "usage: lordhost " << (command ? command->usage : "COMMAND DIR ...")
                  << "  (lordhost help lists all)\n";
        return 2;
    } catch (const Failure& e) {
        std::cerr << "lordhost: " << e.what() << '\n';
        return 1;
    } catch (const fs::filesystem_error& e) {
        // Comes from file-system calls made without an error code, such as the is_directory test
        // in MakeDir.
        std::cerr << "lordhost: " << e.what() << '\n';
        return 1;
    }
}
