// Node packing: layout, pack, unpack and the branching step.
#include "mip/mip_nodepack.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/util_detclock.h"
#include "mip/mip_data.h"
#include "mip/mip_localcuts.h"
#include "mip/mip_node.h"
#include "mip/mip_nodenorms.h"
#include "mip/mip_sos.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "vanto/vanto.h"

namespace {

// A bound of magnitude 1e20 or more counts as infinite here, both for unscaling and for choosing a
// column's group.
constexpr double kInf = 1e20;
constexpr int kClasses = 14;
constexpr int kSmallFirst = 3;  // first small-range integer class
constexpr int kSmallLast = 11;  // last small-range integer class
constexpr int kWide = 12;       // integers stored explicitly
// The widest small class holds ranges below 1024, so an integer whose range lies from 1024 up to
// 2047 passes this test, matches no class in column_group's loop and still ends as wide.
constexpr double kRangeTest = 2048.0;
constexpr double kLowerLimit = 2.1e9;
constexpr int32_t kWideValueMod = 2100000000;
// The word count of a packed node is kept in the int32 field packedlen, so larger sizes are
// refused.
constexpr int64_t kMaxWords = INT32_MAX;

// On failure *p keeps its old block, so the owner can still use or free it. A count of zero asks
// for one element, which lets a null result mean failure alone.
template <class T> bool realloc_n(T **p, int64_t n) {
  auto *q = static_cast<T *>(mem_realloc(*p, sizeof(T) * size_t(n > 0 ? n : 1)));
  if (!q) return false;
  *p = q;
  return true;
}

double unscaled(const lpdata *d, int32_t j, double v) {
  // An infinite bound passes through undivided; scaling it could bring it below kInf and make it
  // look finite.
  if (!d->colscale || std::fabs(v) >= kInf) return v;
  return v / d->colscale[j];
}

// Group of a column for the order: 0 class 0, 1 other continuous, 2 binary,
// 3..11 small-range integer class, 12 wide integer, -1 no position.
int column_group(const lpdata *d, const char *ct, int32_t j) {
  switch (ct[j]) {
    // A column starting at zero with no finite upper bound has no upper bound to rest at, so one
    // status bit is enough for it. Other continuous columns, and type 'c' whatever its bounds, get
    // two bits.
    case 'C': return (d->lb[j] == 0.0 && d->ub[j] >= kInf) ? 0 : 1;
    case 'c': return 1;
    case 'B': return 2;
    case 'I': {
      const double lo = unscaled(d, j, d->lb[j]), hi = unscaled(d, j, d->ub[j]);
      if (!(lo > -kInf && hi < kInf && hi - lo < kRangeTest && lo < kLowerLimit)) return kWide;
      // Class l stores offsets from the root lower bound in l - 1 bits. Bounds 10 and 15 give r =
      // 5, which is not below 4 (class 3) but is below 8, so the column goes to class 4 with 3-bit
      // offsets.
      const double r = std::trunc(hi) - std::trunc(lo);
      for (int l = kSmallFirst; l <= kSmallLast; ++l)
        if (r < std::ldexp(1.0, l - 1)) return l;
      return kWide;
    }
    default: return -1;
  }
}

// Converting a double outside the int32 range is undefined, so a value has to pass fits_int32
// first; packable makes that check for the entries that reach pack_lists.
int32_t to_int32(double v) { return static_cast<int32_t>(std::trunc(v)); }
// Both comparisons are false for NaN, so it does not fit either.
bool fits_int32(double v) { return std::trunc(v) >= INT32_MIN && std::trunc(v) <= INT32_MAX; }

// Positions of the layout: start of the small-range classes, start of the
// wide class, end of the order.
struct bounds_of {
  // Despite its name, classend[l] is the first position of class l in the order, and classend[13]
  // is one past the last position. An empty class has the same start as the class after it.
  int32_t r1, r2, r3, r12, r13;
  explicit bounds_of(const nodepacklayout *L)
      : r1(L->classend[1]), r2(L->classend[2]), r3(L->classend[3]), r12(L->classend[12]), r13(L->classend[13]) {}
};

bool in_small(const nodepacklayout *L, int32_t col) {
  const int32_t p = L->colpos[col];
  return p >= L->classend[kSmallFirst] && p < L->classend[kWide];
}

// True when the packed words reproduce the entry exactly: an integral value
// that fits 32 bits; for a binary a fixing ('L' 1, 'U' 0, 'B' 0 or 1); for a
// small-range integer an offset within its class's width; and, with values
// narrower than 32 bits, only binaries and small-range integers.
bool packable(const nodepacklayout *L, const char *ctype, int32_t col, char kind, double v) {
  // The column index is checked before colpos is read with it. A position of -1 means the column
  // is not in the order, so its entries cannot be packed.
  if (col < 0 || col >= L->ncols || L->colpos[col] < 0 || !fits_int32(v) || v != std::trunc(v)) return false;
  if (kind != 'L' && kind != 'U' && kind != 'B') return false;
  const char t = ctype[col];
  if (t == 'B')
    return (kind == 'L' && v == 1.0) || (kind == 'U' && v == 0.0) || (kind == 'B' && (v == 0.0 || v == 1.0));
  const int32_t p = L->colpos[col];
  if (t == 'I' && p >= L->classend[kSmallFirst] && p < L->classend[kWide]) {
    // Comparing with the start of the next class steps over empty classes, whose start equals that
    // of their successor.
    int l = kSmallFirst;
    while (l < kSmallLast && p >= L->classend[l + 1]) ++l;
    // With a root lower bound of 10 in class 3, offsets 0 to 3 fit in 2 bits: 10 to 13 are
    // packable, while 9 and 14 are not.
    const double off = v - double(L->rootlb[p - L->classend[kSmallFirst]]);
    return off >= 0 && off < std::ldexp(1.0, l - 1);
  }
  // What is left are wide integers and the remaining column types. Their values have no root
  // offset to shrink them, so they need full 32-bit fields.
  return L->valuewidth == 32;
}

// Writes the explicit part: kinds, columns, values.
uint32_t *pack_explicit(nodepacklayout *L, uint32_t *w, int32_t m, const int32_t *cols, const char *kinds,
                        const double *vals, detclock *clock) {
  // The caller must have run ensure_scratch for 2m values: the first half takes the values, the
  // second the kind codes.
  int32_t *sv = L->scratchvals;
  int32_t *codes = sv + m;  // the scratch holds 2m values
  for (int32_t k = 0; k < m; ++k) {
    sv[k] = to_int32(vals[k]);
    codes[k] = L->kindcode[static_cast<unsigned char>(kinds[k])];
  }
  // The three parts each start on a fresh word, in the order unpack_explicit reads them. For 20
  // entries with 10-bit columns and 4-bit values they take 2, 7 and 3 words.
  mip_pack_bits(m, codes, nullptr, w, 2, clock);
  w += mip_pack_words(m, 2);
  mip_pack_bits(m, cols, nullptr, w, L->indexwidth, clock);
  w += mip_pack_words(m, L->indexwidth);
  // Narrow fields cannot hold a small-range integer's full value, so its offset from the root
  // lower bound goes in instead. Binaries already fit. At width 32 the value is stored as it is,
  // and unpack_explicit tests the same width to know whether to add the bound back.
  if (L->valuewidth < 32) {
    for (int32_t k = 0; k < m; ++k)
      if (in_small(L, cols[k])) sv[k] -= L->rootlb[L->colpos[cols[k]] - L->classend[kSmallFirst]];
  }
  mip_pack_bits(m, sv, nullptr, w, L->valuewidth, clock);
  return w + mip_pack_words(m, L->valuewidth);
}

// Appends m explicit entries read from w to the list (room already made).
const uint32_t *unpack_explicit(nodepacklayout *L, const uint32_t *w, int32_t m, bdchglist *T, detclock *clock) {
  int32_t *sv = L->scratchvals;
  int32_t *codes = sv + m;
  // Columns are unpacked straight into the free tail of the list. T->length moves once kinds and
  // values are filled in too.
  int32_t *cols = T->cols + T->length;
  mip_unpack_bits(m, codes, nullptr, w, 2, clock);
  w += mip_pack_words(m, 2);
  mip_unpack_bits(m, cols, nullptr, w, L->indexwidth, clock);
  w += mip_pack_words(m, L->indexwidth);
  mip_unpack_bits(m, sv, nullptr, w, L->valuewidth, clock);
  w += mip_pack_words(m, L->valuewidth);
  for (int32_t k = 0; k < m; ++k) {
    // The sum is taken in 64 bits so that adding the root lower bound cannot overflow.
    int64_t v = sv[k];
    if (L->valuewidth < 32 && cols[k] >= 0 && cols[k] < L->ncols && in_small(L, cols[k]))
      v += L->rootlb[L->colpos[cols[k]] - L->classend[kSmallFirst]];
    // Two bits can hold a 3, but kinds use codes 0 to 2. The fallback keeps the lookup in codekind
    // within its three letters.
    const int c = codes[k] < 3 ? codes[k] : 0;
    T->kinds[T->length + k] = L->codekind[c];
    T->vals[T->length + k] = double(v);
  }
  T->length += m;
  return w;
}

int ensure_scratch(nodepacklayout *L, int64_t need) {
  // A need below 2^31 is what makes the cast to the int32 scratchcap exact. The scratch grows when
  // it is too small and does not shrink here.
  if (need >= (int64_t{1} << 31)) return VNTERR_NO_MEMORY;
  if (L->scratchcap >= need) return 0;
  if (!realloc_n(&L->scratchvals, need)) return VNTERR_NO_MEMORY;
  L->scratchcap = static_cast<int32_t>(need);
  return 0;
}

int alloc_packed(mipnode *node, const nodepacklayout *L, int64_t F, int64_t m, int64_t keys = 0) {
  // F counts the fixed parts (statuses, bitmap, offsets), m the explicit entries, and the row keys
  // take the tail of the block.
  const int64_t words = F + mip_pack_words(m, 2) + mip_pack_words(m, L->indexwidth) + mip_pack_words(m, L->valuewidth) +
                        keys;
  if (words > kMaxWords) return ERR_SEARCH_NO_MEMORY;
  // The words must start at zero because the bitmap of fixed binaries is built by OR-ing bits into
  // them.
  node->packed = static_cast<int32_t *>(mem_calloc(size_t(words > 0 ? words : 1), sizeof(int32_t)));
  if (!node->packed) return ERR_SEARCH_NO_MEMORY;
  node->packedlen = static_cast<int32_t>(words);
  return 0;
}

// Room in T for n more entries (plus 20 when it has to grow).
int make_room(bdchglist *T, int64_t n) {
  const int64_t need = int64_t{T->length} + n;
  // The strict comparison leaves a spare slot after the n entries, enough for
  // mip_node_apply_branch to append its bound without growing the list.
  if (T->capacity > need) return 0;
  if (need + 20 > INT32_MAX - 3) return VNTERR_NO_MEMORY;
  return mip_bdchg_reserve(T, static_cast<int32_t>(need + 20));
}

void drop_packed(mipnode *node) {
  // The extension is left alone, so the unpacked changes, local cuts and norms outlive the packed
  // words. State 'F' tells mip_node_unpack that there is nothing to read.
  mem_free(&node->packed);
  node->packedlen = 0;
  node->packedcnt = 0;
  node->keyrows = 0;
  node->packmode[0] = node->packmode[1] = 0;
  node->state = 'F';
}

// The key of each row of the LP from `from` on: its sense and its
// coefficients in the user's units (the stored ones times the power-of-two
// scale factors, so exact), taken in column order. A cut row gets the same
// key in every node LP that holds it, at whatever position. Keys of
// different rows may agree; that costs a status, never a wrong answer.
void row_keys(const lpdata *d, int32_t from, uint32_t *keys, detclock *clock) {
  const int32_t m = d->nrows;
  for (int32_t i = from; i < m; ++i) keys[i - from] = 0x811c9dc5u ^ static_cast<unsigned char>(d->sense[i]);
  int64_t seen = 0;
  for (int32_t j = 0; j < d->ncols; ++j) {
    const double cf = qry_colfac(d, j);
    const int64_t b = d->matbeg[j], e = b + d->matcnt[j];
    seen += e - b;
    // Every row's key is folded entry by entry, so the result depends on the order of visits. The
    // outer loop over columns fixes that order, whatever the row's position in the LP.
    for (int64_t k = b; k < e; ++k) {
      const int32_t i = d->matind[k];
      if (i < from || i >= m) continue;
      const double v = d->matval[k] * qry_rowfac(d, i) * cf;
      uint64_t x = 0;
      std::memcpy(&x, &v, sizeof x);
      // Mixing in the column index makes equal coefficients in different columns contribute
      // differently; j + 1 lets column 0 take part as well.
      x ^= (uint64_t(j) + 1) * 0x9e3779b97f4a7c15ull;
      x ^= x >> 29;
      x *= 0xbf58476d1ce4e5b9ull;
      x ^= x >> 32;
      uint32_t &key = keys[i - from];
      key = (key ^ static_cast<uint32_t>(x)) * 0x01000193u;
    }
  }
  detclock_charge(clock, uint64_t(seen) + uint64_t(d->ncols) + 2 * uint64_t(m > from ? m - from : 0) + 1);
}

// The keys of the LP's rows from `from` on, kept in the layout: the
// children of a node are packed, and the next node loaded, against the same
// rows, and each computation walks the whole matrix. The kept keys serve
// while the LP, its row and column counts and its count of matrix edits are
// those they were computed at. Null when they cannot be kept (memory).
const uint32_t *current_row_keys(nodepacklayout *L, const lpdata *d, int32_t from, detclock *clock) {
  const int32_t nr = d->nrows - from;
  // Null also comes back when there are no rows past `from`, so a caller has to look at its row
  // count before reading null as a memory failure.
  if (nr <= 0) return nullptr;
  nodepackkeys &K = L->keys;
  if (K.lp == d && K.edits == d->matrixedits && K.from == from && K.nrows == d->nrows && K.ncols == d->ncols) {
    detclock_charge(clock, 1);
    return K.keys;
  }
  // The cache is marked empty before anything changes. If the growth below fails, a later call
  // cannot mistake the old keys for current ones.
  K.lp = nullptr;
  if (K.cap < nr) {
    if (!realloc_n(&K.keys, nr)) return nullptr;
    K.cap = nr;
  }
  row_keys(d, from, K.keys, clock);
  K.lp = d;
  K.edits = d->matrixedits;
  K.from = from;
  K.nrows = d->nrows;
  K.ncols = d->ncols;
  return K.keys;
}

// Where the rows of a packed basis stand in the LP it is unpacked into.
// `to` gives each keyed packed row its LP row (-1: the LP lacks it), `from`
// each LP row from `first` on the keyed packed row it holds (-1: none).
struct rowmap {
  int32_t first = 0;
  std::vector<int32_t> to, from;
};

// Matches the node's keyed rows with the LP's rows by key; an LP row takes
// the first keyed row of its key not taken yet. False when the rows stand
// where they stood (the packed statuses fit as they are); throws
// std::bad_alloc.
bool map_rows(nodepacklayout *L, const lpdata *d, const mipnode *node, rowmap *map, detclock *clock) {
  // h is the number of leading rows packed without keys; these keep their positions. The keys fill
  // the last kr words of the block, so they are found without decoding what comes before.
  const int32_t kr = node->keyrows, h = node->packedrows - kr;
  const auto *mk = reinterpret_cast<const uint32_t *>(node->packed) + (node->packedlen - kr);
  const int32_t nr = d->nrows - h;
  std::vector<uint32_t> own;
  const uint32_t *rk = current_row_keys(L, d, h, clock);
  // When the shared cache could not grow, the keys are computed into a vector local to this call.
  if (!rk && nr > 0) {
    own.resize(size_t(nr));
    row_keys(d, h, own.data(), clock);
    rk = own.data();
  }
  // The size test must come first, as std::equal reads kr keys from rk. Further LP rows after a
  // matching start need no map, since mip_node_unpack has already made them basic.
  if (nr >= kr && std::equal(mk, mk + kr, rk)) return false;
  std::vector<std::pair<uint32_t, int32_t>> sorted(static_cast<size_t>(kr));
  for (int32_t r = 0; r < kr; ++r) sorted[size_t(r)] = {mk[r], r};
  // Sorting the pairs orders equal keys by packed row, so duplicates are handed out in their
  // packed order.
  std::sort(sorted.begin(), sorted.end());
  std::vector<int32_t> taken(size_t(kr), 0);
  map->first = h;
  map->to.assign(size_t(kr), -1);
  map->from.assign(size_t(nr > 0 ? nr : 0), -1);
  for (int32_t t = 0; t < nr; ++t) {
    // The second member -1 sorts before any row index, so the search lands on the first pair of a
    // key's run. With pairs (5,1), (7,0), (7,2), the first LP row of key 7 takes packed row 0, the
    // next takes 2, and a third finds the run used up and stays at -1.
    const auto g = std::lower_bound(sorted.begin(), sorted.end(), std::pair<uint32_t, int32_t>{rk[size_t(t)], -1});
    if (g == sorted.end() || g->first != rk[size_t(t)]) continue;
    const auto p0 = size_t(g - sorted.begin());
    const size_t p = p0 + size_t(taken[p0]);
    if (p >= sorted.size() || sorted[p].first != rk[size_t(t)]) continue;
    ++taken[p0];
    map->from[size_t(t)] = sorted[p].second;
    map->to[size_t(sorted[p].second)] = h + t;
  }
  int lg = 1;
  while ((int64_t{1} << lg) < int64_t{kr} + 1) ++lg;
  detclock_charge(clock, uint64_t(kr) * uint64_t(lg) * 2 + uint64_t(nr > 0 ? nr : 0) * uint64_t(lg) + 1);
  return true;
}

// Stores lists in the node's extension: a copy of src, or none when src is
// empty.
int keep_unpacked(mipnodeext *e, const bdchglist *src, detclock *clock) {
  // An empty list is stored as no list, which lets mip_node_pack drop an extension that holds
  // nothing.
  if (!src || src->length == 0) {
    mip_bdchg_free(&e->bdchg);
    return 0;
  }
  int st = 0;
  if (!e->bdchg && !(e->bdchg = mip_bdchg_new(&st))) return st;
  return mip_bdchg_copy(e->bdchg, src, clock);
}

int keep_localcuts(mipnodeext *e, const localcutlist *src, detclock *clock) {
  auto *cuts = static_cast<localcutlist *>(e->localcuts);
  if (src && src == cuts) return 0;  // the node's own list stays
  if (mip_localcuts_count(src) == 0) {
    mip_localcuts_free(&cuts);
    e->localcuts = nullptr;
    return 0;
  }
  if (!cuts) {
    if (int st = mip_localcuts_create(src->count, src->part, &cuts)) return st;
    e->localcuts = cuts;
  }
  return mip_localcuts_copy(cuts, src, clock);
}

// The body of pack once the basis question is settled; A holds only entries
// whose values fit the packed words.
int pack_lists(vntlp *lp, nodepacklayout *L, const char *ctype, const sosdata *sos, mipnode *node, const bdchglist *A,
               detclock *clock) {
  // The words follow one order that mip_node_unpack relies on: class 0 statuses, the other column
  // statuses, the bitmap of fixed binaries, row statuses, the offsets of small-range integers, the
  // explicit entries and, at the tail, the row keys. Bitmap and offsets are present in mode 1
  // only.
  const int32_t a = A ? A->length : 0;
  const int32_t mrows = lp->lpdata->nrows;
  lpbasis *b = lp->basis;
  if (int st = ensure_scratch(L, 2 * int64_t{a})) return st;
  // Without a basis all entries go to the explicit part and no statuses or keys are stored. The
  // mode pair 0, 0 is how mip_node_unpack recognises this form.
  if (!b || !b->cstat || !b->rstat) {
    if (int st = alloc_packed(node, L, 0, a)) return st;
    if (a > 0) pack_explicit(L, reinterpret_cast<uint32_t *>(node->packed), a, A->cols, A->kinds, A->vals, clock);
    node->packedcnt = a;
    node->packmode[0] = node->packmode[1] = 0;
    return 0;
  }
  const bounds_of R(L);
  const bool wide = L->classsize[kWide] > 0;
  const bool small = R.r12 > R.r3;
  // j counts entries on columns that are neither binary nor integer, i1 those on small-range
  // integers and i2 those on wide integers. What remains, o, are the binaries.
  int64_t j = 0, i1 = 0, i2 = 0;
  for (int32_t k = 0; k < a; ++k) {
    const int32_t c = A->cols[k];
    const char t = ctype[c];
    if (t == 'I') {
      if (wide)
        (L->colpos[c] < R.r12 ? i1 : i2) += 1;
      else if (small)
        ++i1;
    } else if (t != 'B') {
      // Continuous SOS members (and anything that is neither binary nor
      // integer) always go to the explicit part.
      ++j;
    }
  }
  (void)sos;
  detclock_charge(clock, 2 * uint64_t(a));
  const int64_t o = a - j - i1 - i2;
  const int g = L->indexwidth, v = L->valuewidth;
  int64_t F = mip_pack_words(mrows, L->rowwidth) + L->class0words + L->class1words;
  // Remembered entries (indices into A) for the explicit part.
  auto *rem = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(a > 0 ? a : 1)));
  if (!rem) return VNTERR_NO_MEMORY;
  int32_t nrem = 0;
  int binmode, intmode;
  int64_t x, m;
  // Binaries go wherever they take fewer words. With 320 columns, all binary, the bitmap is 10
  // words. Four entries at 9-bit columns and 1-bit values take 1 + 2 + 1 = 4 words and go
  // explicit; 24 entries take 1 + 8 + 2 = 11 and use the bitmap.
  if (mip_pack_words(o, v) + mip_pack_words(o, g) + mip_pack_words(o, 2) < L->bitmapwords) {
    binmode = 2;
    x = o + j;
  } else {
    binmode = 1;
    F += L->bitmapwords;
    for (int32_t k = 0; k < a; ++k) {
      const int32_t c = A->cols[k];
      if (ctype[c] != 'B') continue;
      // The bitmap says that a binary is fixed, and its status says at which value: 2 means 1,
      // anything else 0. Status 1 is basic and tells no side, so such an entry is remembered for
      // the explicit part.
      if (b->cstat[c] == 1) {
        rem[nrem++] = k;
      } else {
        // The status in the LP's own basis is rewritten to agree with the fixing, and this must
        // happen before the statuses are packed below. A 'B' entry returns as 'L' 1 or 'U' 0,
        // which is the same fixing for a binary.
        const int32_t t = to_int32(A->vals[k]);
        if (t == 1)
          b->cstat[c] = 2;
        else if (t == 0)
          b->cstat[c] = 0;
      }
    }
    detclock_charge(clock, 3 * uint64_t(o));
    x = j + nrem;
  }
  // The offsets cost the same however few integers have changed, so a short list goes explicit.
  // With no small-range columns both sides are 0 and mode 1 is chosen at no cost; wide integers
  // are explicit either way.
  if (mip_pack_words(i1, v) + mip_pack_words(i1, g) + mip_pack_words(i1, 2) < L->offsetwords) {
    intmode = 2;
    m = x + i1 + i2;
  } else {
    intmode = 1;
    F += L->offsetwords;
    m = x + i2;
  }
  if (binmode == 2 && intmode == 2) m = a;
  // The keys of the rows past the model's (a parallel search): the node
  // may be unpacked into another worker's node LP.
  const int32_t kr = L->keyrowfrom > 0 && mrows > L->keyrowfrom ? mrows - L->keyrowfrom : 0;
  int st = alloc_packed(node, L, F, m, kr);
  if (st) {
    mem_free(&rem);
    return st;
  }
  auto *w = reinterpret_cast<uint32_t *>(node->packed);
  if (kr > 0) {
    // The keys sit at the very end, so map_rows can find them from packedlen and keyrows alone.
    uint32_t *into = w + (node->packedlen - kr);
    if (const uint32_t *rk = current_row_keys(L, lp->lpdata, L->keyrowfrom, clock)) {
      std::memcpy(into, rk, sizeof(uint32_t) * size_t(kr));
      detclock_charge(clock, uint64_t(kr));
    } else {
      // If the keys cannot be cached they are written directly into the node, so packing does not
      // fail for lack of that memory.
      row_keys(lp->lpdata, L->keyrowfrom, into, clock);
    }
    node->keyrows = kr;
  }
  mip_pack_bits(L->classsize[0], b->cstat, L->order, w, 1, clock);
  w += L->class0words;
  // This run covers all positions past class 0, binaries and integers included, so it also carries
  // the statuses that give the bitmap its values.
  mip_pack_bits(L->classsize[1], b->cstat, L->order + R.r1, w, 2, clock);
  w += L->class1words;
  if (binmode == 1) {
    for (int32_t k = 0; k < a; ++k) {
      const int32_t c = A->cols[k];
      if (ctype[c] != 'B' || b->cstat[c] == 1) continue;
      // Bits count from the low end of a word, unlike the fields of mip_pack_bits: position 37 is
      // bit 5 of word 1. The reader in mip_node_unpack uses the same formula.
      const int32_t p = L->colpos[c] - R.r2;
      w[p / 32] |= uint32_t{1} << (p % 32);
    }
    detclock_charge(clock, 2 * uint64_t(a) + uint64_t(L->bitmapwords));
    w += L->bitmapwords;
  }
  mip_pack_bits(mrows, b->rstat, nullptr, w, L->rowwidth, clock);
  w += mip_pack_words(mrows, L->rowwidth);
  if (intmode == 1 && small) {
    const int32_t nsmall = R.r12 - R.r3;
    for (int32_t k = 0; k < nsmall; ++k) {
      // Offset 0 and the full root range stand for untouched bounds, and unpacking makes no
      // entries from them.
      L->lowoff[k] = 0;
      L->upoff[k] = L->rootrange[k];
    }
    for (int32_t k = 0; k < a; ++k) {
      const int32_t c = A->cols[k];
      if (ctype[c] != 'I') continue;
      const int32_t p = L->colpos[c];
      if (p >= R.r12) {
        rem[nrem++] = k;
        continue;
      }
      const int32_t s = p - R.r3;
      // With root bounds 10 and 15, an 'L' 12 sets lowoff to 2 and leaves upoff at 5. Any kind
      // other than 'L' or 'U' sets both offsets, so a 'B' entry may return as two entries of the
      // same value.
      const int32_t off = to_int32(A->vals[k]) - L->rootlb[s];
      if (A->kinds[k] != 'U') L->lowoff[s] = off;
      if (A->kinds[k] != 'L') L->upoff[s] = off;
    }
    for (int l = kSmallFirst; l <= kSmallLast; ++l) {
      const int32_t q = L->classsize[l];
      if (q == 0) continue;
      const int32_t s = L->classend[l] - R.r3;
      mip_pack_bits(q, L->lowoff + s, nullptr, w, l - 1, clock);
      w += L->classwords[l];
      mip_pack_bits(q, L->upoff + s, nullptr, w, l - 1, clock);
      w += L->classwords[l];
    }
    detclock_charge(clock, 3 * uint64_t(nsmall) + 3 * uint64_t(a));
  } else if (intmode == 1 && wide) {
    // There are no small-range integers in this case, so all integer entries are wide and none has
    // an offset field.
    for (int32_t k = 0; k < a; ++k)
      if (ctype[A->cols[k]] == 'I') rem[nrem++] = k;
  }
  if (binmode == 2 && intmode == 2) {
    if (a > 0) pack_explicit(L, w, a, A->cols, A->kinds, A->vals, clock);
  } else if (m > 0) {
    // pack_explicit needs adjacent arrays, so the chosen entries are gathered first. They come out
    // grouped rather than in the order of A.
    bdchglist *S = L->scratch;
    S->length = 0;
    if (S->capacity <= m && mip_bdchg_reserve(S, static_cast<int32_t>(m + 20))) {
      // node->packed is already allocated here; mip_node_pack drops it on any nonzero return.
      mem_free(&rem);
      return VNTERR_NO_MEMORY;
    }
    auto put = [&](int32_t k) {
      S->cols[S->length] = A->cols[k];
      S->kinds[S->length] = A->kinds[k];
      S->vals[S->length++] = A->vals[k];
    };
    for (int32_t r = 0; r < nrem; ++r) put(rem[r]);
    if (j > 0) {
      for (int32_t k = 0; k < a; ++k)
        if (ctype[A->cols[k]] != 'B' && ctype[A->cols[k]] != 'I') put(k);
    }
    // Both modes being 2 was handled above, so at most one type is still wholly explicit. With its
    // entries added, the gathered list holds exactly the m entries that the block was sized for.
    const char mode_type = binmode == 2 ? 'B' : intmode == 2 ? 'I' : 0;
    if (mode_type) {
      for (int32_t k = 0; k < a; ++k)
        if (ctype[A->cols[k]] == mode_type) put(k);
    }
    detclock_charge(clock, 7 * uint64_t(nrem) + 3 * uint64_t(a) * 2);
    pack_explicit(L, w, S->length, S->cols, S->kinds, S->vals, clock);
  }
  mem_free(&rem);
  node->packedcnt = static_cast<int32_t>(m);
  node->packmode[0] = static_cast<int8_t>(binmode);
  node->packmode[1] = static_cast<int8_t>(intmode);
  return 0;
}

}  // namespace

int64_t mip_pack_words(int64_t n, int b) {
  // A field never crosses a word boundary: 5-bit fields go 6 to a word, so 7 of them need 2 words
  // and leave 2 bits of each word unused. The width b must lie between 1 and 32.
  if (n <= 0) return 0;
  return (n - 1) / (32 / b) + 1;
}

void mip_pack_bits(int64_t n, const int32_t *src, const int32_t *order, uint32_t *dst, int b, detclock *clock) {
  const int per = 32 / b;
  // Shifting a 32-bit value by 32 is undefined, so full-width fields are handled apart here and in
  // the loops.
  const uint32_t mask = b >= 32 ? ~uint32_t{0} : (uint32_t{1} << b) - 1;
  for (int64_t t = 0, wi = 0; t < n; ++wi) {
    uint32_t word = 0;
    for (int s = 0; s < per && t < n; ++s, ++t) {
      // With `order`, the t-th field is src[order[t]], which packs scattered columns as one dense
      // run. The mask drops higher bits, so below width 32 a value must be non-negative and fit.
      const uint32_t val = static_cast<uint32_t>(order ? src[order[t]] : src[t]) & mask;
      // The first value takes the highest field: at 5 bits the shifts run 25, 20 and so on down to
      // 0.
      word |= b >= 32 ? val : val << (b * (per - 1 - s));
    }
    dst[wi] = word;
  }
  detclock_charge(clock, 2 * uint64_t(n > 0 ? n : 0) + 1);
}

void mip_unpack_bits(int64_t n, int32_t *dst, const int32_t *order, const uint32_t *src, int b, detclock *clock) {
  const int per = 32 / b;
  const uint32_t mask = b >= 32 ? ~uint32_t{0} : (uint32_t{1} << b) - 1;
  for (int64_t t = 0, wi = 0; t < n; ++wi) {
    const uint32_t word = src[wi];
    for (int s = 0; s < per && t < n; ++s, ++t) {
      // Fields are read as unsigned, with no sign extension, so a negative value survives at width
      // 32 alone. With `order`, entries of dst outside the order are not touched.
      const uint32_t val = b >= 32 ? word : (word >> (b * (per - 1 - s))) & mask;
      (order ? dst[order[t]] : dst[t]) = static_cast<int32_t>(val);
    }
  }
  detclock_charge(clock, 2 * uint64_t(n > 0 ? n : 0) + 1);
}

int mip_packlayout_build(vntenv *env, const vntlp *lp, nodepacklayout *L) {
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols;
  const sosdata *sos = d->sos && d->sos->count > 0 ? d->sos : nullptr;
  char *marked = nullptr;
  const char *ct = d->ctype;
  // The types are copied before the SOS members are marked, so the LP's own ctype stays as it is.
  // An LP without types is treated as all continuous.
  if (sos || !ct) {
    marked = static_cast<char *>(mem_alloc(size_t(n > 0 ? n : 1)));
    if (!marked) return VNTERR_NO_MEMORY;
    if (ct)
      std::memcpy(marked, ct, size_t(n));
    else
      std::memset(marked, 'C', size_t(n));
    mipdata_mark_sos_members(marked, sos);
    ct = marked;
  }
  int32_t count[kClasses] = {};
  bool ok = realloc_n(&L->order, n) && realloc_n(&L->colpos, n);
  for (int32_t j = 0; ok && j < n; ++j) {
    const int gp = column_group(d, ct, j);
    if (gp >= 0) ++count[gp];
  }
  // Start of each group in the order; classend[13] ends it.
  int32_t start[kClasses] = {};
  // Counts 2, 0, 3 for the first groups give starts 0, 2, 2 and 5. The empty group shares its
  // start with the next one.
  for (int gp = 1; gp < kClasses; ++gp) start[gp] = start[gp - 1] + count[gp - 1];
  const int32_t nsmall = start[kWide] - start[kSmallFirst];
  const int32_t nwide = count[kWide];
  ok = ok && realloc_n(&L->rootlb, nsmall) && realloc_n(&L->rootrange, nsmall) && realloc_n(&L->lowoff, nsmall) &&
       realloc_n(&L->upoff, nsmall) && realloc_n(&L->scratchpos, 2 * int64_t{nwide} + 3 * int64_t{count[2]});
  if (!ok) {
    mem_free(&marked);
    return VNTERR_NO_MEMORY;
  }
  int32_t next[kClasses];
  std::memcpy(next, start, sizeof(next));
  // This second pass places the columns in ascending index within their group and makes colpos the
  // inverse of order. It must classify just as the counting pass did, or the groups would overlap.
  for (int32_t j = 0; j < n; ++j) {
    const int gp = column_group(d, ct, j);
    L->colpos[j] = gp >= 0 ? next[gp] : -1;
    if (gp >= 0) L->order[next[gp]++] = j;
  }
  for (int k = 0; k < kClasses; ++k) L->classend[k] = start[k];
  L->classend[13] = start[kWide] + nwide;
  L->classsize[0] = count[0];
  // This is not the size of group 1 but that of everything after class 0, as all those columns
  // share the two-bit status run.
  L->classsize[1] = L->classend[13] - L->classend[1];
  L->classsize[2] = count[2];
  for (int l = kSmallFirst; l <= kWide; ++l) L->classsize[l] = count[l];
  L->classsize[13] = 0;
  L->offsetwords = 0;
  for (int l = 0; l < kClasses; ++l) {
    L->classwords[l] = (l >= kSmallFirst && l <= kSmallLast) ? static_cast<int32_t>(mip_pack_words(count[l], l - 1))
                                                             : 0;
    // Every small-range column stores a low and a high offset, hence twice the words. The other
    // classes contribute zero.
    L->offsetwords += 2 * L->classwords[l];
  }
  L->rowwidth = d->ncols == d->ncolsext ? 1 : 2;
  L->class0words = static_cast<int32_t>(mip_pack_words(L->classsize[0], 1));
  L->class1words = static_cast<int32_t>(mip_pack_words(L->classsize[1], 2));
  L->bitmapwords = static_cast<int32_t>(mip_pack_words(L->classsize[2], 1));
  for (int32_t s = 0; s < nsmall; ++s) {
    const int32_t j = L->order[start[kSmallFirst] + s];
    // Truncating the unscaled bounds as column_group does keeps rootrange within its class's field
    // width.
    const double lo = std::trunc(unscaled(d, j, d->lb[j])), hi = std::trunc(unscaled(d, j, d->ub[j]));
    L->rootlb[s] = static_cast<int32_t>(lo);
    L->rootrange[s] = static_cast<int32_t>(hi - lo);
  }
  int g = 1;
  while (g < 31 && (int64_t{1} << g) < n) ++g;
  L->indexwidth = g;
  L->indexmod = g < 31 ? (int32_t{1} << g) : INT32_MAX;
  int v = 1;
  // SOS members and wide integers may carry any 32-bit value. Otherwise the widest small class in
  // use decides: if class 6 is the highest, values get 5 bits. With binaries alone one bit is
  // enough.
  if (sos || nwide > 0) {
    v = 32;
  } else {
    for (int l = kSmallLast; l >= kSmallFirst; --l) {
      if (count[l] > 0) {
        v = l - 1;
        break;
      }
    }
  }
  L->valuewidth = v;
  L->valuemod = v == 32 ? kWideValueMod : (int32_t{1} << v);
  // Kinds other than the three below would read as code 0, the code of 'L'; packable keeps them
  // out of the packed part.
  std::memset(L->kindcode, 0, 256 * sizeof(int32_t));
  L->kindcode['L'] = 0;
  L->kindcode['U'] = 1;
  L->kindcode['B'] = 2;
  std::memcpy(L->codekind, "LUB", 3);
  L->nclasses = kClasses;
  L->ncols = n;
  mem_free(&marked);
  env_charge(env, 3 * 2 * uint64_t(n) + 2 * uint64_t(n) + 6 * uint64_t(nsmall) + kClasses);
  return 0;
}

// Packing replaces what the node held before. On any failure the node ends with no packed words
// and state 'F'. The list A is not changed, but statuses of fixed binaries in the LP's basis may
// be.
int mip_node_pack(vntenv *env, vntlp *lp, nodepacklayout *L, const char *ctype, const sosdata *sos, mipnode *node,
                  const bdchglist *A, const localcutlist *Lc, const bdchglist *U, int allnorms) {
  detclock *clock = env_clock(env);
  drop_packed(node);
  if (!node->ext && mip_nodeext_new(&node->ext)) return VNTERR_NO_MEMORY;
  mipnodeext *e = node->ext;
  {
    auto *norms = static_cast<nodenorms *>(e->norms);
    mip_norms_capture(env, lp, allnorms, &norms);
    e->norms = norms;
  }
  // This count has to match the number of row statuses that pack_lists writes, as unpacking uses
  // it to find the parts behind them.
  node->packedrows = lp->lpdata->nrows;
  // Entries the packed form cannot reproduce exactly stay exact: they
  // travel with the unpacked changes.
  bdchglist *fitted = nullptr, *extra = nullptr;
  const bdchglist *P = A;
  int st = 0;
  const int32_t a = A ? A->length : 0;
  int32_t misfits = 0;
  // Misfits are counted first, so that when there are none the list is packed without being
  // copied.
  for (int32_t k = 0; k < a; ++k) misfits += !packable(L, ctype, A->cols[k], A->kinds[k], A->vals[k]);
  if (misfits > 0) {
    if (!(fitted = mip_bdchg_new(&st)) || !(extra = mip_bdchg_new(&st)) || mip_bdchg_copy(extra, U, clock) ||
        mip_bdchg_reserve(fitted, a) || mip_bdchg_reserve(extra, extra->length + misfits)) {
      st = VNTERR_NO_MEMORY;
    } else {
      for (int32_t k = 0; k < a; ++k) {
        // An integer with root lower bound 0 in class 3 and a bound of 5 is a misfit, for 5 needs
        // more than 2 bits. It is placed after the caller's own unpacked changes in `extra`.
        bdchglist *to = packable(L, ctype, A->cols[k], A->kinds[k], A->vals[k]) ? fitted : extra;
        to->cols[to->length] = A->cols[k];
        to->kinds[to->length] = A->kinds[k];
        to->vals[to->length++] = A->vals[k];
      }
      P = fitted;
      U = extra;
    }
  }
  if (!st) st = pack_lists(lp, L, ctype, sos, node, P, clock);
  if (!st) st = keep_localcuts(e, Lc, clock);
  if (!st) st = keep_unpacked(e, U, clock);
  // keep_unpacked has made its own copy by now, so the temporary lists can go.
  mip_bdchg_free(&fitted);
  mip_bdchg_free(&extra);
  if (st) {
    drop_packed(node);
    return st;
  }
  if (mip_nodeext_is_empty(e)) mip_nodeext_free(&node->ext);
  node->state = 'T';
  return 0;
}

int mip_node_pack(vntenv *env, vntlp *lp, mipdata *mip, const char *ctype, const sosdata *sos, mipnode *node,
                  const bdchglist *A, const localcutlist *L, const bdchglist *U, int allnorms) {
  if (!mip || !mip->packlayout) return VNTERR_NO_MEMORY;
  return mip_node_pack(env, lp, mip->packlayout, ctype, sos, node, A, L, U, allnorms);
}

// With basisonly the basis and norms are loaded and the packed words stay for a later call. A full
// unpack also appends the bound changes to T, adds the branching bound and then drops the packed
// words.
int mip_node_unpack(vntenv *env, vntlp *lp, nodepacklayout *L, const char *ctype, mipnode *node, int basisonly,
                    bdchglist *T) {
  detclock *clock = env_clock(env);
  if (node->state != 'T') {
    if (basisonly) return 0;
    drop_packed(node);
    return 0;
  }
  if (basisonly && !node->packed) return 0;
  const int32_t m = node->packedcnt;
  if (int st = ensure_scratch(L, 2 * int64_t{m})) return st;
  const auto *w = reinterpret_cast<const uint32_t *>(node->packed);
  if (node->packmode[0] == 0 && node->packmode[1] == 0) {
    if (basisonly) return 0;
    prob_invalidate(env, lp, CHANGE_NODE);
    // A node packed without a basis must not inherit the one left in the LP by an earlier node.
    prob_free_basis(lp);
    if (make_room(T, m)) return VNTERR_NO_MEMORY;
    if (m > 0) unpack_explicit(L, w, m, T, clock);
    if (int st = mip_node_apply_branch(T, node, ctype, clock)) return st;
    drop_packed(node);
    return 0;
  }
  const lpdata *d = lp->lpdata;
  const int32_t stored = node->packedrows;
  lpbasis *b = lp->basis;
  // The row statuses are unpacked in full before any mapping, so rstat needs room for the stored
  // rows even when the LP now has fewer.
  const int32_t rowroom = d->rowspace > stored ? d->rowspace : stored;
  if (b && b->cstat && b->rstat) {
    if (d->nrows < stored && !realloc_n(&b->rstat, rowroom)) return VNTERR_NO_MEMORY;
  } else {
    if (prob_basis_create(lp)) return VNTERR_NO_MEMORY;
    b = lp->basis;
    if (!realloc_n(&b->cstat, d->colspace) || !realloc_n(&b->rstat, rowroom)) {
      prob_free_basis(lp);
      return VNTERR_NO_MEMORY;
    }
    // Columns without a position in the order are not written below, so they need a defined status
    // in a new basis.
    for (int32_t j = 0; j < d->colspace; ++j) b->cstat[j] = 0;
  }
  const bounds_of R(L);
  mip_unpack_bits(L->classsize[0], b->cstat, L->order, w, 1, clock);
  w += L->class0words;
  mip_unpack_bits(L->classsize[1], b->cstat, L->order + R.r1, w, 2, clock);
  w += L->class1words;
  const uint32_t *bitmap = nullptr;
  int64_t setbits = 0;
  if (node->packmode[0] == 1) {
    bitmap = w;
    // Each set bit becomes one entry in T; counting them now gives the room to reserve.
    for (int32_t k = 0; k < L->bitmapwords; ++k) setbits += __builtin_popcount(bitmap[k]);
    w += L->bitmapwords;
  }
  mip_unpack_bits(stored, b->rstat, nullptr, w, L->rowwidth, clock);
  w += mip_pack_words(stored, L->rowwidth);
  for (int32_t i = stored; i < d->nrows; ++i) b->rstat[i] = VNT_BASIC;
  // Keyed rows whose LP rows stand elsewhere (the node was made by another
  // worker, whose cut rows sit in an order of their own): each row takes the
  // status its cut had; a row the node's LP lacked starts basic, and a
  // packed row this LP lacks is dropped.
  rowmap map;
  bool mapped = false;
  const int32_t kr = node->keyrows;
  // Row mapping needs the unkeyed leading rows to be present in the LP, and it is left out when
  // the node carries local cuts of its own.
  if (kr > 0 && kr <= stored && kr <= node->packedlen && stored - kr <= d->nrows &&
      mip_localcuts_count(mip_node_localcuts(node)) == 0) {
    try {
      mapped = map_rows(L, d, node, &map, clock);
      if (mapped) {
        const int32_t h = map.first;
        // The statuses are moved within rstat, so they are read from a copy. If the packed keyed
        // rows are A, B, C and the LP holds C, A, then `from` is 2, 0 and B's status is dropped.
        const std::vector<int32_t> saved(b->rstat + h, b->rstat + stored);
        for (size_t t = 0; t < map.from.size(); ++t)
          b->rstat[h + int32_t(t)] = map.from[t] >= 0 ? saved[size_t(map.from[t])] : VNT_BASIC;
        detclock_charge(clock, 2 * (uint64_t(kr) + map.from.size()) + 1);
      }
    } catch (const std::bad_alloc &) {
      return VNTERR_NO_MEMORY;
    }
  }
  // Start vectors and norms left in the LP belong to the basis just overwritten. They must go
  // before the node's own norms are restored below.
  mem_free(&b->xstart);
  mem_free(&b->slackstart);
  mem_free(&b->djstart);
  mem_free(&b->pistart);
  mem_free(&b->pnormcol);
  mem_free(&b->pnormrow);
  mem_free(&b->dnorm);
  mem_free(&b->dnormhead);
  b->npnorm = 0;
  b->ndnorm = 0;
  prob_invalidate(env, lp, CHANGE_NODE);
  if (node->ext && node->ext->norms) {
    auto *norms = static_cast<nodenorms *>(node->ext->norms);
    if (mapped) {
      // The norms follow their rows; the node keeps its own.
      nodenorms *moved = mip_norms_clone(norms, clock);
      // If the clone cannot be made, the LP goes without norms; the unpacking still succeeds.
      if (moved) {
        mip_norms_map_rows(moved, map.first, map.to.data(), kr, d->nrows, clock);
        (void)mip_norms_restore(env, lp, &moved);
        mip_norms_free(&moved);
      }
    } else {
      (void)mip_norms_restore(env, lp, &norms);  // without norms the LP is simply solved without them
      node->ext->norms = norms;
    }
  }
  if (basisonly) return 0;
  const int32_t nsmall = R.r12 - R.r3;
  const bool offsets = node->packmode[1] == 1 && nsmall > 0;
  // The append below does not check capacity, so the worst case is reserved: one entry per set
  // bit, two per small-range integer and the explicit ones.
  if (make_room(T, setbits + (offsets ? 2 * int64_t{nsmall} : 0) + m)) return VNTERR_NO_MEMORY;
  if (offsets) {
    for (int l = kSmallFirst; l <= kSmallLast; ++l) {
      const int32_t q = L->classsize[l];
      if (q == 0) continue;
      const int32_t s = L->classend[l] - R.r3;
      mip_unpack_bits(q, L->lowoff + s, nullptr, w, l - 1, clock);
      w += L->classwords[l];
      mip_unpack_bits(q, L->upoff + s, nullptr, w, l - 1, clock);
      w += L->classwords[l];
    }
  }
  auto append = [T](int32_t c, char kind, double v) {
    T->cols[T->length] = c;
    T->kinds[T->length] = kind;
    T->vals[T->length++] = v;
  };
  if (bitmap) {
    for (int32_t p = 0; p < L->classsize[2]; ++p) {
      if (!(bitmap[p / 32] >> (p % 32) & 1u)) continue;
      const int32_t c = L->order[R.r2 + p];
      // This reads back what pack_lists arranged: a binary in the bitmap has status 2 when fixed
      // at 1.
      if (b->cstat[c] == 2)
        append(c, 'L', 1.0);
      else
        append(c, 'U', 0.0);
    }
  }
  if (offsets) {
    for (int32_t s = 0; s < nsmall; ++s) {
      const int32_t c = L->order[R.r3 + s];
      // Bounds still equal to the root's give no entry. With root lower bound -3, range 6 and
      // offsets 2 and 6, the single entry is 'L' -1.
      if (L->lowoff[s] > 0) append(c, 'L', double(int64_t{L->rootlb[s]} + L->lowoff[s]));
      if (L->upoff[s] < L->rootrange[s]) append(c, 'U', double(int64_t{L->rootlb[s]} + L->upoff[s]));
    }
  }
  detclock_charge(clock, uint64_t(L->classsize[2]) + 3 * uint64_t(nsmall) + 1);
  if (m > 0) unpack_explicit(L, w, m, T, clock);
  // The branching bound comes last so that it can tighten an entry already in the list. If it
  // fails, the packed words are still there.
  if (int st = mip_node_apply_branch(T, node, ctype, clock)) return st;
  drop_packed(node);
  return 0;
}

int mip_node_unpack(vntenv *env, vntlp *lp, mipdata *mip, const char *ctype, mipnode *node, int basisonly) {
  // A missing layout or change list is reported with the memory error code, like a failed
  // allocation.
  if (!mip || !mip->packlayout || !mip->searchctx || !mip->searchctx->bdchg_a) return VNTERR_NO_MEMORY;
  return mip_node_unpack(env, lp, mip->packlayout, ctype, node, basisonly, mip->searchctx->bdchg_a);
}

int mip_node_apply_branch(bdchglist *l, const mipnode *node, const char *ctype, detclock *clock) {
  const char dir = static_cast<char>(std::toupper(static_cast<unsigned char>(node->kind)));
  const int32_t c = node->branchcol;
  // A node without a branching direction or column leaves the list as it is and counts as success.
  if ((dir != 'U' && dir != 'D') || c < 0) return 0;
  const bool up = dir == 'U';
  const bool binary = ctype && ctype[c] == 'B';
  // The small shift keeps a value just under an integer from being rounded down: 2.99999999999
  // gives f = 3, so down is 'U' 3 and up is 'L' 4. A value of 3.4 gives the same pair. A binary is
  // fixed at 0 or 1 without using f.
  const double f = std::floor(node->branchval + 1e-10);
  const double bound = up ? (binary ? 1.0 : f + 1.0) : (binary ? 0.0 : f);
  const char kind = up ? 'L' : 'U';
  // For integer and binary columns an entry of the same column and side is updated in place rather
  // than added again. Taking the maximum of lower bounds, or the minimum of upper ones, means the
  // branch cannot loosen a tighter bound. Entries of kind 'B' do not match, and other column types
  // are appended without a search.
  if (ctype && (ctype[c] == 'I' || binary)) {
    int32_t i = 0;
    for (; i < l->length; ++i) {
      if (l->cols[i] != c || l->kinds[i] != kind) continue;
      if (binary)
        l->vals[i] = bound;
      else if (up)
        l->vals[i] = std::fmax(l->vals[i], bound);
      else
        l->vals[i] = std::fmin(l->vals[i], bound);
      detclock_charge(clock, 2 * uint64_t(i) + 1);
      return 0;
    }
    detclock_charge(clock, 2 * uint64_t(i) + 1);
  }
  if (l->length >= l->capacity) {
    const int64_t cap = int64_t{l->length} + 20;
    if (cap > INT32_MAX - 3 || mip_bdchg_reserve(l, static_cast<int32_t>(cap))) return ERR_SEARCH_NO_MEMORY;
  }
  l->cols[l->length] = c;
  l->kinds[l->length] = kind;
  l->vals[l->length++] = bound;
  return 0;
}
