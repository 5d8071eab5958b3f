#!/usr/bin/env python3
"""Every path and code name a document mentions in backticks exists in the tree.

A backticked token with a slash or a file ending is a path: it must name a
file or folder from the root, or a file in some folder of the tree (the
tables name files by their folder's heading). A token that looks like a C++
name (an identifier, optionally qualified, with or without a call's
parentheses) must occur in a tracked source file. Anything else in
backticks (values, commands, texts) is left alone.

usage: check_doc_names.py ROOT DOC...
"""
import os
import re
import subprocess
import sys

SOURCE_ENDINGS = ('.h', '.cpp', '.cmake', '.txt', '.py', '.in', '.ts', '.json', '.sh')
FILE_ENDING = re.compile(r'\.(h|cpp|cmake|md|py|json|trov|ts|qm|xlsx|txt|conf|in)$')
CODE_NAME = re.compile(r'^(?:[A-Za-z_][A-Za-z0-9_]*::)*[A-Za-z_][A-Za-z0-9_]*(?:\(\))?$')
# Words of the documents' prose and of C++ itself that are written in
# backticks without being names of this tree.
PLAIN = {'long', 'int', 'bool', 'double', 'char', 'void', 'main', 'fsync', 'poll', 'new',
         'delete', 'const', 'true', 'false', 'null', 'nullptr'}


def tracked_files(root):
    out = subprocess.run(['git', '-C', root, 'ls-files'], capture_output=True, text=True,
                         check=True).stdout.split('\n')
    return [f for f in out if f]


def main():
    root, docs = sys.argv[1], sys.argv[2:]
    files = tracked_files(root)
    names = set(files)
    folders = {os.path.dirname(f) for f in files}
    while '' in folders:
        folders.discard('')
    parents = set()
    for folder in folders:
        while folder:
            parents.add(folder)
            folder = os.path.dirname(folder)
    basenames = {}
    for f in files:
        basenames.setdefault(os.path.basename(f), []).append(f)
    text = []
    for f in files:
        if f.endswith(SOURCE_ENDINGS) and not f.startswith('docs/'):
            try:
                with open(os.path.join(root, f), encoding='utf-8', errors='replace') as source:
                    text.append(source.read())
            except OSError:
                pass
    corpus = '\n'.join(text)
    missing = []
    for doc in docs:
        with open(os.path.join(root, doc), encoding='utf-8') as handle:
            content = handle.read()
        # Code blocks hold diagrams and sample output, not references.
        content = re.sub(r'```.*?```', '', content, flags=re.S)
        for token in re.findall(r'`([^`\n]+)`', content):
            token = token.strip()
            if '/' in token or FILE_ENDING.search(token):
                if ' ' in token or token.startswith(('$', '-', 'http')) or '*' in token:
                    continue
                # A bare ending names a kind of file; build/ is made by the build.
                if re.fullmatch(r'\.[a-z]+', token) or token.startswith('build/'):
                    continue
                path = token.rstrip('/')
                if '<' in path or '{' in path:
                    continue
                if path in names or path in parents:
                    continue
                if os.path.basename(path) in basenames and '/' not in path:
                    continue
                if any(f.endswith('/' + path) for f in files) or any(
                        p.endswith('/' + path) for p in parents):
                    continue
                missing.append(f'{doc}: path `{token}`')
            elif CODE_NAME.match(token):
                name = token.removesuffix('()')
                if name in PLAIN or len(name) < 3:
                    continue
                last = name.split('::')[-1]
                if not re.search(r'\b' + re.escape(last) + r'\b', corpus):
                    missing.append(f'{doc}: name `{token}`')
    for line in missing:
        print(line)
    print(f'{len(missing)} names or paths the tree does not have')
    return 1 if missing else 0


if __name__ == '__main__':
    sys.exit(main())
