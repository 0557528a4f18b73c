#!/usr/bin/python3
"""Writes the licence notices file from the Debian packages this build links against.

Usage: make_notices.py LIBRARIES_LIST OUTPUT
Each line of the list is "package | display name [| licence]"; the licence is read from
Debian's copyright file unless the line names it (for files not in the machine-readable form). Packages
that are not installed on the build machine are left out, since the build cannot link them.
"""
import subprocess
import sys

RULE_EQ = "=" * 72
RULE_DASH = "-" * 72

INTRO = """Sonvela uses the following libraries, as packaged by Debian.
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


def main():
    listing, output = sys.argv[1], sys.argv[2]
    entries = []
    with open(listing, encoding="utf-8") as f:
        for raw in f:
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            fields = [field.strip() for field in line.split("|")]
            package, name = fields[0], fields[1] if len(fields) > 1 else ""
            licence = fields[2] if len(fields) > 2 else ""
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
