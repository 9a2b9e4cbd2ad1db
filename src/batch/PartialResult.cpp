#include "batch/PartialResult.h"

#include "batch/JsonRecordWriter.h"
#include "batch/InterruptFlag.h"
#include "experiments/ResultFile.h"
#include "experiments/ResultTarget.h"
#include "experiments/JsonText.h"
#include "experiments/Scenario.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <type_traits>

#include <unistd.h>

namespace {

using Json = nlohmann::ordered_json;

namespace fs = std::filesystem;

fs::path absolutePath(const std::string& path) { return fs::absolute(path).lexically_normal(); }

// The one directory that holds every result file of `o`, when they all lie
// in one; the partial files then lie beside them too.
std::optional<fs::path> commonResultDirectory(const BatchOptions& o)
{
    std::optional<fs::path> common;
    for (const auto& path : {o.jsonPath, o.csvPath, o.heatmapPath, o.chartPath, o.recordsPath}) {
        if (!path || *path == kStandardOutputPath)
            continue;
        const fs::path dir = absolutePath(*path).parent_path();
        if (common && *common != dir)
            return std::nullopt;
        common = dir;
    }
    return common;
}

// A target is kept by its name alone when it lies beside the partial file,
// so that a folder moved elsewhere (or to another machine) resumes into
// itself; any other target is kept as an absolute path, as the run may be
// resumed from another working directory.
Json pathJson(const std::optional<std::string>& path, bool besidePartial)
{
    if (!path)
        return nullptr;
    if (*path == kStandardOutputPath)
        return *path;
    const fs::path absolute = absolutePath(*path);
    return besidePartial ? absolute.filename().string() : absolute.string();
}

std::optional<std::string> pathFromJson(const Json& j)
{
    if (j.is_null())
        return std::nullopt;
    return j.get<std::string>();
}

// The quoting a shell needs to take `text` as one word.
std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

Json resumeOptionsJson(const BatchOptions& o, std::uint32_t runSeed)
{
    const bool beside = commonResultDirectory(o).has_value();
    Json j;
    using Command = BatchOptions::Command;
    j["command"] = o.command == Command::Sweep     ? "sweep"
                   : o.command == Command::Compare  ? "compare"
                   : o.command == Command::Optimize ? "optimize"
                                                    : "run";
    // The files as given: a comparison shows them so; it plays the scenarios
    // its partial file keeps.
    if (o.command == Command::Compare)
        j["files"] = o.compareFiles;
    if (o.command == Command::Compare && o.allPairs)
        j["all_pairs"] = true;
    j["battles"] = o.battles;
    j["seed"] = runSeed;
    j["first_battle"] = o.firstBattle;
    j["scenario"] = scenarioToJson(o.scenario);
    j["delay_ms"] = o.delayMs;
    j["max_steps"] = o.maxSteps;
    j["stats_only"] = o.statsOnly;
    j["summary"] = o.summary;
    j["json"] = pathJson(o.jsonPath, beside);
    j["csv"] = pathJson(o.csvPath, beside);
    j["until"] = o.until ? Json{{"quantity", quantityName(o.until->quantity)}, {"half_width", o.until->halfWidth}}
                         : Json(nullptr);
    Json varied = Json::array();
    for (const auto& a : o.varies)
        varied.push_back({{"name", a.parameter.name}, {"values", a.values}});
    j["varied"] = varied;
    j["cells"] = o.cells ? Json{o.cells->first, o.cells->second} : Json(nullptr);
    j["heatmap"] = pathJson(o.heatmapPath, beside);
    j["heatmap_of"] = quantityName(o.heatmapOf);
    j["chart"] = pathJson(o.chartPath, beside);
    j["records"] = pathJson(o.recordsPath, beside);
    if (o.command == Command::Optimize)
        j["optimize"] = optimizeOptionsJson(o.optimize);
    return j;
}

BatchOptions resumeOptionsFromJson(const nlohmann::ordered_json& j)
{
    BatchOptions o;
    const std::string command = j.at("command").get<std::string>();
    using Command = BatchOptions::Command;
    if (command != "run" && command != "sweep" && command != "compare" && command != "optimize")
        throw std::invalid_argument("unknown command '" + command + "'");
    o.command = command == "sweep"      ? Command::Sweep
                : command == "compare"  ? Command::Compare
                : command == "optimize" ? Command::Optimize
                                        : Command::Run;
    if (o.command == Command::Optimize)
        o.optimize = optimizeOptionsFromJson(j.at("optimize"));
    if (o.command == Command::Compare) {
        o.compareFiles = j.at("files").get<std::vector<std::string>>();
        if (o.compareFiles.size() < 2)
            throw std::invalid_argument("a comparison has at least two files");
        o.allPairs = j.contains("all_pairs") && j.at("all_pairs").get<bool>();
    }
    // The same ranges as on the command line.
    o.battles = static_cast<long long>(wholeAt(j, "battles", 0, kMaxBattles));
    o.seed = static_cast<std::uint32_t>(wholeAt(j, "seed", 0, UINT32_MAX));
    o.firstBattle = static_cast<long long>(wholeAt(j, "first_battle", 0, kMaxFirstBattle));
    o.scenario = parseScenario(j.at("scenario").dump(), "the partial file's options");
    o.delayMs = static_cast<int>(wholeAt(j, "delay_ms", 0, kMaxDelayMs));
    // 0 stands for no limit.
    o.maxSteps = j.at("max_steps") == 0 ? 0 : static_cast<long long>(wholeAt(j, "max_steps", 1, kMaxMaxSteps));
    o.statsOnly = j.at("stats_only").get<bool>();
    o.summary = j.at("summary").get<bool>();
    o.jsonPath = pathFromJson(j.at("json"));
    o.csvPath = pathFromJson(j.at("csv"));
    if (!j.at("until").is_null()) {
        const auto q = quantityFromName(j.at("until").at("quantity").get<std::string>());
        if (!q)
            throw std::invalid_argument("unknown quantity in until");
        o.until = PrecisionTarget{*q, j.at("until").at("half_width").get<double>()};
    }
    for (const auto& axis : j.at("varied")) {
        const auto parameter = sweepParameterFromName(axis.at("name").get<std::string>());
        if (!parameter)
            throw std::invalid_argument("unknown varied name " + axis.at("name").dump());
        o.varies.push_back({*parameter, axis.at("values").get<std::vector<double>>()});
    }
    if (!j.at("cells").is_null()) {
        const Json& cells = j.at("cells");
        if (!cells.is_array() || cells.size() != 2)
            throw std::invalid_argument("\"cells\" is " + shownJson(cells) + ", not [A, B]");
        const Json range = {{"a", cells[0]}, {"b", cells[1]}};
        o.cells = {wholeAt(range, "a", 0, UINT64_MAX), wholeAt(range, "b", 0, UINT64_MAX)};
        if (o.cells->first >= o.cells->second)
            throw std::invalid_argument("\"cells\" is " + shownJson(cells) + ", an empty range");
    }
    o.heatmapPath = pathFromJson(j.at("heatmap"));
    const auto heatmapOf = quantityFromName(j.at("heatmap_of").get<std::string>());
    if (!heatmapOf)
        throw std::invalid_argument("unknown quantity in heatmap_of");
    o.heatmapOf = *heatmapOf;
    if (j.contains("chart"))
        o.chartPath = pathFromJson(j.at("chart"));
    if (j.contains("records"))
        o.recordsPath = pathFromJson(j.at("records"));
    return o;
}

static_assert(std::is_trivially_copyable_v<BattleRecord>, "battles are spooled as their bytes");

CompletedBattles::CompletedBattles()
    : spool_(std::tmpfile())
{
}

CompletedBattles::~CompletedBattles()
{
    if (spool_)
        std::fclose(spool_);
}

void CompletedBattles::add(std::uint64_t index, const BattleRecord& record)
{
    const Entry entry{index, record};
    if (!spool_ || std::fwrite(&entry, sizeof entry, 1, spool_) != 1)
        inMemory_.push_back(entry);
}

void CompletedBattles::forEach(const std::function<void(std::uint64_t, const BattleRecord&)>& f)
{
    if (spool_) {
        std::rewind(spool_);
        for (Entry entry; std::fread(&entry, sizeof entry, 1, spool_) == 1;)
            f(entry.index, entry.record);
    }
    for (const Entry& entry : inMemory_)
        f(entry.index, entry.record);
}

std::string partialPathOf(const std::string& target)
{
    constexpr std::string_view kSuffix = ".partial";
    // A name that the file system takes without the suffix must not lose
    // the completed work: such a name is shortened to make room for it.
    constexpr std::size_t kNameMax = NAME_MAX;
    const std::size_t slash = target.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string path = target;
    if (path.size() - nameStart + kSuffix.size() > kNameMax)
        path.resize(nameStart + kNameMax - kSuffix.size());
    return path + std::string(kSuffix);
}

std::vector<std::string> partialPaths(const BatchOptions& o)
{
    std::vector<std::string> paths;
    for (const auto& path : {o.jsonPath, o.csvPath, o.recordsPath}) {
        if (!path || *path == kStandardOutputPath)
            continue;
        // A target that no longer resolves (its folder gone) still gets
        // its partial file tried, so that the loss is said with its reason.
        std::string error;
        const auto target = ResultTarget::resolve(*path, error);
        if (!target || target->kind == ResultTarget::Kind::Replace)
            paths.push_back(partialPathOf(*path));
    }
    return paths;
}

bool keepPartial(const BatchOptions& o, const std::string& text, const std::string& kept)
{
    std::vector<std::string> written;
    bool allWritten = true;
    for (const std::string& path : partialPaths(o)) {
        ResultFile file;
        std::string error;
        bool kept = file.open(path, error, InPlaceOpen::Wait, &InterruptFlag::raised);
        if (kept && std::fwrite(text.data(), 1, text.size(), file.stream()) != text.size()) {
            // A short write need not say why.
            error = cannotBeWritten(path, std::strerror(errno != 0 ? errno : EIO));
            kept = false;
        }
        if (kept && file.commit(error)) {
            written.push_back(path);
        } else {
            file.discard();
            std::cerr << "zarnik-batch: cannot keep the completed work: " << error << std::endl;
            allWritten = false;
        }
    }
    if (!written.empty()) {
        std::cerr << "zarnik-batch: " << kept << " kept in";
        for (const std::string& path : written)
            std::cerr << " " << shellQuoted(path);
        std::cerr << "; to go on: zarnik-batch --resume " << shellQuoted(written.front()) << std::endl;
    }
    return allWritten;
}

namespace {

// Whether the file at `partial` is the partial file that an interrupted run
// left for `target`: a result document with a "partial" block whose kept
// options name `target` among their results. Anything else of that name (a
// file of the user's, a damaged partial file) is not this run's to remove.
bool isPartialFileOf(const std::string& partial, const std::string& target)
{
    try {
        const ResultDocument doc = readResultDocument(partial);
        if (!doc.isPartial())
            return false;
        const Json& kept = doc.header.at("partial").at("options");
        const fs::path wanted = absolutePath(target);
        for (const char* key : {"json", "csv", "records"}) {
            if (!kept.contains(key))
                continue;
            const Json& path = kept.at(key);
            if (!path.is_string())
                continue;
            const fs::path keptPath(path.get<std::string>());
            const fs::path resolved =
                keptPath.is_relative() ? absolutePath((fs::path(partial).parent_path() / keptPath).string()) : keptPath;
            if (resolved.lexically_normal() == wanted)
                return true;
        }
    } catch (const std::exception&) {
    }
    return false;
}

}  // namespace

void removePartials(const BatchOptions& o, const std::string& resumedFrom)
{
    for (const auto& target : {o.jsonPath, o.csvPath, o.recordsPath}) {
        if (!target || *target == kStandardOutputPath)
            continue;
        const std::string partial = partialPathOf(*target);
        if (partial != resumedFrom && isPartialFileOf(partial, *target))
            ::unlink(partial.c_str());
    }
    if (!resumedFrom.empty())
        ::unlink(resumedFrom.c_str());
}

std::optional<std::string> resolveKeptTargets(BatchOptions& o, const std::string& path)
{
    // Names kept alone lie beside the partial file, wherever it is now.
    const fs::path partialDirectory = fs::path(path).parent_path();
    for (std::optional<std::string>* target : {&o.jsonPath, &o.csvPath, &o.heatmapPath, &o.chartPath, &o.recordsPath}) {
        if (!*target || **target == kStandardOutputPath)
            continue;
        const fs::path kept(**target);
        if (kept.is_relative()) {
            **target = (partialDirectory / kept).string();
        } else if (std::error_code ec; !fs::is_directory(kept.parent_path(), ec)) {
            return path + ": the run's result " + kept.string() + " was to be written in " +
                   kept.parent_path().string() +
                   ", which is no longer a directory; create it, or resume the partial file where it was made";
        }
    }
    return std::nullopt;
}

std::optional<ResumePoint> loadResumePoint(const BatchOptions& given)
{
    const std::string& path = *given.resumePath;
    auto wrong = [&](const std::string& what) {
        std::cerr << "zarnik-batch: --resume: " << what << std::endl;
        return std::nullopt;
    };
    ResumePoint point;
    try {
        point.document = readResultDocument(path);
    } catch (const ResultDocumentError& e) {
        return wrong(e.what());
    }
    const Json& h = point.document.header;
    if (!point.document.isPartial())
        return wrong(path + ": not a partial result (it has no \"partial\" block); nothing to resume");
    try {
        point.options = resumeOptionsFromJson(h.at("partial").at("options"));
    } catch (const std::exception& e) {
        return wrong(path + ": the options it keeps cannot be read (" + e.what() + ")");
    }
    // The kept options must describe the run whose battles the document
    // holds, as the command line would have let them.
    using Command = BatchOptions::Command;
    const Command kind = point.document.isSweep()          ? Command::Sweep
                         : point.document.isComparison()   ? Command::Compare
                         : point.document.isOptimization() ? Command::Optimize
                                                           : Command::Run;
    if (point.options.command != kind)
        return wrong(path + ": the options it keeps are of another command than its battles");
    try {
        if (kind != Command::Compare && parseScenario(h.at("scenario").dump(), path) != point.options.scenario)
            return wrong(path + ": the scenario its options keep is not the scenario of its battles");
        if (kind != Command::Compare && h.at("run_seed") != *point.options.seed)
            return wrong(path + ": the seed its options keep is not the run seed of its battles");
        if (kind == Command::Sweep)
            SweepGrid(point.options.scenario, point.options.varies);
        if (kind == Command::Optimize)
            SweepGrid(point.options.scenario, point.options.optimize.axes);
        if (point.options.until && !(point.options.until->halfWidth > 0.0 && std::isfinite(point.options.until->halfWidth)))
            return wrong(path + ": the precision target its options keep has no half-width above 0");
    } catch (const std::exception& e) {
        return wrong(path + ": the options it keeps cannot be used (" + e.what() + ")");
    }
    if (auto problem = resolveKeptTargets(point.options, path))
        return wrong(*problem);
    point.options.resumePath = path;
    point.options.jobs = given.jobs;
    if (given.delayGiven)
        point.options.delayMs = given.delayMs;
    if (given.resumeWithOptions) {
        BatchOptions compared = given;
        if (!compared.seed)
            compared.seed = point.options.seed;
        compared.delayMs = point.options.delayMs;
        if (resumeOptionsJson(compared, *compared.seed) != resumeOptionsJson(point.options, *point.options.seed))
            return wrong("the options given are not those of the interrupted run kept in " + path +
                         "; give the same ones, or none but --jobs and --delay");
    }
    if (point.document.formatVersion() != kResultFormatVersion)
        return wrong(path + ": written by another version of the program (format version " +
                     point.document.formatVersionText() + ")");
    if (kind == Command::Run) {
        // The kept battles must be the run's first ones, in order.
        std::uint64_t next = static_cast<std::uint64_t>(point.options.firstBattle);
        for (const IndexedRecord& r : point.document.records)
            if (r.index != next++ || r.record.seed != battleSeed(*point.options.seed, r.index))
                return wrong(path + ": its battles are not the first ones of the run in order");
        if (point.document.records.size() > static_cast<std::uint64_t>(point.options.battles))
            return wrong(path + ": it holds more battles than the run has");
    }
    return point;
}
