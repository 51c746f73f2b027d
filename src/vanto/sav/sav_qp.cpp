// The SAV section of QP data ([APPLICATION 6]) with its quadratic-objective
// item ([APPLICATION 21]).
//
// The writer reads the Q store only: the unscaled values of a scaled
// problem, the storage positions between column blocks (row -1, value 0)
// and the empty range columns are produced while streaming, so the caller's
// Q keeps every bit.
#include <cstdint>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/mem.h"
#include "base/util_nameset.h"
#include "problem/prob.h"
#include "problem/prob_add.h"
#include "problem/prob_lp.h"
#include "qcp/qcp_store.h"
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
    if (!st)
      st = put_reals(c, nq, [&](int64_t p) {
        const int32_t j = own.at(p);
        return j < 0 ? 0.0 : q->qval[p] * f(j) * f(q->qind[p]);
      });
  }
  if (!st) st = sav_end_element(c, SAV_TAG_QOBJ);
  return st;
}

// Counts and positions are held against each other and the problem before
// Q is loaded: counts beyond the bytes left are a short file (1561), a
// dimension below the column count, a column block outside the values read
// or a row index outside the columns are values that cannot be interpreted
// (1564). A negative count or dimension skips the item without loading (the
// reader's extra-data warning follows).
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
  if (N < n) return SAV_ERR_VALUE;
  if (nq > sav_bytes_left(c) || N > sav_bytes_left(c)) return SAV_ERR_DATA;
  const size_t cols = general ? size_t(N) : 0, ents = general ? size_t(nq) : 0;
  std::vector<int64_t> beg(cols + 1);
  std::vector<int32_t> cnt(cols + 1), ind(ents + 1);
  std::vector<double> val(size_t(nq) + 1);
  st = sav_read_long_array(c, int64_t(cols), beg.data());
  if (!st) st = sav_read_int_array(c, int64_t(cols), cnt.data());
  if (!st) st = sav_read_int_array(c, int64_t(ents), ind.data());
  if (!st) st = sav_read_double_array(c, nq, val.data(), -1);
  if (!st && !general && nq < n) st = SAV_ERR_VALUE;
  for (int32_t j = 0; general && !st && j < N; ++j) {
    const int64_t b = beg[size_t(j)], k = cnt[size_t(j)];
    if (b < 0 || k < 0 || b > nq || k > nq - b) {
      st = SAV_ERR_VALUE;
      break;
    }
    // Only the structural columns' entries are loaded; their rows must be
    // structural columns too.
    for (int64_t p = b; j < n && p < b + k; ++p)
      if (ind[size_t(p)] < 0 || ind[size_t(p)] >= n) {
        st = SAV_ERR_VALUE;
        break;
      }
  }
  if (!st) {
    const int lst = general ? qp_copyquad_checked(env, lp, beg.data(), cnt.data(), ind.data(), val.data())
                            : VNTcopyqpsep(env, lp, val.data());
    if (lst) st = -lst;  // reported already by the load
  }
  if (!st) st = sav_read_end_element(c, SAV_TAG_QOBJ);
  return st;
}

// One quadratic constraint as [APPLICATION 18]: linear part, quadratic
// part, sense, right-hand side.
int write_qconstr(savcodec *c, int64_t i, void *user) {
  const qconstr *q = static_cast<const qconstrstore *>(user)->records[i];
  int st = sav_begin_element(c, SAV_TAG_QCONSTR);
  if (!st) st = sav_write_sparse_vector(c, q->linnzcnt, q->linind, q->linval);
  if (!st) st = sav_write_triplets(c, q->quadnzcnt, q->quadrow, q->quadcol, q->quadval);
  if (!st) st = sav_write_char(c, q->sense);
  if (!st) st = sav_write_double(c, q->rhs);
  if (!st) st = sav_end_element(c, SAV_TAG_QCONSTR);
  return st;
}

int write_qconstrs(savcodec *c, const qconstrstore *s) {
  int st = sav_begin_element(c, SAV_TAG_QCONSTRS);
  if (!st) st = sav_write_int(c, s->count);
  if (!st) st = sav_write_sequence(c, s->count, write_qconstr, const_cast<qconstrstore *>(s));
  if (!st && s->names) st = util_names_write_sav(c, s->names);
  if (!st) st = sav_end_element(c, SAV_TAG_QCONSTRS);
  return st;
}

struct qcread {
  qconstrstore *store;
  vntenv *env;
  int32_t ncols;
};

// Reads one constraint and appends it to the store being filled; columns
// outside the problem or an unknown sense give 1564.
int read_qconstr(savcodec *c, int64_t, void *user) {
  qcread *r = static_cast<qcread *>(user);
  int32_t lc = 0, *li = nullptr, *qr = nullptr, *qc = nullptr;
  int64_t qn = 0;
  double *lv = nullptr, *qv = nullptr, rhs = 0;
  char sense = 'L';
  int st = sav_read_begin_element(c, SAV_TAG_QCONSTR);
  if (!st) st = sav_read_sparse_vector(c, &lc, &li, &lv);
  if (!st) st = sav_read_triplets(c, &qn, &qr, &qc, &qv);
  if (!st) st = sav_read_char(c, &sense);
  if (!st) st = sav_read_double(c, &rhs);
  if (!st) st = sav_read_end_element(c, SAV_TAG_QCONSTR);
  for (int32_t k = 0; !st && k < lc; ++k)
    if (li[k] < 0 || li[k] >= r->ncols) st = SAV_ERR_VALUE;
  for (int64_t k = 0; !st && k < qn; ++k)
    if (qr[k] < 0 || qr[k] >= r->ncols || qc[k] < 0 || qc[k] >= r->ncols) st = SAV_ERR_VALUE;
  if (!st && sense != 'L' && sense != 'G' && sense != 'E') st = SAV_ERR_VALUE;
  if (!st) st = qcp_store_append(r->store, 0, lc, qn, sense, li, rhs, lv, qr, qc, qv, nullptr, env_clock(r->env));
  mem_free(&li);
  mem_free(&lv);
  mem_free(&qr);
  mem_free(&qc);
  mem_free(&qv);
  return st;
}

// The store read replaces the problem's, an empty one included; names must
// cover every constraint.
int read_qconstrs(savcodec *c, vntenv *env, vntlp *lp) {
  int32_t n = 0;
  int st = sav_read_begin_element(c, SAV_TAG_QCONSTRS);
  if (!st) st = sav_read_int(c, &n);
  if (!st && n < 0) st = SAV_ERR_VALUE;
  if (!st && n > sav_bytes_left(c)) st = SAV_ERR_DATA;
  if (st) return st;
  qcread r{qcp_store_create(&st), env, prob_num_cols(lp)};
  if (!st && !r.store) st = VNTERR_NO_MEMORY;
  if (!st) st = qcp_store_reserve(r.store, n);
  if (!st) st = sav_read_sequence(c, n, read_qconstr, &r);
  if (!st && r.store->count != n) st = SAV_ERR_DATA;
  int yes = 0;
  nameset *names = nullptr;
  if (!st) st = sav_next_tag_is(c, SAV_TAG_NAMES, &yes);
  if (!st && yes) st = util_names_read_sav(c, &names);
  if (!st && names && util_names_count(names) != n) st = SAV_ERR_VALUE;
  if (!st) st = sav_read_end_element(c, SAV_TAG_QCONSTRS);
  if (!st) {
    util_names_free(&r.store->names);
    r.store->names = names;
    names = nullptr;
    qcp_free_problem_qconstrs(lp);
    lp->qc = r.store;
    r.store = nullptr;
    prob_update_type(lp);
  }
  util_names_free(&names);
  qcp_free_store(&r.store);
  return st;
}

// A store is written whenever the problem has one, even without
// constraints: the copy read back has one too.
const qconstrstore *qc_of(const vntlp *lp) { return lp->qc; }

}  // namespace

int qp_sav_write_section(savcodec *c, const vntlp *lp) {
  if (!q_of(lp) && !qc_of(lp)) return 0;
  int st = sav_begin_element(c, SAV_TAG_QP);
  if (!st && q_of(lp)) st = write_q(c, lp);
  if (!st && qc_of(lp)) st = write_qconstrs(c, qc_of(lp));
  if (!st) st = sav_end_element(c, SAV_TAG_QP);
  return st;
}

int qp_sav_read_section(savcodec *c, vntenv *env, vntlp *lp) {
  int yes = 0;
  if (int st = sav_next_tag_is(c, SAV_TAG_QP, &yes); st || !yes) return st;
  int st = sav_read_begin_element(c, SAV_TAG_QP);
  if (!st) st = sav_next_tag_is(c, SAV_TAG_QOBJ, &yes);
  if (!st && yes) st = read_q(c, env, lp);
  if (!st) st = sav_next_tag_is(c, SAV_TAG_QCONSTRS, &yes);
  if (!st && yes) st = read_qconstrs(c, env, lp);
  if (!st) st = sav_read_end_element(c, SAV_TAG_QP);
  return st;
}
