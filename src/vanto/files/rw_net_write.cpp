// Network files, writing: VNTNETwriteprob (NET, DIMACS, or an LP, MPS or
// SAV file of the network's LP form) and the network basis files
// (VNTNETbasewrite, VNTNETreadcopybase, in the basis-file format of the LP
// models with arcs as columns and nodes as rows).
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/io_textenc.h"
#include "base/io_textstream.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_nameset.h"
#include "files/rw_base.h"
#include "files/rw_lp_write_line.h"
#include "files/rw_net.h"
#include "network/net.h"
#include "network/net_record.h"
#include "network/net_tree.h"
#include "problem/prob.h"

namespace {

constexpr double NET_INF = 1e20;
constexpr double NET_EPS = 1e-10;

// Types of VNTNETwriteprob, tried in this order: 'd' DIMACS, 'n' NET,
// 'l' the LP form through VNTwriteprob.
constexpr struct {
  const char *keyword;
  char kind;
} k_net_types[] = {{"MIN", 'd'}, {"NET", 'n'}, {"MPS", 'l'}, {"RMP", 'l'}, {"REW", 'l'}, {"LP", 'l'}, {"SAV", 'l'}};

bool begins_with(const std::string &text, const char *kw) {
  size_t k = std::strlen(kw);
  if (text.size() < k) return false;
  for (size_t i = 0; i < k; ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c != kw[i]) return false;
  }
  return true;
}

// The written kind of a type string or file name; 0 when not recognised.
char net_write_kind(const char *filename, const char *type) {
  std::string t;
  if (type) {
    t = type;
  } else {
    std::string name(filename);
    if (io_compression_kind(filename)) name.erase(name.rfind('.'));
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return 0;
    t = name.substr(dot + 1);
    if (t.empty()) return 0;
  }
  if (t.size() > 3) return 0;
  for (const auto &k : k_net_types)
    if (begins_with(t, k.keyword)) return k.kind;
  return 0;
}

// A number as "-" and the magnitude in the LP number format.
std::string net_number(double x) {
  char buf[64];
  int st = 0;
  rw_format_double(buf, &st, std::fabs(x));
  return (x < 0 ? "-" : "") + std::string(buf);
}

// Names are written with at most 255 bytes, cut at a character boundary so
// that the file stays valid text.
struct cut_name {
  std::string text;
  explicit cut_name(const char *name) : text(name ? name : "", name ? size_t(rw_name_cut_length(name)) : 0) {}
  const char *c_str() const { return text.c_str(); }
};

// The names a NET file is written with: the stored name where the reader
// reads it back as this entry's (a name token that no earlier entry
// holds), else the default name ("n" or "a" and the index from 1, with "_"
// appended while a written or stored name holds it), with a warning per set.
std::vector<std::string> written_names(vntenv *env, const nameset *s, int32_t count, char prefix, const char *what) {
  std::vector<std::string> out(static_cast<size_t>(count));
  std::vector<char> kept(static_cast<size_t>(count), 0);
  std::unordered_set<std::string> used;
  for (int32_t i = 0; i < count; ++i) {
    out[size_t(i)] = cut_name(util_names_get(s, i)).text;
    kept[size_t(i)] = rw_net_name_readable(out[size_t(i)].c_str()) && used.insert(out[size_t(i)]).second;
  }
  int32_t replaced = 0;
  std::string first, first_as;
  for (int32_t i = 0; i < count; ++i) {
    if (kept[size_t(i)]) continue;
    std::string d = prefix + std::to_string(i + 1);
    while (used.count(d) || util_names_find(s, d.c_str()) >= 0) d += '_';
    used.insert(d);
    if (!replaced++) {
      first = out[size_t(i)];
      first_as = d;
    }
    out[size_t(i)] = d;
  }
  if (replaced)
    msg_print(env->warnch,
              "%d %s names that a NET file cannot read back written as default names ('%.255s' as '%s').\n",
              int(replaced), what, first.c_str(), first_as.c_str());
  return out;
}

int write_net_body(vntenv *env, vntnet *net, textstream *ts) {
  const std::vector<std::string> nodename = written_names(env, net->nodenames, net->nnodes, 'n', "node");
  const std::vector<std::string> arcname = written_names(env, net->arcnames, net->narcs, 'a', "arc");
  const char *pn = net_prob_name(net);
  io_printf(ts, "%s NETWORK", net->objsen == -1 ? "MAXIMIZE" : "MINIMIZE");
  if (pn && *pn) {
    const cut_name cn(pn);
    if (rw_net_name_readable(cn.c_str()))
      io_printf(ts, " %s", cn.c_str());
    else
      msg_print(env->warnch, "Problem name '%s' that a NET file cannot read back not written.\n", cn.c_str());
  }
  io_write_text("\nSUPPLY\n", ts);
  for (int32_t i = 0; i < net->nnodes; ++i)
    if (net->nodes[i].supply != 0.0)
      io_printf(ts, "%s : %s\n", nodename[size_t(i)].c_str(), net_number(net->nodes[i].supply).c_str());
  io_write_text("ARCS\n", ts);
  for (int32_t j = 0; j < net->narcs; ++j)
    io_printf(ts, "%s : %s -> %s\n", arcname[size_t(j)].c_str(), nodename[size_t(net->arcs[j].tail)].c_str(),
              nodename[size_t(net->arcs[j].head)].c_str());
  io_write_text("OBJECTIVE\n", ts);
  for (int32_t j = 0; j < net->narcs; ++j) {
    double c = net->arcs[j].cost * net->objsen;
    if (std::fabs(c) > NET_EPS) io_printf(ts, "%s : %s\n", arcname[size_t(j)].c_str(), net_number(c).c_str());
  }
  io_write_text("BOUNDS\n", ts);
  for (int32_t j = 0; j < net->narcs; ++j) {
    const netarc &a = net->arcs[j];
    const char *an = arcname[size_t(j)].c_str();
    if (a.lb <= -NET_INF && a.ub >= NET_INF) {
      io_printf(ts, " %s free\n", an);
    } else if (std::fabs(a.lb - a.ub) <= NET_EPS) {
      io_printf(ts, " %s = %s\n", an, net_number(a.lb).c_str());
    } else if (net->narcs == 1 || a.ub < NET_INF || std::fabs(a.lb) > NET_EPS) {
      io_printf(ts, " %s <= %s", a.lb <= -NET_INF ? "-inf" : net_number(a.lb).c_str(), an);
      if (a.ub < NET_INF) io_printf(ts, " <= %s", net_number(a.ub).c_str());
      io_write_text("\n", ts);
    }
  }
  io_write_text("ENDNETWORK\n", ts);
  return io_error(ts);
}

// Numbers of DIMACS files keep every digit, so that a written file reads
// back to the same data.
int write_dimacs_body(vntnet *net, textstream *ts) {
  const char *pn = net_prob_name(net);
  if (pn && *pn)
    io_printf(ts, "c\nc network problem %s\nc\n", cut_name(pn).c_str());
  else
    io_write_text("c\nc network problem\nc\n", ts);
  io_printf(ts, "p min %lld %lld\n", (long long)net_num_nodes(nullptr, net), (long long)net->narcs);
  if (net->objsen == -1) io_write_text("s max\n", ts);
  for (int32_t i = 0; i < net->nnodes; ++i)
    if (net->nodes[i].supply != 0.0)
      io_printf(ts, "n %lld %.17g\n", (long long)net_node_number(net, i) + 1, net->nodes[i].supply);
  for (int32_t j = 0; j < net->narcs; ++j) {
    const netarc &a = net->arcs[j];
    io_printf(ts, "a %lld %lld %.17g %.17g %.17g\n", (long long)net_node_number(net, a.tail) + 1,
              (long long)net_node_number(net, a.head) + 1, a.lb, a.ub, a.cost * net->objsen);
  }
  return io_error(ts);
}

// Default names for the length of a write: created when the network has
// none, removed again at the end.
struct default_names {
  vntnet *net;
  bool made = false;
  int make(vntenv *env) {
    if (net_has_names(net)) return 0;
    made = true;
    return net_make_default_names(env, net);
  }
  ~default_names() {
    if (made) net_clear_names(net);
  }
};

int write_text(vntenv *env, vntnet *net, const char *filename, char kind) {
  textstream *ts = nullptr;
  const char *enc = param_get_strval(env, VNT_PARAM_FILEENCODING);
  int st = io_open(env, filename, nullptr, "w", nullptr, enc, 1, 1, &ts);
  if (st == VNTERR_FAIL_OPEN_WRITE || (!st && !ts)) {
    io_print_file_error(env, VNTERR_FAIL_OPEN_WRITE, filename);
    return -VNTERR_FAIL_OPEN_WRITE;
  }
  if (st) return st;
  io_printf(ts, "%sENCODING=%s\n", kind == 'n' ? "\\" : "c ", io_encoding(ts));
  default_names names{net};
  if (kind == 'n') st = names.make(env);
  if (!st) st = kind == 'n' ? write_net_body(env, net, ts) : write_dimacs_body(net, ts);
  return io_close(env, env->warnch, &ts, st);
}

int write_lp_form(vntenv *env, vntnet *net, const char *filename, const char *type) {
  char *fname = nullptr;
  if (int st = util_latin1_to_utf8(filename, &fname)) return st;
  int st = 0;
  vntlp *lp = prob_create_named(env, &st, net_prob_name(net) ? net_prob_name(net) : fname);
  mem_free(&fname);
  if (!lp) return st ? st : VNTERR_NO_MEMORY;
  st = net_copy_to_lp(env, net, lp);
  if (!st) st = -VNTwriteprob(env, lp, filename, type);
  prob_free(env, &lp);
  return st;
}

int write_network(vntenv *env, vntnet *net, const char *filename, const char *type) {
  if (!filename || !*filename) return VNTERR_NO_FILENAME;
  char kind = net_write_kind(filename, type);
  if (!kind) return VNTERR_BAD_FILETYPE;
  if (kind == 'l') return write_lp_form(env, net, filename, type);
  // Names are written for every node; the DIMACS form numbers them.
  if (kind == 'n')
    if (int st = net_expand_tail(env, net)) return st;
  return write_text(env, net, filename, kind);
}

int write_basis(vntenv *env, vntnet *net, const char *filename) {
  if (int st = net_expand_tail(env, net)) return st;
  default_names names{net};
  if (int st = names.make(env)) return st;
  if (net->status == NET_BASIS) net_check_basis(net, env_clock(env));
  if (net->status == NET_NO_BASIS) return VNTERR_NO_BASIS;
  if (!filename || !*filename) return VNTERR_NO_FILENAME;
  textstream *ts = nullptr;
  const char *enc = param_get_strval(env, VNT_PARAM_FILEENCODING);
  int st = io_open(env, filename, nullptr, "w", nullptr, enc, 1, 1, &ts);
  if (st == VNTERR_FAIL_OPEN_WRITE || (!st && !ts)) {
    io_print_file_error(env, VNTERR_FAIL_OPEN_WRITE, filename);
    return -VNTERR_FAIL_OPEN_WRITE;
  }
  if (st) return st;
  io_printf(ts, "* ENCODING=%s\n", io_encoding(ts));
  const char *pn = net_prob_name(net);
  io_printf(ts, "NAME          %s  Iterations %lld  Rows %lld  Cols %lld\n", pn && *pn ? pn : "netbasis",
            (long long)net->itcnt, (long long)net->nnodes, (long long)net->narcs);
  // Nonbasic node slacks, each paired with the next basic arc.
  int32_t j = 0;
  for (int32_t v = 0; v < net->nnodes; ++v) {
    if (v == net->root || net->nodes[v].slackstat == NET_ARC_BASIC) continue;
    while (j < net->narcs && net->arcs[j].stat != NET_ARC_BASIC) ++j;
    if (j >= net->narcs) break;
    io_printf(ts, " XL %-8s  %-8s\n", util_names_get(net->arcnames, j), util_names_get(net->nodenames, v));
    ++j;
  }
  for (int32_t a = 0; a < net->narcs; ++a)
    if (net->arcs[a].stat == NET_AT_UPPER) io_printf(ts, " UL %-8s\n", util_names_get(net->arcnames, a));
  io_write_text("ENDATA\n", ts);
  return io_close(env, env->warnch, &ts, 0);
}

int read_basis(vntenv *env, vntnet *net, const char *filename) {
  if (int st = net_expand_tail(env, net)) return st;
  default_names names{net};
  if (int st = names.make(env)) return st;
  // One spare entry each, so that a network without arcs still passes
  // arrays to the install.
  std::vector<int> arcstat(size_t(net->narcs) + 1), nodestat(size_t(net->nnodes) + 1);
  std::vector<const char *> cn(size_t(net->narcs)), rn(size_t(net->nnodes));
  for (int32_t j = 0; j < net->narcs; ++j) cn[size_t(j)] = util_names_get(net->arcnames, j);
  for (int32_t i = 0; i < net->nnodes; ++i) rn[size_t(i)] = util_names_get(net->nodenames, i);
  int st = rw_read_basis_file(env, filename, net->narcs, net->nnodes, cn.data(), rn.data(), arcstat.data(),
                              nodestat.data());
  if (st) return st;
  return net_copy_base(env, net, arcstat.data(), nodestat.data());
}

}  // namespace

extern "C" int VNTNETwriteprob(VNTCENVptr cenv, VNTCNETptr cnet, const char *filename_str, const char *filetype_str) {
  vntenv *env = const_cast<vntenv *>(cenv);
  vntnet *net = const_cast<vntnet *>(cnet);
  api_frame f(env);
  if (int st = net_check_handles(env, net)) return f.ret(st);
  return f.run([&] { return write_network(env, net, filename_str, filetype_str); });
}

extern "C" int VNTNETbasewrite(VNTCENVptr cenv, VNTNETptr net, const char *filename_str) {
  vntenv *env = const_cast<vntenv *>(cenv);
  api_frame f(env);
  if (int st = net_check_handles(env, net)) return f.ret(st);
  return f.run([&] { return write_basis(env, net, filename_str); });
}

extern "C" int VNTNETreadcopybase(VNTENVptr env, VNTNETptr net, const char *filename_str) {
  api_frame f(env);
  if (int st = net_check_handles(env, net)) return f.ret(st);
  if (!filename_str) return f.ret(VNTERR_NO_FILENAME);
  return f.run([&] { return read_basis(env, net, filename_str); });
}
