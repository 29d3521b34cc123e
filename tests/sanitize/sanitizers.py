"""Running PHP with the sanitized module, and reading what the sanitizers say.

PHP opens extensions with RTLD_DEEPBIND, which AddressSanitizer refuses: the
preloaded libnodeepbind.so clears that flag, and comes before libasan in
LD_PRELOAD (so the link-order check of ASan is off). PHP itself is not
sanitized: LeakSanitizer also reports what PHP loses at exit (above all after
a fatal error), so a leak counts only when its allocation stack has a frame of
the module before any of PHP's error routines."""
import os
import re
import shutil
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))


class Setup:
    def __init__(self, build_dir):
        build_dir = os.path.abspath(build_dir)
        self.module = os.path.join(build_dir, "modules", "velmar.so")
        self.sources = os.path.join(build_dir, "src") + "/"
        self.wrapper = os.path.join(build_dir, "libnodeepbind.so")
        self.libasan = subprocess.run(["g++", "-print-file-name=libasan.so"], check=True,
                                      capture_output=True, text=True).stdout.strip()
        # The module is C++; a PHP binary that does not link libstdc++ itself
        # (Debian's from 8.4 on) would load it only with the module, after
        # ASan's interceptors are set up, and ASan's check of __cxa_throw
        # fails at the first exception. Loaded up front, it is there in time.
        self.libstdcxx = subprocess.run(["g++", "-print-file-name=libstdc++.so"], check=True,
                                        capture_output=True, text=True).stdout.strip()
        # A network namespace of our own, when the system lets us make one:
        # whatever a function would send can then not leave the machine.
        # A user namespace where the system allows one; as root without it
        # (a chroot refuses new user namespaces), a plain network namespace.
        self.netns = []
        if shutil.which("unshare"):
            for cmd in (["unshare", "-rn"], ["unshare", "-n"]):
                if subprocess.run(cmd + ["true"], capture_output=True).returncode == 0:
                    self.netns = cmd
                    break

    def check(self):
        """Fails unless PHP loads the sanitized module cleanly with this set-up."""
        r = subprocess.run(self.php() + ["-r", 'echo extension_loaded("velmar") ? "loaded" : "missing";'],
                           env=self.env(zend_alloc=False), capture_output=True, text=True, timeout=120)
        if r.stdout != "loaded" or r.stderr or r.returncode != 0:
            raise SystemExit("PHP does not load %s under the sanitizers (status %d):\n%s%s"
                             % (self.module, r.returncode, r.stdout, r.stderr[-3000:]))

    def env(self, zend_alloc, exact_stacks=True, symbolize=True):
        """exact_stacks: allocation stacks by the slow unwinder, which walks
        PHP's frames (built without frame pointers) too; several times
        slower with PHP's allocator off. symbolize false: reports give each
        frame as its library and offset only, which still tells the module's
        frames from others but not their functions."""
        env = {
            "PATH": "/usr/bin:/bin",
            "LD_PRELOAD": self.wrapper + ":" + self.libasan + ":" + self.libstdcxx,
            "ASAN_OPTIONS": ":".join([
                "verify_asan_link_order=0", "detect_leaks=1", "halt_on_error=1",
                "fast_unwind_on_malloc=%d" % (0 if exact_stacks else 1), "malloc_context_size=30",
                "symbolize=%d" % symbolize,
                "detect_stack_use_after_return=0", "print_summary=1"]),
            "LSAN_OPTIONS": "suppressions=" + os.path.join(HERE, "lsan.supp") + ":print_suppressions=0",
            "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1",
        }
        if not zend_alloc:
            env["USE_ZEND_ALLOC"] = "0"
        return env

    def php(self, *ini):
        cmd = self.netns + ["php", "-n", "-d", "extension=" + self.module,
                            "-d", "display_errors=1", "-d", "html_errors=0",
                            "-d", "log_errors=0", "-d", "error_reporting=-1"]
        for setting in ini:
            cmd += ["-d", setting]
        return cmd


# A failed check of the sanitizer's own (a runtime that cannot find what it
# wraps) is a report too, not a plain non-zero status.
REPORT = re.compile(r"ERROR: AddressSanitizer|AddressSanitizer:DEADLYSIGNAL|AddressSanitizer: CHECK failed"
                    r"|: runtime error: |ERROR: LeakSanitizer")
# A frame names its function ("in f file:line"), or, unsymbolized, only its
# library and offset ("(lib.so+0x1f0)").
FRAME = re.compile(r"^\s*#(\d+) 0x[0-9a-f]+ +(?:in (\S+)(.*)|\(([^()]*)\))$")
PHP_ERROR = re.compile(r"^(zend_error\w*|php_error_cb|php_verror|zend_bailout|_zend_bailout"
                       r"|zend_throw_error|zend_error_noreturn)$")


def is_ours(setup, frame_text):
    return setup.sources in frame_text or "velmar.so" in frame_text


def frames_of(lines):
    out = []
    for line in lines:
        m = FRAME.match(line)
        if m:
            out.append((m.group(2) or m.group(4), line.strip()))
    return out


def leak_blocks(text):
    """Yields (head, frame lines) of each leak record of a LeakSanitizer report."""
    lines = text.splitlines()
    i = 0
    while i < len(lines):
        if re.match(r"^(Direct|Indirect) leak of ", lines[i]):
            head = lines[i]
            j = i + 1
            while j < len(lines) and lines[j].strip() and not re.match(r"^(Direct|Indirect) leak", lines[j]):
                j += 1
            yield head, lines[i + 1:j]
            i = j
        else:
            i += 1


PHP_ALLOCATOR = re.compile(r"^(__zend_malloc|__zend_calloc|__zend_realloc)$")


def our_leaks(setup, text, host_blocks=True):
    """The leak records whose allocation the module made: a frame of ours
    comes before any PHP error routine (PHP's fatal-error path loses its
    message and compiled script when its allocator is off). With host_blocks
    false, blocks of PHP's request allocator (plain heap blocks only under
    USE_ZEND_ALLOC=0) are left out even when the module asked for them."""
    found = []
    for head, block in leak_blocks(text):
        through_host = False
        for func, line in frames_of(block):
            if PHP_ERROR.match(func):
                break
            if PHP_ALLOCATOR.match(func):
                through_host = True
            if is_ours(setup, line):
                if host_blocks or not through_host:
                    found.append((head, line))
                break
    return found


# Frames of C++ and PCRE2 allocations: PHP itself makes none.
FOREIGN_ALLOCATOR = re.compile(r"operator new|libstdc\+\+|libpcre2")


def leak_candidates(setup, text, after_fatal):
    """Leak records that may be the module's, for stacks taken by the fast
    unwinder, which skips the caller of a library built without frame
    pointers (PHP's allocator, libstdc++): after a normal end any record
    (PHP itself loses nothing then), after a fatal error the ones with a
    frame of ours or of a C++ or PCRE2 allocation."""
    found = []
    for head, block in leak_blocks(text):
        frames = frames_of(block)
        if not after_fatal or any(is_ours(setup, line) or FOREIGN_ALLOCATOR.search(line) for _, line in frames):
            found.append(head)
    return found


def first_report(setup, text):
    """(key, excerpt) of the first ASan or UBSan report in text, or None.
    The key names the kind and the first frame of the module, so that one
    fault met by many calls is told once."""
    lines = text.splitlines()
    for i, line in enumerate(lines):
        if not REPORT.search(line) or "LeakSanitizer" in line:
            continue
        excerpt = lines[i:i + 40]
        where = ""
        m = re.search(r"(\S+:\d+):\d+: runtime error: (.*)", line)
        if m:
            # The values differ from call to call; the fault is the same.
            kind = "UBSan: " + re.sub(r"(?<!argument )-?\b\d+\b", "N", m.group(2))
            where = m.group(1)
        else:
            m = re.search(r"AddressSanitizer: ([\w-]+)", " ".join(lines[i:i + 3]))
            kind = "ASan: " + (m.group(1) if m else "report")
        if not where or setup.sources not in where:
            for func, frame in frames_of(excerpt):
                if is_ours(setup, frame):
                    where = func + " " + frame.split()[-1]
                    break
        where = where.replace(setup.sources, "src/")
        return kind + " at " + (where or "?"), "\n".join(excerpt)
    return None
