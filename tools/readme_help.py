#!/usr/bin/env python3
"""Puts the output of `quorvane --help` into the README's command line
section, which a test holds to be exactly that text.

    tools/readme_help.py [BINARY]   (default: build/quorvane)
"""
import os
import re
import subprocess
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "quorvane")
    text = subprocess.run([binary, "--help"], check=True, capture_output=True, text=True).stdout
    path = os.path.join(ROOT, "README.md")
    readme = open(path).read()
    # The first code block of the section, whatever it holds now (merge
    # conflict marks included).
    block = re.compile(r"(## Command line\n\n```\n).*?(\n```\n)", re.S)
    if not block.search(readme):
        sys.exit("README.md has no command line block")
    readme = block.sub(lambda m: m.group(1) + text.rstrip("\n") + m.group(2), readme, count=1)
    open(path, "w").write(readme)
    print("README.md: command line block updated")


if __name__ == "__main__":
    main()
