#include "model/ParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

TEST(ParameterTable, EveryEntryIsNamedOnceWithItsDefaultInsideItsRange)
{
    std::set<std::string> names;
    for (const ModelParameter& p : modelParameters()) {
        SCOPED_TRACE(p.name);
        EXPECT_TRUE(names.insert(p.name).second) << "named twice";
        const std::string name = p.name;
        EXPECT_NE(name.find('.'), std::string::npos) << "not dotted";
        EXPECT_EQ(name.find_first_of(" _ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
        EXPECT_TRUE((p.realField == nullptr) != (p.intField == nullptr));
        EXPECT_EQ(p.integer, p.intField != nullptr);
        EXPECT_LE(p.minimum, p.maximum);
        EXPECT_TRUE(p.allows(p.defaultValue())) << p.defaultValue();
        EXPECT_NE(std::string(p.bounds), "");
        EXPECT_NE(std::string(p.meaning), "");
    }
    EXPECT_GE(names.size(), 50u);
}

TEST(ParameterTable, EachEntryReadsAndWritesItsOwnFigureOnly)
{
    for (const ModelParameter& p : modelParameters()) {
        SCOPED_TRACE(p.name);
        ModelParameters model;
        const double other = p.defaultValue() == p.maximum ? p.minimum : p.maximum;
        p.set(model, other);
        EXPECT_EQ(p.value(model), other);
        const auto changed = changedParameters(model);
        ASSERT_EQ(changed.size(), 1u);
        EXPECT_EQ(changed[0], &p);
        p.set(model, p.defaultValue());
        EXPECT_EQ(model, ModelParameters{});
    }
}

TEST(ParameterTable, TheFiguresTheModelWasBuiltAroundAreTheDefaults)
{
    struct Case {
        const char* name;
        double value;
    };
    const Case cases[] = {
        {"raid.bombers", 15},          {"raid.escorts", 30},           {"raid.escorts-per-bomber", 3},
        {"raid.bomber-speed", 0.75},   {"escort.speed", 1.0},          {"airfield.interceptors", 12},
        {"radar.range", 300},          {"radar.sightings", 4},         {"zrk-m.channels", 6},
        {"zrk-s.channels", 1},         {"zrk-m.reload-period", 300},   {"zrk-s.missile-speed", 1.8},
        {"zrk-m.stock", 150},          {"bomb.max-damage", 100},       {"airfield.kill-probability", 0.7},
        {"escort.kill-distance", 50},  {"zrk-s.refire", 1},            {"zrk-m.refire", 0},
    };
    for (const Case& c : cases) {
        const ModelParameter* p = findModelParameter(c.name);
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(p->defaultValue(), c.value) << c.name;
    }
}

TEST(ParameterTable, ValuesOutsideTheRangeOrNotWholeAreRefused)
{
    const ModelParameter& bombers = *findModelParameter("raid.bombers");
    const ModelParameter& speed = *findModelParameter("raid.bomber-speed");
    struct Case {
        const ModelParameter& p;
        double v;
        bool allowed;
    };
    const Case cases[] = {
        {bombers, 0, true},        {bombers, 1000, true},    {bombers, 1001, false},   {bombers, -1, false},
        {bombers, 2.5, false},     {bombers, NAN, false},    {bombers, INFINITY, false}, {speed, 0.01, true},
        {speed, 0.009, false},     {speed, 9.5, true},       {speed, 9.51, false},     {speed, 2.5, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.p.allows(c.v), c.allowed) << c.p.name << " " << c.v;
    EXPECT_EQ(bombers.rangeText(), "a whole number from 0 to 1000");
    EXPECT_EQ(speed.rangeText(), "a number from 0.01 to 9.5");
}

TEST(ParameterTable, ATypoIsAnsweredWithTheNearestName)
{
    struct Case {
        const char* typed;
        const char* nearest;  // null: nothing near enough
    };
    const Case cases[] = {
        {"raid.bomber", "raid.bombers"},
        {"raid.bomers", "raid.bombers"},
        {"zrk-m.chanels", "zrk-m.channels"},
        {"radar.rang", "radar.range"},
        {"zrkm.stock", "zrk-m.stock"},
        {"colour", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const ModelParameter* p = nearestModelParameter(c.typed);
        if (!c.nearest)
            EXPECT_EQ(p, nullptr) << c.typed << " -> " << (p ? p->name : "");
        else
            EXPECT_TRUE(p && std::string(p->name) == c.nearest) << c.typed << " -> " << (p ? p->name : "none");
    }
    EXPECT_EQ(unknownParameterText("raid.bomers"),
              "unknown model parameter \"raid.bomers\" (did you mean \"raid.bombers\"?)");
    EXPECT_EQ(unknownParameterText("colour"), "unknown model parameter \"colour\"");
}

TEST(ParameterTable, NumbersAreWrittenShortestAndReadBackExactly)
{
    const ModelParameter& p = *findModelParameter("raid.bomber-speed");
    for (const double v : {0.75, 0.1, 1.0 / 3.0, 1000.0, 1e-5, 86400.0, 2.5e20})
        EXPECT_EQ(std::stod(p.format(v)), v) << p.format(v);
    EXPECT_EQ(p.format(1000.0), "1000");
    EXPECT_EQ(p.format(0.75), "0.75");
}
