// thermaport-cli-demo, the command line on its bench of simulated
// controllers, run as a program of its own with its standard output and
// error where a shell would put them: a full disk, a file, a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "child_output.h"
#include "controller_image.h"

extern char** environ;

namespace {

using Sink = clitest::ChildOutput;

struct Ended {
    int status = -1;  // the exit status; -1 when ended by a signal
};

// The demo with `args`, in `folder`, its output to `out` and `err`.
Ended RunDemo(const std::vector<std::string>& args, const Sink& out, const Sink& err,
              const std::string& folder = ".") {
    std::vector<std::string> argv{THERMAPORT_CLI_DEMO_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (auto& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, out.fd(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&files, err.fd(), STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&files, folder.c_str());
    pid_t pid = 0;
    const int error = posix_spawn(&pid, pointers[0], &files, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (error != 0) {
        ADD_FAILURE() << "cannot start " << pointers[0];
        return {};
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(DemoProgram, OutputToAFullDiskIsAWriteError) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list"}, {"list", "--json"}, {"--json", "list"}}) {
        SCOPED_TRACE(args.back());
        const Sink full("/dev/full");
        const Sink err;
        EXPECT_EQ(RunDemo(args, full, err).status, 4) << err.text();
        EXPECT_NE(err.text().find("thermaport-cli: write error: No space left on device\n"),
                  std::string::npos)
            << err.text();
    }
    // Standard error full ("Wrote the 128-byte EEPROM image ..." lost):
    // nothing can be said, and the status says it.
    const Sink out;
    const Sink full("/dev/full");
    EXPECT_EQ(RunDemo({"dump", "--location", "1-2", "-o", "-"}, out, full).status, 4);
    EXPECT_EQ(out.text().size(), 128u);
}

TEST(DemoProgram, DumpToADashWritesTheBytesToStandardOutput) {
    char folder[] = "/tmp/thermaport-demo-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const Sink out;
    const Sink err;
    EXPECT_EQ(RunDemo({"dump", "--location", "1-2", "-o", "-"}, out, err, folder).status, 0)
        << err.text();
    const auto image = d2xx::sim::makeControllerImage();
    EXPECT_EQ(out.text(), std::string(image.begin(), image.end()));
    EXPECT_NE(access((std::string(folder) + "/-").c_str(), F_OK), 0) << "no file named -";
    rmdir(folder);
}

}  // namespace
