// One reader of the programs' arguments: [OPTION...] [PATH...] in any order, shared by the
// command line and the windows, so that each reads "--max-side TEXT" and its PATHs alike.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zentavo {

struct ArgumentSyntax {
    std::vector<std::string> valued;  // options that take a value: "--name VALUE", "--name=VALUE"
    std::vector<std::string> flags;   // options without one: "--name"
    // Valued options whose value must be a size list (IsSizeList): "--max-side".
    std::vector<std::string> sizeLists;
};

struct Arguments {
    // Options in the order given, each once: name as written without "=VALUE", and value ("" for
    // a flag).
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> paths;  // in the order given, as written
    // Empty when every argument was read; else why the first unreadable one was refused, and
    // `options` and `paths` hold what came before it (so an earlier "--help" can still win).
    std::string error;
};

// Reads argv[1] on. An argument not starting with "-", "-" itself and everything after "--" is a
// PATH; an empty argument names nothing and is refused; so is an unknown option, a value given to
// a flag, a valued option at the end without its value, a size option whose value is no size
// list, and an option given again with another value (a photo named "--max-side=1.jpg" among the
// PATHs of a shell's "*" must not pass for a second size; the error names both values). The
// same option with the same value twice counts once.
Arguments ReadArguments(int argc, char** argv, const ArgumentSyntax& syntax);

}  // namespace zentavo
