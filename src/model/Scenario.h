#pragma once

#include "model/ModelParameters.h"
#include "model/Point3.h"

#include <array>

// A battle's whole input besides its seed: where the units stand, how much
// life the five defended units start with and every figure of the model.
// A default Scenario is the default battle of zarnik-batch and the window.
struct Scenario {
    Point3 object{30, 20, 0};
    Point3 zrkM{-100, 50, 0};
    Point3 zrkS{-150, 20, 0};
    Point3 fighterBase{-400, 40, 0};
    Point3 bomberBase{-400, 20, 0};
    Point3 airfield{30, -60, 0};
    // Object, radar, ZRK-M, ZRK-S, airfield: the registry order of the lives.
    std::array<int, 5> lives{500, 200, 600, 500, 200};
    ModelParameters model;

    bool operator==(const Scenario&) const = default;
};

// The radar always stands at the map origin; scenarios cannot move it.
inline constexpr Point3 kRadarPosition{0, 0, 0};
