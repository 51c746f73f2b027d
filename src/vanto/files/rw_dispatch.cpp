// Format choice for model files and the reader back end.
#include <cmath>
#include <cstring>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/env_callback.h"
#include "base/io_textenc.h"
#include "base/io_textstream.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util.h"
#include "base/util_nameset.h"
#include "files/rw_model.h"
#include "files/rw_net.h"
#include "files/rw_read.h"
#include "files/rw_sav.h"
#include "files/rw_stores.h"
#include "files/rw_toolkit.h"
#include "network/net.h"
#include "problem/prob.h"
#include "problem/prob_add.h"
#include "problem/prob_copy.h"
#include "problem/prob_lp.h"
#include "sav/sav_codec.h"

namespace {

// Keywords of the type string, in the order they are tried.
constexpr struct {
  const char *keyword;
  char kind;
} k_type_keywords[] = {
    {"LP", RW_KIND_LP}, {"MPS", RW_KIND_MPS}, {"SAV", RW_KIND_SAV}, {"MIN", RW_KIND_NET}, {"NET", RW_KIND_NET},
};

// Extensions of file names, tested on the name's end.
constexpr struct {
  const char *ext;
  char kind;
} k_name_exts[] = {
    {".MPS", RW_KIND_MPS}, {".QPS", RW_KIND_MPS}, {".SAV", RW_KIND_SAV}, {".NET", RW_KIND_NET}, {".MIN", RW_KIND_NET},
};

bool ends_with_keyword(const char *name, size_t n, const char *kw) {
  size_t k = std::strlen(kw);
  return n >= k && util_match_keyword2(kw, name + n - k);
}
}  // namespace

char rw_kind_from_type(const char *type) {
  for (const auto &t : k_type_keywords)
    if (util_match_keyword2(t.keyword, type)) return t.kind;
  return RW_KIND_UNKNOWN;
}

char rw_kind_from_name(const char *filename) {
  size_t n = std::strlen(filename);
  if (n <= 2) return 0;
  if (n > 4 && ends_with_keyword(filename, n, ".BZ2"))
    n -= 4;
  else if (n >= 4 && ends_with_keyword(filename, n, ".GZ"))
    n -= 3;
  else if (ends_with_keyword(filename, n, ".Z"))
    n -= 2;
  if (n <= 2) return 0;
  if (ends_with_keyword(filename, n, ".LP")) return RW_KIND_LP;
  if (n == 3) return 0;
  for (const auto &e : k_name_exts)
    if (ends_with_keyword(filename, n, e.ext)) return e.kind;
  return 0;
}

int rw_choose_read_kind(vntenv *env, const char *filename, const char *type, char *kind) {
  *kind = RW_KIND_UNKNOWN;
  if (type) {
    *kind = rw_kind_from_type(type);
    return *kind == RW_KIND_UNKNOWN ? VNTERR_BAD_FILETYPE : 0;
  }
  char k = rw_kind_from_name(filename);
  if (k) {
    *kind = k;
    return 0;
  }
  const char *enc = param_get_strval(env, VNT_PARAM_FILEENCODING);
  // The older binary save format starts with a length byte and "VANTO".
  textstream *ts = nullptr;
  int st = io_open(env, filename, nullptr, "rb", nullptr, enc, 1, 1, &ts);
  if (st) return st;
  signed char len = 0;
  char head[128];
  if (io_read_raw(&len, 1, 1, ts) == 1 && len >= 5 && io_read_raw(head, 1, size_t(len), ts) == size_t(len) &&
      std::memcmp(head, "VANTO", 5) == 0)
    k = RW_KIND_SAV;
  st = io_close(env, env->warnch, &ts, 0);
  if (st) return st;
  // A SAV file begins with its [APPLICATION 1] element.
  if (!k && sav_is_sav_file(env, filename)) k = RW_KIND_SAV;
  if (k) {
    *kind = k;
    return 0;
  }
  st = io_open(env, filename, nullptr, "rb", nullptr, enc, 1, 1, &ts);
  if (st) return st;
  int32_t cp = -1;
  int rst = io_read_char(ts, &cp);
  st = io_close(env, env->warnch, &ts, rst);
  if (st) return st;
  if (cp < 0) return VNTERR_BAD_FILETYPE;
  if (cp == '\n' || cp == ' ' || cp == 'M' || cp == 'm' || cp == '\\')
    k = RW_KIND_LP;
  else if (cp < 32)
    k = RW_KIND_SAV;
  else if (cp == '*' || cp == 'N' || cp == 'n')
    k = RW_KIND_MPS;
  else
    return VNTERR_BAD_FILETYPE;
  *kind = k;
  return 0;
}

void rw_sos_default_weights(vntenv *env, int32_t nsos, const int64_t *sosbeg, double *soswt, const nameset *names) {
  int64_t announced = 0;
  for (int32_t s = 0; s < nsos; s++) {
    bool allzero = true;
    for (int64_t k = sosbeg[s]; k < sosbeg[s + 1] && allzero; k++) allzero = std::fabs(soswt[k]) <= 1e-13;
    if (!allzero) continue;
    for (int64_t k = sosbeg[s]; k < sosbeg[s + 1]; k++) soswt[k] = double(k - sosbeg[s] + 1);
    if (++announced <= 5)
      msg_print(env->warnch, "Default weights 1, 2,... generated for set '%.255s'\n", util_names_get(names, s));
  }
  if (announced > 5) msg_print(env->warnch, "Default weight warnings in excess of 5 not printed.\n");
  env_charge(env, uint64_t(nsos + (nsos > 0 ? sosbeg[nsos] : 0) + 1));
}

int rw_read_model_file(vntenv *env, vntchannel *prompt, const char *filename, char kind, filemodel *m) {
  int st;
  switch (kind) {
    case RW_KIND_LP: st = rw_lp_read(env, prompt, filename, m); break;
    case RW_KIND_MPS: st = rw_read_mps_file(env, filename, m); break;
    case RW_KIND_SAV: st = rw_sav_read_old(env, filename, m); break;
    default: return VNTERR_BAD_FILETYPE;
  }
  if (st) return st;
  if (m->nsos == 0 && !m->indicators && !m->usercuts && !m->lazycons) {
    bool allc = true;
    for (int32_t j = 0; m->ctype && j < m->ncols && allc; j++) allc = m->ctype[j] == 'C';
    env_charge(env, uint64_t(m->ncols + 1));
    if (allc) {
      mem_free(&m->ctype);
      mem_free(&m->sostype);
      mem_free(&m->sosbeg);
      mem_free(&m->sosind);
      mem_free(&m->soswt);
      util_names_free(&m->sosnames);
      m->nsosmem = 0;
    }
  }
  return 0;
}

namespace {

// Reads the file into lp, a problem of the reader's own: its data, stores,
// name and start, then the perturbation and permutation of
// performance-variability runs.
int read_into(vntenv *env, vntlp *lp, const char *filename, char kind) {
  int st = 0;
  // Network files are read into a network and copied as its LP form.
  if (kind == RW_KIND_NET) {
    vntnet *net = net_create(env, &st, nullptr);
    if (!net) return st ? st : VNTERR_NO_MEMORY;
    st = rw_net_read(env, net, filename);
    if (!st) st = net_copy_to_lp(env, net, lp);
    net_free(&net);
    return st;
  }
  char *probname = nullptr;
  if ((st = util_latin1_to_utf8(filename, &probname))) return st;
  filemodel m{};
  // SAV files of the current layout are loaded section by section straight
  // into the problem; the older layout (or every SAV file when the reader
  // switch is off) goes through the model stores like the text formats.
  const bool direct = kind == RW_KIND_SAV && sav_file_version() > 0 && sav_is_sav_file(env, filename);
  if (direct)
    st = sav_read_file(env, lp, filename);
  else
    st = rw_read_model_file(env, nullptr, filename, kind, &m);
  if (!st && !direct) {
    // The problem takes the model's arrays over rather than copying them.
    prob_handover h;
    h.obj = &m.obj, h.rhs = &m.rhs, h.lb = &m.lb, h.ub = &m.ub, h.rngval = &m.range, h.matval = &m.matval;
    h.sense = &m.sense, h.matbeg = &m.matbeg, h.matcnt = &m.matcnt, h.matind = &m.matind;
    h.colname = &m.colnames, h.colstore = &m.colstore, h.rowname = &m.rownames, h.rowstore = &m.rowstore;
    st = prob_take_problem(env, lp, m.ncols, m.nrows, m.objsense, h);
  }
  if (!st && !direct) {
    lpdata *d = lp->lpdata;
    mem_free(&d->objname);
    d->objname = m.objname;
    m.objname = nullptr;
    st = rw_stores_take(env, lp, &m);
    prob_update_type(lp);
    if (!st && m.cstat && m.rstat) rw_sav_install_basis(env, lp, m.ncols, m.cstat, m.nrows, m.rstat);
  }
  if (!st) {
    mem_free(&lp->lpdata->name);
    lp->lpdata->name = probname;
    probname = nullptr;
  }
  // Performance-variability runs: the problem as read, perturbed and then
  // permuted by the seeds the hidden parameters give.
  if (!st && env->gen->PERTURB_SEED > 0) prob_random_perturb(env, lp);
  if (!st && env->gen->PERMUTE_SEED > 0) st = prob_random_permute(env, lp);
  mem_free(&probname);
  rw_model_free(&m);
  return st;
}

}  // namespace

int rw_readcopy(vntenv *env, vntlp *lp, const char *filename, const char *type) {
  char kind = RW_KIND_UNKNOWN;
  int st = rw_choose_read_kind(env, filename, type, &kind);
  if (st) return st;
  if (kind != RW_KIND_LP && kind != RW_KIND_MPS && kind != RW_KIND_SAV && kind != RW_KIND_NET)
    return VNTERR_BAD_FILETYPE;
  if ((st = cb_refuse_busy(env, lp))) return st;
  // The file becomes a problem of its own first, which then takes the place
  // of lp's model by steps that cannot fail: a read that fails anywhere
  // (the file, memory, a check of the stores, the permutation) leaves lp as
  // it was.
  vntlp *fresh = prob_create_named(env, &st, "");
  if (!fresh) return st;
  st = read_into(env, fresh, filename, kind);
  if (!st) prob_take_model(env, lp, fresh);
  prob_free(env, &fresh);
  return st;
}

extern "C" int VNTreadcopyprob(VNTENVptr env, VNTLPptr lp, const char *filename_str, const char *filetype_str) {
  api_frame f(env);
  if (int st = f.check_prob_unfixed(lp)) return f.ret(st);
  if (!filename_str) return f.ret(VNTERR_NULL_POINTER);
  return f.run([&] { return rw_readcopy(env, lp, filename_str, filetype_str); });
}
