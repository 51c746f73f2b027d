// Network files, reading: VNTNETreadcopyprob recognises the format by the
// first significant character and fills the network through the network
// API, from the NET keyword format (named nodes and arcs) or the DIMACS
// minimum-cost-flow format (numbered nodes).
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/io_textenc.h"
#include "base/io_textstream.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_nameset.h"
#include "files/rw_net.h"
#include "files/rw_toolkit.h"
#include "network/net.h"
#include "network/net_record.h"

namespace {

// Fills a network from text that is pulled in one line at a time through netlines. read_network
// looks at the first significant character and hands the same line source to one of two readers.
// The NET side runs a lexer with one token of lookahead under a section parser that adds nodes and
// arcs as their names turn up. The DIMACS side checks and gathers the whole file first and touches
// the network only afterwards. Both store costs for minimising, with the sense kept apart, and a
// failed parse leaves the network empty.
constexpr double NET_INF = 1e20;

// The lines of a network file, read whole into a growing buffer; `p` walks
// the current line.
struct netlines {
  textstream *ts = nullptr;
  char *buf = nullptr;
  int64_t cap = 0;
  int64_t len = 0;
  int64_t line = 0;  // number of the current line, from 1
  const char *p = "";
  bool eof = false;
  ~netlines() { mem_free(&buf); }
  // Reads the next line; false at the end of the file (or on a stream
  // error, left in *st).
  bool next(int *st) {
    // Once the end or an error has been met, later calls return false without reading the stream
    // again.
    if (eof) return false;
    // The buffer may move as it grows, so pointers into the previous line are dead after this
    // call; callers have to start again from p.
    if (int s = io_read_long_line(ts, &buf, &cap, &len)) {
      *st = s;
      eof = true;
      return false;
    }
    if (len == 0) {
      eof = true;
      p = "";
      return false;
    }
    ++line;
    p = buf;
    return true;
  }
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
void skip_blanks(const char *&p) {
  while (*p && is_blank(*p)) ++p;
}

// ---- the NET lexer ------------------------------------------------------------------

enum tok_kind {
  T_END,
  // Covers a character that fits no token as well as a stream or exponent error; netreader::bad
  // tells them apart by the lexer's st.
  T_BAD,
  T_NAME,
  T_NUMBER,
  T_COLON,
  T_ARROW,
  T_LE,
  T_GE,
  T_EQ,
  T_MAX,
  T_MIN,
  T_NETWORK,
  T_SUPPLY,
  T_DEMAND,
  T_ARCS,
  T_OBJECTIVE,
  T_BOUNDS,
  T_FREE,
  T_ENDNETWORK,
};

// The words must be in capitals here, because same_word folds only the word from the file. They
// match in either case, so an arc called "free" cannot be named in a NET file.
constexpr struct {
  const char *word;
  tok_kind kind;
} k_keywords[] = {
    {"MAX", T_MAX},       {"MAXIMIZE", T_MAX},    {"MIN", T_MIN},
    {"MINIMIZE", T_MIN},  {"NETWORK", T_NETWORK}, {"SUPPLY", T_SUPPLY},
    {"DEMAND", T_DEMAND}, {"ARCS", T_ARCS},       {"OBJECTIVE", T_OBJECTIVE},
    {"BOUNDS", T_BOUNDS}, {"FREE", T_FREE},       {"ENDNETWORK", T_ENDNETWORK},
};

bool same_word(const std::string &w, const char *kw) {
  if (w.size() != std::strlen(kw)) return false;
  for (size_t i = 0; i < w.size(); ++i) {
    char c = w[i];
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c != kw[i]) return false;
  }
  return true;
}

bool is_infinity_word(const std::string &w) { return same_word(w, "INF") || same_word(w, "INFINITY"); }

bool name_start(unsigned char c) {
  // Bytes from 128 up pass, which lets UTF-8 names through. The terminator is turned away before
  // strchr, which would otherwise find it at the end of its list.
  if (c >= 128) return true;
  if (c <= ' ' || c == 127) return false;
  return !(c >= '0' && c <= '9') && !std::strchr(".*[]^+-:<=>", c);
}
bool name_char(unsigned char c) {
  // Unlike at the start, digits and points are allowed here. A minus ends the name, so a->b can be
  // read without blanks.
  if (c >= 128) return true;
  if (c <= ' ' || c == 127) return false;
  return !std::strchr("*+-:<=>[]^", c);
}

}  // namespace

bool rw_net_name_readable(const char *name) {
  // Follows the rules of netlexer::lex and has to change with them. A backslash matters only in
  // front, where it starts a comment; further on it is part of the name.
  if (!name || !name_start(static_cast<unsigned char>(*name)) || *name == '\\') return false;
  const char *q = name;
  while (name_char(static_cast<unsigned char>(*q))) ++q;
  if (*q) return false;
  const std::string w(name);
  if (is_infinity_word(w)) return false;
  for (const auto &k : k_keywords)
    if (same_word(w, k.word)) return false;
  return true;
}

namespace {

struct token {
  tok_kind kind = T_END;
  std::string text;
  double value = 0.0;
};

struct netlexer {
  vntenv *env;
  netlines *in;
  int st = 0;  // stream or exponent error
  token peeked;
  bool has_peek = false;

  // The text of a number at p (sign excluded): digits, point, digits, and
  // an exponent. 0 when nothing of a number is there.
  size_t number_length(const char *p) const {
    size_t i = 0;
    size_t digits = 0;
    while (p[i] >= '0' && p[i] <= '9') ++i, ++digits;
    if (p[i] == '.') {
      ++i;
      while (p[i] >= '0' && p[i] <= '9') ++i, ++digits;
    }
    // "5." and ".5" are numbers, but a lone point is not.
    if (!digits) return 0;
    // The exponent letter is taken only with a digit behind it: "3e" is the number 3 followed by
    // the name e. p[i] is tested too because strchr also finds the terminator.
    if (std::strchr("eEdD", p[i]) && p[i]) {
      size_t j = i + 1;
      if (p[j] == '+' || p[j] == '-') ++j;
      if (p[j] >= '0' && p[j] <= '9') {
        while (p[j] >= '0' && p[j] <= '9') ++j;
        i = j;
      }
    }
    return i;
  }

  // Converts the number text (with its sign); 1435 for an exponent above 37.
  int convert(const std::string &text, double *out) {
    std::string t = text;
    size_t e = t.find_first_of("eEdD");
    if (e != std::string::npos) {
      // strtod does not know D as an exponent letter, so any of the four letters becomes e.
      t[e] = 'e';
      const char *q = t.c_str() + e + 1;
      bool neg = *q == '-';
      if (*q == '+' || *q == '-') ++q;
      while (*q == '0' && q[1]) ++q;
      bool big = std::strlen(q) > 2 || std::atoi(q) > 37;
      if (big && !neg) {
        rw_print_error(env, VNTERR_BAD_EXPO_RANGE, (long long)in->line, text.c_str());
        return -VNTERR_BAD_EXPO_RANGE;
      }
      // A negative exponent beyond 37 gives 0 whatever the mantissa, while a positive one is an
      // error: 1e-38 reads as 0 and 1e38 is refused.
      if (big && neg && (std::strlen(q) > 2 || std::atoi(q) >= 38)) {
        *out = 0.0;
        return 0;
      }
    }
    *out = std::strtod(t.c_str(), nullptr);
    if (!std::isfinite(*out)) {
      // A mantissa of hundreds of digits overflows like a large exponent.
      rw_print_error(env, VNTERR_BAD_EXPO_RANGE, (long long)in->line, text.c_str());
      return -VNTERR_BAD_EXPO_RANGE;
    }
    return 0;
  }

  // Leaves p just behind the token. Blanks, comments and line ends are passed over in the loop, so
  // a statement may run over several lines but a token may not.
  token lex() {
    token t;
    const char *&p = in->p;
    for (;;) {
      skip_blanks(p);
      if (*p == '\\') p += std::strlen(p);
      if (*p) break;
      if (!in->next(&st)) {
        t.kind = st ? T_BAD : T_END;
        return t;
      }
    }
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == ':') {
      ++p;
      t.kind = T_COLON;
      return t;
    }
    if (c == '<' || c == '>') {
      ++p;
      if (*p == '=') ++p;
      t.kind = c == '<' ? T_LE : T_GE;
      return t;
    }
    if (c == '=') {
      ++p;
      t.kind = T_EQ;
      return t;
    }
    // Has to come before the number branch, which also accepts a leading minus.
    if (c == '-' && p[1] == '>') {
      p += 2;
      t.kind = T_ARROW;
      return t;
    }
    if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) {
      const char *q = p;
      if (c == '+' || c == '-') ++q;
      if (size_t n = number_length(q)) {
        t.text.assign(p, size_t(q - p) + n);
        p = q + n;
        int s = convert(t.text, &t.value);
        if (s) {
          st = s;
          t.kind = T_BAD;
          return t;
        }
        t.kind = T_NUMBER;
        return t;
      }
      if (c == '+' || c == '-') {
        // A sign before INF or INFINITY.
        size_t n = 0;
        while (name_char(static_cast<unsigned char>(q[n]))) ++n;
        std::string w(q, n);
        if (n && is_infinity_word(w)) {
          p = q + n;
          t.kind = T_NUMBER;
          t.value = c == '-' ? -NET_INF : NET_INF;
          return t;
        }
      }
      ++p;
      t.kind = T_BAD;
      return t;
    }
    if (!name_start(c)) {
      ++p;
      t.kind = T_BAD;
      return t;
    }
    const char *q = p;
    while (name_char(static_cast<unsigned char>(*q))) ++q;
    t.text.assign(p, size_t(q - p));
    p = q;
    if (*p == '^') ++p;  // a caret ends a name
    if (is_infinity_word(t.text)) {
      // INF and INFINITY read as the number 1e20, so neither can name a node or an arc.
      t.kind = T_NUMBER;
      t.value = NET_INF;
      return t;
    }
    t.kind = T_NAME;
    for (const auto &k : k_keywords)
      if (same_word(t.text, k.word)) t.kind = k.kind;
    return t;
  }
  // Looking ahead may already load a later line, so a message that uses the line number can point
  // slightly past the statement it is about.
  token &peek() {
    if (!has_peek) {
      peeked = lex();
      has_peek = true;
    }
    return peeked;
  }
  token take() {
    token t = peek();
    has_peek = false;
    return t;
  }
};

// ---- the NET reader -----------------------------------------------------------------

struct netreader {
  vntenv *env;
  vntnet *net;
  netlexer lx;

  int bad() {
    // An error the lexer holds goes first and is returned as it is, without a second message for
    // the same spot.
    if (lx.st) return lx.st;
    return rw_print_error(env, VNTERR_BAD_CHAR, (long long)lx.in->line);
  }
  void warn(const char *fmt, const std::string &name) {
    msg_print(env->warnch, fmt, name.c_str(), (long long)lx.in->line);
  }
  // The node of that name, appended (supply 0) when absent.
  int node(const std::string &name, int *index) {
    int32_t i = util_names_find(net->nodenames, name.c_str());
    if (i >= 0 && i < net->nnodes) {
      *index = i;
      return 0;
    }
    // New nodes go to the end, so they are numbered in the order in which their names first
    // appear.
    const char *nm = name.c_str();
    if (int st = net_add_nodes(env, net, 1, nullptr, &nm)) return st;
    *index = net->nnodes - 1;
    return 0;
  }
  int arc_index(const std::string &name) {
    if (net->narcs == 0) return -1;
    int32_t i = util_names_find(net->arcnames, name.c_str());
    return i >= 0 && i < net->narcs ? i : -1;
  }
  // name ':' number
  int named_number(std::string *name, double *value) {
    token n = lx.take();
    if (n.kind != T_NAME) return bad();
    token c = lx.take();
    if (c.kind != T_COLON) return bad();
    token v = lx.take();
    if (v.kind != T_NUMBER) return bad();
    *name = n.text;
    *value = v.value;
    return 0;
  }

  int supply_section(bool demand) {
    // Stops at the first token that is not a name and leaves it peeked, so that run finds the next
    // section's keyword. The arc and objective sections end the same way.
    while (lx.peek().kind == T_NAME) {
      std::string name;
      double v = 0;
      if (int st = named_number(&name, &v)) return st;
      int i = 0;
      if (int st = node(name, &i)) return st;
      // A later value replaces an earlier one, also between SUPPLY and DEMAND: supply 4 and then
      // demand 5 for one node leave -5, not -1.
      if (net->nodes[i].supply != 0.0) warn("Supply value for node %.255s overridden near line %lld.\n", name);
      net->nodes[i].supply = demand ? -v : v;
    }
    return 0;
  }

  int arcs_section() {
    while (lx.peek().kind == T_NAME) {
      token a = lx.take();
      if (lx.take().kind != T_COLON) return bad();
      token t = lx.take();
      if (t.kind != T_NAME) return bad();
      if (lx.take().kind != T_ARROW) return bad();
      token h = lx.take();
      if (h.kind != T_NAME) return bad();
      int tail = 0, head = 0;
      if (int st = node(t.text, &tail)) return st;
      if (int st = node(h.text, &head)) return st;
      int k = arc_index(a.text);
      if (k >= 0) {
        warn("Nodes for arc %.255s overridden near line %lld.\n", a.text);
        // An arc named again gets new ends only; its cost and bounds stay.
        net->arcs[k].tail = tail;
        net->arcs[k].head = head;
      } else {
        const char *nm = a.text.c_str();
        if (int st = net_add_arcs(env, net, 1, &tail, &head, nullptr, nullptr, nullptr, &nm)) return st;
      }
    }
    return 0;
  }

  int objective_section() {
    while (lx.peek().kind == T_NAME) {
      std::string name;
      double v = 0;
      if (int st = named_number(&name, &v)) return st;
      int k = arc_index(name);
      // Arcs are not created here, so ARCS has to come before OBJECTIVE and BOUNDS. The statement
      // is already consumed, and reading goes on behind it.
      if (k < 0) {
        warn("Ignoring objective for unknown arc %.255s near line %lld.\n", name);
        continue;
      }
      if (net->arcs[k].cost != 0.0) warn("Objective value for arc %.255s overridden near line %lld.\n", name);
      // objsen is -1 for MAX, so a cost of 3 is stored as -3. run sets it before the first section
      // is read.
      net->arcs[k].cost = v * net->objsen;
    }
    return 0;
  }

  int bounds_section() {
    for (;;) {
      // A statement sets both bounds, starting from 0 and 1e20: 2 <= a <= 5 gives 2 to 5, 2 <= a
      // gives 2 and up, and a <= 5 gives 0 to 5 even after an earlier line with a lower bound.
      double pending = 0.0;
      tok_kind k = lx.peek().kind;
      if (k == T_NUMBER) {
        pending = lx.take().value;
        if (lx.take().kind != T_LE) return bad();
        if (lx.peek().kind != T_NAME) return bad();
      } else if (k != T_NAME) {
        return 0;
      }
      token a = lx.take();
      double lb = pending, ub = NET_INF;
      tok_kind op = lx.peek().kind;
      if (op == T_LE || op == T_EQ || op == T_GE) {
        lx.take();
        token v = lx.take();
        if (v.kind != T_NUMBER) return bad();
        if (op == T_LE)
          ub = v.value;
        else if (op == T_EQ)
          lb = ub = v.value;
        else
          lb = v.value;
      } else if (op == T_FREE) {
        lx.take();
        // FREE also discards a number written in front of the arc; the upper bound stays at 1e20.
        lb = -NET_INF;
      }
      int i = arc_index(a.text);
      if (i < 0) {
        warn("Ignoring bounds for unknown arc %.255s near line %lld.\n", a.text);
        continue;
      }
      netarc &arc = net->arcs[i];
      // Warns only when a bound that has left its default changes, so repeating the same values is
      // silent.
      if ((arc.lb != 0.0 && arc.lb != lb) || (arc.ub != NET_INF && arc.ub != ub))
        warn("Bounds for arc %.255s overridden near line %lld.\n", a.text);
      arc.lb = lb;
      arc.ub = ub;
    }
  }

  int run() {
    token t = lx.take();
    if (t.kind != T_MAX && t.kind != T_MIN) return bad();
    net->objsen = t.kind == T_MAX ? -1 : 1;
    if (lx.take().kind != T_NETWORK) return bad();
    if (lx.peek().kind == T_NAME)
      if (int st = net_set_prob_name(env, net, lx.take().text.c_str())) return st;
    // Sections may come in any order and more than once. Only ENDNETWORK ends the loop with
    // success; the end of the file falls to the default case as an error.
    for (;;) {
      token s = lx.take();
      int st = 0;
      switch (s.kind) {
        case T_SUPPLY: st = supply_section(false); break;
        case T_DEMAND: st = supply_section(true); break;
        case T_ARCS: st = arcs_section(); break;
        case T_OBJECTIVE: st = objective_section(); break;
        case T_BOUNDS: st = bounds_section(); break;
        case T_ENDNETWORK: return 0;
        default: return bad();
      }
      if (st) return st;
      // A section also ends when the token it peeks at is T_BAD, and returns 0 then. This picks up
      // the error the lexer has kept.
      if (lx.st) return lx.st;
    }
  }
};

// The NET read: the arrays start with the read limits' room and grow
// geometrically (the spare-room parameters are off while it runs and are
// given back at the end in every case, their room added where positive).
int read_net(vntenv *env, vntnet *net, netlines *in) {
  // No return may come between here and the restoring calls below, or the environment would keep
  // the -1 settings.
  const int64_t spare_nodes = param_get_intval(env, PRM_ROW_GROWTH), spare_arcs = param_get_intval(env, PRM_COL_GROWTH);
  param_set_intval(env, PRM_ROW_GROWTH, -1);
  param_set_intval(env, PRM_COL_GROWTH, -1);
  const int64_t nodes = param_get_intval(env, VNT_PARAM_ROWREADLIM), arcs = param_get_intval(env, VNT_PARAM_COLREADLIM);
  int st = net_reserve(env, net, nodes, arcs);
  if (!st && net->nodenames) st = util_names_compact(net->nodenames, arcs, 8 * arcs);
  if (!st && net->arcnames) st = util_names_compact(net->arcnames, nodes, 8 * nodes);
  for (nameset *names : {net->nodenames, net->arcnames})
    if (names) names->growth = 0;
  if (!st) {
    netreader r{env, net, netlexer{env, in, 0, token{}, false}};
    st = r.run();
  }
  param_set_intval(env, PRM_ROW_GROWTH, spare_nodes);
  param_set_intval(env, PRM_COL_GROWTH, spare_arcs);
  if (!st)
    st = net_reserve(env, net, int64_t(net->nnodes) + std::max<int64_t>(spare_nodes, 0),
                     int64_t(net->narcs) + std::max<int64_t>(spare_arcs, 0));
  return st;
}

// ---- the DIMACS reader -----------------------------------------------------------

// Parses count integers then the rest as reals from text; false when a
// field is missing or not a number.
bool parse_fields(const char *p, int nint, long long *ints, int nreal, double *reals) {
  for (int i = 0; i < nint; ++i) {
    char *end = nullptr;
    errno = 0;
    long long v = std::strtoll(p, &end, 10);
    if (end == p) return false;
    // An integer too large for the type is held at its limit and still counts as read; the
    // callers' range checks are what refuse it.
    if (errno == ERANGE) v = v < 0 ? LLONG_MIN : LLONG_MAX;
    ints[i] = v;
    p = end;
  }
  for (int i = 0; i < nreal; ++i) {
    char *end = nullptr;
    double v = std::strtod(p, &end);
    if (end == p || !std::isfinite(v)) return false;
    reals[i] = v;
    p = end;
  }
  return true;
}

// The sense of a word at p: -1 for "ma...", 1 for "mi...", 0 otherwise.
int sense_word(const char *p) {
  skip_blanks(p);
  if (p[0] != 'm') return 0;
  if (p[1] == 'a') return -1;
  if (p[1] == 'i') return 1;
  return 0;
}

int read_dimacs(vntenv *env, vntnet *net, netlines *in) {
  int st = 0;
  auto bad = [&] { return rw_print_error(env, VNTERR_BAD_CHAR, (long long)in->line); };
  // Problem line.
  for (;;) {
    // read_network has already loaded a line, so the current one is examined before next is
    // called.
    const char *p = in->p;
    skip_blanks(p);
    if (*p == 'p') {
      in->p = p + 1;
      break;
    }
    if (*p && *p != 'c') return bad();
    if (!in->next(&st)) return st ? st : VNTERR_NET_FILE_SHORT;
  }
  int sense = sense_word(in->p);
  if (!sense) return VNTERR_NOT_MIN_COST_FLOW;
  // Steps over the sense word to the counts: "p min 4 5" declares 4 nodes and 5 arcs.
  const char *p = in->p;
  skip_blanks(p);
  while (*p && !is_blank(*p)) ++p;
  long long counts[2] = {0, 0};
  if (!parse_fields(p, 2, counts, 0, nullptr) || counts[0] <= 0 || counts[1] <= 0) return VNTERR_NET_DATA;
  if (counts[0] > INT32_MAX || counts[1] > INT32_MAX) return VNTERR_OVERFLOW;
  const int nnodes = int(counts[0]), narcs = int(counts[1]);
  // The supplies and arcs are gathered as they arrive and the network is
  // built once the file has given every arc it declares: a file whose counts
  // promise more than it holds is refused without its declared sizes ever
  // being allocated.
  std::vector<std::pair<int, double>> supplies;
  struct dimacsarc {
    int tail, head;
    double lb, ub, cost;
  };
  std::vector<dimacsarc> arcs;
  // Lines up to the first arc.
  bool sense_seen = false;
  for (;;) {
    if (!in->next(&st)) return st ? st : VNTERR_NET_FILE_SHORT;
    p = in->p;
    skip_blanks(p);
    if (!*p || *p == 'c') continue;
    // p stays on this arc line, and the loop below parses it before it reads another.
    if (*p == 'a') break;
    if (*p == 'n') {
      long long i = 0;
      double v = 0;
      if (!parse_fields(p + 1, 1, &i, 1, &v) || i < 1 || i > nnodes) return VNTERR_NET_DATA;
      supplies.emplace_back(int(i - 1), v);
    } else if (*p == 's') {
      if (sense_seen) msg_print(env->warnch, "Multiple definitions of objective sense\n");
      sense_seen = true;
      // Overrides the sense of the problem line, and the last such line wins. It has to come
      // before the first arc, because costs are multiplied by the sense as the arcs are read.
      sense = sense_word(p + 1);
      if (!sense) return VNTERR_NOT_MIN_COST_FLOW;
    } else {
      return bad();
    }
  }
  for (;;) {
    long long ends[2] = {0, 0};
    double v[3] = {0, 0, 0};
    if (!parse_fields(p + 1, 2, ends, 3, v) || ends[0] < 1 || ends[0] > nnodes || ends[1] < 1 || ends[1] > nnodes)
      return VNTERR_NET_DATA;
    // Under a max sense, "a 1 2 0 -1 3" becomes tail 0, head 1, bounds 0 to 1e20, since a negative
    // capacity means no limit, and cost -3.
    arcs.push_back({int(ends[0] - 1), int(ends[1] - 1), v[0], v[1] < 0 ? NET_INF : v[1], v[2] * sense});
    // Reading stops at the declared count, so text after the last arc is not looked at.
    if (int64_t(arcs.size()) == narcs) break;
    for (;;) {
      if (!in->next(&st)) return st ? st : VNTERR_NET_FILE_SHORT;
      p = in->p;
      skip_blanks(p);
      if (!*p || *p == 'c') continue;
      if (*p == 'a') break;
      return bad();
    }
  }
  // The nodes a supply line or an arc names are held, the others kept as a
  // count: a file may declare far more nodes than it uses. When the named
  // nodes lie far apart (more unnamed nodes below the last named one than
  // named ones), the held nodes are numbered apart, so that memory follows
  // the nodes used.
  // The first node is always held: the network simplex roots its tree
  // there, so a network read this way runs as the one with every node.
  std::vector<int32_t> ids;
  ids.reserve(supplies.size() + 2 * arcs.size() + 1);
  ids.push_back(0);
  for (const auto &[i, v] : supplies) ids.push_back(i);
  for (const dimacsarc &a : arcs) ids.push_back(a.tail), ids.push_back(a.head);
  // Sorted order without repeats is what lower_bound in held_of relies on.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  const int32_t named = int32_t(ids.size());
  const int32_t last = named > 0 ? ids.back() + 1 : 0;
  // With nodes 0, 1 and 999 in use, named is 3 and last is 1000; the 997 gaps outnumber 3, so
  // three nodes are held and 999 becomes position 2. With 0, 1 and 3 there is one gap, so four
  // nodes are held under their own numbers.
  const bool apart = last - named > named;
  const int32_t held = apart ? named : last;
  auto held_of = [&](int32_t i) {
    return apart ? int32_t(std::lower_bound(ids.begin(), ids.end(), i) - ids.begin()) : i;
  };
  st = net_reserve(env, net, held, narcs);
  if (!st && apart) {
    // Maps a held position back to the node number in the file, counted from 0.
    net->nodeid = static_cast<int32_t *>(mem_alloc(size_t(named > 0 ? named : 1) * sizeof(int32_t)));
    if (!net->nodeid) st = VNTERR_NO_MEMORY;
  }
  if (st) {
    if (st == VNTERR_NO_MEMORY)
      msg_print(env->errch, "Not enough memory for the %lld nodes the file uses (of %lld declared).\n", (long long)held,
                (long long)nnodes);
    return st;
  }
  if (apart) std::copy(ids.begin(), ids.end(), net->nodeid);
  for (int i = 0; i < held; ++i) net_init_node(net, &net->nodes[i], 0.0);
  net->nnodes = held;
  // Counts the declared nodes that are not held, gaps included: 10 declared and 4 held leave 6.
  net->ntail = nnodes - held;
  // Assigned in file order, so the last of several supply lines for a node counts.
  for (const auto &[i, v] : supplies) net->nodes[held_of(i)].supply = v;
  for (int k = 0; k < narcs; ++k) {
    const dimacsarc &a = arcs[size_t(k)];
    net_init_arc(net, &net->arcs[k], held_of(a.tail), held_of(a.head), a.lb, a.ub, a.cost);
  }
  net->narcs = narcs;
  net->objsen = sense;
  msg_print(env->resch, "Nodes %lld  Arcs %lld\n", (long long)nnodes, (long long)narcs);
  return 0;
}

int read_network(vntenv *env, vntnet *net, const char *filename) {
  textstream *ts = nullptr;
  const char *enc = param_get_strval(env, VNT_PARAM_FILEENCODING);
  int st = io_open(env, filename, nullptr, "rb", nullptr, enc, 1, 1, &ts);
  if (st) return st;
  // Emptied only once the file is open; when the open fails, this function returns with the
  // network as it was.
  net_clear(net);
  if ((st = net_set_prob_name(env, net, nullptr))) return io_close(env, env->warnch, &ts, st);
  netlines in;
  in.ts = ts;
  // The first significant character decides the format.
  for (;;) {
    skip_blanks(in.p);
    // The character is looked at but not consumed, so the chosen reader starts from it on the line
    // already loaded.
    if (*in.p) break;
    if (!in.next(&st)) break;
  }
  if (!st) {
    unsigned char c = static_cast<unsigned char>(*in.p);
    if (c == 0) {
      st = VNTERR_NET_FILE_SHORT;
    } else if (c == 'p' || c == 'c') {
      st = read_dimacs(env, net, &in);
    } else if (c == 'M' || c == 'm' || c == '\\') {
      st = read_net(env, net, &in);
    } else {
      // Neither format: refused rather than read as an empty network.
      st = rw_print_error(env, VNTERR_BAD_CHAR, (long long)in.line);
    }
  }
  st = io_close(env, env->warnch, &ts, st);
  if (st) {
    net_clear(net);
    return st;
  }
  // When the reader has set no name, as with DIMACS files, the last part of the path is used,
  // extension included.
  if (!net_prob_name(net)) {
    const char *base = std::strrchr(filename, '/');
    char *name = nullptr;
    if ((st = util_latin1_to_utf8(base ? base + 1 : filename, &name))) return st;
    st = net_set_prob_name(env, net, name);
    // The converted text belongs to this function and is released whether or not the name could be
    // set.
    mem_free(&name);
  }
  return st;
}

}  // namespace

int rw_net_read(vntenv *env, vntnet *net, const char *filename) {
  if (!net_is_valid(net)) return VNTERR_NO_PROBLEM;
  if (!filename) return VNTERR_NO_FILENAME;
  return read_network(env, net, filename);
}

extern "C" int VNTNETreadcopyprob(VNTENVptr env, VNTNETptr net, const char *filename_str) {
  api_frame f(env);
  if (int st = f.check_env()) return f.ret(st);
  // Tested before the run as well as in rw_net_read, because the failure path below clears the
  // network and needs a valid one.
  if (!net_is_valid(net)) return f.ret(VNTERR_NO_PROBLEM);
  return f.run([&] {
    int st = rw_net_read(env, net, filename_str);
    if (st) net_clear(net);
    return st;
  });
}
