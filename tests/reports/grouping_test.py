"""Grouping, trends and the state between runs (grouping, trends, state):
one group per failure across versions, machines, examples, the cap on
groups, the planted spike, rising error, new and gone errors of a realistic
mailbox, and what a state file remembers.

Usage: grouping_test.py [unittest args]
"""
import datetime
import json
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mailfixtures as fx  # noqa: E402
import trendfixtures as tf  # noqa: E402
from tarnwick_reports import grouping, state, trends  # noqa: E402
from tarnwick_reports.mailbox import Mail  # noqa: E402
from tarnwick_reports.message import read_report  # noqa: E402


def tally_of(mails, prefix="TW"):
    tally = grouping.Tally(prefix)
    for name, data in mails:
        report, _ = read_report(Mail(name, data, None, location=("maildir", name)), prefix)
        if report is not None:
            tally.add_report(report)
    return tally


def mail(version, exit_code, error, day, client="198.51.100.1", subject=None):
    subject = subject or f"TW:{version}  OS:10.0  ExitCode:{exit_code}" + (f" (Error:{error})" if error else "")
    date = (tf.START + datetime.timedelta(days=day)).strftime("%a, %d %b %Y %H:%M:%S +0000")
    return fx.report(subject, tf.log_for(exit_code, error, version, 0), date=date, client=client)


class Groups(unittest.TestCase):
    def test_one_group_per_failure_across_versions(self):
        mails = [(f"m{i}", mail(v, 1603, 1720, d, client)) for i, (v, d, client) in enumerate([
            (5229, 0, "192.0.2.1"), (5230, 5, "192.0.2.1"), (5230, 6, "192.0.2.2"), (5231, 9, "192.0.2.3"),
            (5231, 8, "192.0.2.3")])]
        mails.append(("other", mail(5231, 1618, None, 3)))
        tally = tally_of(mails)
        g = tally.groups[(1603, 1720)]
        self.assertEqual((g.count, len(tally.groups)), (5, 2))
        self.assertEqual(g.version_order(), [5231, 5230, 5229])
        self.assertEqual({v: s.count for v, s in g.versions.items()}, {5229: 1, 5230: 2, 5231: 2})
        self.assertEqual((g.versions[5230].first.day, g.versions[5230].last.day), (18, 19))
        self.assertEqual(g.machines_text(), "3", "retries from one machine count once")
        self.assertEqual(g.error_text(), tf.ERROR_TEXTS[1720])
        # The newest, then the newest of each other version, newest first.
        self.assertEqual([e.identity for e in g.examples()], ["m3", "m2", "m0"])
        self.assertEqual(g.label(), "ExitCode:1603  Error:1720")

    def test_groups_beyond_the_cap_fold_the_smallest(self):
        cap = grouping.MAX_GROUPS
        grouping.MAX_GROUPS = 10
        try:
            mails = [(f"big{i}", mail(5230, 1603, 1720, i % 5)) for i in range(6)]
            mails += [(f"junk{i}", mail(5230, 1603, 3000 + i, 1)) for i in range(25)]
            mails += [(f"late{i}", mail(5231, 1603, 1722, 9)) for i in range(3)]
            tally = tally_of(mails)
        finally:
            grouping.MAX_GROUPS = cap
        self.assertLessEqual(len(tally.groups), 10)
        self.assertEqual(tally.groups[(1603, 1720)].count, 6)
        self.assertEqual(tally.groups[(1603, 1722)].count, 3, "a group that comes late still gets in")
        self.assertEqual(tally.reports, 34)
        self.assertEqual(tally.dropped_reports + sum(g.count for g in tally.groups.values()), 34)


class Trends(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tally = tally_of(tf.realistic_mailbox())
        cls.found = trends.find(cls.tally)

    def keys(self, groups):
        return [g.key for g in groups]

    def test_the_planted_changes_and_nothing_else(self):
        f, p = self.found, tf.PLANTED
        self.assertEqual((f.latest, f.previous), (p["latest"], p["previous"]))
        self.assertEqual(self.keys(f.new_in_latest), [p["new_in_latest"]])
        self.assertEqual(self.keys(f.gone_from_latest), [p["gone"]])
        key, at_least, total, start, end = p["spike"]
        self.assertEqual([(s.group.key, s.start, s.end) for s in f.spikes], [(key, start, end)])
        self.assertGreaterEqual(f.spikes[0].count, at_least)
        self.assertEqual(f.spikes[0].group.count, total)
        self.assertEqual(self.keys(r.group for r in f.rising), [p["rising"]])
        rise = f.rising[0]
        self.assertTrue(2 <= rise.from_rate <= 7 and 20 <= rise.to_rate <= 30, (rise.from_rate, rise.to_rate))

    def test_the_days_charted(self):
        self.assertEqual((self.found.first_day, self.found.last_day), (tf.day(0), tf.day(tf.DAYS - 1)))
        self.assertEqual(sum(self.tally.days.values()), 2000)

    def test_a_mailbox_without_dates_or_versions(self):
        tally = tally_of([("m", fx.report("TW:NUL  OS:10.0  ExitCode:1603", b"log\r\n", delivered=False))])
        f = trends.find(tally)
        self.assertEqual((f.first_day, f.latest, f.spikes, f.rising), (None, None, [], []))


class State(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tw-state-")
        self.path = os.path.join(self.folder, "state.json")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_new_since_the_last_run(self):
        first = tally_of([("a", mail(5230, 1603, 1720, 1)), ("b", mail(5230, 1618, None, 2))])
        previous = state.load(self.path)
        self.assertEqual(state.new_since(previous, first), [], "nothing is new on a first run")
        state.save(self.path, previous, first)
        second = tally_of([("a", mail(5230, 1603, 1720, 1)), ("c", mail(5231, 1603, 2738, 5)),
                           ("d", mail(5231, 1618, None, 6))])
        previous = state.load(self.path)
        self.assertIsNotNone(previous.last_run)
        self.assertEqual([g.key for g in state.new_since(previous, second)], [(1603, 2738)])
        state.save(self.path, previous, second)
        saved = json.load(open(self.path))
        self.assertEqual(sorted(saved["groups"]), ["1603/1720", "1603/2738", "1618/-"])
        self.assertTrue(saved["groups"]["1618/-"]["first_seen"].startswith("2026-11-15"))
        self.assertTrue(saved["groups"]["1618/-"]["last_seen"].startswith("2026-11-19"))
        self.assertEqual(os.listdir(self.folder), ["state.json"], "no temporary file is left")

    def test_a_file_that_is_no_state_is_refused_not_overwritten(self):
        for content in (b"not json", b'{"format": "something else", "groups": {}}', b"[]", b"\xff\xfe"):
            with self.subTest(content=content):
                with open(self.path, "wb") as f:
                    f.write(content)
                with self.assertRaises(state.StateError):
                    state.load(self.path)
                result = fx.run_tool(fx.write_maildir(os.path.join(self.folder, "Maildir"), []), "--state",
                                     self.path)
                self.assertEqual(result.returncode, 1)
                self.assertIn("move it away to start anew", result.stderr)
                self.assertEqual(open(self.path, "rb").read(), content)


if __name__ == "__main__":
    unittest.main(verbosity=2)
