/*
 * Joins the result documents of several runs, or of parts of one sweep, into one set of outputs.
 * runMerge() reads the files, checks that they agree with the first one and opens the outputs;
 * mergeRuns() or mergeSweeps() then takes each shard's range from its header, sorts the shards,
 * refuses overlaps and gaps that were not allowed, and writes the merged documents. These are
 * committed only at the very end, after the statistics are printed, so a refusal, a stop request
 * or a vanished reader before that replaces no result.
 */
#include "batch/MergeCommand.h"

#include "batch/CsvRecordWriter.h"
#include "batch/ExperimentOutput.h"
#include "batch/InterruptFlag.h"
#include "batch/RunSession.h"
#include "batch/JsonRecordWriter.h"
#include "batch/ResultDocument.h"
#include "batch/RunSummary.h"
#include "batch/SweepOutput.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// One shard: its document and the range of battles (or cells) it holds,
// first .. end - 1.
struct Shard {
    ResultDocument document;
    // Both are 0 until mergeRuns() or mergeSweeps() reads them from the header. `end` is one past
    // the last index, so end - first is the count and equal values mean an empty shard.
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};

// The statistics (or the cell table) go to standard output unless a
// document does.
bool printsStatistics(const BatchOptions& o) { return o.printsLog() || o.statsOnly; }

std::string named(const std::string& path) { return "'" + path + "'"; }

// Returns the exit status, so that a caller can report and leave in one statement.
int refuse(const std::string& what)
{
    std::cerr << "zarnik-batch: merge: " << what << std::endl;
    return kExitWrongInput;
}

// On equal starts the shorter range comes first, so an empty shard at 10 sorts before one that
// holds 10..19.
bool byRange(const Shard& a, const Shard& b) { return a.first != b.first ? a.first < b.first : a.end < b.end; }

// "'a.json', 'b.json'"
std::string fileList(const std::vector<Shard>& shards)
{
    std::string text;
    for (const Shard& s : shards)
        text += (text.empty() ? "" : ", ") + named(s.document.path);
    return text;
}

// "10..19" for first .. end - 1.
std::string rangeText(std::uint64_t first, std::uint64_t end)
{
    // The range must not be empty: the last index is end - 1, which would wrap round for 0 .. 0.
    // The callers pass only overlaps and gaps, which hold at least one index.
    return end - first == 1 ? std::to_string(first) : std::to_string(first) + ".." + std::to_string(end - 1);
}

// What every shard must share with the first, by its key, and how a
// difference is named.
struct SharedKey {
    const char* key;
    const char* what;
};

// The sorted shards' ranges: a refusal for an overlap, else the missing
// ranges between the first shard's start and the last one's end (and, for
// a sweep, around them).
std::optional<std::string> findOverlap(const std::vector<Shard>& shards)
{
    // An empty shard holds nothing that could overlap.
    const Shard* reach = nullptr;  // the shard that reaches furthest so far
    // Needs the shards sorted by byRange, so that comparing a start with the furthest end so far
    // is enough. With 0..9 and 5..14, the start 5 lies below the end 10, and the message names
    // 5..9 as held by both.
    for (const Shard& s : shards) {
        if (s.first == s.end)
            continue;
        if (reach && s.first < reach->end)
            return named(reach->document.path) + " and " + named(s.document.path) + " overlap: both hold " +
                   rangeText(s.first, std::min(reach->end, s.end));
        if (!reach || s.end > reach->end)
            reach = &s;
    }
    return std::nullopt;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> findGaps(const std::vector<Shard>& shards, std::uint64_t from,
                                                              std::uint64_t to)
{
    std::vector<std::pair<std::uint64_t, std::uint64_t>> gaps;
    // The first index not yet covered. From 0 to 30 with shards 0..9 and 20..24, it moves from 0
    // to 10, notes the gap 10..19, moves to 25, and the last test adds 25..29.
    std::uint64_t at = from;
    for (const Shard& s : shards) {
        if (s.first > at)
            gaps.emplace_back(at, s.first);
        // The maximum keeps an empty shard that lies inside a covered range from moving the
        // position back.
        at = std::max(at, s.end);
    }
    if (to > at)
        gaps.emplace_back(at, to);
    return gaps;
}

std::string gapsText(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& gaps)
{
    std::string text;
    for (const auto& [first, end] : gaps)
        text += (text.empty() ? "" : ", ") + rangeText(first, end);
    return text;
}

// The pairs keep the end exclusive, unlike the messages: the gap printed as 10..19 is written as
// [10,20].
Json gapsJson(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& gaps)
{
    Json list = Json::array();
    for (const auto& [first, end] : gaps)
        list.push_back({first, end});
    return list;
}

// Whether a stop came while the documents were read and merged; if so, no
// file is replaced. From here on a stop ends the program at once, as after
// the battles of a run.
bool stopRequested(ResultSet& results)
{
    if (InterruptFlag::raised()) {
        results.discard();
        return true;
    }
    InterruptFlag::enterCleanup();
    return false;
}

// Merges plain runs by feeding each stored record again to a new summary and to the writers, in
// battle order. The totals are thus counted from the records; the totals in the shards are not
// used.
int mergeRuns(const BatchOptions& options, std::vector<Shard>& shards, ResultSet& results)
{
    for (Shard& s : shards) {
        const Json& h = s.document.header;
        // Caught here rather than in runMerge(), because only here can the message name the file
        // at fault.
        try {
            s.first = h.at("first_battle").get<std::uint64_t>();
            s.end = s.first + h.at("battles").get<std::uint64_t>();
        } catch (const std::exception& e) {
            return refuse(named(s.document.path) + ": not a complete result document (" + e.what() + ")");
        }
        // The records must be exactly the battles the header claims: a shard with first battle 20
        // and 10 battles needs ten records with the indices 20 to 29 in that order. The overlap
        // and gap checks look only at the ranges and rely on this.
        if (s.document.records.size() != s.end - s.first)
            return refuse(named(s.document.path) + " holds " + std::to_string(s.document.records.size()) +
                          " records for its " + std::to_string(s.end - s.first) + " battles");
        std::uint64_t next = s.first;
        for (const IndexedRecord& r : s.document.records)
            if (r.index != next++)
                return refuse(named(s.document.path) + ": its records are not its battles in order");
    }
    // The code below takes the front shard as the start of the merged run and writes records in
    // this order, so the sort has to come before both.
    std::stable_sort(shards.begin(), shards.end(), byRange);
    if (auto overlap = findOverlap(shards))
        return refuse(*overlap);
    // A run does not say how many battles were planned in all, so only gaps between the shards can
    // be found; battles before the first shard or after the last go unnoticed.
    const auto gaps = findGaps(shards, shards.front().first, shards.back().end);
    if (!gaps.empty() && !options.allowGaps)
        return refuse("battles " + gapsText(gaps) + " are in none of the files " + fileList(shards) +
                      " (--allow-gaps merges what there is)");

    // Any shard would do for the scenario, seed and step limit, which runMerge() has found equal;
    // the first battle and the number of battles are set anew.
    BatchOptions run = optionsOfDocument(shards.front().document);
    run.firstBattle = static_cast<long long>(shards.front().first);
    std::uint64_t battles = 0;
    for (const Shard& s : shards)
        battles += s.end - s.first;
    // Counts the battles present, not the span: shards 0..9 and 20..29 give 20 battles, and the
    // extra key names the missing ones.
    run.battles = static_cast<long long>(battles);

    std::vector<std::pair<std::string, std::string>> extraKeys;
    if (!gaps.empty())
        extraKeys.emplace_back("missing_battles", gapsJson(gaps).dump());
    std::optional<JsonRecordWriter> json;
    // The number of battles is known by now, so the writer puts out its header at once and the
    // records follow directly.
    if (std::FILE* out = results.stream("--json"))
        json.emplace(out, run, *run.seed, true, extraKeys);
    std::optional<CsvRecordWriter> csv;
    if (std::FILE* out = results.stream("--csv"))
        csv.emplace(out, *run.seed);
    RunSummary summary;
    for (const Shard& s : shards)
        for (const IndexedRecord& r : s.document.records) {
            summary.add(r.record);
            if (json)
                json->writeRecord(r.index, r.record);
            if (csv)
                csv->writeRecord(r.index, r.record);
        }
    if (json)
        json->finish(summary);

    // The documents are fully written at this point but not yet committed, so a stop can still
    // drop them.
    if (stopRequested(results))
        return interruptedStatus();
    // Printed before the commit, so that a reader who went away leaves the earlier result files
    // untouched. Any other failure to print goes on as the status given to the commit.
    const int status = printsStatistics(options) ? writeLines(summary.statisticsLines()) : 0;
    if (status == kExitBrokenPipe) {
        results.discard();
        return status;
    }
    reportCutBattles(run.maxSteps, cutOf(summary.cutBattles(), summary.battles()));
    if (!gaps.empty())
        std::cerr << "zarnik-batch: merge: battles missing: " << gapsText(gaps) << std::endl;
    return results.commitWithStatus(status);
}

// Merges sweeps from the saved state of each cell. A first pass checks every cell against the
// grid, and a second one, after the sort, collects the summaries in grid order, from which the
// table and documents are made afresh.
int mergeSweeps(const BatchOptions& options, std::vector<Shard>& shards, ResultSet& results)
{
    BatchOptions sweep = optionsOfDocument(shards.front().document);
    // Built from the first document before the sort, which is fine because runMerge() has found
    // the scenario and the varied values equal in all of them.
    const SweepGrid grid(sweep.scenario, sweep.varies);
    SweepCells merged;
    for (Shard& s : shards) {
        try {
            const Json& range = s.document.header.at("cell_range");
            s.first = range.at(0).get<std::uint64_t>();
            s.end = range.at(1).get<std::uint64_t>();
            const Json& cells = s.document.header.at("cells");
            // An empty range is refused here, so unlike a run's shard a sweep's shard holds at
            // least one cell.
            if (s.end > grid.cellCount() || s.first >= s.end || cells.size() != s.end - s.first)
                return refuse(named(s.document.path) + ": its cells do not match its cell range");
            // Each cell as this program writes it from its state: its place
            // in the grid and its figures, so that any value changed since
            // shows (a changed state gives other figures than those written).
            for (const Json& cell : cells) {
                // Bounded by the grid, so that sweepCellFigures() is only asked for a cell that
                // exists.
                const std::uint64_t id = wholeAt(cell, "cell", 0, grid.cellCount() - 1);
                Json figures = sweepCellFigures(grid, id, RunSummary::fromStateJson(cell.at("state")));
                // The computed figures go through text and back, as those in the file did, so that
                // both sides compare in the same form; a number that is not finite, for one, is
                // dumped as null. Only the keys that sweepCellFigures() gives are compared.
                for (const auto& item : figures.items())
                    if (cell.at(item.key()) != Json::parse(item.value().dump()))
                        return refuse(named(s.document.path) + ": the \"" + item.key() + "\" of cell " +
                                      std::to_string(id) +
                                      " are not those of its place in the sweep and its state: the file was changed");
            }
        } catch (const std::exception& e) {
            return refuse(named(s.document.path) + ": not a complete sweep document of this program (" + e.what() +
                          ")");
        }
    }
    std::stable_sort(shards.begin(), shards.end(), byRange);
    if (auto overlap = findOverlap(shards))
        return refuse(*overlap);
    // The grid tells how many cells there should be, so missing ones at either end count too: with
    // 12 cells and only 4..7 present, the gaps are 0..3 and 8..11.
    const auto gaps = findGaps(shards, 0, grid.cellCount());
    if (!gaps.empty() && !options.allowGaps)
        return refuse("cells " + gapsText(gaps) + " are in none of the files " + fileList(shards) +
                      " (--allow-gaps merges what there is)");
    for (const Shard& s : shards) {
        std::uint64_t id = s.first;
        for (const Json& cell : s.document.header.at("cells")) {
            // The first pass accepts any cell of the grid; this ties each one to its place in the
            // shard's range. Together with the sort and the overlap check it makes the merged ids
            // ascending and free of duplicates.
            if (cell.at("cell").get<std::uint64_t>() != id)
                return refuse(named(s.document.path) + ": its cells are not its cell range in order");
            // ids and summaries run in parallel: the same position in both belongs to the same
            // cell, so the two are always extended together.
            merged.ids.push_back(id++);
            merged.summaries.push_back(RunSummary::fromStateJson(cell.at("state")));
        }
    }

    merged.showsCut = sweep.maxSteps > 0;
    SweepDocumentHeader header;
    header.runSeed = *sweep.seed;
    header.options = &sweep;
    // The whole grid even when cells are missing; those are named by the extra key below.
    header.cellRange = {0, grid.cellCount()};
    if (!gaps.empty())
        header.extraKeys["missing_cells"] = gapsJson(gaps);
    if (std::FILE* out = results.stream("--csv")) {
        const std::string text = sweepCellCsv(grid, merged, *sweep.seed);
        std::fwrite(text.data(), 1, text.size(), out);
    }
    if (std::FILE* out = results.stream("--json")) {
        const std::string text = sweepCellJson(grid, merged, header);
        std::fwrite(text.data(), 1, text.size(), out);
    }
    if (stopRequested(results))
        return interruptedStatus();
    // As for runs, the table goes out before the commit, and a reader who went away causes the
    // outputs to be dropped.
    const int status = printsStatistics(options) ? writeLines(sweepCellTable(grid, merged)) : 0;
    if (status == kExitBrokenPipe) {
        results.discard();
        return status;
    }
    if (!gaps.empty())
        std::cerr << "zarnik-batch: merge: cells missing: " << gapsText(gaps) << std::endl;
    return results.commitWithStatus(status);
}

}  // namespace

// Does the checks common to both kinds of document and then hands over to the merge for that kind.
// The shards' ranges are not looked at here.
int runMerge(const BatchOptions& options)
{
    const InterruptScope interruptible;
    std::vector<Shard> shards;
    for (const std::string& path : options.mergeFiles) {
        // Asked before each file, so a stop takes effect once the current document is read. No
        // output is open yet, so there is nothing to discard.
        if (interruptible.flag().load())
            return interruptedStatus();
        Shard shard;
        try {
            shard.document = readResultDocument(path);
        } catch (const ResultDocumentError& e) {
            return refuse(e.what());
        }
        if (shard.document.isPartial())
            return refuse(named(path) + " is the partial result of an interrupted run; finish it with "
                                         "zarnik-batch --resume " + named(path) + " first");
        shards.push_back(std::move(shard));
    }

    // What makes documents shards of one run: the same program format, the
    // same kind, scenario, run seed and step limit, and for a sweep the same
    // varied values, battles per cell and precision target.
    const ResultDocument& a = shards.front().document;
    // Comparing each document with the first is enough, since all that equal the first equal each
    // other.
    for (std::size_t i = 1; i < shards.size(); ++i) {
        const ResultDocument& b = shards[i].document;
        const std::string pair = named(a.path) + " and " + named(b.path);
        if (a.formatVersionText() != b.formatVersionText())
            return refuse(pair + " have different format versions (" + a.formatVersionText() + " and " +
                          b.formatVersionText() + ")");
        if (a.isSweep() != b.isSweep())
            return refuse(pair + " are not both plain runs or both sweeps");
        // A key that a document lacks reads as null, so two sweeps without a precision target
        // agree, while one with a target and one without are refused.
        const SharedKey run[] = {{"scenario", "scenarios"}, {"run_seed", "run seeds"}, {"max_steps", "step limits"}};
        const SharedKey sweep[] = {{"varied", "sweeps (varied values)"},
                                   {"battles", "sweeps (battles per cell)"},
                                   {"until", "sweeps (precision targets)"}};
        for (const SharedKey& k : run)
            if (a.header.value(k.key, Json()) != b.header.value(k.key, Json()))
                return refuse(pair + " are of different " + k.what);
        if (a.isSweep())
            for (const SharedKey& k : sweep)
                if (a.header.value(k.key, Json()) != b.header.value(k.key, Json()))
                    return refuse(pair + " are of different " + k.what);
    }
    // All versions were found equal above, so testing the first document covers the rest.
    if (a.formatVersion() != kResultFormatVersion)
        return refuse(named(a.path) + " has format version " + a.formatVersionText() +
                      "; this program reads version " + std::to_string(kResultFormatVersion));

    // Opened only now, so that files refused above leave no output begun.
    ResultSet results;
    results.add("--json", options.jsonPath);
    results.add("--csv", options.csvPath);
    if (!results.open(printsStatistics(options)))
        return openFailedStatus();
    // Catches what the merge functions do not catch themselves, such as a header that
    // optionsOfDocument() cannot use; the outputs are open by then and have to be discarded.
    try {
        return a.isSweep() ? mergeSweeps(options, shards, results) : mergeRuns(options, shards, results);
    } catch (const std::exception& e) {
        results.discard();
        return refuse(std::string("a file is not a complete result document: ") + e.what());
    }
}
