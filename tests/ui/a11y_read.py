#!/usr/bin/python3
"""Prints the accessible tree of one running program, a node a line: [role] 'name' = 'text', where
the text is what a screen reader reads from a text node. Only showing nodes are printed.

Usage: a11y_read.py APP_NAME
Needs an AT-SPI bus (with-a11y-bus) and Debian's python3-pyatspi.
"""
import sys

import pyatspi


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except Exception:
        return None


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    try:
        showing = node.getState().contains(pyatspi.STATE_SHOWING)
        role, name = node.getRoleName(), node.name
    except Exception:
        return
    if showing or depth < 2:
        line = f"[{role}] {name!r}"
        if role in ("text", "entry", "paragraph"):
            content = text_of(node)
            if content is not None:
                line += f" = {content!r}"
        print(line)
    for i in range(node.childCount):
        try:
            walk(node.getChildAtIndex(i), depth + 1)
        except Exception:
            continue


def main():
    want = sys.argv[1]
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == want:
            walk(app)
            return
    print(f"no accessible application named {want}", file=sys.stderr)
    sys.exit(1)


main()
