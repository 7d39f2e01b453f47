"""The mailbox module: Maildir entries that are no messages (links, loops,
pipes, folders) skip only themselves; mbox files cut the same at any block
size; a message beyond the read limit is held only up to it; the messages
the page shows are read again from where they lie.

Usage: mailbox_test.py [unittest args]
"""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mailfixtures as fx  # noqa: E402
from tarnwick_reports import mailbox  # noqa: E402

LIMIT = 32 * 1024 * 1024


class Maildir(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tw-mailbox-")
        self.maildir = fx.write_maildir(os.path.join(self.folder, "Maildir"), fx.mixed_mail()[:4])
        self.new = os.path.join(self.maildir, "new")
        outside = os.path.join(self.folder, "outside-secret")
        with open(outside, "wb") as f:
            f.write(fx.report("TW:5230  OS:10.0  ExitCode:1603", b"not the mailbox's\r\n"))
        # (name, how it is made, the reason it is skipped, or None when read)
        self.entries = [
            ("link-out", lambda p: os.symlink(outside, p), "a symbolic link, not followed"),
            ("loop-a", lambda p: os.symlink(os.path.join(self.new, "loop-b"), p), "a symbolic link, not followed"),
            ("loop-b", lambda p: os.symlink(os.path.join(self.new, "loop-a"), p), "a symbolic link, not followed"),
            ("dangling", lambda p: os.symlink(os.path.join(self.folder, "gone"), p), "a symbolic link, not followed"),
            ("link-to-folder", lambda p: os.symlink(self.folder, p), "a symbolic link, not followed"),
            ("pipe", os.mkfifo, "not a regular file"),
            ("folder", os.mkdir, "ignored"),
            ("\x1b]0;owned\x07\x1b[2J<b>name", self.write_report, None),
        ]
        for name, make, _ in self.entries:
            make(os.path.join(self.new, name))

    def write_report(self, path):
        with open(path, "wb") as f:
            f.write(fx.report("TW:5230  OS:10.0  ExitCode:1603", b"log\r\n"))

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_a_bad_entry_skips_only_itself_and_is_named(self):
        errors = []
        seen = {os.path.basename(mail.identity): (mail, reason)
                for mail, reason in mailbox.maildir_messages(self.maildir, LIMIT, errors)}
        self.assertEqual(errors, [])
        for name, _, expected in self.entries:
            with self.subTest(name=name):
                if expected == "ignored":
                    self.assertNotIn(name, seen)
                    continue
                mail, reason = seen[name]
                self.assertEqual(reason, expected)
                self.assertEqual(mail.data is None, expected is not None)
        # The four messages of the fixture are read whatever order the
        # folder lists its entries in.
        self.assertEqual(sum(1 for mail, reason in seen.values() if reason is None), 4 + 1)
        self.assertFalse(any(mail.data and b"not the mailbox's" in mail.data for mail, _ in seen.values()))

    def test_the_command_names_them_without_control_characters(self):
        result = fx.run_tool(self.maildir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("5 reports", result.stdout)
        for stream in (result.stdout, result.stderr):
            self.assertNotRegex(stream, "[\x00-\x08\x0b-\x1f\x7f]")
        self.assertIn("skipped (could not be read): " + os.path.join(self.new, "loop-a"), result.stdout)
        self.assertIn("pipe: skipped: not a regular file", result.stderr)

    def test_a_message_beyond_the_limit_is_held_up_to_it(self):
        path = os.path.join(self.new, "big")
        with open(path, "wb") as f:
            f.write(fx.report("TW:5230  OS:10.0  ExitCode:1603", b"x" * 3000))
        mail, reason = mailbox.read_maildir_file(path, 1000)
        self.assertIsNone(reason)
        self.assertEqual((len(mail.data), mail.size, mail.cut), (1000, os.path.getsize(path), True))
        again, _ = mailbox.read_again(mail.location, LIMIT)
        self.assertEqual((len(again.data), again.cut), (os.path.getsize(path), False))


class Mbox(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tw-mbox-")
        self.mails = fx.mixed_mail()
        self.path = fx.write_mbox(os.path.join(self.folder, "support.mbox"), self.mails)
        self.block = mailbox.MBOX_BLOCK

    def tearDown(self):
        mailbox.MBOX_BLOCK = self.block
        shutil.rmtree(self.folder, ignore_errors=True)

    def read(self, limit=LIMIT):
        return [mail for mail, _ in mailbox.mbox_messages(self.path, limit)]

    def test_every_block_size_cuts_the_same_messages(self):
        whole = [(m.identity, m.data, m.from_line, m.size) for m in self.read()]
        self.assertEqual(len(whole), len(self.mails))
        self.assertIn(b"\nFrom here on", whole[self.mails.index(("no-mime-report", dict(self.mails)["no-mime-report"]))][1])
        # Blocks that end inside "\nFrom " and inside every other place.
        for block in (1, 5, 6, 7, 64, 1000):
            with self.subTest(block=block):
                mailbox.MBOX_BLOCK = block
                self.assertEqual([(m.identity, m.data, m.from_line, m.size) for m in self.read()], whole)

    def test_a_message_beyond_the_limit_is_held_up_to_it_and_the_next_is_whole(self):
        big = fx.report("TW:5230  OS:10.0  ExitCode:1603", b"y" * 200_000)
        fx.write_mbox(self.path, [("big", big), self.mails[0]])
        mailbox.MBOX_BLOCK = 4096
        first, second = self.read(limit=10_000)
        self.assertEqual((len(first.data) + len(first.from_line), first.cut), (10_000, True))
        self.assertGreater(first.size, 200_000)
        self.assertEqual(second.data, self.mails[0][1].replace(b"\r\n", b"\n"))
        self.assertFalse(second.cut)

    def test_read_again_finds_each_message_where_it_lay(self):
        for mail in self.read():
            with self.subTest(identity=mail.identity):
                again, reason = mailbox.read_again(mail.location, LIMIT)
                self.assertIsNone(reason)
                self.assertEqual((again.identity, again.data, again.from_line), (mail.identity, mail.data,
                                                                                 mail.from_line))
        location = self.read()[3].location
        with open(self.path, "wb") as f:
            f.write(b"rewritten\n")
        self.assertEqual(mailbox.read_again(location, LIMIT), (None, "the mbox file has changed since it was read"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
