/*
 * Screens JSON text for faults an ordinary parse lets through, reads files whole through POSIX
 * calls, and renders values as short excerpts. The check builds no tree: its event handler keeps a
 * depth count and the key sets of the open objects, and a callback that returns false ends the
 * parse. The excerpt writer stops in much the same way, passing false up through its recursion
 * once the text outgrows its room.
 */
#include "experiments/JsonText.h"

#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Json = nlohmann::json;

// Follows the nesting and the keys of each open object while the text is
// read as a stream of events; stops at the first fault it finds.
class StructureCheck : public nlohmann::json_sax<Json> {
public:
    std::string fault;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override
    {
        objects_.emplace_back();
        return open();
    }
    bool key(string_t& key) override
    {
        // Each open object has its own set, so {"a":{"a":1}} passes while {"a":1,"a":2} stops at
        // the second key.
        if (!objects_.back().insert(key).second) {
            fault = "the key \"" + key + "\" appears twice in one object";
            return false;
        }
        return true;
    }
    bool end_object() override
    {
        objects_.pop_back();
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override
    {
        --depth_;
        return true;
    }
    // Syntax faults are left to the parser that reads the text next, which
    // says where they are.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    bool open()
    {
        // Objects and arrays count alike: with a limit of 64, the 64th open level passes and the
        // 65th sets the fault.
        if (++depth_ <= kJsonNestingLimit)
            return true;
        fault = "values nested deeper than " + std::to_string(kJsonNestingLimit) + " levels";
        return false;
    }

    std::size_t depth_ = 0;
    std::vector<std::set<std::string>> objects_;
};

// Appends to `out` at most `room` characters of `value`; returns false once
// the room is used up. The nesting is bounded by checkJsonText's limit.
template <class J>
bool appendShown(const J& value, std::string& out, std::size_t room)
{
    // Appends before it compares, so a false result means that out is already longer than room.
    auto put = [&](const std::string& text) {
        out += text;
        return out.size() <= room;
    };
    if (value.is_object()) {
        if (!put("{"))
            return false;
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!put(std::string(first ? "" : ",") + J(it.key()).dump() + ":") || !appendShown(*it, out, room))
                return false;
            first = false;
        }
        return put("}");
    }
    if (value.is_array()) {
        if (!put("["))
            return false;
        bool first = true;
        for (const auto& element : value) {
            if (!put(first ? "" : ",") || !appendShown(element, out, room))
                return false;
            first = false;
        }
        return put("]");
    }
    return put(value.dump());
}

template <class J>
std::string shown(const J& value, std::size_t limit)
{
    std::string text;
    if (appendShown(value, text, limit) && text.size() <= limit)
        return text;
    // Reached only with more than limit characters, so this shortens the text: at 40, 37
    // characters stay before the dots. The guard keeps the unsigned subtraction from wrapping.
    text.resize(limit > 3 ? limit - 3 : 0);
    return text + "...";
}

}  // namespace

void checkJsonText(std::string_view text)
{
    if (const auto nul = text.find('\0'); nul != std::string_view::npos)
        throw JsonTextError("not JSON: a NUL byte at offset " + std::to_string(nul));
    StructureCheck check;
    // The returned flag is ignored because it is false for a syntax error as well; only a fault
    // set by the handler counts.
    Json::sax_parse(text, &check);
    if (!check.fault.empty())
        throw JsonTextError(check.fault);
}

std::string readJsonFileText(const std::string& path, const std::string& what)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw JsonTextError(path + ": cannot be read: " + std::strerror(errno));
    struct stat st {};
    // Opening a directory read-only succeeds, so it has to be recognised here, before the read
    // fails with a less telling reason.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw JsonTextError(path + ": is a directory, not a " + what);
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // close may overwrite errno, so the reason is saved first.
            const int error = errno;
            ::close(fd);
            throw JsonTextError(path + ": cannot be read: " + std::strerror(error));
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

std::string shownJson(const nlohmann::json& value, std::size_t limit) { return shown(value, limit); }

std::string shownJson(const nlohmann::ordered_json& value, std::size_t limit) { return shown(value, limit); }
