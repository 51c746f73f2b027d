// Decimal text of doubles.  The digits come from std::to_chars, which gives
// the correctly rounded decimal of a double in both modes used here:
//   mode 2: a number of significant digits (scientific conversion),
//   mode 3: a number of digits after the decimal point (fixed conversion).
// The text is then laid out by the writers' rules, the same on every platform.
#include "base/util_numfmt.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

constexpr int NUMFMT_NONFINITE_STATUS = VNTERR_INVALID_NUMBER;

// Digits d1..dn without leading or trailing zeros; the value is
// 0.d1d2...dn x 10^decpt.  Zero is the digit "0" with decpt 1; a value that
// rounds to zero in mode 3 has no digits and decpt = -places.
struct numfmt_digits {
  char d[NUMFMT_MAX_PREC + 360];
  int n;
  int decpt;
  bool neg;
  bool inf;
  bool nan;
};

void numfmt_strip_trailing(numfmt_digits *r) {
  while (r->n > 0 && r->d[r->n - 1] == '0') --r->n;
}

// Mode 2: nd significant digits.
void numfmt_digits_sig(double x, int nd, numfmt_digits *r) {
  if (nd < 1) nd = 1;
  if (nd > NUMFMT_MAX_PREC + 1) nd = NUMFMT_MAX_PREC + 1;
  char tmp[NUMFMT_MAX_PREC + 40];
  auto res = std::to_chars(tmp, tmp + sizeof tmp, std::fabs(x), std::chars_format::scientific, nd - 1);
  const char *p = tmp;
  r->n = 0;
  while (p < res.ptr && *p != 'e') {
    if (*p != '.') r->d[r->n++] = *p;
    ++p;
  }
  int e = 0;
  if (p < res.ptr) std::from_chars(p + 1 + (p[1] == '+'), res.ptr, e);
  r->decpt = e + 1;
  numfmt_strip_trailing(r);
  if (r->n == 0) {
    r->d[0] = '0';
    r->n = 1;
    r->decpt = 1;
  }
}

// Mode 3: places digits after the decimal point.
void numfmt_digits_fixed(double x, int places, numfmt_digits *r) {
  if (places < 0) places = 0;
  if (places > NUMFMT_MAX_PREC) places = NUMFMT_MAX_PREC;
  char tmp[NUMFMT_MAX_PREC + 360];
  auto res = std::to_chars(tmp, tmp + sizeof tmp, std::fabs(x), std::chars_format::fixed, places);
  int intdigits = 0;
  bool seen_point = false;
  r->n = 0;
  int leading = 0;
  for (const char *p = tmp; p < res.ptr; ++p) {
    if (*p == '.') {
      seen_point = true;
      continue;
    }
    if (!seen_point) ++intdigits;
    if (r->n == 0 && *p == '0') {
      ++leading;
      continue;
    }
    r->d[r->n++] = *p;
  }
  r->decpt = intdigits - leading;
  numfmt_strip_trailing(r);
  if (r->n == 0) {
    if (x == 0) {
      r->d[0] = '0';
      r->n = 1;
      r->decpt = 1;
    } else {
      r->decpt = -places;
    }
  }
}

void numfmt_classify(double x, numfmt_digits *r) {
  r->neg = std::signbit(x);
  r->inf = std::isinf(x);
  r->nan = std::isnan(x);
  r->n = 0;
  r->decpt = 0;
}

struct numfmt_out {
  char t[NUMFMT_BUFSIZE];
  int len = 0;
  void put(char c) {
    if (len < int(sizeof t) - 1) t[len++] = c;
  }
  void puts(const char *s) {
    while (*s) put(*s++);
  }
};

char numfmt_digit_at(const numfmt_digits &r, int i) { return (i >= 0 && i < r.n) ? r.d[i] : '0'; }

// Fixed layout: places >= 0 writes exactly that many places after the point;
// places < 0 writes the remaining digits (there are no trailing zeros).
void numfmt_lay_fixed(numfmt_out &o, const numfmt_digits &r, int places) {
  if (r.decpt <= 0)
    o.put('0');
  else
    for (int i = 0; i < r.decpt; ++i) o.put(numfmt_digit_at(r, i));
  if (places > 0) {
    o.put('.');
    for (int i = 0; i < places; ++i) o.put(numfmt_digit_at(r, r.decpt + i));
  } else if (places < 0) {
    int first = r.decpt > 0 ? r.decpt : 0;
    if (first < r.n) {
      o.put('.');
      for (int i = r.decpt; i < 0; ++i) o.put('0');
      for (int i = first; i < r.n; ++i) o.put(r.d[i]);
    }
  }
}

// Exponential layout: places >= 0 pads to that many places after the point
// (0: no point); places < 0 writes the remaining digits when there are any.
void numfmt_lay_exp(numfmt_out &o, const numfmt_digits &r, int places, char letter, bool shortexp) {
  o.put(numfmt_digit_at(r, 0));
  if (places > 0) {
    o.put('.');
    for (int i = 1; i <= places; ++i) o.put(numfmt_digit_at(r, i));
  } else if (places < 0 && r.n > 1) {
    o.put('.');
    for (int i = 1; i < r.n; ++i) o.put(r.d[i]);
  }
  int e = r.decpt - 1;
  o.put(letter);
  o.put(e < 0 ? '-' : '+');
  int a = e < 0 ? -e : e;
  if (a >= 100) o.put(char('0' + a / 100));
  int tens = (a / 10) % 10;
  if (!(shortexp && tens == 0 && a < 100)) o.put(char('0' + tens));
  o.put(char('0' + a % 10));
}

int numfmt_finish(char *buf, size_t bufsize, numfmt_out &o, int width, bool leftjust) {
  int len = o.len;
  if (width > len) {
    int pad = width - len;
    if (leftjust) {
      for (int i = 0; i < pad; ++i) o.put(' ');
    } else {
      std::memmove(o.t + pad, o.t, size_t(len));
      std::memset(o.t, ' ', size_t(pad));
      o.len = width;
    }
  }
  if (buf && bufsize > 0) {
    size_t k = size_t(o.len) < bufsize ? size_t(o.len) : bufsize - 1;
    std::memcpy(buf, o.t, k);
    buf[k] = '\0';
  }
  return o.len;
}

struct numfmt_spec {
  bool leftjust;
  int width;
  int prec;
  char conv;
};

bool numfmt_parse(const char *s, numfmt_spec *sp) {
  if (!s) return false;
  sp->leftjust = false;
  sp->width = 0;
  sp->prec = 6;
  if (*s == '-') {
    sp->leftjust = true;
    ++s;
  }
  while (*s >= '0' && *s <= '9') {
    sp->width = sp->width * 10 + (*s++ - '0');
    if (sp->width > NUMFMT_MAX_WIDTH) return false;
  }
  if (*s == '.') {
    ++s;
    if (!(*s >= '0' && *s <= '9')) return false;
    sp->prec = 0;
    while (*s >= '0' && *s <= '9') {
      sp->prec = sp->prec * 10 + (*s++ - '0');
      if (sp->prec > NUMFMT_MAX_PREC) return false;
    }
  }
  sp->conv = *s;
  if (!std::strchr("eEfgG", sp->conv) || sp->conv == '\0' || s[1] != '\0') return false;
  return true;
}

}  // namespace

int util_format_number(char *buf, size_t bufsize, const char *spec, int *status, double x) {
  numfmt_spec sp;
  if (!numfmt_parse(spec, &sp)) return -1;
  if (status) *status = 0;
  numfmt_digits r;
  numfmt_classify(x, &r);
  numfmt_out o;
  if (r.neg) o.put('-');
  if (r.inf || r.nan) {
    o.puts(r.inf ? "Infinity" : "NaN");
    if (status) *status = NUMFMT_NONFINITE_STATUS;
    return numfmt_finish(buf, bufsize, o, sp.width, sp.leftjust);
  }
  switch (sp.conv) {
    case 'f':
      numfmt_digits_fixed(x, sp.prec, &r);
      numfmt_lay_fixed(o, r, sp.prec);
      break;
    case 'e':
    case 'E':
      numfmt_digits_sig(x, sp.prec + 1, &r);
      numfmt_lay_exp(o, r, sp.prec, sp.conv, false);
      break;
    default: {  // 'g', 'G'
      int p = sp.prec > 0 ? sp.prec : 1;
      numfmt_digits_sig(x, p, &r);
      if (r.decpt >= -3 && r.decpt <= p)
        numfmt_lay_fixed(o, r, -1);
      else
        numfmt_lay_exp(o, r, -1, sp.conv == 'G' ? 'E' : 'e', false);
      break;
    }
  }
  return numfmt_finish(buf, bufsize, o, sp.width, sp.leftjust);
}

int util_format_double(char *buf, size_t bufsize, int fixed, int exponential, char letter, int shortexp, int leftjust,
                       double x, int width, int digits, int upper, int lower, int withminus, int qmark, int *status) {
  if (status) *status = 0;
  if (width > NUMFMT_MAX_WIDTH) width = NUMFMT_MAX_WIDTH;
  numfmt_digits r;
  numfmt_classify(x, &r);
  numfmt_out o;
  if (r.inf || r.nan) {
    if (status) *status = NUMFMT_NONFINITE_STATUS;
    if (qmark) {
      o.put('?');
    } else {
      if (withminus && r.neg) o.put('-');
      o.puts(r.inf ? "Infinity" : "NaN");
    }
    return numfmt_finish(buf, bufsize, o, width, leftjust != 0);
  }
  if (withminus && r.neg) o.put('-');
  if (fixed) {
    numfmt_digits_fixed(x, digits, &r);
    numfmt_lay_fixed(o, r, digits > 0 ? digits : -1);
  } else {
    numfmt_digits_sig(x, exponential ? digits + 1 : digits, &r);
    if (!exponential && r.decpt >= lower && r.decpt <= upper)
      numfmt_lay_fixed(o, r, -1);
    else
      numfmt_lay_exp(o, r, (exponential && digits > 0) ? digits : -1, letter, shortexp != 0);
  }
  return numfmt_finish(buf, bufsize, o, width, leftjust != 0);
}

int util_print_number(FILE *fp, const char *spec, double x) {
  char buf[NUMFMT_BUFSIZE];
  int len = util_format_number(buf, sizeof buf, spec, nullptr, x);
  if (len < 0) buf[0] = '\0';
  if (fp) std::fputs(buf, fp);
  return len;
}
