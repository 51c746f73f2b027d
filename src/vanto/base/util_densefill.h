// The barrier's estimate of the fill of the normal matrix A·A' and its choice
// of the column count above which columns are kept out of it as dense. Both
// the barrier's dense-column detection and LP presolve (which compares the
// normal matrices of the primal and of the dual before it forms the dual)
// use these; they work on plain arrays only, so they sit here where every
// subsystem may call them.
#pragma once
#include <cstdint>

struct vntenv;
struct detclock;

constexpr int32_t BAR_DENSE_NOLEVEL = 2100000000;

// A matrix given column-wise and row-wise. Counts may be null (then they are
// the lengths of the ranges); a vector whose count is 0 or below takes no
// part (presolve marks removed rows and columns that way). Ends may be null
// (then the next start ends a range).
struct bar_pattern {
  int32_t ncols;
  const int32_t *colcnt;
  const int64_t *colbeg;
  const int64_t *colend;
  const int32_t *rowind;
  int32_t nrows;
  const int32_t *rowcnt;
  const int64_t *rowbeg;
  const int64_t *rowend;
  const int32_t *rowcol;
};

// Split level over the histogram hist[0..m] of column counts: with cmax the
// largest count present and N the nonzeros, cmax + 1 when cmax / 5 < N / m
// (integer division), else 5 N / m. Columns below it are sparse.
int64_t bar_dense_split_level(int32_t m, const int64_t *hist, detclock *clock);

// Fill estimate by count level (fill[0..m], m = rows): for each level the
// off-diagonal nonzeros of the lower triangle of A·A' first created by
// columns of that level (sparse columns count as level 0). hist is the
// histogram of the counts of the columns that take part. 0 or 1001.
int bar_dense_fill_levels(vntenv *env, const int64_t *hist, double *fill, const bar_pattern *a);

// Threshold choice: scanning the count levels t from m down, the cost
// 1000 + fill up to t + 0.025 m D + D (D - 1) of setting aside the D columns
// with a count above t; a level is taken when it beats 0.8 times the best
// cost so far and D stays below the cap (1% of m within [10, 500], or 5000
// with `largecap`, at most m / 2, at least 1). Gives the level taken
// (BAR_DENSE_NOLEVEL when none) and its cost (1e75 when none).
void bar_dense_choose_level(int32_t m, const int64_t *hist, const double *fill, int64_t *level, double *cost,
                            int largecap, detclock *clock);
