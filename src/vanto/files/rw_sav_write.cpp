// The API entry of the SAV writer: handle checks, the fixed problem of a
// fixed type, pending additions merged, and the refusal of data that the
// file cannot hold yet; the file itself is written by sav_write_file.
#include "base/env_apiframe.h"
#include "base/io_textstream.h"
#include "files/rw_sav.h"
#include "files/rw_stores.h"
#include "files/rw_write.h"
#include "genc/genc_linearize.h"
#include "genc/genc_table.h"
#include "problem/prob.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "sav/sav_codec.h"
#include "vanto/vanto.h"

namespace {

// The error for data the file cannot hold: general constraints other than
// indicators that have no linearisation 1017, unmerged Q entries 1018;
// else 0. Such a problem is refused rather than written without that data.
int unsupported_data(const vntlp *lp) {
  const gconstrtable *t = lp->lpdata->gconstrs;
  if (t)
    for (int k = VNT_CON_INDICATOR + 1; k < t->nkinds; ++k) {
      const gconstrops *ops = genc_kind_ops(k);
      if (t->entries[k].count > 0 && !(ops && ops->linearize)) return VNTERR_NOT_FOR_MIP;
    }
  if (const qpdata *q = rw_prob_qp(lp); q && q->npend > 0) return VNTERR_NOT_FOR_QP;
  return 0;
}

}  // namespace

int rw_sav_write_problem(vntenv *env, vntlp *lp, const char *filename) {
  if (!prob_resolve_query(&lp)) return VNTERR_NO_PROBLEM;
  if (int st = prob_complete(env, lp)) return st;
  if (!filename || !filename[0]) return VNTERR_NO_FILENAME;
  if (int st = unsupported_data(lp)) return st;
  // General constraints are saved as their linearisation (indicators and
  // semi-continuous columns stay).
  vntlp *owned = nullptr;
  int st = 0;
  if (!(lp = genc_for_writing(env, lp, &owned, &st))) return st;
  st = sav_write_file(env, lp, filename);
  if (owned) prob_free(env, &owned);
  if (st == VNTERR_FAIL_OPEN_WRITE) {
    io_print_file_error(env, VNTERR_FAIL_OPEN_WRITE, filename);
    return -VNTERR_FAIL_OPEN_WRITE;
  }
  return st;
}

extern "C" int VNTsavwrite(VNTCENVptr env, VNTCLPptr lp, const char *filename_str) {
  api_frame f(env);
  if (int st = f.check_prob(lp)) return f.ret(st);
  return f.run([&] { return rw_sav_write_problem(const_cast<vntenv *>(env), const_cast<vntlp *>(lp), filename_str); });
}
