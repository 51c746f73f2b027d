#!/usr/bin/env python3
"""Fails when a library or test file returns or compares a bare status code
instead of its name: an error code (four digits), a MIP status (101 to
134), a solution status of the continuous optimizers (1 to 39) or a
callback's where-from code.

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

In the test files the same forms count where the literal's value is a
status code, and so does an operand of EXPECT_EQ/NE or ASSERT_EQ/NE whose
other operand is a call or a status variable.

The small codes (solution statuses, where-from codes) are plain numbers
almost everywhere else, so they count only beside a variable of their kind
(a name ending in stat or status such as lpstat or nodelp->status, the
short ls and st2 of a run's status, a name with where in it), compared with
it, assigned to it or as a case label of a switch over it; beside a call of
a function of such a name (VNTgetstat) compared with them; returned by a
function that returns a named status elsewhere; and, in the test files, as
an operand of an expectation beside such a variable or call.

Definitions of named constants (constexpr int LU_SINGULAR = VNTERR_SINGULAR)
are not checked, nor the error table err_table.def. A line that returns a
four-digit number which is not a status says so with the comment
"not a status" on that line.

Kinds that the library names by enumerations fail too where a number is
passed in their place (see NAMED_ARGUMENTS): the change kind of the
invalidation hub (prob_invalidate, the names of problem/prob_inval.def), a
node slot of a worker (mip_nodeslots_get, MIP_HELD_*) and a shared slot of
the MIP state (mip_shared_set, MIP_SLOT_*). Such an argument counts as
bare where it is a number, a branch of ?: that is one, or a number cast to
the enumeration.

The kinds of the LP reduction stack (pre_kind, presolve/pre.h) are a scoped
enumeration, so that a number in their place does not compile; a number
cast to it (pre_kind(5), pre_kind{5}, static_cast<pre_kind>(5)) fails
here, unless its line says "not a kind" (a test of an unknown kind).
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, 'src', 'vanto')
TESTS = os.path.join(ROOT, 'tests')

STATUS_VARS = (r'(?:st|status|cst|nst|pst|ost|fst|lst|ust|rst|sst|xst|mst|ms|code|rc|err|ret|result|ierr|'
               r'rstat|stat|error|res|deferred|first_err|worst)')
STATUS_FUNCS = (r'(?:ret|err|rw_print_error|fail|err_text|rw_report_line_error|fault|io_print_file_error|'
                r'restore|pre_print_error_text|entry_fault|mipext_report_at|pf_print_error|util_print_code|report|'
                r'pre_outcome_to_mip_status|io_close|index_fault|finish|fail_early|store|err_print|api|set_error|'
                r'scan|VNT\w*geterrorstring)')
PREFIX = r'(?<![\w.])\**(?:[\w\]\)]+(?:->|\.))*'
RETURN = re.compile(r'\breturn\b[^;{}]*;')
ASSIGN = re.compile(PREFIX + STATUS_VARS + r'\s*=(?!=)[^;{}]*;')
FUNC = re.compile(r'(?<![\w])' + STATUS_FUNCS + r'\(')
SWITCH = re.compile(r'\bswitch\s*\(')
STATUS_TOKEN = re.compile(PREFIX + STATUS_VARS + r'(?!\w)')
# The other operand of an expectation that makes a literal a status: the
# result of a call or a status variable (also a member: r.taskstatus).
STATUS_OPERAND = re.compile(r'(?:\)|\b' + STATUS_VARS + r'|\w*(?:status|result))\s*$')
EXPECT = re.compile(r'\b(?:EXPECT|ASSERT)_(?:EQ|NE)\(')


class Literals:
    """The rules of one kind of status literal: the error codes (four
    digits) or the MIP statuses (101 to 134; three digits of which the
    values outside the status table are no status)."""

    def __init__(self, digits, what, filter_compared):
        self.what = what
        # Whether a comparison with a status counts only for a known value
        # (st > 100 compares with the bound of a range, not a status).
        self.filter_compared = filter_compared
        self.digits = digits
        code = r'(?<![\w.])(-?)(' + digits + r')(?![\w.])'
        self.code_re = re.compile(code)
        self.arg_re = re.compile(r'\s*-?\s*(' + digits + r')\s*')
        self.throw = re.compile(r'\bthrow\s+int\(\s*' + code + r'\s*\)')
        self.compare = [
            re.compile(PREFIX + STATUS_VARS + r'\s*(?:==|!=|<=|>=|<|>)\s*' + code),
            re.compile(code + r'\s*(?:==|!=|<=|>=|<|>)\s*' + PREFIX + STATUS_VARS + r'\b'),
            re.compile(r'\)\s*(?:==|!=)\s*' + code),
        ]
        self.case = re.compile(r'\bcase\s+' + code + r'\s*:')


ERROR_CODES = Literals(r'[1-9][0-9]{3}', 'four-digit status code', False)
MIP_STATUSES = Literals(r'1[0-3][0-9]', 'three-digit MIP status', True)


class NamedSmall:
    """The rules of a kind of small code whose literals are plain numbers
    elsewhere (counts, indices, flags): a literal counts only beside a
    variable of the kind's names (a solution status: lpstat, solstat,
    nodelp->status; a where-from: wherefrom), as its value, compared with
    it or as a case label of a switch over it, and only where its value is
    a code of the kind. A solution status counts also where a function that
    returns a named status elsewhere returns a bare one."""

    def __init__(self, digits, names, key, what, returns):
        self.what = what
        self.returns = returns
        self.name = re.compile(names)
        # the ends of the names of the kind, found fast (each regular
        # expression starts with a fixed string)
        self.keys = [re.compile(k) for k in key]
        self.code_re = re.compile(r'(?<![\w.-])(' + digits + r')(?![\w.])')
        self.case = re.compile(r'\bcase\s+(' + digits + r')\s*:')
        self.arg_re = re.compile(r'\s*(' + digits + r')\s*')


# The forms the small kinds read after or before a variable: compared with
# a number (either way round), assigned, in the condition of a switch.
VS_NUMBER = re.compile(r'\s*(?:==|!=)\s*(?<![\w.-])([0-9]+)(?![\w.])')
NUMBER_VS = re.compile(r'(?<![\w.-])([0-9]+)\s*(?:==|!=)\s*(?:[\w\]\)]+(?:->|\.))*$')
ASSIGNED = re.compile(r'\s*=(?!=)[^;{}]*;')
NOT_VALUE = re.compile(r'\s*(?:[(.\[]|->)')
WORD_START = re.compile(r'\w*$')
WORDS = re.compile(r'\w+')


# A variable that holds a solution status: its name ends in stat or status
# (status, lpstat, solstat, public_status, nodelp->status), or is one of the
# short names the optimizers give the status of a run they started.
# Not these, which hold other statuses: of a column or row in a basis
# (cstat, leavestat, ...), of presolve (prestat), of a tuning run
# (tunestat), of a node (nodestat) and of the barrier's iterate (pstatus,
# dstatus), and counts of row statuses (nrowstatus).
SOLUTION_STATUSES = NamedSmall(
    r'[1-3][0-9]|[1-9]',
    r'(?!(?:\w*[cr]stat|\w*leavestat|\w*flip_status|\w*rowstatus|prestat|tunestat|nodestat|pstatus|dstatus)\b)'
    r'(?:\w*(?:stat|status)|ls|st2)', (r'(?:stat(?:us)?|st2)\b', r'ls\b'),
    'solution status', True)
WHERE_CODES = NamedSmall(r'1[01][0-9]|[1-9]|10', r'\w*where\w*', (r'where\w*',), 'callback where-from code', False)
# A function's value where a function returns a named status (the
# solution statuses of the status table, VNT_STAT_*, VNTMIP_*).
NAMED_STATUS_RETURN = re.compile(r'\breturn\b[^;{}]*\b(?:VNT_STAT_|VNTMIP_)\w+')
BRACES = re.compile(r'[{}]')
CONTROL = re.compile(r'\b(?:if|for|while|switch|catch)\s*$')
DIGITS = re.compile(r'[0-9]+')


# What mask blanks: comments, string and character literals (a quote after
# a letter or digit is a digit separator), and the #include lines it skips.
MASKED = re.compile(r'(//[^\n]*|/\*.*?(?:\*/|\Z))|(#include[^\n]*)|'
                    r'(?:(")((?:\\.|[^"\\])*)("?)|(?<![A-Za-z0-9])(\')((?:\\.|[^\'\\])*)(\'?))', re.S)


def blank(s):
    return re.sub(r'[^\n]', ' ', s)


def mask(text):
    """The text with comments and string and character literals blanked."""
    def sub(m):
        if m.group(1):
            return blank(m.group(1))
        if m.group(2):
            return m.group(2)
        q = 3 if m.group(3) else 6
        return m.group(q) + blank(m.group(q + 1)) + m.group(q + 2)
    return MASKED.sub(sub, text)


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


def top_args(m, a, b):
    """The top-level arguments of the call whose parentheses enclose m[a:b],
    with their offsets."""
    out, d, s = [], 0, a
    for j in range(a, b):
        ch = m[j]
        if ch in '([{':
            d += 1
        elif ch in ')]}':
            d -= 1
        elif ch == ',' and d == 0:
            out.append((s, m[s:j]))
            s = j + 1
    out.append((s, m[s:b]))
    return out


def known_codes():
    """The values of the error codes (vanto_errors.h) and of the internal
    statuses (base/err.h)."""
    codes = set()
    text = open(os.path.join(ROOT, 'include', 'vanto', 'vanto_errors.h'), encoding='utf-8').read()
    codes.update(int(v) for v in re.findall(r'^#define\s+VNTERR_\w+\s+([0-9]+)', text, re.M))
    text = open(os.path.join(SRC, 'base', 'err.h'), encoding='utf-8').read()
    codes.update(int(v) for v in re.findall(r'^\s*ERR_\w+\s*=\s*([0-9]{4})\b', text, re.M))
    return codes


def switch_cases(m, switches, over, case_re, group):
    """Offsets of the literals (group of case_re) of the case labels of the
    switches whose condition m[a:b] satisfies over(a, b)."""
    out = []
    for hit in switches:
        a = hit.end() - 1
        b = close_of(m, a)
        if not over(a, b):
            continue
        k = b
        while k < len(m) and m[k] in ' \t\n':
            k += 1
        if k < len(m) and m[k] == '{':
            out += [c.start(group) for c in case_re.finditer(m, k, close_of(m, k))]
    return out


def bare_codes(text, lit=ERROR_CODES, known=None, tests=False, m=None, hits=None):
    """Offsets of the literals of kind lit that stand as
    statuses. With a set of known values, a literal outside a comparison with
    a status counts only where its value is a status of the kind: a test's
    counts and sizes (1000 columns) share the other forms. The expectations
    of gtest are read in the test files. m is the masked text and hits a
    cache of the matches that do not depend on the kind, when the caller
    checks several kinds."""
    if m is None:
        m = mask(text)
    if hits is None:
        hits = {}

    def each(rule):
        if rule not in hits:
            hits[rule] = list(rule.finditer(m))
        return hits[rule]

    found = set()
    compared = set()
    code_re = lit.code_re
    if not code_re.search(m):
        return []  # every rule below needs such a literal
    for rule in (RETURN, ASSIGN):
        for hit in each(rule):
            seg = hit.group(0)
            for c in code_re.finditer(seg):
                p, q = prev_tok(seg, c.start()), next_tok(seg, c.end(2))
                lead = seg[:c.start()].rstrip(' -\n\t')
                # (an = that ends a comparison, <= or ==, makes no value)
                assign = p == '=' and lead[-2:-1] not in ('<', '>', '=', '!')
                whole = lead.endswith('return') or p == '?' or assign or (p == ':' and not lead.endswith('::'))
                if rule is RETURN and p == ',' and q == ';' and depth_at(seg, c.start()) == 0:
                    whole = True
                if rule is RETURN and p == '(' and lead[:-1].rstrip().endswith('return'):
                    whole = True
                if not whole or (depth_at(seg, c.start()) != 0 and p != '('):
                    continue
                if q in (';', ':', ')', ','):
                    found.add(hit.start() + c.start(2))
    for hit in lit.throw.finditer(m):
        found.add(hit.start(2))
    for rule in lit.compare:
        for hit in rule.finditer(m):
            compared.add(hit.start(2))
    if tests:
        for hit in each(EXPECT):
            a, b = hit.end() - 1, close_of(m, hit.end() - 1)
            args = top_args(m, a + 1, b - 1)
            if len(args) != 2:
                continue
            for (start, arg), (_, other) in ((args[0], args[1]), (args[1], args[0])):
                c = lit.arg_re.fullmatch(arg)
                if c and STATUS_OPERAND.search(other):
                    found.add(start + c.start(1))
    for hit in each(FUNC):
        a, b = hit.end() - 1, close_of(m, hit.end() - 1)
        seg = m[a:b]
        for c in code_re.finditer(seg):
            p, q = prev_tok(seg, c.start()), next_tok(seg, c.end(2))
            if depth_at(seg, c.start()) == 1 and p in '(,?:' and q in ',):':
                found.add(a + c.start(2))
    found.update(switch_cases(m, each(SWITCH), lambda a, b: STATUS_TOKEN.search(m[a:b]), lit.case, 2))
    if known is not None:
        found = {p for p in found if int(DIGITS.match(m, p).group(0)) in known}
        if lit.filter_compared:
            compared = {p for p in compared if int(DIGITS.match(m, p).group(0)) in known}
    return sorted(found | compared)


def function_bodies(m):
    """The (open, close) offsets of the bodies of the functions and lambdas
    of the masked text m: blocks whose brace follows the parameter list (a
    closing parenthesis, maybe with const, noexcept, override, mutable or a
    trailing return type between) that is not the condition of a control
    statement."""
    out, stack = [], []
    tail = re.compile(r'\)\s*(?:(?:const|noexcept|override|mutable|final)\s*)*(?:->\s*[\w:<>*&\s]+)?$')
    for b in BRACES.finditer(m):
        i, ch = b.start(), b.group(0)
        if ch == '{':
            head = m[max(0, i - 200):i]
            t = tail.search(head)
            fn = False
            if t:
                # the opening parenthesis of the list that closes at t
                j, d = max(0, i - 200) + t.start(), 0
                while j >= 0:
                    if m[j] == ')':
                        d += 1
                    elif m[j] == '(':
                        d -= 1
                        if d == 0:
                            break
                    j -= 1
                fn = j >= 0 and not CONTROL.search(m[max(0, j - 20):j])
            stack.append((i, fn))
        elif ch == '}' and stack:
            o, fn = stack.pop()
            if fn:
                out.append((o, i + 1))
    return out


def kind_operand(kind, text):
    """Whether the expression text is a variable of the kind (maybe a
    member: r.status, lp->status) or a call of a function of its names."""
    call = re.fullmatch(r'(?:[\w\]\)]+(?:->|\.))*(\w+)\s*\(.*\)', text, re.S)
    if call:
        name = call.group(1)
        return text.startswith(name) and name != 'status' and bool(kind.name.fullmatch(name))
    var = re.fullmatch(r'\**(?:[\w\]\)]+(?:->|\.))*(\w+)', text)
    return bool(var and kind.name.fullmatch(var.group(1)))


def small_codes(m, kind, known, tests=False, hits=None):
    """Offsets of the literals of the small kind that stand as its codes in
    the masked text m (see NamedSmall). In the test files an operand of
    EXPECT_EQ/NE or ASSERT_EQ/NE counts too where the other one is a
    variable of the kind or a call of a function of its names (VNTgetstat);
    hits caches the expectations."""
    found = set()
    if not kind.code_re.search(m):
        return []
    if tests:
        if hits is None:
            hits = {}
        if EXPECT not in hits:
            hits[EXPECT] = list(EXPECT.finditer(m))
        for hit in hits[EXPECT]:
            a, b = hit.end() - 1, close_of(m, hit.end() - 1)
            args = top_args(m, a + 1, b - 1)
            if len(args) != 2:
                continue
            for (start, arg), (_, other) in ((args[0], args[1]), (args[1], args[0])):
                c = kind.arg_re.fullmatch(arg)
                if c and kind_operand(kind, other.strip()):
                    found.add(start + c.start(1))
    for key in (k for r in kind.keys for k in r.finditer(m)):
        e = key.end()
        s = WORD_START.search(m, max(0, e - 80), key.start()).start()
        if not kind.name.fullmatch(m, s, e):
            continue
        if m.startswith('(', e):
            # a call of a function of the kind's names (VNTgetstat)
            # compared; not status(j), a basis status by index
            hit = VS_NUMBER.match(m, close_of(m, e))
            if hit and m[s:e] != 'status' and (s == 0 or m[s - 1] not in '.>'):
                found.add(hit.start(1))
            continue
        if NOT_VALUE.match(m, e):
            continue
        hit = VS_NUMBER.match(m, e)
        if hit:
            found.add(hit.start(1))
        hit = NUMBER_VS.search(m, max(0, s - 80), s)
        if hit:
            found.add(hit.start(1))
        hit = ASSIGNED.match(m, e)
        if not hit:
            continue
        # the value: from the = to the end of the statement or to a comma
        # that starts the next operand of a comma expression
        seg = hit.group(0)
        top = [i for i, ch in enumerate(seg) if ch == ',' and depth_at(seg, i) == 0]
        seg = seg[:top[0] + 1] if top else seg
        first = seg.index('=')
        for c in kind.code_re.finditer(seg):
            p, q = prev_tok(seg, c.start()), next_tok(seg, c.end(1))
            lead = seg[:c.start()].rstrip(' \n\t')
            if depth_at(seg, c.start()) != 0 or q not in (';', ':', ','):
                continue
            if len(lead) == first + 1 or p == '?' or (p == ':' and not lead.endswith('::')):
                found.add(hit.start() + c.start(1))

    def over(a, b):
        return any(kind.name.fullmatch(w.group(0)) and not NOT_VALUE.match(m, w.end()) for w in WORDS.finditer(m, a, b))

    found.update(switch_cases(m, SWITCH.finditer(m), over, kind.case, 1))
    if kind.returns and NAMED_STATUS_RETURN.search(m):
        bodies = function_bodies(m)
        for o, c in bodies:
            body = m[o:c]
            if not NAMED_STATUS_RETURN.search(body):
                continue
            inner = [(a, b) for a, b in bodies if o < a and b <= c]
            for hit in RETURN.finditer(m, o, c):
                if any(a <= hit.start() < b for a, b in inner):
                    continue
                seg = hit.group(0)
                for lit in kind.code_re.finditer(seg):
                    p, q = prev_tok(seg, lit.start()), next_tok(seg, lit.end(1))
                    lead = seg[:lit.start()].rstrip(' \n\t')
                    if depth_at(seg, lit.start()) != 0 or q not in (';', ':'):
                        continue
                    if lead.endswith('return') or p == '?' or (p == ':' and not lead.endswith('::')):
                        found.add(hit.start() + lit.start(1))
    return sorted(p for p in found if int(DIGITS.match(m, p).group(0)) in known)


def solution_statuses():
    """The values of the solution statuses of the continuous optimizers
    (vanto_status.def, 1 to 40)."""
    text = open(os.path.join(ROOT, 'include', 'vanto', 'vanto_status.def'), encoding='utf-8').read()
    return {int(v) for v in re.findall(r'^VNT_STATROW(?:_ANON)?\(\w+, ([1-9][0-9]?),', text, re.M)}


def where_codes():
    """The values of the callbacks' where-from codes (vanto_callback.def)."""
    text = open(os.path.join(ROOT, 'include', 'vanto', 'vanto_callback.def'), encoding='utf-8').read()
    return {int(v) for v in re.findall(r'^VNT_CBWHERE\(\w+, ([0-9]+)\)', text, re.M)}


def mip_statuses():
    """The values of the MIP statuses (vanto_status.def, 101 to 134)."""
    text = open(os.path.join(ROOT, 'include', 'vanto', 'vanto_status.def'), encoding='utf-8').read()
    return {int(v) for v in re.findall(r'^VNT_STATROW(?:_ANON)?\(\w+, (1[0-3][0-9]),', text, re.M)}


class NamedArgument:
    """A function whose argument at position `index` (from 0) is a kind
    that has names: a number there fails."""

    def __init__(self, key, functions, index, what):
        # key: a string every name of the functions holds, found fast
        self.key = key
        self.call = re.compile(r'(?<![\w.>])(?:' + functions + r')\s*\(')
        self.index = index
        self.what = what


NAMED_ARGUMENTS = (
    NamedArgument('prob_invalidate', r'prob_invalidate', 2, 'bare change kind (CHANGE_*, problem/prob_inval.def)'),
    NamedArgument('mip_nodeslots_', r'mip_nodeslots_(?:get|take|put)', 1, 'bare node slot (MIP_HELD_*, mip/mip_node.h)'),
    NamedArgument('mip_shared_', r'mip_shared_(?:object|holders|borrowed|release|offer|set)', 1,
                  'bare shared slot (MIP_SLOT_*, mip/mip_threadcopy.h)'),
    NamedArgument('mip_shared_attach', r'mip_shared_attach', 2, 'bare shared slot (MIP_SLOT_*, mip/mip_threadcopy.h)'),
)
# A number as a value: maybe in parentheses, maybe cast (prob_change(17),
# static_cast<prob_change>(17), (int)17).
BARE_VALUE = re.compile(r'\(*\s*(?:(?:static_cast\s*<[\w:\s]+>|\(\s*[\w:]+\s*\)|prob_change|mip_heldslot|mip_slot_kind)\s*)?'
                        r'\(*\s*[-+]?\s*([0-9]+)\s*\)*')


def bare_arguments(m, rule):
    """Offsets of the numbers passed as the named argument of the rule's
    functions in the masked text m."""
    found = []
    for hit in rule.call.finditer(m):
        a = hit.end() - 1
        b = close_of(m, a)
        args = top_args(m, a + 1, b - 1)
        if len(args) <= rule.index:
            continue
        start, arg = args[rule.index]
        values = [(start, arg)]
        # the branches of a conditional: after its top-level ? and :
        q = [i for i, ch in enumerate(arg) if ch == '?' and depth_at(arg, i) == 0]
        if q:
            c = [i for i, ch in enumerate(arg) if ch == ':' and i > q[0] and depth_at(arg, i) == 0 and
                 arg[i - 1:i + 1] != '::' and arg[i:i + 2] != '::']
            if c:
                values = [(start + q[0] + 1, arg[q[0] + 1:c[0]]), (start + c[0] + 1, arg[c[0] + 1:])]
        for s, v in values:
            lead = len(v) - len(v.lstrip())
            hit2 = BARE_VALUE.fullmatch(v.strip())
            if hit2:
                found.append(s + lead + hit2.start(1))
    return found


class CastKind:
    """A number cast to a scoped kind enumeration."""

    def __init__(self, enum, what):
        self.key = enum
        self.cast = re.compile(r'(?:static_cast\s*<\s*' + enum + r'\s*>\s*\(|(?<![\w:])' + enum +
                               r'\s*[({])\s*[-+]?\s*([0-9]+)')
        self.what = what

    def positions(self, m):
        return [hit.start(1) for hit in self.cast.finditer(m)]


CAST_KINDS = (CastKind('pre_kind', 'bare reduction kind (pre_kind, presolve/pre.h)'),)


def file_faults(path, passes, tests, small=()):
    text = open(path, encoding='utf-8').read()
    lines = text.split('\n')
    out = []
    m, hits = mask(text), {}
    found = [(lit, bare_codes(text, lit, known, tests, m, hits)) for lit, known in passes]
    found += [(kind, small_codes(m, kind, known, tests, hits)) for kind, known in small]
    found += [(rule, bare_arguments(m, rule)) for rule in NAMED_ARGUMENTS if rule.key in m]
    found += [(rule, rule.positions(m)) for rule in CAST_KINDS if rule.key in m]
    for lit, positions in found:
        for pos in positions:
            ln = text.count('\n', 0, pos) + 1
            if 'not a status' not in lines[ln - 1] and not (isinstance(lit, CastKind) and
                                                             'not a kind' in lines[ln - 1]):
                out.append(f'{os.path.relpath(path, ROOT)}:{ln}: {lines[ln - 1].strip()}  ({lit.what})')
    return out


def main():
    bad = []
    codes, mip = known_codes(), mip_statuses()
    small = ((SOLUTION_STATUSES, solution_statuses()), (WHERE_CODES, where_codes()))
    for top, tests in ((SRC, False), (TESTS, True)):
        passes = ((ERROR_CODES, codes if tests else None), (MIP_STATUSES, mip))
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames.sort()
            for f in sorted(filenames):
                if f.endswith(('.cpp', '.h')):
                    bad += file_faults(os.path.join(dirpath, f), passes, tests, small)
    for b in bad:
        print(b)
    if bad:
        print(f'{len(bad)} bare status(es) or kind(s): use the VNTERR_* or VNTMIP_* name (vanto_errors.h, '
              'vanto_status.def), the internal name (base/err.h), a range helper of base/err.h or the name of the '
              'kind', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
