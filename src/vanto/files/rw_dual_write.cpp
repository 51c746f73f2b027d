// Dual MPS writer: the dual of a linear program over its internal columns
// (structural and range columns), fixed columns moved into the dual
// objective and a constant shift.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/env.h"
#include "base/io_textstream.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "files/rw_mps_write.h"
#include "files/rw_write.h"
#include "vanto/vanto_params.h"

namespace {
// Builds the dual of a linear program in memory and writes it as an MPS file to be minimized. Rows
// turn into dual columns, columns that are not fixed turn into dual rows, and each finite upper or
// finite nonzero lower bound of such a column adds a dual column with one entry. The order is
// strict: refuse unsuitable problems, open the file, number the dual rows, settle names and their
// width, fill the arrays, print. Once st is set, the remaining stages are skipped and control
// falls through to the release and close at the end.
constexpr double kInf = 1e20;

int digits_of(int64_t x) { return std::snprintf(nullptr, 0, "%lld", static_cast<long long>(x)); }

// Every array of the dual, freed together.
struct dualwork {
  char *fixed = nullptr;       // per primal column
  int32_t *dualrow = nullptr;  // primal column -> dual row, -1 fixed
  char *rsense = nullptr;      // dual rows
  double *rrhs = nullptr;
  // These pointers, like those in cname, may lead into the view's own names. Only the pointer
  // arrays and the generated text are freed here, so the view has to outlive this object.
  const char **rname = nullptr;
  char *rnamestore = nullptr;
  double *cobj = nullptr;  // dual columns
  int64_t *cbeg = nullptr;
  int32_t *cind = nullptr;
  double *cval = nullptr;
  const char **cname = nullptr;
  char *cnamestore = nullptr;
  char *cfree = nullptr;
  ~dualwork() {
    mem_free(&fixed);
    mem_free(&dualrow);
    mem_free(&rsense);
    mem_free(&rrhs);
    mem_free(&rname);
    mem_free(&rnamestore);
    mem_free(&cobj);
    mem_free(&cbeg);
    mem_free(&cind);
    mem_free(&cval);
    mem_free(&cname);
    mem_free(&cnamestore);
    mem_free(&cfree);
  }
};

}  // namespace

// A primal that maximizes cx over Ax <= b, x >= 0 is written as min by with A'y >= c, y >= 0; one
// that minimizes enters with its costs negated. At a finite optimum, the written minimum plus
// *objshift equals the primal optimum when maximizing and its negative when minimizing.
int rw_dual_write_view(vntenv *env, const rw_wview *v, const char *filename, double *objshift) {
  if (!objshift) return VNTERR_NULL_POINTER;
  *objshift = 0;
  // A type array holding nothing but 'C' still counts as a linear program. The refusals come
  // before the file is opened, so a refused problem leaves an existing file of that name
  // untouched.
  if (v->ctype) {
    for (int32_t j = 0; j < v->ncols; ++j)
      if (v->ctype[j] != 'C') return VNTERR_NOT_FOR_MIP;
  }
  if (v->nsos > 0) return VNTERR_NOT_FOR_MIP;
  if (rw_view_has_qobj(v)) return VNTERR_NOT_FOR_QP;
  if (v->nqc > 0) return VNTERR_NOT_FOR_QCP;
  if (!filename || !filename[0]) return VNTERR_NO_FILENAME;
  textstream *ts = nullptr;
  int st = rw_open_write_stream(env, filename, &ts);
  if (st) return st;

  const int32_t m = v->nrows, n = v->ncolsext;
  const bool scaled = rw_view_scaled(v);
  const double W = v->objsen == 1 ? -1.0 : 1.0;
  // Names trade places along with the data: the dual's objective row is called rhs, and its
  // right-hand side set takes the name of the primal objective.
  const char *objrow = "rhs";
  const char *rhsset = v->objname && v->objname[0] ? v->objname : "obj";
  int64_t width = 8;
  auto widen = [&](int64_t l) {
    if (l > width) width = l;
  };
  widen(3);
  widen(int64_t(std::strlen(rhsset)));

  dualwork w;
  int64_t nrow = 0, nlo = 0, nup = 0;
  w.fixed = mem_alloc_n<char>(n);
  w.dualrow = mem_alloc_n<int32_t>(n);
  if (!w.fixed || !w.dualrow) st = VNTERR_NO_MEMORY;
  for (int32_t k = 0; !st && k < n; ++k) {
    double l = v->lb[k], u = v->ub[k];
    w.fixed[k] = l > -kInf && u < kInf && std::fabs(u - l) == 0;
    // Numbering closes the gaps left by fixed columns: if the second of three columns is fixed,
    // the dual rows are 0, -1, 1.
    w.dualrow[k] = w.fixed[k] ? -1 : int32_t(nrow++);
    // A lower bound of 0 needs no column of its own, because the 'G' sense of the dual row already
    // expresses it.
    if (!w.fixed[k] && l > -kInf && l != 0) ++nlo;
    if (!w.fixed[k] && u < kInf) ++nup;
  }
  const int64_t ncol = m + nlo + nup;

  // Dual row names (primal columns), compacted to the non-fixed columns.
  if (!st) {
    w.rname = mem_alloc_n<const char *>(nrow);
    if (!w.rname) st = VNTERR_NO_MEMORY;
  }
  if (!st) {
    // Names are taken over only if there are no range columns; otherwise every dual row gets a
    // default name, structural columns included.
    bool copy = v->colname && v->ncolsext <= v->ncols;
    if (!copy) {
      msg_print(env->warnch, "Default row names x1, x2 ... being created.\n");
      // A letter, up to 20 characters of a 64-bit number and the terminator fit in 22 bytes.
      w.rnamestore = mem_alloc_n<char>(int64_t(n) * 22);
      if (!w.rnamestore) st = VNTERR_NO_MEMORY;
      if (digits_of(n) >= width) widen(digits_of(n) + 1);
    }
    for (int32_t k = 0; !st && k < n; ++k) {
      if (w.fixed[k]) continue;
      const char *name;
      if (copy) {
        name = v->colname[k];
        widen(int64_t(std::strlen(name)));
      } else {
        char *p = w.rnamestore + int64_t(k) * 22;
        // The number is the primal position, not the dual row, so a fixed second column leaves x1,
        // x3 and so on.
        std::snprintf(p, 22, "x%lld", static_cast<long long>(k + 1));
        name = p;
      }
      w.rname[w.dualrow[k]] = name;
    }
  }
  // Dual column names: primal rows, then the bound columns.
  if (!st) {
    w.cname = mem_alloc_n<const char *>(ncol);
    w.cnamestore = mem_alloc_n<char>((ncol - (v->rowname ? m : 0)) * 22);
    if (!w.cname || !w.cnamestore) st = VNTERR_NO_MEMORY;
  }
  if (!st) {
    char *p = w.cnamestore;
    if (v->rowname) {
      for (int32_t i = 0; i < m; ++i) {
        w.cname[i] = v->rowname[i];
        widen(int64_t(std::strlen(v->rowname[i])));
      }
    } else {
      if (m > 0) msg_print(env->warnch, "Default variable names c1, c2 ... being created.\n");
      if (digits_of(int64_t(m) + 1) >= width) widen(digits_of(int64_t(m) + 1) + 1);
      for (int32_t i = 0; i < m; ++i) {
        std::snprintf(p, 22, "c%lld", static_cast<long long>(i + 1));
        w.cname[i] = p;
        p += 22;
      }
    }
    if (nlo + nup > 0 && digits_of(n) >= width) widen(digits_of(n) + 1);
    int64_t c = m;
    // Lower bounds come first, then upper bounds. The pass that fills the bound columns further
    // down must use the same tests and order, or names and data would no longer match.
    for (int pass = 0; pass < 2; ++pass) {
      for (int32_t k = 0; k < n; ++k) {
        if (w.fixed[k]) continue;
        bool has = pass == 0 ? (v->lb[k] > -kInf && v->lb[k] != 0) : v->ub[k] < kInf;
        if (!has) continue;
        std::snprintf(p, 22, "%c%lld", pass == 0 ? 'l' : 'u', static_cast<long long>(k + 1));
        w.cname[c++] = p;
        p += 22;
      }
    }
  }

  // Dual arrays.
  int64_t nz = 0;
  for (int32_t k = 0; k < n; ++k)
    if (!st && !w.fixed[k]) nz += v->matend[k] - v->matbeg[k];
  if (!st) {
    w.rsense = mem_alloc_n<char>(nrow);
    w.rrhs = mem_alloc_n<double>(nrow);
    w.cobj = mem_alloc_n<double>(ncol);
    w.cbeg = mem_alloc_n<int64_t>(ncol + 1);
    w.cind = mem_alloc_n<int32_t>(nz + nlo + nup);
    w.cval = mem_alloc_n<double>(nz + nlo + nup);
    w.cfree = mem_alloc_n<char>(ncol);
    if (!w.rsense || !w.rrhs || !w.cobj || !w.cbeg || !w.cind || !w.cval || !w.cfree) st = VNTERR_NO_MEMORY;
  }
  double shift = 0;
  if (!st) {
    for (int32_t i = 0; i < m; ++i) w.cobj[i] = v->rhs[i];
    for (int32_t k = 0; k < n; ++k) {
      if (w.fixed[k]) {
        // A fixed column's contribution leaves the right-hand side: with rhs 10, entry 2 and value
        // 3, the row keeps 4. At cost 5 the shift grows by 15. Column factors cancel in both
        // products, so only the row factor is applied later.
        for (int64_t p = v->matbeg[k]; p < v->matend[k]; ++p) w.cobj[v->matind[p]] -= v->matval[p] * v->lb[k];
        shift += v->obj[k] * v->lb[k];
      } else {
        int32_t r = w.dualrow[k];
        // A nonzero lower bound, infinite or not, makes the primal variable free apart from its
        // explicit bound columns, and a free variable gives an equation in the dual.
        w.rsense[r] = v->lb[k] != 0 ? 'E' : 'G';
        w.rrhs[r] = W * v->obj[k];
        if (scaled) w.rrhs[r] *= v->colscale[k];
      }
    }
    shift *= W;
    // Row columns: entries in dual-row order.
    for (int64_t c = 0; c <= ncol; ++c) w.cbeg[c] = 0;
    // Counts go one slot ahead so that the running sum turns them into starts. Row counts 2, 0, 1
    // and one bound column give 0, 2, 2, 3, 4.
    for (int32_t k = 0; k < n; ++k)
      if (!w.fixed[k])
        for (int64_t p = v->matbeg[k]; p < v->matend[k]; ++p) w.cbeg[v->matind[p] + 1]++;
    for (int64_t c = m; c < ncol; ++c) w.cbeg[c + 1] = 1;
    for (int64_t c = 0; c < ncol; ++c) w.cbeg[c + 1] += w.cbeg[c];
    int64_t *fill = mem_alloc_n<int64_t>(m);
    if (!fill) {
      st = VNTERR_NO_MEMORY;
    } else {
      // Separate cursors advance during the fill, leaving cbeg intact for the later loops and the
      // printing.
      for (int32_t i = 0; i < m; ++i) fill[i] = w.cbeg[i];
      for (int32_t k = 0; k < n; ++k) {
        if (w.fixed[k]) continue;
        for (int64_t p = v->matbeg[k]; p < v->matend[k]; ++p) {
          int32_t i = v->matind[p];
          double a = v->matval[p];
          if (scaled) a *= v->colscale[k] * v->rowscale[i];
          w.cind[fill[i]] = w.dualrow[k];
          w.cval[fill[i]++] = a;
        }
      }
      mem_free(&fill);
      int64_t c = m;
      for (int pass = 0; pass < 2; ++pass) {
        for (int32_t k = 0; k < n; ++k) {
          if (w.fixed[k]) continue;
          double l = v->lb[k], u = v->ub[k];
          bool has = pass == 0 ? (l > -kInf && l != 0) : u < kInf;
          if (!has) continue;
          w.cind[w.cbeg[c]] = w.dualrow[k];
          // The bound x >= l is treated as -x <= -l, hence the entry -1 and cost -l; x <= u keeps
          // its signs.
          w.cval[w.cbeg[c]] = pass == 0 ? -1.0 : 1.0;
          double o = pass == 0 ? -l : u;
          if (scaled) o /= v->colscale[k];
          w.cobj[c] = o;
          w.cfree[c] = 0;
          ++c;
        }
      }
      // This runs after the fixed columns were subtracted and the entries stored, since it negates
      // finished values. A 'G' row is turned into a 'L' row; 'E' and 'R' rows give dual columns
      // free in sign.
      for (int32_t i = 0; i < m; ++i) {
        char s = v->sense[i];
        w.cfree[i] = s == 'E' || s == 'R';
        if (s == 'G') {
          w.cobj[i] = -w.cobj[i];
          for (int64_t p = w.cbeg[i]; p < w.cbeg[i + 1]; ++p) w.cval[p] = -w.cval[p];
        }
        if (scaled) w.cobj[i] *= v->rowscale[i];
      }
    }
  }
  *objshift = shift;

  mpsout o;
  o.ts = ts;
  o.width = width;
  o.longform = int(param_get_intval(env, VNT_PARAM_MPSLONGNUM));
  o.pairs = mps_pairs_allowed(width, o.longform);
  if (!st) {
    // Both buffers are sized by width, so every widen call has to be done by now.
    o.buf1 = mem_alloc_n<char>(width + 1);
    o.buf2 = mem_alloc_n<char>(width + 1);
    if (!o.buf1 || !o.buf2) st = VNTERR_NO_MEMORY;
  }
  if (!st) {
    if (shift != 0) {
      io_printf(ts, "NAME          %s.dual (objshift = ", v->probname ? v->probname : "");
      io_write_number(ts, "18.10e", shift);
      io_write_text(")\n", ts);
    } else {
      io_printf(ts, "NAME          %s.dual\n", v->probname ? v->probname : "");
    }
    io_write_text("ROWS\n", ts);
    io_printf(ts, " N  %.255s\n", o.pad(0, objrow));
    for (int64_t r = 0; r < nrow; ++r) io_printf(ts, " %c  %.255s\n", w.rsense[r], o.pad(0, w.rname[r]));
    io_write_text("COLUMNS\n", ts);
    for (int64_t c = 0; c < ncol; ++c) {
      bool entries = w.cbeg[c + 1] > w.cbeg[c];
      // A column with neither cost nor entries is written with an explicit zero, since MPS
      // declares a column only by listing it.
      if (w.cobj[c] != 0 || !entries) o.entry(w.cname[c], objrow, w.cobj[c]);
      for (int64_t p = w.cbeg[c]; p < w.cbeg[c + 1]; ++p) o.entry(w.cname[c], w.rname[w.cind[p]], w.cval[p]);
      o.end_list();
    }
    io_write_text("RHS\n", ts);
    for (int64_t r = 0; r < nrow; ++r)
      if (w.rrhs[r] != 0) o.entry(rhsset, w.rname[r], w.rrhs[r]);
    o.end_list();
    bool anyfree = false;
    for (int32_t i = 0; i < m; ++i) anyfree = anyfree || w.cfree[i];
    if (anyfree) {
      io_write_text("BOUNDS\n", ts);
      for (int32_t i = 0; i < m; ++i) {
        // An empty column without cost needs no FR line: its value affects neither the objective
        // nor a row.
        if (!w.cfree[i] || (w.cobj[i] == 0 && w.cbeg[i + 1] == w.cbeg[i])) continue;
        io_printf(ts, " FR %.255s  ", o.pad(0, "BOUND"));
        io_printf(ts, "%.255s\n", o.pad(1, w.cname[i]));
      }
    }
    io_write_text("ENDATA\n", ts);
  }
  mem_free(&o.buf1);
  mem_free(&o.buf2);
  env_charge(env, uint64_t(n) + uint64_t(m) + uint64_t(nz) + 1);
  return io_close(env, env->warnch, &ts, st);
}
