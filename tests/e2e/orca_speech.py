#!/usr/bin/python3
"""What Orca says of Omenwick: the real screen reader, on the real program.

Run inside a session bus of its own (dbus-run-session) on an X display:
    orca_speech.py PROGRAM CASE
CASE is "three cards", "one card", "dominoes", "dice", "about" or "help". It starts
a PulseAudio server of its own whose one output is a null sink, which plays
in real time, speech-dispatcher with its espeak-ng module speaking into it
and its log at the level that tells what was heard of each text, Orca with
a private settings folder and a debug log, and then PROGRAM; it presses keys
as a blind user would and checks what Orca presents, in its log, and that
each text the checks need was heard to its end. Orca will not start while
it sees another Orca of the user: the caller gives it a PID namespace of its
own. Everything it started is ended, and its folder removed, before it
returns. The exit code is 0 when all was as it should be; what was not goes
to standard error.
"""

import ctypes
import fcntl
import html
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

failures = []
ORCA = "/usr/bin/orca"


def orca_version():
    """Orca's major version, as Orca itself gives it ("43.1")."""
    out = subprocess.run([ORCA, "--version"], capture_output=True, text=True, timeout=30).stdout
    m = re.search(r"(\d+)\.\d+", out)
    return int(m.group(1)) if m else 0


class Words:
    """How Orca words what it says, which differs between its releases:
    Orca 43 says "push button" and names a window's role each time it comes
    back ("Omenwick! frame"); Orca 48 says "button" and gives only the name
    of a window it returns to (now and then its role too, as seen on a
    loaded machine). Orca 48 also hears a key only after the
    program has acted on it: a key that opens a window is echoed after what
    Orca says of the window, and the echo cuts off what had yet to be
    spoken."""

    def __init__(self, version):
        self.button = "button" if version >= 48 else "push button"
        self.back = "( frame)?$" if version >= 48 else " frame"
        self.late_echo = version >= 48


WORDS = Words(0)


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)
    return ok


def die_with_parent():
    # Whatever happens to this script, nothing it started outlives it.
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


class Session:
    """A sound server, speech-dispatcher, Orca and the program, in a folder of their own."""

    def __init__(self, program):
        self.program = program
        self.dir = tempfile.mkdtemp(prefix="omenwick-orca-")
        # Held while the session lives: a folder whose lock is free was left
        # by a run that was killed, and the test removes it.
        self.lock = open(os.path.join(self.dir, "lock.new"), "w")
        fcntl.flock(self.lock, fcntl.LOCK_EX)
        os.rename(os.path.join(self.dir, "lock.new"), os.path.join(self.dir, "lock"))  # only once held
        home = os.path.join(self.dir, "home")
        os.makedirs(home)
        # No print system: Print says so in an error box, and no printer of
        # the machine's is touched.
        self.env = dict(os.environ, HOME=home, CUPS_SERVER=os.path.join(self.dir, "no-cups"),
                        XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                        XDG_CACHE_HOME=os.path.join(home, ".cache"))
        for name in ("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QT_ACCESSIBILITY", "SPEECHD_ADDRESS", "PULSE_SERVER",
                     "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH", "PULSE_CONFIG_PATH", "PULSE_SINK"):
            self.env.pop(name, None)
        self.speech_log = os.path.join(self.dir, "speech-dispatcher.log")
        self.log = os.path.join(self.dir, "orca.log")
        self.orca_errors = os.path.join(self.dir, "orca.err")
        self.processes = []
        self.offset = 0
        self.announced = set()  # what lines() read as notifications that Orca said without the word
        self.said_before = 0  # utterances before the mark
        self.said, self.speech_read = [], 0  # speech-dispatcher's log read so far
        self.required = []  # what must be heard whole

    def start(self, argv, **kwargs):
        p = subprocess.Popen(argv, env=self.env, preexec_fn=die_with_parent, **kwargs)
        self.processes.append(p)
        return p

    def start_sound(self):
        """A sound server of the session's own whose one output, a null
        sink, plays in real time: a sound takes as long as it lasts, and a
        later one can cut it, as on a user's sound card."""
        runtime = os.path.join(self.env.get("XDG_RUNTIME_DIR") or self.dir, "pulse")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        socket = os.path.join(runtime, "native")
        script = os.path.join(self.dir, "pulse.pa")
        with open(script, "w") as f:
            f.write("load-module module-null-sink sink_name=silence\n"
                    "set-default-sink silence\n"
                    "load-module module-native-protocol-unix auth-anonymous=1 socket=%s\n" % socket)
        self.env.update(PULSE_RUNTIME_PATH=runtime, PULSE_STATE_PATH=os.path.join(self.dir, "pulse-state"),
                        PULSE_SERVER="unix:" + socket)
        self.pulse_errors = os.path.join(self.dir, "pulseaudio.err")
        self.pulse = self.start(["pulseaudio", "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1",
                                 "--realtime=no", "--high-priority=no", "--log-target=stderr",
                                 "-n", "-F", script],
                                stdout=subprocess.DEVNULL, stderr=open(self.pulse_errors, "w"))
        return self.wait(lambda: os.path.exists(socket) or self.pulse.poll() is not None, 10) \
            and self.pulse.poll() is None

    def start_speech(self):
        conf = os.path.join(self.dir, "speechd")
        os.makedirs(os.path.join(conf, "modules"))
        # Its log, at the level that tells each text given to the speech
        # module and how it ended, is what the checks read.
        with open(os.path.join(conf, "speechd.conf"), "w") as f:
            f.write('LogLevel 5\nAudioOutputMethod "pulse"\n'
                    'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n'
                    'DefaultModule espeak-ng\nDefaultLanguage "en"\n')
        with open(os.path.join(conf, "modules", "espeak-ng.conf"), "w") as f:
            f.write("Debug 0\n")
        socket = os.path.join(self.dir, "speechd.sock")
        self.env["SPEECHD_ADDRESS"] = "unix_socket:" + socket
        self.speechd = self.start(["speech-dispatcher", "--run-single", "--timeout", "0", "--config-dir", conf,
                                   "--socket-path", socket, "--log-dir", self.dir],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self.wait(lambda: os.path.exists(socket), 10)

    def start_orca(self):
        """Orca itself, but with its debug log written line by line: it
        buffers the file, and what it said would come in late blocks.
        Returns None, or why Orca did not start, in its own words."""
        launcher = ("import builtins, runpy, sys\n"
                    "plain, log = builtins.open, sys.argv[1]\n"
                    "def by_line(file, mode='r', *args, **kwargs):\n"
                    "    if file == log and not args and not kwargs:\n"
                    "        return plain(file, mode, 1)\n"
                    "    return plain(file, mode, *args, **kwargs)\n"
                    "builtins.open = by_line\n"
                    "sys.argv = [ORCA] + sys.argv[2:]\n"
                    "runpy.run_path(ORCA, run_name='__main__')\n").replace("ORCA", repr(ORCA))
        self.orca = self.start([sys.executable, "-c", launcher, self.log,
                                "--user-prefs", os.path.join(self.dir, "orca"), "--debug-file", self.log],
                               stdout=open(self.orca_errors, "w"), stderr=subprocess.STDOUT)
        found = []

        def started():
            found[:] = [line for line in self.lines() if re.search(r"Screen reader on\.", line)]
            return bool(found) or self.orca.poll() is not None

        self.wait(started, 30)
        if found:
            return None
        with open(self.orca_errors, errors="replace") as f:
            said = f.read().strip()
        try:
            with open(self.log, errors="replace") as f:
                logged = [l for l in f.read().splitlines() if l.strip()][-15:]
        except FileNotFoundError:
            logged = []
        code = self.orca.poll()
        return "Orca %s; it wrote: %s%s" % (
            "ended with code %d" % code if code is not None else "did not start speaking within 30 s",
            said[-2000:] or "nothing",
            "; its log ends: " + " | ".join(logged) if logged else "")

    def start_program(self):
        self.omenwick = self.start([self.program])

    @staticmethod
    def wait(done, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if done():
                return True
            time.sleep(0.05)
        return False

    def lines(self):
        """What Orca spoke since the last mark."""
        try:
            with open(self.log, errors="replace") as f:
                f.seek(self.offset)
                text = f.read()
        except FileNotFoundError:
            return []
        # Each line: SPEECH OUTPUT: 'the text' and the voice it was said in.
        # Orca 43 says a notification's role before its text; Orca 48 says
        # an announcement as it is, and its log tells which event it was
        # presenting: both read here as "notification TEXT".
        spoken = []
        announcing = False
        for line in text.splitlines():
            if "OBJECT EVENT OBJECT:ANNOUNCEMENT" in line:
                announcing = "START" in line
            m = re.match(r".*?SPEECH OUTPUT: '(.*)'\s*(\[?\{.*\}\]?)?\s*$", line)
            if m:
                said = m.group(1)
                if announcing and not said.startswith("notification "):
                    said = "notification " + said
                    self.announced.add(said)
                spoken.append(said)
        return spoken

    def mark(self):
        try:
            self.offset = os.path.getsize(self.log)
        except FileNotFoundError:
            self.offset = 0
        self.said_before = len(self.utterances())

    def heard(self, pattern, seconds=10):
        """The first line since the mark that matches, waited for."""
        found = []

        def match():
            found[:] = [line for line in self.lines() if re.search(pattern, line)]
            return bool(found)

        return found[0] if self.wait(match, seconds) else None

    def expect(self, pattern, seconds=10, what=None):
        line = self.heard(pattern, seconds)
        check(line is not None, "Orca did not say %s; it said %r" % (what or repr(pattern), self.lines()))
        return line

    def expect_spoken(self, pattern, seconds=10, what=None, opened_by=None):
        """As expect, and waits until the line has been played to its end,
        before a key can interrupt it; but for a line that Orca 48 cut off
        with its late echo of opened_by, the keys that opened the window (as
        Orca echoes them), which a test cannot help."""
        line = self.expect(pattern, seconds, what)
        if line is None:
            return line
        excused = lambda: WORDS.late_echo and opened_by and self.next_line(line) in opened_by
        if not self.wait(lambda: self.utterance(line) is not None, 10):
            check(excused(), "%r did not reach speech-dispatcher's module" % line)
            return line
        # An utterance lasts as long as it is said: a long meaning takes
        # seconds, at the rate Orca sets.
        number = self.utterance(line)[0]
        self.wait(lambda: self.utterances()[number].ended is not None, 60)
        if not self.utterances()[number].whole() and excused():
            print("NOTE: %r cut by Orca's late echo: %s" % (line, self.utterances()[number].what_was_cut()),
                  file=sys.stderr)
            return line
        self.required.append((line, number))
        return line

    def quiet(self, seconds=6):
        """Waits until speech-dispatcher has nothing more to say: its last
        text ended and its log still for a moment (it logs each block of
        sound as it plays)."""
        last = [None, time.monotonic()]

        def still():
            size = os.path.getsize(self.speech_log) if os.path.exists(self.speech_log) else 0
            if size != last[0]:
                last[:] = [size, time.monotonic()]
                return False
            said = self.utterances()
            return time.monotonic() - last[1] > 0.4 and (not said or said[-1].ended is not None)

        return self.wait(still, seconds)

    def next_line(self, line):
        said = self.lines()
        after = said[said.index(line) + 1:] if line in said else []
        return after[0] if after else None

    def keys(self, *keys):
        """Presses keys, one at a time, after a mark: what follows is their
        answer. As a user who listens, it first waits, a few seconds at
        most, until what was being said has been said: a key cuts Orca's
        speech."""
        self.quiet()
        self.mark()
        for k in keys:
            subprocess.run(["xdotool", "key", k], env=self.env, check=True)
            time.sleep(0.3)

    def stop(self):
        if getattr(self, "omenwick", None) is not None:
            # The help viewer outlives the program: ask it to go too.
            viewer = os.path.join(os.path.dirname(self.program), "omenwick-help")
            if os.path.exists(viewer):
                subprocess.run([viewer, "--quit"], env=self.env, timeout=20,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for p in reversed(self.processes):
            if p.poll() is None:
                p.terminate()
        for p in reversed(self.processes):
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()

    def remove(self, keep):
        """Removes the folder; with keep, its logs stay in a folder there."""
        try:
            if keep:
                kept = os.path.join(keep, os.path.basename(self.dir))
                os.makedirs(kept, exist_ok=True)
                for name in os.listdir(self.dir):
                    if name.endswith((".log", ".err")):
                        shutil.copy(os.path.join(self.dir, name), kept)
        finally:
            shutil.rmtree(self.dir, ignore_errors=True)
            self.lock.close()

    def utterances(self):
        """What speech-dispatcher gave its speech module, in order, from its
        log: each text with what of it was heard. The log grows by
        megabytes; it is read on from where the last call stopped."""
        try:
            with open(self.speech_log, "rb") as f:
                f.seek(self.speech_read)
                new = f.read()
        except FileNotFoundError:
            return self.said
        # Whole lines only, and a text sent to the module only once it is whole.
        end = new.rfind(b"\n") + 1
        start = new.rfind(b"Command sent to output module: |<speak>", 0, end)
        if start >= 0 and new.find(b"</speak>|", start, end) < 0:
            end = start
        self.speech_read += end
        self.said = Utterance.read(new[:end].decode(errors="replace"), self.said)
        return self.said

    def utterance(self, line):
        """The utterance of an Orca line since the mark (its number and
        itself), or None while it has not reached the speech module."""
        if line in self.announced:
            line = line[len("notification "):]
        text = " ".join(line.split())
        said = list(enumerate(self.utterances()))[self.said_before:]
        found = [u for u in said if u[1].text == text] or [u for u in said if text in u[1].text]
        return found[0] if found else None

    def made_sound(self):
        return any(u.played > 0 for u in self.utterances())

    def check_heard_whole(self):
        """No utterance that the checks needed was cut before its end."""
        said = self.utterances()
        for line, number in self.required:
            u = said[number]
            if u.whole():
                continue
            if u.ended is None:
                check(False, "%r was still being said a minute later" % line)
            else:
                check(False, "%r was cut: %s" % (line, u.what_was_cut()))


class Utterance:
    """One text as speech-dispatcher gave it to its speech module, and what
    of it was heard. Its log (level 5) has, for each: the text sent to the
    module, with index marks (speech-dispatcher's own __spd_N at the end of
    each sentence, and Orca's at its words); each mark as the audio reaches
    it ("INDEX MARK: NAME"; "Detected INDEX MARK" is the module's, when it
    makes the sound, ahead of time); each block handed to the sound server
    ("Sent to audio.", which returns as the sound plays); and __spd_end, or
    __spd_stopped when a cancel stopped it. A text was heard whole when it
    ended, or when the mark after its last word was reached."""

    EVENTS = re.compile(r"Command sent to output module: \|(?P<text><speak>.*?</speak>)\|"
                        r"|(?P<sent>Sent to audio\.)"
                        r"|(?<!Detected )INDEX MARK: (?P<mark>\S+)", re.S)
    MARK = re.compile(r'<mark name="([^"]*)"/>')

    def __init__(self, markup):
        self.markup = markup
        self.text = self.plain(markup)
        marks = list(self.MARK.finditer(markup))
        # The mark after the last word, when there is one.
        self.last = marks[-1].group(1) if marks and not self.plain(markup[marks[-1].end():]) else None
        self.reached = []  # the marks the audio reached
        self.played = 0  # blocks of sound played
        self.ended = None  # "end", "stopped", or None while it is said

    @staticmethod
    def plain(markup):
        return " ".join(html.unescape(re.sub(r"<[^>]*>", "", markup)).split())

    @classmethod
    def read(cls, log, said):
        """said with what more the log tells."""
        current = said[-1] if said else None
        for m in cls.EVENTS.finditer(log):
            if m.group("text") is not None:
                current = cls(m.group("text"))
                said.append(current)
            elif current is None or current.ended is not None:
                continue
            elif m.group("sent"):
                current.played += 1
            elif m.group("mark") in ("__spd_end", "__spd_stopped"):
                current.ended = m.group("mark")[len("__spd_"):]
            elif m.group("mark") != "__spd_begin":
                current.reached.append(m.group("mark"))
        return said

    def whole(self):
        return self.ended == "end" or self.last in self.reached

    def what_was_cut(self):
        """The words after the last mark the audio reached."""
        at = 0
        for m in self.MARK.finditer(self.markup):
            if m.group(1) in self.reached:
                at = m.end()
        return "heard %r, not %r" % (self.plain(self.markup[:at]), self.plain(self.markup[at:]))


CARD = r"(Ace|Two|Three|Four|Five|Six|Seven|Eight|Nine|Ten|Jack|Queen|King) of (Clubs|Diamonds|Hearts|Spades)"
HALF = r"(six|five|four|three|two|one|blank)"


def pieces(s, pattern, kind, count=3):
    """Presses of D: each says its piece, its meaning's first sentence, and
    no more; the focus stays where it was; the last says the end."""
    said = []
    for k in range(count):
        s.keys("d")
        # The name, then the sentence; a tile's meaning begins with its name.
        line = s.expect_spoken(r"^notification (?i:" + pattern + r")[.:] \S", 10, "the %s %d" % (kind, k + 1))
        if line is None:
            return said
        said.append(line)
        s.heard(r"$^", 0.5)  # what else it says, a moment later
        others = [l for l in s.lines() if l != line and l.strip() != "d"]
        check(not others, "after D, only the %s; Orca also said %r" % (kind, others))
        check(s.lines().count(line) == 1, "the %s said once, not %r" % (kind, s.lines()))
        sentence = re.sub(r"^notification (?i:" + pattern + r")[.:] ", "", line)
        check(sentence.count(". ") == 0 or sentence.endswith("Reading complete."),
              "one sentence of the meaning, not %r" % sentence)
        check(line.endswith("Reading complete.") == (k == count - 1),
              "the reading told complete after the third %s only: %r" % (kind, line))
    return said


def case_three_cards(s):
    s.keys("Return")
    s.expect(r"Three-Card  Fortune dialog", what="the card window")
    s.expect(r"^Cancel " + WORDS.button, what="the focus on Cancel")
    said = pieces(s, CARD, "card")
    s.keys("Tab")
    s.expect(r"^Print " + WORDS.button, what="Tab to Print")
    s.keys("Tab")
    s.expect(r"^Reading read only text", what="Tab to the reading text")
    if said:
        first = re.match(r"notification (" + CARD + ")", said[0]).group(1)
        s.expect(re.escape(first.upper()), what="the reading text from the first card's heading")
    # The error box reads its message; once it is closed, what the reading
    # text covers, the deck and its caption that printing showed again, is
    # not read with the window.
    s.keys("alt+p")
    s.expect(r"^alert Omenwick", what="the error box")
    s.expect_spoken(r"^Printer selected is not valid\.$", what="the error box's message",
                    opened_by=["left alt", "p"])
    s.keys("Return")
    s.expect(r"^Three-Card  Fortune dialog", what="the card window again")
    s.heard(r"$^", 1)
    covered = [l for l in s.lines() if "Deal a Card" in l or "Deck" in l]
    check(not covered, "the covered deck or caption read: %r" % covered)
    s.keys("Escape")
    s.expect(r"^Omenwick!" + WORDS.back, what="the main window again")
    return said


def short_reading(s, key, title, window, pattern, kind, count):
    """A reading dealt with D, then Tab to Print and Escape back."""
    s.keys(key)
    s.expect(title + r" dialog", what="the %s window" % window)
    s.expect(r"^Cancel " + WORDS.button, what="the focus on Cancel")
    said = pieces(s, pattern, kind, count)
    s.keys("Tab")
    s.expect(r"^Print " + WORDS.button, what="Tab to Print")
    s.keys("Escape")
    s.expect(r"^Omenwick!" + WORDS.back, what="the main window again")
    return said


def case_one_card(s):
    return short_reading(s, "o", r"One-Card  Fortune", "card", CARD, "card", 1)


def case_dominoes(s):
    return short_reading(s, "d", r"Dominoes", "domino", HALF + "-" + HALF, "tile", 3)


def case_dice(s):
    s.keys("i")
    s.expect(r"^Dice dialog", what="the dice window")
    s.expect(r"^Roll the Dice " + WORDS.button, what="the focus on Roll")
    s.keys("Return")
    s.expect(r"^notification Rolling the dice\.$", what="the dice rolling")
    line = s.expect_spoken(r"^notification The dice show [1-6], [1-6] and [1-6]\. .+ Reading complete\.$", 15,
                    "the dice at rest with their sentence")
    said = [line] if line else []
    notes = [l for l in s.lines() if l.startswith("notification")]
    check(len(notes) == 2, "nothing told while the dice roll, but %r" % notes)
    if line:
        sentence = re.match(r"notification The dice show .*?\. (.+) Reading complete\.$", line).group(1)
        # Orca's flat review, a line up from the Exit button: the sentence stays there.
        s.keys("KP_Home")
        s.expect("^" + re.escape(sentence) + "$", what="the sentence in flat review")
        s.keys("KP_Page_Up")
        s.expect(r"^Exit Print$", what="the buttons' line in flat review")
    s.keys("Escape")
    s.expect(r"^Omenwick!" + WORDS.back, what="the main window again")
    return said


READINGS = {  # key in the main window, window's title, piece, how many, what a print calls it
    "three cards": ("t", r"Three-Card  Fortune", CARD, 3, "three-card reading"),
    "one card": ("o", r"One-Card  Fortune", CARD, 1, "one-card reading"),
    "dominoes": ("d", r"Dominoes", HALF + "-" + HALF, 3, "domino reading"),
}
# The keys Orca echoes for Alt+P, which may follow what the press brought.
ALT_P = ["left alt", "alt", "p", "P"]


def open_reading(s, kind):
    """The reading window opened from the main window, its key told with the
    focused button, and the reading finished by its keys."""
    if kind == "dice":
        s.keys("i")
        s.expect(r"^Dice dialog", what="the dice window")
        s.expect(r"^Roll the Dice " + WORDS.button, what="the focus on Roll")
        # Orca 43 reads it with the focused button, Orca 48 with the window.
        s.expect_spoken(r"(^|^Dice dialog )Press Alt\+R to roll the dice\.", what="Roll's key", opened_by=["i"])
        s.keys("alt+r")
        line = s.expect(r"^notification The dice show .+ Reading complete\.$", 15, "the dice at rest")
        return [line] if line else []
    key, title, pattern, count, _ = READINGS[kind]
    s.keys(key)
    s.expect(title + r" dialog", what="the %s window" % kind)
    s.expect(r"^Cancel " + WORDS.button, what="the focus on Cancel")
    s.expect_spoken(r"(^|dialog )Press D to (deal a card|draw a tile)\.", what="the key that deals",
                    opened_by=[key])
    return pieces(s, pattern, kind, count)


def print_reading(s, kind, works):
    """Alt+P in the finished reading: a print handed over is told in a
    sentence and nothing else is read; one that fails is its error box, said
    soon after the key. The focus stays where it was."""
    said = open_reading(s, kind)
    if not said:
        return said
    s.heard(r"$^", 1)  # what the last piece brought is said
    name = READINGS[kind][4] if kind in READINGS else "dice reading"
    s.mark()
    subprocess.run(["xdotool", "key", "alt+p"], env=s.env, check=True)
    start = time.monotonic()  # the key is in the X server
    if works:
        line = s.expect_spoken(r"^notification Printing the " + re.escape(name) + r"\.$", 10,
                               "the print told", opened_by=ALT_P)
        s.heard(r"$^", 1.5)
        others = [l for l in s.lines() if l != line and l.strip() not in ALT_P]
        check(not others, "while the page was handed over Orca said %r too" % others)
    else:
        # Begun in speech, not only sent to it by Orca: speech still going
        # on (what the reading text would say) would hold it back. Orca
        # first finishes its echo of the key, "p", some 0.7 s.
        box = s.expect(r"^alert Omenwick", 10, "the error box")
        begun = lambda: box and s.utterance(box) is not None
        s.wait(begun, 10)
        took = time.monotonic() - start
        print("the error box's speech began %.2f s after the key" % took, file=sys.stderr)
        # Within a second on an idle machine (printed above); what held it
        # back for 7.6 s was speech before it, which the checks below catch
        # on a loaded one too, where only a box that never comes fails here.
        check(begun() and took < 5.0, "the error box's speech began %.2f s after the key" % took)
        line = s.expect(r"^Printer selected is not valid\.$", 10, "the print's error")
        check(s.lines()[:1] != [] and s.lines()[0].strip().startswith(("alert Omenwick",) + tuple(ALT_P)),
              "the error box first, not %r" % s.lines())
        s.expect_spoken(r"^Printer selected is not valid\.$", what="the error box's message", opened_by=ALT_P)
        read = [l for l in s.lines() if l.startswith("Reading") or re.search(r"read only", l)]
        check(not read, "the reading text read with the error: %r" % read)
        s.expect(r"^OK " + WORDS.button, what="the box's OK button")
        s.keys("Return")
        s.expect(r"dialog", what="the reading window again")
        s.heard(r"$^", 1)
    # Where the keys were: the button that had them, and the next control.
    s.keys("Tab")
    s.expect(r"^Print " + WORDS.button, what="Tab from Exit to Print")
    if line:
        said.append(line)
    s.keys("Escape")
    s.expect(r"^Omenwick!" + WORDS.back, what="the main window again")
    return said


def case_orca_keys(s, orca_key="Insert"):
    """Orca's own commands in the main window reach Orca: Orca+T says the
    time, Orca+H starts learn mode; the program's letters still work."""
    s.heard(r"$^", 1)
    s.keys(orca_key + "+t")
    s.expect(r"^\d{1,2}:\d{2}", what="the time")
    s.heard(r"$^", 1)
    opened = [l for l in s.lines() if "dialog" in l or "Fortune" in l]
    check(not opened, "Insert+T opened a reading: %r" % opened)
    s.keys(orca_key + "+h")
    s.expect(r"(?i)learn mode", what="learn mode")
    s.heard(r"$^", 1)
    check(not [l for l in s.lines() if "Help" in l], "Insert+H opened help: %r" % s.lines())
    s.keys("Escape")
    s.expect(r"(?i)exiting learn mode", what="learn mode left")
    s.heard(r"$^", 1)
    check(s.omenwick.poll() is None, "Escape in learn mode ended the program")
    said = []
    s.keys("t")
    said.append(s.expect(r"^Three-Card  Fortune dialog", what="the next T opening the reading"))
    echo = [l for l in s.lines() if l.strip().lower() == "t"]
    check(WORDS.late_echo or echo, "T not echoed: %r" % s.lines())
    s.keys("Escape")
    s.expect(r"^Omenwick!" + WORDS.back, what="the main window again")
    return [l for l in said if l]


def case_about(s):
    # The splash came first: it was said with its name and version.
    s.offset = 0
    s.said_before = 0
    splash = [l for l in s.lines() if re.match(r"Omenwick Version 1\.1a frame", l)]
    check(len(splash) == 1, "the splash said once with its name and version, not in %r" % s.lines())
    # And heard to its end, before the main window came.
    told = s.utterance(splash[0]) if splash else None
    check(not splash or told is not None, "%r did not reach speech-dispatcher's module" % splash)
    if told:
        s.required.append((splash[0], told[0]))
    s.keys("shift+Tab")
    s.expect(r"^Options " + WORDS.button, what="the focus on Options")
    s.keys("Return")
    time.sleep(1)
    s.keys("a")
    s.expect(r"^alert Information", what="the About box")
    line = s.expect_spoken(r"^Omenwick 1\.1a\.?$", what="the About box's text", opened_by=["a"])
    s.expect(r"^OK " + WORDS.button, what="its OK button")
    said = [l for l in s.lines() if re.match(r"^Omenwick 1\.1a\.?$", l)]
    check(len(said) == 1, "the About box's text said once, not %r" % s.lines())
    s.keys("Return")
    s.expect(r"^Omenwick!" + WORDS.back, what="the main window again")
    return [line] if line else []


def case_help(s):
    s.keys("F1")
    s.expect(r"^The main window - Omenwick Help frame", 20, "the help viewer")
    s.heard(r"$^", 1)
    s.keys("Tab")
    link = s.expect(r"^(.+) link\.$", what="Tab onto a link")
    said = []
    if link:
        title = re.match(r"^(.+) link\.$", link).group(1)
        s.keys("Return")
        said.append(s.expect_spoken("^notification " + re.escape(title) + r"\.?$", what="the topic the link opened"))
        s.heard(r"$^", 0.5)
        check(len([l for l in s.lines() if l.startswith("notification ")]) == 1,
              "the topic told once, not %r" % s.lines())
        s.keys("Tab")
        s.expect(r"^(.+) link\.$", what="Tab onto a link of the new topic")
    # Find a topic: the search field, a word, Enter opens the first topic
    # found, and Enter on another result opens that one.
    s.keys("ctrl+shift+f")
    s.heard(r"$^", 1)
    s.keys("d", "i", "c", "e")
    s.heard(r"$^", 1.5)
    s.keys("Return")
    said.append(s.expect_spoken(r"^notification .+$", what="the first topic found"))
    s.heard(r"$^", 1)
    s.keys("Down")
    result = s.expect(r"^(?!Topics found|List with)(.+)\.$", what="another topic found")
    if result:
        s.keys("Return")
        said.append(s.expect_spoken("^notification " + re.escape(result[:-1]) + r"\.?$", what="the topic opened"))
    with open(s.orca_errors, errors="replace") as f:
        errors = f.read()
    check("invalid signature" not in errors, "a malformed signal on the bus: %s" % errors.strip()[:300])
    return [l for l in said if l]


def case_options_menu(s):
    """Options opened from the keyboard: its one item is told as it opens."""
    s.keys("shift+Tab")
    s.expect(r"^Options " + WORDS.button, what="the focus on Options")
    s.keys("Return")
    line = s.expect_spoken(r"^About\b", what="the Options menu's active item", opened_by=["Return"])
    s.keys("Escape")
    return [line] if line else []


def topic_texts(program):
    """Each topic's title and the plain words its page starts with."""
    path = os.path.join(os.path.dirname(program), "OMENWICK.HLP")
    topics, title, body = {}, None, []
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines() + ["@topic end ."]:
            if line.startswith("@topic "):
                if title:
                    text = re.sub(r"<[^>]+>", " ", " ".join(body))
                    topics[title] = " ".join(text.split())
                title, body = line.split(" ", 2)[2], []
            elif not line.startswith("@"):
                body.append(line)
    return topics


def said_all(s):
    """What Orca's say-all has read since the mark: Orca 43 logs each piece
    as "DEFAULT SAY ALL: [object] 'text'", Orca 48 as "DEFAULT: SAY ALL:
    <Atspi.Accessible ...> 'text'", a piece over several lines."""
    with open(s.log, errors="replace") as f:
        f.seek(s.offset)
        return " ".join(re.findall(r"DEFAULT:? SAY ALL: (?:\[[^]]*\]|<[^>]*>) '([^']*)", f.read()))


def case_help_search(s):
    """Searching all topics by ear, then a link followed and read by say-all."""
    said = []
    s.keys("F1")
    s.expect(r"^The main window - Omenwick Help frame", 20, "the help viewer")
    s.heard(r"$^", 1)
    # The search field, told as Ctrl+Shift+F reaches it.
    s.keys("ctrl+shift+f")
    said.append(s.expect_spoken(r"^Search all topics", what="the search field"))
    # The count once typing pauses, said once.
    s.keys("d", "i", "c", "e")
    count = s.expect_spoken(r"^(notification )?(\d+ topics? found|No topic holds)", 5, what="the number of topics found")
    said.append(count)
    s.heard(r"$^", 1.5)
    check(len([l for l in s.lines() if re.search(r"topics? found\.?$", l)]) == 1,
          "the count told once, not %r" % s.lines())
    # Down enters the results: the selected one is told, not only the list.
    s.keys("Down")
    s.expect(r"^Topics found", what="the results list")
    first = s.expect_spoken(r"^(?!Topics found|List with)(A dice reading|[A-Z][^.]*?)\.?( \d+ of \d+)?\.?$",
                            what="the selected result")
    said.append(first)
    # A link of the topic followed: say-all reads the new page from its top.
    s.keys("Escape")
    s.heard(r"$^", 1)
    s.keys("Tab")
    link = s.expect(r"^(.+) link\.$", what="Tab onto a link")
    if link:
        title = re.match(r"^(.+) link\.$", link).group(1)
        s.keys("Return")
        said.append(s.expect_spoken(r"^(notification )?" + re.escape(title) + r"\.?$", what="the topic the link opened"))
        start = topic_texts(s.program).get(title, "")
        words = " ".join(start.split()[:4])
        s.keys("KP_Add")
        # Orca logs say-all's pieces apart from its other speech.
        check(s.wait(lambda: words in said_all(s) or words in " ".join(s.lines()), 10),
              "say-all did not read the new topic from its start (%r); it read %r and said %r"
              % (words, said_all(s)[:300], s.lines()))
        check("link." not in s.lines(), "say-all read the old link: %r" % s.lines())
        # Control stops it; Ctrl+Home and Down read the new page, not the old link.
        s.keys("ctrl")
        s.keys("ctrl+Home")
        s.heard(r"$^", 1)
        s.keys("Down")
        line = s.heard(r"\w{3,} \w{3,}", 5)
        check(line is not None and "link." not in s.lines(), "Down read nothing of the new topic: %r" % s.lines())
        if line:
            said.append(line)
    return [l for l in said if l]


def main():
    global WORDS
    program, case = sys.argv[1], sys.argv[2]
    for tool in (ORCA, "speech-dispatcher", "espeak-ng", "pulseaudio", "xdotool"):
        if not shutil.which(tool):
            check(False, tool + " is not installed")
    if not os.path.exists("/usr/lib/speech-dispatcher-modules/sd_espeak-ng"):
        check(False, "speech-dispatcher's espeak-ng module is not installed")
    if failures:
        return 1
    version = orca_version()
    if not check(version > 0, "Orca gave no version"):
        return 1
    WORDS = Words(version)
    # A signal ends the run through the clean-up below.
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(sig, lambda n, frame: sys.exit(128 + n))
    s = Session(program)
    # A print system of the test's own, else none: Print fails.
    if os.environ.get("OMENWICK_ORCA_CUPS"):
        s.env["CUPS_SERVER"] = os.environ["OMENWICK_ORCA_CUPS"]
    if case.endswith("laptop"):
        # Orca's laptop layout, whose Orca key is Caps Lock.
        os.makedirs(os.path.join(s.dir, "orca"), exist_ok=True)
        with open(os.path.join(s.dir, "orca", "user-settings.conf"), "w") as f:
            json.dump({"general": {}, "pronunciations": {}, "keybindings": {},
                       "profiles": {"default": {"profile": ["Default", "default"], "keyboardLayout": 2,
                                                "orcaModifierKeys": ["Caps_Lock", "Shift_Lock"]}}}, f)
    try:
        if not check(s.start_sound(), "the sound server did not start: " + read_tail(s.pulse_errors)):
            return 1
        if not check(s.start_speech(), "speech-dispatcher did not start"):
            return 1
        why = s.start_orca()
        if not check(why is None, str(why)):
            return 1
        # As for a user whose reader was on before: its greeting said, so
        # that the splash is not queued behind it.
        s.quiet()
        s.mark()
        s.start_program()
        if s.expect(r"^Three-Card Fortune " + WORDS.button, 30, "the main window's first button"):
            cases = {"three cards": case_three_cards, "one card": case_one_card, "dominoes": case_dominoes,
                     "dice": case_dice, "about": case_about, "help": case_help,
                     "help search": case_help_search, "options menu": case_options_menu,
                     "orca keys": case_orca_keys,
                     "orca keys, laptop": lambda s: case_orca_keys(s, "Caps_Lock")}
            for kind in list(READINGS) + ["dice"]:
                cases["printed: " + kind] = lambda s, kind=kind: print_reading(s, kind, True)
                cases["print fails: " + kind] = lambda s, kind=kind: print_reading(s, kind, False)
            said = cases[case](s)
            # What Orca said became sound, through speech-dispatcher and
            # espeak-ng, and what the checks needed was heard to its end.
            check(said, "nothing of the reading was said")
            check(s.made_sound(), "no sound was played")
            s.check_heard_whole()
            if not case.startswith("help"):
                s.keys("Escape")
                try:
                    check(s.omenwick.wait(10) == 0, "the program ends with code 0")
                except subprocess.TimeoutExpired:
                    check(False, "Escape in the main window did not end the program")
    finally:
        s.stop()
        # Nothing stays behind; OMENWICK_ORCA_LOGS names a folder that keeps
        # the logs of a failed run.
        keep = os.environ.get("OMENWICK_ORCA_LOGS") if failures else None
        global FALLBACK
        try:
            with open(s.log, errors="replace") as f:
                FALLBACK = "key-pressed-event fallback candidates [ENABLED" in f.read()
        except FileNotFoundError:
            FALLBACK = False
        if failures:
            print("Orca said: %r" % s.lines()[-30:], file=sys.stderr)
            if keep:
                print("The logs are kept in " + os.path.join(keep, os.path.basename(s.dir)), file=sys.stderr)
        s.remove(keep)
    return 1 if failures else 0


def read_tail(path, size=2000):
    try:
        with open(path, errors="replace") as f:
            return f.read()[-size:].strip() or "nothing on standard error"
    except FileNotFoundError:
        return "no output"


FALLBACK = False

if __name__ == "__main__":
    code = main()
    # Orca 48 with Caps Lock as its key now and then matches no command of
    # its own to the key's modifiers and takes the command from its fallback
    # path, on which the key reaches the program too (a reading opens).
    # Then, and only then, the row is tried once more in a new session.
    if code and sys.argv[2].endswith("laptop") and WORDS.late_echo and FALLBACK:
        print("NOTE: Orca took its command from its fallback path, and the key reached the program; "
              "once more: %r" % failures, file=sys.stderr)
        failures.clear()
        code = main()
    sys.exit(code)
