#!/usr/bin/env python3
"""Fails when a library file returns or compares a bare four-digit status
code instead of its name.

Error codes have their VNTERR_* names (include/vanto/vanto_errors.h), the
internal statuses theirs (src/vanto/base/err.h), and ranges of statuses are
tested through the helpers of err.h (is_error, is_mip_status, ...). A
four-digit literal (1000 to 9999) counts as a status where it is

  - the value of a return (also a branch of ?: or the last operand of a
    comma expression),
  - assigned to or compared with a status variable (st, status, code, ...),
  - compared with the result of a call,
  - a case label of a switch over a status variable,
  - a direct argument of an error printer or status function (err_text,
    rw_print_error, f.ret, fault, ...).

Definitions of named constants (constexpr int LU_SINGULAR = VNTERR_SINGULAR)
are not checked, nor the error table err_table.def. A line that returns a
four-digit number which is not a status says so with the comment
"not a status" on that line.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, 'src', 'vanto')

CODE = r'(?<![\w.])(-?)([1-9][0-9]{3})(?![\w.])'
STATUS_VARS = (r'(?:st|status|cst|nst|pst|ost|fst|lst|ust|rst|sst|xst|mst|ms|code|rc|err|ret|result|ierr|'
               r'rstat|stat|error|res|deferred|first_err|worst)')
STATUS_FUNCS = (r'(?:ret|err|rw_print_error|fail|err_text|rw_report_line_error|fault|io_print_file_error|'
                r'restore|pre_print_error_text|entry_fault|mipext_report_at|pf_print_error|util_print_code|report|'
                r'pre_outcome_to_mip_status|io_close|index_fault|finish|fail_early|store|err_print|api|set_error|'
                r'scan)')
PREFIX = r'(?<![\w.])\**(?:[\w\]\)]+(?:->|\.))*'
RETURN = re.compile(r'\breturn\b[^;{}]*;')
ASSIGN = re.compile(PREFIX + STATUS_VARS + r'\s*=(?!=)[^;{}]*;')
THROW = re.compile(r'\bthrow\s+int\(\s*' + CODE + r'\s*\)')
COMPARE = [
    re.compile(PREFIX + STATUS_VARS + r'\s*(?:==|!=|<=|>=|<|>)\s*' + CODE),
    re.compile(CODE + r'\s*(?:==|!=|<=|>=|<|>)\s*' + PREFIX + STATUS_VARS + r'\b'),
    re.compile(r'\)\s*(?:==|!=)\s*' + CODE),
]
FUNC = re.compile(r'(?<![\w])' + STATUS_FUNCS + r'\(')
SWITCH = re.compile(r'\bswitch\s*\(')
STATUS_TOKEN = re.compile(PREFIX + STATUS_VARS + r'(?!\w)')
CASE = re.compile(r'\bcase\s+' + CODE + r'\s*:')
code_re = re.compile(CODE)


def mask(text):
    """The text with comments and string and character literals blanked."""
    out = list(text)
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            j = n if j < 0 else j
            for k in range(i, j):
                out[k] = ' '
            i = j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            for k in range(i, j):
                if out[k] != '\n':
                    out[k] = ' '
            i = j
        elif c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            j = i + 1
            while j < n and text[j] != c:
                if text[j] == '\\':
                    j += 1
                j += 1
            for k in range(i + 1, min(j, n)):
                if out[k] != '\n':
                    out[k] = ' '
            i = j + 1
        elif text.startswith('#include', i):
            j = text.find('\n', i)
            i = n if j < 0 else j
        else:
            i += 1
    return ''.join(out)


def close_of(m, i):
    o = m[i]
    c = {'(': ')', '{': '}'}[o]
    d = 0
    for j in range(i, len(m)):
        if m[j] == o:
            d += 1
        elif m[j] == c:
            d -= 1
            if d == 0:
                return j + 1
    return len(m)


def prev_tok(seg, i):
    j = i - 1
    while j >= 0 and seg[j] in ' \t\n-':
        j -= 1
    return seg[j] if j >= 0 else ''


def next_tok(seg, i):
    j = i
    while j < len(seg) and seg[j] in ' \t\n':
        j += 1
    return seg[j] if j < len(seg) else ''


def depth_at(seg, i):
    d = 0
    for ch in seg[:i]:
        if ch in '([{':
            d += 1
        elif ch in ')]}':
            d -= 1
    return d


def bare_codes(text):
    """Offsets of the four-digit literals that stand as statuses."""
    m = mask(text)
    found = set()
    for rule in (RETURN, ASSIGN):
        for hit in rule.finditer(m):
            seg = hit.group(0)
            for c in code_re.finditer(seg):
                p, q = prev_tok(seg, c.start()), next_tok(seg, c.end(2))
                lead = seg[:c.start()].rstrip(' -\n\t')
                whole = lead.endswith('return') or p in '?=' or (p == ':' and not lead.endswith('::'))
                if rule is RETURN and p == ',' and q == ';' and depth_at(seg, c.start()) == 0:
                    whole = True
                if rule is RETURN and p == '(' and lead[:-1].rstrip().endswith('return'):
                    whole = True
                if not whole or (depth_at(seg, c.start()) != 0 and p != '('):
                    continue
                if q in (';', ':', ')', ','):
                    found.add(hit.start() + c.start(2))
    for hit in THROW.finditer(m):
        found.add(hit.start(2))
    for rule in COMPARE:
        for hit in rule.finditer(m):
            found.add(hit.start(2))
    for hit in FUNC.finditer(m):
        a, b = hit.end() - 1, close_of(m, hit.end() - 1)
        seg = m[a:b]
        for c in code_re.finditer(seg):
            p, q = prev_tok(seg, c.start()), next_tok(seg, c.end(2))
            if depth_at(seg, c.start()) == 1 and p in '(,?:' and q in ',):':
                found.add(a + c.start(2))
    for hit in SWITCH.finditer(m):
        a = hit.end() - 1
        b = close_of(m, a)
        if not STATUS_TOKEN.search(m[a:b]):
            continue
        k = b
        while k < len(m) and m[k] in ' \t\n':
            k += 1
        if k < len(m) and m[k] == '{':
            for c in CASE.finditer(m, k, close_of(m, k)):
                found.add(c.start(2))
    return sorted(found)


def main():
    bad = []
    for dirpath, _, filenames in os.walk(SRC):
        for f in sorted(filenames):
            if not f.endswith(('.cpp', '.h')):
                continue
            path = os.path.join(dirpath, f)
            text = open(path, encoding='utf-8').read()
            lines = text.split('\n')
            for pos in bare_codes(text):
                ln = text.count('\n', 0, pos) + 1
                if 'not a status' in lines[ln - 1]:
                    continue
                bad.append(f'{os.path.relpath(path, ROOT)}:{ln}: {lines[ln - 1].strip()}')
    for b in bad:
        print(b)
    if bad:
        print(f'{len(bad)} bare four-digit status code(s): use the VNTERR_* name (vanto_errors.h), the internal '
              'name (base/err.h) or a range helper of base/err.h', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
