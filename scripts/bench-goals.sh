#!/usr/bin/env bash
# Runs the benchmarks of bench/goals.txt on one core and prints each figure beside its goal, worst first
# (figure ÷ goal; above 1 is missed). Not part of .ci/run: run it before closing an issue that sets or
# touches a goal.
#   scripts/bench-goals.sh [options] [regex]     only the goals whose benchmark matches the regex
#   --reps N          the median of N repetitions (default 1)
#   --instructions    also the instructions of one iteration, counted by callgrind (valgrind), which do
#                     not vary with the machine's load as timings do; slow (a minute or more a goal)
#   --core N          the core to run on (default 0)
#   --build DIR       the build folder with bench/ (default build; built when missing)
# The instructions are those of the benchmark function's calls (callgrind --toggle-collect), the set-up
# taken out by the difference between its last two calls; "~" marks a figure from one call, set-up
# included.
set -euo pipefail
cd "$(dirname "$0")/.."
reps=1
instructions=""
core=0
dir=build
filter=""
while [ $# -gt 0 ]; do
  case "$1" in
    --reps) reps=$2; shift 2 ;;
    --instructions) instructions=1; shift ;;
    --core) core=$2; shift 2 ;;
    --build) dir=$2; shift 2 ;;
    -h | --help) sed -n '2,15p' "$0"; exit 0 ;;
    *) filter=$1; shift ;;
  esac
done
if [ -n "$instructions" ] && ! command -v valgrind >/dev/null; then
  echo "bench-goals: valgrind is not installed; no instruction counts" >&2
  instructions=""
fi
if [ ! -d "$dir/bench" ]; then bash scripts/build.sh "$dir"; fi
# The benchmarks' files go to memory where it can be had: a figure measures our reading and writing,
# not how busy the disk's journal happens to be.
if [ -w /dev/shm ]; then
  TMPDIR=$(mktemp -d /dev/shm/castelon-bench-XXXXXX)
  export TMPDIR
  trap 'rm -rf "$TMPDIR"' EXIT
fi
python3 - "$dir" "$core" "$reps" "$instructions" "$filter" <<'PY'
import collections, glob, json, os, re, subprocess, sys, tempfile

build, core, reps, instructions, only = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4] == "1", sys.argv[5]
UNITS = {"ns": 1e-9, "us": 1e-6, "µs": 1e-6, "ms": 1e-3, "s": 1.0}
BENCH_UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}

Goal = collections.namedtuple("Goal", "binary name metric goal text what line")
goals = []
for n, raw in enumerate(open("bench/goals.txt", encoding="utf-8"), 1):
    line = raw.split("#", 1)[0].strip() if raw.lstrip().startswith("#") else raw.strip()
    if not line:
        continue
    parts = line.split(None, 4)
    if len(parts) < 4:
        sys.exit(f"bench/goals.txt:{n}: needs binary, benchmark, metric and goal")
    binary, name, metric, text = parts[:4]
    m = re.fullmatch(r"([0-9.]+)(ns|us|µs|ms|s|MB/s|x)", text)
    if not m:
        sys.exit(f"bench/goals.txt:{n}: goal '{text}' is not a number with ns, us, ms, s, MB/s or x")
    value, unit = float(m.group(1)), m.group(2)
    goal = value * UNITS[unit] if unit in UNITS else value * 1e6 if unit == "MB/s" else value
    if metric.startswith("counter:") and unit in UNITS:
        goal = value * UNITS[unit] / 1e-3  # counters of time are in ms
    if only and not re.search(only, name):
        continue
    goals.append(Goal(binary, name, metric, goal, text, parts[4] if len(parts) > 4 else "", n))

def others(g):
    if g.metric.startswith("ratio:"):
        return [g.metric[len("ratio:"):].split("*")[0]]
    if g.metric.startswith("counter-ratio:"):
        return [g.metric.split(":", 2)[2]]
    return []

def base_name(run_name):
    return re.sub(r"(/iterations:[0-9]+|/real_time|/min_time:[0-9.]+)+$", "", run_name)

def name_filter(names):
    return "^(" + "|".join(re.escape(x).replace("\\/", "/").replace("\\:", ":") for x in sorted(names)) + \
        ")(/iterations:[0-9]+)?(/real_time)?$"

def seconds(run, key):
    return run[key] * BENCH_UNITS[run.get("time_unit", "ns")]

by_binary = collections.OrderedDict()
for g in goals:
    by_binary.setdefault(g.binary, set()).update([g.name] + others(g))

results, failures = {}, {}
for binary, names in by_binary.items():
    exe = os.path.join(build, "bench", binary)
    if not os.access(exe, os.X_OK):
        for x in names:
            failures[x] = f"no {exe}"
        continue
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        cmd = ["taskset", "-c", core, exe, "--benchmark_filter=" + name_filter(names),
               "--benchmark_out=" + out.name, "--benchmark_out_format=json"]
        if reps > 1:
            cmd += [f"--benchmark_repetitions={reps}", "--benchmark_report_aggregates_only=true"]
        print(f"bench-goals: {binary} ({len(names)} benchmarks)", file=sys.stderr, flush=True)
        rc = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).returncode
        try:
            data = json.load(open(out.name))
        except (OSError, ValueError):
            data = {"benchmarks": []}
    for run in data.get("benchmarks", []):
        if run.get("run_type") == "aggregate" and run.get("aggregate_name") != "median":
            continue
        results[(binary, base_name(run.get("run_name", run["name"])))] = run
    for x in names:
        if (binary, x) not in results:
            failures[(binary, x)] = f"not run (exit {rc})"

def figure(g):
    run = results.get((g.binary, g.name))
    if run is None:
        return None, failures.get((g.binary, g.name), "not run")
    kind = g.metric.split(":")[0]
    if kind == "cpu":
        return seconds(run, "cpu_time"), None
    if kind == "real":
        return seconds(run, "real_time"), None
    if kind == "per-item":
        ips = run.get("items_per_second")
        return (1.0 / ips if ips else None), (None if ips else "no items_per_second")
    if kind in ("counter", "rate"):
        key = g.metric.split(":", 1)[1]
        return run.get(key), (None if key in run else f"no counter {key}")
    if kind == "ratio":
        other, _, scale = g.metric[len("ratio:"):].partition("*")
        o = results.get((g.binary, other))
        if o is None:
            return None, f"{other} not run"
        return seconds(run, "cpu_time") / seconds(o, "cpu_time") * float(scale or 1), None
    if kind == "counter-ratio":
        _, key, other = g.metric.split(":", 2)
        o = results.get((g.binary, other))
        if o is None or key not in run or key not in o or not o[key]:
            return None, f"no {key} of both"
        return run[key] / o[key], None
    return None, f"unknown metric {g.metric}"

def show(value, g):
    kind = g.metric.split(":")[0]
    if kind in ("ratio", "counter-ratio"):
        return f"{value:.2f}x"
    if kind == "rate":
        return f"{value / 1e6:.1f}MB/s"
    if kind == "counter" and g.text.endswith("MB/s"):
        return f"{value / 1e3:.1f}KB/s"
    if kind == "counter":
        return f"{value:.2f}ms"
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6), ("ns", 1e-9)):
        if value >= scale or unit == "ns":
            return f"{value / scale:.4g}{unit}"

def callgrind(g):
    """Instructions of one iteration: the benchmark function's calls under callgrind."""
    exe = os.path.join(build, "bench", g.binary)
    func = g.name.split("/")[0]
    # Callgrind matches the whole demangled name (an anonymous namespace's prefix included).
    symbols = subprocess.run(["nm", "-C", exe], stdout=subprocess.PIPE, text=True, errors="replace").stdout
    m = re.search(r"^\S+ [tT] (.*\b" + re.escape(func) + r"\(benchmark::State&\))$", symbols, re.M)
    if not m:
        return None, f"no function {func}(benchmark::State&) in {exe}"
    func = m.group(1)
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "cg.out")
        cmd = ["taskset", "-c", core, "valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
               f"--toggle-collect={func}", f"--dump-after={func}", exe,
               "--benchmark_filter=" + name_filter([g.name]), "--benchmark_min_time=0.05", "--v=2"]
        p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
        if "unhandled instruction" in p.stdout:
            # Valgrind stops at an instruction it cannot decode on this processor (one a library's
            # start-up runs, before any of our code): no count is possible here.
            where = re.search(r"at 0x[0-9A-F]+: (.*)", p.stdout[p.stdout.find("unhandled instruction"):])
            return None, "valgrind cannot decode an instruction" + (f" in {where.group(1)}" if where else "")
        counts = [int(x) for x in re.findall(r"LOG\(2\): Running \S+ for ([0-9]+)", p.stdout)]
        dumps = sorted(glob.glob(out + ".*"), key=lambda f: int(f.rsplit(".", 1)[1]))
        irs = []
        for f in dumps:
            m = re.search(r"^(?:summary|totals): *([0-9]+)", open(f, errors="replace").read(), re.M)
            irs.append(int(m.group(1)) if m else 0)
        irs = irs[:len(counts)]
        if len(irs) >= 2 and counts[-1] != counts[-2]:
            return f"{(irs[-1] - irs[-2]) / (counts[-1] - counts[-2]):,.0f}", None
        if irs and counts and irs[-1] > 0:
            return f"~{irs[-1] / counts[-1]:,.0f}", None
        return None, f"callgrind counted nothing (exit {p.returncode})"

rows = []
for g in goals:
    value, error = figure(g)
    kind = g.metric.split(":")[0]
    if value is None:
        rows.append((float("inf"), g, error or "no figure", ""))
        continue
    ratio = g.goal / value if kind == "rate" else value / g.goal
    rows.append((ratio, g, show(value, g), ""))
if instructions:
    for i, (ratio, g, shown, _) in enumerate(rows):
        if g.metric.split(":")[0] in ("cpu", "per-item", "real"):
            print(f"bench-goals: callgrind {g.name}", file=sys.stderr, flush=True)
            count, why = callgrind(g)
            rows[i] = (ratio, g, shown, count or "?")
            if why:
                print(f"bench-goals: no instruction count for {g.name}: {why}", file=sys.stderr)
                if "cannot decode" in why:
                    break  # every benchmark loads the same libraries
rows.sort(key=lambda r: -r[0])
width = max([len(g.name) for _, g, _, _ in rows] + [9])
print(f"{'benchmark':<{width}}  {'figure':>10}  {'goal':>8}  {'ratio':>6}  {'instr/iter':>14}  what")
missed = 0
for ratio, g, shown, instr in rows:
    mark = "MISSED" if ratio > 1 else ""
    missed += ratio > 1
    r = "  -" if ratio == float("inf") else f"{ratio:.2f}"
    print(f"{g.name:<{width}}  {shown:>10}  {g.text:>8}  {r:>6}  {instr or '-':>14}  {g.what} {mark}".rstrip())
print(f"bench-goals: {len(rows)} goals, {missed} missed (pinned to core {core}, median of {reps})")
PY
