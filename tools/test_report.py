#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The end of ./test's report for one failed stage: each failing test's name
and its whole output, so that one look at the end of a run tells what broke.

    test_report.py STAGE_LOG [JUNIT_XML]

With JUNIT_XML (ctest --output-junit), the failing tests are read from it,
with the reason ctest gave (Failed, Timeout, ...) from the stage's log. Without
it, the stage's log is searched for the failing tests of node's test runner
("not ok" and the block below it); where there are none, the log's last lines
are shown."""

import re
import sys
import xml.etree.ElementTree as ElementTree

# A test's output beyond this many lines is cut in the middle: its start and
# its end tell the most, and the whole of it is in the stage's log.
MOST_LINES = 400
LAST_LOG_LINES = 60


def shorten(text):
    lines = text.rstrip("\n").split("\n")
    if len(lines) <= MOST_LINES:
        return lines
    half = MOST_LINES // 2
    return lines[:half] + [f"[... {len(lines) - 2 * half} lines left out ...]"] + lines[-half:]


def ctest_reasons(log):
    """The reason ctest's summary gives for each failed test: "(Failed)",
    "(Timeout)", "(SEGFAULT)", "(Not Run)"..."""
    reasons = {}
    for line in log.split("\n"):
        match = re.match(r"\s*\d+ - (\S+) \((.+)\)\s*$", line)
        if match:
            reasons[match.group(1)] = match.group(2)
    return reasons


def junit_failures(path, log):
    try:
        suite = ElementTree.parse(path).getroot()
    except (OSError, ElementTree.ParseError) as error:
        print(f"(no list of the failing tests: {error})")
        return None
    reasons = ctest_reasons(log)
    failures = []
    for case in suite.iter("testcase"):
        status = case.get("status", "")
        skipped = case.find("skipped")
        name = case.get("name", "?")
        # A test that skipped itself (SKIP_RETURN_CODE, SKIP_REGULAR_EXPRESSION)
        # or is disabled did not fail; one that could not be run did.
        message = skipped.get("message", "") if skipped is not None else ""
        could_not_run = (status == "notrun" and skipped is not None and message not in ("Skipped", "Disabled")
                         and not message.startswith("SKIP_") and reasons.get(name) not in ("Skipped", "Disabled"))
        if status != "fail" and not could_not_run:
            continue
        out = case.find("system-out")
        failures.append((name, reasons.get(name, "Failed" if status == "fail" else "Not Run"),
                         out.text if out is not None and out.text else ""))
    return failures


def tap_failures(log):
    """node --test's failing tests: each "not ok" line with the lines
    indented below it."""
    failures = []
    lines = log.split("\n")
    i = 0
    while i < len(lines):
        match = re.match(r"(\s*)not ok \d+ - (.*)$", lines[i])
        if not match:
            i += 1
            continue
        indent = len(match.group(1))
        block = [lines[i]]
        i += 1
        while i < len(lines) and (lines[i].strip() == "" or len(lines[i]) - len(lines[i].lstrip()) > indent):
            block.append(lines[i])
            i += 1
        failures.append((match.group(2).strip(), "not ok", "\n".join(block)))
    return failures


def main():
    log_path = sys.argv[1]
    try:
        with open(log_path, encoding="utf-8", errors="replace") as f:
            log = f.read()
    except OSError:
        log = ""
    failures = junit_failures(sys.argv[2], log) if len(sys.argv) > 2 and sys.argv[2] else None
    if failures is None:
        failures = tap_failures(log)
    if not failures:
        print(f"(no failing test named; the last lines of {log_path}:)")
        for line in log.rstrip("\n").split("\n")[-LAST_LOG_LINES:]:
            print(line)
        return
    print(f"{len(failures)} failing: " + ", ".join(name for name, _, _ in failures))
    for name, reason, output in failures:
        print()
        print(f"---- {name} ({reason})")
        for line in shorten(output):
            print(line)


if __name__ == "__main__":
    main()
