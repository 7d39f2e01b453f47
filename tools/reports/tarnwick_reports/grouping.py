"""Reports grouped by their failure (exit code and setup error) across
product versions, with what the outputs show of each group.

Memory does not grow with the mailbox: a group keeps counts, a few example
references (where the message lies, not its log) and capped sets; anyone can
create groups, so their number is capped too, the smaller half folded into a
count when the cap is reached.
"""
import datetime
from collections import Counter

MAX_GROUPS = 1000
MAX_VERSIONS = 64
MAX_SYSTEMS = 32
MAX_DAYS = 1000
MAX_MACHINES = 1000
MAX_ERROR_TEXTS = 16
# Unreadable reports and unread mail that the table and page list by name.
MAX_NAMED = 20

OTHER = "other"


class Example:
    """A report that the page may show: where it lies and what its heading
    says; its log is read again when the page is written."""
    __slots__ = ("arrival", "identity", "location", "subject", "cuts", "version")

    def __init__(self, r, version):
        self.arrival, self.identity, self.location, self.subject = r.arrival, r.identity, r.location, r.subject
        self.cuts, self.version = r.cuts, version


class VersionStats:
    __slots__ = ("count", "first", "last", "newest")

    def __init__(self):
        self.count, self.first, self.last, self.newest = 0, None, None, None

    def add(self, when, example=None):
        self.count += 1
        if when is not None:
            if self.first is None or when < self.first:
                self.first = when
            if self.last is None or when >= self.last:
                self.last = when
                if example is not None:
                    self.newest = example
        elif example is not None and self.newest is None:
            self.newest = example


def _capped_count(counter, key, limit):
    if key in counter or len(counter) < limit:
        counter[key] += 1
    else:
        counter[OTHER] += 1


class Group:
    __slots__ = ("key", "count", "machines", "machines_capped", "systems", "days", "versions", "error_texts",
                 "cut_reports", "cut_bytes", "first", "last", "newest", "oldest", "unreadable_named")

    def __init__(self, key):
        self.key = key
        self.count = 0
        self.machines, self.machines_capped = set(), False
        self.systems, self.days, self.error_texts = Counter(), Counter(), Counter()
        self.versions = {}
        self.cut_reports = self.cut_bytes = 0
        self.first = self.last = None
        self.newest = self.oldest = None  # Examples
        self.unreadable_named = []

    def add(self, r):
        self.count += 1
        f = r.fields
        version = f.product if f else None
        example = Example(r, version)
        if f:
            _capped_count(self.systems, f.system, MAX_SYSTEMS)
            stats = self.versions.get(version)
            if stats is None:
                stats = self.versions.setdefault(version if len(self.versions) < MAX_VERSIONS else OTHER,
                                                 VersionStats())
            stats.add(r.arrival, example)
        elif len(self.unreadable_named) < MAX_NAMED:
            self.unreadable_named.append((r.identity, r.subject))
        if r.error_text:
            _capped_count(self.error_texts, r.error_text, MAX_ERROR_TEXTS)
        if r.machine:
            if len(self.machines) < MAX_MACHINES:
                self.machines.add(r.machine)
            elif r.machine not in self.machines:
                self.machines_capped = True
        if r.cuts.markers:
            self.cut_reports += 1
            self.cut_bytes += r.cuts.bytes_left_out
        when = r.arrival
        if when is not None:
            self.days[when.date()] += 1
            if len(self.days) > MAX_DAYS:
                # Keep the newest days; the trend lines show far fewer.
                for day in sorted(self.days)[:MAX_DAYS // 2]:
                    del self.days[day]
            if self.first is None or when < self.first:
                self.first, self.oldest = when, example
            if self.last is None or when >= self.last:
                self.last, self.newest = when, example
        elif self.newest is None:
            self.newest = self.oldest = example

    @property
    def unreadable(self):
        return self.key is None

    def label(self):
        if self.unreadable:
            return "unreadable subject"
        exit_code, error = self.key
        return f"ExitCode:{exit_code}" + (f"  Error:{error}" if error is not None else "")

    def error_text(self):
        """The setup error's text that most of the group's logs state."""
        texts = [(n, t) for t, n in self.error_texts.items() if t != OTHER]
        return max(texts, key=lambda item: (item[0], item[1]))[1] if texts else None

    def machines_text(self):
        if not self.machines:
            return "-"
        return f"{len(self.machines)}+" if self.machines_capped else str(len(self.machines))

    def version_order(self):
        """Versions newest first: numbers high to low, then NUL, then other."""
        return sorted(self.versions, key=version_sort_key)

    def examples(self, limit=3):
        """A few reports to show: the newest, the newest of each other
        version (newest version first), the first one seen."""
        chosen = [self.newest] if self.newest else []
        for version in self.version_order():
            example = self.versions[version].newest
            if len(chosen) < limit and example is not None and all(example is not c for c in chosen):
                chosen.append(example)
        if len(chosen) < limit and self.oldest is not None and all(self.oldest is not c for c in chosen):
            chosen.append(self.oldest)
        return chosen

    def sort_key(self):
        return (-self.count, self.unreadable, str(self.key))


def version_sort_key(version):
    if isinstance(version, int):
        return (0, -version)
    return (1 if version == "NUL" else 2, 0)


def group_key(fields):
    if fields is None:
        return None
    return (fields.exit_code, fields.error)


class Tally:
    """Everything the outputs show: the groups and the counts of what was
    read, skipped, cut and bounded."""

    def __init__(self, prefix="TW"):
        self.prefix = prefix
        self.groups = {}
        self.messages = 0
        self.reports = 0
        self.skipped = Counter()
        self.skipped_named = []  # (identity, reason) of mail that could not be read at all
        self.bounds = Counter()  # which bound cut how many reports
        self.unknown_charsets = 0
        self.cut_reports = 0
        self.cut_bytes = 0
        self.outside_range = 0
        self.dropped_groups = self.dropped_reports = 0
        self.days = Counter()
        self.versions = {}  # version: VersionStats over all groups

    def add_report(self, r):
        self.reports += 1
        for bound in r.bounds:
            self.bounds[bound] += 1
        if r.unknown_charset:
            self.unknown_charsets += 1
        if r.cuts.markers:
            self.cut_reports += 1
            self.cut_bytes += r.cuts.bytes_left_out
        if r.arrival is not None:
            self.days[r.arrival.date()] += 1
            if len(self.days) > MAX_DAYS:
                for day in sorted(self.days)[:MAX_DAYS // 2]:
                    del self.days[day]
        if r.fields:
            version = r.fields.product
            stats = self.versions.get(version)
            if stats is None:
                stats = self.versions.setdefault(version if len(self.versions) < MAX_VERSIONS else OTHER,
                                                 VersionStats())
            stats.add(r.arrival)
        key = group_key(r.fields)
        g = self.groups.get(key)
        if g is None:
            if len(self.groups) >= MAX_GROUPS:
                self._fold_small_groups()
            g = self.groups[key] = Group(key)
        g.add(r)

    def _fold_small_groups(self):
        """Drops the smaller half of the groups (the fewest reports, the
        oldest last), counting what they held."""
        readable = sorted((g for g in self.groups.values() if not g.unreadable),
                          key=lambda g: (g.count, g.last or datetime.datetime.min.replace(tzinfo=datetime.timezone.utc)))
        for g in readable[:len(readable) // 2]:
            del self.groups[g.key]
            self.dropped_groups += 1
            self.dropped_reports += g.count

    def skip(self, reason, identity=None):
        self.skipped[reason] += 1
        if identity and len(self.skipped_named) < MAX_NAMED:
            self.skipped_named.append((identity, reason))

    def sorted_groups(self):
        return sorted(self.groups.values(), key=Group.sort_key)

    def product_label(self, version):
        return f"{self.prefix}:{version}" if version != OTHER else "other versions"
