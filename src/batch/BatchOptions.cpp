/*
 * Turns the command line of zarnik-batch into a filled BatchOptions, or into the status to exit
 * with. The program's options and those of its commands are declared on one CLI11 parser, then the
 * parse runs, and only afterwards are the results checked, since the checks need to know which
 * command was named and which options were really given. Checks run from the general to the
 * particular: program options against the command, output conflicts, resuming, completion of the
 * run options, then the command's own rules. The first one that fails ends the parse with its
 * message.
 */
#include "batch/BatchOptions.h"

#include "model/ParameterTable.h"

#include <CLI/CLI.hpp>

#include <string>

namespace {

// The model parameters as the help lists them: one line each.
std::string parameterHelp()
{
    std::string text = "Model parameters (--set NAME=VALUE, sweep --vary NAME=..., the \"model\" object of a "
                       "scenario file), each with its default and its range:\n";
    for (const ModelParameter& p : modelParameters()) {
        text += "  " + std::string(p.name) + " = " + p.format(p.defaultValue());
        // A parameter without a unit has an empty string here, so no stray blank is printed after
        // its default.
        if (*p.unit)
            text += std::string(" ") + p.unit;
        text += " (" + p.format(p.minimum) + ".." + p.format(p.maximum) + "): " + p.meaning + "\n";
    }
    return text;
}

// A command and the value that names it (screen marks itself in its own
// options instead).
struct NamedCommand {
    CLI::App* app;
    std::optional<BatchOptions::Command> command;
};

// The options given before the command's name belong to the program; each
// must be one that the command takes, and be given on one side only.
std::optional<std::string> checkProgramOptionsFor(const CLI::App& program, const CLI::App& command)
{
    // Options left at their defaults have a count of 0 and are skipped; only what the user typed
    // can be refused.
    for (const CLI::Option* given : program.get_options([](const CLI::Option* o) { return o->count() > 0; })) {
        const std::string name = given->get_name();
        const CLI::Option* own = nullptr;
        for (const CLI::Option* o : command.get_options())
            if (o->get_name() == name)
                own = o;
        if (!own)
            return command.get_name() + ": " + name + " cannot be given (zarnik-batch " + command.get_name() +
                   " --help lists what it takes)";
        // A list (--set) gathers both sides; a flag given twice is still one.
        const bool single = given->get_expected_min() > 0 && given->get_expected_max() == 1;
        // An option of exactly one value has a minimum and maximum of 1, so it counts as single. A
        // flag has a minimum of 0 and a list a maximum above 1, so neither is refused here.
        if (single && own->count() > 0)
            return name + ": given twice, before and after '" + command.get_name() + "'";
    }
    return std::nullopt;
}

}  // namespace

std::optional<int> parseBatchOptions(int argc, const char* const* argv, BatchOptions& o, std::ostream& out,
                                     std::ostream& err)
{
    CLI::App app{"Plays air-defence battles without a window and prints their event log and statistics."};
    app.name("zarnik-batch");
    addRunOptions(app, o,
                  {RunOption::Battles, RunOption::Seed, RunOption::Scenario, RunOption::Speed, RunOption::FirstBattle,
                   RunOption::MaxSteps, RunOption::StatsOnly, RunOption::Json, RunOption::Csv,
                   RunOption::SaveScenario, RunOption::Until, RunOption::Summary, RunOption::Resume});

    using Command = BatchOptions::Command;
    // The options object is passed twice where a command needs both the shared run options and its
    // own, as BatchOptions derives from both.
    const NamedCommand commands[] = {
        {addSweepCommand(app, o, o), Command::Sweep},
        {addCompareCommand(app, o, o), Command::Compare},
        {addMergeCommand(app, o, o), Command::Merge},
        {addScreenCommand(app, o, o.screen), std::nullopt},
        {addOptimizeCommand(app, o, o.optimize), Command::Optimize},
    };
    // An option of the program's after the command's name reaches the
    // program, to be refused below with the command named, when the command
    // does not take it.
    for (const NamedCommand& c : commands)
        c.app->fallthrough();
    // No command at all is valid and means a plain run; two commands are a parse error.
    app.require_subcommand(0, 1);

    app.footer(
        parameterHelp() +
        "\n"
        "A result file is written beside its target and replaces it only when the run completes; a symbolic link "
        "is followed, and a device or FIFO is written in place when the run completes.\n"
        "\n"
        "Ctrl-C, SIGTERM or SIGHUP stops the run: no new battle starts, the statistics of the battles completed so "
        "far are printed and no file is replaced.\n"
        "\n"
        "With --max-steps, standard error tells after the statistics how many battles were cut.\n"
        "\n"
        "Exit status:\n"
        "  0    the run completed and every output was written\n"
        "  1    an output could not be written at the end of the run\n"
        "  2    wrong input or an unwritable output, found before any battle\n"
        "  130  stopped by Ctrl-C (SIGINT)\n"
        "  143  stopped by SIGTERM\n"
        "  129  stopped by SIGHUP\n"
        "  141  standard output or a result was a pipe that its reader closed");

    try {
        // CallForHelp derives from ParseError, so its handler must come first, or --help would end
        // with status 2.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        std::string message = e.what();
        // A parser message may span lines; flattening it keeps the promise of a one-line message.
        for (char& c : message)
            if (c == '\n')
                c = ' ';
        err << "zarnik-batch: " << message << '\n';
        return 2;
    }
    const CLI::App* command = nullptr;
    // At most one command can have been parsed, so the loop finds one or leaves the pointer null
    // for a plain run.
    for (const NamedCommand& c : commands)
        if (c.app->parsed()) {
            if (c.command)
                o.command = *c.command;
            command = c.app;
        }
    const auto refuse = [&err](const std::string& message) {
        err << "zarnik-batch: " << message << '\n';
        return 2;
    };
    if (o.resumePath && (o.saveScenarioPath || o.command == Command::Merge))
        return refuse("--resume: goes on with a run, a sweep or a comparison only");
    if (command)
        if (auto wrong = checkProgramOptionsFor(app, *command))
            return refuse(*wrong);
    // Stands before the early return for --resume, so that a resumed run is checked for
    // conflicting outputs too.
    if (auto conflict = conflictBetweenOutputs(o))
        return refuse(*conflict);
    if (o.resumePath) {
        // Only the interrupted run's own options may come with --resume;
        // what they are is known once the partial file is read.
        for (const CLI::Option* option : app.get_options()) {
            const std::string name = option->get_name();
            if (option->count() > 0 && name != "--resume" && name != "--jobs" && name != "--delay")
                o.resumeWithOptions = true;
        }
        const GivenOptions given(app, command);
        o.delayGiven = given.count("--delay") > 0;
        if (command)
            o.resumeWithOptions = true;
        // With --resume and --jobs 4 alone the parse ends here, before the run options are
        // completed. Adding --max-steps 500, or naming a command, sets the flag and goes on
        // through the checks below.
        if (!o.resumeWithOptions)
            return std::nullopt;
    }
    const GivenOptions given(app, command);
    std::optional<std::string> wrong = completeRunOptions(given, o);
    if (!wrong && o.command == Command::Sweep)
        wrong = checkSweepOptions(given, o, o);
    if (!wrong && o.command == Command::Compare)
        wrong = checkCompareOptions(o);
    if (!wrong && o.command == Command::Optimize)
        wrong = checkOptimizeOptions(o.scenario, o.optimize);
    // The screen command has no value in the Command enumeration, so it is recognised by its name.
    if (!wrong && command && command->get_name() == "screen")
        wrong = checkScreenOptions(o, o.screen);
    if (wrong)
        return refuse(*wrong);
    return std::nullopt;
}
