// What the page test runs: the shipped examples (with the correction code
// their README gives) and inputs typed into the page.
"use strict";

const fs = require("node:fs");
const path = require("node:path");

// The rows of the examples README table: | NAME.TRV | material | system | code | cell |
function shippedExamples(examplesDir) {
  const readme = fs.readFileSync(path.join(examplesDir, "README.md"), "utf8");
  const examples = [];
  for (const row of readme.split("\n")) {
    const cells = row.split("|").map((c) => c.trim());
    if (cells.length < 6 || !/^[A-Z0-9_]+\.TRV$/.test(cells[1]) || !/^\d$/.test(cells[4])) continue;
    const name = cells[1];
    const stem = name.replace(/\.TRV$/, "");
    const shippedReport = fs.readFileSync(path.join(examplesDir, stem + ".OUT"));
    const count = /\r\n n = +(\d+)\r\n/.exec(shippedReport.toString("latin1"));
    examples.push({
      name, stem, code: Number(cells[4]),
      bytes: fs.readFileSync(path.join(examplesDir, name)),
      shippedReport,
      lines: Number(count[1]),
    });
  }
  return examples;
}

// A golden case of the console program: its input file and its answers.
function golden(root, group, name) {
  const dir = path.join(root, group, name);
  const answers = fs.readFileSync(path.join(dir, "stdin"), "latin1");
  const lines = answers.split("\n");
  const code = Number(lines[2].trim());
  const constants = code === 1 ? lines[3].trim().split(/\s+/) : [];
  return { name: group + "/" + name, text: fs.readFileSync(path.join(dir, "files", "TORVA.TRV"), "latin1"), code, constants, answers };
}

function typedCases(examplesDir) {
  const root = path.join(examplesDir, "..", "tests", "golden");
  const torva = fs.readFileSync(path.join(examplesDir, "TORVA.TRV"), "latin1");
  const floatingPoint = fs.readdirSync(path.join(root, "failures")).filter((n) => n.startsWith("err_math_")).sort();
  const cases = [
    ...floatingPoint.map((name) => golden(root, "failures", name)),
    golden(root, "failures", "err_bad_reflection"),
    golden(root, "failures", "err_singular_tetragonal"),
    { name: "code 1 with typed constants", text: torva, code: 1, constants: ["0.02", "0.1", "5.0"] },
    { name: "code 1 with a Fortran exponent", text: torva, code: 1, constants: ["1.5d-2", "", "-1"] },
    { name: "code 5 on the silicon lines", text: torva, code: 5 },
    {
      name: "a code-1 field that is not a number", text: torva, code: 1, constants: ["0.02", "abc", "5"],
      pageOnly: { exit: 1, messages: ["the SSD field: expected a real number, found 'abc'"], report: "" },
    },
    {
      name: "a code-1 field beyond the range of a double", text: torva, code: 1, constants: ["1e400", "0", "0"],
      pageOnly: {
        exit: 1, report: "",
        messages: ["the zero error field: expected a real number, found '1e400' (beyond the range of a double)"],
      },
    },
    { name: "an empty input", text: "", code: 2 },
    {
      name: "the spoiled silicon example", code: 2, flagged: [7],
      text: fs.readFileSync(path.join(examplesDir, "SPOILED.TRV"), "latin1"),
    },
  ];
  return cases;
}

// The silicon example with CR LF line ends and a title holding the byte 0xC5
// (Latin-1 for the Angstrom sign).
function latin1CrLfFile(examplesDir) {
  const text = fs.readFileSync(path.join(examplesDir, "TORVA.TRV"), "latin1").replace(/\r?\n/g, "\r\n");
  const lines = text.split("\r\n");
  lines[0] = "Silicon, a = 5.431 \u00c5 (Latin-1 title), CR LF line ends";
  return Buffer.from(lines.join("\r\n"), "latin1");
}

// The user's text (typed, or a file opened) and examples chosen from the menu
// with the ↓ key; "as" names what the text area and the code held after a
// step, "restore" presses "Restore your text" and expects what it names.
const typed = "Typed by hand\n1.5405929 173.0\n7\n5.43 5.43 5.43 90 90 90\n" +
  " 1 1 1 28.443 1\n 2 2 0 47.303 1\n 3 1 1 56.122 1\n 4 0 0 69.130 1\n";
const keepingScenarios = [
  { name: "typed text, one example down", steps: [{ type: typed, code: 3, as: "typed" }, { down: 1 }, { restore: "typed" }] },
  { name: "typed text, two examples down", steps: [{ type: typed, as: "typed" }, { down: 1 }, { down: 1 }, { restore: "typed" }] },
  { name: "a file opened, one example down", steps: [{ open: 1, as: "file" }, { down: 1 }, { restore: "file" }] },
  {
    name: "typed text, then an edited example, each replaced",
    steps: [{ type: typed, as: "typed" }, { down: 1 }, { type: "Edited: ", keep: 1, as: "edited" }, { down: 1 },
      { restore: "edited" }, { restore: "typed" }],
  },
  { name: "an example not edited, one down", steps: [{ down: 1 }], nothingKept: true },
];

// Files far too large to show whole: the silicon lines after a million blank
// lines (which the reader skips, so only the whole file refines), and 30 MB
// of bytes from a fixed pseudo-random sequence, as a binary file opened by
// mistake would be.
function largeFiles(examplesDir) {
  const torva = fs.readFileSync(path.join(examplesDir, "TORVA.TRV"), "latin1").split("\n");
  const padded = torva.slice(0, 4).join("\n") + "\n" + " \n".repeat(1000000) + torva.slice(4).join("\n");
  const noise = Buffer.alloc(30 * 1024 * 1024);
  let x = 12345;
  for (let i = 0; i < noise.length; i += 4) {
    x = (Math.imul(x, 1103515245) + 12345) >>> 0;
    noise.writeUInt32LE(x, i);
  }
  return [
    { name: "PADDED.TRV", bytes: Buffer.from(padded, "latin1") },
    { name: "NOISE.TRV", bytes: noise },
  ];
}

// Changes after a run, made without pressing Run: the results shown are
// then out of date, unless the change was undone.
const staleCases = [
  { name: "the text edited", type: "Edited " },
  { name: "the code changed", code: 3 },
  { name: "a code-1 constant changed", start: 1, field: ["zero", "0.01"] },
  { name: "the code changed and changed back", code: 3, back: true, stale: false },
];

// Names of an opened file that the report's name depends on: the case of a
// .trv ending, and a name without one.
const fileNames = ["lq.trv", "LQ.TRV", "Lq.tRV", "scan.txt"];

// The silicon lines with four 2-theta given to four decimals, each a half
// in the last place the report shows, held by a double just below it
// (47.3005 is 47.30049999999999954525): the report takes the value to 16
// significant digits (47.30050000000000) and rounds that half away from
// zero (47.301), where JavaScript's toFixed and C's printf round the
// double's exact value (47.300).
function halfwayDigits(examplesDir) {
  const lines = fs.readFileSync(path.join(examplesDir, "TORVA.TRV"), "latin1").split("\n");
  const halfway = { "47.300": "47.3005", "56.120": "56.1215", "69.126": "69.1275", "106.701": "106.7015" };
  lines[0] = "Silicon, four 2-theta to four decimals, each halfway between the report's";
  const text = lines.map((line) => line.replace(/\d+\.\d{3}(?= 1\.0$)/, (m) => halfway[m] || m)).join("\n");
  // The table rows (from 0) of those lines.
  const rows = text.split("\n").slice(4).map((line, i) => [line, i]).filter(([line]) => /\d\.\d{3}5 /.test(line)).map(([, i]) => i);
  return { name: "HALFWAY.TRV", bytes: Buffer.from(text, "latin1"), halfway: Object.values(halfway), rows };
}

// The report's rounding worked out on the decimal text: 16 significant
// digits (toPrecision rounds the exact value, and no double lies exactly
// halfway at 17 digits), then half away from zero at `decimals`.
function reportRounding(value, decimals) {
  const [whole, fraction = ""] = Number(value).toPrecision(16).split(".");
  const digits = (fraction + "0".repeat(decimals + 1)).slice(0, decimals + 1);
  const negative = whole.startsWith("-");
  let n = BigInt(whole.replace("-", "") + digits.slice(0, decimals));
  if (digits[decimals] >= "5") n += 1n;
  const text = n.toString().padStart(decimals + 1, "0");
  const shown = text.slice(0, -decimals) + "." + text.slice(-decimals);
  return (negative && /[1-9]/.test(shown) ? "-" : "") + shown;
}

// Correction codes against which the cell card is compared with the CIF,
// per example: the code of its report, auto, both terms refined (their esds
// on the card) and code 1 with constants given.
const cardCodes = ["auto", 3, 5, { code: 1, constants: ["0.01", "0.05", "0"] }];

// An input named at length, for the layout: the names of the downloads
// must wrap inside their panel.
const longName = "SILICON_SRM640E_MEASURED_ON_THE_SECOND_DIFFRACTOMETER_WITH_THE_NEW_DETECTOR_2024.TRV";

// Peak lists of published materials in the formats cohencell-assign reads,
// each with a foreign peak added (the d of calcite's strongest line,
// 3.0350 A, or its 2-theta in Cu K-alpha1, 29.405 degrees) and a trial cell
// half a per cent longer than the published one. `form` is what the page's
// fields hold; the native command line takes the same values.
function assignCases(examplesDir) {
  const data = path.join(examplesDir, "..", "tests", "assign", "data");
  const read = (dir, name) => fs.readFileSync(path.join(dir, name), "latin1");
  // Inserts `line` before the first line that `before` matches (the last
  // with `last`), or appends it.
  const insert = (text, line, before, last) => {
    const lines = text.split(/(?<=\n)/);
    const matching = lines.map((l, i) => (before.test(l) ? i : -1)).filter((i) => i >= 0);
    const at = matching.length === 0 ? -1 : last ? matching[matching.length - 1] : matching[0];
    const eol = /\r\n$/.test(lines[0]) ? "\r\n" : "\n";
    lines.splice(at < 0 ? lines.length : at, 0, line + eol);
    return lines.join("");
  };
  const off = (value) => (value * 1.005).toFixed(4);
  const cell = (a, b, c, alpha, beta, gamma) => [a, b, c, alpha, beta, gamma].map((v) => (v === "" ? "" : String(v)));
  // The six values the native command line is given for the page's fields:
  // cubic b = c = a and right angles, hexagonal axes b = a and gamma 120.
  const six = (form) => {
    const [a, b, c, alpha, beta, gamma] = form.cell;
    if (form.system === "7") return [a, a, a, "90", "90", "90"];
    if (form.system === "4") return [a, b || a, c, alpha || "90", beta || "90", gamma || "120"];
    return form.cell;
  };
  return [
    {
      name: "quartz-peaks.csv", format: "CSV table (HighScore)", text: read(examplesDir, "quartz-peaks.csv"),
      form: { wavelength: "1.540598", system: "4", cell: cell(off(4.9134), "", off(5.4052), "", "", ""), lattice: "" },
    },
    {
      name: "silicon-fit.csv", format: "peak-fit CSV",
      text: insert(read(data, "silicon-fit.csv"), "31.7000,0.0020,2.82040,300.0,0.090,30.0,0", /^47\.3000/),
      form: { wavelength: "1.5405929", system: "7", cell: cell(off(5.431179), "", "", "", "", ""), lattice: "F" },
    },
    {
      name: "Si_SRM640e.D", format: "calibrant d list",
      text: insert(read(data, "Si_SRM640e.D"), "  3.03500000 # calcite (1 0 4)", /^ {2}1\.92021175/),
      form: { wavelength: "1.5405929", system: "7", cell: cell(off(5.431179), "", "", "", "", ""), lattice: "F d -3 m", d_spacings: true },
    },
    {
      name: "mgo.jcpds", format: "JCPDS card, version 4",
      text: insert(read(data, "mgo.jcpds"), "DIHKL:   3.0350     30.    1.00    0.00    4.00", /^DIHKL: {3}2\.1060/),
      form: { wavelength: "1.540598", system: "7", cell: cell(off(4.2112), "", "", "", "", ""), lattice: "F" },
    },
    {
      name: "sio2-qtz.jcpds", format: "JCPDS card, version 4",
      text: insert(read(data, "sio2-qtz.jcpds"), "DIHKL:   3.0350     30.    1.00    0.00    4.00", /^DIHKL: {3}2\.4569/),
      form: { wavelength: "1.540598", system: "4", cell: cell(off(4.9134), off(4.9134), off(5.4052), 90, 90, 120), lattice: "P 32 2 1" },
    },
    {
      name: "corundum-v3.jcpds", format: "JCPDS card, version 3",
      text: insert(read(data, "corundum-v3.jcpds"), "   3.0350   30.0    0   0   1", /^ {3}2\.5508/),
      form: { wavelength: "1.540598", system: "4", cell: cell(off(4.7587), "", off(12.9929), "", "", ""), lattice: "R -3 c" },
    },
    {
      name: "zincite-layout.dif", format: "DIF",
      text: insert(read(data, "zincite-layout.dif"), "                29.40         30.00        3.0355    1   0   4         6", /^={10}/),
      form: { wavelength: "1.541838", system: "4", cell: cell(off(3.22), "", off(5.20), "", "", ""), lattice: "" },
    },
    {
      name: "quartz-peaks.itx", format: "Igor text",
      text: insert(read(data, "quartz-peaks.itx"), "    11   2.940500E+01   5.000000E+02   1.000000E-01", /^END/, true),
      form: { wavelength: "1.540598", system: "4", cell: cell(off(4.9134), "", off(5.4052), "", "", ""), lattice: "P" },
    },
  ].map((c) => Object.assign(c, { bytes: Buffer.from(c.text, "latin1"), cellSix: six(c.form) }));
}

// The native command line's options for a page's form.
function assignArguments(form, cellSix) {
  const args = [];
  if (form.wavelength) args.push("--wavelength", form.wavelength);
  if (form.system) args.push("--system", form.system);
  if (cellSix) args.push("--cell", ...cellSix);

  if (form.lattice) args.push(/^[PABCIFR]$/i.test(form.lattice) ? "--lattice" : "--space-group", form.lattice);
  if (form.d_spacings) args.push("--d-spacings");
  return args;
}

module.exports = {
  assignCases, assignArguments,
  shippedExamples, typedCases, latin1CrLfFile, fileNames, keepingScenarios, largeFiles, staleCases, halfwayDigits,
  reportRounding, cardCodes, longName,
};
