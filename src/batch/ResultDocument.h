#pragma once

#include "batch/BatchOptions.h"
#include "battle/BattleRun.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// One battle's record as a result document holds it.
struct IndexedRecord {
    // The sweep cell the battle belongs to (the records an interrupted
    // sweep kept for --records); 0 for a plain run's.
    std::uint64_t cell = 0;
    std::uint64_t index = 0;
    BattleRecord record;
};

// A result document written by --json, a plain run's or a sweep's, complete
// or kept from an interrupted run, or kept from an interrupted comparison, as
// read back.
struct ResultDocument {
    std::string path;
    // Every key but a plain run's records, which are in `records`.
    nlohmann::ordered_json header;
    std::vector<IndexedRecord> records;

    bool isSweep() const;
    bool isComparison() const;
    bool isOptimization() const;
    bool isPartial() const;
    // The version as the document writes it; 0 when it is not a whole number.
    // A document of version 1 is read as one of the present version, with
    // its keys renamed, and says the present version here.
    int formatVersion() const;
    // What the document has as its format version, as written there, for a
    // message ("1" in quotes stays in quotes; "none" when it has none).
    std::string formatVersionText() const;
};

// A document that cannot be read: what() is one line naming the file.
class ResultDocumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the document at `path`; a run's records are taken out as they are
// read, so that a long run's document is never held as a JSON tree.
// Throws ResultDocumentError.
ResultDocument readResultDocument(const std::string& path);

// The number at `key` of `object`, which must be a whole number from `min`
// to `max`; throws std::exception with a message naming the key otherwise.
std::uint64_t wholeAt(const nlohmann::ordered_json& object, const char* key, std::uint64_t min, std::uint64_t max);

// The record of a document's "records" entry, as the battle gave it, with
// its keys as format version `formatVersion` names them; throws
// std::exception when the entry is not one.
IndexedRecord recordFromJson(const nlohmann::ordered_json& entry, int formatVersion);

// The options of the run or sweep a document describes: its scenario, run
// seed, battles, step limit and, for a sweep, the varied names and the
// precision target. Throws std::exception.
BatchOptions optionsOfDocument(const ResultDocument& document);
