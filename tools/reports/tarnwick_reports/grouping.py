"""Reports grouped by their failure, with what the outputs show of each group."""
from collections import Counter

from .logtext import MAX_NAMED_UNREADABLE

class Group:
    __slots__ = ("key", "count", "systems", "first", "last", "newest", "unreadable_named")

    def __init__(self, key):
        self.key = key
        self.count = 0
        self.systems = Counter()
        self.first = self.last = None
        self.newest = None  # (arrival, identity, log, subject)
        self.unreadable_named = []

    def add(self, r):
        self.count += 1
        if r.fields:
            self.systems[r.fields.system] += 1
        else:
            if len(self.unreadable_named) < MAX_NAMED_UNREADABLE:
                self.unreadable_named.append((r.identity, r.subject))
        if self.first is None or r.arrival < self.first:
            self.first = r.arrival
        if self.last is None or r.arrival >= self.last:
            self.last = r.arrival
        if self.newest is None or r.arrival >= self.newest[0]:
            self.newest = (r.arrival, r.identity, r.log, r.subject)

    @property
    def unreadable(self):
        return self.key is None

    def label(self):
        if self.unreadable:
            return "unreadable subject"
        product, exit_code, error = self.key
        return f"TW:{product}  ExitCode:{exit_code}" + (f"  Error:{error}" if error is not None else "")

    def sort_key(self):
        return (-self.count, self.unreadable, str(self.key))


def group_key(fields):
    if fields is None:
        return None
    return (fields.product, fields.exit_code, fields.error)


class Tally:
    def __init__(self):
        self.groups = {}
        self.messages = 0
        self.reports = 0
        self.skipped = Counter()
        self.skipped_named = []  # identities of mail that could not be read at all

    def add_report(self, r):
        self.reports += 1
        key = group_key(r.fields)
        g = self.groups.get(key)
        if g is None:
            g = self.groups[key] = Group(key)
        g.add(r)

    def skip(self, reason, identity=None):
        self.skipped[reason] += 1
        if identity and len(self.skipped_named) < MAX_NAMED_UNREADABLE:
            self.skipped_named.append((identity, reason))

    def sorted_groups(self):
        return sorted(self.groups.values(), key=Group.sort_key)

