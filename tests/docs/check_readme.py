#!/usr/bin/env python3
"""Checks that the README's command table is the help of `tesmarin.exe /?`, word for word.

    check_readme.py README.md HELP_COMMAND...

HELP_COMMAND runs the program that prints the help from the program's own function
(tests/docs/help_text.cpp); with the argument "ko" it prints the Korean help. The README is
English: its table under "The command line" must hold the English help's command lines, each
"COMMAND \u2014 WHAT IT DOES" as a row "| `COMMAND` | WHAT IT DOES |", in the same order and
nothing more. The Korean help must name the same commands in the same order, and both helps
the exit codes of the README's exit-code table.
"""
import re
import subprocess
import sys

DASH = " \u2014 "


def help_text(command, language):
    out = subprocess.run(command + ([language] if language else []), check=True,
                         stdout=subprocess.PIPE).stdout
    return out.decode("utf-8").replace("\r\n", "\n")


def help_commands(text):
    return [tuple(line.split(DASH, 1)) for line in text.split("\n") if DASH in line]


def help_exit_codes(text, label):
    match = re.search(re.escape(label) + r"(.*?)\.(\n|$)", text)
    if not match:
        return None
    return sorted(re.findall(r"(?<![\d:])(\d)(?![\d:])", match.group(1)))


def section(readme, title):
    match = re.search(r"^## " + re.escape(title) + r"\n(.*?)(?=^## |\Z)", readme, re.M | re.S)
    return match.group(1) if match else ""


def table(text, header):
    """The rows of the Markdown table whose header row is HEADER, as lists of cells."""
    lines = text.split("\n")
    for i, line in enumerate(lines):
        if line.strip() == header:
            rows = []
            for row in lines[i + 2:]:
                if not row.startswith("|"):
                    break
                rows.append([cell.strip() for cell in row.strip().strip("|").split("|")])
            return rows
    return None


def readme_commands(part):
    rows = table(part, "| Command | What it does |")
    if rows is None:
        return None
    out = []
    for cells in rows:
        command = cells[0]
        if len(cells) != 2 or not (command.startswith("`") and command.endswith("`")):
            out.append(("?", " | ".join(cells)))
        else:
            out.append((command[1:-1], cells[1]))
    return out


def main():
    readme_path, command = sys.argv[1], sys.argv[2:]
    readme = open(readme_path, encoding="utf-8").read()
    part = section(readme, "The command line")
    failures = []

    english, korean = help_text(command, None), help_text(command, "ko")
    helped, table_rows = help_commands(english), readme_commands(part)
    if not helped:
        failures.append("the English help has no command lines")
    if table_rows is None:
        failures.append("the README has no command table under \"The command line\"")
    elif table_rows != helped:
        for i in range(max(len(helped), len(table_rows))):
            h = helped[i] if i < len(helped) else None
            r = table_rows[i] if i < len(table_rows) else None
            if h != r:
                failures.append(f"row {i + 1}: help {h!r}, README {r!r}")

    korean_commands = [c for c, _ in help_commands(korean)]
    if korean_commands != [c for c, _ in helped]:
        failures.append(f"the Korean help's commands {korean_commands} are not the English ones")

    codes = table(part, "| Exit code | Means |")
    readme_codes = sorted(cells[0] for cells in codes) if codes else None
    for label, text in (("Exit codes:", english), ("종료 코드:", korean)):
        named = help_exit_codes(text, label)
        if named != readme_codes:
            failures.append(f"exit codes: help ({label}) {named}, README {readme_codes}")

    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print(f"README's command table matches the help: {len(helped)} commands, "
          f"exit codes {' '.join(readme_codes)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
