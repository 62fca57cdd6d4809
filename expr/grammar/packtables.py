#!/usr/bin/env python3
"""Packs the formula grammar's LALR(1) automaton into the library's parse-table resource.

Run by hand after changing expr.y (needs bison); writes ../core/parsetable.h, which is
committed, so the build never needs bison. The resource is 656 bytes: seven arrays of
signed 16-bit little-endian words (see parser.cpp for how the engine reads them):

  offset words  array
  0      17     default action of states 0-16: a rule, or ~index into the reduce lists
  34     10     reduce lists: (token, rule) pairs; a negative token closes with the rule
                for every other token
  54     149    shift lists: tokens in descending order from the list start, closed by a
                negative word; the k-th token's target (complemented) stands k+1 words
                before the list start
  352    37     per state 0-36: index of its shift list (first word negative: none)
  426    43     goto lists per left-hand symbol: ~default at the start, then source states
                in descending order, closed by a negative word; the k-th source's target
                (complemented) stands k+1 words before the start
  512    33     per rule: index of its left-hand symbol's goto list
  578    39     per rule: length of its right-hand side

States: 0-16 reduce (by default or by lookahead), 17-35 only shift, 36 is the start,
and entering a state from 37 up reduces rule (state - 20) at once.
"""
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
SIZES = [17, 10, 149, 37, 43, 33, 39]
REDUCE_STATE_OFFSET = 20
START = 36

TOKENS = {'$end': 0, 'NUMBER': 257, 'TEXT': 258, 'NAME': 259, 'AND': 260, 'OR': 261,
          'LE': 262, 'GE': 263, 'NE': 264, 'NOT': 267}


def token_number(symbol):
    if symbol in TOKENS:
        return TOKENS[symbol]
    assert symbol.startswith("'") and len(symbol) == 3, symbol
    return ord(symbol[1])


def library_rule(bison_rule):
    return 0 if bison_rule == 0 else bison_rule + 2


def main():
    with tempfile.TemporaryDirectory() as tmp:
        xml = os.path.join(tmp, 'expr.xml')
        subprocess.run(['bison', '-Wno-other', '--xml=' + xml, '-o', os.path.join(tmp, 'e.c'),
                        os.path.join(HERE, 'expr.y')], check=True)
        root = ET.parse(xml).getroot()

    rules = {}  # library rule -> (lhs, length)
    for r in root.iter('rule'):
        n = int(r.get('number'))
        lhs = r.find('lhs').text
        rhs = [s for s in r.find('rhs') if s.tag == 'symbol']
        rules[library_rule(n)] = (lhs, len(rhs))

    states = {}
    for st in root.iter('state'):
        n = int(st.get('number'))
        shifts, gotos, reductions = {}, {}, []
        tr = st.find('actions/transitions')
        for t in (tr if tr is not None else []):
            if t.get('type') == 'shift':
                shifts[t.get('symbol')] = int(t.get('state'))
            else:
                gotos[t.get('symbol')] = int(t.get('state'))
        rd = st.find('actions/reductions')
        for x in (rd if rd is not None else []):
            if x.get('enabled') == 'true':
                reductions.append((x.get('symbol'), x.get('rule')))
        states[n] = dict(shifts=shifts, gotos=gotos, reductions=reductions)

    # The state that shifts the end of the text accepts: rule 0 on the end, rule 1 (the
    # failure) on anything else. The state it would shift to disappears.
    accept_after = None
    for n, s in states.items():
        if '$end' in s['shifts']:
            accept_after = s['shifts'].pop('$end')
            s['reduce_list'] = [(0, 0)]
            s['reduce_default'] = 1
    for n, s in states.items():
        if 'reduce_list' in s or n == accept_after:
            continue
        default = [r for sym, r in s['reductions'] if sym == '$default']
        explicit = [(sym, r) for sym, r in s['reductions'] if sym != '$default']
        assert not explicit, (n, explicit)
        if default:
            s['reduce_default'] = library_rule(int(default[0]))

    reducing = [n for n, s in states.items() if 'reduce_default' in s and s['shifts']
                or 'reduce_list' in s]
    reduce_only = [n for n, s in states.items()
                   if n != accept_after and 'reduce_default' in s and not s['shifts']
                   and 'reduce_list' not in s]
    shifting = [n for n, s in states.items()
                if n != accept_after and 'reduce_default' not in s and n != 0]
    number = {}
    for i, n in enumerate(sorted(reducing)):
        number[n] = i
    assert len(reducing) == 17, len(reducing)
    for i, n in enumerate(sorted(shifting)):
        number[n] = 17 + i
    assert len(shifting) == 19, len(shifting)
    number[0] = START
    for n in reduce_only:
        rule = states[n]['reduce_default']
        assert rule + REDUCE_STATE_OFFSET > START, (n, rule)
        number[n] = rule + REDUCE_STATE_OFFSET

    by_new = {number[n]: states[n] for n in number}

    # Default actions and reduce lists.
    defaults, reduce_lists = [], []
    for i in range(17):
        s = by_new[i]
        if 'reduce_list' in s:
            defaults.append(~len(reduce_lists))
            for tok, rule in s['reduce_list']:
                reduce_lists += [tok, rule]
            reduce_lists += [-1, s['reduce_default']]
        else:
            defaults.append(s['reduce_default'])

    # Shift lists, identical ones shared, each closing word the next list's first target.
    shift_words, shift_index, known = [], [0] * 37, {}
    for i in range(37):
        s = by_new[i]
        pairs = sorted(((token_number(sym), number[t]) for sym, t in s['shifts'].items()),
                       reverse=True)
        key = tuple(pairs)
        if not pairs:
            continue
        if key not in known:
            targets = [~t for _, t in reversed(pairs)]
            if shift_words and shift_words[-1] < 0:
                shift_words.pop()  # the previous list's closing word becomes our target
            shift_words += targets
            known[key] = len(shift_words)
            shift_words += [tok for tok, _ in pairs] + [-1]
        shift_index[i] = known[key]
    # States that shift nothing point at a negative word.
    negative = next(k for k, w in enumerate(shift_words) if w < 0)
    for i in range(37):
        if not by_new[i]['shifts']:
            shift_index[i] = negative

    # Goto lists per left-hand symbol.
    goto_words, goto_index = [], {}
    symbols = sorted({lhs for lhs, _ in rules.values() if lhs != '$accept'})
    for sym in symbols:
        pairs = sorted(((number[n], number[s['gotos'][sym]]) for n, s in states.items()
                        if sym in s['gotos']), reverse=True)
        targets = [t for _, t in pairs]
        default = max(set(targets), key=targets.count)
        exceptions = [(src, t) for src, t in pairs if t != default]
        if goto_words and goto_words[-1] < 0:
            goto_words.pop()
        goto_words += [~t for _, t in reversed(exceptions)]
        goto_index[sym] = len(goto_words)
        goto_words += [~default] + [src for src, _ in exceptions] + [-1]

    rule_goto = [goto_index.get(rules[r][0], 0) if r in rules else 0 for r in range(SIZES[5])]
    rule_length = [rules[r][1] if r in rules else 0 for r in range(SIZES[6])]
    rule_length[0] = 1  # accept pops the expression

    arrays = [defaults, reduce_lists, shift_words, shift_index, goto_words, rule_goto,
              rule_length]
    for a, size in zip(arrays, SIZES):
        assert len(a) <= size, (len(a), size)
        a += [-1] * (size - len(a))
    words = [w for a in arrays for w in a]
    data = b''.join((w & 0xFFFF).to_bytes(2, 'little') for w in words)
    assert len(data) == 656

    out = os.path.join(HERE, '..', 'core', 'parsetable.h')
    with open(out, 'w') as f:
        f.write('// Generated by expr/grammar/packtables.py from expr/grammar/expr.y; do not edit.\n')
        f.write('// The parse tables of the formula grammar: the resource "UD_RES_yyYACC".\n')
        f.write('#pragma once\n\n#include <cstdint>\n\nnamespace expr {\n\n')
        f.write('inline constexpr uint8_t kParseTable[%d] = {\n' % len(data))
        for k in range(0, len(data), 16):
            f.write('    ' + ', '.join('0x%02X' % b for b in data[k:k + 16]) + ',\n')
        f.write('};\n\n}  // namespace expr\n')
    print('wrote', out, file=sys.stderr)


if __name__ == '__main__':
    main()
