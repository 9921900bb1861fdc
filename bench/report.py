"""Turns the suite's measurements into docs/performance.md and its plot."""

import datetime
import os
import platform
import subprocess
from pathlib import Path

GOAL_SIZE = 50000
GOAL_PEAK_MIB = 64
# The whole run against a durable copy and the requests alone, by the file's line ends: with CR
# LF most of the file goes out as it came in; with LF every line end grows by a byte.
GOAL_COPY_FACTOR = {"CR LF": 1.5, "LF": 2.0}
GOAL_GPSBABEL_FACTOR = 20.0
GOAL_LINEARITY = 1.5


def _seconds(value):
    return f"{value:.3f} s" if value < 10 else f"{value:.1f} s"


def _mib(kib):
    return f"{kib / 1024:.1f} MiB"


def _megabytes(size):
    return f"{size / 1e6:,.0f} MB" if size >= 1e7 else f"{size / 1e6:.1f} MB"


def _machine():
    model = "unknown processor"
    with open("/proc/cpuinfo") as cpuinfo:
        for line in cpuinfo:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as meminfo:
        total_kib = int(meminfo.readline().split()[1])
    return f"{model}, {os.cpu_count()} cores, {total_kib / 2**20:.0f} GiB, Linux {platform.release()}"


def _commit():
    repo = Path(__file__).resolve().parent.parent
    try:
        commit = subprocess.run(["git", "-C", str(repo), "rev-parse", "--short", "HEAD"], capture_output=True,
                                text=True, check=True).stdout.strip()
        # The suite's own outputs may already be rewritten by the time this is asked.
        dirty = subprocess.run(["git", "-C", str(repo), "diff", "--quiet", "HEAD", "--", ".",
                                ":!docs/performance.md", ":!docs/performance.png"]).returncode != 0
        return commit + (" with uncommitted changes" if dirty else "")
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def _gpsbabel_version():
    try:
        out = subprocess.run(["gpsbabel", "-V"], capture_output=True, text=True).stdout
        return " ".join(out.split()) or "gpsbabel"
    except OSError:
        return "gpsbabel"


def _verdict(met, margin):
    return f"**met** ({margin})" if met else f"**missed** ({margin})"


def _at_goal_size(results, line_ends):
    of_kind = [r for r in results if r.line_ends == line_ends]
    if not of_kind:
        return None
    return next((r for r in of_kind if r.caches == GOAL_SIZE), max(of_kind, key=lambda r: r.caches))


def _margin(value, goal, lower_is_better=True):
    met = value <= goal if lower_is_better else value >= goal
    if lower_is_better:
        text = f"{(1 - value / goal) * 100:.0f}% to spare" if met else f"{(value / goal - 1) * 100:.0f}% over"
    else:
        text = f"{value / goal:.1f} × the goal" if met else f"{(1 - value / goal) * 100:.0f}% short"
    return _verdict(met, text)


def _goal_rows(results, core):
    rows = []
    for line_ends, factor_goal in GOAL_COPY_FACTOR.items():
        at = _at_goal_size(results, line_ends)
        if at is None:
            continue
        size = f"{at.caches:,} caches, {line_ends}"
        tavorine = at.seconds("tavorine")
        floor = at.seconds("copy") + at.seconds("requests")
        rows.append((f"{size}: whole run at most {factor_goal:g} × (durable copy + requests)",
                     f"{_seconds(tavorine)} vs {_seconds(floor)} = {tavorine / floor:.2f} ×",
                     _margin(tavorine / floor, factor_goal)))
        speedup = at.seconds("gpsbabel") / tavorine
        rows.append((f"{size}: at least {GOAL_GPSBABEL_FACTOR:g} × faster than the GPSBabel round trip",
                     f"{_seconds(at.seconds('gpsbabel'))} vs {_seconds(tavorine)} = {speedup:.1f} ×",
                     _margin(speedup, GOAL_GPSBABEL_FACTOR, lower_is_better=False)))
    where = max(results, key=lambda r: r.peak_kib("tavorine")) if results else None
    if where is not None:
        peak = where.peak_kib("tavorine") / 1024
        rows.append((f"every size: peak memory below {GOAL_PEAK_MIB} MiB",
                     f"{peak:.1f} MiB at most ({where.caches:,} caches, {where.line_ends})",
                     _verdict(peak < GOAL_PEAK_MIB, f"{GOAL_PEAK_MIB - peak:.1f} MiB to spare" if peak < GOAL_PEAK_MIB
                              else f"{peak - GOAL_PEAK_MIB:.1f} MiB over")))
    growth = _memory_growth(results)
    if growth:
        rows.append(("peak memory grows linearly with the caches", growth[0], growth[1]))
    lookups = _core_times(core, "BM_FindRatingEveryName") if core else {}
    if 10000 in lookups and 100000 in lookups:
        linearity = lookups[100000] / lookups[10000] / 10
        rows.append((f"lookups of the rewrite: within {GOAL_LINEARITY:g} × of linear from 10,000 to 100,000",
                     f"{lookups[100000] / lookups[10000]:.1f} × the time for 10 × the waypoints = {linearity:.2f} × linear",
                     _margin(linearity, GOAL_LINEARITY)))
    return rows


def _memory_growth(results):
    """Peak memory above that of the smallest file, per waypoint, at each larger size: linear
    growth keeps it about the same."""
    crlf = sorted((r for r in results if r.line_ends == "CR LF"), key=lambda r: r.caches)
    # Below some ten thousand caches the growth is lost in the program's own few megabytes.
    if len(crlf) < 3 or crlf[-1].caches < 10 * crlf[0].caches:
        return None
    base = crlf[0]
    per = [(r.peak_kib("tavorine") - base.peak_kib("tavorine")) * 1024 / (r.waypoints - base.waypoints)
           for r in crlf[1:]]
    text = ", ".join(f"{p:.0f} B" for p in per) + " per waypoint over the smallest file, at " + \
        ", ".join(f"{r.caches:,}" for r in crlf[1:]) + " caches"
    linear = max(per) <= 1.5 * max(min(per), 1)
    return text, _verdict(linear, "the cost per waypoint stays within 1.5 ×" if linear else "it grows faster")


def _has_phases(result):
    return "phase_scan" in result.samples


def _phase_lines(results):
    lines = ["| caches | line ends | start-up and scan | requests | rewrite | replace (flush, rename) | exit "
             "| whole run | CPU: user + system |",
             "|---:|---|---:|---:|---:|---:|---:|---:|---:|"]
    for r in results:
        if _has_phases(r):
            user = sorted(u for u, _ in r.cpu)[len(r.cpu) // 2] if r.cpu else 0
            system = sorted(s for _, s in r.cpu)[len(r.cpu) // 2] if r.cpu else 0
            lines.append(f"| {r.caches:,} | {r.line_ends} | {_seconds(r.seconds('phase_scan'))} "
                         f"| {_seconds(r.seconds('phase_requests'))} | {_seconds(r.seconds('phase_rewrite'))} "
                         f"| {_seconds(r.seconds('phase_replace'))} | {_seconds(r.seconds('phase_rest'))} "
                         f"| {_seconds(r.seconds('tavorine'))} | {user:.2f} s + {system:.2f} s |")
    return lines if len(lines) > 2 else []


def _load_lines(results):
    lines = ["| caches | line ends | lowest | median | highest |", "|---:|---|---:|---:|---:|"]
    for r in results:
        load = sorted(r.load)
        lines.append(f"| {r.caches:,} | {r.line_ends} | {load[0]:.2f} | {load[len(load) // 2]:.2f} | {load[-1]:.2f} |")
    return lines


def _profile_lines(results):
    lines = []
    for r in results:
        if not r.profile:
            continue
        lines += ["", f"One run at {r.caches:,} caches, {r.line_ends}, sampled by `perf record -e cpu-clock` "
                  "(functions of 1% of the samples and more; `[kernel.kallsyms]` is the kernel's share of the "
                  "process's CPU time):", "", "| share | where | function |", "|---:|---|---|"]
        lines += [f"| {share:.1f}% | `{where}` | `{symbol}` |" for share, where, symbol in r.profile[:20]]
    return lines


def _explanations(results, core):
    """Why the goals stand as they do, from this run's own figures."""
    notes = []
    for line_ends, factor_goal in GOAL_COPY_FACTOR.items():
        at = _at_goal_size(results, line_ends)
        if at is None or not _has_phases(at):
            continue
        scan, requests, rewrite, replace = (at.seconds(f"phase_{p}") for p in ("scan", "requests", "rewrite", "replace"))
        copy, alone = at.seconds("copy"), at.seconds("requests")
        notes.append(
            f"- At {at.caches:,} caches with {line_ends} line ends the run spent {_seconds(scan)} starting and scanning "
            f"the file, {_seconds(requests)} on its {at.requests} requests (the service alone answers them in "
            f"{_seconds(alone)}), {_seconds(rewrite)} writing the copy and {_seconds(replace)} flushing it and putting "
            f"it in place, where a durable copy takes {_seconds(copy)}. The budget of {factor_goal:g} × (copy + "
            f"requests) is {_seconds(factor_goal * (copy + alone))}; the GPSBabel goal allows "
            f"{_seconds(at.seconds('gpsbabel') / GOAL_GPSBABEL_FACTOR)}.")
    if core:
        lookups = _core_times(core, "BM_FindRatingEveryName")
        index = _core_times(core, "BM_IndexFindEveryName")
        if all(10000 in t and 100000 in t for t in (lookups, index)):
            growth, index_growth = lookups[100000] / lookups[10000], index[100000] / index[10000]
            if growth > 3 * index_growth:
                notes.append(
                    f"- `FindRating` grows {growth:.0f} × from 10,000 to 100,000 waypoints, the index alone "
                    f"{index_growth:.0f} ×: `TWaypoints` still walks its list for every lookup, N² containment "
                    "tests for the rewrite and again for the replies. `TWaypointIndex` is not wired into "
                    "`TWaypoints::FirstContaining` in this build.")
    return notes


def _core_entries(core):
    for entry in core.get("benchmarks", []):
        if entry.get("run_type", "iteration") != "iteration":
            continue
        parts = entry["name"].split("/")
        yield parts[0], int(parts[1]), entry


def _core_times(core, family, key="cpu_time"):
    """Milliseconds per iteration of one benchmark family, by number of waypoints."""
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    return {size: entry[key] * scale[entry.get("time_unit", "ns")]
            for name, size, entry in _core_entries(core) if name == family and not entry.get("error_occurred")}


def _core_counter(core, family, counter):
    return {size: entry[counter] for name, size, entry in _core_entries(core) if name == family and counter in entry}


def _core_section(core):
    families = [
        ("BM_LoadGpx", "LoadGpx: scan the file"),
        ("BM_WriteRatings", "WriteRatings after LoadGpx: rewrite the file, placement 0"),
        ("BM_FindRatingEveryName", "the rewrite's lookups: FindRating of every name"),
        ("BM_SetRatingEveryRatedCode", "the reply handling's lookups: SetRating of every rated code"),
        ("BM_IndexFindEveryName", "the index alone: Find of every name"),
        ("BM_WalkEveryName", "for comparison: a walk of the list for every name"),
    ]
    sizes = sorted({size for _, size, _ in _core_entries(core)})
    lines = ["| benchmark (CPU time) | " + " | ".join(f"{s:,} waypoints" for s in sizes) + " | 100,000 ÷ 10,000 |",
             "|---|" + "---:|" * (len(sizes) + 1)]
    for family, title in families:
        times = _core_times(core, family)
        if not times:
            continue
        cells = [f"{times[s]:.3f} ms" if s in times else "—" for s in sizes]
        growth = f"{times[100000] / times[10000]:.1f} ×" if 10000 in times and 100000 in times else "—"
        lines.append(f"| {title} | " + " | ".join(cells) + f" | {growth} |")

    index = _core_counter(core, "BM_IndexMemory", "index_bytes")
    substrings = _core_counter(core, "BM_IndexMemory", "substring_map_bytes")
    if index:
        lines += ["", "Heap taken by the lookup index, beside an index of every distinct substring of every name "
                  "(`std::unordered_map<std::string, TWaypoint*>`), the obvious alternative:", "",
                  "| waypoints | index | every-substring map |", "|---:|---:|---:|"]
        for size in sorted(index):
            lines.append(f"| {size:,} | {_mib(index[size] / 1024)} | {_mib(substrings.get(size, 0) / 1024)} |")
    return lines


def _plot(results, png):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import matplotlib.ticker

    crlf = [r for r in results if r.line_ends == "CR LF"] or results
    lf = [r for r in results if r.line_ends == "LF"]
    caches = [r.caches for r in crlf]
    figure, axes = plt.subplots(figsize=(8, 5), dpi=110)
    for what, label, style in (("gpsbabel", "GPSBabel round trip", "s-"),
                               ("tavorine", "Tavorine whole run (tavorine-cli + service)", "o-"),
                               ("copy", "durable copy (cp + sync)", "^-"),
                               ("requests", "the run's requests alone", "v:")):
        axes.plot(caches, [r.seconds(what) for r in crlf], style, label=label + (", CR LF" if lf else ""))
    if lf:
        axes.plot([r.caches for r in lf], [r.seconds("tavorine") for r in lf], "o--", label="Tavorine whole run, LF")
    axes.set_xscale("log")
    axes.set_yscale("log")
    axes.set_xticks(caches, [f"{c:,}" for c in caches])
    axes.minorticks_off()
    axes.yaxis.set_major_formatter(matplotlib.ticker.FuncFormatter(lambda value, _: f"{value:g} s"))
    axes.set_xlabel("caches in the pocket query (about 10 KB each)")
    axes.set_ylabel("wall time, seconds (median)")
    axes.set_title("Adding ratings to a pocket query, against copying and converting it")
    axes.grid(True, which="both", alpha=0.3)
    axes.legend()
    figure.tight_layout()
    figure.savefig(png)
    plt.close(figure)


def write(results, core, repeats, markdown, png):
    _plot(results, png)
    when = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    lines = [
        "# Performance",
        "",
        f"Measured by `bench/run.sh` on {when}, commit {_commit()}; {_machine()}; {_gpsbabel_version()}.",
        f"Every number is the median of {repeats} round{'s' if repeats != 1 else ''} (peak memory: the largest "
        "round). This file and "
        "`performance.png` are written by the suite; do not edit them by hand.",
        "",
        "## Whole runs",
        "",
        "Each pocket query is generated by `tavorine-pocket-query` (fixed seed, about 10 KB per cache, child "
        "waypoints, logs, a few CDATA texts), once with the site's CR LF line ends and once with bare LF "
        "(`--lf`), with a ratings file for about 60% of the cache codes. In each round, "
        "one after the other on the same file, with a `sync` between steps so that no step pays for the last one's "
        "writes, and with the file in the page cache for all of them:",
        "",
        "- **Tavorine**: `tavorine-cli --beginning FILE` against `tavorine-rating-service` on 127.0.0.1, from start "
        "to exit: scan, requests, rewrite, the file put in place. Peak memory is the process's largest resident set.",
        "- **durable copy**: `cp FILE COPY` and then `sync COPY`, the floor of any rewrite that keeps the file safe.",
        "- **requests alone**: the same batches of 250 names, the same bodies and headers, posted to the same "
        "service by a minimal client, one connection each: the service's share of the run.",
        "- **GPSBabel**: `gpsbabel -i gpx -f FILE -o gpx -F OUT`, reading and writing the same file.",
        "",
        "| caches | line ends | waypoints | file | Tavorine | its peak memory | durable copy | requests alone "
        "| GPSBabel | GPSBabel peak memory | Tavorine ÷ (copy + requests) | GPSBabel ÷ Tavorine |",
        "|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for r in results:
        tavorine = r.seconds("tavorine")
        lines.append(
            f"| {r.caches:,} | {r.line_ends} | {r.waypoints:,} | {_megabytes(r.file_bytes)} | {_seconds(tavorine)} "
            f"| {_mib(r.peak_kib('tavorine'))} | {_seconds(r.seconds('copy'))} | {_seconds(r.seconds('requests'))} "
            f"({r.requests} requests) | {_seconds(r.seconds('gpsbabel'))} | {_mib(r.peak_kib('gpsbabel'))} "
            f"| {tavorine / (r.seconds('copy') + r.seconds('requests')):.2f} × "
            f"| {r.seconds('gpsbabel') / tavorine:.1f} × |")
    phases = _phase_lines(results)
    if phases:
        lines += ["", "Where Tavorine's time goes, from the moments its status lines appeared and, for the replace, "
                  "the first flush to the disk after the requests as `strace` saw it (medians); its CPU time from "
                  "the kernel's count:", ""]
        lines += phases
    lines += ["", "How quiet the machine was: the one-minute load average, sampled every second while each size "
              f"was measured ({os.cpu_count()} processors; the suite itself keeps one of them busy, so a load "
              "little above 1 means the machine was otherwise idle):", ""]
    lines += _load_lines(results)
    profile = _profile_lines(results)
    if profile:
        lines += ["", "### Where the CPU time goes"] + profile
    lines += ["", "Each run rated the descriptions it should: " + ", ".join(
        f"{r.rated_in_output:,} at {r.caches:,} caches ({r.line_ends})" for r in results) + ".", "",
        "![Wall time against the number of caches](performance.png)", "", "## Goals", "",
        "| goal | measured | verdict |", "|---|---|---|"]
    lines += [f"| {goal} | {measured} | {verdict} |" for goal, measured, verdict in _goal_rows(results, core)]
    explanations = _explanations(results, core)
    if explanations:
        lines += [""] + explanations
    if core:
        lines += ["", "## The ratings job on its own", "",
                  "Google Benchmark cases in `bench/core_bench.cpp` (`tavorine-core-bench`), on lean pocket queries "
                  "of one waypoint per cache (about 2 KB each), so that the cost per waypoint shows. CPU time per "
                  "iteration; linear growth from 10,000 to 100,000 waypoints is 10 ×.", ""]
        lines += _core_section(core)
    lines += ["", "Where the time goes and why, written by hand: [performance-notes.md](performance-notes.md); the",
              "pocket-query zips' goals, measured by hand with `bench/zip_goals.py`, are there too."]
    # The runs over a delayed link are measured by bench/network_bench.py, which writes its own
    # section; it stays as it was.
    lines += _network_section(markdown)
    Path(markdown).write_text("\n".join(lines) + "\n")


def _network_section(markdown):
    begin, end = "<!-- network benchmark: bench/network_bench.py writes from here -->", "<!-- network benchmark: to here -->"
    old = Path(markdown).read_text() if Path(markdown).exists() else ""
    if begin not in old or end not in old:
        return []
    return [""] + old[old.index(begin):old.index(end) + len(end)].split("\n")
