#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

// What every JSON file the programs read must be beyond what nlohmann's
// parser checks, and the reading of such a file whole.

// A JSON text that must not be used; the message says what is wrong with
// it, without the file's name.
class JsonTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// No file the programs write nests deeper than a few levels; a much deeper
// one is refused before a tree of it is built or shown.
inline constexpr std::size_t kJsonNestingLimit = 64;

// Refuses a text with a NUL byte (the parser takes it for the end of the
// text and ignores what follows), a value nested deeper than
// kJsonNestingLimit, or a key twice in one object (one of the two values
// would be dropped without a word). A text that is not JSON at all passes:
// the parser that reads it next says where it goes wrong.
void checkJsonText(std::string_view text);

// The whole content of the file at `path`. A directory, a file that cannot
// be opened or read throws JsonTextError "PATH: is a directory, not a FILE"
// or "PATH: cannot be read: REASON"; `what` names what the file should be
// ("scenario file", "result document").
std::string readJsonFileText(const std::string& path, const std::string& what);

// `value` as it stands in a file, for a one-line message: at most `limit`
// characters, "..." at the end of a longer one, and never more of the value
// serialised than that.
std::string shownJson(const nlohmann::json& value, std::size_t limit = 40);
std::string shownJson(const nlohmann::ordered_json& value, std::size_t limit = 40);
