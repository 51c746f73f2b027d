// Solution-pool filter files (.flt): VNTreadcopysolnpoolfilters and
// VNTfltwrite.
//
//   NAME          <problem>   Filters
//   DIVFILTER  <name>  <lower>  <upper>
//    <column>  <weight>  <reference value>
//   RNGFILTER  <name>  <lower>  <upper>
//    <column>  <coefficient>
//   OBJFILTER  <name>  <lower>  <upper>  MINIMIZE|MAXIMIZE
//    <column>  <value>
//   ENDATA
//
// Reading replaces every user filter of the problem; objective filters are
// checked but not installed.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/io_textstream.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util.h"
#include "files/rw_base.h"
#include "files/rw_toolkit.h"
#include "files/rw_write.h"
#include "mip/mip_pool.h"
#include "mip/mip_poolfilter.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

namespace {

// Reads and writes the text form of solution-pool filters. The reader parses the whole file into a
// list of filters and one shared list of entries, and replaces the problem's filters only after
// ENDATA was found, so a file that fails to parse leaves them alone. The writer fetches the
// filters one by one from the pool and prints the diversity and range ones in the layout the
// reader accepts. Unknown or repeated names only cause warnings, and this constant limits how many
// of them are printed.
constexpr int64_t kWarnCap = 20;

// Tests for a prefix, so INFINITY also matches INF. Only the text is converted to upper case, so
// word must be given in capitals. A text shorter than the word fails at its terminator and is not
// read beyond it.
bool starts_with_nocase(const char *text, const char *word) {
  for (; *word; ++text, ++word)
    if (std::toupper(static_cast<unsigned char>(*text)) != *word) return false;
  return true;
}

struct fltfilter {
  int type;  // 1 diversity, 2 range, 3 objective
  int sense;
  double lower, upper;
  // A filter's entries run from here to the first of the next filter, or to the end of the list
  // for the last one.
  size_t first;  // first entry
  std::string name;
};

struct fltentry {
  int32_t col;
  // b is the reference value of a diversity entry and stays 0 for the other types.
  double a, b;
};

// A bound field: "-INF" is -1e20, "INF" or "+INF" 1e20 (in either field, so
// that what the writer writes reads back); otherwise a number.
int parse_bound(vntenv *env, const char *tok, const uint8_t *cls, int64_t line, double *v) {
  if (starts_with_nocase(tok, "-INF")) {
    *v = -RW_INFBOUND;
    return 0;
  }
  if (starts_with_nocase(tok, "+INF") || starts_with_nocase(tok, "INF")) {
    *v = RW_INFBOUND;
    return 0;
  }
  return rw_parse_number(env, tok, cls, line, v);
}

int read_filter_file(vntenv *env, vntlp *lp, const char *filename) {
  if (!filename) return VNTERR_NULL_POINTER;
  if (int st = prob_check_mip(lp)) return st;
  const lpdata *d = lp->lpdata;
  // No default names are made up here, unlike in the writer: a problem without column names is
  // refused.
  if (!d->colname) return VNTERR_NO_NAMES;
  const int32_t n = d->ncols;
  textstream *ts = nullptr;
  int st = io_open(env, filename, nullptr, "rb", ".flt", param_get_strval(env, VNT_PARAM_FILEENCODING), 0, 1, &ts);
  if (st) return st;
  std::vector<char> buf(static_cast<size_t>(RW_LINE_BUF));
  uint8_t cls[128];
  rw_char_class_init(cls);
  rw_sortednames cn(env, d->colname, n);
  // For each column, the index of its entry in the current filter, or -1. It finds repeated names
  // without a search through the entries.
  std::vector<int64_t> where(static_cast<size_t>(n > 0 ? n : 1), -1);
  std::vector<fltfilter> filters;
  std::vector<fltentry> entries;
  int64_t line = 0, warnings = 0, tokwarn = 0;
  bool ended = false, empty_fields = false;
  char name[RW_NAME_LIMIT + 1], f1[RW_NUMBER_LIMIT + 1], f2[RW_NUMBER_LIMIT + 1], f3[RW_NAME_LIMIT + 1];
  auto warn = [&](const char *fmt, auto... args) {
    if (warnings++ < kWarnCap) msg_print(env->warnch, fmt, args...);
  };
  // An entry's number may be absent: it then reads as 0 and is mentioned once for the whole file.
  // A number that was cut short is an error instead.
  auto number = [&](const char *tok, int cut, double *v) {
    if (cut) return rw_print_error(env, VNTERR_BAD_NUMBER, (long long)line, tok);
    if (!tok[0]) {
      empty_fields = true;
      *v = 0;
      return 0;
    }
    return rw_parse_number(env, tok, cls, line, v);
  };
  bool have = rw_read_data_line(env, ts, buf.data(), cls, &line, &st) != 0;
  if (!st && (!have || !starts_with_nocase(buf.data(), "NAME")))
    st = rw_print_error(env, VNTERR_NO_NAME_SECTION, (long long)line);
  while (!st && rw_read_data_line(env, ts, buf.data(), cls, &line, &st)) {
    const char *t = buf.data();
    if (starts_with_nocase(t, "ENDATA")) {
      ended = true;
      break;
    }
    int type = 0;
    if (starts_with_nocase(t, "DIVFILTER"))
      type = 1;
    else if (starts_with_nocase(t, "RNGFILTER"))
      type = 2;
    else if (starts_with_nocase(t, "OBJFILTER"))
      type = 3;
    if (type) {
      // Only the columns used by the previous filter are reset, which keeps the cost in line with
      // the entries rather than filters times columns. It must happen before the new filter is
      // pushed, while back() is still the previous one.
      if (!filters.empty())
        for (size_t k = filters.back().first; k < entries.size(); ++k) where[size_t(entries[k].col)] = -1;
      // Each of the three keywords is nine letters long.
      const char *p = t + 9;
      if (!*p) {
        st = rw_print_error(env, VNTERR_BAD_ID, (long long)line, "");
        break;
      }
      fltfilter f{type, 0, 0, 0, entries.size(), ""};
      p = rw_read_name_token(env, p, name, line, &tokwarn);
      f.name = name;
      int cut1 = 0, cut2 = 0;
      p = rw_read_number_token(env, p, f1, line, &tokwarn, &cut1);
      p = rw_read_number_token(env, p, f2, line, &tokwarn, &cut2);
      // Bounds are stricter than entry numbers: both must be present, and an open side has to be
      // spelled as an infinity.
      if (!f1[0] || !f2[0]) {
        st = rw_print_error(env, VNTERR_FILE_ENTRIES, (long long)line);
        break;
      }
      if (cut1 || cut2) {
        st = rw_print_error(env, VNTERR_BAD_NUMBER, (long long)line, cut1 ? f1 : f2);
        break;
      }
      if ((st = parse_bound(env, f1, cls, line, &f.lower)) || (st = parse_bound(env, f2, cls, line, &f.upper))) break;
      if (type == 3) {
        // The sense is required and must begin with the full word, in either case; MIN alone is
        // refused.
        rw_read_name_token(env, p, f3, line, &tokwarn);
        if (starts_with_nocase(f3, "MINIMIZE"))
          f.sense = 1;
        else if (starts_with_nocase(f3, "MAXIMIZE"))
          f.sense = -1;
        else {
          st = rw_print_error(env, VNTERR_BAD_OBJ_SENSE, (long long)line, f3);
          break;
        }
      }
      // The filter is stored only once its header line is fully checked, and the lines that follow
      // then attach to it.
      filters.push_back(f);
      continue;
    }
    // An entry line.
    const char *p = rw_read_name_token(env, t, name, line, &tokwarn);
    if (filters.empty()) {
      // Before the first filter line an entry belongs to no filter.
      warn("Warning, line %lld: entry '%.255s' outside a filter ignored.\n", (long long)line, name);
      continue;
    }
    const int32_t j = cn.find(env, name);
    if (j < 0) {
      warn("Warning, line %lld: '%.255s' is not a variable.\n", (long long)line, name);
      continue;
    }
    int cut1 = 0, cut2 = 0;
    p = rw_read_number_token(env, p, f1, line, &tokwarn, &cut1);
    double a = 0, b = 0;
    if ((st = number(f1, cut1, &a))) break;
    // Only diversity entries have a second number; on lines of other filters nothing after the
    // first is looked at.
    if (filters.back().type == 1) {
      rw_read_number_token(env, p, f2, line, &tokwarn, &cut2);
      if ((st = number(f2, cut2, &b))) break;
    }
    if (where[size_t(j)] < 0) {
      where[size_t(j)] = int64_t(entries.size());
      entries.push_back({j, a, b});
    } else {
      warn("Warning, line %lld: repeated entry for '%.255s'.\n", (long long)line, name);
      // The last values win but the first position stays: x 1, y 2, x 5 gives x 5, y 2.
      entries[size_t(where[size_t(j)])].a = a;
      entries[size_t(where[size_t(j)])].b = b;
    }
  }
  if (!st) {
    if (empty_fields) msg_print(env->warnch, "Warning:  Empty numeric fields read as zeros.\n");
    if (warnings > kWarnCap) msg_print(env->warnch, "%lld warnings not printed.\n", (long long)(warnings - kWarnCap));
    // The file ends before ENDATA: its tail is lost.
    if (!ended) st = rw_report_truncated(env, ts, line, "ENDATA");
  }
  // Slot 0 of the set is not a user filter, so deletion starts at 1 and a count of 1 means there
  // is nothing to delete.
  if (!st) {
    // Install: the file's filters replace every user filter.
    if (lp->poolfilters && lp->poolfilters->count > 1)
      pool_filters_delete_range(env, lp->poolfilters, 1, lp->poolfilters->count - 1);
    if (!lp->poolfilters) {
      poolfilterset *s = nullptr;
      st = pool_filters_create(&s, env, lp);
    }
    for (size_t k = 0; !st && k < filters.size(); ++k) {
      const fltfilter &f = filters[k];
      // With firsts 0, 3, 3 and five entries, the filters get entries 0 to 2, none, and 3 to 4.
      const size_t end = k + 1 < filters.size() ? filters[k + 1].first : entries.size();
      std::vector<int> ind;
      std::vector<double> a, b;
      for (size_t e = f.first; e < end; ++e) {
        ind.push_back(entries[e].col);
        a.push_back(entries[e].a);
        b.push_back(entries[e].b);
      }
      const int cnt = int(ind.size());
      // The extra element is not counted in cnt. It gives data() a real element to point at when
      // the filter has no entries.
      ind.push_back(0);
      a.push_back(0);
      b.push_back(0);
      // The two calls take the name and the bounds in different order. Type 3 matches neither
      // branch and is passed over.
      if (f.type == 1)
        st = pool_add_divfilter(env, lp, cnt, ind.data(), a.data(), b.data(), f.lower, f.upper, f.name.c_str());
      else if (f.type == 2)
        st = pool_add_rngfilter(env, lp, cnt, ind.data(), a.data(), f.name.c_str(), f.lower, f.upper);
    }
  }
  return io_close(env, env->warnch, &ts, st);
}

void write_bound(textstream *ts, double v) {
  // The words written here are ones parse_bound recognizes, so open sides survive a write and a
  // read.
  if (v <= -RW_INFBOUND)
    io_write_text("-inf", ts);
  else if (v >= RW_INFBOUND)
    io_write_text("inf", ts);
  else
    io_write_number(ts, "g", v);
}

int write_filter_file(vntenv *env, vntlp *lp, const char *filename) {
  if (int st = prob_check_mip(lp)) return st;
  const lpdata *d = lp->lpdata;
  if (!d->colname) msg_print(env->warnch, "Default variable names x1, x2 ... to be created.\n");
  if (!pool_has_filter_names(lp)) msg_print(env->warnch, "Default filter names f1, f2 ... to be created.\n");
  // This test follows the notices about default names, so they can appear even when the call then
  // fails for lack of a filename.
  if (!filename || !filename[0]) return VNTERR_NO_FILENAME;
  rw_filenames nm(env, lp);
  const size_t width = std::max<size_t>(nm.cw, 18);
  textstream *ts = nullptr;
  if (int st = rw_open_write_stream(env, filename, &ts)) return st;
  const int32_t n = d->ncols;
  // One element more than the columns need, so the pointers are usable even with no columns.
  std::vector<int> ind(static_cast<size_t>(n + 1));
  std::vector<double> val(static_cast<size_t>(n + 1)), ref(static_cast<size_t>(n + 1));
  std::string pad;
  char defname[24];
  io_printf(ts, "* ENCODING=%s\n", io_encoding(ts));
  io_printf(ts, "NAME          %.255s   Filters\n", d->name ? d->name : "");
  int st = 0;
  // The count includes slot 0, so there is one user filter fewer; k numbers the user filters from
  // 0.
  const int nf = lp->poolfilters ? lp->poolfilters->count - 1 : 0;
  for (int k = 0; k < nf && !st; ++k) {
    const int type = pool_filter_type_of(lp, k);
    // Filters of other types are left out of the file without a message.
    if (type != POOLF_DIVERSITY && type != POOLF_RANGE) continue;
    double lo = 0, up = 0;
    int cnt = 0, surplus = 0;
    // Reference values are requested only for diversity filters; for a range filter ref may still
    // hold those of an earlier one, so the type is tested again before it is printed.
    st = pool_get_filter(nullptr, nullptr, lp, k, type, &lo, &up, &cnt, ind.data(), val.data(),
                         type == POOLF_DIVERSITY ? ref.data() : nullptr, n, &surplus);
    if (st) break;
    io_printf(ts, "%s  %s  ", type == POOLF_DIVERSITY ? "DIVFILTER" : "RNGFILTER",
              pool_filter_name(lp, k, defname, sizeof defname));
    write_bound(ts, lo);
    io_write_text("  ", ts);
    write_bound(ts, up);
    io_write_text("\n", ts);
    for (int e = 0; e < cnt; ++e) {
      io_printf(ts, " %.255s ", rw_pad_name(pad, nm.cols[ind[size_t(e)]], width));
      io_write_number(ts, "g", val[size_t(e)]);
      if (type == POOLF_DIVERSITY && ref[size_t(e)] < 1e20) {
        io_write_text("  ", ts);
        io_write_number(ts, "g", ref[size_t(e)]);
      }
      io_write_text("\n", ts);
    }
  }
  // After a failure the end line is withheld, and read_filter_file installs nothing from a file
  // without it.
  if (!st) io_write_text("ENDATA\n", ts);
  return io_close(env, env->warnch, &ts, st);
}

}  // namespace

extern "C" {

VNTLIBAPI int VNTAPI VNTreadcopysolnpoolfilters(VNTENVptr env, VNTLPptr lp, const char *filename_str) {
  return rw_file_entry(env, lp, [&](vntenv *e, vntlp *q) { return read_filter_file(e, q, filename_str); });
}

VNTLIBAPI int VNTAPI VNTfltwrite(VNTCENVptr env, VNTCLPptr lp, const char *filename_str) {
  return rw_file_entry(env, lp, [&](vntenv *e, vntlp *q) { return write_filter_file(e, q, filename_str); });
}

}  // extern "C"
