// XML solution files: layout, escaping, the elements of a "VANTOSolution"
// and the file writers VNTsolwrite, VNTsolwritesolnpool and
// VNTsolwritesolnpoolall.
//
// Layout: one blank per nesting level before each element line; "header"
// and "quality" put each attribute on a line of its own, list entries keep
// all attributes on one line.  Real values are written as %.15g; a value
// that is not finite is written as "Infinity" or "NaN" and the file, written
// to its end, reports 1650 when it is closed.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/io_textstream.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util.h"
#include "base/util_nameset.h"
#include "files/rw_base.h"
#include "files/rw_toolkit.h"
#include "files/rw_xml.h"
#include "genc/genc_table.h"
#include "genc/ind_constr.h"
#include "genc/ind_set.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_nodelog.h"
#include "mip/mip_pool.h"
#include "mip/mip_sos.h"
#include "mip/mip_start.h"
#include "presolve/pre_values.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "qcp/qcp_api.h"
#include "qcp/qcp_store.h"
#include "quality/quality.h"

namespace {

constexpr double kTiny = 2.220446049250313e-16;  // 2^-52: the level filter

// ---- layout ---------------------------------------------------------------------

void blanks(xmlwriter *w) { io_write_char(w->ts, ' ', w->depth); }

// Depth goes up as soon as the start tag is begun, so everything written until close_container is
// indented one blank further. Each open needs its matching close, and open_list and close_list
// follow the same rule.
void open_container(xmlwriter *w, const char *name) {
  blanks(w);
  io_printf(w->ts, "<%s", name);
  ++w->depth;
  io_write_text(" version=\"1.2\">\n", w->ts);
}
void close_container(xmlwriter *w, const char *name) {
  --w->depth;
  blanks(w);
  io_printf(w->ts, "</%s>\n", name);
}
void open_list(xmlwriter *w, const char *name) {
  blanks(w);
  io_printf(w->ts, "<%s>\n", name);
  ++w->depth;
}
void close_list(xmlwriter *w, const char *name) {
  --w->depth;
  blanks(w);
  io_printf(w->ts, "</%s>\n", name);
}
// An element whose attributes each take a line ("header", "quality").
void begin_attr_element(xmlwriter *w, const char *name) {
  // With the element at depth 1, its tag gets one blank and depth becomes 2. Each attribute line
  // then gets two blanks from blanks() and a third from the format in attr_name. The inattrs flag
  // tells end_element to take the extra level back.
  blanks(w);
  io_printf(w->ts, "<%s", name);
  ++w->depth;
  w->inattrs = true;
}
void begin_entry(xmlwriter *w, const char *name) {
  // Depth and inattrs stay as they are, so attr_name starts no new line and the whole entry fits
  // on one line.
  blanks(w);
  io_printf(w->ts, "<%s", name);
}
void end_element(xmlwriter *w) {
  io_write_text("/>\n", w->ts);
  // Only an element begun by begin_attr_element raised the depth, so only that kind lowers it.
  // There is a single flag, hence such elements cannot be nested.
  if (w->inattrs) --w->depth;
  w->inattrs = false;
}

// Writes up to the opening quote of the value; the caller must add the value and the closing
// quote.
void attr_name(xmlwriter *w, const char *name) {
  if (w->inattrs) {
    io_write_char(w->ts, '\n', 1);
    blanks(w);
  }
  io_printf(w->ts, " %s=\"", name);
}
// A text value as it is (status texts, fixed keywords).
void attr_raw(xmlwriter *w, const char *name, const char *value) {
  attr_name(w, name);
  io_write_text(value, w->ts);
  io_write_char(w->ts, '"', 1);
}
// The escaped text lives in w->esc and is written out before the call returns, so successive text
// attributes can share that buffer. The value passed in must not itself be w->esc, because
// escaping writes there while it reads.
void attr_text(xmlwriter *w, const char *name, const char *value) { attr_raw(w, name, rw_xml_escape(w, value)); }
void attr_int(xmlwriter *w, const char *name, long long value) {
  attr_name(w, name);
  io_printf(w->ts, "%lld\"", value);
}
void attr_real(xmlwriter *w, const char *name, double value) {
  attr_name(w, name);
  io_write_number(w->ts, ".15g", value);
  io_write_char(w->ts, '"', 1);
}

// ---- what the solution is ---------------------------------------------------------

struct solninfo {
  // Set by rw_xml_write_header, not by current_info. While it is 0, the header leaves out the
  // objective value, the solution name and index, and the iteration and node counts.
  int present = 0;  // solution information
  int method = VNT_ALG_NONE;
  int type = VNT_NO_SOLN;
  int pfeas = 0;
  int dfeas = 0;
  int status = 0;
  double objval = 0.0;
};

// Method, type and feasibility flags of the current solution (VNTsolninfo;
// for a MIP its incumbent).
solninfo current_info(vntenv *env, vntlp *lp) {
  // The status of VNTsolninfo is not looked at; a field that the query does not set keeps its
  // initial value from solninfo.
  solninfo s;
  VNTsolninfo(env, lp, &s.method, &s.type, &s.pfeas, &s.dfeas);
  return s;
}

bool mip_incumbent_exists(const vntlp *lp) { return prob_is_mip(lp) && mip_problem_has_incumbent(lp); }

// The stored name of pool solution k, or "p" followed by k + 1.
std::string pool_solution_name(const vntlp *lp, int k) {
  const solnpool *p = lp->pool;
  // A stored name is used only while the pool is current and an incumbent exists. The returned
  // std::string is built before the lock is released, so no pointer into the name table leaves the
  // locked region. An index past the count, or an entry without a name, falls through to the
  // default: k = 0 gives "p1".
  if (p && pool_is_current(lp) && p->names && mip_problem_has_incumbent(lp)) {
    thr_lock_scope g(&const_cast<solnpool *>(p)->lock);
    if (k < p->count)
      if (const char *name = util_names_get(p->names, k)) return name;
  }
  return "p" + std::to_string(k + 1);
}

const char *type_string(int type) {
  // The type number is itself the table position, so the order of the texts must follow the
  // numeric type codes. Anything outside 1 to 3 reads "unknown".
  static const char *const names[] = {"unknown", "basic", "nonbasic", "primal"};
  return type >= 1 && type <= 3 ? names[type] : names[0];
}

const char *method_string(int method) {
  switch (method) {
    case VNT_ALG_PRIMAL: return "primal";
    case VNT_ALG_DUAL: return "dual";
    case VNT_ALG_BARRIER: return "barrier";
    case VNT_ALG_MIP: return "mip";
    default: return "unknown";
  }
}

// The write level of solution files: 0 (automatic) is 1.
int solution_level(vntenv *env) {
  // Anything outside 1 to 4 also becomes 1, so the writers below see only the levels 1 to 4.
  // MIP-start files fall back to 2 instead, see mipstart_level.
  int level = int(param_get_intval(env, VNT_PARAM_WRITELEVEL));
  return level >= 1 && level <= 4 ? level : 1;
}

// True for a column the discrete levels (2, 4) write.
bool discrete(const lpdata *d, int32_t j) { return d->ctype && d->ctype[j] != 'C'; }

// Level 1 keeps everything, 2 the discrete columns, 3 the nonzero values, and 4 what passes both
// tests. At level 3 a value of 1e-16 is dropped and -1e-9 is kept. The negated comparison also
// drops a NaN at levels 3 and 4, while levels 1 and 2 let it through.
bool keep_value(int level, const lpdata *d, int32_t j, double v) {
  if ((level == 2 || level == 4) && !discrete(d, j)) return false;
  if ((level == 3 || level == 4) && !(std::fabs(v) > kTiny)) return false;
  return true;
}

// Arrays fetched for a list; freed on every path.
struct arrays {
  // The pointers start as null because the destructor runs on every return, also on one before an
  // allocation. The list writers later read a null b or stat as "no dual or reduced cost" and "no
  // basis status" and leave that attribute out.
  double *a = nullptr, *b = nullptr;
  int *stat = nullptr;
  ~arrays() {
    mem_free(&a);
    mem_free(&b);
    mem_free(&stat);
  }
};

const char *const kStatusCodes[] = {"LL", "BS", "UL", "SB"};
const char *status_code(int st) { return st >= 0 && st <= 3 ? kStatusCodes[st] : "LL"; }

}  // namespace

// The result points into w->esc and holds only until the buffer is filled again, by another call
// or by the status text in the header. A null text is taken as an empty one.
const char *rw_xml_escape(xmlwriter *w, const char *text) {
  char *out = w->esc;
  size_t n = 0;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text ? text : "");
  // Stops once 255 bytes were produced, but only between characters.
  while (*p && (n < 255 || (*p & 0xC0) == 0x80)) {
    // The byte is unsigned so that the bytes of a multi-byte UTF-8 character, all 0x80 or more,
    // are not mistaken for control bytes below; they are copied unchanged.
    const unsigned char c = *p++;
    const char *rep = nullptr;
    char num[8];
    switch (c) {
      case '&': rep = "&amp;"; break;
      case '<': rep = "&lt;"; break;
      case '>': rep = "&gt;"; break;
      case '\'': rep = "&apos;"; break;
      case '"': rep = "&quot;"; break;
      case '\t':
      case '\n':
      case '\r':
        // An XML reader turns a literal tab or line break inside an attribute value into a blank,
        // so these go out as character references, a tab as "&#9;". The text sits in num, which
        // lives for this pass of the loop only, and is copied to the output before the pass ends.
        std::snprintf(num, sizeof num, "&#%d;", c);
        rep = num;
        break;
      default:
        // Other control bytes cannot appear in an XML 1.0 document.
        if (c < 0x20) rep = "?";
        break;
    }
    if (rep) {
      size_t k = std::strlen(rep);
      std::memcpy(out + n, rep, k);
      n += k;
    } else {
      out[n++] = char(c);
    }
  }
  out[n] = '\0';
  return out;
}

// The source of the solution follows from two arguments. Null values with index -1 mean the
// current solution or the incumbent, null values with index 0 or more a pool solution, and
// non-null values a point handed in, which may come with a pool index as well.
int rw_xml_write_header(vntenv *env, vntlp *lp, int level, const double *values, int index, xmlwriter *w) {
  solninfo s;
  const bool mip = prob_is_mip(lp);
  // Values handed in for a continuous problem match neither branch: the header is still written,
  // with the defaults of solninfo and without an objective value.
  if (!values && index < 0) {
    s = current_info(env, lp);
    if (s.type != VNT_NO_SOLN) {
      s.present = 1;
      // A failure of a public VNT query is returned negated, which marks it as already reported;
      // codes from internal functions are passed on as they are.
      if (int st = VNTsolution(env, lp, &s.status, &s.objval, nullptr, nullptr, nullptr, nullptr)) return -st;
    }
  } else if (mip && (values || VNTgetsolnpoolnumsolns(env, lp) > 0)) {
    // A pool solution, or values handed in: a feasible MIP solution.
    s.present = 1;
    s.type = VNT_PRIMAL_SOLN;
    s.method = VNT_ALG_MIP;
    s.status = VNTMIP_FEASIBLE;
    // Values win over the index. The MIP-start writer passes both for a pool solution, and the
    // objective is then computed from the values instead of being asked from the pool.
    if (values) {
      s.objval = pre_objective_from_x(lp, values, env_clock(env));
    } else if (int st = VNTgetsolnpoolobjval(env, lp, index, &s.objval)) {
      return -st;
    }
  }
  // Index -2, the mark for values handed in, is shown as -1. The unchanged index is still needed
  // further down, where -1 and -2 are told apart.
  const int shown = index >= -1 ? index : -1;
  begin_attr_element(w, "header");
  attr_text(w, "problemName", lp->lpdata->name ? lp->lpdata->name : "");
  if (mip && s.present) {
    std::string name;
    if (shown >= 0) {
      name = pool_solution_name(lp, shown);
    } else if (mip_incumbent_exists(lp)) {
      // The name depends only on whether the problem holds an incumbent. When values are handed in
      // before there is one, solutionName is written as an empty text.
      name = "incumbent";
    }
    attr_text(w, "solutionName", name.c_str());
    attr_int(w, "solutionIndex", shown);
  }
  if (s.present) attr_real(w, "objectiveValue", s.objval);
  attr_int(w, "solutionTypeValue", s.type);
  attr_raw(w, "solutionTypeString", type_string(s.type));
  attr_int(w, "solutionStatusValue", s.status);
  // The status text borrows w->esc, the buffer that rw_xml_escape fills, so it has to be written
  // before the next attr_text call.
  prob_stat_string(env, s.status, w->esc);
  attr_raw(w, "solutionStatusString", w->esc);
  attr_raw(w, "solutionMethodString", method_string(s.method));
  attr_int(w, "primalFeasible", s.pfeas);
  attr_int(w, "dualFeasible", s.dfeas);
  // The simplex count is tied to the method that gave the solution. The barrier count below also
  // appears for another method when it is positive, and for barrier even when it is 0. Negative
  // counts are written as 0.
  if (!mip && s.present && (s.method == VNT_ALG_PRIMAL || s.method == VNT_ALG_DUAL)) {
    int64_t it = prob_get_itcnt(env, lp);
    attr_int(w, "simplexIterations", it < 0 ? 0 : it);
  }
  if (!mip && s.present) {
    int64_t it = prob_get_baritcnt(env, lp);
    if (it > 0 || s.method == VNT_ALG_BARRIER) attr_int(w, "barrierIterations", it < 0 ? 0 : it);
  }
  // Tests the index as passed in: node and iteration counts go with the incumbent only, not with a
  // pool solution or with values handed in (-2).
  if (mip && s.present && index == -1) {
    attr_int(w, "MIPNodes", VNTgetnodecnt(env, lp));
    attr_int(w, "MIPIterations", VNTgetmipitcnt(env, lp));
  }
  attr_int(w, "writeLevel", level);
  end_element(w);
  return 0;
}

int rw_xml_write_quality(vntenv *env, vntlp *lp, const double *values, xmlwriter *w) {
  // A negative id means that the number is a tolerance read from the environment through param;
  // otherwise param is ignored and id is measured on the solution. The order within each table is
  // the order of the attributes in the file.
  struct item {
    const char *name;
    int param;  // a tolerance parameter, or
    int id;     // a quality id (-1 for none)
  };
  static const item kSimplex[] = {
      {"epRHS", VNT_PARAM_EPRHS, -1},
      {"epOpt", VNT_PARAM_EPOPT, -1},
      {"maxPrimalInfeas", 0, VNT_MAX_PRIMAL_INFEAS},
      {"maxDualInfeas", 0, VNT_MAX_DUAL_INFEAS},
      {"maxPrimalResidual", 0, VNT_MAX_PRIMAL_RESIDUAL},
      {"maxDualResidual", 0, VNT_MAX_DUAL_RESIDUAL},
      {"maxX", 0, VNT_MAX_X},
      {"maxPi", 0, VNT_MAX_PI},
      {"maxSlack", 0, VNT_MAX_SLACK},
      {"maxRedCost", 0, VNT_MAX_RED_COST},
      {"kappa", 0, VNT_KAPPA},
  };
  static const item kBarrier[] = {
      {"barEpComp", VNT_PARAM_BAREPCOMP, -1},
      {"maxPrimalInfeas", 0, VNT_MAX_PRIMAL_INFEAS},
      {"maxPrimalResidual", 0, VNT_MAX_PRIMAL_RESIDUAL},
      {"maxX", 0, VNT_MAX_X},
      {"maxSlack", 0, VNT_MAX_SLACK},
      {"maxCompSlack", 0, VNT_MAX_COMP_SLACK},
      {"objGap", 0, VNT_OBJ_GAP},
      {"maxDualInfeas", 0, VNT_MAX_DUAL_INFEAS},
      {"maxDualResidual", 0, VNT_MAX_DUAL_RESIDUAL},
      {"maxPi", 0, VNT_MAX_PI},
      {"maxRedCost", 0, VNT_MAX_RED_COST},
  };
  static const item kBarrierQcp[] = {
      {"barEpComp", VNT_PARAM_BAREPCOMP, -1},
      {"maxPrimalInfeas", 0, VNT_MAX_PRIMAL_INFEAS},
      {"maxPrimalResidual", 0, VNT_MAX_PRIMAL_RESIDUAL},
      {"maxX", 0, VNT_MAX_X},
      {"maxSlack", 0, VNT_MAX_SLACK},
      {"barQCPEpComp", VNT_PARAM_BARQCPEPCOMP, -1},
      {"maxQCPrimalResidual", 0, VNT_MAX_QCPRIMAL_RESIDUAL},
      {"maxQCSlackInfeas", 0, VNT_MAX_QCSLACK_INFEAS},
      {"maxQCSlack", 0, VNT_MAX_QCSLACK},
  };
  // The common list, after "epInt", "epRHS" and "maxIntInfeas" for a MIP;
  // the quadratic-constraint entries only for a problem that has them.
  static const item kCommon[] = {
      {"epInt", VNT_PARAM_EPINT, -1},
      {"epRHS", VNT_PARAM_EPRHS, -1},
      {"maxIntInfeas", 0, VNT_MAX_INT_INFEAS},
      {"maxPrimalInfeas", 0, VNT_MAX_PRIMAL_INFEAS},
      {"maxX", 0, VNT_MAX_X},
      {"maxSlack", 0, VNT_MAX_SLACK},
      {"maxQCSlackInfeas", 0, VNT_MAX_QCSLACK_INFEAS},
      {"maxQCSlack", 0, VNT_MAX_QCSLACK},
  };
  const item *list = nullptr;
  size_t count = 0;
  const bool qcp = prob_is_qcp(lp) != 0;
  if (prob_is_mip(lp) || values) {
    // The positions in kCommon matter: the first three entries are for a MIP and the last two for
    // quadratic constraints. The count is the chosen end minus the chosen start, so a MIP gets 6
    // entries, or 8 with quadratic constraints, and values for a continuous problem get 3 or 5. An
    // entry added to the table means adjusting these offsets.
    list = prob_is_mip(lp) ? kCommon : kCommon + 3;
    count = size_t(kCommon + (qcp ? 8 : 6) - list);
  } else {
    // Any method other than the three tested here leaves the count at 0, and the quality element
    // is then written without attributes.
    const int method = current_info(env, lp).method;
    if (method == VNT_ALG_PRIMAL || method == VNT_ALG_DUAL) {
      list = kSimplex;
      count = std::size(kSimplex);
    } else if (method == VNT_ALG_BARRIER) {
      list = qcp ? kBarrierQcp : kBarrier;
      count = qcp ? std::size(kBarrierQcp) : std::size(kBarrier);
    }
  }
  // Without values the solution is measured: none, none to write.
  int st = count > 0 && !values && !prob_is_mip(lp) && !prob_has_solution(lp) ? VNTERR_NO_SOLN : 0;
  // The element is opened and ended even when st is already set, so that depth and inattrs are
  // balanced on every path; the error is returned afterwards.
  begin_attr_element(w, "quality");
  for (size_t k = 0; k < count && st == 0; ++k) {
    const item &it = list[k];
    if (it.id < 0) {
      attr_real(w, it.name, param_get_dblval(env, it.param));
      continue;
    }
    // A measure that is not defined for this solution is left out.
    double v = 0.0;
    const int q = quality_get_dbl_measure(env, lp, &v, it.id, values);
    if (q == 0) {
      attr_real(w, it.name, v);
    } else if (q == VNTERR_NO_MEMORY) {
      // Running out of memory ends the loop and fails the file, unlike any other failure of a
      // measure, which only drops its attribute.
      st = q;
    }
  }
  end_element(w);
  return st;
}

int rw_xml_write_linear_constraints(vntenv *env, vntlp *lp, int level, const double *values, xmlwriter *w) {
  const lpdata *d = lp->lpdata;
  const int32_t m = d->nrows;
  if (m == 0) return 0;
  // Values carry a primal point only, so the type is forced to "no solution" and neither duals nor
  // basis statuses are fetched. A MIP coming from write_solution_element takes this path, as
  // list_values has already turned its incumbent into values.
  const int type = values ? VNT_NO_SOLN : current_info(env, lp).type;
  const bool duals = type == VNT_BASIC_SOLN || type == VNT_NONBASIC_SOLN;
  // A row is never discrete, so levels 2 and 4 write no rows. Level 3 selects rows by their dual
  // value and therefore has nothing to select by when there are no duals.
  if (level == 2 || level == 4 || (level == 3 && !duals)) return 0;
  arrays a;
  a.a = mem_alloc_n<double>(m);
  if (!a.a) return VNTERR_NO_MEMORY;
  if (values) {
    pre_slack_from_x(lp, values, a.a, 0, env_clock(env));
  } else if (int st = prob_get_slack(env, lp, a.a, 0, m - 1)) {
    return st;
  }
  if (duals) {
    a.b = mem_alloc_n<double>(m);
    if (!a.b) return VNTERR_NO_MEMORY;
    if (int st = prob_get_pi(env, lp, a.b, 0, m - 1)) return st;
  }
  if (type == VNT_BASIC_SOLN) {
    a.stat = mem_alloc_n<int>(m);
    if (!a.stat) return VNTERR_NO_MEMORY;
    if (int st = prob_get_base(env, lp, nullptr, a.stat)) return st;
  }
  // Without stored names and without a name function the name attribute is left out, and readers
  // have only the index to go by.
  const bool names = d->rowname || env->namefuncs[NAME_ROW];
  open_list(w, "linearConstraints");
  for (int32_t i = 0; i < m; ++i) {
    // b cannot be null here, because level 3 without duals has returned above. A dual of exactly
    // 2^-52 is kept, while keep_value drops a value of that size. If every row is filtered out,
    // the list is still written, but empty.
    if (level == 3 && !(std::fabs(a.b[i]) >= kTiny)) continue;
    begin_entry(w, "constraint");
    if (names) attr_text(w, "name", util_rowname(env, d->rowname, m, i));
    attr_int(w, "index", i);
    if (a.stat) attr_raw(w, "status", status_code(a.stat[i]));
    attr_real(w, "slack", a.a[i]);
    if (a.b) attr_real(w, "dual", a.b[i]);
    end_element(w);
  }
  close_list(w, "linearConstraints");
  return 0;
}

int rw_xml_write_variables(vntenv *env, vntlp *lp, int level, const double *values, xmlwriter *w) {
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols;
  if (n == 0) return 0;
  // Without column types no column is discrete, so the element is left out altogether instead of
  // being written empty.
  if ((level == 2 || level == 4) && !d->ctype) return 0;
  const int type = values ? VNT_NO_SOLN : current_info(env, lp).type;
  arrays a;
  // x borrows either the caller's values or the array owned by a; only the latter is freed on
  // return.
  const double *x = values;
  if (!values) {
    a.a = mem_alloc_n<double>(n);
    if (!a.a) return VNTERR_NO_MEMORY;
    if (int st = prob_get_x(env, lp, a.a, 0, n - 1)) return st;
    x = a.a;
  }
  if (type == VNT_BASIC_SOLN || type == VNT_NONBASIC_SOLN) {
    a.b = mem_alloc_n<double>(n);
    if (!a.b) return VNTERR_NO_MEMORY;
    if (int st = prob_get_dj(env, lp, a.b, 0, n - 1)) return st;
  }
  if (type == VNT_BASIC_SOLN) {
    a.stat = mem_alloc_n<int>(n);
    if (!a.stat) return VNTERR_NO_MEMORY;
    if (int st = prob_get_base(env, lp, a.stat, nullptr)) return st;
  }
  const bool names = d->colname || env->namefuncs[NAME_COL];
  open_list(w, "variables");
  for (int32_t j = 0; j < n; ++j) {
    if (!keep_value(level, d, j, x[j])) continue;
    begin_entry(w, "variable");
    if (names) attr_text(w, "name", util_colname(env, d->colname, n, j));
    // The index is the column's number in the problem, not its place in the list, so filtered
    // columns leave gaps.
    attr_int(w, "index", j);
    if (a.stat) attr_raw(w, "status", status_code(a.stat[j]));
    attr_real(w, "value", x[j]);
    if (a.b) attr_real(w, "reducedCost", a.b[j]);
    end_element(w);
  }
  close_list(w, "variables");
  env_charge(env, 4 * uint64_t(n) + 1);
  return 0;
}

namespace {

// The values the lists of a solution element show: pool solution index
// (index 0 or more), the values handed in, or for a MIP its incumbent;
// null for the current solution of a continuous problem.
int list_values(vntenv *env, vntlp *lp, const double *values, int index, std::vector<double> &buf, const double **out) {
  *out = values;
  const int32_t n = lp->lpdata->ncols;
  // An index of 0 or more takes precedence over values. In the remaining case the result points
  // into buf, which the caller must keep alive while it uses the pointer.
  if (index < 0 && (values || !prob_is_mip(lp))) return 0;
  // At least one element is allocated so that data() is not null for a problem without columns;
  // the list writers would take null to mean the current solution.
  buf.assign(size_t(n > 0 ? n : 1), 0.0);
  if (n > 0) {
    const int st = index >= 0 ? VNTgetsolnpoolx(env, lp, index, buf.data(), 0, n - 1)
                              : VNTgetx(env, lp, buf.data(), 0, n - 1);
    if (st) return -st;
  }
  *out = buf.data();
  return 0;
}

int write_solution_element(vntenv *env, vntlp *lp, const double *values, int index, xmlwriter *w) {
  const int level = solution_level(env);
  open_container(w, "VANTOSolution");
  // The header gets the original values and index, because it must tell an incumbent from a point
  // handed in; quality and the lists get the resolved pointer v. The first failure skips all later
  // parts and the end tag, and the status travels up to io_close.
  int st = rw_xml_write_header(env, lp, level, values, index, w);
  std::vector<double> buf;
  const double *v = values;
  if (!st) st = list_values(env, lp, values, index, buf, &v);
  if (!st) st = rw_xml_write_quality(env, lp, v, w);
  if (!st) st = rw_xml_write_linear_constraints(env, lp, level, v, w);
  if (!st) st = rw_xml_write_quadratic_constraints(env, lp, level, v, w);
  if (!st) st = rw_xml_write_indicators(env, lp, level, v, w);
  if (!st) st = rw_xml_write_variables(env, lp, level, v, w);
  if (!st) close_container(w, "VANTOSolution");
  return st;
}

}  // namespace

int rw_xml_write_quadratic_constraints(vntenv *env, vntlp *lp, int level, const double *values, xmlwriter *w) {
  const int32_t k = qcp_count(env, lp);
  if (k == 0) return 0;
  const int type = values ? VNT_NO_SOLN : current_info(env, lp).type;
  const bool duals = type == VNT_BASIC_SOLN || type == VNT_NONBASIC_SOLN;
  // The same level rule as for linear rows, but at level 3 there is no test per constraint: if the
  // solution has duals, all quadratic constraints are written.
  if (level == 2 || level == 4 || (level == 3 && !duals)) return 0;
  std::vector<double> slack(static_cast<size_t>(k));
  const int st = values ? qcp_slacks_from_x(env, lp, values, slack.data())
                        : qcp_slacks_at_solution(env, lp, slack.data(), 0, k - 1);
  if (st) return st;
  const bool names = qcp_has_names(lp) || env->namefuncs[NAME_QCONSTR];
  open_list(w, "quadraticConstraints");
  for (int32_t q = 0; q < k; ++q) {
    begin_entry(w, "constraint");
    if (names) attr_text(w, "name", qcp_get_name(env, lp, q));
    attr_int(w, "index", q);
    attr_real(w, "slack", slack[size_t(q)]);
    end_element(w);
  }
  close_list(w, "quadraticConstraints");
  return 0;
}

int rw_xml_write_indicators(vntenv *env, vntlp *lp, int level, const double *values, xmlwriter *w) {
  const int32_t k = ind_count(lp);
  // Indicator constraints appear at level 1 only; each of the other levels filters by something
  // that is not evaluated for them.
  if (k == 0 || level != 1) return 0;
  std::vector<double> slack(static_cast<size_t>(k));
  const int st = values ? VNTindconstrslackfromx(env, lp, values, slack.data())
                        : VNTgetindconstrslack(env, lp, slack.data(), 0, k - 1);
  if (st) return -st;
  // Names only when the constraints carry them.
  const nameset *names = lp->lpdata->gconstrs     ? genc_kind_names(lp->lpdata->gconstrs, VNT_CON_INDICATOR)
                         : lp->lpdata->indicators ? lp->lpdata->indicators->names
                                                  : nullptr;
  open_list(w, "indicatorConstraints");
  for (int32_t i = 0; i < k; ++i) {
    begin_entry(w, "constraint");
    // When the lookup yields null, the attribute is still written, as an empty name, since
    // rw_xml_escape turns null into an empty text.
    if (names) attr_text(w, "name", util_names_get(names, i));
    attr_int(w, "index", i);
    attr_real(w, "slack", slack[size_t(i)]);
    end_element(w);
  }
  close_list(w, "indicatorConstraints");
  return 0;
}

// With multi set, values and index are not used.
int rw_xml_write_solution_file(vntenv *env, vntlp *lp, const char *filename, const double *values, int index,
                               int multi) {
  if (!filename || !filename[0]) return VNTERR_NO_FILENAME;
  xmlwriter w;
  int st = io_open(env, filename, nullptr, "w", nullptr, "UTF-8", 1, 1, &w.ts);
  // Only this failure is printed here, together with the file name, and hence returned negated.
  // Other failures to open are returned as they are, and neither path reaches io_close.
  if (st == VNTERR_FAIL_OPEN_WRITE) {
    io_print_file_error(env, VNTERR_FAIL_OPEN_WRITE, filename);
    return -VNTERR_FAIL_OPEN_WRITE;
  }
  if (st) return st;
  io_write_text("<?xml version = \"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n", w.ts);
  if (multi) {
    // The current solution, then every solution of the pool.
    const int n = prob_is_mip(lp) ? VNTgetsolnpoolnumsolns(env, lp) : 0;
    open_container(&w, "VANTOSolutions");
    // With two pool solutions k runs over -1, 0 and 1 and gives three elements. A continuous
    // problem has n = 0 and gets only the current solution.
    for (int k = -1; k < n && !st; ++k) st = write_solution_element(env, lp, nullptr, k, &w);
    if (!st) close_container(&w, "VANTOSolutions");
  } else {
    st = write_solution_element(env, lp, values, index, &w);
  }
  // The stream is closed after a failure too; io_close receives the status so far and gives the
  // final one.
  return io_close(env, env->warnch, &w.ts, st);
}

namespace {

// Neither a solution nor a MIP incumbent: nothing to write.
bool nothing_to_write(const vntlp *lp) { return prob_is_mip(lp) ? !mip_incumbent_exists(lp) : !prob_has_solution(lp); }

int solwrite(VNTCENVptr env, VNTCLPptr lp, const char *filename, int index, int multi) {
  return rw_file_entry(env, lp, [&](vntenv *e, vntlp *q) {
    if (nothing_to_write(q)) return VNTERR_NO_SOLN;
    // Only VNTsolwritesolnpool passes an index of 0 or more, so its name is right for the message.
    // The missing solution is tested first and wins over a bad index.
    if (index >= 0)
      if (int st = util_index_fault(e, "VNTsolwritesolnpool", index, VNTgetsolnpoolnumsolns(e, q))) return st;
    return rw_xml_write_solution_file(e, q, filename, nullptr, index, multi);
  });
}

}  // namespace

int rw_write_solution_values(vntenv *env, vntlp *lp, const char *filename, const double *values) {
  // The check takes the address of lp and may replace it, so everything after it must use the
  // updated pointer.
  if (int st = env_check_handles_redirect(env, &lp)) return st;
  if (int st = prob_complete(env, lp)) return st;
  if (!values && nothing_to_write(lp)) return VNTERR_NO_SOLN;
  // Index -2 marks values handed in: the header leaves out the node counts and list_values passes
  // the values through. Index -1 selects the current solution or the incumbent.
  return rw_xml_write_solution_file(env, lp, filename, values, values ? -2 : -1, 0);
}

// The node log of the MIP search writes its incumbent files through this
// writer; it is installed once while the library loads (the search sits
// below the file layer).
namespace {
// The comma expression calls the installer and then yields true, which gives a namespace-scope
// constant something to be initialized with. The call runs during static initialization, whose
// order across source files is not fixed, so the installer must not rely on objects that other
// files construct dynamically.
[[maybe_unused]] const bool g_incumbent_writer_installed = (mip_install_solution_writer(rw_write_solution_values),
                                                            true);
}  // namespace

extern "C" {

VNTLIBAPI int VNTAPI VNTsolwrite(VNTCENVptr env, VNTCLPptr lp, const char *filename_str) {
  return solwrite(env, lp, filename_str, -1, 0);
}

VNTLIBAPI int VNTAPI VNTsolwritesolnpool(VNTCENVptr env, VNTCLPptr lp, int soln, const char *filename_str) {
  // An index below -1 has to be stopped here: solwrite checks only indices of 0 or more, and -2
  // has a meaning of its own further down.
  if (soln < -1) {
    api_frame f(env);
    return f.ret(util_index_fault(const_cast<vntenv *>(env), "VNTsolwritesolnpool", soln, INT64_MAX, -1));
  }
  return solwrite(env, lp, filename_str, soln, 0);
}

VNTLIBAPI int VNTAPI VNTsolwritesolnpoolall(VNTCENVptr env, VNTCLPptr lp, const char *filename_str) {
  return solwrite(env, lp, filename_str, -1, 1);
}

}  // extern "C"

// ---- MIP starts -------------------------------------------------------------------------

namespace {

// The write level of MIP-start files: 0 (automatic) and anything outside
// 1..4 is 2, the discrete columns.
int mipstart_level(vntenv *env) {
  const int level = int(param_get_intval(env, VNT_PARAM_WRITELEVEL));
  return level >= 1 && level <= 4 ? level : 2;
}

// The "variables" list of a MIP start: the entries in the order given,
// filtered by the write level (continuous SOS members count as discrete).
void write_start_entries(vntenv *env, vntlp *lp, int level, int32_t cnt, const int32_t *idx, const double *val,
                         xmlwriter *w) {
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols;
  if (n <= 0) return;
  // SOS members are marked in a private copy, so the problem's own types stay untouched. That is
  // also why keep_value, which reads the problem's types, is not used for these entries.
  std::string types(size_t(n), 'C');
  if (d->ctype) std::memcpy(types.data(), d->ctype, size_t(n));
  if (d->sos) mipdata_mark_sos_members(types.data(), d->sos);
  const bool names = d->colname != nullptr;
  open_list(w, "variables");
  for (int32_t k = 0; k < cnt; ++k) {
    // Precondition: every idx[k] lies in 0 to n - 1, as it is used directly as a position in
    // types.
    const int32_t j = idx[k];
    const double v = val[k];
    if ((level == 2 || level == 4) && types[size_t(j)] == 'C') continue;
    // The same zero filter as in keep_value; at level 2 a discrete entry with value 0 is still
    // written.
    if ((level == 3 || level == 4) && !(std::fabs(v) > kTiny)) continue;
    begin_entry(w, "variable");
    if (names) attr_text(w, "name", util_colname(env, d->colname, n, j));
    attr_int(w, "index", j);
    attr_real(w, "value", v);
    end_element(w);
  }
  close_list(w, "variables");
  env_charge(env, 3 * uint64_t(cnt) + uint64_t(n) / 4 + 1);
}

// One stored MIP start as a "VANTOSolution" of MIP-start form: its header
// (name, index, effort level, write level) and its entries in stored order.
int write_mipstart_element(vntenv *env, vntlp *lp, int index, xmlwriter *w) {
  const int level = mipstart_level(env);
  const mipstartset *s = mipstart_store(lp);
  // A negative index stands for the first stored start.
  if (index < 0) index = 0;
  const lpdata *d = lp->lpdata;
  open_container(w, "VANTOSolution");
  begin_attr_element(w, "header");
  attr_text(w, "problemName", d->name ? d->name : "");
  // The temporary string lives until the end of this statement, and attr_text has escaped and
  // written it by then.
  attr_text(w, "solutionName", mipstart_name(env, lp, index).c_str());
  attr_int(w, "solutionIndex", index);
  const int effort = mipstart_effort(s, index);
  // A stored effort of -1 is written as 0; other efforts are written unchanged.
  attr_int(w, "MIPStartEffortLevel", effort == -1 ? 0 : effort);
  attr_int(w, "writeLevel", level);
  end_element(w);
  write_start_entries(env, lp, level, s->nz[index], s->idx[index], s->val[index], w);
  close_container(w, "VANTOSolution");
  return 0;
}

// Pool solution index (-1: the incumbent) as a "VANTOSolution" of MIP-start
// form: the header and quality of that solution, then its discrete entries
// (continuous SOS members included) in column order.
int write_pool_mipstart_element(vntenv *env, vntlp *lp, int index, xmlwriter *w) {
  const int level = mipstart_level(env);
  const int32_t n = lp->lpdata->ncols;
  std::vector<double> x(size_t(n > 0 ? n : 1)), val(size_t(n > 0 ? n : 1));
  std::vector<int32_t> idx(size_t(n > 0 ? n : 1));
  // The query reports its own failure (1217 without an incumbent).
  if (n > 0)
    if (int st = VNTgetsolnpoolx(env, lp, index, x.data(), 0, n - 1)) return -st;
  int32_t cnt = 0;
  if (int st = mipstart_integer_entries(env, lp, x.data(), n, &cnt, idx.data(), val.data())) return st;
  // For a pool solution the header and quality work on the fetched values. For the incumbent they
  // get null, so the header asks for the real status and adds the node counts; x then serves only
  // for the list of entries.
  const double *values = index >= 0 ? x.data() : nullptr;
  open_container(w, "VANTOSolution");
  int st = rw_xml_write_header(env, lp, level, values, index, w);
  if (!st) st = rw_xml_write_quality(env, lp, values, w);
  if (st) return st;
  write_start_entries(env, lp, level, cnt, idx.data(), val.data(), w);
  close_container(w, "VANTOSolution");
  return 0;
}

}  // namespace

// The range first to last is inclusive, and first > last gives no element. A nonzero kind writes
// stored MIP starts, 0 pool solutions. An XML document has one root element, so a range of several
// needs multi, which wraps them in "VANTOSolutions".
int rw_xml_write_mipstarts_file(vntenv *env, vntlp *lp, const char *filename, int first, int last, int multi,
                                int kind) {
  if (!filename || !filename[0]) return VNTERR_NO_FILENAME;
  xmlwriter w;
  int st = io_open(env, filename, nullptr, "w", nullptr, "UTF-8", 1, 1, &w.ts);
  if (st == VNTERR_FAIL_OPEN_WRITE) {
    io_print_file_error(env, VNTERR_FAIL_OPEN_WRITE, filename);
    return -VNTERR_FAIL_OPEN_WRITE;
  }
  if (st) return st;
  io_write_text("<?xml version = \"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n", w.ts);
  if (multi) open_container(&w, "VANTOSolutions");
  for (int i = first; !st && i <= last; ++i)
    st = kind ? write_mipstart_element(env, lp, i, &w) : write_pool_mipstart_element(env, lp, i, &w);
  if (!st && multi) close_container(&w, "VANTOSolutions");
  return io_close(env, env->warnch, &w.ts, st);
}
