/*
 * These tests follow a line from its format to where it ends up: kept in the log, passed to a host
 * through HostLog, or appended to a sink's own text. The destruction reports also change battle
 * state, and that must happen whether or not the line is wanted. The formatter writes some
 * conversions itself and leaves others to printf, so the C library's snprintf serves as the
 * reference for its output, over chosen edge values, random ones and lines longer than the
 * internal buffers.
 */
#include "battle/EventLog.h"
#include "support/RecordingHost.h"
#include "units/Battlefield.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>

namespace {

class EventLogTest : public ::testing::Test {
protected:
    void SetUp() override { world.resetWorld(1); }

    // The battlefield's lines go to `host` from now on, as a battle sends
    // them to its host.
    void setHost(BattleHost& host)
    {
        // The log keeps only a pointer to the sink, so the HostLog lives in the fixture and not in
        // this function. The host itself must outlast the lines written to it.
        hostLog.emplace(host);
        world.log.setSink(&*hostLog);
    }

    Battlefield world;
    std::optional<HostLog> hostLog;
};

}  // namespace

TEST_F(EventLogTest, TimePrefixUsesShortestGeneralFormat)
{
    // The prefix shows six significant digits, so 1234568 becomes 1.23457e+06 and 999999.5 rounds
    // up to 1e+06. Negative zero must keep its sign, which a conversion to an integer would lose.
    const struct {
        double time;
        const char* prefix;
    } cases[] = {
        {0.0, "[ 0 ]: "},  {2.0, "[ 2 ]: "},         {1234.0, "[ 1234 ]: "},
        {999998.0, "[ 999998 ]: "}, {1000000.0, "[ 1e+06 ]: "}, {1234568.0, "[ 1.23457e+06 ]: "},
        // Around the whole seconds below 10^6, which are written without printf.
        {999999.0, "[ 999999 ]: "}, {999999.5, "[ 1e+06 ]: "},      {-0.0, "[ -0 ]: "},
        {-2.0, "[ -2 ]: "},         {2.5, "[ 2.5 ]: "},             {0.1, "[ 0.1 ]: "},
    };
    for (const auto& c : cases) {
        world.simTime = c.time;
        EXPECT_EQ(world.log.timePrefix(), c.prefix);
    }
}

TEST_F(EventLogTest, LinesWithoutAHostAreKeptInCallOrder)
{
    world.log.line("first");
    world.log.line("second");
    world.log.line("third");
    EXPECT_EQ(world.log.linesWithoutSink(), (std::vector<std::string>{"first", "second", "third"}));
}

TEST_F(EventLogTest, LinesGoToTheBattlesHost)
{
    RecordingHost host;
    setHost(host);
    world.log.line("a");
    world.log.line("b");
    EXPECT_EQ(host.lines, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(world.log.linesWithoutSink().empty());
}

TEST_F(EventLogTest, DestructionMessagesClearTheirFlagAndLogTheirLine)
{
    world.simTime = 124;
    // The first argument chooses the site whose flag falls, true for the multi-channel one; the
    // second is only the channel number printed in the line.
    world.log.reportZrkDestroyed(true, 6);
    EXPECT_FALSE(world.multiChannelZrkAlive);
    EXPECT_TRUE(world.singleChannelZrkAlive);
    world.log.reportZrkDestroyed(false, 1);
    EXPECT_FALSE(world.singleChannelZrkAlive);
    world.simTime = 2;
    world.log.reportObjectDestroyed();
    EXPECT_FALSE(world.objectAlive);
    world.log.reportAirfieldDestroyed();
    EXPECT_FALSE(world.airfieldAlive);
    world.log.reportRadarDestroyed();
    EXPECT_FALSE(world.radarAlive);

    EXPECT_EQ(world.log.linesWithoutSink(), (std::vector<std::string>{
                                      "[ 124 ]: 6-канальная ЗРК уничтожена!",
                                      "[ 124 ]: 1-канальная ЗРК уничтожена!",
                                      "[ 2 ]: Охраняемый объект уничтожен!",
                                      "[ 2 ]: Аэродром уничтожен!",
                                      "[ 2 ]: РЛС уничтожена!",
                                  }));
}

TEST_F(EventLogTest, FlagIsClearedBeforeTheLineIsWritten)
{
    // Reads the flag at the moment the line arrives, which a check after the call could not do. It
    // starts as true, so the test also fails if no line comes at all.
    struct FlagSpy : RecordingHost {
        explicit FlagSpy(const World& w) : world(w) {}
        void logLine(const std::string& text) override
        {
            flagWhenLogged = world.radarAlive;
            RecordingHost::logLine(text);
        }
        const World& world;
        bool flagWhenLogged = true;
    } host(world);
    setHost(host);
    world.log.reportRadarDestroyed();
    EXPECT_FALSE(host.flagWhenLogged);
}

TEST_F(EventLogTest, TrackLostLogsTheAircraftAndClearsItsEngagedMark)
{
    Plane plane(world, 0, 0, 0, false, true);
    plane.id = 17;
    plane.engaged = 1;
    world.simTime = 300;
    // The report changes the aircraft it is given: the mark goes from 1 to 0.
    world.log.reportTrackLost(&plane);
    EXPECT_EQ(plane.engaged, 0);
    ASSERT_EQ(world.log.linesWithoutSink().size(), 1u);
    EXPECT_EQ(world.log.linesWithoutSink()[0], "[ 300 ]: Самолёт с ИН=17 потерян из поля зрения!");
}

TEST_F(EventLogTest, FormatTextHandlesLinesLongerThanItsBuffer)
{
    const std::string line = formatText("%f", 1e300);
    EXPECT_EQ(line.size(), 301u + 7u);  // 301 digits, the point and six decimals
    EXPECT_EQ(line.substr(line.size() - 7), ".000000");
}

TEST_F(EventLogTest, IntegerFormatsAreWrittenAsPrintfWritesThem)
{
    // The rows cover both ends of the int range, a doubled percent sign, no conversion at all, and
    // widths, flags and hexadecimal. The smallest int is written as a subtraction because the
    // literal 2147483648 does not fit an int.
    const struct {
        const char* format;
        int a;
        int b;
    } cases[] = {
        {"%i-канальная %d", 6, -1},      {"ИН=%i !", 2147483647, 0},   {"%d/%d", -2147483647 - 1, 0},
        {"100%% %i", 42, 0},            {"%i%i", 1, 23},              {"нет чисел", 0, 0},
        {"%5d|%-3i", 7, 8},             {"%+d %x", 9, 255},
    };
    for (const auto& c : cases) {
        char expected[128];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
        // Both numbers are passed even where the format uses fewer; the C standard has surplus
        // arguments evaluated and ignored. The formats come from a table, hence the silenced
        // warnings.
        std::snprintf(expected, sizeof expected, c.format, c.a, c.b);
        const std::string got = formatText(c.format, c.a, c.b);
#pragma GCC diagnostic pop
        EXPECT_EQ(got, expected) << c.format;
    }
}

TEST_F(EventLogTest, AHostThatKeepsNoLinesGetsNoneButTheFlagsStillFall)
{
    // Refuses lines through keepsLog(), so the log can skip writing them, but flags and engaged
    // marks are battle state and must change all the same.
    struct DroppingHost : RecordingHost {
        bool keepsLog() const override { return false; }
    } host;
    setHost(host);
    EXPECT_FALSE(world.log.kept());
    world.simTime = 10;
    world.log.reportObjectDestroyed();
    world.log.reportZrkDestroyed(true, 6);
    Plane plane(world, 0, 0, 0, false, true);
    plane.engaged = 1;
    world.log.reportTrackLost(&plane);
    world.log.timed("(Оборона) Истребитель с ИН %i убит", 5);
    EXPECT_TRUE(host.lines.empty());
    EXPECT_FALSE(world.objectAlive);
    EXPECT_FALSE(world.multiChannelZrkAlive);
    EXPECT_EQ(plane.engaged, 0);
}

TEST_F(EventLogTest, TimedLinesBeginWithTheClock)
{
    RecordingHost host;
    setHost(host);
    world.simTime = 1234;
    world.log.timed("(%i-ЗРК) Самолет с ИН %i уничтожен.", 6, 17);
    world.simTime = 2.5;
    world.log.timed("(Модуль налёта) Бомба сброшена. Ущерб: %f.", 12.5);
    EXPECT_EQ(host.lines, (std::vector<std::string>{"[ 1234 ]: (6-ЗРК) Самолет с ИН 17 уничтожен.",
                                                    "[ 2.5 ]: (Модуль налёта) Бомба сброшена. Ущерб: 12.500000."}));
}

namespace {

std::string printfFixed(const char* format, double value)
{
    // The longest value here is -DBL_MAX: a sign, 309 digits, the point and six decimals make 317
    // characters, well within the buffer.
    char expected[1024];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(expected, sizeof expected, format, value);
#pragma GCC diagnostic pop
    return expected;
}

}  // namespace

TEST_F(EventLogTest, FixedFormatIsWrittenAsPrintfWritesIt)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 1/128 is exactly 0.0078125 and must become 0.007812, while 3/128 is 0.0234375 and becomes
    // 0.023438: the even last digit wins. The tiny negative value has to print as -0.000000, and
    // 4503599627370495.5 is the largest double that still has a fraction.
    const double cases[] = {
        0.0, -0.0, 1.0, -1.0, 12.5, 100.0, 99.9999995, 0.0000005, 0.0000015, 0.0000025, -0.0000004,
        // Exact ties at the sixth decimal: printf rounds them to even.
        1.0 / 128, 3.0 / 128, 5.0 / 128, -7.0 / 128, 0.5 + 1.0 / 128, 1e6 + 1.0 / 128,
        0.1, 0.2, 0.3, 1.0 / 3, 2.0 / 3, 123456.789012345, 4503599627370495.5, 9007199254740993.0,
        1e15, 1e16, 1e17, 1e22, 1e23, 1e300, DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_MIN, DBL_TRUE_MIN, DBL_EPSILON,
        inf, -inf, nan, -nan, std::copysign(nan, -1.0),
    };
    for (const double v : cases)
        EXPECT_EQ(formatText("%f", v), printfFixed("%f", v)) << std::bit_cast<std::uint64_t>(v);
}

TEST_F(EventLogTest, FixedFormatMatchesPrintfOnRandomValues)
{
    // A fixed seed makes a failure repeatable with the same standard library.
    std::mt19937_64 random(20261219);
    std::uniform_int_distribution<int> exponent(-40, 60);
    std::uniform_int_distribution<std::int64_t> cents(-100000000, 100000000);
    for (int i = 0; i < 40000; ++i) {
        // Any bit pattern (most of them far from 1 or not numbers at all), a
        // value of ordinary size, and a multiple of 1/2^k, whose decimal
        // expansion ends and can sit exactly on a tie.
        const double bits = std::bit_cast<double>(random());
        // The shift leaves 53 random bits; divided by 2^53 they give a value from 0 up to but not
        // including 1, which is then scaled by a power of two between -40 and 60.
        const double ordinary = std::ldexp(static_cast<double>(random() >> 11) / 9007199254740992.0, exponent(random));
        // The divisor runs from 2^0 to 2^29. At 2^7 any odd numerator lands on a tie at the sixth
        // decimal, as 1/128 does.
        const double dyadic = std::ldexp(static_cast<double>(cents(random)), -(i % 30));
        // An assertion, not an expectation, so the first mismatch ends the test instead of
        // flooding the output from 160000 comparisons. The bit pattern in the message identifies
        // values that print alike.
        for (const double v : {bits, ordinary, dyadic, -ordinary})
            ASSERT_EQ(formatText("%f", v), printfFixed("%f", v)) << std::bit_cast<std::uint64_t>(v);
    }
}

TEST_F(EventLogTest, MixedFormatsAreWrittenAsPrintfWritesThem)
{
    // The bomb line's conversions, and formats that fall back to printf after
    // a conversion that was already written here.
    EXPECT_EQ(formatText("Ущерб: %f. Жизнь до: %f после: %f", 37.25, 100.0, 62.75),
              "Ущерб: 37.250000. Жизнь до: 100.000000 после: 62.750000");
    EXPECT_EQ(formatText("%i: %f, %d%%", -3, -0.5, 7), "-3: -0.500000, 7%");
    EXPECT_EQ(formatText("%i then %s", 5, "text"), "5 then text");
    EXPECT_EQ(formatText("%f then %5.2f", 1.0, 2.0), "1.000000 then  2.00");
    EXPECT_EQ(formatText("%d of %lld and %g", 1, 2LL, 0.5), "1 of 2 and 0.5");
    EXPECT_EQ(formatText("%%%%"), "%%");
}

TEST_F(EventLogTest, ACollectingSinkGetsEveryLineInItsTextEndedByANewline)
{
    // A sink that returns a string from collectedText() has lines appended straight to it, each
    // with a newline, and line() is not called. The initial text shows that what is already there
    // survives, and viaLine would catch a line sent the other way.
    struct CollectingSink : LogSink {
        bool keepsLines() const override { return true; }
        void line(const std::string& text) override { viaLine.push_back(text); }
        std::string* collectedText() override { return &text; }
        std::string text = "before\n";
        std::vector<std::string> viaLine;
    } sink;
    world.log.setSink(&sink);
    world.simTime = 42;
    world.log.timed("(%i-ЗРК) Самолет с ИН %i уничтожен.", 2, 9);
    world.log.formatted("Самолет с ИН %i уничтожен.", 11);
    world.log.line("Бой завершён.");
    world.log.timed("Бомба: %f", 0.25);
    // This one mixes a conversion written directly with ones left to printf. 2.25 is a tie and
    // rounds to 2.2, padded to five places.
    world.log.timed("(%i) %5.1f|%s", 4, 2.25, "конец");
    Plane plane(world, 0, 0, 0, false, true);
    plane.id = 17;
    world.log.reportTrackLost(&plane);
    const std::string expected = "before\n"
                                 "[ 42 ]: (2-ЗРК) Самолет с ИН 9 уничтожен.\n"
                                 "Самолет с ИН 11 уничтожен.\n"
                                 "Бой завершён.\n"
                                 "[ 42 ]: Бомба: 0.250000\n"
                                 "[ 42 ]: (4)   2.2|конец\n"
                                 "[ 42 ]: Самолёт с ИН=17 потерян из поля зрения!\n";
    EXPECT_EQ(sink.text, expected);
    EXPECT_TRUE(sink.viaLine.empty());
    EXPECT_TRUE(world.log.linesWithoutSink().empty());
}

TEST_F(EventLogTest, PrintfFormatsLongerThanTheirFirstTryAreWrittenWhole)
{
    const std::string word(700, 'x');
    // The first format has output before the long word and the second has none, so the longer
    // retry is tried both after a partly written line and from its start.
    EXPECT_EQ(formatText("%i %s.", 3, word.c_str()), "3 " + word + ".");
    EXPECT_EQ(formatText("%s", word.c_str()), word);
}

namespace {

// The arguments are taken once and passed to both formatters, so the two cannot be given different
// values by mistake.
template <typename... Args>
void expectAsPrintf(const std::string& format, Args... args)
{
    // Must hold the longest line whole, or the reference itself would be truncated. That is 700
    // letters, a 5 between spaces and -DBL_MAX: 1020 characters.
    char expected[4096];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    std::snprintf(expected, sizeof expected, format.c_str(), args...);
    const std::string got = formatText(format.c_str(), args...);
#pragma GCC diagnostic pop
    EXPECT_EQ(got, expected) << format;
}

}  // namespace

TEST_F(EventLogTest, LinesLongerThanTheLineBufferAreWrittenWhole)
{
    // Literal text, integers and %f past the buffer a line is built in, and
    // a conversion left to printf after part of the line was handed on.
    const std::string literal(700, 'a');
    std::string tenInts;
    for (int i = 0; i < 10; ++i)
        tenInts += "%i, and forty more characters of literal text; ";
    // The smallest int has 11 characters, the most an int can take, so ten of them with the text
    // between make a line grow long through integers.
    const int m = std::numeric_limits<int>::min();
    expectAsPrintf(literal + " %i %f", 5, -DBL_MAX);
    expectAsPrintf(tenInts + "%f", m, m, m, m, m, m, m, m, m, m, 0.5);
    expectAsPrintf("%f %f", -DBL_MAX, DBL_MAX);
    expectAsPrintf(literal + " %i %s", 3, "end");
    expectAsPrintf(tenInts + "%s", m, m, m, m, m, m, m, m, m, m, "end");
    expectAsPrintf("%f %s", -DBL_MAX, "end");

    // The time prefix stays when the rest of the line goes to printf.
    world.simTime = 6;
    // The prefix and a 317-character number are already written when %s is reached. The hand-over
    // to printf must neither drop that part nor repeat it, and must still yield a single line.
    world.log.timed("%f %s", -DBL_MAX, "end");
    ASSERT_EQ(world.log.linesWithoutSink().size(), 1u);
    EXPECT_EQ(world.log.linesWithoutSink()[0], "[ 6 ]: " + formatText("%f", -DBL_MAX) + " end");
}
