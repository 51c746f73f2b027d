// The SAV section of QP data ([APPLICATION 6]) with its quadratic-objective
// item ([APPLICATION 21]).
//
// The writer reads the Q store only: the unscaled values of a scaled
// problem, the storage positions between column blocks (row -1, value 0)
// and the empty range columns are produced while streaming, so the caller's
// Q keeps every bit.
#include <cstdint>
#include <vector>

#include "base/env_apiframe.h"
#include "problem/prob_add.h"
#include "problem/prob_lp.h"
#include "qp/qp_store.h"
#include "sav/sav_ber.h"
#include "sav/sav_ber_int.h"
#include "sav/sav_ber_real.h"
#include "sav/sav_codec.h"
#include "sav/sav_cuts.h"
#include "vanto/vanto.h"

namespace {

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

const qmatrix *q_of(const vntlp *lp) {
  const qpdata *q = lp->qp;
  return q && q->qmat && q->qmat->qnnz > 0 ? q->qmat : nullptr;
}

// The structural column whose block holds storage position p, or -1 for a
// position between blocks; positions are asked for in increasing order and
// the blocks follow the column order.
class qowner {
 public:
  qowner(const qmatrix *q, int32_t n) : q_(q), n_(n) {}
  int32_t at(int64_t p) {
    while (j_ < n_ && q_->qbeg[j_] + q_->qcnt[j_] <= p) ++j_;
    return j_ < n_ && q_->qbeg[j_] <= p ? j_ : -1;
  }
  void rewind() { j_ = 0; }

 private:
  const qmatrix *q_;
  int32_t n_, j_ = 0;
};

int write_q(savcodec *c, const vntlp *lp) {
  const qmatrix *q = q_of(lp);
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, N = d->ncolsext;
  const double *s = d->colscale;
  auto f = [s](int32_t j) { return s ? s[j] : 1.0; };
  int st = sav_begin_element(c, SAV_TAG_QOBJ);
  if (q->diagonly) {
    if (!st) st = sav_write_long(c, N);
    if (!st) st = sav_write_bool(c, 0);
    if (!st) st = sav_write_int(c, N);
    for (int k = 0; k < 3 && !st; ++k) st = sav_write_int_array(c, 0, nullptr);
    if (!st) st = put_reals(c, N, [&](int64_t j) { return j < n ? q->qdiag[j] * f(int32_t(j)) * f(int32_t(j)) : 0.0; });
  } else {
    const int64_t nq = n > 0 ? q->qbeg[n - 1] + q->qcnt[n - 1] : 0;
    qowner own(q, n);
    if (!st) st = sav_write_long(c, nq);
    if (!st) st = sav_write_bool(c, 1);
    if (!st) st = sav_write_int(c, N);
    if (!st) st = put_ints(c, N, [&](int64_t j) { return j < n ? q->qbeg[j] : nq; });
    if (!st) st = put_ints(c, N, [&](int64_t j) { return j < n ? int64_t(q->qcnt[j]) : 0; });
    if (!st) st = put_ints(c, nq, [&](int64_t p) { return own.at(p) < 0 ? -1 : q->qind[p]; });
    own.rewind();
    if (!st) st = put_reals(c, nq, [&](int64_t p) {
      const int32_t j = own.at(p);
      return j < 0 ? 0.0 : q->qval[p] * f(j) * f(q->qind[p]);
    });
  }
  if (!st) st = sav_end_element(c, SAV_TAG_QOBJ);
  return st;
}

// Counts and positions are held against each other and the problem before
// Q is loaded; a negative count skips the item without loading.
int read_q(savcodec *c, vntenv *env, vntlp *lp) {
  int st = sav_read_begin_element(c, SAV_TAG_QOBJ);
  int64_t nq = 0;
  int general = 0;
  int32_t N = 0;
  if (!st) st = sav_read_long(c, &nq);
  if (!st) st = sav_read_bool(c, &general);
  if (!st) st = sav_read_int(c, &N);
  if (st) return st;
  if (nq < 0 || N < 0) return sav_read_end_element(c, SAV_TAG_QOBJ);
  const int32_t n = prob_num_cols(lp);
  if (N < n || nq > sav_bytes_left(c) || N > sav_bytes_left(c)) return SAV_ERR_DATA;
  const size_t cols = general ? size_t(N) : 0, ents = general ? size_t(nq) : 0;
  std::vector<int64_t> beg(cols + 1);
  std::vector<int32_t> cnt(cols + 1), ind(ents + 1);
  std::vector<double> val(size_t(nq) + 1);
  st = sav_read_long_array(c, int64_t(cols), beg.data());
  if (!st) st = sav_read_int_array(c, int64_t(cols), cnt.data());
  if (!st) st = sav_read_int_array(c, int64_t(ents), ind.data());
  if (!st) st = sav_read_double_array(c, nq, val.data(), -1);
  if (!st && !general && nq < n) st = SAV_ERR_DATA;
  for (int32_t j = 0; general && !st && j < n; ++j)
    if (beg[size_t(j)] < 0 || cnt[size_t(j)] < 0 || beg[size_t(j)] > nq || cnt[size_t(j)] > nq - beg[size_t(j)])
      st = SAV_ERR_DATA;
  if (!st) {
    const int lst = general ? qp_copyquad_checked(env, lp, beg.data(), cnt.data(), ind.data(), val.data())
                            : VNTcopyqpsep(env, lp, val.data());
    if (lst) st = -lst;  // reported already by the load
  }
  if (!st) st = sav_read_end_element(c, SAV_TAG_QOBJ);
  return st;
}

}  // namespace

int qp_sav_write_section(savcodec *c, const vntlp *lp) {
  if (!q_of(lp)) return 0;
  int st = sav_begin_element(c, SAV_TAG_QP);
  if (!st) st = write_q(c, lp);
  if (!st) st = sav_end_element(c, SAV_TAG_QP);
  return st;
}

int qp_sav_read_section(savcodec *c, vntenv *env, vntlp *lp) {
  int yes = 0;
  if (int st = sav_next_tag_is(c, SAV_TAG_QP, &yes); st || !yes) return st;
  int st = sav_read_begin_element(c, SAV_TAG_QP);
  if (!st) st = sav_next_tag_is(c, SAV_TAG_QOBJ, &yes);
  if (!st && yes) st = read_q(c, env, lp);
  if (!st) st = sav_read_end_element(c, SAV_TAG_QP);
  return st;
}
