#include "app.h"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "command.h"
#include "location_text.h"
#include "report.h"
#include "thermaport_config.h"

namespace cli {
namespace {

constexpr const char* kExamples =
    "Examples:\n"
    "  thermaport-cli list                      what is plugged in, and in what state\n"
    "  thermaport-cli --json list               the same as one JSON document, for a script\n"
    "  thermaport-cli upgrade                   the one controller plugged in\n"
    "  thermaport-cli upgrade --all --log batch.log\n"
    "                                           every controller, a line each in batch.log\n"
    "  thermaport-cli upgrade --watch --bell    each as it is plugged in, until Ctrl-C\n"
    "  thermaport-cli dump -o controller.bin    save its EEPROM image for support\n";

constexpr const char* kExitStatusHelp =
    "Exit status: 0 every chosen controller ended upgraded or not needed (list, dump: done); "
    "1 one failed or was refused; 2 usage error (also an unknown location, several controllers "
    "and none chosen); 3 no controller found; 4 the output could not be written.";

constexpr const char* kCommands[] = {"list", "upgrade", "dump"};

bool isCommand(const std::string& arg) {
    return std::find(std::begin(kCommands), std::end(kCommands), arg) != std::end(kCommands);
}

// "--location=1-2" names "--location".
std::string optionName(const std::string& arg) { return arg.substr(0, arg.find('=')); }

// What CLI11 says of a command line it refuses does not always name the
// argument at fault: an unknown option before the command, or a command's
// option given before it, comes out as "A subcommand is required". This
// looks for those first, by the options the parser itself was given; empty
// when they are not the fault.
std::string misplacedArgument(const std::vector<std::string>& args, CLI::App& app) {
    CLI::App* command = nullptr;
    for (auto arg = args.begin() + 1; arg != args.end(); ++arg) {
        if (*arg == "--") break;
        if (command == nullptr && isCommand(*arg)) {
            command = app.get_subcommand(*arg);
            continue;
        }
        const bool isOption = arg->size() > 1 && arg->front() == '-';
        if (command != nullptr) {
            if (isOption && command->get_option_no_throw(optionName(*arg)) == nullptr &&
                app.get_option_no_throw(optionName(*arg)) != nullptr && *arg != "--json") {
                return optionName(*arg) + " goes before the command: thermaport-cli " +
                       optionName(*arg);
            }
            continue;
        }
        if (!isOption) {
            return "unknown command '" + Echo(*arg) + "' (the commands: list, upgrade, dump)";
        }
        const std::string name = optionName(*arg);
        if (app.get_option_no_throw(name) != nullptr) continue;
        std::string owners;
        for (const char* known : kCommands) {
            if (app.get_subcommand(known)->get_option_no_throw(name) != nullptr) {
                owners += (owners.empty() ? "" : ", ") + std::string(known);
            }
        }
        if (!owners.empty()) {
            return name + " goes after the command (an option of " + owners + ")";
        }
        return "unknown option " + Echo(name);
    }
    return {};
}

// The message for a command line the parser refused, with whatever of it
// is echoed cut short.
std::string parseErrorMessage(const std::vector<std::string>& args, CLI::App& app,
                              const CLI::ParseError& error) {
    const std::string misplaced = misplacedArgument(args, app);
    if (!misplaced.empty()) return misplaced;
    std::string message = error.what();
    // CLI11 quotes the arguments it did not expect after a colon.
    const std::string unexpected = "not expected: ";
    if (const std::size_t at = message.find(unexpected); at != std::string::npos) {
        message = message.substr(0, at + unexpected.size()) +
                  Echo(message.substr(at + unexpected.size()));
    }
    return message;
}

// A command line the parser refused still asked for JSON if it says --json
// anywhere; its document names the first command it names, if any.
void PrintParseErrorDocument(const std::vector<std::string>& args, const std::string& error,
                             int exitStatus, std::ostream& out) {
    if (args.empty() || std::find(args.begin() + 1, args.end(), "--json") == args.end()) return;
    std::string command;
    for (auto arg = args.begin() + 1; arg != args.end() && command.empty(); ++arg) {
        if (isCommand(*arg)) command = *arg;
    }
    out << ErrorDocument(command, error, {}, exitStatus).dump(2) << '\n';
}

// Values a user may leave empty by mistake (--serial ""), which would
// otherwise read as not given at all.
struct GivenText {
    const CLI::Option* option;
    const std::string* value;
};

int Parsed(const std::vector<std::string>& args, Console& console) {
    CLI::App app{
        "Upgrade Quorvex USB temperature controllers from product id 0xD4C0 to 0x6001, "
        "and list or dump them.",
        "thermaport-cli"};
    app.set_version_flag("--version", "thermaport-cli " THERMAPORT_VERSION);
    app.require_subcommand(1);
    app.footer(std::string(kExamples) + "\n" + kExitStatusHelp);
    Options options;
    const std::string locationHelp =
        std::string("where the controller is plugged in: ") + LocationFormHelp();
    // Before the command or after it alike.
    app.add_flag("--json", options.json, "Print JSON (also after the command)");

    auto* list = app.add_subcommand("list", "List the controllers plugged in and their state");
    list->add_flag("--json", options.json, "Print one JSON document");

    auto* upgrade = app.add_subcommand(
        "upgrade", "Upgrade the controller (the only one plugged in, or the ones chosen)");
    auto* location = upgrade->add_option("--location", options.location, locationHelp);
    auto* serial = upgrade->add_option(
        "--serial", options.serial, "the controller with this serial number (if only one has it)");
    auto* all =
        upgrade->add_flag("--all", options.all, "every controller plugged in, one at a time");
    auto* watch = upgrade->add_flag(
        "--watch", options.watch,
        "wait for controllers and upgrade each as it is plugged in, until Ctrl-C");
    upgrade->add_flag("--dry-run", options.dryRun, "read only and say what would happen");
    auto* log = upgrade->add_option(
        "--log", options.log,
        "append one JSON line per controller handled to this file, each synced to the disk");
    upgrade->add_flag("--bell", options.bell, "--watch: ring the terminal bell as each is done")
        ->needs(watch);
    upgrade->add_flag("--json", options.json, "Print one JSON document (--watch: one per line)");
    location->excludes(serial)->excludes(all)->excludes(watch);
    serial->excludes(all)->excludes(watch);
    all->excludes(watch);

    auto* dump =
        app.add_subcommand("dump", "Save a controller's 128-byte EEPROM image (read only)");
    auto* dumpLocation = dump->add_option("--location", options.location, locationHelp);
    auto* output = dump->add_option("-o,--output", options.output,
                                    "the file to write the image to; - for standard output");
    dump->add_flag("--json", options.json, "Print the image and its decoded fields as JSON");

    std::vector<const char*> argv;
    for (const auto& arg : args) argv.push_back(arg.c_str());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError& error) {
        std::ostringstream said;
        const int code = app.exit(error, console.out, said);
        if (code == 0) return kExitOk;  // --help, --version
        const std::string message = parseErrorMessage(args, app, error);
        console.err << "thermaport-cli: " << message << "\n"
                    << "Run 'thermaport-cli --help' for more information.\n";
        PrintParseErrorDocument(args, message, kExitUsage, console.out);
        return kExitUsage;
    }

    const std::string name = list->parsed() ? "list" : upgrade->parsed() ? "upgrade" : "dump";
    Command command(console, options, name);
    for (const GivenText given :
         {GivenText{location, &options.location}, GivenText{serial, &options.serial},
          GivenText{log, &options.log}, GivenText{dumpLocation, &options.location},
          GivenText{output, &options.output}}) {
        if (given.option->count() > 0 && given.value->empty()) {
            return command.Decline(
                UsageError(given.option->get_name() + " was given an empty value"));
        }
    }
    if (list->parsed()) return command.List();
    if (upgrade->parsed()) return command.Upgrade();
    return command.Dump();
}

}  // namespace

int Run(const std::vector<std::string>& args, Console& console) {
    const int status = Parsed(args, console);
    // Whatever the command did, a reader that did not get all of its output
    // must not take it for done.
    console.out.flush();
    console.err.flush();
    std::string failure = console.writeFailure();
    if (failure.empty() && (console.out.fail() || console.err.fail())) {
        failure = "the output could not be written";
    }
    if (failure.empty()) return status;
    console.err.clear();
    console.err << "thermaport-cli: write error: " << failure << '\n' << std::flush;
    return kExitWriteError;
}

}  // namespace cli
