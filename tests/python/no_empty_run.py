"""A pytest plugin: a run in which no test passed fails, so that a suite whose tests were all
skipped, or that found none (pytest's own exit status 5), never passes unnoticed."""

import pytest

_passed = 0


def pytest_runtest_logreport(report):
    global _passed
    if report.when == "call" and report.passed:
        _passed += 1


@pytest.hookimpl(trylast=True)
def pytest_sessionfinish(session, exitstatus):
    if exitstatus == pytest.ExitCode.OK and _passed == 0:
        session.exitstatus = pytest.ExitCode.NO_TESTS_COLLECTED


def pytest_terminal_summary(terminalreporter):
    if _passed == 0:
        terminalreporter.write_line("no test passed: the run fails", red=True)
