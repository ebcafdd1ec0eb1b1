#!/usr/bin/env python3
"""Fails when a file includes a header of a folder that its layer may not use.

usage: check_layers.py <top of the tree> [rules file]
The rules file (layers.txt beside this script by default) names, for each folder, the folders whose headers its
files may include besides their own. Prints one line per fault and exits 1 when there is any.
"""
import os
import re
import sys

SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc', '.c', '.inc')
SKIPPED_DIRS = {'.git', '.ci'}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def read_rules(path):
    rules, api = {}, []
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            if ':' not in line:
                raise SystemExit(f'{path}:{number}: expected "<folder>: <folders>"')
            key, value = (part.strip() for part in line.split(':', 1))
            if key == 'api':
                api = value.split()
            else:
                rules[key] = set(value.split())
    return rules, api


def owner(path, rules):
    """The longest rule key that is the path itself or a folder above it."""
    best = None
    for key in rules:
        if (path == key or path.startswith(key + '/')) and (best is None or len(key) > len(best)):
            best = key
    return best


def resolve(top, including, name, api):
    """The tree path of a quoted include, or None when the tree has no such header."""
    if name.startswith('../') or '/../' in name:
        return None
    candidates = [os.path.join(os.path.dirname(including), name), name]
    candidates += [os.path.join(folder, name) for folder in api]
    for candidate in candidates:
        if os.path.isfile(os.path.join(top, candidate)):
            return os.path.normpath(candidate)
    return None


def source_files(top):
    for folder, dirs, files in os.walk(top):
        rel = os.path.relpath(folder, top)
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED_DIRS and not d.startswith('build')
                         and not (rel == '.' and d == 'scripts'))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.normpath(os.path.join(rel, name))


def check(top, rules_path):
    rules, api = read_rules(rules_path)
    faults = []
    for path in source_files(top):
        layer = owner(path, rules)
        with open(os.path.join(top, path), encoding='utf-8', errors='replace') as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match or match.group(1) == '<':
                    continue
                name = match.group(2)
                where = f'{path}:{number}: "{name}"'
                if layer is None:
                    faults.append(f'{where}: {path} is in no layer')
                    continue
                header = resolve(top, path, name, api)
                if header is None:
                    faults.append(f'{where}: no such header in the tree (or a path that climbs with "..")')
                    continue
                target = owner(header, rules)
                if target != layer and target not in rules[layer]:
                    faults.append(f'{where}: {layer} may not include headers of {target or "an unlayered folder"}')
    return faults


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    top = argv[1]
    rules_path = argv[2] if len(argv) == 3 else os.path.join(os.path.dirname(os.path.abspath(__file__)), 'layers.txt')
    faults = check(top, rules_path)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
