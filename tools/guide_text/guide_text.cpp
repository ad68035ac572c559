// guide_text GUIDE.md GUIDE.TXT: the sysop's guide as the release archive's
// plain text, CR LF line ends, made anew by every build.
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/guide_text/markdown_text.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: guide_text GUIDE.md GUIDE.TXT\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "guide_text: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::stringstream markdown;
    markdown << in.rdbuf();
    std::string text;
    try {
        text = WithCrLf(MarkdownToText(markdown.str()));
    } catch (const TextError& error) {
        std::cerr << "guide_text: " << argv[1] << " " << error.what() << "\n";
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::cerr << "guide_text: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
