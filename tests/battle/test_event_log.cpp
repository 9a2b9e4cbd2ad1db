#include "battle/EventLog.h"
#include "support/RecordingHost.h"
#include "units/Battlefield.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

namespace {

class EventLogTest : public ::testing::Test {
protected:
    void SetUp() override { world.resetWorld(1); }

    // The battlefield's lines go to `host` from now on, as a battle sends
    // them to its host.
    void setHost(BattleHost& host)
    {
        hostLog.emplace(host);
        world.log.setSink(&*hostLog);
    }

    Battlefield world;
    std::optional<HostLog> hostLog;
};

}  // namespace

TEST_F(EventLogTest, TimePrefixUsesShortestGeneralFormat)
{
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
        std::snprintf(expected, sizeof expected, c.format, c.a, c.b);
        const std::string got = formatText(c.format, c.a, c.b);
#pragma GCC diagnostic pop
        EXPECT_EQ(got, expected) << c.format;
    }
}

TEST_F(EventLogTest, AHostThatKeepsNoLinesGetsNoneButTheFlagsStillFall)
{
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
