#!/usr/bin/env bash
# JPEG decode to blue-green-red pixels side by side with the reference codec
# (Debian libturbojpeg0 and libjpeg-turbo-progs):
#   wall     bench_photo_decode: DecodeJpegStream beside tjDecompress2, a fresh
#            picture for every decode, repetitions interleaved, medians
#   instr    instructions per decode under callgrind, ITERATIONS decodes of the
#            thumbnail and 2 of the large picture (QVLT_BENCH_ITERATIONS), so
#            that tables kept between pictures are warm: with the vector forms
#            beside the reference's SIMD, and both without (the portable build
#            beside JSIMD_FORCENONE=1)
#   process  mediuminfo --picture OUT.bmp beside djpeg -dct int -nosmooth -bmp,
#            medians of RUNS interleaved runs
# Ratios are ours / peer: below 1 means ours is faster.
#
#   bench/compare_decode.sh [RELEASE_DIR] [PORTABLE_DIR]   (RUNS=9, ITERATIONS=20)
set -euo pipefail
cd "$(dirname "$0")/.."
REL=${1:-build/release}
PORT=${2:-build/release-portable}
RUNS=${RUNS:-9}
ITERATIONS=${ITERATIONS:-20}

cmake -S . -B "$REL" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$REL" -j4 --target bench_photo_decode mediuminfo >/dev/null
cmake -S . -B "$PORT" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQVLT_PORTABLE=ON >/dev/null
cmake --build "$PORT" -j4 --target bench_photo_decode >/dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"

/usr/bin/python3 - "$REL" "$PORT" "$RUNS" "$WORK" "$ITERATIONS" <<'EOF'
import json, os, re, statistics, subprocess, sys, time
rel, port, runs, work = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
warm_iterations = sys.argv[5]
sizes = [(160, 120), (4000, 3000)]

print('wall, in process (median of %d interleaved repetitions, ms)' % runs)
out = subprocess.run([f'{rel}/bin/bench_photo_decode', '--benchmark_format=json',
                      f'--benchmark_repetitions={runs}', '--benchmark_enable_random_interleaving=true'],
                     check=True, capture_output=True, text=True).stdout
times = {}
for b in json.loads(out)['benchmarks']:
    if b.get('run_type') == 'iteration':
        name = b['run_name'].removesuffix('/real_time')
        times.setdefault(name, []).append(b['real_time'] / 1000.0)
for w, h in sizes:
    own = statistics.median(times[f'OwnToBgr/{w}/{h}'])
    one = statistics.median(times[f'OwnToBgrOneThread/{w}/{h}'])
    peer = statistics.median(times[f'PeerToBgr/{w}/{h}'])
    print(f'  {w}x{h} -> BGR   ours {own:9.3f} (one thread {one:9.3f})   tjDecompress2 {peer:9.3f}'
          f'   ratio {own / peer:.2f} (one thread {one / peer:.2f})')

def instructions(binary, name, function, env):
    # Fewer decodes of the large picture: its tables are a negligible part.
    count = warm_iterations if name.endswith('/160/120') else '2'
    result = subprocess.run(['valgrind', '--tool=callgrind', f'--callgrind-out-file={work}/cg.out',
                             f'--toggle-collect={function}', binary,
                             f'--benchmark_filter={name}(/iterations:[0-9]+)?(/real_time)?$',
                             '--benchmark_format=json'],
                            check=True, capture_output=True, text=True,
                            env=dict(env, QVLT_BENCH_ITERATIONS=count))
    if '{' not in result.stdout:
        sys.exit(f'{name}: no benchmark output\n{result.stderr[-2000:]}')
    collected = int(re.search(r'Collected : (\d+)', result.stderr).group(1))
    iterations = json.loads(result.stdout[result.stdout.index('{'):])['benchmarks'][0]['iterations']
    return collected / iterations

print('instructions per decode, vector forms on both sides (callgrind)')
for w, h in sizes:
    own = instructions(f'{rel}/bin/bench_photo_decode', f'OwnToBgrOneThread/{w}/{h}', 'DecodeJpegStream*', os.environ)
    peer = instructions(f'{rel}/bin/bench_photo_decode', f'PeerToBgr/{w}/{h}', 'tjDecompress2', os.environ)
    print(f'  {w}x{h} -> BGR   ours {own / 1e6:9.2f} M   reference {peer / 1e6:9.2f} M   ratio {own / peer:.2f}')

print('instructions per decode, no vector forms on either side (callgrind)')
plain = dict(os.environ, JSIMD_FORCENONE='1')
for w, h in sizes:
    own = instructions(f'{port}/bin/bench_photo_decode', f'OwnToBgrOneThread/{w}/{h}', 'DecodeJpegStream*', os.environ)
    peer = instructions(f'{port}/bin/bench_photo_decode', f'PeerToBgr/{w}/{h}', 'tjDecompress2', plain)
    print(f'  {w}x{h} -> BGR   ours {own / 1e6:9.2f} M   reference {peer / 1e6:9.2f} M   ratio {own / peer:.2f}')

# A camera-like 4:2:0 file for the whole-process comparison.
from PIL import Image
size = (4000, 3000)
fractal = Image.effect_mandelbrot(size, (-2.2, -1.2, 1.0, 1.2), 60).convert('L')
grain = Image.effect_noise(size, 30)
ramp = Image.linear_gradient('L').resize(size)
picture = Image.merge('RGB', (fractal, Image.blend(ramp, grain, 0.3), ramp.rotate(90).resize(size)))
photo = f'{work}/photo.jpg'
picture.save(photo, quality=90, subsampling='4:2:0', optimize=False)
commands = {
    'ours': [f'{rel}/bin/mediuminfo', '--picture', f'{work}/ours.bmp', photo],
    'djpeg': ['djpeg', '-dct', 'int', '-nosmooth', '-bmp', '-outfile', f'{work}/djpeg.bmp', photo],
}
walls = {name: [] for name in commands}
for _ in range(runs):
    for name, command in commands.items():
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        walls[name].append((time.perf_counter() - start) * 1000)
own, peer = statistics.median(walls['ours']), statistics.median(walls['djpeg'])
print('whole process, 4000x3000 JPEG -> 24-bit BMP (median ms)')
print(f'  mediuminfo --picture {own:8.1f}   djpeg -dct int -nosmooth -bmp {peer:8.1f}   ratio {own / peer:.2f}')
EOF
