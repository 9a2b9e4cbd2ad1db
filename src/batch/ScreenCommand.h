#pragma once

#include "batch/BatchOptions.h"
#include "batch/ScreenOptions.h"

#include <optional>
#include <string>

// zarnik-batch screen: which factors move a quantity, ranked by the size of
// their effect with 95% intervals, from a Morris or a Sobol design whose
// points are played on the run's battle seeds (battle r of every point on
// the same seed: common random numbers).

// The share of a model parameter's base value that the default range spans
// on either side: a parameter screened without --factor goes from (1 - s)
// to (1 + s) times its value in the base scenario, clipped to its bounds.
inline constexpr double kDefaultRangeShare = 0.5;

// The most battles a screening may play (the per-battle values of its
// quantity are held whole for the analysis).
inline constexpr unsigned long long kMaxScreenBattles = 10000000;

// Plays the design and prints, writes and draws the ranking. Returns the
// exit status.
int runScreen(const BatchOptions& options);

// When `given.resumePath` is the partial file of an interrupted screening,
// goes on with it and returns the exit status; nullopt for any other file.
std::optional<int> resumeScreenIfItsPartial(const BatchOptions& given);
