#pragma once

#include <vector>

// Ratings of every aircraft-channel pair; element (t, c) at t + c * rows.
struct EfficiencyMatrix {
    int rows = 0;  // aircraft (targets)
    int cols = 0;  // channels
    std::vector<double> values;

    EfficiencyMatrix() = default;
    EfficiencyMatrix(int rows, int cols);  // every element 0.0
    // Makes it rows x cols with every element 0.0, keeping its storage.
    void reset(int rows, int cols);

    double& at(int t, int c) { return values[static_cast<std::size_t>(t + c * rows)]; }
    double at(int t, int c) const { return values[static_cast<std::size_t>(t + c * rows)]; }
    // rows and cols exchanged: element (a, b) of the copy is (b, a) here.
    EfficiencyMatrix transposed() const;
};

struct AssignmentPair {
    int targetIndex;
    int columnIndex;
    bool operator==(const AssignmentPair&) const = default;
};

// Pairs aircraft with channels: no aircraft and no channel twice, every pair
// with a positive rating. Greedy choice repaired by price adjustment;
// deterministic, ties towards the lowest index. The pairs come in the order
// of the choosing side: aircraft order when there are more channels than
// aircraft, channel order otherwise.
std::vector<AssignmentPair> solveAssignment(const EfficiencyMatrix& e);
// The same, into `pairs`, whose storage is kept; the solver's own tables are
// kept between calls on the same thread.
void solveAssignment(const EfficiencyMatrix& e, std::vector<AssignmentPair>& pairs);
