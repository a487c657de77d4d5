/*
 * Reads argv once, left to right, sorting each argument into `paths` or `options` by the name
 * lists of ArgumentSyntax. `Take` records each option, merging repeats and checking size lists.
 * The first refused argument stops reading: `error` is set, and what was read before it is kept.
 */
#include "batch/start_arguments.h"

#include <algorithm>

#include "scale/max_side.h"

namespace zentavo {

namespace {

bool Listed(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Adds the option `name` with `value` to `read`, or says why it cannot be taken.
std::string Take(const ArgumentSyntax& syntax, const std::string& name, const std::string& value, Arguments* read) {
    // A repeat with the same value is accepted but not added again, so each name appears once in
    // `options`.
    for (const auto& [earlier, earlierValue] : read->options) {
        if (earlier != name) continue;
        if (earlierValue == value) return {};
        return "option '" + name + "' given twice with different values, '" + earlierValue + "' and '" + value +
               "' (PATHs that start with \"-\" go after \"--\")";
    }
    // Only names listed in `sizeLists` get their value checked. A flag's empty value never reaches
    // this check.
    if (Listed(syntax.sizeLists, name) && !IsSizeList(value)) {
        return name + " takes sizes in pixels, one or several separated by commas (\"800\", \"800,1200\"), not '" +
               value + "'";
    }
    read->options.emplace_back(name, value);
    return {};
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
        // After "--", even "--x" is a path. A lone "-" is a path too.
        if (onlyPaths || arg[0] != '-' || arg == "-") {
            read.paths.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyPaths = true;
            continue;
        }
        // The name is everything before the first '=': "--max-side=800" gives "--max-side" and
        // "800". A flag written with "=VALUE" matches neither valued branch and is refused as an
        // unknown option, with the whole argument shown.
        const std::size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        if (Listed(syntax.flags, name) && eq == std::string::npos) {
            read.error = Take(syntax, name, std::string(), &read);
        } else if (Listed(syntax.valued, name) && eq != std::string::npos) {
            read.error = Take(syntax, name, arg.substr(eq + 1), &read);
        } else if (Listed(syntax.valued, name)) {
            if (i + 1 >= argc) {
                read.error = "option '" + name + "' needs a value";
                return read;
            }
            // The next argument is taken verbatim as the value, even when it starts with "-", and
            // `i` moves past it.
            read.error = Take(syntax, name, argv[++i], &read);
        } else {
            read.error = "unknown option '" + arg + "'";
        }
        // `Take` returns an empty string on success, so only a refusal ends the loop early.
        if (!read.error.empty()) return read;
    }
    return read;
}

}  // namespace zentavo
