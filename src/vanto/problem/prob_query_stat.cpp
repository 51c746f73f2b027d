// Solution status codes and their texts, the stored status and the method
// that produced the current solution.
#include <cstring>

#include "base/env_apiframe.h"
#include "base/err.h"
#include "base/io_textenc.h"
#include "problem/prob_hooks.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"

namespace {

struct statrow {
  int code;
  const char *longtext;
  const char *shorttext;
};

// The lookup table: rows in order, ended by the sentinel of code 0 (so code
// 0 is never found).
constexpr statrow k_stattable[] = {
#define VNT_STATROW(name, code, longtext, shorttext) {code, longtext, shorttext},
#define VNT_STATROW_ANON(name, code, longtext, shorttext) {code, longtext, shorttext},
#include "vanto/vanto_status.def"
#undef VNT_STATROW
#undef VNT_STATROW_ANON
    {0, "end of statind table", "end of statind tbl"},
};

const statrow *stat_lookup(int code) {
  for (const statrow &r : k_stattable) {
    if (r.code == 0) return nullptr;
    if (r.code == code) return &r;
  }
  return nullptr;
}

bool relaxed_code(int status) { return is_mip_feasopt_status(status); }

// A MIP optimization has run on the problem: its MIP data holds a solver
// state (made when the optimization starts, kept until the next change).
bool mip_has_run(const vntlp *lp) { return prob_has_mip_state(lp) != 0; }

}  // namespace

const char *prob_stat_string(vntenv *, int statind, char *buffer) {
  const statrow *r = stat_lookup(statind);
  std::strcpy(buffer, r ? r->longtext : "Unknown status value");
  return r ? buffer : nullptr;
}

const char *prob_stat_short_string(int statind, char *buffer) {
  const statrow *r = stat_lookup(statind);
  std::strcpy(buffer, r ? r->shorttext : "Unknown stat value");
  return r ? buffer : nullptr;
}

extern "C" {

int VNTgetstat(VNTCENVptr env, VNTCLPptr lp) {
  return qry_value(env, lp, false, true, 0, [](vntenv *, vntlp *q, int *) { return q->status; });
}

char *VNTgetstatstring(VNTCENVptr env, int statind, char *buffer_str) {
  if (!buffer_str) return nullptr;
  const char *found = prob_stat_string(const_cast<vntenv *>(env), statind, buffer_str);
  if (util_utf8_to_api_in_place(env, buffer_str) != 0) return nullptr;
  return found ? buffer_str : nullptr;
}

int VNTgetmethod(VNTCENVptr env, VNTCLPptr lp) {
  return qry_value(env, lp, false, false, 0, [](vntenv *, vntlp *q, int *st) {
    bool mip = prob_is_mip(q);
    if (mip ? !mip_has_run(q) : !prob_has_soln_record(q)) {
      *st = VNTERR_NO_SOLN;
      return 0;
    }
    if (mip) return relaxed_code(q->status) ? VNT_ALG_FEASOPT : VNT_ALG_MIP;
    return q->soln->method;
  });
}

}  // extern "C"
