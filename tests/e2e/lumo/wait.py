"""Waiting for a condition: every wait of the suite polls with a deadline."""

import time


class WaitError(AssertionError):
    """A condition did not come within its time; the message says what was
    expected and what was last seen."""


def until(condition, timeout, expected, seen=None, interval=0.05):
    """Calls CONDITION until it returns something true, and returns that.

    After TIMEOUT seconds it fails with EXPECTED (what the test waited for)
    and, when SEEN is given, what SEEN() returns then (what it saw instead).
    """
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            message = "expected %s within %g s" % (expected, timeout)
            if seen is not None:
                message += "; saw: %s" % (seen(),)
            raise WaitError(message)
        time.sleep(interval)
