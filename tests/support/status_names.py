#!/usr/bin/env python3
"""Writes the table of status-code names that the tests print beside the numbers.

usage: status_names.py <output .cpp> <stamp> <header>...
The output is written only when its text changes; the stamp is touched at every run (the build's record of it).
Reads every enumerator of an `enum ... : int32_t` (the status tables) and every `constexpr int32_t kErr...`
constant from the headers, so the names are written once: in the headers themselves.
"""
import re
import sys

ENUM = re.compile(r'\benum\s+(?:class\s+)?(\w+\s*)?:\s*(?:std::)?int32_t\s*\{(.*?)\}\s*;', re.S)
ENUMERATOR = re.compile(r'^\s*(\w+)\s*(?:=\s*([^,]+?))?\s*$')
CONSTANT = re.compile(r'\bconstexpr\s+(?:std::)?int32_t\s+(kErr\w+)\s*=\s*(-?\s*\d+)\s*;')


def strip_comments(text):
    text = re.sub(r'/\*.*?\*/', ' ', text, flags=re.S)
    return re.sub(r'//[^\n]*', '', text)


def enumerators(body):
    """(name, value) of each enumerator whose value is known: a number, a name given before, or one more."""
    known, last = {}, -1
    for item in body.split(','):
        m = ENUMERATOR.match(item)
        if not m:
            continue
        name, value = m.group(1), m.group(2)
        if value is None:
            last += 1
        else:
            value = value.replace(' ', '')
            if re.fullmatch(r'-?\d+', value):
                last = int(value)
            elif value in known:
                last = known[value]
            else:
                continue
        known[name] = last
        yield name, last


def main():
    out, stamp, headers = sys.argv[1], sys.argv[2], sys.argv[3:]
    names = {}
    for header in headers:
        with open(header, encoding='utf-8') as f:
            text = strip_comments(f.read())
        for m in ENUM.finditer(text):
            for name, value in enumerators(m.group(2)):
                names.setdefault(value, set()).add(name)
        for m in CONSTANT.finditer(text):
            names.setdefault(int(m.group(2).replace(' ', '')), set()).add(m.group(1))
    rows = [f'    {{{value}, "{" or ".join(sorted(names[value]))}"}},' for value in sorted(names)]
    text = ('// Made by tests/support/status_names.py from the status tables of the headers; do not edit.\n'
            '#include "tests/support/StatusNames.h"\n\n'
            'namespace qv::test::detail {\n\n'
            'extern const StatusNameEntry kStatusNames[] = {\n' + '\n'.join(rows) + '\n};\n'
            f'extern const size_t kStatusNameCount = {len(rows)};\n\n'
            '}  // namespace qv::test::detail\n')
    # Written only when the table changes, so an edit elsewhere in a header relinks no test binary.
    try:
        with open(out, encoding='utf-8') as f:
            same = f.read() == text
    except FileNotFoundError:
        same = False
    if not same:
        with open(out, 'w', encoding='utf-8') as f:
            f.write(text)
    with open(stamp, 'w', encoding='utf-8'):
        pass

if __name__ == '__main__':
    main()
