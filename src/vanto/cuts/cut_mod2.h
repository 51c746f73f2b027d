// A sparse 0-1 system modulo 2 and its Gaussian elimination, for the
// zero-half separator: rows 0 .. k-1 are the system rows (the columns in
// which a row's coefficient is odd), row k + c is the unit row of column c.
// The elimination pops rows by weight (cheap rows first), pivots on the
// column of fewest rows and adds the pivot row into every other row that
// holds the column; afterwards the run of a pivot column lists exactly the
// rows that received its pivot row, so the combination behind every row
// that became zero can be recovered.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

struct detclock;

struct mod2matrix {
  int32_t nsys = 0;   // k
  int32_t ncols = 0;  // n'
  int32_t nrows = 0;  // k + n'
  // Per row: the columns in which it is odd (its run). Per column: the rows
  // that hold it, and after elimination the rows that received its pivot.
  std::vector<std::vector<int32_t>> row;
  std::vector<std::vector<int32_t>> col;
};

struct mod2elim {
  int32_t npopped = 0;
  std::vector<int32_t> order;                  // rows in the order popped
  std::vector<int32_t> pivot;                  // per row: its pivot column, -1 for a row popped without entries
  std::vector<int32_t> position;               // per row: its place in the pop order
  std::vector<std::vector<int32_t>> received;  // per row: the pivot rows added into it
};

// A system of k rows over n' columns: row i holds the entries
// beg[i] .. end[i]-1 of col/coef. 0 or 1001.
int cut_mod2_create(int32_t k, int32_t ncols, mod2matrix *out, detclock *clock);
// Rows, columns and parities (rhs modulo 2; unit rows 0). An entry is odd
// when int(|a| + 0.5) is.
void cut_mod2_fill(mod2matrix *m, const int64_t *beg, const int64_t *end, const int32_t *col, const double *coef,
                   char *parity, const double *rhs, detclock *clock);
// Eliminates the matrix; parities and weights (one per matrix row) are
// updated in place. 0 or 1001.
int cut_mod2_eliminate(mod2matrix *m, char *parity, double *weight, mod2elim *e, detclock *clock);
// Scratch of the combination walks of one eliminated system: a count per
// row (zero between walks) and the heap of the rows to visit.
struct mod2walk {
  std::vector<int32_t> count;
  std::vector<int32_t> touched;
  std::vector<std::pair<int32_t, int32_t>> heap;  // (position, -row)
};
// The rows whose combination gives row z after elimination (z itself
// included), in increasing row order. 0 or 1001.
int cut_mod2_combination(const mod2matrix *m, const mod2elim *e, int32_t z, std::vector<int32_t> *rows, mod2walk *w,
                         detclock *clock);
