"""Checks that go on after a failure: each failed check is printed at once
and counted, and the script's exit status says whether any failed."""

failures = []


def check(condition, what):
    """Records `what` as failed unless `condition` holds; returns condition."""
    if not condition:
        failures.append(what)
        print("FAILED:", what)
    return condition


def exit_status():
    """Prints the summary line and returns the script's exit status."""
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed")
    return 0
