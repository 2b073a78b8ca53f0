#!/usr/bin/env python3
"""Checks every relative link of the Markdown pages below a folder: each
must lead to a file that is there and, with #anchor, to a heading of it.
Used on the installed /usr/share/doc/tolmiran/ and on the source tree.

    doc_links.py FOLDER
"""
import os
import re
import sys

LINK = re.compile(r'\]\(([^)\s]+)\)')


def anchor_of(heading):
    """A heading's anchor as Markdown renderers make it."""
    text = heading.strip().lower().replace('`', '')
    return re.sub(r'[^\w\- ]', '', text).replace(' ', '-')


def anchors(path):
    with open(path, encoding='utf-8') as f:
        return {anchor_of(h) for h in re.findall(r'^#+ (.*)$', f.read(), re.M)}


def main(root):
    links, bad = 0, []
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith('.md'):
                continue
            page = os.path.join(folder, name)
            with open(page, encoding='utf-8') as f:
                text = f.read()
            for target in LINK.findall(text):
                if re.match(r'[a-z]+:', target):
                    continue
                links += 1
                file_part, _, anchor = target.partition('#')
                dest = os.path.normpath(os.path.join(folder, file_part)) if file_part else page
                if not os.path.isfile(dest):
                    bad.append(f'{page}: {target}: no file {dest}')
                elif anchor and anchor not in anchors(dest):
                    bad.append(f'{page}: {target}: no heading #{anchor} in {dest}')
    for line in bad:
        print(line)
    print(f'{links} links checked below {root}, {len(bad)} broken')
    return 1 if bad or links == 0 else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
