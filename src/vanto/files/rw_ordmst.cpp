// Priority-order files (.ord) and MIP-start files (.mst): VNTordread,
// VNTreadcopyorder, VNTordwrite, VNTmstwrite, VNTwritemipstarts,
// VNTmstwritesolnpool, VNTmstwritesolnpoolall, VNTreadcopymipstart and
// VNTreadcopymipstarts.
//
// Both text forms share one scheme: '*' and blank lines are skipped, the
// first data line begins with NAME, entry lines begin with white space and
// the first other line ends the file (it should be ENDATA). Order entries
// are column oriented (direction UP/DN in columns 2-3, the name from column
// 5, the priority); MIP-start entries are free form (name, value; an empty
// value is 1e20). The first 20 warnings of one read are printed, the rest
// counted. MIP starts are written as XML unless MST_WRITE_XML is
// off; the readers take either form.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/io_textenc.h"
#include "base/io_textstream.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util.h"
#include "files/rw_base.h"
#include "files/rw_toolkit.h"
#include "files/rw_write.h"
#include "files/rw_xml.h"
#include "mip/mip_data.h"
#include "mip/mip_order.h"
#include "mip/mip_start.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

namespace {

// Caps the printed warnings per read; later ones still raise the count, so the closing message can
// say how many were held back.
constexpr int64_t kWarnCap = 20;
// Lies below the int32_t maximum of 2147483647, so a priority that passes this limit can be cast
// to int without overflow.
constexpr double kPriorityLimit = 2.1e9;

// The word must be in upper case, since only the text is folded. Text shorter than the word fails
// at its terminating zero, so nothing past its end is read. Only a prefix is compared: "Names"
// matches NAME.
bool starts_with_nocase(const char *text, const char *word) {
  for (; *word; ++text, ++word)
    if (std::toupper(static_cast<unsigned char>(*text)) != *word) return false;
  return true;
}

// What a read produced: the entries in the order of first appearance.
struct textentries {
  // The three vectors run in parallel: index k in each describes the same entry, so they must grow
  // together.
  std::vector<int32_t> ind;
  std::vector<double> val;  // priority or value
  std::vector<int32_t> dir;
};

// Reads an order (order = true) or a MIP-start text file against n column
// names in internal form. Errors of the file are printed and come back
// negated; the entries read before an error stay in out.
int read_text_file(vntenv *env, const char *filename, int32_t n, const char *const *colnames, bool order,
                   textentries *out) {
  if (!env_handle_ok(env)) return VNTERR_NO_ENVIRONMENT;
  if (!filename) return VNTERR_NULL_POINTER;
  if (!colnames) return VNTERR_NO_NAMES;
  if (n < 0) return VNTERR_BAD_ARGUMENT;
  textstream *ts = nullptr;
  int st = io_open(env, filename, nullptr, "rb", order ? ".ord" : ".mst", param_get_strval(env, VNT_PARAM_FILEENCODING),
                   0, 1, &ts);
  if (st) return st;
  std::vector<char> buf(static_cast<size_t>(RW_LINE_BUF));
  uint8_t cls[128];
  rw_char_class_init(cls);
  rw_sortednames cn(env, colnames, n);
  // For each column, its position in out, or -1 while it has no entry; this is how repeated names
  // are found without a search.
  std::vector<int64_t> where(static_cast<size_t>(n > 0 ? n : 1), -1);
  int64_t line = 0, warnings = 0;
  // Together these tell three endings apart: no section line at all (truncated), a section line
  // other than ENDATA (warning only), and ENDATA itself.
  bool ended = false, section_line = false;
  char name[RW_NAME_LIMIT + 1], num[RW_NUMBER_LIMIT + 1];
  // The counter is shared with rw_read_token, which gets its address, so warnings about tokens use
  // up the same allowance of 20.
  auto warn = [&](const char *fmt, auto... args) {
    if (warnings++ < kWarnCap) msg_print(env->warnch, fmt, args...);
  };
  // A file without data lines leaves have false and st zero, and is then reported as lacking its
  // NAME section, just like a file with a wrong first line. A stream error in st is kept as it is.
  bool have = rw_read_data_line(env, ts, buf.data(), cls, &line, &st) != 0;
  if (!st && (!have || !starts_with_nocase(buf.data(), "NAME")))
    st = rw_print_error(env, VNTERR_NO_NAME_SECTION, (long long)line);
  // Errors inside the loop set st and break instead of returning, so that every path reaches
  // io_close at the end and the stream is released.
  while (!st && rw_read_data_line(env, ts, buf.data(), cls, &line, &st)) {
    const char *t = buf.data();
    // A character in column 1 marks a section line; entries must be indented. Text after this line
    // is not read.
    if (!rw_is_white(static_cast<unsigned char>(t[0]))) {
      ended = starts_with_nocase(t, "ENDATA");
      section_line = true;
      break;
    }
    // The name: from column 5 in an order file, the first token otherwise.
    const size_t len = std::strlen(t);
    // For " UP x1 5" the direction is at t[1] and t[2], and t + 4 points at "x1". A line of four
    // characters or fewer gives the empty string at t + len rather than a pointer past the end.
    const char *p = order ? (len > 4 ? t + 4 : t + len) : t;
    p = rw_read_token(env, p, name, RW_NAME_LIMIT, line, &warnings);
    // An unknown name costs a warning and its line, not the read, so a file made for a larger
    // model still gives the entries that match.
    const int32_t j = cn.find(env, name);
    if (j < 0) {
      warn("Warning, line %lld: '%.255s' is not a variable.\n", (long long)line, name);
      continue;
    }
    int32_t dir = 0;
    // The direction counts only if both columns are filled; if either is blank, dir stays 0,
    // meaning no preferred direction. The length test keeps t[2] inside the line.
    if (order && len > 2 && !rw_is_white(static_cast<unsigned char>(t[1])) &&
        !rw_is_white(static_cast<unsigned char>(t[2]))) {
      const char a = char(std::toupper(static_cast<unsigned char>(t[1])));
      const char b = char(std::toupper(static_cast<unsigned char>(t[2])));
      if (a == 'U' && b == 'P')
        dir = 1;
      else if (a == 'D' && b == 'N')
        dir = -1;
      else {
        st = rw_print_error(env, VNTERR_BAD_DIRECTION, (long long)line, a, b);
        break;
      }
    }
    int cut = 0;
    rw_read_token(env, p, num, 25, line, &warnings, &cut);
    double v = 0;
    // A missing number is legal: priority 0 in an order file, RW_INFBOUND in a MIP-start file. The
    // second matches write_mst_text, which leaves the number blank for a value of 1e19 or more.
    if (!num[0]) {
      v = order ? 0.0 : RW_INFBOUND;
    } else if ((st = rw_parse_number(env, num, cls, line, &v))) {
      break;
    }
    if (order) {
      if (v < 0) {
        st = rw_print_error(env, VNTERR_BAD_PRIORITY, (long long)out->ind.size());
        break;
      }
      if (std::fabs(v) > kPriorityLimit) {
        st = rw_print_error(env, VNTERR_INT_TOO_BIG_INPUT, (long long)line, 2100000000);
        break;
      }
      // Fractions are dropped here, 7.9 becoming 7, so the integer casts in the callers lose
      // nothing further.
      v = std::trunc(v);
    }
    // A repeated name keeps its first position but takes the last value and direction: x1 5, x2 3,
    // x1 9 gives x1 9, x2 3. Each column thus appears at most once, and out never holds more than
    // n entries.
    if (where[size_t(j)] < 0) {
      where[size_t(j)] = int64_t(out->ind.size());
      out->ind.push_back(j);
      out->val.push_back(v);
      out->dir.push_back(dir);
    } else {
      warn("Warning, line %lld: repeated entry for '%.255s'.\n", (long long)line, name);
      out->val[size_t(where[size_t(j)])] = v;
      out->dir[size_t(where[size_t(j)])] = dir;
    }
  }
  // The count of unprinted warnings and the check of the ending apply only to a read without
  // errors; after an error its own message stands alone.
  if (!st) {
    if (warnings > kWarnCap) msg_print(env->warnch, "%lld warnings not printed.\n", (long long)(warnings - kWarnCap));
    // The file ends before ENDATA: its tail is lost. Another section line
    // ends the entries with a warning.
    if (!section_line)
      st = rw_report_truncated(env, ts, line, "ENDATA");
    else if (!ended)
      msg_print(env->warnch, "Warning: 'ENDATA' missing.\n");
  }
  return io_close(env, env->warnch, &ts, st);
}

int check_mip_writable(vntlp *lp) {
  if (!prob_is_not_fixed(lp)) return VNTERR_NOT_MIP;
  return prob_check_mip(lp);
}

int write_order(vntenv *env, vntlp *lp, const char *filename) {
  if (int st = check_mip_writable(lp)) return st;
  const priorityorder *o = lp->mip ? lp->mip->order : nullptr;
  int32_t cnt = 0, *gi = nullptr, *gp = nullptr, *gd = nullptr;
  // Holds the addresses of the pointers, not their values, because mipdata_generate_order fills
  // them later. Arrays of a stored order are reached through ind, pri and dir only and are not
  // freed here.
  struct freer {
    int32_t **a, **b, **c;
    ~freer() {
      mem_free(a);
      mem_free(b);
      mem_free(c);
    }
  } fr{&gi, &gp, &gd};
  const int32_t *ind, *pri, *dir;
  if (o) {
    cnt = o->count, ind = o->indices, pri = o->priorities, dir = o->directions;
  } else {
    // Without a stored order, one is generated for the file from the parameter's type; type 0
    // generates none, which makes the call fail.
    const int type = int(param_get_intval(env, VNT_PARAM_MIPORDTYPE));
    if (type == 0) return VNTERR_NO_ORDER;
    if (int st = mipdata_generate_order(env, lp, type, &cnt, &gi, &gp, &gd)) return st;
    ind = gi, pri = gp, dir = gd;
  }
  const lpdata *d = lp->lpdata;
  if (!d->colname) msg_print(env->warnch, "Default variable names x1, x2 ... to be created.\n");
  if (!filename || !filename[0]) return VNTERR_NO_FILENAME;
  rw_filenames nm(env, lp);
  // Names are padded to at least 18 characters so that the numbers after them line up.
  const size_t width = std::max<size_t>(nm.cw, 18);
  textstream *ts = nullptr;
  if (int st = rw_open_write_stream(env, filename, &ts)) return st;
  std::string pad;
  io_printf(ts, "* ENCODING=%s\n", io_encoding(ts));
  io_printf(ts, "NAME          %.255s   Priority Order\n", d->name ? d->name : "");
  for (int32_t k = 0; k < cnt; ++k) {
    // Directions and priorities are both optional in an order; a missing array is written as blank
    // direction or priority 0.
    const int32_t dv = dir ? dir[k] : 0;
    const char *ds = dv == 1 ? "UP" : dv == -1 ? "DN" : dv == 0 ? "  " : "??";
    // The layout must agree with read_text_file: one space, the direction in columns 2-3, one
    // space, then the name from column 5. Direction 0 still writes two blanks, or the name would
    // move left.
    io_printf(ts, " %s %.255s %12lld\n", ds, rw_pad_name(pad, nm.cols[ind[k]], width), (long long)(pri ? pri[k] : 0));
  }
  io_write_text("ENDATA\n", ts);
  env_charge(env, uint64_t(cnt) + 1);
  return io_close(env, env->warnch, &ts, 0);
}

int write_mst_text(vntenv *env, vntlp *lp, const char *filename) {
  if (int st = prob_check_mip(lp)) return st;
  const mipstartset *s = mipstart_store(lp);
  if (!s || s->count == 0) return VNTERR_NO_MIPSTART;
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols;
  // At least one element is allocated so that data() gives a usable pointer even for a problem
  // without columns; the capacity passed below follows the same rule.
  std::vector<int32_t> ind(static_cast<size_t>(n > 0 ? n : 1));
  std::vector<double> val(static_cast<size_t>(n > 0 ? n : 1));
  int32_t cnt = 0, sur = 0;
  if (int st = mipstart_get_single(env, lp, &cnt, ind.data(), val.data(), n > 0 ? n : 1, &sur)) return st;
  if (!d->colname) msg_print(env->warnch, "Default variable names x1, x2 ... to be created.\n");
  if (!filename || !filename[0]) return VNTERR_NO_FILENAME;
  rw_filenames nm(env, lp);
  const size_t width = std::max<size_t>(nm.cw, 18);
  textstream *ts = nullptr;
  if (int st = rw_open_write_stream(env, filename, &ts)) return st;
  std::string pad;
  io_printf(ts, "* ENCODING=%s\n", io_encoding(ts));
  io_printf(ts, "NAME          %.255s    MIP Start\n", d->name ? d->name : "");
  for (int32_t k = 0; k < cnt; ++k) {
    const double v = val[size_t(k)];
    // The leading blanks are what makes this an entry line for the reader; a name in column 1
    // would end the entries.
    io_printf(ts, "    %.255s ", rw_pad_name(pad, nm.cols[ind[size_t(k)]], width));
    // Values within 1e-13 of zero are written as a plain 0, so 5e-14 does not appear as noise in
    // the file.
    if (std::fabs(v) < 1e-13)
      io_write_number(ts, "20.10g", 0.0);
    else if (std::fabs(v) < 1e19)
      io_write_number(ts, "20.10g", v);
    io_write_text("\n", ts);
  }
  io_write_text("ENDATA\n", ts);
  env_charge(env, 2 * uint64_t(cnt) + 1);
  return io_close(env, env->warnch, &ts, 0);
}

// The MIP starts of a file (XML or text) for the problem's columns.
int read_starts(vntenv *env, vntlp *lp, const char *filename, rw_mipstarts *got) {
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols;
  // Only the text form depends on column names for its lookup, so the check for missing names
  // comes after the XML branch.
  if (filename && filename[0] && io_file_is_xml(env, filename, ".mst"))
    return rw_read_mipstarts_file(env, filename, n, d->colname, got);
  if (!d->colname) return VNTERR_NO_NAMES;
  textentries te;
  const int st = read_text_file(env, filename, n, d->colname, false, &te);
  if (st) return st;
  // No entries is not an error here; got stays empty and the callers test for that and print the
  // warning.
  if (te.ind.empty()) return 0;
  // A text file holds exactly one start: it begins at 0, has no name and has effort 0. Level 1
  // keeps complete_starts from adding columns to it.
  got->beg.push_back(0);
  got->ind = te.ind;
  got->val = te.val;
  got->effort.push_back(0);
  got->level.push_back(1);
  got->names.emplace_back();
  return 0;
}

// Starts written with the nonzero levels (3: nonzero values, 4: nonzero
// discrete values) list only part of their columns: every column not
// listed (level 4: every discrete one) is added with the value 0.
void complete_starts(const vntlp *lp, rw_mipstarts *got) {
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols;
  rw_mipstarts out;
  out.effort = got->effort;
  out.level = got->level;
  out.names = got->names;
  // Marks the columns of the current start only; it must be all zero again before the next start
  // is handled.
  std::vector<char> listed(size_t(n), 0);
  const size_t cnt = got->beg.size();
  for (size_t k = 0; k < cnt; ++k) {
    // A start ends where the next begins, the last one at the end of ind. With begins 0 and 3 and
    // five entries, the starts cover 0-2 and 3-4.
    const int64_t b = got->beg[k], e = k + 1 < cnt ? got->beg[k + 1] : int64_t(got->ind.size());
    // The begins are rebuilt because zeros added to earlier starts shift all later ones.
    out.beg.push_back(int64_t(out.ind.size()));
    for (int64_t p = b; p < e; ++p) {
      out.ind.push_back(got->ind[size_t(p)]);
      out.val.push_back(got->val[size_t(p)]);
    }
    const int32_t level = k < got->level.size() ? got->level[k] : 1;
    if (level != 3 && level != 4) continue;
    for (int64_t p = b; p < e; ++p) listed[size_t(got->ind[size_t(p)])] = 1;
    for (int32_t j = 0; j < n; ++j) {
      // With four columns and only column 1 listed, level 3 adds columns 0, 2 and 3. Level 4 adds
      // just those of them whose type is not 'C', and none if the problem has no column types.
      if (listed[size_t(j)] || (level == 4 && (!d->ctype || d->ctype[j] == 'C'))) continue;
      out.ind.push_back(j);
      out.val.push_back(0.0);
    }
    // Clearing just the marks that were set costs the length of the start, not a pass over all n
    // columns.
    for (int64_t p = b; p < e; ++p) listed[size_t(got->ind[size_t(p)])] = 0;
  }
  *got = std::move(out);
}

}  // namespace

extern "C" {

VNTLIBAPI int VNTAPI VNTordread(VNTCENVptr env, const char *filename_str, int numcols, char **colname, int *cnt_p,
                                int *indices, int *priority, int *direction) {
  api_frame f(env);
  if (int st = f.check_env()) return f.ret(st);
  // Set before the other checks so that a call failing on them still reports no entries.
  if (cnt_p) *cnt_p = 0;
  if (!filename_str || !cnt_p || !indices || !priority || !direction) return f.ret(VNTERR_NULL_POINTER);
  if (!colname) return f.ret(VNTERR_NO_NAMES);
  if (numcols < 0) return f.ret(VNTERR_BAD_ARGUMENT);
  return f.run([&] {
    vntenv *e = const_cast<vntenv *>(env);
    namevector nv{};
    int st = util_names_to_utf8(e, colname, numcols, &nv);
    textentries te;
    if (!st) st = read_text_file(e, filename_str, numcols, nv.names, true, &te);
    util_free_name_vector(&nv);
    // Entries read before an error are handed out along with the error status. The caller's arrays
    // need room for numcols entries, which suffices because repeated names are merged.
    for (size_t k = 0; k < te.ind.size(); ++k) {
      indices[k] = te.ind[k];
      priority[k] = int(te.val[k]);
      direction[k] = te.dir[k];
    }
    *cnt_p = int(te.ind.size());
    return st;
  });
}

VNTLIBAPI int VNTAPI VNTreadcopyorder(VNTENVptr env, VNTLPptr lp, const char *filename_str) {
  return rw_file_entry(env, lp, [&](vntenv *e, vntlp *q) {
    if (int st = prob_check_mip(q)) return st;
    const lpdata *d = q->lpdata;
    if (!d->colname) return VNTERR_NO_NAMES;
    textentries te;
    // A failed read returns before mipdata_copy_order is reached, so entries read before the error
    // are dropped here, unlike in VNTordread.
    if (int st = read_text_file(e, filename_str, d->ncols, d->colname, true, &te)) return st;
    if (te.ind.empty()) {
      msg_print(e->warnch, "Warning:  No priority order values read or loaded.\n");
      return 0;
    }
    std::vector<int32_t> pri(te.val.size());
    for (size_t k = 0; k < pri.size(); ++k) pri[k] = int32_t(te.val[k]);
    return mipdata_copy_order(e, q, int32_t(te.ind.size()), te.ind.data(), pri.data(), te.dir.data());
  });
}

VNTLIBAPI int VNTAPI VNTordwrite(VNTCENVptr env, VNTLPptr lp, const char *filename_str) {
  api_frame f(env);
  if (int st = f.check_prob(lp)) return f.ret(st);
  return f.run([&] {
    vntenv *e = const_cast<vntenv *>(env);
    if (int st = prob_complete(e, lp)) return st;
    return write_order(e, lp, filename_str);
  });
}

VNTLIBAPI int VNTAPI VNTmstwrite(VNTCENVptr env, VNTCLPptr lp, const char *filename_str) {
  vntenv *e = const_cast<vntenv *>(env);
  // The handle is tested before the parameter is read from it; a bad handle falls through to the
  // second rw_file_entry call.
  if (env_handle_ok(e) && param_get_intval(e, PRM_MST_WRITE_XML) == 0)
    return rw_file_entry(env, lp, [&](vntenv *ev, vntlp *q) { return write_mst_text(ev, q, filename_str); });
  return rw_file_entry(env, lp, [&](vntenv *ev, vntlp *q) {
    if (int st = prob_check_mip(q)) return st;
    if (mipstart_set_count(mipstart_store(q)) < 1) return VNTERR_INDEX_RANGE;
    // The range 0 to 0 writes the first start only; VNTwritemipstarts is the call for several.
    return rw_xml_write_mipstarts_file(ev, q, filename_str, 0, 0, 0, 1);
  });
}

VNTLIBAPI int VNTAPI VNTwritemipstarts(VNTCENVptr env, VNTCLPptr lp, const char *filename_str, int begin, int end) {
  return rw_file_entry(env, lp, [&](vntenv *e, vntlp *q) {
    if (int st = prob_check_mip(q)) return st;
    const mipstartset *s = mipstart_store(q);
    if (!s) return VNTERR_NO_MIPSTART;
    if (util_check_range(e, "VNTwritemipstarts", begin, end, 0, s->count)) return VNTERR_INDEX_RANGE;
    return rw_xml_write_mipstarts_file(e, q, filename_str, begin, end, 1, 1);
  });
}

// Pool solution soln (-1: the incumbent) as an XML MIP start.
VNTLIBAPI int VNTAPI VNTmstwritesolnpool(VNTCENVptr env, VNTCLPptr lp, int soln, const char *filename_str) {
  // An index below -1 is rejected ahead of the MIP check and without asking for the size of the
  // pool.
  if (soln < -1) {
    api_frame f(env);
    if (int st = f.check_prob(lp)) return f.ret(st);
    return f.ret(util_index_fault(const_cast<vntenv *>(env), "VNTmstwritesolnpool", soln, INT64_MAX, -1));
  }
  return rw_file_entry(env, lp, [&](vntenv *e, vntlp *q) {
    if (int st = prob_check_mip(q)) return st;
    if (int st = util_index_fault(e, "VNTmstwritesolnpool", soln, VNTgetsolnpoolnummipstarts(e, q), -1)) return st;
    return rw_xml_write_mipstarts_file(e, q, filename_str, soln, soln, 0, 0);
  });
}

// The incumbent, then every pool solution, as XML MIP starts in one file.
VNTLIBAPI int VNTAPI VNTmstwritesolnpoolall(VNTCENVptr env, VNTCLPptr lp, const char *filename_str) {
  return rw_file_entry(env, lp, [&](vntenv *e, vntlp *q) {
    if (int st = prob_check_mip(q)) return st;
    if (!mipstart_store(q)) return VNTERR_NO_MIPSTART;
    // With three pool solutions the range is -1 to 2, four starts in all; an empty pool gives -1
    // to -1, the incumbent alone.
    const int n = VNTgetsolnpoolnummipstarts(e, q);
    return rw_xml_write_mipstarts_file(e, q, filename_str, -1, n - 1, 1, 0);
  });
}

// One start: replaces every start of the problem by the first start of the
// file.
VNTLIBAPI int VNTAPI VNTreadcopymipstart(VNTENVptr env, VNTLPptr lp, const char *filename_str) {
  api_frame f(env);
  if (int st = f.check_prob_unfixed(lp)) return f.ret(st);
  if (int st = prob_check_mip(lp)) return f.ret(st);
  return f.run([&] {
    if (int st = prob_complete(env, lp)) return st;
    rw_mipstarts got;
    if (int st = read_starts(env, lp, filename_str, &got)) return st;
    // Must come before the end of the first start is taken below, since it adds entries and
    // rebuilds the begins.
    complete_starts(lp, &got);
    if (got.beg.empty() || got.ind.empty()) {
      msg_print(env->warnch, "Warning: no MIP start values read, no MIP start loaded.\n");
      return 0;
    }
    // With begins 0 and 5 the first five entries are loaded and the rest of the file is ignored; a
    // single start takes all entries.
    const int64_t end = got.beg.size() > 1 ? got.beg[1] : int64_t(got.ind.size());
    return mipstart_copy_single(env, lp, int32_t(end), got.ind.data(), got.val.data());
  });
}

// The starts of the file replace every start of the problem.
VNTLIBAPI int VNTAPI VNTreadcopymipstarts(VNTENVptr env, VNTLPptr lp, const char *filename_str) {
  api_frame f(env);
  if (int st = f.check_prob_unfixed(lp)) return f.ret(st);
  if (int st = prob_check_mip(lp)) return f.ret(st);
  return f.run([&] {
    if (int st = prob_complete(env, lp)) return st;
    rw_mipstarts got;
    // The file is read in full before any start is deleted, so a file that cannot be read leaves
    // the problem's starts in place.
    if (int st = read_starts(env, lp, filename_str, &got)) return st;
    complete_starts(lp, &got);
    // Deletion comes before the test for an empty result, so a file without values still leaves
    // the problem with no starts.
    if (const int had = VNTgetnummipstarts(env, lp); had > 0)
      if (int st = VNTdelmipstarts(env, lp, 0, had - 1)) return -st;
    if (got.beg.empty() || got.ind.empty()) {
      msg_print(env->warnch, "Warning: no MIP start values read, no MIP start loaded.\n");
      return 0;
    }
    // These pointers refer to the strings inside got, which must stay unchanged until
    // mipstart_add_core returns.
    std::vector<const char *> names(got.names.size());
    for (size_t k = 0; k < names.size(); ++k) names[k] = got.names[k].c_str();
    const int32_t m = int32_t(got.beg.size());
    // The levels are not passed on: complete_starts has already turned them into explicit zero
    // entries.
    return mipstart_add_core(env, lp, m, int64_t(got.ind.size()), got.beg.data(), got.ind.data(), got.val.data(),
                             got.effort.data(), names.data());
  });
}

}  // extern "C"
