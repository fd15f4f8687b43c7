// Runs thermaport-cli's Run() in the test's process, with its output caught
// and its device events scripted, whatever backend the test links.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app.h"

namespace clitest {

struct Outcome {
    int exitStatus = -1;
    std::string out;
    std::string err;
    nlohmann::json json() const { return nlohmann::json::parse(out); }
    // The lines of standard output.
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) result.push_back(line);
        return result;
    }
};

// Device events for --watch that run one step of a script at each wait
// (plugging and pulling out controllers), and stop the watch after the last.
class ScriptedEvents final : public cli::DeviceEvents {
public:
    using Step = std::function<void(std::vector<DWORD>& departed)>;
    ScriptedEvents(std::vector<Step> steps, bool& stop) : steps_(std::move(steps)), stop_(stop) {}
    void Wait(std::chrono::milliseconds, const std::function<bool()>&,
              std::vector<DWORD>& departed) override {
        if (next_ < steps_.size()) {
            steps_[next_++](departed);
        } else {
            stop_ = true;
        }
    }
    std::string How() const override { return "a script"; }

private:
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    bool& stop_;
};

struct RunOptions {
    std::function<bool()> interrupted;
    std::vector<ScriptedEvents::Step> watchScript;
    bool terminal = false;  // colour and progress, as on a terminal
};

inline Outcome RunCli(std::initializer_list<std::string> args, RunOptions options = {}) {
    std::ostringstream out;
    std::ostringstream err;
    cli::Console console{out, err};
    console.colour = options.terminal;
    console.progress = options.terminal;
    bool stop = false;
    console.interrupted = [&] { return stop || (options.interrupted && options.interrupted()); };
    console.deviceEvents = [&]() -> std::unique_ptr<cli::DeviceEvents> {
        return std::make_unique<ScriptedEvents>(options.watchScript, stop);
    };
    std::vector<std::string> argv{"thermaport-cli"};
    argv.insert(argv.end(), args.begin(), args.end());
    Outcome outcome;
    outcome.exitStatus = cli::Run(argv, console);
    outcome.out = out.str();
    outcome.err = err.str();
    return outcome;
}

}  // namespace clitest
