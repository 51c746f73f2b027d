// Vector files (VNTvecwrite, VNTreadcopyvec) and the restart file of the
// simplex drivers.
//
// A vector file holds, by name, " c  col  value  reducedcost" for every
// column and " r  row  slack  dual" for every row, in the user's units and
// sign conventions, between a "NAME" line and "ENDATA".
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/io_textstream.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util.h"
#include "files/rw_base.h"
#include "files/rw_toolkit.h"
#include "files/rw_write.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "simplex/spx_savebasis.h"

namespace {

// Writes a solution as text, by column and row name, and reads such a file back as a starting
// point; it also loads a start from a restart file. Writing converts the stored arrays to the
// user's units line by line. Reading first gathers the values in dense arrays and passes them to
// rw_install_start only after the whole file was read and closed without error; the restart path
// ends in the same call, with basis statuses added. Unknown names only cause warnings, and this
// cap limits how many are printed.
constexpr int64_t kWarnCap = 20;

int write_vector_file(vntenv *env, vntlp *lp, const char *filename) {
  if (!filename || !filename[0]) return VNTERR_NO_FILENAME;
  const lpdata *d = lp->lpdata;
  const lpbasis *b = lp->basis;
  rw_filenames nm(env, lp);
  textstream *ts = nullptr;
  if (int st = rw_open_write_stream(env, filename, &ts)) return st;
  // One common width for both kinds of name keeps the numbers aligned from the c lines through the
  // r lines.
  const size_t width = std::max(nm.cw, nm.rw);
  const double sen = d->objsen < 0 ? -1.0 : 1.0;
  std::string pad;
  auto line = [&](char key, const char *name, double v1, double v2) {
    io_printf(ts, " %c  %.255s  ", key, rw_pad_name(pad, name, width));
    io_write_number(ts, "23.15e", v1);
    io_write_text("  ", ts);
    io_write_number(ts, "23.15e", v2);
    io_write_text("\n", ts);
  };
  io_printf(ts, "* ENCODING=%s\n", io_encoding(ts));
  io_printf(ts, "NAME          %.255s\n", d->name ? d->name : "");
  for (int32_t j = 0; j < d->ncols; ++j) {
    const double c = qry_colfac(d, j);
    // Scaling acts in opposite directions on the two values: with factor 2, a stored value of 6 is
    // written as 3 and a stored reduced cost of 5 as 10, or as -10 when objsen is negative.
    line('c', nm.cols[j], b->xstart[j] / c, b->djstart[j] * c * sen);
  }
  for (int32_t i = 0; i < d->nrows; ++i) {
    const double r = qry_rowfac(d, i);
    const double slack = b->slackstart[i] * r;
    // Rows scale the other way round, slack times factor and dual over factor. The slack of a 'G'
    // row also changes sign, so a stored -4 with factor 1 is written as 4.
    line('r', nm.rows[i], d->sense[i] == 'G' ? -slack : slack, b->pistart[i] / r * sen);
  }
  io_write_text("ENDATA\n", ts);
  env_charge(env, 2 * (uint64_t(d->ncols) + uint64_t(d->nrows)) + 1);
  return io_close(env, env->warnch, &ts, 0);
}

int read_vector_file(vntenv *env, vntlp *lp, const char *filename) {
  if (!filename) return VNTERR_NULL_POINTER;
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  // A problem without names reads the names its vector files are written
  // with.
  rw_filenames nm(env, lp);
  textstream *ts = nullptr;
  int st = io_open(env, filename, nullptr, "r", ".vec", param_get_strval(env, VNT_PARAM_FILEENCODING), 0, 1, &ts);
  if (st) return st;
  std::vector<char> buf(static_cast<size_t>(RW_LINE_BUF));
  uint8_t cls[128];
  rw_char_class_init(cls);
  // Columns and rows that the file leaves out keep 0; a name that occurs twice keeps the values of
  // its last line.
  std::vector<double> x(static_cast<size_t>(n), 0.0), dj(static_cast<size_t>(n), 0.0);
  std::vector<double> rowval(static_cast<size_t>(m), 0.0), pi(static_cast<size_t>(m), 0.0);
  rw_sortednames cn(env, nm.cols, n), rn(env, nm.rows, m);
  int64_t line = 0, warnings = 0, tokwarn = 0;
  bool noduals = false, ended = false;
  char key[RW_NAME_LIMIT + 1], name[RW_NAME_LIMIT + 1], v1[RW_NUMBER_LIMIT + 1], v2[RW_NUMBER_LIMIT + 1];
  auto warn = [&](const char *fmt, auto... args) {
    if (warnings++ < kWarnCap) msg_print(env->warnch, fmt, args...);
  };
  bool have = rw_read_data_line(env, ts, buf.data(), cls, &line, &st) != 0;
  if (!have || !util_match_keyword("NAME", buf.data())) {
    // An error from the line reader itself is kept; only a missing or different first line becomes
    // the NAME error.
    if (!st) st = rw_print_error(env, VNTERR_NO_NAME_SECTION, (long long)line);
  }
  while (!st && (have = rw_read_data_line(env, ts, buf.data(), cls, &line, &st) != 0)) {
    const char *p = rw_read_name_token(env, buf.data(), key, line, &tokwarn);
    p = rw_read_name_token(env, p, name, line, &tokwarn);
    int cut1 = 0, cut2 = 0;
    p = rw_read_number_token(env, p, v1, line, &tokwarn, &cut1);
    rw_read_number_token(env, p, v2, line, &tokwarn, &cut2);
    // The end line carries no number, so a capital E at the start of the key is enough to stop
    // here. This has to come before the noduals test, or the end line would discard the duals of a
    // complete file.
    if (!v1[0]) {
      if (key[0] == 'E') {
        ended = true;
        break;
      }
      st = rw_print_error(env, VNTERR_FILE_ENTRIES, (long long)line);
      break;
    }
    // A single line without a second number is enough to drop the duals and reduced costs of the
    // whole file.
    if (!v2[0]) noduals = true;
    if (cut1 || cut2) {
      st = rw_print_error(env, VNTERR_BAD_NUMBER, (long long)line, cut1 ? v1 : v2);
      break;
    }
    double a = 0.0, b = 0.0;
    if ((st = rw_parse_number(env, v1, cls, line, &a)) != 0) break;
    if (v2[0] && (st = rw_parse_number(env, v2, cls, line, &b)) != 0) break;
    // Only the first letter of the key counts, in either case.
    const int k = std::tolower(static_cast<unsigned char>(key[0]));
    if (k == 'r') {
      if (int32_t i = rn.find(env, name); i >= 0) {
        rowval[size_t(i)] = a;
        pi[size_t(i)] = b;
      } else {
        warn("Warning, line %lld: '%.255s' is not a row.\n", (long long)line, name);
      }
    } else if (k == 'c') {
      if (int32_t j = cn.find(env, name); j >= 0) {
        x[size_t(j)] = a;
        dj[size_t(j)] = b;
      } else {
        warn("Warning, line %lld: '%.255s' is not a variable.\n", (long long)line, name);
      }
    } else {
      warn("Warning, line %lld: Unrecognized key '%c'.\n", (long long)line, key[0]);
    }
  }
  if (!st) {
    // The counter runs on past the cap: 25 warnings print 20 lines and then report 5 as not
    // printed.
    if (warnings > kWarnCap) msg_print(env->warnch, "%lld warnings not printed.\n", (long long)(warnings - kWarnCap));
    const char *t = buf.data();
    size_t len = std::strlen(t);
    while (len > 0 && (t[len - 1] == '\n' || t[len - 1] == '\r')) --len;
    if (!have) {
      // The file ends before ENDATA: its tail is lost.
      st = rw_report_truncated(env, ts, line, "ENDATA");
    } else {
      // Reading also stops at a shorter or longer word, such as END, but only the exact text
      // ENDATA passes without this warning.
      if (!ended || len != 6 || std::strncmp(t, "ENDATA", 6) != 0)
        msg_print(env->warnch, "Warning: 'ENDATA' missing.\n");
      if (noduals) msg_print(env->warnch, "Warning: No dual values.\n");
    }
  }
  st = io_close(env, env->warnch, &ts, st);
  env_charge(env, 4 * (uint64_t(n) + uint64_t(m)) + uint64_t(line) + 1);
  if (st) return st;
  // Duals and reduced costs are passed together or not at all, so that zeros standing for absent
  // numbers are not installed as real ones.
  return rw_install_start(env, lp, nullptr, nullptr, x.data(), rowval.data(), noduals ? nullptr : dj.data(),
                          noduals ? nullptr : pi.data());
}

}  // namespace

std::string rw_restart_file_name(const char *probname) {
  // The stem must fit in SPX_BASIS_NAME_MAX characters plus the terminator.
  char stem[SPX_BASIS_NAME_MAX + 1];
  spx_strip_compression_suffix(stem, probname);
  return std::string(stem) + ".xxx";
}

int rw_load_restart_file(vntenv *env, vntlp *lp, int mode) {
  const lpdata *d = lp->lpdata;
  rw_filenames nm(env, lp);
  const std::string file = rw_restart_file_name(d->name);
  std::vector<int> cstat(static_cast<size_t>(d->ncols)), rstat(static_cast<size_t>(d->nrows));
  double *cv = nullptr, *rv = nullptr;
  int st = rw_read_basis(env, file.c_str(), d->ncols, d->nrows, nm.cols, nm.rows, cstat.data(), rstat.data(), &cv, &rv,
                         d->sense, 'x');
  if (!st) {
    // Mode 2 refuses a file that brings column values; in the other modes they are installed along
    // with the statuses.
    if (cv && mode == 2)
      st = VNTERR_SBASE_ILLEGAL;
    else
      st = rw_install_start(env, lp, cstat.data(), rstat.data(), cv, rv, nullptr, nullptr);
  }
  // The value arrays belong to this function once rw_read_basis returns, so they are released
  // whether or not the load worked.
  mem_free(&cv);
  mem_free(&rv);
  msg_print(env->resch, st == 0 ? "Load of restart from file succeeded.\n" : "Load of restart from file failed.\n");
  return st;
}

extern "C" {

VNTLIBAPI int VNTAPI VNTvecwrite(VNTCENVptr env, VNTCLPptr lp, const char *filename_str) {
  return rw_file_entry(env, lp, [&](vntenv *e, vntlp *q) {
    const lpbasis *b = q->basis;
    // write_vector_file reads these four arrays without testing them, so each must exist before it
    // is called.
    if (!b || !b->xstart || !b->slackstart || !b->djstart || !b->pistart) return VNTERR_NO_VECTOR_SOLN;
    return write_vector_file(e, q, filename_str);
  });
}

VNTLIBAPI int VNTAPI VNTreadcopyvec(VNTCENVptr env, VNTLPptr lp, const char *filename_str) {
  return rw_file_entry(env, lp, [&](vntenv *e, vntlp *lp) { return read_vector_file(e, lp, filename_str); });
}

}  // extern "C"
