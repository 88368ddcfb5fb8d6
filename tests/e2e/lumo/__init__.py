"""The end-to-end test harness of the program: see tests/e2e/README.md."""
