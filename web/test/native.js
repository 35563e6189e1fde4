// The native programs on the same bytes as the page, and the parts of what
// they write that the page shows elsewhere: the rows of the report's
// d-spacing table, the items of the CIF, the rows and paragraphs of
// cohencell-diagnose's text. Each is read from the program's own output,
// independently of the page's engine.
"use strict";

const assert = require("node:assert/strict");
const { execFileSync, spawnSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");

// Runs `body(dir)` in a fresh folder holding `fileName` with `bytes`.
function inFolder(fileName, bytes, body) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "cohencell-native-"));
  try {
    fs.writeFileSync(path.join(dir, fileName), bytes);
    return body(dir);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

function readIf(file) {
  return fs.existsSync(file) ? fs.readFileSync(file) : null;
}

// The dialogue (cohencell without arguments) with its answers.
function dialogue(program, fileName, bytes, answers) {
  return inFolder(fileName, bytes, (dir) => {
    const done = spawnSync(program, [], { cwd: dir, input: answers });
    const report = readIf(path.join(dir, fileName.replace(/\.TRV$/, ".OUT")));
    return { status: done.status, stdout: done.stdout.toString("latin1"), stderr: done.stderr.toString("latin1"),
      report: report || Buffer.alloc(0) };
  });
}

// The command line: `cohencell NAME --code CODE [constants] --report r.OUT --json r.json --cif r.cif`.
function commandLine(program, fileName, bytes, code, constants) {
  return inFolder(fileName, bytes, (dir) => {
    const args = [fileName, "--code", String(code)];
    if (String(code) === "1") args.push("--zero", constants[0] || "0", "--ssd", constants[1] || "0", "--mu", constants[2] || "0");
    args.push("--report", "r.OUT", "--json", "r.json", "--cif", "r.cif");
    const done = spawnSync(program, args, { cwd: dir });
    return {
      status: done.status, stderr: done.stderr.toString("latin1"),
      report: readIf(path.join(dir, "r.OUT")) || Buffer.alloc(0),
      json: readIf(path.join(dir, "r.json")), cif: readIf(path.join(dir, "r.cif")),
    };
  });
}

// The command line on a file of that name with no --report: the name of
// the report it writes beside the input, and its bytes.
function defaultReport(program, fileName, bytes) {
  return inFolder(fileName, bytes, (dir) => {
    execFileSync(program, [fileName, "--code", "auto"], { cwd: dir, stdio: ["ignore", "pipe", "pipe"] });
    const written = fs.readdirSync(dir).filter((n) => n !== fileName);
    assert.equal(written.length, 1, fileName + ": the command line wrote " + written.join(", "));
    return { name: written[0], report: fs.readFileSync(path.join(dir, written[0])) };
  });
}

// cohencell-diagnose's text and plot.
function diagnose(program, fileName, bytes, code, lattice) {
  return inFolder(fileName, bytes, (dir) => {
    const done = spawnSync(program, [fileName, "--code", String(code), "--lattice", lattice, "--svg", "p.svg"], { cwd: dir });
    assert.equal(done.status, 0, fileName + ": cohencell-diagnose: " + done.stderr);
    return { text: done.stdout.toString("utf8"), svg: fs.readFileSync(path.join(dir, "p.svg")) };
  });
}

// The rows of the report's d-spacing table, field by field (its columns are
// fixed: a blank, h k l in 3, the 2-theta in 8, Del2TH and VcX10 in 7, the d
// in 10).
function reportRows(report) {
  const lines = report.toString("latin1").split("\r\n");
  const head = lines.findIndex((l) => /^ {3}h {2}k {2}l {2}2THobs/.test(l));
  const rows = [];
  const widths = [3, 3, 3, 8, 8, 8, 7, 7, 10, 10, 10];
  for (let i = head + 2; head >= 0 && i < lines.length && lines[i] !== ""; i++) {
    let at = 1;
    rows.push(widths.map((w) => { const f = lines[i].slice(at, at + w).trim(); at += w; return f; }));
  }
  return rows;
}

// "name value" items of a CIF's data block (the cell and the correction).
function cifItems(cif) {
  const items = {};
  for (const line of cif.toString("latin1").split("\n")) {
    const m = /^(_cell_(?:length|angle|volume)\S*|_pd_calib_2theta_offset|_cohencell_specimen_displacement_mm|_cohencell_absorption_coef_mu)\s+(\S+)$/.exec(line);
    if (m) items[m[1]] = m[2];
  }
  return items;
}

// The rows of cohencell-diagnose's table of lines: the fields between blanks.
function diagnoseRows(text) {
  const lines = text.split("\n");
  const head = lines.findIndex((l) => /^ refl line/.test(l));
  const rows = [];
  for (let i = head + 1; head >= 0 && lines[i] !== ""; i++) rows.push(lines[i].trim().split(/\s+/));
  return rows;
}

// The paragraphs of a wrapped list: a line starting with `first` opens
// one, lines starting with `rest` continue it; joined with single blanks.
function paragraphs(text, first, rest) {
  const out = [];
  let open = false;
  for (const line of text.split("\n")) {
    if (line.startsWith(first)) {
      out.push(line.slice(first.length));
      open = true;
    } else if (open && line.startsWith(rest)) {
      out[out.length - 1] += " " + line.trim();
    } else {
      open = false;
    }
  }
  return out;
}

// The "Check first" items, the correlation WARNINGs, and the paragraph on
// the instrumental correction of cohencell-diagnose's text.
function diagnoseAdvice(text) {
  const summary = text.slice(text.indexOf("\nSummary\n"));
  const check = summary.includes(" Check first:\n")
    ? paragraphs(summary.slice(summary.indexOf(" Check first:\n") + 14), "  - ", "    ") : [];
  const warnings = paragraphs(text.slice(0, text.indexOf("\nLines\n")), " WARNING: ", "   ");
  let tail = summary.slice(summary.indexOf(" Instrumental correction:"));
  if (tail.includes("\n   code  parameters")) tail = tail.slice(0, tail.indexOf("\n   code  parameters"));
  const correction = paragraphs(tail, " Instrumental correction:", " ")[0];
  return { check, warnings, correction: "Instrumental correction:" + correction };
}

// cohencell-assign on a peak file, then cohencell on the .TRV it wrote with
// the command it prints ("refine with: cohencell X.TRV --code N").
function assignAndRefine(assignProgram, program, fileName, bytes, args) {
  return inFolder(fileName, bytes, (dir) => {
    const trvName = fileName.replace(/\.[^.]*$/, "") + ".TRV";
    const done = spawnSync(assignProgram, [fileName, ...args, "-o", trvName, "--json", "a.json"], { cwd: dir });
    const out = { status: done.status, stdout: done.stdout.toString("latin1"), stderr: done.stderr.toString("latin1"), trvName };
    if (done.status !== 0) return out;
    out.trv = fs.readFileSync(path.join(dir, trvName));
    out.json = JSON.parse(fs.readFileSync(path.join(dir, "a.json"), "utf8"));
    const command = /^refine with: cohencell (\S+) (.*)$/m.exec(out.stdout);
    assert.ok(command && command[1] === trvName, fileName + ": the refine command: " + out.stdout);
    const refine = spawnSync(program, [trvName, ...command[2].split(" "), "--report", "r.OUT"], { cwd: dir });
    out.refineStatus = refine.status;
    out.refineStderr = refine.stderr.toString("latin1");
    out.report = fs.readFileSync(path.join(dir, "r.OUT"));
    out.code = command[2];
    return out;
  });
}

// cohencell-peaks on a pattern: the peak list and the picture.
function findPeaks(peaksProgram, fileName, bytes, args, listName) {
  return inFolder(fileName, bytes, (dir) => {
    const done = spawnSync(peaksProgram, [fileName, ...args, "-o", listName, "--svg", "p.svg"], { cwd: dir });
    assert.equal(done.status, 0, fileName + ": cohencell-peaks: " + done.stderr);
    return { stderr: done.stderr.toString("latin1"), list: fs.readFileSync(path.join(dir, listName)),
      svg: fs.readFileSync(path.join(dir, "p.svg")) };
  });
}

module.exports = { assignAndRefine, findPeaks, dialogue, commandLine, defaultReport, diagnose, reportRows, cifItems, diagnoseRows, diagnoseAdvice };
