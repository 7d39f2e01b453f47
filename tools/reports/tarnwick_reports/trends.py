"""What changed over time and between versions: the days the page charts,
the errors new in the latest version or gone from it, spikes and rising
errors.

The rules are simple on purpose, so that a support engineer can check a
finding by hand against the counts per day:
- a spike: three days in a row with at least SPIKE_MIN reports of a group and
  at least SPIKE_FACTOR times what the group has on average in three days of
  its own span (first to last report, at least a week);
- rising: over the group's charted days up to the last day of the mailbox
  (at least two weeks), the least-squares line of the reports per day ends
  at least RISING_FACTOR times higher than it starts, at RISING_MIN a day or
  more;
- new in the latest version: a group with reports of the highest product
  number and of no other number; gone from it: a group with at least
  GONE_MIN reports of the version before the latest and none of the latest
  (a rarer error may just not have come up yet).
"""
import datetime

CHART_DAYS = 90
SPIKE_DAYS = 3
SPIKE_MIN = 10
SPIKE_FACTOR = 3.0
SPIKE_SPAN = 7
RISING_SPAN = 14
RISING_MIN = 3.0
RISING_FACTOR = 2.0
MIN_GROUP = 10
GONE_MIN = 5


class Spike:
    __slots__ = ("group", "start", "end", "count")

    def __init__(self, group, start, end, count):
        self.group, self.start, self.end, self.count = group, start, end, count


class Rise:
    __slots__ = ("group", "start", "end", "from_rate", "to_rate")

    def __init__(self, group, start, end, from_rate, to_rate):
        self.group, self.start, self.end, self.from_rate, self.to_rate = group, start, end, from_rate, to_rate


class Findings:
    def __init__(self):
        self.first_day = self.last_day = None  # the days the charts show
        self.latest = self.previous = None  # product numbers
        self.new_in_latest, self.gone_from_latest = [], []
        self.spikes, self.rising = [], []
        self.new_since_last_run = []


def chart_days(tally):
    """(first, last) day of the charts: the mailbox's days, at most the last
    CHART_DAYS of them; (None, None) without dated reports."""
    if not tally.days:
        return None, None
    last = max(tally.days)
    first = max(min(tally.days), last - datetime.timedelta(days=CHART_DAYS - 1))
    return first, last


def days_between(first, last):
    return [first + datetime.timedelta(days=i) for i in range((last - first).days + 1)]


def find_spike(g):
    if g.unreadable or g.count < MIN_GROUP or not g.days:
        return None
    first, last = min(g.days), max(g.days)
    span = (last - first).days + 1
    if span < SPIKE_SPAN:
        return None
    expected = g.count * SPIKE_DAYS / span
    best = None
    for day in g.days:
        window = sum(g.days.get(day + datetime.timedelta(days=i), 0) for i in range(SPIKE_DAYS))
        if best is None or window > best[1]:
            best = (day, window)
    day, count = best
    if count >= SPIKE_MIN and count >= SPIKE_FACTOR * expected:
        return Spike(g, day, day + datetime.timedelta(days=SPIKE_DAYS - 1), count)
    return None


def find_rise(g, first_day, last_day):
    """Rising over the charted days only: a date far in the past makes no
    series of a million days."""
    if g.unreadable or g.count < MIN_GROUP or not g.days or last_day is None:
        return None
    first = max(min(g.days), first_day)
    days = days_between(first, last_day)
    if len(days) < RISING_SPAN:
        return None
    ys = [g.days.get(d, 0) for d in days]
    n = len(ys)
    mean_x, mean_y = (n - 1) / 2, sum(ys) / n
    sxx = sum((x - mean_x) ** 2 for x in range(n))
    slope = sum((x - mean_x) * (y - mean_y) for x, y in enumerate(ys)) / sxx
    start, end = mean_y - slope * mean_x, mean_y + slope * (n - 1 - mean_x)
    if end >= RISING_MIN and end >= RISING_FACTOR * max(start, 1.0):
        return Rise(g, first, last_day, max(start, 0.0), end)
    return None


def find(tally, new_since_last_run=()):
    f = Findings()
    f.first_day, f.last_day = chart_days(tally)
    numbers = sorted(v for v in tally.versions if isinstance(v, int))
    if numbers:
        f.latest = numbers[-1]
        f.previous = numbers[-2] if len(numbers) > 1 else None
    groups = tally.sorted_groups()
    if f.previous is not None:
        for g in groups:
            known = [v for v in g.versions if isinstance(v, int)]
            if known == [f.latest]:
                f.new_in_latest.append(g)
            elif f.latest not in g.versions and f.previous in g.versions \
                    and g.versions[f.previous].count >= GONE_MIN:
                f.gone_from_latest.append(g)
    for g in groups:
        spike = find_spike(g)
        if spike:
            f.spikes.append(spike)
            continue
        rise = find_rise(g, f.first_day, f.last_day)
        if rise:
            f.rising.append(rise)
    f.new_since_last_run = list(new_since_last_run)
    return f
