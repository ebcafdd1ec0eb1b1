#!/usr/bin/env python3
"""Writes messages.tsv, the settings library's numbered message texts, from the design text's message table.

usage: extract_messages.py <design text (markdown)> <messages.tsv>

Run once, by hand, when the table is taken over; the build reads only messages.tsv. The section is the one whose
heading ends in ": Message table"; in it, a line "Group <base>, <title> (<n> texts):" opens a group and each row
"| <number> | "<text>" |" gives one text, written as it stands between the outer quotes (inner quotes, blanks and
typos included; "\\r" and "\\n" stay as those two characters). Stops with an error when a group's stated count, the
order of the numbers, or the escapes are not as expected, so that nothing is taken over silently wrong.
"""
import re
import sys

HEADING = re.compile(r'^# .*: Message table\s*$')
GROUP = re.compile(r'^Group (\d+), (.*) \((\d+) texts\):\s*$')
ROW = re.compile(r'^\| (\d+) \| "(.*)" \|\s*$')
MAX_TEXT = 226  # characters, each "\r" or "\n" counting as one


def table_lines(path):
    with open(path, encoding='utf-8') as f:
        lines = f.read().split('\n')
    start = next(i for i, line in enumerate(lines) if HEADING.match(line))
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith('# ')), len(lines))
    return lines[start + 1:end]


def parse(lines):
    groups, rows = [], []
    for line in lines:
        m = GROUP.match(line)
        if m:
            groups.append([int(m.group(1)), int(m.group(3)), m.group(2), 0])
            continue
        m = ROW.match(line)
        if m:
            if not groups:
                raise SystemExit(f'row before any group: {line}')
            number, text = int(m.group(1)), m.group(2)
            if '\t' in text:
                raise SystemExit(f'{number}: a tab in the text')
            if re.search(r'\\[^rn]', text) or text.endswith('\\'):
                raise SystemExit(f'{number}: an escape other than \\r or \\n')
            if rows and number <= rows[-1][0]:
                raise SystemExit(f'{number}: numbers out of order')
            length = len(text.replace('\\r', '\r').replace('\\n', '\n'))
            if length > MAX_TEXT:
                raise SystemExit(f'{number}: {length} characters')
            groups[-1][3] += 1
            rows.append((number, text, groups[-1][0]))
        elif line.startswith('| ') and not line.startswith('| id ') and not line.startswith('|---'):
            raise SystemExit(f'a table line that is not a row: {line}')
    for base, stated, title, counted in groups:
        if stated != counted:
            raise SystemExit(f'group {base} ({title}): {counted} rows, {stated} stated')
    return groups, rows


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    groups, rows = parse(table_lines(argv[1]))
    with open(argv[2], 'w', encoding='utf-8', newline='\n') as out:
        out.write('# The settings library\'s numbered message texts. Written by extract_messages.py; not edited by '
                  'hand.\n')
        out.write('# "group" TAB <base> TAB <count> TAB <title> opens a group; <number> TAB <text> gives a text as it '
                  'is written,\n')
        out.write('# with "\\r" and "\\n" standing for a carriage return and a line feed.\n')
        for base, count, title, _ in groups:
            out.write(f'group\t{base}\t{count}\t{title}\n')
            for number, text, group in rows:
                if group == base:
                    out.write(f'{number}\t{text}\n')
    print(f'{len(rows)} texts in {len(groups)} groups', file=sys.stderr)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
