#!/usr/bin/env python3
"""Writes the C++ source of the message table from messages.tsv; the build runs it whenever the data changes.

usage: make_message_table.py <messages.tsv> <output .cpp>
"""
import sys


def read(path):
    groups, texts = [], []
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            fields = line.split('\t')
            if fields[0] == 'group' and len(fields) == 4:
                groups.append((int(fields[1]), int(fields[2]), fields[3]))
            elif fields[0].isdigit() and len(fields) == 2:
                texts.append((int(fields[0]), fields[1]))
            else:
                raise SystemExit(f'{path}:{number}: neither a group nor a text')
    return groups, texts


def literal(text):
    # "\r" and "\n" are already C escapes; only quotes need one.
    return '"' + text.replace('"', '\\"') + '"'


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    groups, texts = read(argv[1])
    lines = ['// Made by settings/messages/make_message_table.py from messages.tsv; not edited by hand.',
             '#include "settings/MessageTable.h"', '', 'namespace qv::settings {', 'namespace {', '',
             'constexpr MessageText kTexts[] = {']
    lines += [f'    {{{number}u, {literal(text)}}},' for number, text in texts]
    lines += ['};', '', 'constexpr MessageGroup kGroups[] = {']
    lines += [f'    {{{base}u, {count}u, {literal(title)}}},' for base, count, title in groups]
    lines += ['};', '', '}  // namespace', '',
              'std::span<const MessageText> MessageTexts() { return kTexts; }',
              'std::span<const MessageGroup> MessageGroups() { return kGroups; }', '',
              '}  // namespace qv::settings', '']
    with open(argv[2], 'w', encoding='utf-8') as out:
        out.write('\n'.join(lines))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
