#!/usr/bin/python3
"""Log lines under systemd. With JOURNAL_STREAM naming standard error, each log line is a
journal entry with its priority and is not written to standard error as well; with
JOURNAL_STREAM naming another stream (a child whose output was redirected), or with no journal
to take the entry, lines stay on standard error. The journal is a socket of the test's own at
systemd's path, in a mount namespace of its own (needs root and unshare; skipped otherwise).

    journal_test.py TAVORIN_BINARY
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import traceback

SKIP = 77
JOURNAL = "/run/systemd/journal/socket"


def entries(server):
    """The journal entries sent so far, each a dict of its fields."""
    found = []
    server.setblocking(False)
    while True:
        try:
            data = server.recv(1 << 20)
        except BlockingIOError:
            return found
        fields = {}
        for line in data.decode().split("\n"):
            if "=" in line:
                key, value = line.split("=", 1)
                fields[key] = value
        found.append(fields)


def run_tavorin(tavorin, work, arguments, stream):
    """Runs tavorin with standard error going to a file; `stream` picks JOURNAL_STREAM: that
    file's device and inode, another file's, or none."""
    stderr_path = os.path.join(work, "stderr")
    other = os.path.join(work, "other")
    open(other, "w").close()
    with open(stderr_path, "w") as stderr:
        named = os.fstat(stderr.fileno()) if stream == "stderr" else os.stat(other)
        env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=os.path.join(work, "config"),
                   XDG_RUNTIME_DIR=os.path.join(work, "runtime"),
                   JOURNAL_STREAM="%d:%d" % (named.st_dev, named.st_ino))
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        env.pop("DISPLAY", None)
        subprocess.run([tavorin, "--verbose"] + arguments, env=env, stdout=subprocess.DEVNULL,
                       stderr=stderr, timeout=60)
    return open(stderr_path).read()


def inner(tavorin):
    # A private /run in this mount namespace, with a journal socket the test reads.
    subprocess.run(["mount", "-t", "tmpfs", "tmpfs", "/run"], check=True)
    os.makedirs(os.path.dirname(JOURNAL))
    server = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    server.bind(JOURNAL)
    work = tempfile.mkdtemp(prefix="tavorin-journal-")
    os.makedirs(os.path.join(work, "config", "tavorin"))
    os.makedirs(os.path.join(work, "runtime"), mode=0o700)
    failures = 0

    def check(name, test):
        nonlocal failures
        try:
            test()
            print("PASS   " + name, flush=True)
        except Exception:
            failures += 1
            print("FAIL   " + name, flush=True)
            traceback.print_exc()

    exported = os.path.join(work, "exported.json")
    info_line = "Exported 0 layouts to " + exported

    def info_goes_to_journal():
        stderr = run_tavorin(tavorin, work, ["export", exported], "stderr")
        sent = [e for e in entries(server) if info_line in e.get("MESSAGE", "")]
        assert len(sent) == 1, "entries: %r" % sent
        assert sent[0]["PRIORITY"] == "6" and sent[0]["SYSLOG_IDENTIFIER"] == "tavorin", sent
        assert info_line not in stderr, "also on standard error: " + stderr

    def warning_has_its_priority():
        with open(os.path.join(work, "config", "tavorin", "preferences.json"), "w") as broken:
            broken.write("{ not json")
        run_tavorin(tavorin, work, ["layouts"], "stderr")
        sent = [e for e in entries(server)
                if e.get("MESSAGE", "").startswith("Preferences: Could not parse")]
        assert len(sent) == 1 and sent[0]["PRIORITY"] == "4", sent

    def other_stream_keeps_stderr():
        stderr = run_tavorin(tavorin, work, ["export", exported], "other")
        assert info_line in stderr, "not on standard error: " + stderr
        assert not entries(server), "sent to the journal"

    def no_journal_keeps_stderr():
        os.unlink(JOURNAL)
        stderr = run_tavorin(tavorin, work, ["export", exported], "stderr")
        assert info_line in stderr, "lost: " + stderr

    check("an info line is a journal entry with priority 6, not on standard error",
          info_goes_to_journal)
    check("a warning line is a journal entry with priority 4", warning_has_its_priority)
    check("JOURNAL_STREAM naming another stream leaves lines on standard error",
          other_stream_keeps_stderr)
    check("without a journal to take them, lines stay on standard error",
          no_journal_keeps_stderr)
    shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


def main():
    tavorin = os.path.abspath(sys.argv[1])
    if len(sys.argv) > 2 and sys.argv[2] == "--inside":
        return inner(tavorin)
    if os.geteuid() != 0 or not shutil.which("unshare"):
        print("needs root and unshare for a journal socket of its own: skipped")
        return SKIP
    # Root in a container may still be refused a mount namespace of its own.
    probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "true"],
                           capture_output=True, text=True)
    if probe.returncode != 0:
        print("no mount namespace may be made here (%s): skipped" % probe.stderr.strip())
        return SKIP
    return subprocess.run(["unshare", "--mount", "--propagation", "private", sys.executable,
                           os.path.abspath(__file__), tavorin, "--inside"]).returncode


if __name__ == "__main__":
    sys.exit(main())
