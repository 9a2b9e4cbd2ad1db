#include "units/Assignment.h"

#include <cmath>
#include <cstddef>
#include <cstring>

EfficiencyMatrix::EfficiencyMatrix(int rows_, int cols_)
    : rows(rows_), cols(cols_), values(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_), 0.0)
{
}

void EfficiencyMatrix::reset(int rows_, int cols_)
{
    rows = rows_;
    cols = cols_;
    values.assign(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_), 0.0);
}

EfficiencyMatrix EfficiencyMatrix::transposed() const
{
    EfficiencyMatrix t(cols, rows);
    for (int a = 0; a < rows; ++a)
        for (int b = 0; b < cols; ++b)
            t.at(b, a) = at(a, b);
    return t;
}

namespace {

// The working table of the solver: K choosers, each rating N >= K options.
// Prices are taken off the contested options in place. Its tables keep
// their storage from one problem to the next.
class Auction {
public:
    void solve(const EfficiencyMatrix& e, std::vector<AssignmentPair>& result)
    {
        load(e);
        chooseBest();
        // A repair pass keeps the counts up to date as it moves a chooser.
        countChoices();
        for (;;) {
            const int first = mostContested();
            if (count_[static_cast<std::size_t>(first)] <= 1)
                break;
            if (!repairPass(first))
                break;
        }
        pairs(e, result);
    }

private:
    void load(const EfficiencyMatrix& e)
    {
        // The smaller side chooses, so that there are at least as many
        // options as choosers; chooser k, option n at n + k * n_.
        choosersAreAircraft_ = e.cols > e.rows;
        if (choosersAreAircraft_) {
            k_ = e.rows;
            n_ = e.cols;
            x_.resize(e.values.size());
            for (int a = 0; a < e.rows; ++a)
                for (int b = 0; b < e.cols; ++b)
                    x(a, b) = e.at(a, b);
        } else {
            k_ = e.cols;
            n_ = e.rows;
            x_ = e.values;
        }
    }

    double& x(int k, int n) { return x_[static_cast<std::size_t>(n + k * n_)]; }
    std::size_t idx(int i) const { return static_cast<std::size_t>(i); }

    void chooseBest()
    {
        choice_.assign(idx(k_), 0);
        for (int k = 0; k < k_; ++k) {
            int best = 0;
            for (int n = 1; n < n_; ++n)
                if (x(k, n) > x(k, best))
                    best = n;
            choice_[idx(k)] = best;
        }
    }

    void countChoices()
    {
        count_.assign(idx(n_), 0);
        for (int k = 0; k < k_; ++k)
            count_[idx(choice_[idx(k)])] += 1;
    }

    // The option with the largest count, the lowest index among equals.
    int mostContested() const
    {
        int best = 0;
        for (int n = 1; n < n_; ++n)
            if (count_[idx(n)] > count_[idx(best)])
                best = n;
        return best;
    }

    // One pass of the repair, starting from the contested option `first`:
    // lowers the marked options' ratings by the cheapest move away from them
    // and makes that move, until a move lands on an option nobody held.
    // False only if no chooser could move, which the counts rule out.
    bool repairPass(int first)
    {
        marked_.assign(idx(n_), 0);
        marked_[idx(first)] = 1;
        alt_.assign(idx(k_), -1);
        for (;;) {
            for (int k = 0; k < k_; ++k) {
                alt_[idx(k)] = -1;
                const int c = choice_[idx(k)];
                if (!marked_[idx(c)])
                    continue;
                double bestLoss = 0.0;
                for (int n = 0; n < n_; ++n) {
                    if (marked_[idx(n)])
                        continue;
                    const double loss = x(k, c) - x(k, n);
                    if (alt_[idx(k)] < 0 || loss < bestLoss) {
                        alt_[idx(k)] = n;
                        bestLoss = loss;
                    }
                }
            }

            int mover = -1;
            double delta = 0.0;
            for (int k = 0; k < k_; ++k) {
                if (alt_[idx(k)] < 0)
                    continue;
                const double loss = x(k, choice_[idx(k)]) - x(k, alt_[idx(k)]);
                if (mover < 0 || loss < delta) {
                    mover = k;
                    delta = loss;
                }
            }
            if (mover < 0)
                return false;

            // Taking +0 off a rating leaves every bit of it as it was (-0 too),
            // and moves between equal ratings cost exactly that.
            if (!(delta == 0.0 && !std::signbit(delta))) {
                for (int n = 0; n < n_; ++n) {
                    if (!marked_[idx(n)])
                        continue;
                    for (int k = 0; k < k_; ++k)
                        x(k, n) -= delta;
                }
            }

            const int to = alt_[idx(mover)];
            marked_[idx(to)] = 1;
            count_[idx(choice_[idx(mover)])] -= 1;
            choice_[idx(mover)] = to;
            count_[idx(to)] += 1;
            if (count_[idx(to)] <= 1)
                return true;
        }
    }

    // Only pairs whose rating in the input is positive are kept.
    void pairs(const EfficiencyMatrix& e, std::vector<AssignmentPair>& result) const
    {
        result.clear();
        for (int k = 0; k < k_; ++k) {
            const int n = choice_[idx(k)];
            const AssignmentPair pair = choosersAreAircraft_ ? AssignmentPair{k, n} : AssignmentPair{n, k};
            if (e.at(pair.targetIndex, pair.columnIndex) > 0)
                result.push_back(pair);
        }
    }

    bool choosersAreAircraft_ = false;
    int k_ = 0;
    int n_ = 0;
    std::vector<double> x_;
    std::vector<int> choice_;
    std::vector<int> count_;
    std::vector<char> marked_;  // bytes rather than bits: read in the inner loops
    std::vector<int> alt_;
};

// One aircraft or one channel: the auction's first choice is its answer,
// since nothing can contest it. The same choice as the auction's: the best
// option of the smaller side, the lowest index among equals, and the pair
// only if its rating is positive.
void solveSingleChooser(const EfficiencyMatrix& e, std::vector<AssignmentPair>& pairs)
{
    pairs.clear();
    const bool choosersAreAircraft = e.cols > e.rows;
    const int options = choosersAreAircraft ? e.cols : e.rows;
    const auto rating = [&](int n) { return choosersAreAircraft ? e.at(0, n) : e.at(n, 0); };
    int best = 0;
    for (int n = 1; n < options; ++n)
        if (rating(n) > rating(best))
            best = n;
    const AssignmentPair pair = choosersAreAircraft ? AssignmentPair{0, best} : AssignmentPair{best, 0};
    if (e.at(pair.targetIndex, pair.columnIndex) > 0)
        pairs.push_back(pair);
}

// The last problem solved and its answer. The solution is a function of the
// ratings alone, and from one step to the next the radar mostly offers the
// same aircraft to the same channels, so the same ratings come back: an
// answer for ratings equal bit for bit is the answer.
struct LastSolution {
    int rows = 0;
    int cols = 0;
    std::vector<double> values;
    std::vector<AssignmentPair> pairs;

    bool answers(const EfficiencyMatrix& e) const
    {
        return e.rows == rows && e.cols == cols && e.values.size() == values.size() &&
               std::memcmp(e.values.data(), values.data(), values.size() * sizeof(double)) == 0;
    }
    void remember(const EfficiencyMatrix& e, const std::vector<AssignmentPair>& answer)
    {
        rows = e.rows;
        cols = e.cols;
        values = e.values;
        pairs = answer;
    }
};

}  // namespace

std::vector<AssignmentPair> solveAssignment(const EfficiencyMatrix& e)
{
    std::vector<AssignmentPair> pairs;
    solveAssignment(e, pairs);
    return pairs;
}

void solveAssignment(const EfficiencyMatrix& e, std::vector<AssignmentPair>& pairs)
{
    // The tables of this thread's last solution, reused: the radar solves a
    // problem at almost every step.
    thread_local Auction auction;
    thread_local LastSolution last;
    if (e.rows <= 0 || e.cols <= 0) {
        pairs.clear();
        return;
    }
    if (e.rows == 1 || e.cols == 1) {
        solveSingleChooser(e, pairs);
        return;
    }
    if (last.answers(e)) {
        pairs = last.pairs;
        return;
    }
    auction.solve(e, pairs);
    last.remember(e, pairs);
}
