#include "batch/start_arguments.h"

#include <algorithm>

namespace zentavo {

namespace {

bool Listed(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

Arguments ReadArguments(int argc, char** argv, const ArgumentSyntax& syntax) {
    Arguments read;
    bool onlyPaths = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.empty()) {
            read.error = "an empty PATH names nothing";
            return read;
        }
        if (onlyPaths || arg[0] != '-' || arg == "-") {
            read.paths.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyPaths = true;
            continue;
        }
        const std::size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        if (Listed(syntax.flags, name) && eq == std::string::npos) {
            read.options.emplace_back(name, std::string());
        } else if (Listed(syntax.valued, name) && eq != std::string::npos) {
            read.options.emplace_back(name, arg.substr(eq + 1));
        } else if (Listed(syntax.valued, name)) {
            if (i + 1 >= argc) {
                read.error = "option '" + name + "' needs a value";
                return read;
            }
            read.options.emplace_back(name, argv[++i]);
        } else {
            read.error = "unknown option '" + arg + "'";
            return read;
        }
    }
    return read;
}

}  // namespace zentavo
