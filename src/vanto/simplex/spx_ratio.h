// Ratio tests of the simplex: the record, the dual tests (phase 1, phase 2
// with grouped bound flipping, phase 2 with sorted bound flipping) and the
// primal phase-2 test, with the Harris pass and the judging of the pivot.
//
// Results: 0 a step was found (result index -1: no variable blocks, the
// step is the step limit), 2 unbounded, 9003 the best pivot is unacceptable.
// Directions are the characters 'I' and 'D'.
#pragma once
#include <cmath>
#include <cstdint>

#include "base/err.h"
#include "problem/prob_lp.h"
#include "simplex/spx_workvec.h"

struct detclock;
struct vntenv;

constexpr int RATIO_OK = 0;
constexpr int RATIO_UNBOUNDED = 2;
constexpr int RATIO_REFUSED = ERR_PIVOT_REFUSED;
constexpr double RATIO_INF = 1e75;

struct ratiotest {
  int32_t capacity;
  int32_t flip;         // bound flipping / breakpoint passing allowed
  int32_t relaxed;      // judge by size alone
  int64_t sortedbound;  // sorted dual variant below this iteration count
  int32_t nstruct;      // length weighting below this index; -1 off
  const int32_t *collen;
  double pivtol;
  double harristol;
  int32_t ncand;
  int32_t *key;
  double *ratio;
  double *mag;
  // Per candidate, as collected: the signed pivot-row entry and the signed
  // reduced cost (after a shift, the shifted one). The tests read these
  // rather than the row and the reduced costs by variable.
  double *cand_a;
  double *cand_d;
  int32_t nlist;
  int32_t split;
  int32_t *list;  // 2n
  int32_t *mark;  // n, zero between calls
  double *sel;    // 2n: scratch of the grouped test's breakpoint selection
  int32_t nbreak;
  int32_t result;
  double step;
  double harris;
  double objchange;
  double maxmag;
  int32_t leavestat;
};

ratiotest *spx_ratio_create(vntenv *env, int n, int *status);
void spx_ratio_free(ratiotest **rt);
void spx_ratio_init_dual(ratiotest *rt, vntenv *env, vntlp *lp);
void spx_ratio_init_primal(ratiotest *rt, vntenv *env, vntlp *lp);

// Asks the owner of the data to shift for candidate j by its own rule (dual
// tests: the cost of variable j as spx_dual_shift_cost does, an
// infeasibility below -10 tol going to 0 and a smaller one to d + 10 tol;
// *d gets the signed reduced cost after the shift. Primal tests: the
// blocking bound of position j; *d gets the new ratio). Returns 1 when the
// shift was accepted.
struct ratio_shift {
  int (*shift)(void *ctx, int j, double *d) = nullptr;
  void *ctx = nullptr;
};

// Entries of at most this magnitude are never candidates of a dual test.
constexpr double RATIO_ZERO_ENTRY = 1e-13;

// What the candidate collection of a dual test found besides the
// candidates themselves (in the record's key, ratio, mag, cand_a and
// cand_d arrays).
struct dual_collected {
  int ncand = 0;
  double t = 0;              // largest candidate magnitude
  double M = 0;              // largest magnitude over every entry examined
  double bound = RATIO_INF;  // Harris bound over the candidates
  double boundmag = 0;       // magnitude of the candidate that set it
  int sorted = 0;            // ratios of the sorted test (d / |a|)
};

// The collection itself, one row entry at a time, so that a caller that
// passes over the pivot row anyway collects in the same pass: a is the
// signed row entry of variable j and d its signed reduced cost; an entry
// whose sign is that of the direction is a candidate when `regular`
// holds, one of the other sign when `opposite` holds, and either only
// above the threshold h. The candidate slot is written for every entry and
// kept only for a candidate, so that the pass does not branch on the
// entry's sign; every entry offered must have a slot (at most the
// record's capacity in all). finish() then forms the candidates' ratios,
// their largest magnitude and the Harris bound in a pass over the
// candidates alone: neither the entries that are no candidates (about
// half, in no pattern) nor their divisions hold up either pass.
class dual_collector {
  int32_t *key;
  double *ratio, *mag, *ca, *cd;
  double h, tol;
  double dirsign;  // +1 for 'I', -1 for 'D'
  bool sorted;
  dual_collected c;

 public:
  dual_collector(ratiotest *rt, int dir, bool sorted_, double h_ = RATIO_ZERO_ENTRY)
      : key(rt->key),
        ratio(rt->ratio),
        mag(rt->mag),
        ca(rt->cand_a),
        cd(rt->cand_d),
        h(h_),
        tol(rt->harristol),
        dirsign(dir == 'I' ? 1.0 : -1.0),
        sorted(sorted_) {
    c.sorted = sorted_ ? 1 : 0;
  }
  [[gnu::always_inline]] void add(int j, double a, double d, bool regular, bool opposite) {
    const double m = std::fabs(a);
    c.M = c.M < m ? m : c.M;
    const bool positive = dirsign * a > 0;
    const bool take = m > h && (positive ? regular : opposite);
    const int k = c.ncand;
    key[k] = j;
    ca[k] = a;
    cd[k] = d;
    c.ncand = k + (take ? 1 : 0);
  }
  const dual_collected &finish() {
    const int n = c.ncand;
    double *__restrict cm = mag;
    const double *__restrict a = ca;
    const double *__restrict d = cd;
    double *__restrict out = ratio;
    double t = c.t, bound = c.bound, boundmag = c.boundmag;
    for (int k = 0; k < n; ++k) {
      // The magnitudes are stored here, for the candidates alone.
      const double m = std::fabs(a[k]);
      cm[k] = m;
      // The ratio d / a along the direction ('D': -d / a), d / |a| in the
      // sorted test; the same quotient up to its sign.
      const double q = d[k] / m;
      const double r = dirsign * a[k] > 0 || sorted ? q : -q;
      out[k] = r;
      t = t < m ? m : t;
      // Incremental Harris bound: min over the candidates of tol / m + r.
      if (k == 0 || tol < m * (bound - r)) {
        bound = tol / m + r;
        boundmag = m;
      }
    }
    c.t = t;
    c.bound = bound;
    c.boundmag = boundmag;
    return c;
  }
};

// Everything a dual test reads, by variable.
struct dual_ratio_in {
  const double *d = nullptr;  // signed reduced costs
  const int32_t *status = nullptr;
  const double *lb = nullptr;  // bounds of structural and range columns (ns entries)
  const double *ub = nullptr;
  int ns = 0;
  const int32_t *elig1 = nullptr;  // phase 1 eligibility flags
  const int32_t *elig2 = nullptr;
  int has_free = 0;  // free columns or superbasic variables present
  int has_superbasic = 0;
  const char *ctype = nullptr;  // column types of a MIP node LP, or null
  int64_t itcnt = 0;
  double feastol = 1e-6;  // primal feasibility tolerance of the dual state
  ratio_shift shift;      // cost shifting, or none
  int lengths_off = 0;    // a repaired singular basis or Markowitz >= 0.1
  // Optional: alpha's values and the signed reduced costs d of its listed
  // variables in the order of alpha's list, read by the collection instead
  // of the scattered entries (both or neither; the same values). With them
  // the tests read neither alpha's values nor d by variable: the caller
  // need not store them there.
  const double *listed_a = nullptr;
  const double *listed_d = nullptr;
  // Optional, with listed_a and instead of listed_d: the reduced costs by
  // variable, unsigned, and listed_a holds the entries before the sign of
  // the status; the collection negates both for a variable at its upper
  // bound. The statuses and these reduced costs must be those of the
  // listing (each test collects before it shifts a cost).
  const double *unsigned_dj = nullptr;
  // Optional: the candidates already collected by the caller over the same
  // entries at the threshold RATIO_ZERO_ENTRY (a dual_collector with the
  // direction of the call, regular always and opposite for free
  // variables); a test of the other kind (grouped or sorted, as `sorted`
  // says) collects again.
  const dual_collected *collected = nullptr;
};

// Whether the phase-2 test of the record at iteration count itcnt is the
// sorted one.
inline bool spx_dual_ratio_sorted_due(const ratiotest *rt, int64_t itcnt) {
  return itcnt < rt->sortedbound && rt->flip;
}

// Core tests on explicit data; alpha must hold the pivot row (values and
// index list).
int spx_dual_ratio_simple_core(ratiotest *rt, const dual_ratio_in &in, int dir, const workvec *alpha, double limit,
                               double slope, detclock *clock);
int spx_dual_ratio_core(ratiotest *rt, const dual_ratio_in &in, int dir, const workvec *alpha, double limit,
                        double slope, detclock *clock);
int spx_dual_ratio_sorted_core(ratiotest *rt, const dual_ratio_in &in, int dir, const workvec *alpha, double limit,
                               double slope, detclock *clock);

// The same on a problem: reduced costs and statuses of the solution record,
// bounds of the problem data, eligibility flags of the dual state. When the
// row has no entries it is computed first from rho through the row copy.
int spx_dual_ratio_simple(ratiotest *rt, vntlp *lp, int dir, const packedvec *rho, workvec *alpha, int64_t *counter,
                          double limit, double slope, detclock *clock);
int spx_dual_ratio(ratiotest *rt, vntlp *lp, int dir, const packedvec *rho, workvec *alpha, int64_t *counter,
                   double limit, double slope, detclock *clock);

// Primal phase 2 on explicit data: basic values and bounds by basis position.
struct primal_ratio_in {
  const double *x = nullptr;
  const double *lb = nullptr;
  const double *ub = nullptr;
  const int32_t *head = nullptr;  // variable per basis position
  int entering = -1;
  const double *elb = nullptr;  // entering variable's bounds (for the free case)
  const double *eub = nullptr;
  int entering_structural = 0;
  ratio_shift shift;  // bound shifting (ctx gets the position), or none
  int lengths_off = 0;
  // Phase 1 (breakpoint passing) also reads: the primal state's working
  // bounds per variable, the phase-1 cost per position, and the index
  // ranges (variables from ns on are slacks or beyond; from nvars on
  // artificial).
  const double *wlb = nullptr;
  const double *wub = nullptr;
  const double *pcost = nullptr;
  int ns = 0;
  int nvars = 0;
};
int spx_primal_ratio_for_core(ratiotest *rt, const primal_ratio_in &in, int dir, const workvec *col, double slope,
                              double limit, detclock *clock);

// Primal phase 1 on explicit data: as phase 2, passing the breakpoints of
// infeasible basic variables while the slope stays below -1e-6 (when the
// record allows flipping); the positions passed are read by
// spx_ratio_list_copy.
int spx_primal_ratio_core(ratiotest *rt, const primal_ratio_in &in, int dir, const workvec *col, double slope,
                          double limit, detclock *clock);

// List readers: variable of each list entry; the bound flips of the last
// dual test; the positions passed by the last primal phase-1 test.
int spx_ratio_list_mapped(const ratiotest *rt, int32_t *dst, detclock *clock);
int spx_ratio_flip_list(const ratiotest *rt, int32_t *dst, detclock *clock);
int spx_ratio_list_copy(const ratiotest *rt, int32_t *dst, detclock *clock);

// Column-length weight of variable j in the record's terms.
double spx_ratio_length_weight(const ratiotest *rt, int j);

// x_B = B^-1 r (r the simplex work record's row vector) by the dense FTRAN.
// 0, or 1258 without a factor.
int spx_compute_basic_values(vntlp *lp, double *xb, detclock *clock);
