"""A realistic support mailbox over 30 days: three product versions, five
exit codes, twelve setup errors, machines that retry, logs with a
prerequisite's "exit code 0" line; and planted in it a spike, a rising
error, an error new in the latest version and one gone from it.

realistic_mailbox() gives (name, bytes) pairs and PLANTED says what the
page must show at the top.
"""
import datetime
import random

import mailfixtures as fx

START = datetime.datetime(2026, 11, 13, tzinfo=datetime.timezone.utc)
DAYS = 30
VERSIONS = (5229, 5230, 5231)
ERROR_TEXTS = {
    1720: "There is a problem with this Windows Installer package. A script required for this install to complete "
          "could not be run.",
    1722: "There is a problem with this Windows Installer package. A program run as part of the setup did not "
          "finish as expected.",
    1935: "An error occurred during the installation of assembly component {98CB24AD-52FB-DB5F-A01F-C8B3B9A1E18E}.",
    2738: "Could not access VBScript run time for custom action.",
    1714: "The older version of Tarnwick cannot be removed.",
    1316: "A network error occurred while attempting to read from the file.",
    1311: "Source file not found: data1.cab.",
    1603: "Fatal error during installation.",
    2350: "FDI server error.",
    1327: "Invalid drive: E:\\",
    1606: "Could not access network location.",
    1904: "Module failed to register.",
}
# (exit code, setup error) of the steady groups and their weights.
STEADY = [((1603, 1720), 30), ((1603, 1316), 20), ((1618, None), 15), ((1603, 1311), 10), ((1620, 2350), 10),
          ((1633, None), 7), ((-1, 1327), 5), ((1603, 1606), 3)]
SPIKE = (1603, 1722)      # 32 reports over the month and 137 on days 14 to 16
RISING = (1603, 1935)     # from 4 to 25 a day
NEW_IN_LATEST = (1603, 2738)   # only in 5231, from day 20
GONE = (1603, 1714)       # in 5229 and 5230 until day 19, never in 5231
OTHER_ERROR = (1603, 1904)  # the twelfth setup error, a few reports


def day(n):
    return (START + datetime.timedelta(days=n)).date()


PLANTED = {
    "spike": (SPIKE, 137, 169, day(14), day(16)),
    "rising": RISING,
    "new_in_latest": NEW_IN_LATEST,
    "gone": GONE,
    "latest": 5231,
    "previous": 5230,
}


def version_on(d, rng):
    if d < 8:
        return 5229
    if d < 12:
        return rng.choice((5229, 5230))
    if d < 20:
        return 5230
    if d < 25:
        return rng.choice((5230, 5231, 5231))
    return rng.choice((5230, 5231, 5231, 5231, 5231))


def log_for(exit_code, error, product, n):
    lines = ["=== Verbose logging started: 11.12.2026  09:14:02  Build type: SHIP UNICODE 5.00.10011.00 ===",
             f"Property(C): SOURCEURL = http://download.tarnwick.example/web/{product}/full",
             "Prerequisite VC runtime: vcredist_x86.exe exited with exit code 0"]
    lines += [f"MSI (c) (6C:48) [09:14:{i:02}:031]: Doing action: Step{i} (report {n})" for i in range(20)]
    if error:
        lines.append(f"Action 09:14:08: SetupError. dialog SetupError: Error {error}. {ERROR_TEXTS.get(error, 'Unknown error.')}")
    lines.append("Action ended 09:14:09: INSTALL. Return value 3.")
    lines.append(f"MSI (c) (6C:48) [09:14:09:031]: MainEngineThread is returning {exit_code}")
    return ("\r\n".join(lines) + "\r\n").encode("utf-8")


def realistic_mailbox(seed=24):
    rng = random.Random(seed)
    plan = []  # (day, key, version or None)
    for d in range(DAYS):
        for _ in range(round(4 + 21 * d / (DAYS - 1))):
            plan.append((d, RISING, None))
        if d >= 20:
            plan += [(d, NEW_IN_LATEST, 5231)] * 6
        if d < 20:
            plan += [(d, GONE, 5229 if d < 10 else 5230)] * 4
        if d % 10 == 3:
            plan.append((d, OTHER_ERROR, None))
    for i in range(32):
        plan.append((i * DAYS // 32, SPIKE, None))
    plan += [(14 + i % 3, SPIKE, None) for i in range(137)]
    keys, weights = zip(*STEADY)
    while len(plan) < 2000:
        plan.append((rng.randrange(DAYS), rng.choices(keys, weights)[0], None))
    machines = [f"198.51.{100 + i // 250}.{i % 250 + 1}" for i in range(1400)]
    mails = []
    for n, (d, (exit_code, error), version) in enumerate(plan):
        version = version or version_on(d, rng)
        when = START + datetime.timedelta(days=d, seconds=rng.randrange(86400))
        subject = f"TW:{version}  OS:{rng.choice(('10.0', '10.0', '6.1', '6.3'))}  ExitCode:{exit_code}"
        if error:
            subject += f" (Error:{error})"
        subject += " (download IP: 203.0.113.7)"
        # Some machines retry: the same address sends several reports.
        machine = machines[rng.randrange(len(machines)) if rng.random() < 0.7 else rng.randrange(40)]
        data = fx.report(subject, log_for(exit_code, error, version, n),
                         date=when.strftime("%a, %d %b %Y %H:%M:%S +0000"), client=machine)
        mails.append((f"real-{n:04}", data))
    return mails
