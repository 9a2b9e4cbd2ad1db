#include "units/Assignment.h"

// Placeholder until the assignment lands.
EfficiencyMatrix::EfficiencyMatrix(int rows_, int cols_)
    : rows(rows_), cols(cols_), values(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_), 0.0)
{
}

EfficiencyMatrix EfficiencyMatrix::transposed() const
{
    EfficiencyMatrix t(cols, rows);
    for (int a = 0; a < rows; ++a)
        for (int b = 0; b < cols; ++b)
            t.at(b, a) = at(a, b);
    return t;
}

std::vector<AssignmentPair> solveAssignment(const EfficiencyMatrix&) { return {}; }
