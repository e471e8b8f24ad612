#!/usr/bin/env python3
"""wirolit-measure run as a user runs it: its reports read back by real parsers, its exit
statuses, its errors and its output faults."""

import csv
import io
import json
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest

MEASURE = os.environ["WIROLIT_MEASURE"]
MAKE_SAMPLES = os.environ["WIROLIT_MAKE_SAMPLES"]


def write_bmp(path, width, height, dark, pixels_per_metre=2835):
    """A 24-bit BMP: pixels where dark(x, y) holds are black, the rest white."""
    stride = (width * 3 + 3) // 4 * 4
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            row += b"\x00\x00\x00" if dark(x, y) else b"\xff\xff\xff"
        row += bytes(stride - width * 3)
        rows.append(bytes(row))
    data = b"".join(rows)
    header = b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data),
                       pixels_per_metre, pixels_per_metre, 0, 0)
    with open(path, "wb") as out:
        out.write(header + info + data)


def records(result):
    """The JSON Lines records a run wrote."""
    return [json.loads(line) for line in result.stdout.splitlines()]


def run(*args, stdin=None, env=None):
    return subprocess.run([MEASURE, *args], capture_output=True, stdin=stdin, env=env,
                          timeout=60)


class MeasureTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.dir = cls.tmp.name
        subprocess.run([MAKE_SAMPLES, cls.dir], check=True, capture_output=True)
        # A 4 x 3 block at columns 2..5, rows 1..3: centroid (3.5, 2).
        cls.block = os.path.join(cls.dir, "block.bmp")
        write_bmp(cls.block, 8, 6, lambda x, y: 2 <= x <= 5 and 1 <= y <= 3)
        cls.blank = os.path.join(cls.dir, "blank.bmp")
        write_bmp(cls.blank, 8, 6, lambda x, y: False)
        cls.broken = os.path.join(cls.dir, "broken.bmp")
        with open(cls.broken, "wb") as out:
            out.write(b"XY not a bitmap")
        cls.samples = [os.path.join(cls.dir, n) for n in
                       ("disc.bmp", "disc.jpg", "plate_with_hole.bmp", "bracket.jpg")]

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_usage_errors_name_the_fault_show_the_usage_and_write_nothing_to_stdout(self):
        b = self.block
        cases = [
            ([], "no picture"),
            (["--frobnicate", b], "--frobnicate"),
            (["--threshold"], "--threshold"),
            (["-t", "766", b], "--threshold: '766' is outside 0 to 765"),
            (["-t", "-1", b], "--threshold: '-1' is outside 0 to 765"),
            (["-t", "2.5", b], "--threshold: '2.5' is not an integer"),
            (["--mass", "abc", b], "--mass: 'abc'"),
            (["--mass", "1e5000", b], "--mass: '1e5000'"),
            (["--mass", "inf", b], "--mass: 'inf'"),
            (["--axis", "oblique", b], "oblique needs --angle"),
            (["--axis", "diagonal", b], "--axis: 'diagonal'"),
            (["--length", "1", "--pixel-size", "1", b], "--length excludes --pixel-size"),
            (["--pixel-size", "1", "--file-resolution", b], "excludes"),
            (["--mass", "1", "--areal-density", "2", b], "excludes"),
            (["--density", "2", b], "--density requires --thickness"),
            (["--pixel-size", "0", b], "--pixel-size: '0' is not greater than zero"),
            (["--length", "-1", b], "--length: '-1' is not greater than zero"),
            (["--density", "-2", "--thickness", "1", b], "--density: '-2'"),
            (["--density", "2", "--thickness", "0", b], "--thickness: '0'"),
            (["--through", "1;2", b], "--through: '1;2'"),
            (["-j", "0", b], "--jobs: '0'"),
            (["--format", "xml", b], "--format: 'xml'"),
            (["--window-point", "1,2", "--pixel-size", "1", b], "excludes"),
            (["--window-point", "1.5,2", b], "--window-point: '1.5'"),
            (["--window-point", "1,2", "--mass", "1e5000", b],
             "--mass: '1e5000' is not a valid floating point value"),
            (["--window-point", "1,2", "--mass", "1e400", b], "--mass: Floating point overflow"),
        ]
        for args, fault in cases:
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                err = result.stderr.decode()
                self.assertIn(fault, err)
                self.assertIn("Usage: wirolit-measure [OPTIONS] PICTURE...", err)

    def test_help_and_version_go_to_stdout(self):
        for flag, text in (("--help", "--window-point"), ("--version", "wirolit-measure 0.1")):
            result = run(flag)
            self.assertEqual(result.returncode, 0)
            self.assertIn(text, result.stdout.decode())

    def test_json_record_of_a_block_reads_back_with_its_fields_in_order(self):
        result = run("--format=json", "--pixel-size", "0.5", "--mass", "2", "--axis",
                     "vertical", "--through", "0,0", self.block)
        self.assertEqual(result.returncode, 0, result.stderr)
        record = json.loads(result.stdout)
        self.assertEqual(list(record), [
            "file", "ok", "width", "height", "orientation", "threshold", "threshold_method",
            "pixels", "first_row", "last_row",
            "pixel_size_m", "area_m2", "mass_kg", "centroid_px", "centroid_m",
            "inertia_centroid_kgm2", "principal_axes", "axis"])
        self.assertEqual((record["width"], record["height"], record["pixels"]), (8, 6, 12))
        self.assertEqual((record["first_row"], record["last_row"]), (1, 3))
        self.assertEqual(record["area_m2"], 3.0)
        self.assertEqual(record["centroid_px"], [3.5, 2.0])
        self.assertEqual(record["centroid_m"], [1.75, 1.0])
        # Each pixel's mass 1/6 kg, its square 0.5 m wide: about the vertical line x = 0,
        # sum of m (x^2 + l^2/12) over columns 2..5 at 0.5 m a column.
        columns = [2, 3, 4, 5]
        expected = sum(3 * (2 / 12) * ((c * 0.5) ** 2 + 0.25 / 12) for c in columns)
        self.assertAlmostEqual(record["axis"]["moment_kgm2"], expected, places=12)
        self.assertEqual(record["axis"]["kind"], "vertical")
        self.assertEqual(record["axis"]["angle_deg"], 90)
        # Wider than tall: the smaller moment is about the horizontal line.
        self.assertEqual([a["angle_deg"] for a in record["principal_axes"]], [0, 90])

    def test_text_shows_six_significant_digits_and_digits_asks_for_more(self):
        args = ["--pixel-size", "0.0003", "--mass", "0.37", self.samples[2]]
        record = json.loads(run("--format=json", *args).stdout)
        for digits, shown in ((None, 6), ("3", 3), ("17", 17)):
            extra = ["--digits", digits] if digits else []
            text = run(*extra, *args).stdout.decode()
            area = re.search(r"^  area +(\S+) m\^2$", text, re.MULTILINE).group(1)
            self.assertEqual(area, f"{record['area_m2']:.{shown}g}")
            moment = re.search(r"about centroid .* polar (\S+) kg m\^2$", text, re.MULTILINE)
            self.assertEqual(moment.group(1),
                             f"{record['inertia_centroid_kgm2']['polar']:.{shown}g}")
        # Seventeen digits read back to the very double the JSON record gives.
        text = run("--digits", "17", *args).stdout.decode()
        centroid = re.search(r"= (\S+), (\S+) m$", text, re.MULTILINE)
        self.assertEqual([float(v) for v in centroid.groups()], record["centroid_m"])

    def test_csv_has_the_json_fields_flattened_with_the_same_number_texts(self):
        args = ["--pixel-size", "0.0003", "--density", "2700", "--thickness", "0.002",
                "--axis", "oblique", "--angle", "-33.5", "--through", "10.25,20",
                self.samples[2], self.broken]
        as_json = run("--format=json", *args).stdout.splitlines()
        as_csv = list(csv.DictReader(io.StringIO(run("--format=csv", *args).stdout.decode())))

        def flatten(value, name, out):
            if isinstance(value, dict):
                for key, inner in value.items():
                    flatten(inner, name + [key], out)
            elif isinstance(value, list):
                points = ("centroid_px", "centroid_m", "through_px", "point")
                keys = "xy" if name[-1] in points else [str(i) for i in range(len(value))]
                for key, inner in zip(keys, value):
                    flatten(inner, name + [key], out)
            else:
                text = {None: "", True: "true", False: "false"}.get(value, value)
                out[".".join(name)] = text
            return out

        for line, row in zip(as_json, as_csv):
            # Numbers kept as the text the report wrote.
            record = json.loads(line, parse_float=str, parse_int=str)
            flat = flatten(record, [], {})
            self.assertEqual({k: v for k, v in row.items() if v != "" or k in flat}, flat)
        self.assertEqual(len(as_csv), 2)

    def test_density_and_thickness_weigh_the_plate_and_add_its_tensor(self):
        result = run("--format=json", "--pixel-size", "0.1", "--density", "1000",
                     "--thickness", "0.01", self.block)
        record = json.loads(result.stdout)
        self.assertAlmostEqual(record["mass_kg"], 12 * 0.01 * 0.01 * 1000, places=12)
        self.assertEqual(record["mass_kg"], record["area_m2"] * 0.01 * 1000)
        self.assertEqual(list(record)[-1], "tensor_kgm2")
        self.assertEqual(len(record["tensor_kgm2"]), 3)
        polish = dict(os.environ, LANG="pl_PL.UTF-8", LC_ALL="")
        areal = json.loads(run("--format=json", "--pixel-size", "0,1", "--areal-density", "10",
                               self.block, env=polish).stdout)
        self.assertAlmostEqual(areal["mass_kg"], 12 * 0.01 * 10, places=12)
        self.assertEqual(areal["mass_kg"], areal["area_m2"] * 10)
        self.assertNotIn("tensor_kgm2", areal)

    def test_file_resolution_scales_or_fails_per_picture(self):
        with tempfile.TemporaryDirectory() as d:
            good = os.path.join(d, "good.bmp")
            none = os.path.join(d, "none.bmp")
            write_bmp(good, 8, 6, lambda x, y: x == 3 and y == 2, pixels_per_metre=1000)
            write_bmp(none, 8, 6, lambda x, y: x == 3 and y == 2, pixels_per_metre=0)
            result = run("--format=json", "--file-resolution", good, none)
            self.assertEqual(result.returncode, 1)
            first, second = [json.loads(line) for line in result.stdout.splitlines()]
            self.assertEqual(first["pixel_size_m"], 0.001)
            self.assertFalse(second["ok"])
            self.assertIn("no resolution", second["error"])
            self.assertIn(b"none.bmp", result.stderr)

    def test_file_resolution_of_a_jpeg_is_its_jfif_density(self):
        with open(self.samples[1], "rb") as f:
            jpeg = bytearray(f.read())
        self.assertEqual(jpeg[6:11], b"JFIF\0")
        # The marker's unit (2: dots per centimetre) and densities: 100 dots per centimetre.
        jpeg[13] = 2
        jpeg[14:18] = struct.pack(">HH", 100, 100)
        with tempfile.TemporaryDirectory() as d:
            dense = os.path.join(d, "dense.jpg")
            with open(dense, "wb") as out:
                out.write(jpeg)
            plain = run("--format=json", "--file-resolution", self.samples[1])
            scaled = run("--format=json", "--file-resolution", dense)
        self.assertEqual(plain.returncode, 1)
        self.assertIn("no resolution", json.loads(plain.stdout)["error"])
        self.assertEqual(scaled.returncode, 0)
        record = json.loads(scaled.stdout)
        self.assertEqual(record["pixel_size_m"], 0.0001)
        unscaled = json.loads(run("--format=json", self.samples[1]).stdout)
        self.assertEqual(record["pixels"], unscaled["pixels"])

    def test_mixed_batch_reports_every_picture_in_order_and_fails_with_status_1(self):
        folder = os.path.join(self.dir, "a folder.bmp")
        os.makedirs(folder, exist_ok=True)
        missing = os.path.join(self.dir, "missing.bmp")
        # A name that CSV must quote.
        odd = os.path.join(self.dir, 'odd, "quoted"\nname.bmp')
        write_bmp(odd, 8, 6, lambda x, y: x == 3 and y == 2)
        # Broken data: a bitmap cut inside its header, a JPEG that is garbage after its marker.
        cut = os.path.join(self.dir, "cut.bmp")
        with open(self.block, "rb") as whole, open(cut, "wb") as out:
            out.write(whole.read(40))
        garbage = os.path.join(self.dir, "garbage.jpg")
        with open(garbage, "wb") as out:
            out.write(b"\xff\xd8\xff\xe0 garbage")
        files = [self.block, self.broken, folder, missing, self.blank, self.samples[0], odd, cut,
                 garbage]
        result = run("--format=csv", "-j", "3", *files)
        self.assertEqual(result.returncode, 1)
        rows = list(csv.DictReader(io.StringIO(result.stdout.decode(), newline="")))
        self.assertEqual([r["file"] for r in rows], files)
        self.assertEqual([r["ok"] for r in rows],
                         ["true", "false", "false", "false", "false", "true", "true", "false",
                          "false"])
        self.assertEqual(rows[7]["error"], "Stream read error.")
        self.assertRegex(rows[8]["error"], r"^JPEG error #\d+\.$")
        self.assertEqual(rows[1]["error"], "Bitmap image is not valid.")
        self.assertEqual(rows[2]["error"], "Cannot open file %s." % folder)
        self.assertIn("no body found", rows[4]["error"])
        self.assertEqual(rows[1]["pixels"], "")
        err = result.stderr.decode().splitlines()
        self.assertEqual(len(err), 6)
        self.assertTrue(err[0].startswith("wirolit-measure: %s: " % self.broken))
        ok = [f for f, r in zip(files, rows) if r["ok"] == "true"]
        self.assertEqual(run(*ok).returncode, 0)

    def test_records_do_not_depend_on_the_number_of_jobs(self):
        files = self.samples * 4 + [self.broken, self.block]
        for fmt in ("text", "json", "csv"):
            with self.subTest(format=fmt):
                one = run("--format", fmt, "-j", "1", *files)
                eight = run("--format", fmt, "-j", "8", *files)
                self.assertEqual(one.stdout, eight.stdout)
                self.assertEqual(one.stderr, eight.stderr)
                self.assertEqual(one.returncode, eight.returncode)

    def test_files_from_a_list_or_stdin(self):
        listing = os.path.join(self.dir, "list.txt")
        with open(listing, "w") as out:
            out.write("%s\n\n%s\n" % (self.block, self.samples[0]))
        from_file = run("--format=json", "--files-from", listing)
        with open(listing, "rb") as source:
            from_stdin = run("--format=json", "--files-from", "-", stdin=source)
        self.assertEqual(from_file.returncode, 0)
        self.assertEqual(from_file.stdout, from_stdin.stdout)
        self.assertEqual(len(from_file.stdout.splitlines()), 2)
        self.assertEqual(run("--files-from", os.path.join(self.dir, "nolist")).returncode, 2)

    def test_a_fifo_or_a_device_is_refused_not_read(self):
        fifo = os.path.join(self.dir, "pipe.bmp")
        if not os.path.exists(fifo):
            os.mkfifo(fifo)
        result = run("--format=json", fifo, "/dev/zero", self.block)
        self.assertEqual(result.returncode, 1)
        records = [json.loads(line) for line in result.stdout.splitlines()]
        self.assertEqual([r["ok"] for r in records], [False, False, True])
        self.assertEqual(records[0]["error"], "Cannot open file %s." % fifo)

    def test_names_that_are_not_utf8_are_kept(self):
        name = os.path.join(self.dir.encode(), b"caf\xe9.bmp")
        write_bmp(name, 8, 6, lambda x, y: x == 3 and y == 2)
        subprocess.run([MEASURE, name], check=True, capture_output=True)
        as_json = subprocess.run([MEASURE, "--format=json", name], capture_output=True)
        record = json.loads(as_json.stdout)
        self.assertTrue(record["file"].endswith("caf\\xE9.bmp"))
        as_csv = subprocess.run([MEASURE, "--format=csv", name], capture_output=True)
        self.assertIn(name, as_csv.stdout)
        missing = subprocess.run([MEASURE, "--format=json", name + b"x"], capture_output=True)
        self.assertIn("caf\\xE9.bmpx", json.loads(missing.stdout)["error"])
        self.assertIn(name + b"x", missing.stderr)

    def test_a_full_disk_is_an_error_with_a_message(self):
        for args in (["-o", "/dev/full"], []):
            with self.subTest(args=args), open("/dev/full", "wb") as full:
                result = subprocess.run([MEASURE, *args, self.block], stdout=full,
                                        stderr=subprocess.PIPE, timeout=60)
                self.assertEqual(result.returncode, 3)
                self.assertIn(b"No space left on device", result.stderr)

    def test_a_closed_pipe_ends_quietly(self):
        # Far more records than the pipe holds, so that writing goes on after the reader left.
        listing = os.path.join(self.dir, "samples.txt")
        with open(listing, "w") as names:
            names.write("\n".join(self.samples * 500) + "\n")
        shell = subprocess.run(
            ["bash", "-c", '"$0" --format=json -j 2 --files-from "$1" | head -n 1; '
             'echo "status ${PIPESTATUS[0]}" >&2', MEASURE, listing],
            capture_output=True, timeout=120)
        self.assertEqual(len(shell.stdout.splitlines()), 1)
        json.loads(shell.stdout)
        self.assertEqual(shell.stderr.decode().strip(), "status 141")

    def test_an_interrupted_batch_leaves_only_complete_lines(self):
        big = os.path.join(self.dir, "big.bmp")
        if not os.path.exists(big):
            write_bmp(big, 1200, 900, lambda x, y: 100 < x < 1000 and 100 < y < 800)
        out_path = os.path.join(self.dir, "interrupted.jsonl")
        # Far more than can be measured before the interruption comes.
        listing = os.path.join(self.dir, "many.txt")
        with open(listing, "w") as names:
            names.write((big + "\n") * 5000)
        with open(out_path, "wb") as out:
            process = subprocess.Popen([MEASURE, "--format=json", "-j", "2", "--files-from",
                                        listing], stdout=out, stderr=subprocess.PIPE)
            deadline = time.time() + 30
            while os.path.getsize(out_path) == 0 and time.time() < deadline:
                time.sleep(0.02)
            process.send_signal(signal.SIGINT)
            _, err = process.communicate(timeout=30)
        self.assertEqual(process.returncode, 130, err)
        with open(out_path, "rb") as written:
            data = written.read()
        self.assertTrue(data.endswith(b"\n"))
        lines = data.splitlines()
        self.assertLess(len(lines), 5000)
        for line in lines:
            self.assertTrue(json.loads(line)["ok"])

    def test_progress_shows_on_a_terminal_only_and_not_when_quiet(self):
        files = self.samples * 3
        for quiet, shown in (([], True), (["-q"], False)):
            with self.subTest(quiet=quiet):
                leader, follower = pty.openpty()
                result = subprocess.run([MEASURE, "--format=json", *quiet, *files],
                                        stdout=subprocess.PIPE, stderr=follower, timeout=60)
                os.close(follower)
                seen = b""
                while select.select([leader], [], [], 0.2)[0]:
                    try:
                        chunk = os.read(leader, 4096)
                    except OSError:
                        break
                    if not chunk:
                        break
                    seen += chunk
                os.close(leader)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(b"12/12 pictures" in seen, shown, seen)
                self.assertEqual(len(result.stdout.splitlines()), 12)

    def test_annotate_writes_a_png_per_picture(self):
        with tempfile.TemporaryDirectory() as folder:
            result = run("--annotate", folder, self.block, self.samples[1])
            self.assertEqual(result.returncode, 0, result.stderr)
            for name in ("block.bmp.png", "disc.jpg.png"):
                with open(os.path.join(folder, name), "rb") as png:
                    self.assertEqual(png.read(8), b"\x89PNG\r\n\x1a\n")
            # The same name in two folders gives two pictures; the same file twice, one.
            other = os.path.join(folder, "other")
            os.mkdir(other)
            twin = os.path.join(other, "block.bmp")
            shutil.copy(self.block, twin)
            twins = os.path.join(folder, "twins")
            self.assertEqual(run("-q", "--annotate", twins, self.block, twin, self.block)
                             .returncode, 0)
            self.assertEqual(sorted(os.listdir(twins)), ["block.bmp-2.png", "block.bmp.png"])
            nested = os.path.join(folder, "made", "here")
            self.assertEqual(run("-q", "--annotate", nested, self.block).returncode, 0)
            self.assertTrue(os.path.isfile(os.path.join(nested, "block.bmp.png")))
            # Under a plain file no folder can be made.
            failed = run("--format=json", "--annotate", os.path.join(self.block, "none"),
                         self.block)
            self.assertEqual(failed.returncode, 1)
            self.assertIn("Cannot write file", json.loads(failed.stdout)["error"])


if __name__ == "__main__":
    unittest.main()
