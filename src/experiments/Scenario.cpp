/*
 * Reads battle scenarios from JSON text and writes them back. Text is checked, parsed and then
 * walked by a reader that starts from a default scenario and overwrites just what the document
 * gives. The document may be a bare scenario or a result document with a scenario inside. Problems
 * in the content end in a ScenarioFileError that starts with the file name and, where a value is
 * at fault, gives its dotted key. The same key tables serve reading, checking and, for the lives,
 * writing.
 */
#include "experiments/Scenario.h"

#include "experiments/JsonText.h"
#include "experiments/WholeFile.h"

#include "model/ParameterTable.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Json = nlohmann::json;

// The keys of a scenario object, in the order result documents write them.
struct PositionKey {
    const char* key;
    Point3 Scenario::*member;  // null for the radar, which has no member
};
// A key added here is accepted and read without further code, but scenarioToJson() lists the
// positions by hand and needs the same addition.
constexpr PositionKey kPositionKeys[] = {
    {"object", &Scenario::object},           {"radar", nullptr},
    {"zrk_m", &Scenario::zrkM},              {"zrk_s", &Scenario::zrkS},
    {"fighter_base", &Scenario::fighterBase}, {"bomber_base", &Scenario::bomberBase},
    {"airfield", &Scenario::airfield},
};
// The order matters: the index of a key here is the index of its value in Scenario::lives, both
// when reading and when writing.
constexpr const char* kLifeKeys[] = {"object", "radar", "zrk_m", "zrk_s", "airfield"};

// Top-level keys of a result document whose values can be very large and
// are never needed to read its scenario.
constexpr const char* kBulkyResultKeys[] = {"records", "cells"};

// A value as it stands in the file, short enough for a one-line message.
std::string shown(const Json& value) { return shownJson(value); }

std::string knownKeys(const std::vector<std::string>& keys)
{
    std::string list;
    for (const auto& k : keys)
        list += (list.empty() ? "" : ", ") + k;
    return list;
}

// Checks and converts the parts of one document. It holds only the file name for its messages, and
// its methods either return a usable value or leave through fail(), so callers need no error
// checks. Names are passed down in dotted form, such as "scenario.zrk_m.x", to show where a bad
// value stands.
class ScenarioReader {
public:
    explicit ScenarioReader(std::string fileName) : fileName_(std::move(fileName)) {}

    [[noreturn]] void fail(const std::string& what) const { throw ScenarioFileError(fileName_ + ": " + what); }

    void requireKnownKeys(const Json& object, const std::string& where, const std::vector<std::string>& known) const
    {
        // Unknown keys are refused rather than ignored, since missing keys silently keep their
        // defaults: a misspelt "zrkm" would otherwise leave "zrk_m" at its default without a word.
        for (const auto& item : object.items()) {
            bool found = false;
            for (const auto& k : known)
                found = found || item.key() == k;
            if (!found)
                fail("unknown key \"" + where + item.key() + "\" (known keys there: " + knownKeys(known) + ")");
        }
    }

    // A finite coordinate within the placement bound.
    double coordinate(const Json& value, const std::string& name) const
    {
        if (!value.is_number())
            fail("\"" + name + "\" must be a number, not " + std::string(value.type_name()) + " " + shown(value));
        const double v = value.get<double>();
        // The bound itself is allowed. The message spells the range out as text, so it has to
        // change together with kScenarioCoordinateLimit.
        if (!std::isfinite(v) || std::fabs(v) > kScenarioCoordinateLimit)
            fail("\"" + name + "\" is " + shown(value) + ", outside the bound -100000..100000");
        return v;
    }

    // `point` comes in with the values to keep: {"x": 5} replaces x and leaves y as it was, and an
    // empty object changes nothing.
    Point3 position(const Json& value, const std::string& name, Point3 point) const
    {
        if (!value.is_object())
            fail("\"" + name + "\" must be an object {\"x\": X, \"y\": Y}, not " + std::string(value.type_name()) + " " +
                 shown(value));
        requireKnownKeys(value, name + ".", {"x", "y"});
        if (value.contains("x"))
            point.x = coordinate(value["x"], name + ".x");
        if (value.contains("y"))
            point.y = coordinate(value["y"], name + ".y");
        return point;
    }

    // A whole number in the range of int; 500 and 500.0 are the same life.
    int life(const Json& value, const std::string& name) const
    {
        if (!value.is_number())
            fail("\"" + name + "\" must be a whole number, not " + std::string(value.type_name()) + " " + shown(value));
        bool whole = false;
        long long n = 0;
        // The unsigned case has to come first, because is_number_integer() is true for unsigned
        // numbers too, and a value above the range of long long would be misread there.
        if (value.is_number_unsigned()) {
            const auto u = value.get<unsigned long long>();
            // Compared while still unsigned: 3000000000 is above 2147483647, so it is refused
            // before any narrowing.
            whole = u <= static_cast<unsigned long long>(INT_MAX);
            n = whole ? static_cast<long long>(u) : 0;
        } else if (value.is_number_integer()) {
            n = value.get<long long>();
            whole = n >= INT_MIN && n <= INT_MAX;
        } else {
            const double d = value.get<double>();
            // Both limits of int are exact as doubles, so the comparison is exact as well. 500.0
            // passes, 500.5 fails because trunc gives 500, and the cast below is reached only for
            // values that fit, as converting a double out of range is undefined.
            whole = std::isfinite(d) && std::trunc(d) == d && d >= INT_MIN && d <= INT_MAX;
            n = whole ? static_cast<long long>(d) : 0;
        }
        if (!whole)
            fail("\"" + name + "\" is " + shown(value) + ", not a whole number from -2147483648 to 2147483647");
        return static_cast<int>(n);
    }

    // The "model" object: parameter names as keys, each with a number in
    // its range.
    void readModel(const Json& value, const std::string& name, ModelParameters& model) const
    {
        if (!value.is_object())
            fail("\"" + name + "\" must be an object of model parameters, not " + std::string(value.type_name()) +
                 " " + shown(value));
        // Parameters are set one at a time, so a failure midway leaves `model` partly changed.
        // That does no harm here: the exception also drops the local Scenario that holds it.
        for (const auto& item : value.items()) {
            const ModelParameter* p = findModelParameter(item.key());
            if (!p)
                fail("\"" + name + "\": " + unknownParameterText(item.key()));
            const std::string where = name + "." + item.key();
            const Json& v = item.value();
            if (!v.is_number())
                fail("\"" + where + "\" must be " + p->rangeText() + ", not " + std::string(v.type_name()) + " " +
                     shown(v));
            const double d = v.get<double>();
            if (!p->allows(d))
                fail("\"" + where + "\" is " + shown(v) + ", not " + p->rangeText());
            p->set(model, d);
        }
    }

    // `prefix` is either empty, for a bare scenario, or ends in a dot, as in "scenario."; the
    // message for a value that is not an object cuts that last dot off.
    Scenario scenario(const Json& value, const std::string& prefix) const
    {
        if (!value.is_object())
            fail(prefix.empty() ? "not a scenario: the file holds " + std::string(value.type_name()) + ", not a JSON object"
                                : "\"" + prefix.substr(0, prefix.size() - 1) + "\" must be an object, not " +
                                      std::string(value.type_name()));
        // The list of known keys is built from the table that the loop below reads, so the check
        // and the reading cannot drift apart.
        std::vector<std::string> known;
        for (const auto& p : kPositionKeys)
            known.emplace_back(p.key);
        known.emplace_back("lives");
        known.emplace_back("model");
        requireKnownKeys(value, prefix, known);

        Scenario s;
        for (const auto& p : kPositionKeys) {
            // A position left out keeps the default that Scenario gives it.
            if (!value.contains(p.key))
                continue;
            const std::string name = prefix + p.key;
            if (p.member) {
                s.*p.member = position(value[p.key], name, s.*p.member);
            } else {
                // Starting from kRadarPosition lets a partial position pass: {"x": 0} is accepted,
                // while {"x": 5} is refused as (5, 0). The key is accepted at all because
                // scenarioToJson() writes it.
                const Point3 radar = position(value[p.key], name, kRadarPosition);
                if (radar != kRadarPosition)
                    fail("\"" + name + "\" is at (" + Json(radar.x).dump() + ", " + Json(radar.y).dump() +
                         "), but the radar always stands at (0, 0)");
            }
        }
        if (value.contains("lives")) {
            const Json& lives = value["lives"];
            const std::string name = prefix + "lives";
            if (!lives.is_object())
                fail("\"" + name + "\" must be an object of the five lives, not " + std::string(lives.type_name()) + " " +
                     shown(lives));
            requireKnownKeys(lives, name + ".", {std::begin(kLifeKeys), std::end(kLifeKeys)});
            // Lives may be given in part; the ones left out keep their defaults.
            for (std::size_t i = 0; i < std::size(kLifeKeys); ++i)
                if (lives.contains(kLifeKeys[i]))
                    s.lives[i] = life(lives[kLifeKeys[i]], name + "." + kLifeKeys[i]);
        }
        if (value.contains("model"))
            readModel(value["model"], prefix + "model", s.model);
        return s;
    }

private:
    std::string fileName_;
};

// nlohmann's message without its "[json.exception.parse_error.101] " tag:
// "parse error at line L, column C: ...".
std::string parseErrorText(const Json::exception& e)
{
    std::string text = e.what();
    const auto tag = text.find("] ");
    if (text.rfind("[json.exception.", 0) == 0 && tag != std::string::npos)
        text.erase(0, tag + 2);
    // Line breaks become spaces so that the message stays on one line.
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

}  // namespace

namespace {

// Parses `text` into `document` and reads its scenario. The values of the
// bulky keys of a result document are skipped unless `keepBulky` is set.
Scenario parseScenarioDocument(const std::string& text, const std::string& fileName, bool keepBulky, Json& document)
{
    ScenarioReader reader(fileName);

    // A key twice in one object, a NUL byte or a value nested too deep is
    // refused before the tree is built. The callback skips the battle
    // records of result documents, which can be large.
    try {
        checkJsonText(text);
    } catch (const JsonTextError& e) {
        reader.fail(e.what());
    }
    // Set by the callback when the root turns out to be an object, which it learns before it sees
    // the first key.
    bool topLevelObject = false;
    std::vector<std::string> skippedKeys;
    auto callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
        switch (event) {
        case Json::parse_event_t::object_start:
            if (depth == 0)
                topLevelObject = true;
            break;
        case Json::parse_event_t::key: {
            const std::string key = parsed.get<std::string>();
            // Keys of the root object arrive at depth 1. A "cells" key inside "scenario" comes at
            // depth 2, so it is kept and later refused as an unknown key.
            if (depth == 1 && topLevelObject)
                for (const char* bulky : kBulkyResultKeys)
                    if (key == bulky) {
                        skippedKeys.push_back(key);
                        // Returning false for a key makes the parser drop the key with its value,
                        // so the finished document shows no trace of it; skippedKeys remembers
                        // that it was there.
                        return keepBulky;
                    }
            break;
        }
        default:
            break;
        }
        return true;
    };

    try {
        document = Json::parse(text, callback);
    } catch (const Json::parse_error& e) {
        reader.fail("not JSON: " + parseErrorText(e));
    } catch (const Json::out_of_range& e) {
        // A number beyond the range of a double, such as 1e999.
        reader.fail("not usable JSON: " + parseErrorText(e));
    }
    // The "scenario" key alone decides which form the document has. With it, the other top-level
    // keys are not checked, as they belong to the result; without it, the whole document must be a
    // scenario.
    if (document.is_object() && document.contains("scenario"))
        return reader.scenario(document["scenario"], "scenario.");
    // Needed because a dropped key is no longer in the document: {"records": []} would look like
    // an empty object and pass as a scenario of defaults.
    if (!skippedKeys.empty())
        reader.fail("unknown key \"" + skippedKeys.front() + "\" (a result document must have a \"scenario\" key)");
    return reader.scenario(document, "");
}

}  // namespace

Scenario parseScenario(const std::string& text, const std::string& fileName)
{
    Json document;
    return parseScenarioDocument(text, fileName, false, document);
}

// Also hands the parsed document to the caller, bulky values included, for use beyond the
// scenario. If reading throws, `document` may already have been overwritten.
Scenario parseScenario(const std::string& text, const std::string& fileName, nlohmann::json& document)
{
    return parseScenarioDocument(text, fileName, true, document);
}

std::string readScenarioText(const std::string& path)
{
    // The error is rethrown with its text unchanged, so that callers of the scenario functions
    // have one exception type to catch.
    try {
        return readJsonFileText(path, "scenario file");
    } catch (const JsonTextError& e) {
        throw ScenarioFileError(e.what());
    }
}

Scenario readScenarioFile(const std::string& path) { return parseScenario(readScenarioText(path), path); }

// The ordered JSON type keeps keys in the order they are assigned, so the order of the statements
// below is the order in the file.
nlohmann::ordered_json scenarioToJson(const Scenario& s)
{
    auto position = [](const Point3& p) { return nlohmann::ordered_json{{"x", p.x}, {"y", p.y}}; };
    nlohmann::ordered_json json;
    json["object"] = position(s.object);
    json["radar"] = position(kRadarPosition);
    json["zrk_m"] = position(s.zrkM);
    json["zrk_s"] = position(s.zrkS);
    json["fighter_base"] = position(s.fighterBase);
    json["bomber_base"] = position(s.bomberBase);
    json["airfield"] = position(s.airfield);
    nlohmann::ordered_json lives;
    for (std::size_t i = 0; i < std::size(kLifeKeys); ++i)
        lives[kLifeKeys[i]] = s.lives[i];
    json["lives"] = lives;
    // Only a changed model is written, so that a scenario of the default
    // model reads exactly as it always has.
    const auto changed = changedParameters(s.model);
    if (!changed.empty()) {
        nlohmann::ordered_json model = nlohmann::ordered_json::object();
        for (const ModelParameter* p : changed) {
            const double v = p->value(s.model);
            // Integer parameters are stored as doubles, so they are converted to be written as 5
            // rather than 5.0.
            if (p->integer)
                model[p->name] = static_cast<long long>(v);
            else
                model[p->name] = v;
        }
        json["model"] = model;
    }
    return json;
}

void writeScenario(std::ostream& out, const Scenario& scenario) { out << scenarioToJson(scenario).dump(2) << '\n'; }

void writeScenarioFile(const std::string& path, const Scenario& scenario)
{
    // The whole text is built in memory first, so the file is not touched until the scenario has
    // been fully turned into text.
    std::ostringstream text;
    writeScenario(text, scenario);
    try {
        writeWholeFile(path, text.str());
    } catch (const WholeFileError& e) {
        throw ScenarioFileError(e.what());
    }
}
