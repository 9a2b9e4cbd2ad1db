#include "battle/EventLog.h"
#include "model/World.h"
#include "support/RecordingHost.h"
#include "units/Plane.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

class EventLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetWorld(1);
        unhostedLogLines().clear();
        setBattleHost(nullptr);
    }
    void TearDown() override
    {
        setBattleHost(nullptr);
        unhostedLogLines().clear();
    }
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
        g_simTime = c.time;
        EXPECT_EQ(timePrefix(), c.prefix);
    }
}

TEST_F(EventLogTest, LinesWithoutAHostAreKeptInCallOrder)
{
    logLine("first");
    logLine("second");
    logLine("third");
    EXPECT_EQ(unhostedLogLines(), (std::vector<std::string>{"first", "second", "third"}));
}

TEST_F(EventLogTest, LinesGoToTheThreadsHost)
{
    RecordingHost host;
    setBattleHost(&host);
    logLine("a");
    logLine("b");
    EXPECT_EQ(host.lines, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(unhostedLogLines().empty());
}

TEST_F(EventLogTest, DestructionMessagesClearTheirFlagAndLogTheirLine)
{
    g_simTime = 124;
    reportZrkDestroyed(true, 6);
    EXPECT_FALSE(g_multiChannelZrkAlive);
    EXPECT_TRUE(g_singleChannelZrkAlive);
    reportZrkDestroyed(false, 1);
    EXPECT_FALSE(g_singleChannelZrkAlive);
    g_simTime = 2;
    reportObjectDestroyed();
    EXPECT_FALSE(g_objectAlive);
    reportAirfieldDestroyed();
    EXPECT_FALSE(g_airfieldAlive);
    reportRadarDestroyed();
    EXPECT_FALSE(g_radarAlive);

    EXPECT_EQ(unhostedLogLines(), (std::vector<std::string>{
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
        void logLine(const std::string& text) override
        {
            flagWhenLogged = g_radarAlive;
            RecordingHost::logLine(text);
        }
        bool flagWhenLogged = true;
    } host;
    setBattleHost(&host);
    reportRadarDestroyed();
    EXPECT_FALSE(host.flagWhenLogged);
}

TEST_F(EventLogTest, TrackLostLogsTheAircraftAndClearsItsEngagedMark)
{
    Plane plane(0, 0, 0, false, true);
    plane.id = 17;
    plane.engaged = 1;
    g_simTime = 300;
    reportTrackLost(&plane);
    EXPECT_EQ(plane.engaged, 0);
    ASSERT_EQ(unhostedLogLines().size(), 1u);
    EXPECT_EQ(unhostedLogLines()[0], "[ 300 ]: Самолёт с ИН=17 потерян из поля зрения!");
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
    setBattleHost(&host);
    EXPECT_FALSE(logKept());
    g_simTime = 10;
    reportObjectDestroyed();
    reportZrkDestroyed(true, 6);
    Plane plane(0, 0, 0, false, true);
    plane.engaged = 1;
    reportTrackLost(&plane);
    logTimed("(Оборона) Истребитель с ИН %i убит", 5);
    EXPECT_TRUE(host.lines.empty());
    EXPECT_FALSE(g_objectAlive);
    EXPECT_FALSE(g_multiChannelZrkAlive);
    EXPECT_EQ(plane.engaged, 0);
}

TEST_F(EventLogTest, TimedLinesBeginWithTheClock)
{
    RecordingHost host;
    setBattleHost(&host);
    g_simTime = 1234;
    logTimed("(%i-ЗРК) Самолет с ИН %i уничтожен.", 6, 17);
    g_simTime = 2.5;
    logTimed("(Модуль налёта) Бомба сброшена. Ущерб: %f.", 12.5);
    EXPECT_EQ(host.lines, (std::vector<std::string>{"[ 1234 ]: (6-ЗРК) Самолет с ИН 17 уничтожен.",
                                                    "[ 2.5 ]: (Модуль налёта) Бомба сброшена. Ущерб: 12.500000."}));
}
