// --help and --version of every program: answered before anything else,
// also where the program would otherwise need its files.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/tool_process.h"

namespace {

class ProgramFlags : public ToolDir {};

TEST_F(ProgramFlags, EveryProgramAnswersHelpAndVersionInAnEmptyDirectory) {
  for (const char* program : {"indexer", "indextest", "msgsets", "msgcomp", "wghost"}) {
    SCOPED_TRACE(program);
    const tool_result help = run_tool(program, {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.output.rfind(std::string("Usage: ") + program, 0), 0u) << help.output;
    const tool_result version = run_tool(program, {"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.output.rfind(std::string(program) + " V1.00 (build ", 0), 0u) << version.output;
    // Nothing was made or looked for: the directory is still empty.
    EXPECT_TRUE(std::filesystem::is_empty(dir_));
  }
}

// A command line the program does not understand is a usage error.
TEST_F(ProgramFlags, AWrongCommandLineEndsWithStatusTwo) {
  const struct {
    const char* program;
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {"indextest", {}, "Give exactly one keyword (0 arguments given)."},
      {"indextest", {"a", "b"}, "Give exactly one keyword (2 arguments given)."},
      {"msgsets", {}, "No command given."},
      {"msgsets", {"Delete", "1"}, "The command must be Import, Export or Clear."},
      {"msgsets", {"Clear"}, "Wrong number of arguments for the command."},
      {"msgcomp", {}, "Usage: msgcomp NAME.MSG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + std::to_string(c.args.size()));
    const tool_result run = run_tool(c.program, c.args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.output.find(c.reason), std::string::npos) << run.output;
  }
}

}  // namespace
