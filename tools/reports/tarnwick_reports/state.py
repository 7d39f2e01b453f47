"""What earlier runs saw, kept in a small JSON file between runs, so that
the page can mark the groups that are new since the last run.

The file is replaced whole (written beside it, then renamed), so a run that
is stopped leaves the old state, never half of a new one. A file that is not
such a state is refused, not overwritten: it may hold history worth more
than one run.
"""
import datetime
import json
import os
import tempfile

FORMAT = "tarnwick-reports state 1"
MAX_GROUPS = 10000


class StateError(Exception):
    pass


def group_id(key):
    exit_code, error = key
    return f"{exit_code}/{'-' if error is None else error}"


class State:
    """The previous run's time (None before the first run) and, per group
    id, when it was first and last seen (ISO texts)."""

    def __init__(self, last_run=None, groups=None):
        self.last_run, self.groups = last_run, groups or {}


def load(path):
    """The state in the file, or an empty State when there is no file yet.
    Raises StateError when the file cannot be read or is no state."""
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
    except FileNotFoundError:
        return State()
    except (OSError, ValueError) as e:
        raise StateError(f"{path}: cannot be read as a state file ({e}); move it away to start anew")
    if not isinstance(data, dict) or data.get("format") != FORMAT or not isinstance(data.get("groups"), dict):
        raise StateError(f"{path}: not a state file of tarnwick-reports; move it away to start anew")
    groups = {}
    for gid, seen in data["groups"].items():
        if isinstance(seen, dict) and isinstance(seen.get("first_seen"), str) and isinstance(seen.get("last_seen"), str):
            groups[gid] = {"first_seen": seen["first_seen"], "last_seen": seen["last_seen"]}
    last_run = data.get("last_run") if isinstance(data.get("last_run"), str) else None
    return State(last_run, groups)


def _iso(when):
    return when.strftime("%Y-%m-%dT%H:%M:%SZ") if when else ""


def save(path, previous, tally, now=None):
    """Writes the previous state merged with this run's groups. Raises
    OSError when the file cannot be written (the old one then stays)."""
    groups = dict(previous.groups)
    for g in tally.groups.values():
        if g.unreadable:
            continue
        gid = group_id(g.key)
        first, last = _iso(g.first), _iso(g.last)
        seen = groups.get(gid, {"first_seen": first, "last_seen": last})
        firsts = [x for x in (seen["first_seen"], first) if x]
        groups[gid] = {"first_seen": min(firsts) if firsts else "", "last_seen": max(seen["last_seen"], last)}
    if len(groups) > MAX_GROUPS:
        keep = sorted(groups.items(), key=lambda item: item[1]["last_seen"], reverse=True)[:MAX_GROUPS]
        groups = dict(keep)
    now = now or datetime.datetime.now(datetime.timezone.utc)
    data = {"format": FORMAT, "last_run": _iso(now), "groups": groups}
    folder = os.path.dirname(os.path.abspath(path))
    fd, temporary = tempfile.mkstemp(prefix=".tarnwick-reports-state-", dir=folder)
    try:
        with open(fd, "w", encoding="utf-8") as f:
            json.dump(data, f, indent=1, sort_keys=True)
            f.flush()
            os.fsync(f.fileno())
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


def new_since(previous, tally):
    """The groups not seen by the previous run (none before a first run)."""
    if previous.last_run is None:
        return []
    return [g for g in tally.sorted_groups() if not g.unreadable and group_id(g.key) not in previous.groups]
