// SAV model file writer: the file element with its header and the sections
// for the objective's name [APPLICATION 3], its linear data [APPLICATION 4],
// its MIP data [APPLICATION 5], its indicators [APPLICATION 7] and its start
// basis [APPLICATION 25].
//
// The writer only reads the problem. Values that differ from what is stored
// are computed while they are written: the unscaled data of a problem stored
// scaled, and the storage positions that belong to no column (gaps between
// columns), which go out as row index -1 and value 0.
#include <algorithm>
#include <cstring>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_nameset.h"
#include "genc/ind_constr.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "sav/sav_ber.h"
#include "sav/sav_ber_int.h"
#include "sav/sav_ber_real.h"
#include "sav/sav_ber_text.h"
#include "sav/sav_codec.h"
#include "sav/sav_cuts.h"
#include "vanto/vanto_params.h"

namespace {

constexpr int kNamesTag = 3, kLpTag = 4, kStartTag = 25;
constexpr int kTypesTag = 15, kRangesTag = 16, kColNamesTag = 23, kRowNamesTag = 22;
constexpr double kInfBound = 1e20;

// A SEQUENCE of n REALs or INTEGERs whose entries value(i) computes; the
// same octets as the array writers of the element layer.
template <class F> int put_reals(savcodec *c, int64_t n, F value) {
  berwriter *w = c->writer;
  return sav_status(ber_put_array(w, BER_UNIVERSAL, BER_TAG_SEQUENCE, uint64_t(n > 0 ? n : 0),
                                  [&](uint64_t i) { return ber_put_double(w, value(int64_t(i))); }));
}
template <class F> int put_ints(savcodec *c, int64_t n, F value) {
  berwriter *w = c->writer;
  return sav_status(ber_put_array(w, BER_UNIVERSAL, BER_TAG_SEQUENCE, uint64_t(n > 0 ? n : 0),
                                  [&](uint64_t i) { return ber_put_int(w, value(int64_t(i))); }));
}

int64_t column_end(const lpdata *d, int32_t j) { return d->matbeg[j] + d->matcnt[j]; }

// The owner of every storage position from 0 to nz - 1, found by walking
// the columns in the order of their begins: owner(p) is the column whose
// entries hold position p, or -1 for a gap. Positions are asked for in
// increasing order.
class owners {
 public:
  owners(const lpdata *d, int32_t N) : d_(d), N_(N) {}
  ~owners() { mem_free(&order_); }
  int init() {
    bool sorted = true;
    for (int32_t j = 1; j < N_ && sorted; ++j) sorted = d_->matbeg[j] >= d_->matbeg[j - 1];
    if (sorted) return 0;
    order_ = static_cast<int32_t *>(mem_alloc(size_t(N_) * sizeof(int32_t)));
    if (!order_) return VNTERR_NO_MEMORY;
    for (int32_t j = 0; j < N_; ++j) order_[j] = j;
    const lpdata *d = d_;
    std::stable_sort(order_, order_ + N_, [d](int32_t a, int32_t b) { return d->matbeg[a] < d->matbeg[b]; });
    return 0;
  }
  void rewind() { k_ = 0; }
  int32_t owner(int64_t p) {
    while (k_ < N_ && column_end(d_, col(k_)) <= p) ++k_;
    return k_ < N_ && d_->matbeg[col(k_)] <= p ? col(k_) : -1;
  }

 private:
  int32_t col(int32_t k) const { return order_ ? order_[k] : k; }
  const lpdata *d_;
  int32_t N_;
  int32_t *order_ = nullptr;
  int32_t k_ = 0;
};

// Octets the first count names take packed one after another, each with
// its NUL: the block the reader rebuilds them in. (A store can hold dead
// octets of renamed or deleted items; they are not written.)
int64_t store_octets(char *const *names, int32_t count) {
  int64_t used = 0;
  for (int32_t i = 0; i < count; ++i)
    if (names[i]) used += int64_t(std::strlen(names[i])) + 1;
  return used;
}

}  // namespace

// The name the reader gives back with prob_set_name: the objective's. (The
// problem's own name is replaced by the file name when a file is read.)
int sav_write_names_section(savcodec *c, vntlp *lp) {
  const char *name = lp->lpdata->objname;
  int st = sav_begin_element(c, kNamesTag);
  if (!st) st = sav_write_string(c, name && name[0] ? name : nullptr);
  if (!st) st = sav_end_element(c, kNamesTag);
  return st;
}

int sav_write_lp_section(savcodec *c, vntlp *lp) {
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, m = d->nrows, N = d->ncolsext;
  int64_t nz = 0;
  for (int32_t j = 0; j < N; ++j) nz = std::max(nz, column_end(d, j));
  owners own(d, N);
  int st = own.init();
  if (!st) st = sav_begin_element(c, kLpTag);
  if (!st) st = sav_write_int(c, n);
  if (!st) st = sav_write_int(c, m);
  if (!st) st = sav_write_int(c, d->objsen);
  if (!st) st = sav_write_int(c, N);
  if (!st) st = sav_write_int(c, m);
  if (!st) st = sav_write_long(c, nz);
  const double *r = d->rowscale, *cs = d->colscale;
  if (r && cs) {
    // Stored are a_ij / (r_i c_j), b_i / r_i, obj_j / c_j and bounds times
    // c_j: the factors are taken off. The range columns' coefficients carry the factors'
    // reciprocals already and go out as stored.
    if (!st) st = put_reals(c, n, [&](int64_t j) { return d->obj[j] * cs[j]; });
    if (!st) st = put_reals(c, m, [&](int64_t i) { return d->rhs[i] * r[i]; });
    if (!st) st = put_reals(c, n, [&](int64_t j) { return d->lb[j] > -kInfBound ? d->lb[j] / cs[j] : d->lb[j]; });
    if (!st) st = put_reals(c, n, [&](int64_t j) { return d->ub[j] < kInfBound ? d->ub[j] / cs[j] : d->ub[j]; });
    if (!st)
      st = put_reals(c, nz, [&](int64_t p) {
        int32_t j = own.owner(p);
        if (j < 0) return 0.0;
        return j < n ? r[d->matind[p]] * cs[j] * d->matval[p] : d->matval[p];
      });
  } else {
    if (!st) st = sav_write_double_array(c, N, d->obj, -1);
    if (!st) st = sav_write_double_array(c, m, d->rhs, -1);
    if (!st) st = sav_write_double_array(c, N, d->lb, -1);
    if (!st) st = sav_write_double_array(c, N, d->ub, -1);
    if (!st) st = put_reals(c, nz, [&](int64_t p) { return own.owner(p) < 0 ? 0.0 : d->matval[p]; });
  }
  own.rewind();
  if (!st) st = put_ints(c, nz, [&](int64_t p) { return own.owner(p) < 0 ? -1 : d->matind[p]; });
  if (!st) st = sav_write_long_array(c, N, d->matbeg);
  if (!st) st = sav_write_int_array(c, N, d->matcnt);
  if (!st) st = sav_write_char_array(c, m, d->sense, -1);
  if (!st && d->ctype) {
    // The range columns are continuous whatever their slots hold.
    berwriter *w = c->writer;
    st = sav_status(ber_put_array(w, BER_APPLICATION, kTypesTag, uint64_t(N),
                                  [&](uint64_t j) { return ber_put_utf8char(w, int64_t(j) < n ? d->ctype[j] : 'C'); }));
  }
  if (!st && d->rngval) st = sav_write_double_array(c, m, d->rngval, kRangesTag);
  if (!st && prob_has_colnames(lp))
    st = util_names_write_list(c, n, d->colname, store_octets(d->colname, n), kColNamesTag);
  if (!st && prob_has_rownames(lp))
    st = util_names_write_list(c, m, d->rowname, store_octets(d->rowname, m), kRowNamesTag);
  if (!st) st = sav_end_element(c, kLpTag);
  return st;
}

int sav_write_start_section(savcodec *c, vntlp *lp) {
  int st = sav_begin_element(c, kStartTag);
  if (!st && prob_has_basis(lp) && param_get_intval(c->env, VNT_PARAM_ADVIND) != 0) {
    const lpdata *d = lp->lpdata;
    int32_t *cstat = static_cast<int32_t *>(mem_alloc(size_t(d->ncols > 0 ? d->ncols : 1) * sizeof(int32_t)));
    int32_t *rstat = static_cast<int32_t *>(mem_alloc(size_t(d->nrows > 0 ? d->nrows : 1) * sizeof(int32_t)));
    if (!cstat || !rstat) st = VNTERR_NO_MEMORY;
    if (!st) st = prob_get_base(c->env, lp, cstat, rstat);
    if (!st) st = sav_write_int_lists(c, d->ncols, cstat, d->nrows, rstat);
    mem_free(&cstat);
    mem_free(&rstat);
  }
  if (!st) st = sav_end_element(c, kStartTag);
  return st;
}

int sav_write_file(vntenv *env, vntlp *lp, const char *filename) {
  savcodec c{};
  if (sav_open_write(env, filename, &c)) return VNTERR_FAIL_OPEN_WRITE;
  int st = sav_begin_element(&c, SAV_TAG_FILE);
  if (!st) st = sav_write_header(&c);
  if (!st) st = sav_write_names_section(&c, lp);
  if (!st) st = sav_write_lp_section(&c, lp);
  if (!st) st = mipdata_sav_write(&c, lp);
  if (!st) st = qp_sav_write_section(&c, lp);
  // Indicators of the general-constraint table, else those of a reduced
  // problem's indicator set (nothing without one).
  if (!st) st = lp->lpdata->gconstrs && ind_count(lp) > 0 ? ind_sav_write(&c, lp) : ind_sav_write_indset(&c, lp);
  if (!st) st = sav_write_start_section(&c, lp);
  if (!st) st = sav_end_element(&c, SAV_TAG_FILE);
  // The close writes the last octets out: its failure is a failed write.
  // After an earlier failure the file keeps what was written so far.
  int cst = sav_close_write(&c);
  return st ? st : cst;
}
