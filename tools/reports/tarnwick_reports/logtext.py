"""What a setup log shows of its failing step."""
import re

# Lines of a setup log that mark the failing step.
FAILURE_MARKERS = (
    ("setup error", re.compile(r"dialog SetupError")),
    ("return value 3", re.compile(r"Return value 3\b")),
)
EXIT_LINE = re.compile(r"(?i)\b(?:is returning|returning|exit code|exit status|exited with)\b\W{0,3}-?[0-9]+")
CONTEXT_LINES = 3
MAX_HITS_PER_MARKER = 3
# The whole log goes into the page up to this many characters.
MAX_FULL_LOG = 2 * 1024 * 1024
# Unreadable reports whose identity the table and page list by name.
MAX_NAMED_UNREADABLE = 20

