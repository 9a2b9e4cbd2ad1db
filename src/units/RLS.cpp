#include "units/RLS.h"

// Placeholder until the radar lands.
RLS::RLS(double life_) : Object(life_) {}

void RLS::step() {}
