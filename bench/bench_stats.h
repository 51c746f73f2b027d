// Summary figures shared by the benchmark programs.
#pragma once
#include <algorithm>
#include <cmath>

// Relative error, absolute below 1 (the models whose optimum is 0).
inline double rel_err(double a, double b) { return std::fabs(a - b) / std::max(1.0, std::fabs(b)); }

// Shifted geometric mean, accumulated one value at a time.
struct geo {
  double sum = 0.0;
  int n = 0;
  void add(double v, double shift) {
    sum += std::log(v + shift);
    ++n;
  }
  double mean(double shift) const { return n ? std::exp(sum / n) - shift : NAN; }
};
