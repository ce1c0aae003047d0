#!/usr/bin/env python3
"""Checks the documents a newcomer reads: README.md, docs/ and each top folder's README.md.

Usage: check_docs.py <source root>

Refuses a heading that repeats within one document (its anchor would be taken twice and a
reader cannot tell the sections apart), a link to a file or a heading that does not exist,
and a path of the tree named in the text (a word that starts with one of the tree's top
folders and names a file or folder below it, or a file pair without its extension) that does
not exist. Paths with a placeholder (<area>, *) are patterns and pass; text inside fenced
blocks is command lines and output, not checked.

Prints each fault as "<file>:<line>: <what>" and exits 1 when there is one.
"""
import os
import re
import sys

HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
LINK = re.compile(r"\]\(([^)\s]+)\)")
# A path of the tree: a top folder, a slash, then path characters. The top folders are read
# from the root, so a new one is checked from its first document on.
PATH_CHARS = r"[A-Za-z0-9_.+\-/<>*]"


def documents(root):
    found = []
    if os.path.isfile(os.path.join(root, "README.md")):
        found.append("README.md")
    for dirpath, dirnames, filenames in os.walk(os.path.join(root, "docs")):
        dirnames.sort()
        for name in sorted(filenames):
            if name.endswith(".md"):
                found.append(os.path.relpath(os.path.join(dirpath, name), root))
    for top in sorted(os.listdir(root)):
        if top != "docs" and os.path.isfile(os.path.join(root, top, "README.md")):
            found.append(top + "/README.md")
    return [f.replace(os.sep, "/") for f in found]


def top_folders(root):
    return sorted(d for d in os.listdir(root)
                  if os.path.isdir(os.path.join(root, d)) and not d.startswith(".")
                  and d != "build")


def slug(title):
    """The anchor a heading gets where the documents are read: lower case, punctuation but
    hyphens and underscores dropped, spaces as hyphens."""
    return re.sub(r"[^\w\- ]", "", title.lower()).replace(" ", "-")


def anchors(root, rel):
    found = set()
    fenced = False
    with open(os.path.join(root, rel), encoding="utf-8") as f:
        for line in f:
            if line.lstrip().startswith("```"):
                fenced = not fenced
            m = None if fenced else HEADING.match(line)
            if m:
                found.add(slug(m.group(2)))
    return found


def exists(root, word):
    """A path names a file or folder, or without its extension a file pair (gx_text names
    gx_text.h and gx_text.cpp)."""
    where = os.path.join(root, word)
    return any(os.path.exists(where + ext) for ext in ("", ".h", ".cpp", ".py"))


def check_document(root, rel, path_word):
    faults = []
    seen = {}
    fenced = False
    with open(os.path.join(root, rel), encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if line.lstrip().startswith("```"):
                fenced = not fenced
                continue
            if fenced:
                continue
            m = HEADING.match(line)
            if m:
                title = m.group(2)
                if title in seen:
                    faults.append("%s:%d: heading \"%s\" repeats the one at line %d"
                                  % (rel, number, title, seen[title]))
                else:
                    seen[title] = number
            for target in LINK.findall(line):
                if re.match(r"^[a-z]+:", target):
                    continue
                path, _, anchor = target.partition("#")
                where = os.path.normpath(os.path.join(os.path.dirname(rel), path or
                                                      os.path.basename(rel)))
                if not os.path.exists(os.path.join(root, where)):
                    faults.append("%s:%d: link to %s, which does not exist" % (rel, number, path))
                elif anchor and where.endswith(".md") and anchor not in anchors(root, where):
                    faults.append("%s:%d: link to %s, whose heading does not exist"
                                  % (rel, number, target))
            for word in path_word.findall(LINK.sub("]()", line)):
                word = word.rstrip(".")
                if "<" in word or ">" in word or "*" in word:
                    continue
                if not exists(root, word):
                    faults.append("%s:%d: %s does not exist" % (rel, number, word))
    return faults


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = argv[1]
    tops = "|".join(re.escape(t) for t in top_folders(root))
    path_word = re.compile(r"(?<![\w./-])((?:%s)/%s*)" % (tops, PATH_CHARS))
    docs = documents(root)
    faults = []
    for rel in docs:
        faults += check_document(root, rel, path_word)
    for fault in faults:
        print(fault)
    print("%d documents checked, %d faults" % (len(docs), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
