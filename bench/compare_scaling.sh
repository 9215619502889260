#!/usr/bin/env bash
# Picture scaling side by side with two peer scalers, all on one thread:
#   ours    tools/scaledib (ScaleDibRegion) and bench_scaling (in process)
#   Pillow  Image.resize with BICUBIC (Debian python3-pil)
#   vips    vips resize --kernel cubic (Debian libvips-tools), VIPS_CONCURRENCY=1
# Cases on a 4000 x 3000 picture: 1280 x 960 (box path), 3000 x 2250 (6 taps),
# 2400 x 1800 (7 taps), and a 640 x 480 region enlarged 3x (4 taps).
# Whole-process times read and write uncompressed PPM. Each figure is the best
# of RUNS runs, the one least disturbed by other work on a shared machine.
# Ratios are ours / peer: below 1 means ours is faster.
#
#   bench/compare_scaling.sh [BUILD_DIR]     (default build/release; RUNS=7)
# The last part gives the 1280 x 960 row: callgrind instructions beside Pillow
# with reducing_gap 1.5, and wall time on one and on all threads beside vips.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build/release}
RUNS=${RUNS:-7}
PYTHON=/usr/bin/python3 # Debian's, where python3-pil lives

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" -j4 --target scaledib bench_scaling >/dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export OMP_NUM_THREADS=1 VIPS_CONCURRENCY=1

"$PYTHON" - "$WORK" <<'EOF'
import sys
from PIL import Image
work = sys.argv[1]
size = (4000, 3000)
# Fractal edges, gradients and grain: a photo-sized picture with detail.
fractal = Image.effect_mandelbrot(size, (-2.2, -1.2, 1.0, 1.2), 60).convert('L')
grain = Image.effect_noise(size, 40)
ramp = Image.linear_gradient('L').resize(size)
disc = Image.radial_gradient('L').resize(size)
picture = Image.merge('RGB', (fractal, Image.blend(ramp, grain, 0.3), Image.blend(disc, fractal, 0.5)))
picture.save(f'{work}/big.ppm')
picture.crop((1000, 800, 1640, 1280)).save(f'{work}/region.ppm')
EOF

"$PYTHON" - "$WORK" "$BUILD" "$RUNS" <<'EOF'
import json, os, subprocess, sys, time
work, build, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
scaledib = os.path.join(build, 'bin', 'scaledib')
bench = os.path.join(build, 'bin', 'bench_scaling')
big, region = f'{work}/big.ppm', f'{work}/region.ppm'

# name, width, height, region (x, y, w, h) or None, vips input and scale, benchmark name
cases = [
    ('box 4000x3000->1280x960', 1280, 960, None, big, 0.32, 'BM_Box_4000x3000_to_1280x960'),
    ('6 taps 4000x3000->3000x2250', 3000, 2250, None, big, 0.75, 'BM_Taps6_4000x3000_to_3000x2250'),
    ('7 taps 4000x3000->2400x1800', 2400, 1800, None, big, 0.6, 'BM_Taps7_4000x3000_to_2400x1800'),
    ('zoom 640x480 x3 (4 taps)', 1920, 1440, (1000, 800, 640, 480), region, 3.0, 'BM_Zoom3_640x480_to_1920x1440'),
]

def wall(command):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return min(times) * 1000

pillow_script = '''
import sys
from PIL import Image
w, h = int(sys.argv[3]), int(sys.argv[4])
box = tuple(map(int, sys.argv[5].split(','))) if len(sys.argv) > 5 else None
image = Image.open(sys.argv[1])
image.resize((w, h), Image.BICUBIC, box=(box[0], box[1], box[0] + box[2], box[1] + box[3]) if box else None).save(sys.argv[2])
'''

# In-process times: our benchmark, and Pillow's resize call alone.
result = subprocess.run([bench, '--benchmark_format=json', f'--benchmark_repetitions={runs}'],
                        check=True, capture_output=True, text=True)
ours_inproc = {}
for b in json.loads(result.stdout)['benchmarks']:
    if b.get('run_type') == 'iteration':
        name = b['run_name'].removesuffix('/real_time')
        ours_inproc[name] = min(ours_inproc.get(name, float('inf')), b['real_time'])

from PIL import Image
picture = Image.open(big)
picture.load()
def pillow_inproc(w, h, box):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        picture.resize((w, h), Image.BICUBIC,
                       box=(box[0], box[1], box[0] + box[2], box[1] + box[3]) if box else None)
        times.append(time.perf_counter() - start)
    return min(times) * 1000

print(f'{"case":30} {"ours":>8} {"Pillow":>8} {"vips":>8} {"ours/Pillow":>12} {"ours/vips":>10}')
print('whole process, ms (read PPM, scale, write PPM)')
for name, w, h, rect, vips_in, vips_scale, _ in cases:
    ours_cmd = [scaledib, big, f'{work}/ours.ppm', str(w), str(h)]
    pil_cmd = ['/usr/bin/python3', '-c', pillow_script, big, f'{work}/pil.ppm', str(w), str(h)]
    if rect:
        ours_cmd += ['--region', ','.join(map(str, rect))]
        pil_cmd += [','.join(map(str, rect))]
    vips_cmd = ['vips', 'resize', vips_in, f'{work}/vips.ppm', str(vips_scale),
                '--kernel', 'cubic', '--vips-concurrency=1']
    ours, pil, vips = wall(ours_cmd), wall(pil_cmd), wall(vips_cmd)
    print(f'{name:30} {ours:8.1f} {pil:8.1f} {vips:8.1f} {ours / pil:12.2f} {ours / vips:10.2f}')
print('in process, ms (scaling call only, on the band pool; vips has no in-process figure here)')
for name, w, h, rect, _, _, bench_name in cases:
    ours = ours_inproc[bench_name]
    pil = pillow_inproc(w, h, rect)
    print(f'{name:30} {ours:8.1f} {pil:8.1f} {"-":>8} {ours / pil:12.2f} {"-":>10}')
print('(the vips zoom case reads the 640x480 region from its own file; the others read 4000x3000)')
start = [scaledib]
times = []
for _ in range(runs):
    t0 = time.perf_counter()
    subprocess.run(start, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    times.append(time.perf_counter() - t0)
print(f'(scaledib start and exit alone, loading the platform library: {min(times) * 1000:.1f} ms)')
EOF

# The 4000 x 3000 -> 1280 x 960 row on its own, as the goals state it:
# instructions (callgrind) beside Pillow BICUBIC with reducing_gap 1.5, and
# in-process wall time beside vips resize, whose net time is its resize run
# less a plain copy of the same file in vips' own format; medians of RUNS.
"$PYTHON" - "$WORK" "$BUILD" "$RUNS" <<'EOF'
import json, os, re, statistics, subprocess, sys, time
work, build, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
bench = os.path.join(build, 'bin', 'bench_scaling')
print(f'4000x3000 -> 1280x960 on {os.cpu_count()} cores, load average {os.getloadavg()[0]:.1f}')

def collected(command, toggles):
    out = f'{work}/cg.out'
    result = subprocess.run(['valgrind', '--tool=callgrind', f'--callgrind-out-file={out}'] +
                            [f'--toggle-collect={t}' for t in toggles] + command,
                            check=True, capture_output=True, text=True)
    return int(re.search(r'Collected : (\d+)', result.stderr).group(1)), result.stdout

own, stdout = collected([bench, '--benchmark_filter=BM_Box_4000x3000_to_1280x960_OneThread$',
                         '--benchmark_min_time=0.001', '--benchmark_format=json'], ['ScaleDibRegion*'])
own /= json.loads(stdout)['benchmarks'][0]['iterations']
script = f'{work}/pillow_once.py'
with open(script, 'w') as f:
    f.write('from PIL import Image\n'
            f'im = Image.open("{work}/big.ppm"); im.load()\n'
            'im.resize((1280, 960), Image.BICUBIC, reducing_gap=1.5)\n')
pil, _ = collected(['/usr/bin/python3', script], ['ImagingReduce', 'ImagingResample'])
print(f'  instructions        ours {own / 1e6:7.1f} M    Pillow reducing_gap 1.5 {pil / 1e6:7.1f} M'
      f'   ratio {own / pil:.2f}')

result = subprocess.run([bench, '--benchmark_filter=BM_Box_4000x3000_to_1280x960',
                         '--benchmark_format=json', f'--benchmark_repetitions={runs}',
                         '--benchmark_enable_random_interleaving=true'],
                        check=True, capture_output=True, text=True)
ours = {}
for b in json.loads(result.stdout)['benchmarks']:
    if b.get('run_type') == 'iteration':
        ours.setdefault(b['run_name'].removesuffix('/real_time'), []).append(b['real_time'])
one = statistics.median(ours['BM_Box_4000x3000_to_1280x960_OneThread'])
every = statistics.median(ours['BM_Box_4000x3000_to_1280x960'])

subprocess.run(['vips', 'copy', f'{work}/big.ppm', f'{work}/big.v'], check=True)
def vips_net(threads):
    env = dict(os.environ, VIPS_CONCURRENCY=str(threads))
    resize = ['vips', 'resize', f'{work}/big.v', f'{work}/small.v', '0.32', '--kernel', 'cubic']
    copy = ['vips', 'copy', f'{work}/big.v', f'{work}/copy.v']
    nets = []
    for _ in range(runs):
        t = []
        for command in (resize, copy):
            start = time.perf_counter()
            subprocess.run(command, check=True, env=env)
            t.append((time.perf_counter() - start) * 1000)
        nets.append(t[0] - t[1])
    return statistics.median(nets)
v1, vn = vips_net(1), vips_net(os.cpu_count())
print(f'  wall, one thread    ours {one:7.1f} ms   vips net {v1:7.1f} ms   ratio {one / v1:.2f}')
print(f'  wall, all threads   ours {every:7.1f} ms   vips net {vn:7.1f} ms   ratio {every / vn:.2f}')
EOF
