#!/usr/bin/python3
"""Writes the licence notices file from the Debian packages this build links against.

Usage: make_notices.py LIBRARIES_LIST OUTPUT [NODE_MODULES]
Each line of the list is "package | display name [| licence]"; the licence is read from
Debian's copyright file unless the line names it (for files not in the machine-readable form). Packages
that are not installed on the build machine are left out, since the build cannot link them.
A package written "npm:NAME" is an npm package under NODE_MODULES whose file ships beside the
program: its version, author and licence come from its package.json, the licence's text from the
package or, failing that, from Debian's common licences.
"""
import json
import os
import subprocess
import sys

RULE_EQ = "=" * 72
RULE_DASH = "-" * 72

INTRO = """Sonvela uses the following libraries, as packaged by Debian (or, where said, by npm).
Each entry gives the library, the version this build was made with, its licence
and the copyright and licence text that Debian ships with it."""


def installed_version(package):
    result = subprocess.run(["dpkg-query", "-W", "-f=${Status}\t${Version}", package],
                            capture_output=True, text=True)
    if result.returncode != 0:
        return None
    status, _, version = result.stdout.partition("\t")
    return version if status.endswith("installed") and not status.startswith("deinstall") else None


def licence_name(copyright_text):
    # Machine-readable copyright files name the licence of the "Files: *" stanza first.
    in_main = False
    for line in copyright_text.splitlines():
        if line.startswith("Files:"):
            in_main = line.split(":", 1)[1].strip() == "*"
        elif in_main and line.startswith("License:") and line.split(":", 1)[1].strip():
            return line.split(":", 1)[1].strip()
    for line in copyright_text.splitlines():
        if line.startswith("License:") and line.split(":", 1)[1].strip():
            return line.split(":", 1)[1].strip()
    return "see the text below"


def npm_entry(node_modules, package, name):
    folder = os.path.join(node_modules, package)
    try:
        with open(os.path.join(folder, "package.json"), encoding="utf-8") as f:
            meta = json.load(f)
    except (OSError, ValueError):
        return None
    licence = str(meta.get("license", "")) or "see the package"
    author = meta.get("author", "")
    if isinstance(author, dict):
        author = author.get("name", "")
    text = ""
    for candidate in ("LICENSE", "LICENSE.md", "LICENSE.txt", "LICENCE"):
        try:
            with open(os.path.join(folder, candidate), encoding="utf-8", errors="replace") as f:
                text = f.read()
            break
        except OSError:
            continue
    if not text:
        try:
            with open(f"/usr/share/common-licenses/{licence}", encoding="utf-8", errors="replace") as f:
                text = f.read()
        except OSError:
            text = f"Licensed under {licence}."
    heading = f"The npm package {package}" + (f", by {author}" if author else "") + f", under {licence}."
    return (name or package, str(meta.get("version", "")), licence, heading + "\n\n" + text.strip())


def main():
    listing, output = sys.argv[1], sys.argv[2]
    node_modules = sys.argv[3] if len(sys.argv) > 3 else ""
    entries = []
    with open(listing, encoding="utf-8") as f:
        for raw in f:
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            fields = [field.strip() for field in line.split("|")]
            package, name = fields[0], fields[1] if len(fields) > 1 else ""
            licence = fields[2] if len(fields) > 2 else ""
            if package.startswith("npm:"):
                entry = npm_entry(node_modules, package[4:], name) if node_modules else None
                if entry:
                    name_, version_, licence_, text_ = entry
                    text_ = text_.replace("\n" + RULE_EQ + "\n", "\n" + "=" * 71 + "\n")
                    entries.append((name_, version_, licence_, text_))
                continue
            version = installed_version(package)
            if version is None:
                continue
            try:
                with open(f"/usr/share/doc/{package}/copyright", encoding="utf-8", errors="replace") as c:
                    text = c.read()
            except OSError:
                text = "See the package's copyright file."
            # A line of 72 "=" inside a text would end the entry early.
            text = text.replace("\n" + RULE_EQ + "\n", "\n" + "=" * 71 + "\n")
            entries.append((name or package, version, licence or licence_name(text), text.strip()))
    with open(output, "w", encoding="utf-8") as out:
        out.write(INTRO + "\n")
        for name, version, licence, text in entries:
            out.write(f"\n{RULE_EQ}\n{name}\n{version}\n{licence}\n{RULE_DASH}\n{text}\n")


if __name__ == "__main__":
    main()
