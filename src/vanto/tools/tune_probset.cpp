// The problem set of a tuning call: sizes and kind flags of each problem,
// which choose the kind of tuning (MIP, LP, QP) and some of the tests.
#include <cstdio>

#include "base/env.h"
#include "base/io_textenc.h"
#include "base/mem.h"
#include "base/msg.h"
#include "genc/ind_constr.h"
#include "mip/mip_data.h"
#include "mip/mip_sos.h"
#include "problem/prob.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "qcp/qcp_store.h"
#include "qp/qp_store.h"
#include "tools/tune.h"
#include "vanto/vanto.h"

int tune_probset_count(const tuneprobset *set) { return set ? int(set->entries.size()) : 0; }

bool tune_probset_all_miqcp(const tuneprobset *set) { return set && set->allmip && set->allqcp; }

void tune_probentry_measure(vntenv *env, vntlp *lp, tuneprobentry *e) {
  e->cols = lp->lpdata->ncols;
  e->rows = lp->lpdata->nrows;
  e->indicators = ind_count(lp);
  e->qconstrs = qcp_count(env, lp);
  e->nonzeros = prob_get_numnz(env, lp);
  e->ints = mipdata_count_int(lp);
  e->bins = mipdata_count_bin(lp);
  e->semi = mipdata_count_semicont(lp) + mipdata_count_semiint(lp);
  e->sos = mipdata_sos_count(lp);
  e->ismip = (e->sos + e->ints + e->bins + e->semi + e->indicators) > 0;
  e->isqcp = prob_is_qcp(lp) ? 1 : 0;
  e->hasq = qp_count_q_nonzeros(env, lp) > 0;
}

void tune_probset_record(tuneprobset *set, tuneprobentry e) {
  set->allmip &= e.ismip;
  set->allqcp &= e.isqcp;
  set->allqp &= e.hasq;
  set->anynonlp |= (e.ismip || e.isqcp || e.hasq) ? 1 : 0;
  set->entries.push_back(std::move(e));
}

int tune_probset_add_problem(tuneprobset *set, vntenv *env, vntlp *lp) {
  tuneprobentry e;
  e.lp = lp;
  tune_probentry_measure(env, lp, &e);
  tune_probset_record(set, std::move(e));
  return 0;
}

int tune_probset_add_file(tuneprobset *set, vntenv *env, const char *filename, const char *filetype) {
  // The entry stays in the set (with its name) whatever happens below; the
  // set's flags change only once the file has been read.
  set->entries.emplace_back();
  const size_t slot = set->entries.size() - 1;
  {
    tuneprobentry &e = set->entries[slot];
    e.filename = filename ? filename : "";
    e.hasfile = true;
    if (filetype) {
      e.filetype = filetype;
      e.hastype = true;
    }
  }
  char *utf8 = nullptr;
  if (util_latin1_to_utf8(filename ? filename : "", &utf8)) return VNTERR_NO_MEMORY;
  int st = 0;
  vntlp *lp = prob_create_named(env, &st, utf8);
  if (!st) {
    msg_print(env->resch, "\nReading problem '%s' for tuning.\n", utf8);
    st = VNTreadcopyprob(env, lp, filename, filetype);
    if (st) st = -st;  // reported by the reader
  }
  mem_free(&utf8);
  if (!st) {
    tuneprobentry e = set->entries[slot];
    tune_probentry_measure(env, lp, &e);
    set->entries.pop_back();
    tune_probset_record(set, std::move(e));
  }
  if (lp) prob_free(env, &lp);
  return st;
}
