// Small value types of the index spaces the MIP structure code shares
// (implication table, probing, solver state).
#pragma once
#include <cstdint>

// An index of the extended space over n columns and m rows: a column j < n,
// or the slack of row r as n + r.
struct extindex {
  int32_t value;
  static constexpr extindex column(int32_t j) { return extindex{j}; }
  static constexpr extindex slack(int32_t n, int32_t r) { return extindex{n + r}; }
  constexpr bool is_column(int32_t n) const { return value < n; }
  constexpr int32_t row(int32_t n) const { return value - n; }
};

// A binary column at a value: x_j = 1 (positive) or x_j = 0 (negative).
struct binliteral {
  int32_t column;
  int32_t value;  // 0 or 1
  // The signed code +(j + 1) for x_j = 1, -(j + 1) for x_j = 0.
  constexpr int32_t code() const { return value ? column + 1 : -(column + 1); }
  static constexpr binliteral from_code(int32_t c) { return c > 0 ? binliteral{c - 1, 1} : binliteral{-c - 1, 0}; }
};
