/*
 * Turns the facts found about a path into the sentence saying why a write there would fail.
 * WriteFault returns at the first obstacle, so the order of its checks decides which reason is
 * given.
 */
#include "platform/file_facts.h"
#include "platform/files.h"

const char* KindName(PathKind kind) {
    switch (kind) {
    case PathKind::Directory:
        return "a directory";
    case PathKind::Device:
        return "a device";
    case PathKind::Fifo:
        return "a FIFO";
    case PathKind::Socket:
        return "a socket";
    default:
        return "no regular file";
    }
}

std::string NotAFile(const std::string& path, const std::string& what) {
    return path + " is " + what + ", not a file: put the game's own file in its place";
}

std::string WriteFault(const std::string& path) {
    const PathFacts facts = ExaminePath(ResolvePath(path));
    // Tested before the kind, which describes the link's target: a link to a regular file would
    // otherwise pass.
    if (facts.link) return NotAFile(facts.path, LinkName);
    if (facts.kind == PathKind::Missing) {
        // A reason given here means the look itself failed, so the path is not treated as a file
        // yet to be made.
        if (!facts.notReadable.empty())
            return "cannot examine " + facts.path + ": " + facts.notReadable;
        // Made when missing: its directory must take a new file.
        const std::string dir = DirectoryOf(facts.path);
        const PathFacts where = ExaminePath(dir);
        if (where.kind != PathKind::Directory)
            return "cannot create " + facts.path + ": no directory " + dir;
        if (!where.notWritable.empty())
            return "cannot create " + facts.path + ": " + where.notWritable;
        return "";
    }
    if (facts.kind != PathKind::File) return NotAFile(facts.path, KindName(facts.kind));
    if (!facts.notWritable.empty()) return "cannot open " + facts.path + ": " + facts.notWritable;
    return "";
}
