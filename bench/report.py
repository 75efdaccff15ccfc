#!/usr/bin/env python3
"""The table bench/run prints, from the results of its last runs.

    report.py OUT            print the table and write it to OUT/bench-table.md, with the
                             guide's summary in OUT/bench-summary.md
    report.py OUT --docs     put those two files' tables into README.md and docs/guide.md

Every judged benchmark ran as pairs (one repetition each): the framework's run, then on
the processors its client and presenter ran on, what it is judged against. A target is
judged on every pair: it passes only when it holds on the median pair and the worst.
"""
import json
import os
import re
import statistics
import sys

# Two processors whose cache line round trip is shorter than this share a last-level cache.
SHARED_CACHE_NS = 200
REF = "640x480x32"


def clean(name):
    return re.sub(r"/(iterations:\d+|repeats:\d+|manual_time|real_time)", "", name)


def read_info(out):
    info = {}
    with open(os.path.join(out, "runs")) as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition(" ")
            info[key] = value
    return info


def load(out, program, runs):
    """name -> one result per pair, over every process run, in the order they ran."""
    rows = {}
    for k in range(1, runs + 1):
        path = os.path.join(out, f"{program}.{k}.json")
        # Missing, or empty where the filter matched none of the program's benchmarks.
        if not os.path.exists(path) or os.path.getsize(path) == 0:
            continue
        with open(path) as f:
            data = json.load(f)
        for b in data["benchmarks"]:
            if b.get("run_type") == "aggregate":
                continue
            rows.setdefault(clean(b.get("run_name", b["name"])), []).append(b)
    return rows


def value(b, key):
    if b is None or b.get("error_occurred"):
        return None
    v = b.get(key)
    return None if v is None or v < 0 else v


def signed_value(b, key):
    return None if b is None or b.get("error_occurred") else b.get(key)


def present(vs):
    return [v for v in vs if v is not None]


def median(vs):
    vs = present(vs)
    return statistics.median(vs) if vs else None


def num(v, digits=1):
    if v is None:
        return "n/a"
    if abs(v) >= 100000:
        return f"{v:,.0f}"
    if abs(v) >= 100:
        return f"{v:,.0f}" if digits <= 1 else f"{v:,.{digits}f}"
    return f"{v:.{digits}f}"


def spread(vs, digits=0):
    vs = present(vs)
    if not vs:
        return "n/a"
    return " / ".join(num(v, digits) for v in (min(vs), statistics.median(vs), max(vs)))


def placement(b):
    """Where a pair's client and presenter ran: 'one processor', 'one cache', 'across
    caches', 'moved' (the round trip before and after the references disagree) or None."""
    if b is None or value(b, "client_cpu") is None or value(b, "presenter_cpu") is None:
        return None
    if b["client_cpu"] == b["presenter_cpu"]:
        return "one processor"
    trips = present([value(b, "round_trip_before_ns"), value(b, "round_trip_after_ns")])
    if not trips:
        return None
    if all(t < SHARED_CACHE_NS for t in trips):
        return "one cache"
    if all(t >= SHARED_CACHE_NS for t in trips):
        return "across caches"
    return "moved"


class Report:
    def __init__(self, out):
        self.out = out
        self.info = read_info(out)
        self.runs = int(self.info["runs"])
        self.pairs = int(self.info["pairs"])
        self.programs = self.info["programs"].split()
        self.rows = {}
        for program in self.programs:
            if program != "sdl_bench":
                self.rows.update(load(out, program, self.runs))
        self.sdl = load(out, "sdl_bench", self.runs) if "sdl_bench" in self.programs else {}
        self.verdicts = {}   # benchmark name -> [(figures, target, verdict)]
        self.summary = []    # (target, verdict)

    def values(self, name, key, rows=None):
        return [value(b, key) for b in (rows or self.rows).get(name, [])]

    def signed_values(self, name, key):
        return [signed_value(b, key) for b in self.rows.get(name, [])]

    def judge(self, name, figures, at_least=None, at_most=None, show=lambda v: num(v, 2),
              target="", note=None, empty="n/a"):
        """figures: one value per pair (None where missing). Passes when the median pair
        and the worst both hold. A benchmark left out by the filter is not judged."""
        if name not in self.rows:
            return
        vs = present(figures)
        if not vs:
            verdict, text = "n/a", empty
        else:
            worst = min(vs) if at_least is not None else max(vs)
            mid = statistics.median(vs)
            holds = (lambda v: v >= at_least) if at_least is not None else (lambda v: v <= at_most)
            if holds(mid) and holds(worst):
                verdict = "PASS"
            elif holds(mid):
                verdict = "FALLS SHORT on the worst pair"
            else:
                verdict = "FALLS SHORT"
            text = f"median {show(mid)}, worst {show(worst)}"
            if len(vs) < len(figures):
                text += f" ({len(vs)} of {len(figures)} pairs)"
            if note:
                extra = note(figures.index(worst))
                if extra:
                    text += f"; {extra}"
        self.verdicts.setdefault(name, []).append((text, target, verdict))
        self.summary.append((target, verdict))

    def per_pair(self, fn, *series):
        length = max((len(s) for s in series), default=0)
        padded = [list(s) + [None] * (length - len(s)) for s in series]
        return [None if any(s[k] is None for s in padded) else fn(*(s[k] for s in padded))
                for k in range(length)]

    def placement_note(self, name):
        def note(k):
            b = self.rows[name][k]
            if value(b, "client_cpu") is None:
                return None
            text = f"worst pair: client on CPU {b['client_cpu']:.0f}, presenter on {b['presenter_cpu']:.0f}"
            where = placement(b)
            return text + (f", {where}" if where else "")
        return note

    # ---- Targets ----

    def judge_all(self):
        rows = self.rows
        d3 = f"Frames/FrmDirectWindow/{REF}/ring:3/marker"
        lc = f"Frames/FrmDirectWindowLC/{REF}/ring:3/marker"
        bm = f"Frames/FrmBmpWindow/{REF}/ring:3/marker"
        nl = f"Frames/FrmNullWindow/{REF}/marker"
        kinds = ["FrmNullWindow", "FrmBmpWindow", "FrmDirectWindow", "FrmDirectWindowLC", "FrmWindowScreen"]
        copying = ["FrmBmpWindow", "FrmDirectWindow", "FrmDirectWindowLC"]

        # Against the row-by-row copy, timed after each run where its presenter copied.
        memcpy = lambda v: f"{v:.2f}× memcpy"
        self.judge(d3, self.values(d3, "x_ref"), at_least=0.8, show=memcpy, target="FrmDirectWindow ≥ 0.80× memcpy")
        self.judge(lc, self.values(lc, "x_ref"), at_least=0.75, show=memcpy, target="FrmDirectWindowLC ≥ 0.75× memcpy")
        self.judge(bm, self.values(bm, "x_ref"), at_least=0.7, show=memcpy, target="FrmBmpWindow ≥ 0.70× memcpy")
        self.judge(bm, self.values(bm, "x_sdl"), at_least=3, show=lambda v: f"{v:.2f}× SDL streaming texture",
                   target="FrmBmpWindow ≥ 3× SDL streaming texture")

        # SDL's window surface runs on one thread, which never hands a frame between
        # caches: judged on the pairs whose client and presenter ran side by side on two
        # processors that shared one (on one processor nothing runs side by side).
        dp = f"Frames/FrmDirectWindow/{REF}/ring:3/every_pixel"
        if dp in rows:
            ratios = self.values(dp, "x_sdl")
            where = [placement(b) for b in rows[dp]]
            judged = [r if w == "one cache" else None for r, w in zip(ratios, where)]
            each = ", ".join(f"{num(r, 2)} {w or 'placement unknown'}" for r, w in zip(ratios, where))
            self.judge(dp, judged if present(judged) else [], at_least=1.6,
                       show=lambda v: f"{v:.2f}× SDL window surface",
                       target="FrmDirectWindow, every pixel drawn, ≥ 1.6× SDL window surface where client "
                              "and presenter ran on two processors sharing a cache",
                       empty="no pair ran on two processors sharing a cache")
            figures, target, verdict = self.verdicts[dp][-1]
            self.verdicts[dp][-1] = (f"{figures}; every pair: {each}", target, verdict)

        self.judge(nl, self.values(nl, "syscalls_per_frame"), at_most=0.001,
                   show=lambda v: f"{v:.4f} syscalls/frame", target="FrmNullWindow: no system call per frame")
        self.judge(nl, self.per_pair(lambda u: u * 1000, self.values(nl, "us_per_frame")), at_most=100,
                   show=lambda v: f"{v:.1f} ns per pair", target="FrmNullWindow: frame_open + frame_close < 100 ns")

        ws = f"Frames/FrmWindowScreen/{REF}/ring:3/marker"
        self.judge(ws, self.values(ws, "drawn_in_video_memory"), at_least=1,
                   show=lambda v: "every frame drawn in video memory" if v == 1 else "frames outside video memory",
                   target="FrmWindowScreen: no copy per frame")
        for clock, label in (("retrace_60Hz", "retrace clock (60 Hz)"),
                             ("software_pacing", "1,000,000 / 18000 per second")):
            name = f"Retrace/FrmWindowScreen/{clock}"
            self.judge(name, self.per_pair(lambda f, e: abs(f / e - 1) * 100, self.values(name, "flips_per_second"),
                                           self.values(name, "expected_per_second")),
                       at_most=1, show=lambda v: f"{v:.2f}% off", target=f"FrmWindowScreen: flips within 1% of the {label}")

        for kind in kinds:
            names = [n for n in rows if n.startswith(f"Frames/{kind}/")]
            worst = self.per_pair(lambda *a: max(a), *[self.values(n, "allocs_per_frame") for n in names]) if names else []
            self.judge(nl if kind == "FrmNullWindow" else f"Frames/{kind}/{REF}/ring:3/marker", worst, at_most=0.001,
                       show=lambda v: f"{v:.3f} per frame in the pair's worst line",
                       target=f"{kind}: zero heap allocations per frame")

        def futex(b):
            v = value(b, "futex_per_frame")
            return v if v is not None else value(b, "kernel_futex_per_frame")

        for kind in ["FrmBmpWindow", "FrmDirectWindow", "FrmDirectWindowLC", "FrmWindowScreen"]:
            name = f"Frames/{kind}/{REF}/ring:3/marker"
            self.judge(name, [futex(b) for b in rows.get(name, [])], at_most=2.05,
                       show=lambda v: f"{v:.2f} futex calls/frame", target=f"{kind}: ≤ 2 futex calls per frame")

        # Bytes per second against what the memory system gives the same copy from the
        # ring's own slots taken in turn (ring_ref_fps), on the presenter's processor.
        for kind in ["FrmDirectWindow", "FrmDirectWindowLC"]:
            for w, h in [(320, 240), (640, 480), (1024, 768), (1600, 1200)]:
                name = f"Frames/{kind}/{w}x{h}x32/ring:3/marker"
                ratio = self.per_pair(lambda bps, rf: bps / (rf * w * h * 4), self.values(name, "bytes_per_second"),
                                      self.values(name, "ring_ref_fps"))
                gbs = median(self.values(name, "bytes_per_second"))
                self.judge(name, ratio, at_least=0.9, show=lambda v: f"{v:.2f}× the copy from 3 slots in turn",
                           target=f"{kind} {w}x{h}: bytes/s within 10% of the copy from the ring's slots",
                           note=lambda k, gbs=gbs: None if gbs is None else f"median {gbs / 1e9:.1f} GB/s")

        hc = f"Frames/FrmDirectWindow/{REF}/ring:3/half_covered"
        whole = median(self.values(d3, "copied_fraction")) or 1.0
        self.judge(hc, [None if f is None else abs(f / whole - 0.5) for f in self.values(hc, "copied_fraction")],
                   at_most=0.05, show=lambda v: f"{0.5 + v:.3f} of the bytes" if v < 0.5 else f"{v:.3f} off",
                   target="FrmDirectWindow half covered copies half the bytes")

        for kind in copying:
            name = f"Latency/{kind}/{REF}"
            self.judge(name, self.per_pair(lambda p, c: p - c, self.values(name, "lat_p50_us"),
                                           self.values(name, "copy_p50_us")),
                       at_most=20, show=lambda v: f"p50 {v:+.1f} µs from one copy",
                       target=f"{kind}: latency p50 ≤ copy + 20 µs")

        # Every row whose client and presenter share each frame, against the same hand-off
        # between two threads of the benchmark's own on the same processors.
        for name in [n for n in rows if n.startswith("Frames/") and n.split("/")[1] in copying and n != hc]:
            kind, size, ring, drawing = name.split("/")[1:5]
            self.judge(name, self.values(name, "x_limit"), at_least=0.9,
                       show=lambda v: f"{v:.2f}× the two-thread limit",
                       target=f"{kind} {size} {ring} {drawing}: ≥ 0.9× the two-thread limit",
                       note=self.placement_note(name), empty="the limit could not run")

        # Processor time per shown frame, every thread together, against the two-thread
        # limit's own.
        for kind in copying:
            for drawing in ["every_pixel", "client_1300us", "client_400us"]:
                name = f"Frames/{kind}/{REF}/ring:3/{drawing}"
                self.judge(name, self.values(name, "cpu_x_limit"), at_most=1.3,
                           show=lambda v: f"{v:.2f}× the limit's CPU time",
                           target=f"{kind} {drawing}: CPU time per frame ≤ 1.3× the two-thread limit's",
                           note=self.placement_note(name))
        for drawing in ["client_1300us", "client_400us"]:
            name = f"Frames/FrmNullWindow/{REF}/{drawing}"
            self.judge(name, self.per_pair(lambda cpu, d: cpu / d, self.values(name, "cpu_us_per_frame"),
                                           self.values(name, "draw_us")),
                       at_most=1.05, show=lambda v: f"{v:.3f}× the client's own work in CPU time",
                       target=f"FrmNullWindow {drawing}: CPU time per frame within 5% of the client's")

        # A client that takes a fixed time per frame: every framework keeps up with it, the
        # window-screen one up to its retrace (1000 Hz in these runs). The client's own rate
        # is that of its work timed alone after each run, on its processor.
        for drawing in ("client_1300us", "client_400us"):
            for kind in kinds:
                name = (f"Frames/{kind}/{REF}/{drawing}" if kind == "FrmNullWindow"
                        else f"Frames/{kind}/{REF}/ring:3/{drawing}")
                cap = 1000 if kind == "FrmWindowScreen" else None
                rate = lambda alone: 1e6 / alone if cap is None else min(1e6 / alone, cap)
                ratio = self.per_pair(lambda f, alone: f / rate(alone), self.values(name, "fps"),
                                      self.values(name, "client_alone_us"))
                text = ("0.9 × min(the client's own rate, retrace 1000 Hz)" if cap
                        else "0.9 × the client's own rate")
                self.judge(name, ratio, at_least=0.9, show=lambda v: f"{v:.2f}×",
                           target=f"{kind} {drawing}: ≥ {text}")

        # Pointer motion flooding the display server must not slow a framework's frames.
        il = f"InputLoad/FrmDirectWindow/{REF}"
        self.judge(il, self.values(il, "ratio"), at_least=0.95,
                   show=lambda v: f"{v:.3f}× the frame rate without pointer moves",
                   target="FrmDirectWindow: frame rate within 5% under 10,000 pointer moves/s")

        # The user's keys must reach the exclusive screen's window at once, however many
        # of its flips wait for the retrace.
        for buffers in (1, 2, 3, 5):
            name = f"InputLatency/FrmWindowScreen/{REF}/ring:{buffers}"
            self.judge(name, self.values(name, "p99_ms"), at_most=2,
                       show=lambda v: f"{v:.2f} ms at the 99th percentile",
                       target=f"FrmWindowScreen, {buffers} buffers: a key reaches the window within 2 ms")

        # The host's keys must reach a window's hook at once, each once, with its own text.
        for name in [n for n in rows if n.startswith("HostInput/") and n.endswith("/latency")]:
            kind = name.split("/")[1]
            self.judge(name, self.values(name, "p50_ms"), at_most=1, show=lambda v: f"{v:.2f} ms median",
                       target=f"{kind}: a host key reaches the hook within 1 ms (median)")
            self.judge(name, self.values(name, "p99_ms"), at_most=3,
                       show=lambda v: f"{v:.2f} ms at the 99th percentile",
                       target=f"{kind}: a host key reaches the hook within 3 ms (99th percentile)")
        for name in [n for n in rows if n.startswith("HostInput/") and "/keys:" in n]:
            faults = self.per_pair(lambda d, l, w: d + l + w, self.values(name, "doubled"),
                                   self.values(name, "lost"), self.values(name, "wrong"))
            self.judge(name, faults, at_most=0, show=lambda v: f"{v:.0f} keys doubled, lost or wrong",
                       target=f"{name.split('/')[-1].split(':')[1]} host keys: none doubled, lost or wrong")

        # The frameworks as windows of a virtual X server's desktop, each client paced by
        # the retrace: every retrace shows its frame, and a shown frame costs the process
        # no more than the client's work and two copies of the frame do, each on a thread
        # of its own at the same pacing, measured beside the run on its processors.
        for name in [n for n in rows if n.startswith("HostWindow/Frm")]:
            kind, size = name.split("/")[1:3]
            self.judge(name, self.values(name, "cpu_x_ref"), at_most=1.0,
                       show=lambda v: f"{v:.2f}× the client's work + 2 copies",
                       target=f"{kind} {size} host window: CPU time per shown frame ≤ the client's work + "
                              "2 copies of its frame, at 60 Hz")
            self.judge(name, self.values(name, "shown_per_retrace"), at_least=0.99,
                       show=lambda v: f"{v:.3f} pictures per retrace",
                       target=f"{kind} {size} host window: every retrace shows its frame")

        # A frame listener must cost next to nothing where a frame is presented; the null
        # framework presents nothing, so its frames (about 0.1 µs) are shown for information.
        for kind in kinds[1:]:
            name = f"Listener/{kind}/320x240x32/ring:3"
            self.judge(name, self.signed_values(name, "listener_cost_pct"), at_most=3,
                       show=lambda v: f"{v:+.1f}% frame time with a listener",
                       target=f"{kind}: a frame listener costs under 3%")

    # ---- The table ----

    def table(self):
        lines = []
        row = lambda cells: lines.append("| " + " | ".join(cells) + " |")
        header = ["benchmark", "fps (min / median / max pair)", "µs/frame", "× memcpy", "× two-thread limit",
                  "CPU µs/frame", "alloc/frame", "syscall/frame", "futex/frame", "figures", "target", "verdict"]
        row(header)
        row(["---"] * len(header))
        blank = [""] * 8

        def futex_text(rows, name):
            v = median([value(b, "futex_per_frame") for b in rows[name]])
            if v is not None:
                return num(v, 2)
            k = median([value(b, "kernel_futex_per_frame") for b in rows[name]])
            return "n/a" if k is None else num(k, 2) + " k"

        def measured(rows, name):
            bs = rows[name]
            errors = [b.get("error_message", "") for b in bs if b.get("error_occurred")]
            us = median(self.values(name, "us_per_frame", rows))
            figures = []
            draw = median(self.values(name, "draw_us", rows))
            if draw is not None:
                figures.append(f"client draws {draw:.1f} µs a frame")
            limit = median(self.values(name, "limit_fps", rows))
            if limit is not None:
                figures.append(f"two-thread limit {num(limit, 0)} fps, "
                               f"{num(median(self.values(name, 'limit_cpu_us_per_frame', rows)), 1)} CPU µs/frame")
            where = [placement(b) for b in bs]
            if present(where):
                trips = present([max(present([value(b, "round_trip_before_ns"), value(b, "round_trip_after_ns")]),
                                     default=None) for b in bs])
                counts = [(w, where.count(w)) for w in ("one cache", "across caches", "moved", "one processor")]
                text = "client and presenter " + ", ".join(
                    f"{'in ' if w.startswith('one cache') else 'on ' if w == 'one processor' else ''}{w} in {n}"
                    for w, n in counts if n) + f" of {len(bs)} pairs"
                if trips:
                    text += f" (line round trip {spread(trips)} ns)"
                figures.append(text)
            if errors:
                figures.append(f"{len(errors)} pair(s) failed: {errors[0]}")
            return [name, spread(self.values(name, "fps", rows)), num(us, 2 if us is not None and us < 10 else 1),
                    num(median(self.values(name, "x_ref", rows)), 2), num(median(self.values(name, "x_limit", rows)), 2),
                    num(median(self.values(name, "cpu_us_per_frame", rows)), 1),
                    num(median(self.values(name, "allocs_per_frame", rows)), 2),
                    num(median(self.values(name, "syscalls_per_frame", rows)), 2), futex_text(rows, name),
                    "; ".join(figures)]

        def emit(cells, name):
            vs = self.verdicts.get(name, [])
            if not vs:
                row(cells + ["", ""])
                return
            figures, target, verdict = vs[0]
            cells[-1] = figures if not cells[-1] else f"{figures}; {cells[-1]}"
            row(cells + [target, verdict])
            for figures, target, verdict in vs[1:]:
                row(["〃"] + blank + [figures, target, verdict])

        rows = self.rows
        for name in [n for n in rows if n.startswith("Frames/")]:
            emit(measured(rows, name), name)
        for name in [n for n in rows if n.startswith("Listener/")]:
            cost = median(self.signed_values(name, "listener_cost_pct"))
            info = (f"{num(median(self.values(name, 'fps_plain')), 0)} fps without a listener"
                    + ("" if cost is None else f", {cost:+.1f}% with one"))
            emit([name, spread(self.values(name, "fps_listener"))] + [""] * 7 + [info], name)
        for name in [n for n in rows if n.startswith("InputLoad/")]:
            info = (f"{num(median(self.values(name, 'fps_idle')), 0)} fps without moves, "
                    f"{num(median(self.values(name, 'moves_per_s')), 0)} moves/s")
            emit([name, spread(self.values(name, "fps_moves"))] + [""] * 7 + [info], name)
        for name in [n for n in rows if n.startswith("InputLatency/")]:
            info = (f"key to hook: median {num(median(self.values(name, 'p50_ms')), 2)} ms, max "
                    f"{spread(self.values(name, 'max_ms'), 1)} ms; "
                    f"{num(median(self.values(name, 'fps')), 1)} frames flipped/s")
            emit([name, ""] + [""] * 7 + [info], name)
        for name in [n for n in rows if n.startswith("HostInput/")]:
            info = (f"key to hook: max {spread(self.values(name, 'max_ms'), 1)} ms" if name.endswith("/latency")
                    else f"{num(median(self.values(name, 'keys_per_s')), 0)} keys/s")
            emit([name, ""] + [""] * 7 + [info], name)
        for name in [n for n in rows if n.startswith("HostWindow/")]:
            us = lambda key: num(median(self.values(name, key)), 0)
            cells = [name, spread(self.values(name, "fps"), 1)] + [""] * 3 + [us("cpu_us_per_frame")] + [""] * 3
            if name.startswith("HostWindow/Frm"):
                info = (f"reference {us('ref_us')} µs: the client's work {us('ref_draw_us')} + copies "
                        f"{us('ref_copy_us')} and {us('ref_second_copy_us')}; threads: client {us('client_us')}, "
                        f"presenter {us('presenter_us')}, scan-out {us('scanout_us')}, server {us('server_us')}, "
                        f"other {us('other_us')}; X server {us('x_server_us_per_frame')} µs")
            else:
                labels = [b.get("label") for b in rows[name] if b.get("label")]
                info = (f"{labels[0] + ' renderer' if labels else 'renderer unknown'}; "
                        f"X server {us('x_server_us_per_frame')} µs")
            emit(cells + [info], name)
        for name in [n for n in rows if n.startswith("Latency/") or n.startswith("Retrace/")]:
            fps = spread(self.values(name, "flips_per_second"), 2) if name.startswith("Retrace/") else ""
            emit([name, fps] + [""] * 7 + [""], name)
        # Rows of any other benchmark program bench/run runs, with the common columns.
        known = ("Frames/", "Listener/", "InputLoad/", "InputLatency/", "HostInput/", "HostWindow/", "Latency/",
                 "Retrace/")
        for name in [n for n in rows if not n.startswith(known)]:
            emit(measured(rows, name), name)
        for name in self.sdl:
            emit(measured(self.sdl, name), name)
        return lines

    def machine(self):
        i = self.info
        cpus = f"{i['cpus']} CPUs" if i["cpus"] == i["all_cpus"] else f"{i['cpus']} of {i['all_cpus']} CPUs ({i['allowed']})"
        return f"{cpus}, {i['model']}, {i['arch']}{', ' + i['hypervisor'] + ' virtual machine' if i.get('hypervisor') else ''}"

    def heading(self):
        i = self.info
        seconds = int(i["seconds"])
        loads = [float(v) for v in i["loads"].split() + [i["end_load"]]]
        return (f"Made by `bench/run` on {i['date']}: {self.machine()}; {self.runs} process run(s) of "
                f"{self.pairs} pairs; load (1-minute average) {min(loads):.2f} to {max(loads):.2f} during the run; "
                f"it took {seconds // 60} min {seconds % 60} s.")

    def verdict_line(self):
        passed = sum(1 for _, v in self.summary if v == "PASS")
        short = [t for t, v in self.summary if v.startswith("FALLS SHORT")]
        unmeasured = [t for t, v in self.summary if v == "n/a"]
        return (f"{passed} of {len(self.summary)} targets PASS on the median and the worst pair" +
                ("" if not short else "; FALLS SHORT: " + "; ".join(short)) +
                ("" if not unmeasured else "; not measured: " + "; ".join(unmeasured)))

    def summary_table(self):
        """The guide's: each framework at 640 x 480 x 32, three slots, one pixel a frame."""
        lines = ["| framework | frames per second (min / median / max pair) | µs per frame (median) "
                 "| against a row-by-row `memcpy` of the frame (median) | against the two-thread limit (median) |",
                 "|---|---|---|---|---|"]
        for kind in ["FrmNullWindow", "FrmBmpWindow", "FrmDirectWindow", "FrmDirectWindowLC", "FrmWindowScreen"]:
            name = f"Frames/{kind}/{REF}/marker" if kind == "FrmNullWindow" else f"Frames/{kind}/{REF}/ring:3/marker"
            if name not in self.rows:
                continue
            fps = self.values(name, "fps")
            us = median(self.values(name, "us_per_frame"))
            copies = kind not in ("FrmNullWindow", "FrmWindowScreen")
            rate = spread(fps) + (" at a 1000 Hz retrace (60 at the default 60 Hz)" if kind == "FrmWindowScreen" else "")
            lines.append(f"| `{kind}` | {rate} | {num(us, 2 if us is not None and us < 10 else 1)} | "
                         f"{num(median(self.values(name, 'x_ref')), 2) if copies else 'no copy'} | "
                         f"{num(median(self.values(name, 'x_limit')), 2) if copies else 'no hand-off'} |")
        return lines

    def write(self):
        self.judge_all()
        table = "\n".join([self.heading(), ""] + self.table() + ["", self.verdict_line()])
        with open(os.path.join(self.out, "bench-table.md"), "w") as f:
            f.write(table + "\n")
        with open(os.path.join(self.out, "bench-summary.md"), "w") as f:
            f.write("\n".join([self.heading(), ""] + self.summary_table()) + "\n")
        print(table)
        print(f"\nbench/run: the table is in {os.path.join(self.out, 'bench-table.md')}, the guide's summary in "
              f"{os.path.join(self.out, 'bench-summary.md')}; bench/run --docs puts them into README.md and "
              f"docs/guide.md")


def splice(path, marker, content):
    """Replaces what lies between the two marker comments in `path` with `content`."""
    begin, end = f"<!-- {marker}: begin -->", f"<!-- {marker}: end -->"
    with open(path) as f:
        text = f.read()
    if begin not in text or end not in text:
        sys.exit(f"report.py: {path} has no {begin} ... {end}")
    head, rest = text.split(begin, 1)
    _, tail = rest.split(end, 1)
    with open(path, "w") as f:
        f.write(f"{head}{begin}\n{content.rstrip()}\n{end}{tail}")


def main():
    out = sys.argv[1]
    if sys.argv[2:] == ["--docs"]:
        root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        for path, marker, name in ((os.path.join(root, "README.md"), "bench/run table", "bench-table.md"),
                                   (os.path.join(root, "docs", "guide.md"), "bench/run summary", "bench-summary.md")):
            with open(os.path.join(out, name)) as f:
                splice(path, marker, f.read())
            print(f"report.py: {path} now shows {os.path.join(out, name)}")
        return
    Report(out).write()


if __name__ == "__main__":
    main()
