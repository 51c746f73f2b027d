// Entry points of the model-file writers and the writer choice of
// VNTwriteprob.
#include <cctype>
#include <cstring>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/io_textstream.h"
#include "files/rw_model.h"
#include "files/rw_write.h"
#include "genc/genc_linearize.h"
#include "problem/prob.h"
#include "problem/prob_cache.h"
#include "problem/prob_predicates.h"

namespace {

// Writer types of VNTwriteprob, tried in this order.
struct write_type {
  // Kept in upper case, because kind_of_text folds only the text it is given.
  const char *keyword;
  char kind;
};
// No keyword is the beginning of another, so at most one entry fits a text. A new keyword that
// breaks this makes the order decide.
constexpr write_type kWriteTypes[] = {
    {"MPS", 'M'}, {"RMP", 'm'}, {"REW", 'm'}, {"LP", 'L'}, {"RLP", 'l'}, {"ALP", 'A'}, {"SAV", 'S'},
};

// Compares without regard to case and asks only that the text begins with a keyword: "lp" and
// "lpt" both give 'L', while "mp" is too short for "MPS" and gives 0. Reading stops at len, so the
// text may be the middle part of a file name. Empty text gives 0.
char kind_of_text(const char *text, size_t len) {
  if (len > 3) return 0;
  for (const auto &t : kWriteTypes) {
    size_t k = std::strlen(t.keyword);
    if (k > len) continue;
    bool ok = true;
    for (size_t i = 0; i < k && ok; ++i) ok = std::toupper(static_cast<unsigned char>(text[i])) == t.keyword[i];
    if (ok) return t.kind;
  }
  return 0;
}

vntenv *mut(VNTCENVptr env) { return const_cast<vntenv *>(env); }

// Resolves a fixed type to its fixed problem; 1009 when none is valid.
int resolve(VNTCLPptr lp, vntlp **out) {
  *out = const_cast<vntlp *>(lp);
  return prob_resolve_query(out) ? 0 : VNTERR_NO_PROBLEM;
}

// The order matters: pending additions are merged before the linearisation and the view, since the
// view points into the arrays as they stand. objshift is used by kind 'D' alone; the callers for
// other kinds pass null.
int write_problem(vntenv *env, vntlp *lp, const char *filename, char kind, double *objshift) {
  // SAV files go through VNTsavwrite, which reports its own failure.
  if (kind == 'S') return -VNTsavwrite(env, lp, filename);
  // Rows, columns and coefficients still in the addition cache are part of
  // the problem the file describes.
  if (int st = prob_complete(env, lp)) return st;
  // General constraints are written as their linearisation (indicators and
  // semi-continuous columns stay, the formats express them).
  vntlp *owned = nullptr;
  int st = 0;
  // The dual writer gets the problem itself, without linearisation. For the other kinds lp is
  // replaced by the problem to write, and null means failure with the code in st. A problem built
  // for the purpose comes back in owned and is freed here.
  if (kind != 'D' && !(lp = genc_for_writing(env, lp, &owned, &st))) return st;
  rw_wview v;
  st = rw_view_from_problem(env, lp, &v);
  if (st) {
    if (owned) prob_free(env, &owned);
    return st;
  }
  switch (kind) {
    case 'L': st = rw_lp_write_view(env, &v, filename, RW_LP_OWN, 0); break;
    case 'l': st = rw_lp_write_view(env, &v, filename, RW_LP_GENERIC, 0); break;
    case 'A': st = rw_lp_write_view(env, &v, filename, RW_LP_ANNOTATED, 0); break;
    case 'M': st = rw_mps_write_view(env, &v, filename, RW_MPS_OWN); break;
    case 'm': st = rw_mps_write_view(env, &v, filename, RW_MPS_GENERIC); break;
    case 'D': st = rw_dual_write_view(env, &v, filename, objshift); break;
    default: st = VNTERR_BAD_FILETYPE; break;
  }
  // The view goes before the problem it points into.
  rw_view_free(&v);
  if (owned) prob_free(env, &owned);
  return st;
}

// The kind is fixed at compile time, so the name's extension plays no part: VNTlpwrite writes LP
// even to "model.mps".
template <char Kind> int write_entry(VNTCENVptr env, VNTCLPptr lp, const char *filename) {
  api_frame f(env);
  if (int st = f.check_prob(lp)) return f.ret(st);
  return f.run([&] {
    vntlp *p;
    if (int st = resolve(lp, &p)) return st;
    return write_problem(mut(env), p, filename, Kind, nullptr);
  });
}

}  // namespace

// A type, when given, decides alone: an invalid one gives 0 without falling back to the file name.
char rw_write_kind(const char *filename, const char *type) {
  if (type) return kind_of_text(type, std::strlen(type));
  const char *last = std::strrchr(filename, '.');
  if (!last) return 0;
  if (io_compression_kind(filename)) {
    // Steps back over the extension before the compression suffix. For "model.mps.gz" last is at
    // ".gz" and prev stops at the "m" after the first point, so the text is "mps" with length 3
    // and the result 'M'. In "mps.gz" prev reaches the start of the name, so there is no inner
    // extension and the result is 0.
    const char *prev = last;
    while (prev > filename && prev[-1] != '.') --prev;
    if (prev == filename) return 0;
    return kind_of_text(prev, size_t(last - prev));
  }
  return kind_of_text(last + 1, std::strlen(last + 1));
}

int rw_lp_write(vntenv *env, vntlp *lp, const char *filename, int mode, int sumrow) {
  vntlp *owned = nullptr;
  int st = 0;
  if (!(lp = genc_for_writing(env, lp, &owned, &st))) return st;
  rw_wview v;
  st = rw_view_from_problem(env, lp, &v);
  if (!st) st = rw_lp_write_view(env, &v, filename, mode, sumrow);
  // Also right after a failed view: rw_view_from_problem zeroes the view first, so each slot of
  // owned is null or a block of this view.
  rw_view_free(&v);
  if (owned) prob_free(env, &owned);
  return st;
}

int rw_mps_write(vntenv *env, vntlp *lp, const char *filename, int mode) {
  vntlp *owned = nullptr;
  int st = 0;
  if (!(lp = genc_for_writing(env, lp, &owned, &st))) return st;
  rw_wview v;
  st = rw_view_from_problem(env, lp, &v);
  if (!st) st = rw_mps_write_view(env, &v, filename, mode);
  rw_view_free(&v);
  if (owned) prob_free(env, &owned);
  return st;
}

extern "C" {

VNTLIBAPI int VNTAPI VNTwriteprob(VNTCENVptr env, VNTCLPptr lp, const char *filename_str, const char *filetype_str) {
  api_frame f(env);
  if (int st = f.check_prob(lp)) return f.ret(st);
  return f.run([&] {
    vntlp *p;
    if (int st = resolve(lp, &p)) return st;
    if (!filename_str) return VNTERR_NO_FILENAME;
    // The file name must be known to be non-null here, since without a type its extension is read.
    char kind = rw_write_kind(filename_str, filetype_str);
    if (!kind) return VNTERR_BAD_FILETYPE;
    return write_problem(mut(env), p, filename_str, kind, nullptr);
  });
}

VNTLIBAPI int VNTAPI VNTlpwrite(VNTCENVptr env, VNTCLPptr lp, const char *filename_str) {
  return write_entry<'L'>(env, lp, filename_str);
}
VNTLIBAPI int VNTAPI VNTlprewrite(VNTCENVptr env, VNTCLPptr lp, const char *filename_str) {
  return write_entry<'l'>(env, lp, filename_str);
}
VNTLIBAPI int VNTAPI VNTmpswrite(VNTCENVptr env, VNTCLPptr lp, const char *filename_str) {
  return write_entry<'M'>(env, lp, filename_str);
}
VNTLIBAPI int VNTAPI VNTmpsrewrite(VNTCENVptr env, VNTCLPptr lp, const char *filename_str) {
  return write_entry<'m'>(env, lp, filename_str);
}

VNTLIBAPI int VNTAPI VNTdualwrite(VNTCENVptr env, VNTCLPptr lp, const char *filename_str, double *objshift_p) {
  api_frame f(env);
  if (int st = f.check_prob(lp)) return f.ret(st);
  return f.run([&] {
    vntlp *p;
    if (int st = resolve(lp, &p)) return st;
    // Checked before any writing starts, so a null pointer leaves the target file untouched.
    if (!objshift_p) return VNTERR_NULL_POINTER;
    return write_problem(mut(env), p, filename_str, 'D', objshift_p);
  });
}

}  // extern "C"
