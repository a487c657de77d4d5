// The one reader of the programs' arguments.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "batch/start_arguments.h"

namespace {

using Options = std::vector<std::pair<std::string, std::string>>;
using Strings = std::vector<std::string>;

// args leaves out the program name; options holds the name/value pairs in the order they are read,
// with an empty value for a flag; error is empty when the arguments are accepted.
struct ArgumentsCase {
    const char* name;
    Strings args;
    Options options;
    Strings paths;
    std::string error;
};

class ReadArgumentsTest : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(ReadArgumentsTest, OptionsAndPathsInOrder) {
    const ArgumentsCase& c = GetParam();
    Strings args = c.args;
    // The tests expect no "program" among the paths, so the first argv entry is not read as an
    // argument.
    args.insert(args.begin(), "program");
    std::vector<char*> argv;
    // The pointers point into the strings of args, which is a local, so they stay valid for the
    // whole call.
    for (std::string& a : args) argv.push_back(a.data());
    const zentavo::Arguments read = zentavo::ReadArguments(
        static_cast<int>(argv.size()), argv.data(),
        {.valued = {"--max-side", "--copyright"}, .flags = {"--help", "-h"}, .sizeLists = {"--max-side"}});
    EXPECT_EQ(read.options, c.options);
    EXPECT_EQ(read.paths, c.paths);
    EXPECT_EQ(read.error, c.error);
}

// An option given twice with the same value is kept once, in the place where it first appeared. A
// valued option takes the next argument even when it starts with "-". A lone "-" counts as a path.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadArgumentsTest,
    testing::Values(
        ArgumentsCase{"Nothing", {}, {}, {}, ""},
        ArgumentsCase{"PathsAroundAnOption", {"W/", "--max-side", " 800 ,1200", "b.jpeg"},
                      {{"--max-side", " 800 ,1200"}}, {"W/", "b.jpeg"}, ""},
        ArgumentsCase{"EqualsForm", {"--max-side=800,1200"}, {{"--max-side", "800,1200"}}, {}, ""},
        ArgumentsCase{"ValueMayStartWithADash", {"--copyright", "-5"}, {{"--copyright", "-5"}}, {}, ""},
        ArgumentsCase{"DashIsAPath", {"-"}, {}, {"-"}, ""},
        ArgumentsCase{"AfterDoubleDashAllArePaths", {"--", "--max-side", "-x"}, {}, {"--max-side", "-x"}, ""},
        ArgumentsCase{"Flag", {"-h"}, {{"-h", ""}}, {}, ""},
        // What came before a refused argument is kept, so an earlier --help still answers.
        ArgumentsCase{"UnknownOption", {"--help", "--size", "800"}, {{"--help", ""}}, {}, "unknown option '--size'"},
        ArgumentsCase{"FlagWithAValue", {"--help=yes"}, {}, {}, "unknown option '--help=yes'"},
        ArgumentsCase{"ValueMissing", {"W", "--max-side"}, {}, {"W"}, "option '--max-side' needs a value"},
        ArgumentsCase{"EmptyPath", {""}, {}, {}, "an empty PATH names nothing"},
        // A shell's "*" over a folder holding a photo named "--max-side=1.jpg".
        ArgumentsCase{"GivenAgainWithAnotherValue",
                      {"-h", "--max-side", "800", "--max-side=1.jpg", "a.jpg"},
                      {{"-h", ""}, {"--max-side", "800"}},
                      {},
                      "option '--max-side' given twice with different values, '800' and '1.jpg' (PATHs that start "
                      "with \"-\" go after \"--\")"},
        ArgumentsCase{"GivenAgainWithTheSameValue", {"--max-side=800", "-h", "--max-side", "800", "-h"},
                      {{"--max-side", "800"}, {"-h", ""}}, {}, ""},
        ArgumentsCase{"ValueThatIsNoSizeList", {"--help", "--max-side", "800px"}, {{"--help", ""}}, {},
                      "--max-side takes sizes in pixels, one or several separated by commas (\"800\", \"800,1200\"), "
                      "not '800px'"},
        ArgumentsCase{"OtherValuesAreTakenAsTheyAre", {"--copyright", "(c) 800px"}, {{"--copyright", "(c) 800px"}}, {},
                      ""}),
    [](const testing::TestParamInfo<ArgumentsCase>& info) { return std::string(info.param.name); });

}  // namespace
