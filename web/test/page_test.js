// The page in a real browser: Debian's Chromium, headless, driven by
// puppeteer-core (which downloads no browser). Loads the built page from
// file://, runs every shipped example and some failing and code-1 inputs, and
// compares what the page shows and downloads with what the native programs
// write for the same input: the report, the JSON and the CIF of cohencell,
// the table, the advice and the residual plot of cohencell-diagnose, the .TRV
// and the account of cohencell-assign on peak lists of several formats, the
// peak list and the picture of cohencell-peaks on a pattern. Checks the
// layout at a phone's and a laptop's width, the stick plot, and takes the
// screenshots. The other programs are taken from the folder of --native
// unless --diagnose names cohencell-diagnose.
//
//   node page_test.js --site OUT/site --native build/bin/cohencell --examples examples
//                     [--diagnose build/bin/cohencell-diagnose]
//                     [--screenshots DIR] [--chromium /usr/bin/chromium]
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { pathToFileURL } = require("node:url");
const puppeteer = require("puppeteer-core");
const cases = require("./cases.js");
const native = require("./native.js");

const READY_LIMIT_MS = 1000;
const RUN_LIMIT_MS = 100;
const LARGE_FILE_LIMIT_MS = 3000;  // a large file opened: from the picker to the result shown

function parseArguments(argv) {
  const options = { chromium: "/usr/bin/chromium", screenshots: null, diagnose: null };
  const known = { site: 1, native: 1, examples: 1, screenshots: 1, chromium: 1, diagnose: 1 };
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, "");
    if (!(key in known) || i + 1 >= argv.length) {
      throw new Error("usage: node page_test.js --site DIR --native PROGRAM --examples DIR [--diagnose PROGRAM] [--screenshots DIR]");
    }
    options[key] = path.resolve(argv[i + 1]);
  }
  for (const key of ["site", "native", "examples"]) {
    if (!options[key]) throw new Error("--" + key + " is required");
  }
  if (!options.diagnose) options.diagnose = path.join(path.dirname(options.native), "cohencell-diagnose");
  return options;
}

function answersFor(stem, code, constants) {
  let answers = stem + "\n" + stem + "\n" + code + "\n";
  if (code === 1) answers += constants.join(",") + "\n";
  return answers;
}

// The native program as the page runs it: the dialogue for a code, the
// command line for auto (the dialogue has none).
function runNative(options, name, bytes, code, constants = []) {
  if (String(code) === "auto") return native.commandLine(options.native, name, bytes, "auto", constants);
  return native.dialogue(options.native, name, bytes, answersFor(name.replace(/\.TRV$/, ""), Number(code), constants));
}

async function launch(chromium) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "cohencell-chromium-"));
  const args = [
    "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--allow-file-access-from-files",
    "--user-data-dir=" + profile,
  ];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, ignoreDefaultArgs: ["--enable-automation"] });
  return { browser, profile };
}

class PageUnderTest {
  constructor(page, downloadDir, cdp) {
    this.page = page;
    this.downloadDir = downloadDir;
    this.cdp = cdp;
    this.offsite = [];
    this.downloads = 0;
  }

  // Chromium stops a page's downloads after about ten: before a case that
  // downloads, a page that has had six starts afresh.
  async freshIfNeeded() {
    if (this.downloads < 6) return;
    await this.page.reload({ waitUntil: "load" });
    await this.page.waitForSelector('#status[data-ready="true"]');
    await this.page.waitForFunction(() => Number(document.getElementById("status").dataset.run) >= 1);
    this.downloads = 0;
  }

  // Starts afresh: the first example loaded and refined, nothing kept.
  async reload() {
    this.downloads = 6;
    await this.freshIfNeeded();
  }

  async runs() {
    return Number(await this.page.$eval("#status", (s) => s.dataset.run));
  }

  // Waits for the run that `action` starts to finish (with `before`, the
  // count of runs before it); returns what the page shows.
  async run(action, before) {
    if (before === undefined) before = await this.runs();
    const started = Date.now();
    await action();
    await this.page.waitForFunction((n) => Number(document.getElementById("status").dataset.run) > n, { timeout: 5000 }, before);
    const wall = Date.now() - started;
    return this.page.evaluate((wallMs) => {
      const status = document.getElementById("status");
      const name = document.getElementById("input-name");
      return {
        exit: Number(status.dataset.exit),
        ms: Number(status.dataset.ms),
        code: status.dataset.code,
        status: status.textContent,
        wallMs,
        name: name.value.trim() || name.placeholder,
        report: document.getElementById("report").textContent,
        messages: Array.from(document.querySelectorAll("#messages p")).map((p) => p.textContent),
        markers: document.querySelectorAll("#plot svg circle").length,
        plotted: document.querySelector("#plot svg") !== null,
        sticks: document.querySelector("#stick-plot svg") !== null,
        diagnosisRows: document.querySelectorAll("#diagnosis tbody tr").length,
        flagged: Array.from(document.querySelectorAll("#diagnosis tbody tr.flagged")).map((r) => Number(r.cells[0].textContent)),
        downloadName: document.getElementById("download-report").getAttribute("download"),
        text: document.body.innerText,
      };
    }, wall);
  }

  async setText(text) {
    await this.page.$eval("#trv", (area, value) => {
      area.value = value;
      area.dispatchEvent(new Event("input", { bubbles: true }));
    }, text);
  }

  async setName(name) {
    await this.page.$eval("#input-name", (field, value) => {
      field.value = value;
      field.dispatchEvent(new Event("input", { bubbles: true }));
    }, name);
  }

  async setCode(code, constants) {
    await this.page.select("#code", String(code));
    if (code === 1) {
      for (const [id, value] of [["zero", constants[0]], ["ssd", constants[1]], ["mu", constants[2]]]) {
        await this.page.$eval("#" + id, (field, v) => { field.value = v; }, value);
      }
    }
  }

  // Opens a file of that name and those bytes with the picker.
  async open(name, bytes) {
    const file = path.join(this.downloadDir, "..", name);
    fs.writeFileSync(file, bytes);
    try {
      return await this.run(async () => (await this.page.$("#file")).uploadFile(file));
    } finally {
      fs.rmSync(file);
    }
  }

  // Fills the assignment's fields (every one, empty where the form has none).
  async fillAssign(form) {
    await this.page.evaluate((f) => {
      const set = (id, value) => {
        const e = document.getElementById(id);
        e.value = value;
        e.dispatchEvent(new Event("input", { bubbles: true }));
      };
      set("wavelength", f.wavelength || "");
      document.getElementById("system").value = f.system || "";
      ["cell-a", "cell-b", "cell-c", "cell-alpha", "cell-beta", "cell-gamma"].forEach((id, i) => set(id, (f.cell || [])[i] || ""));
      set("lattice", f.lattice || "");
      set("tolerance", "0.05");
      document.getElementById("standard").value = "";
      document.getElementById("d-spacings").checked = Boolean(f.d_spacings);
    }, form);
  }

  // Waits for the assignment that `action` starts; and for the refinement
  // of the .TRV it writes, when it writes one.
  async assign(action) {
    const before = await this.page.$eval("#status", (s) => [Number(s.dataset.assign), Number(s.dataset.run)]);
    await action();
    await this.page.waitForFunction((n) => Number(document.getElementById("status").dataset.assign) > n,
      { timeout: 20000 }, before[0]);
    const exit = Number(await this.page.$eval("#status", (s) => s.dataset.assignExit));
    const shown = await this.page.evaluate(() => {
      const status = document.getElementById("status");
      return {
        exit: Number(status.dataset.assignExit), ms: Number(status.dataset.assignMs), totalMs: Number(status.dataset.assignRefineMs),
        patternMs: Number(status.dataset.patternMs),
        messages: Array.from(document.querySelectorAll("#assign-messages p")).map((p) => p.textContent),
        rows: Array.from(document.querySelectorAll("#assignment tbody tr")).map((r) => ({
          peak: Number(r.dataset.peak), status: r.dataset.status, kind: r.dataset.kind,
          hkl: r.dataset.h === undefined ? null : [r.dataset.h, r.dataset.k, r.dataset.l].map(Number),
          cells: Array.from(r.cells).map((c) => c.textContent),
        })),
        account: Array.from(document.querySelectorAll("#assign-iterations li, #assign-merits li")).map((l) => l.textContent),
        peaks: document.getElementById("peaks").value,
        stickStatuses: Array.from(document.querySelectorAll("#stick-plot g.peak")).map((g) => g.dataset.status),
        patternPlotted: document.querySelector("#pattern-plot svg") !== null,
      };
    });
    shown.run = exit === 0 ? await this.run(async () => {}, before[1]) : null;
    return shown;
  }

  // Clicks a download link and returns the name and bytes of the file it saved.
  async download(id) {
    for (const f of fs.readdirSync(this.downloadDir)) fs.rmSync(path.join(this.downloadDir, f));
    const done = new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error("no download from #" + id)), 10000);
      const listener = (event) => {
        if (event.state === "completed") {
          clearTimeout(timer);
          this.cdp.off("Browser.downloadProgress", listener);
          resolve(event);
        }
      };
      this.cdp.on("Browser.downloadProgress", listener);
    });
    await this.page.click("#" + id);
    await done;
    ++this.downloads;
    const names = fs.readdirSync(this.downloadDir);
    assert.equal(names.length, 1, "one downloaded file, found " + names.join(", "));
    return { name: names[0], bytes: fs.readFileSync(path.join(this.downloadDir, names[0])) };
  }

  // What the page shows besides the report: the diagnosis table, the cell
  // card, the advice, the stick plot.
  async shown() {
    return this.page.evaluate(() => {
      const texts = (selector) => Array.from(document.querySelectorAll(selector)).map((e) => e.textContent);
      const svg = document.querySelector("#stick-plot svg");
      const visible = (e) => e !== null && e.offsetParent !== null && e.closest("details:not([open])") === null;
      return {
        table: Array.from(document.querySelectorAll("#diagnosis tbody tr")).map((r) => Array.from(r.cells).map((c) => c.textContent)),
        card: Object.fromEntries(Array.from(document.querySelectorAll("#cell-card tr")).map((r) => [r.dataset.item, r.cells[1].textContent])),
        checkFirst: texts("#check-first li"),
        checkVisible: Array.from(document.querySelectorAll("#check-first li, #correlation-advice p, #correction-advice")).every(visible),
        correlation: texts("#correlation-advice p"),
        correction: document.getElementById("correction-advice").textContent,
        sticks: svg === null ? null : {
          lo: Number(svg.dataset.lo), hi: Number(svg.dataset.hi),
          peaks: Array.from(svg.querySelectorAll("g.peak")).map((g) => ({ id: g.dataset.peak, status: g.dataset.status, twoTheta: Number(g.dataset.twoTheta) })),
          ticks: Array.from(svg.querySelectorAll("line.calc")).map((l) => l.querySelector("title").textContent),
          centring: svg.dataset.centring,
        },
        caption: document.getElementById("stick-caption").textContent,
      };
    });
  }
}

async function openPage(browser, site) {
  const page = await browser.newPage();
  const downloadDir = fs.mkdtempSync(path.join(os.tmpdir(), "cohencell-downloads-"));
  const cdp = await browser.target().createCDPSession();
  await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloadDir, eventsEnabled: true });
  const tested = new PageUnderTest(page, downloadDir, cdp);
  await page.setRequestInterception(true);
  page.on("request", (request) => {
    const url = request.url();
    if (/^(file|data|blob):/.test(url)) return request.continue();
    tested.offsite.push(url);
    return request.abort();
  });
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  page.on("console", (message) => { if (message.type() === "error") errors.push(message.text()); });
  tested.errors = errors;
  await page.setViewport({ width: 1280, height: 900 });
  const started = Date.now();
  await page.goto(pathToFileURL(path.join(site, "index.html")).href, { waitUntil: "load" });
  await page.waitForSelector('#status[data-ready="true"]', { timeout: 10000 });
  tested.readyWallMs = Date.now() - started;
  tested.readyMs = await page.$eval("#status", (s) => Number(s.dataset.readyMs));
  await page.waitForFunction(() => Number(document.getElementById("status").dataset.run) >= 1, { timeout: 5000 });
  return tested;
}

function checkAgainstNative(label, shown, expected, downloaded, runLimitMs = RUN_LIMIT_MS) {
  assert.equal(shown.exit, expected.status, label + ": exit status");
  assert.equal(shown.report, expected.report.toString("latin1"), label + ": report text");
  const nativeMessages = expected.stderr === "" ? [] : expected.stderr.replace(/\n$/, "").split("\n");
  assert.deepEqual(shown.messages, nativeMessages, label + ": messages against the native standard error");
  if (downloaded) {
    assert.ok(downloaded.bytes.equals(expected.report), label + ": downloaded bytes differ from the native report");
  }
  assert.ok(shown.ms < runLimitMs, label + ": a run took " + shown.ms + " ms");
  // A message or a caption that speaks of a plot needs one drawn.
  if (!shown.plotted && !shown.sticks) assert.doesNotMatch(shown.text, /\bplot\b/i, label + ": a plot mentioned, none drawn");
}

// The diagnosis table holds the report's own fields for h, k, l, 2-theta obs
// and Delta 2-theta, and cohencell-diagnose's for leverage, t, n x p and the
// changes; the advice is cohencell-diagnose's, visible without a click.
function checkDiagnosis(label, page, report, diagnosed) {
  const rows = native.reportRows(report);
  const diagnoseRows = native.diagnoseRows(diagnosed.text);
  assert.equal(page.table.length, rows.length, label + ": a table row per report row");
  // Page: n h k l 2θobs Δ2θ leverage t n×p, a change per quantity, flags;
  // cohencell-diagnose: refl line h k l 2THobs weight Del2TH leverage t nxp, the changes, flags.
  const quantities = page.table.length > 0 ? page.table[0].length - 10 : 0;
  page.table.forEach((cells, i) => {
    const [h, k, l, twoThetaObs, , , delta] = rows[i];
    assert.deepEqual(cells.slice(1, 6), [h, k, l, twoThetaObs, delta], label + ": row " + (i + 1) + " against the report");
    const d = diagnoseRows[i];
    if (!d.join(" ").includes("weight 0")) {
      assert.deepEqual(cells.slice(6, 9 + quantities), d.slice(8, 11 + quantities),
        label + ": row " + (i + 1) + " against cohencell-diagnose");
    }
  });
  const advice = native.diagnoseAdvice(diagnosed.text);
  assert.deepEqual(page.checkFirst, advice.check, label + ": Check first, as cohencell-diagnose");
  assert.deepEqual(page.correlation, advice.warnings.map((w) => "Correlated: " + w), label + ": correlation advice");
  assert.ok(page.correction.startsWith(advice.correction), label + ": the correction advice");
  assert.ok(page.checkVisible, label + ": the advice is shown without opening anything");
}

// Every element of both panels fits its panel (scrollWidth and right edge),
// but for the content of the boxes that scroll on purpose (the report, the
// text area, the tables), whose own boxes must fit; and the page itself
// does not scroll sideways.
async function overflowing(page) {
  return page.evaluate(() => {
    const bad = [];
    if (document.documentElement.scrollWidth > window.innerWidth) {
      bad.push("the page: " + document.documentElement.scrollWidth + " > " + window.innerWidth);
    }
    const scrollers = ".scroll, textarea, input, select";
    for (const id of ["input-panel", "results"]) {
      const panel = document.getElementById(id);
      const limit = panel.clientWidth, right = panel.getBoundingClientRect().right;
      for (const e of [panel, ...panel.querySelectorAll("*")]) {
        if (e.getClientRects().length === 0) continue;  // not displayed
        if (e.ownerSVGElement) continue;  // drawn inside a picture, whose own box is checked
        const scroller = e.parentElement && e.parentElement.closest(scrollers);
        if (scroller && panel.contains(scroller)) continue;
        const name = e.tagName.toLowerCase() + (e.id ? "#" + e.id : "") + (e.className && typeof e.className === "string" ? "." + e.className : "");
        const width = e.matches(scrollers) ? e.offsetWidth : e.scrollWidth;
        if (width > limit) bad.push(id + " " + name + ": width " + width + " > " + limit);
        if (e.getBoundingClientRect().right > right + 0.5) bad.push(id + " " + name + ": right " + e.getBoundingClientRect().right + " > " + right);
      }
    }
    return bad;
  });
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  const { browser, profile } = await launch(options.chromium);
  const results = [];
  try {
    const t = await openPage(browser, options.site);
    assert.ok(t.readyMs < READY_LIMIT_MS, "page ready after " + t.readyMs + " ms");
    results.push(`page ready ${t.readyMs.toFixed(0)} ms after navigation (${t.readyWallMs} ms wall)`);

    const codes = await t.page.$$eval("#code option", (o) => o.map((x) => [x.value, x.textContent]));
    assert.deepEqual(codes.map((c) => c[0]), ["auto", "1", "2", "3", "4", "5"], "the correction codes");
    assert.ok(codes.every(([v, text]) => text.startsWith(v + ": ") && text.length > 10), "codes with meanings: " + codes);

    // Every shipped example, from the menu, against its .OUT and the native
    // programs, with its own code and with auto.
    const examples = await t.page.$$eval("#example option", (o) => o.filter((x) => x.value !== "").map((x) => x.textContent));
    const shipped = cases.shippedExamples(options.examples);
    assert.ok(shipped.length >= 4, "shipped examples found: " + shipped.length);
    for (const example of shipped) {
      const index = examples.findIndex((label) => label.startsWith(example.name + " "));
      assert.ok(index >= 0, example.name + " is in the examples menu");
      await t.reload();
      const shown = await t.run(() => t.page.select("#example", String(index)));
      const expected = runNative(options, example.name, example.bytes, example.code);
      const downloaded = await t.download("download-report");
      assert.equal(downloaded.name, example.stem + ".OUT", example.name + ": download name");
      checkAgainstNative(example.name, shown, expected, downloaded);
      assert.ok(downloaded.bytes.equals(example.shippedReport), example.name + ": downloaded bytes against the shipped .OUT");
      const written = native.commandLine(options.native, example.name, example.bytes, example.code);
      const json = await t.download("download-json"), cif = await t.download("download-cif");
      assert.equal(json.name, example.stem + ".json");
      assert.equal(cif.name, example.stem + ".cif");
      assert.ok(json.bytes.equals(written.json), example.name + ": JSON against cohencell --json");
      assert.ok(cif.bytes.equals(written.cif), example.name + ": CIF against cohencell --cif");
      assert.equal(shown.exit, 0);
      assert.ok(shown.plotted, example.name + ": the plot is drawn");
      assert.ok(shown.markers >= example.lines, example.name + ": a plot marker for each line, found " + shown.markers);
      assert.equal(shown.diagnosisRows, example.lines, example.name + ": one diagnosis row per line");
      const page = await t.shown();
      const diagnosed = native.diagnose(options.diagnose, example.name, example.bytes, example.code, page.sticks.centring);
      checkDiagnosis(example.name, page, expected.report, diagnosed);
      const residuals = await t.download("download-residuals");
      assert.equal(residuals.name, example.stem + "-residuals.svg");
      assert.ok(residuals.bytes.equals(diagnosed.svg), example.name + ": residual plot against cohencell-diagnose --svg");

      // The correction chosen from the lines, as cohencell --code auto chooses it.
      await t.reload();
      await t.page.select("#example", String(index));
      const auto = await t.run(() => t.page.select("#code", "auto").then(() => t.page.click("#run")));
      const chosen = native.commandLine(options.native, example.name, example.bytes, "auto");
      checkAgainstNative(example.name + ", auto", auto, chosen, await t.download("download-report"));
      assert.ok((await t.download("download-json")).bytes.equals(chosen.json), example.name + ": auto JSON");
      assert.ok((await t.download("download-cif")).bytes.equals(chosen.cif), example.name + ": auto CIF");
      assert.match(auto.messages[auto.messages.length - 1], /^note: correction code \d chosen: /, example.name + ": the reason shown");
      assert.match(auto.status, new RegExp("correction code " + auto.code + ", chosen from the lines"));
      results.push(`${example.name}: report, JSON, CIF and residual plot match native with code ${example.code} ` +
        `(${shown.ms.toFixed(1)} ms in page, ${shown.wallMs} ms click to result) and with auto (code ${auto.code} chosen, ` +
        `${auto.ms.toFixed(1)} ms)`);
    }

    // The cell card quotes the CIF: esds in its notation, none for a value
    // the crystal system fixes, the zero error and the displacement when the
    // code refines them (or gives them, code 1).
    for (const example of shipped) {
      const index = examples.findIndex((label) => label.startsWith(example.name + " "));
      for (const c of cases.cardCodes) {
        const codeValue = typeof c === "object" ? c.code : c;
        const constants = typeof c === "object" ? c.constants : [];
        await t.freshIfNeeded();
        await t.page.select("#example", String(index));
        await t.setCode(codeValue, constants);
        const shown = await t.run(() => t.page.click("#run"));
        const expected = native.commandLine(options.native, example.name, example.bytes, codeValue, constants);
        if (expected.status !== 0) continue;
        const items = native.cifItems(expected.cif);
        const page = await t.shown();
        assert.deepEqual(page.card, items, example.name + ", code " + codeValue + ": the cell card against the CIF");
        assert.equal(shown.exit, 0);
      }
    }
    results.push(`the cell card equals the CIF's items for ${shipped.length} examples with codes ${cases.cardCodes.map((c) => c.code || c).join(", ")}`);

    // The report's rounding, not JavaScript's: 2-theta halfway between two
    // of the report's decimals.
    {
      const halfway = cases.halfwayDigits(options.examples);
      await t.reload();
      await t.setCode(2, []);
      const shown = await t.open(halfway.name, halfway.bytes);
      const expected = runNative(options, halfway.name, halfway.bytes, 2);
      checkAgainstNative(halfway.name, shown, expected, null);
      const page = await t.shown();
      checkDiagnosis(halfway.name, page, expected.report,
        native.diagnose(options.diagnose, halfway.name, halfway.bytes, 2, page.sticks.centring));
      const halfAway = halfway.halfway.map((v) => cases.reportRounding(v, 3));
      const toFixed = halfway.halfway.map((v) => Number(v).toFixed(3));
      const shownObs = halfway.rows.map((i) => page.table[i][4]);
      assert.deepEqual(shownObs, halfAway, halfway.name + ": the 2-theta shown");
      assert.ok(toFixed.every((v, i) => v !== halfAway[i]), "the case holds 2-theta that toFixed rounds otherwise");
      results.push(`${halfway.name}: the table shows the report's ${shownObs.join(", ")} (toFixed would give ${toFixed.join(", ")})`);
    }

    // Inputs typed into the text area: failures and the code-1 constants.
    await t.reload();
    for (const c of cases.typedCases(options.examples)) {
      await t.freshIfNeeded();
      await t.setText(c.text);
      await t.setCode(c.code, c.constants || []);
      const shown = await t.run(() => t.page.click("#run"));
      if (c.pageOnly) {  // the form's own wording, where the console has none
        assert.equal(shown.exit, c.pageOnly.exit, c.name + ": exit status");
        assert.deepEqual(shown.messages, c.pageOnly.messages, c.name + ": messages");
        assert.equal(shown.report, c.pageOnly.report, c.name + ": report");
        // What was found and why it is refused, in the words of the console's
        // dialogue given the same three values.
        const expected = runNative(options, "TORVA.TRV", Buffer.from(c.text, "latin1"), 1, c.constants);
        const found = (text) => text.slice(text.lastIndexOf(", found "));
        assert.equal(found(shown.messages[0]), found(expected.stderr.trimEnd()), c.name + ": the console's reason");
        assert.ok(!/plot/i.test(shown.text), c.name + ": no plot is mentioned");
        results.push(`${c.name}: exit ${shown.exit}, "${shown.messages[0]}"`);
        continue;
      }
      // Text typed over an example is no longer the example (unless it is
      // the example's text): the menu says so, and the text goes by the name
      // field's name.
      const same = c.text === fs.readFileSync(path.join(options.examples, "TORVA.TRV"), "latin1");
      assert.equal(await t.page.$eval("#example", (m) => m.value), same ? "0" : "", c.name + ": the example menu");
      assert.equal(shown.name, same ? "TORVA.TRV" : "UNTITLED.TRV", c.name + ": the name of typed text");
      const stem = shown.name.replace(/\.TRV$/, "");
      const answers = c.answers ? c.answers.replace(/^\n\n/, stem + "\n" + stem + "\n") : answersFor(stem, c.code, c.constants || []);
      const expected = native.dialogue(options.native, shown.name, Buffer.from(c.text, "latin1"), answers);
      checkAgainstNative(c.name, shown, expected, expected.report.length > 0 ? await t.download("download-report") : null);
      if (shown.exit !== 0) assert.match(shown.status, /^Stopped with exit status \d: /, c.name + ": the status says why");
      if (c.expectMessage) {
        assert.ok(shown.messages.some((m) => m.includes(c.expectMessage)), c.name + ": message " + JSON.stringify(shown.messages));
      }
      if (c.flagged) assert.deepEqual(shown.flagged, c.flagged, c.name + ": flagged lines");
      results.push(`${c.name}: exit ${shown.exit}, ${shown.messages.length} message line(s), matches native`);
    }

    // Pasted text takes the name typed for it: the downloads and the
    // command line's report name follow it.
    {
      await t.reload();
      const text = fs.readFileSync(path.join(options.examples, "QUARTZ.TRV"), "latin1");
      await t.setText(text);
      const before = await t.page.evaluate(() => ({ example: document.getElementById("example").value,
        name: document.getElementById("input-name").value, placeholder: document.getElementById("input-name").placeholder }));
      assert.deepEqual(before, { example: "", name: "", placeholder: "UNTITLED.TRV" }, "pasted text: no example's name");
      await t.setName("Quartz sample.trv");
      const shown = await t.run(() => t.page.click("#run"));
      const expected = native.defaultReport(options.native, "Quartz sample.trv", Buffer.from(text, "latin1"));
      const report = await t.download("download-report");
      assert.equal(report.name, expected.name, "pasted text: the report's name");
      assert.ok(report.bytes.equals(expected.report), "pasted text: the report");
      assert.equal((await t.download("download-cif")).name, "Quartz sample.cif");
      assert.equal(shown.exit, 0);
      // A change of the name alone makes the results out of date.
      await t.setName("OTHER.TRV");
      assert.match(await t.page.$eval("#status", (s) => s.textContent), /out of date/i, "a new name: out of date");
      results.push(`pasted text named "Quartz sample.trv": downloads as ${report.name}, as the command line names it`);
    }

    // The user's text and an example chosen from the menu with the keyboard:
    // what the user had comes back with "Restore your text", reached by Tab
    // from the menu, and refines as the native program refines it.
    for (const scenario of cases.keepingScenarios) {
      await t.reload();
      const had = {};  // what the text area and the code held after a step "as" names
      const file = path.join(t.downloadDir, "..", "ANGSTROM.TRV");
      for (const step of scenario.steps) {
        const label = scenario.name + ", " + JSON.stringify(step);
        if (step.type !== undefined) {
          await t.page.focus("#trv");
          if (step.keep) {  // typed at the start of what the area holds
            await t.page.$eval("#trv", (area) => area.setSelectionRange(0, 0));
          } else {
            await t.page.$eval("#trv", (area) => area.select());
          }
          await t.page.keyboard.type(step.type);
          if (step.code) await t.page.select("#code", String(step.code));
        } else if (step.open) {
          fs.writeFileSync(file, cases.latin1CrLfFile(options.examples));
          await t.run(async () => (await t.page.$("#file")).uploadFile(file));
        } else if (step.down) {
          await t.page.focus("#example");
          await t.run(() => t.page.keyboard.press("ArrowDown"));
        } else if (step.restore) {
          await t.page.focus("#example");
          await t.page.keyboard.press("Tab");
          assert.equal(await t.page.evaluate(() => document.activeElement.id), "restore", label + ": Tab from the menu");
          assert.ok(await t.page.$eval("#restore", (b) => b.offsetParent !== null), label + ": the control is shown");
          const shown = await t.run(() => t.page.keyboard.press("Enter"));
          const back = had[step.restore];
          const now = await t.page.evaluate(() => ({
            value: document.getElementById("trv").value, code: document.getElementById("code").value,
          }));
          assert.equal(now.value, back.value, label + ": the text restored");
          assert.equal(now.code, back.code, label + ": the code restored");
          assert.equal(shown.name, back.name, label + ": the name restored");
          const bytes = back.bytes || Buffer.from(back.value, "latin1");
          checkAgainstNative(label, shown, runNative(options, shown.name, bytes, now.code), null);
        }
        if (step.as) {
          had[step.as] = await t.page.evaluate(() => {
            const name = document.getElementById("input-name");
            return { value: document.getElementById("trv").value, code: document.getElementById("code").value,
              name: name.value.trim() || name.placeholder };
          });
          if (step.open) had[step.as].bytes = cases.latin1CrLfFile(options.examples);
        }
      }
      if (scenario.nothingKept) {
        assert.ok(await t.page.$eval("#restore", (b) => b.offsetParent === null), scenario.name + ": nothing to restore");
      }
      if (fs.existsSync(file)) fs.rmSync(file);
      results.push(`${scenario.name}: ${scenario.nothingKept ? "nothing kept" : "restored and refined as native"}`);
    }

    // A file from the picker and one dropped on the text: the bytes as read
    // (CR LF line ends, a Latin-1 byte in the title) reach the engine, under
    // the file's name, with the code chosen from the lines.
    for (const [how, name] of [["picker", "ANGSTROM.TRV"], ["drop", "DROPPED.TRV"]]) {
      await t.reload();
      const bytes = cases.latin1CrLfFile(options.examples);
      const file = path.join(t.downloadDir, "..", name);
      fs.writeFileSync(file, bytes);
      const shown = await t.run(async () => {
        if (how === "picker") {
          await (await t.page.$("#file")).uploadFile(file);
        } else {
          await t.page.$eval("#drop", (zone, data, fileName) => {
            const transfer = new DataTransfer();
            transfer.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], fileName));
            zone.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
          }, bytes.toString("base64"), name);
        }
      });
      fs.rmSync(file);
      const stem = name.replace(/\.TRV$/, "");
      assert.equal(shown.name, name, how + ": the name field");
      assert.equal(await t.page.$eval("#code", (s) => s.value), "auto", how + ": the code of a file of the user's");
      const expected = runNative(options, name, bytes, "auto");
      const downloaded = await t.download("download-report");
      assert.equal(downloaded.name, stem + ".OUT", how + ": download name");
      checkAgainstNative("a file from the " + how, shown, expected, downloaded);
      results.push(`a file from the ${how} (CR LF, Latin-1 title): report and download match cohencell --code auto`);
    }

    // Results out of date: a change after the run says so in the status, and
    // the downloads wait for the next run, which gives the native report.
    for (const c of cases.staleCases) {
      await t.reload();
      if (c.start) {
        await t.page.select("#code", String(c.start));
        await t.run(() => t.page.click("#run"));
      }
      if (c.type) {
        await t.page.$eval("#trv", (area) => { area.focus(); area.setSelectionRange(0, 0); });
        await t.page.keyboard.type(c.type);
      }
      if (c.code) {
        const before = await t.page.$eval("#code", (select) => select.value);
        await t.page.select("#code", String(c.code));
        if (c.back) await t.page.select("#code", before);
      }
      if (c.field) {
        await t.page.$eval("#" + c.field[0], (field) => { field.focus(); field.select(); });
        await t.page.keyboard.type(c.field[1]);
      }
      const stale = c.stale !== false;
      const state = () => t.page.evaluate(() => ({
        status: document.getElementById("status").textContent,
        links: ["download-report", "download-json", "download-cif"].map((id) => {
          const link = document.getElementById(id);
          return { usable: link.hasAttribute("href") && link.getAttribute("aria-disabled") === "false", text: link.textContent };
        }),
      }));
      const after = await state();
      assert.equal(/out of date/i.test(after.status), stale, c.name + ": status " + JSON.stringify(after.status));
      assert.ok(after.links.every((link) => link.usable !== stale), c.name + ": downloads " + JSON.stringify(after.links));
      if (!stale) {
        results.push(`${c.name}: the results are current`);
        continue;
      }
      const shown = await t.run(() => t.page.click("#run"));
      const now = await state();
      assert.ok(!/out of date/i.test(now.status) && now.links.every((link) => link.usable), c.name + ": current after Run");
      const form = await t.page.evaluate(() => ["trv", "code", "zero", "ssd", "mu"].map((id) => document.getElementById(id).value));
      const code = form[1] === "auto" ? "auto" : Number(form[1]);
      checkAgainstNative(c.name, shown, runNative(options, shown.name, Buffer.from(form[0], "latin1"), code, form.slice(2)),
        await t.download("download-report"));
      results.push(`${c.name}: out of date until Run, then the native report`);
    }

    // A file too large to show: its result comes at once, the text area shows
    // its beginning, read-only, and the whole file is refined; editing is an
    // explicit switch to refining the text shown.
    for (const big of cases.largeFiles(options.examples)) {
      await t.reload();
      const file = path.join(t.downloadDir, "..", big.name);
      fs.writeFileSync(file, big.bytes);
      const started = Date.now();
      const shown = await t.run(async () => (await t.page.$("#file")).uploadFile(file));
      // The run is done before the page lays out what it shows: after the next frame.
      await t.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
      const wallMs = Date.now() - started;
      fs.rmSync(file);
      assert.ok(wallMs < LARGE_FILE_LIMIT_MS, big.name + ": result shown after " + wallMs + " ms");
      const view = await t.page.evaluate(() => ({
        value: document.getElementById("trv").value,
        readOnly: document.getElementById("trv").readOnly,
        note: document.getElementById("view-note").offsetParent !== null ? document.getElementById("view-note").textContent : "",
      }));
      assert.ok(view.readOnly, big.name + ": the text area is read-only");
      assert.ok(view.value.length > 0 && view.value.length < big.bytes.length / 10, big.name + ": shown " + view.value.length);
      // (a text area holds CR LF and CR as LF)
      const asHeld = big.bytes.subarray(0, 4 * view.value.length).toString("latin1").replace(/\r\n?/g, "\n");
      assert.ok(asHeld.startsWith(view.value), big.name + ": the text area shows the file's beginning");
      assert.match(view.note, /whole file/, big.name + ": the note says what is refined");
      checkAgainstNative(big.name + ", whole", shown, runNative(options, big.name, big.bytes, "auto"),
        shown.exit === 0 || shown.report.length > 0 ? await t.download("download-report") : null, LARGE_FILE_LIMIT_MS);

      await t.page.click("#edit-shown");
      assert.equal(await t.page.$eval("#trv", (area) => area.readOnly), false, big.name + ": editable after the switch");
      assert.match(await t.page.$eval("#view-note", (p) => p.textContent), /text shown/, big.name + ": the note after the switch");
      const edited = await t.run(() => t.page.click("#run"));
      checkAgainstNative(big.name + ", the text shown", edited,
        runNative(options, big.name, Buffer.from(view.value, "latin1"), "auto"), null);
      results.push(`${big.name} (${(big.bytes.length / 1048576).toFixed(0)} MB): result after ${wallMs} ms, ` +
        `${view.value.length} characters shown, the whole file refined as native, then the text shown`);
    }

    // The report's name for a file opened under various names: the one the
    // command line gives a report written beside its input.
    for (const name of cases.fileNames) {
      await t.freshIfNeeded();
      const bytes = fs.readFileSync(path.join(options.examples, "TORVA.TRV"));
      await t.open(name, bytes);
      const expected = native.defaultReport(options.native, name, bytes);
      const downloaded = await t.download("download-report");
      assert.equal(downloaded.name, expected.name, name + ": the report's name");
      assert.ok(downloaded.bytes.equals(expected.report), name + ": downloaded bytes against the command line's report");
      results.push(`a file opened as ${name}: downloads as ${downloaded.name}, as the command line names it`);
    }

    // The stick plot: a peak per line, a tick at every calculated line of the
    // refined cell with the centring the indices imply (worked out here for
    // the cubic silicon cell from its a alone), zoom, pointing and download.
    {
      await t.reload();
      const torva = cases.shippedExamples(options.examples).find((e) => e.name === "TORVA.TRV");
      await t.run(() => t.page.select("#example", String(examples.findIndex((l) => l.startsWith("TORVA.TRV ")))));
      const page = await t.shown();
      const results1 = JSON.parse(native.commandLine(options.native, "TORVA.TRV", torva.bytes, torva.code).json);
      const a = results1.refined_cell.a.value, lambda = results1.wavelength;
      assert.equal(page.sticks.centring, "F", "silicon's lines imply F");
      assert.match(page.caption, /Centring F from the indices: all 11 lines obey/, "the rule is stated");
      // Every h k l of a face-centred cubic cell: all even or all odd; one line per h^2 + k^2 + l^2.
      const expected = new Map();
      for (let h = 0; h <= 12; h++) for (let k = 0; k <= h; k++) for (let l = 0; l <= k; l++) {
        if (!((h % 2 === k % 2) && (k % 2 === l % 2)) || h + k + l === 0) continue;
        const s = Math.asin(lambda * Math.sqrt(h * h + k * k + l * l) / (2 * a));
        if (!Number.isNaN(s)) expected.set(h * h + k * k + l * l, 2 * s * 180 / Math.PI);
      }
      const inRange = [...expected.values()].filter((tt) => tt >= page.sticks.lo && tt <= page.sticks.hi).sort((x, y) => x - y);
      const ticks = page.sticks.ticks.map((title) => Number(/at ([\d.]+)°/.exec(title)[1]));
      assert.deepEqual(ticks, inRange.map((tt) => Number(tt.toFixed(3))), "the calculated lines of F silicon");
      assert.equal(page.sticks.peaks.length, 11, "a peak per line");
      assert.ok(page.sticks.peaks.every((p) => p.status === "assigned"), "a .TRV's lines are assigned");

      const view = async () => (await t.shown()).sticks;
      const whole = await view();
      await t.page.click("#zoom-in");
      const zoomed = await view();
      assert.ok(zoomed.hi - zoomed.lo < (whole.hi - whole.lo) * 0.7, "zoomed in by the button");
      await t.page.$eval("#stick-plot svg", (svg) => {
        const box = svg.getBoundingClientRect();
        svg.dispatchEvent(new WheelEvent("wheel", { deltaY: -100, clientX: box.left + box.width / 2, clientY: box.top + 50, bubbles: true, cancelable: true }));
      });
      const wheeled = await view();
      assert.ok(wheeled.hi - wheeled.lo < zoomed.hi - zoomed.lo, "zoomed in by the wheel");
      await t.page.click("#zoom-reset");
      assert.deepEqual([(await view()).lo, (await view()).hi], [whole.lo, whole.hi], "the whole range again");
      // Two fingers spread apart: a pinch zooms in; one finger moved: a drag moves along.
      const gesture = (moves) => t.page.$eval("#stick-plot", (holder, steps) => {
        const box = holder.querySelector("svg").getBoundingClientRect();
        for (const [type, id, fraction] of steps) {
          holder.querySelector("svg").dispatchEvent(new PointerEvent(type, {
            pointerId: id, pointerType: "touch", clientX: box.left + fraction * box.width, clientY: box.top + 60, bubbles: true,
          }));
        }
      }, moves);
      await gesture([["pointerdown", 1, 0.45], ["pointerdown", 2, 0.55], ["pointermove", 2, 0.75], ["pointermove", 1, 0.25],
        ["pointerup", 1, 0.25], ["pointerup", 2, 0.75]]);
      const pinched = await view();
      assert.ok(pinched.hi - pinched.lo < (whole.hi - whole.lo) * 0.3, "a pinch zooms in: " + JSON.stringify(pinched));
      await gesture([["pointerdown", 3, 0.6], ["pointermove", 3, 0.4], ["pointerup", 3, 0.4]]);
      const dragged = await view();
      assert.ok(dragged.lo > pinched.lo && Math.abs((dragged.hi - dragged.lo) - (pinched.hi - pinched.lo)) < 1e-6,
        "a drag moves along: " + JSON.stringify([pinched, dragged]));
      await t.page.click("#zoom-reset");
      const info = await t.page.evaluate(() => {
        const peak = document.querySelector('#stick-plot g.peak[data-peak="7"]');
        peak.dispatchEvent(new PointerEvent("pointerenter"));
        const hover = document.getElementById("stick-info").textContent;
        peak.dispatchEvent(new MouseEvent("click", { bubbles: true }));
        return { hover, picked: document.querySelector("#diagnosis tr.picked").dataset.line };
      });
      assert.match(info.hover, /^Line 7: 5 1 1, 2θ obs 94\.947°/, "pointing at a peak shows its row");
      assert.equal(info.picked, "7", "a tap marks its row in the table");
      const svg = await t.download("download-sticks");
      assert.equal(svg.name, "TORVA-lines.svg");
      assert.equal((svg.bytes.toString().match(/class="peak"/g) || []).length, 11, "the downloaded plot holds the peaks");
      results.push(`stick plot of TORVA.TRV: ${ticks.length} calculated lines of F silicon as worked out independently, ` +
        "zoom by button, wheel and pinch, drag, pointing, SVG download");
      for (const [name, centring] of [["QUARTZ.TRV", "P"], ["CORUNDUM.TRV", "R"], ["INDIUM.TRV", "I"]]) {
        await t.run(() => t.page.select("#example", String(examples.findIndex((l) => l.startsWith(name + " ")))));
        assert.equal((await t.shown()).sticks.centring, centring, name + ": the centring its indices imply");
      }
      await t.run(() => t.page.select("#stick-lattice", "P"));
      assert.equal((await t.shown()).sticks.centring, "P", "the centring chosen");
      results.push("the centring of the calculated lines: F silicon, P quartz, R corundum, I indium, and as chosen");
    }

    // Peak lists of published materials in several formats, a foreign peak
    // added and the trial cell half a per cent off: the page's .TRV and its
    // report are those of cohencell-assign and then cohencell with the
    // command it prints, and so are the table, the account and the messages.
    const assignProgram = path.join(path.dirname(options.native), "cohencell-assign");
    const peaksProgram = path.join(path.dirname(options.native), "cohencell-peaks");
    const timings = [];
    for (const c of cases.assignCases(options.examples)) {
      await t.freshIfNeeded();
      await t.fillAssign(c.form);
      const file = path.join(t.downloadDir, "..", c.name);
      fs.writeFileSync(file, c.bytes);
      await (await t.page.$("#peaks-file")).uploadFile(file);
      await t.page.waitForFunction((name) => document.getElementById("peaks-name").value === name, {}, c.name);
      fs.rmSync(file);
      const shown = await t.assign(() => t.page.click("#assign"));
      const expected = native.assignAndRefine(assignProgram, options.native, c.name, c.bytes, cases.assignArguments(c.form, c.cellSix));
      const label = c.name + " (" + c.format + ")";
      assert.equal(shown.exit, expected.status, label + ": the assignment's exit status " + JSON.stringify(shown.messages));
      assert.deepEqual(shown.messages, expected.stderr.replace(/\n$/, "").split("\n").filter((l) => l !== ""), label + ": messages");
      const trvFile = await t.download("download-trv");
      assert.equal(trvFile.name, expected.trvName, label + ": the .TRV's name");
      assert.ok(trvFile.bytes.equals(expected.trv), label + ": the .TRV against cohencell-assign's");
      checkAgainstNative(label + ", refined", shown.run,
        { status: expected.refineStatus, report: expected.report, stderr: expected.refineStderr }, await t.download("download-report"));
      assert.equal(shown.run.code, expected.code.replace(/^--code /, "").split(" ")[0], label + ": the code of the refine command");
      assert.deepEqual(shown.rows.map((r) => [r.peak, r.kind, r.hkl]),
        expected.json.peaks.map((p) => [p.peak, p.status, p.status === "unassigned" ? null : p.hkl || null]), label + ": the table");
      // data-status is one of three: a standard's peak or a kept index counts
      // as assigned, an outlier left out of the fit as unassigned.
      const group = { assigned: "assigned", standard: "assigned", flagged: "assigned", ambiguous: "ambiguous",
                      unassigned: "unassigned", outlier: "unassigned" };
      assert.deepEqual(shown.rows.map((r) => r.status), shown.rows.map((r) => group[r.kind]), label + ": data-status");
      const lines = expected.stdout.split("\n");
      const rowsText = lines.slice(lines.findIndex((l) => l.startsWith(" peak    2theta")) + 1).slice(0, shown.rows.length);
      // The table's columns: "%5d %9.4f %9.5f  ", "%4d%4d%4d %9.4f" (or blanks), two blanks, the status.
      const columns = [[0, 5], [6, 15], [16, 25], [27, 31], [31, 35], [35, 39], [40, 49], [51, undefined]];
      shown.rows.forEach((r, i) => {
        assert.deepEqual(r.cells, columns.map(([from, to]) => rowsText[i].slice(from, to).trim()), label + ": row " + (i + 1));
      });
      assert.deepEqual(shown.account, lines.filter((l) => /^(scale search|iteration \d+):/.test(l)).concat(
        lines.filter((l) => /^(M\d+|F\d+|refined cell|assessment|correction|instrument|weights|refine with):? /.test(l))),
      label + ": the iterations and the figures of merit");
      const unassigned = shown.rows.filter((r) => r.status === "unassigned").length;
      assert.ok(unassigned >= 1, label + ": the foreign peak is left unassigned");
      assert.deepEqual(shown.stickStatuses.slice().sort(), shown.rows.map((r) => r.kind).sort(), label + ": the stick plot's peaks");
      // Each peak stands at the intensity cohencell-assign read for it, scaled
      // to the highest in view; one the list gives none for, as high as that.
      const intensityOf = new Map(expected.json.peaks.map((p) => [p.peak, p.intensity === undefined ? null : p.intensity]));
      const sticks = await t.page.$$eval("#stick-plot g.peak", (gs) => gs.map((g) => {
        const l = g.querySelector("line");
        return { peak: Number(g.dataset.peak), length: Number(l.getAttribute("y1")) - Number(l.getAttribute("y2")) };
      }));
      const given = sticks.map((s) => intensityOf.get(s.peak)).filter((i) => i !== null);
      const top = given.length > 0 ? Math.max(...given) : 1, longest = Math.max(...sticks.map((s) => s.length));
      sticks.forEach((s) => {
        const i = intensityOf.get(s.peak), want = i === null ? 1 : Math.max(0, i) / top;
        assert.ok(Math.abs(s.length / longest - want) < 1e-9, `${label}: peak ${s.peak} drawn ${s.length / longest} high, its intensity ${want}`);
      });
      assert.match(await t.page.$eval("#stick-caption", (e) => e.textContent),
        given.length > 0 ? /^The peaks of the list \(heights: the intensities it gives\)/ : /^The peaks of the list \(unit height/, label + ": the caption");
      const drawnHigh = new Set(sticks.map((s) => s.length.toFixed(6))).size;
      timings.push(shown.totalMs);
      assert.ok(shown.totalMs < 200, label + ": assignment and refinement took " + shown.totalMs + " ms");
      results.push(`${label}: .TRV, report, table and account as cohencell-assign and cohencell ${expected.code} ` +
        `(${shown.rows.length} peaks, ${unassigned} unassigned, ${drawnHigh} heights drawn; assigned in ${shown.ms.toFixed(0)} ms, with the refinement ${shown.totalMs.toFixed(0)} ms)`);
    }
    results.push(`assignment plus refinement: ${Math.min(...timings).toFixed(0)} to ${Math.max(...timings).toFixed(0)} ms over ${timings.length} lists`);

    // A list the request cannot assign: the reason in cohencell-assign's words.
    {
      const c = cases.assignCases(options.examples)[0];
      await t.fillAssign(Object.assign({}, c.form, { cell: [] }));
      await t.page.$eval("#peaks-name", (e) => { e.value = "quartz-peaks.csv"; });
      const shown = await t.assign(() => t.page.click("#assign"));
      const expected = native.assignAndRefine(assignProgram, options.native, c.name, c.bytes, cases.assignArguments(c.form, null));
      assert.equal(shown.exit, 1);
      assert.equal(expected.status, 1);
      assert.deepEqual(shown.messages, expected.stderr.replace(/\n$/, "").split("\n"), "no trial cell: the message");
      results.push(`no trial cell: "${shown.messages[shown.messages.length - 1]}", as cohencell-assign says it`);
    }

    // A measured pattern dropped on the page: its peaks as cohencell-peaks
    // finds them, assigned and refined as the native programs do.
    {
      await t.reload();
      const name = "quartz-pattern.csv", bytes = fs.readFileSync(path.join(options.examples, name));
      const form = { wavelength: "1.540598", system: "4", cell: ["4.9380", "", "5.4322", "", "", ""], lattice: "" };
      await t.fillAssign(form);
      const shown = await t.assign(() => t.page.evaluate((data, fileName) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([Uint8Array.from(atob(data), (ch) => ch.charCodeAt(0))], fileName));
        document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
      }, bytes.toString("base64"), name));
      const listName = "quartz-pattern-peaks.csv";
      const peaks = native.findPeaks(peaksProgram, name, bytes, ["--wavelength", form.wavelength], listName);
      const list = await t.download("download-peaks");
      assert.equal(list.name, listName);
      assert.ok(list.bytes.equals(peaks.list), "the pattern's peak list against cohencell-peaks -o");
      assert.ok((await t.download("download-pattern")).bytes.equals(peaks.svg), "the pattern's picture against cohencell-peaks --svg");
      assert.ok(shown.patternPlotted, "the pattern is drawn");
      const expected = native.assignAndRefine(assignProgram, options.native, listName, peaks.list,
        cases.assignArguments(form, ["4.9380", "4.9380", "5.4322", "90", "90", "120"]));
      assert.deepEqual(shown.messages, (peaks.stderr + expected.stderr).replace(/\n$/, "").split("\n"), "the pattern: messages");
      assert.ok((await t.download("download-trv")).bytes.equals(expected.trv), "the pattern: the .TRV against cohencell-assign's");
      checkAgainstNative("the pattern, refined", shown.run,
        { status: expected.refineStatus, report: expected.report, stderr: expected.refineStderr }, await t.download("download-report"));
      const heights = await t.page.$$eval("#stick-plot g.peak line", (l) => new Set(l.map((x) => x.getAttribute("y2"))).size);
      assert.ok(heights > 5, "the stick plot draws the fitted heights");
      results.push(`${name} dropped: ${shown.rows.length} peaks found (${shown.patternMs.toFixed(0)} ms), listed, assigned and refined as ` +
        `cohencell-peaks, cohencell-assign and cohencell ${expected.code} (assignment and refinement ${shown.totalMs.toFixed(0)} ms)`);
    }

    // Nothing overflows its panel, on a phone and on a laptop, with the
    // outlier example, code 5's correlation warnings, and a long name.
    for (const width of [360, 1280]) {
      await t.page.setViewport({ width, height: 900 });
      await t.reload();
      const index = (name) => String(examples.findIndex((l) => l.startsWith(name + " ")));
      const states = [
        ["SPOILED.TRV", () => t.run(() => t.page.select("#example", index("SPOILED.TRV")))],
        ["code 5", () => t.setCode(5, []).then(() => t.run(() => t.page.click("#run")))],
        ["a long name", () => t.open(cases.longName, fs.readFileSync(path.join(options.examples, "TORVA.TRV")))],
        ["a failure", () => t.open("EMPTY.TRV", Buffer.alloc(0))],
        ["an assignment", async () => {
          const c = cases.assignCases(options.examples)[0];
          await t.fillAssign(c.form);
          await t.page.$eval("#peaks", (area, text) => { area.value = text; area.dispatchEvent(new Event("input")); }, c.text);
          await t.assign(() => t.page.click("#assign"));
        }],
      ];
      for (const [label, action] of states) {
        await action();
        await t.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
        assert.deepEqual(await overflowing(t.page), [], label + " at " + width + " px: overflowing elements");
      }
      results.push(`nothing overflows its panel at ${width} px (outlier example, code 5, a long name, a failure, an assignment)`);
    }
    await t.page.setViewport({ width: 1280, height: 900 });

    assert.deepEqual(t.offsite, [], "requests that left the page");
    assert.deepEqual(t.errors, [], "errors in the page");

    if (options.screenshots) {
      fs.mkdirSync(options.screenshots, { recursive: true });
      await t.reload();
      await t.run(() => t.page.select("#example", "1"));
      await t.page.evaluate(() => window.scrollTo(0, 0));
      await t.page.screenshot({ path: path.join(options.screenshots, "laptop.png"), fullPage: false });
      // The road from a peak list: the first published list (a foreign peak
      // among them) assigned and refined, its stick plot and table in view.
      const road = cases.assignCases(options.examples)[0];
      await t.fillAssign(road.form);
      await t.page.$eval("#peaks", (area, text) => { area.value = text; area.dispatchEvent(new Event("input")); }, road.text);
      await t.assign(() => t.page.click("#assign"));
      await t.page.$eval("#stick-plot", (plot) => plot.scrollIntoView({ block: "start" }));
      await t.page.evaluate(() => window.scrollBy(0, -60));
      await t.page.screenshot({ path: path.join(options.screenshots, "laptop-assign.png"), fullPage: false });
      // A phone: the page reloads for the mobile viewport; the input, then the results.
      await t.page.setViewport({ width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
      await t.page.waitForSelector('#status[data-ready="true"]');
      await t.page.waitForFunction(() => Number(document.getElementById("status").dataset.run) >= 1);
      await t.page.screenshot({ path: path.join(options.screenshots, "phone-input.png") });
      await t.page.$eval("#results-heading", (h) => h.scrollIntoView());
      await t.page.screenshot({ path: path.join(options.screenshots, "phone-results.png") });
      results.push("screenshots in " + options.screenshots);
    }
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  for (const line of results) console.log("ok  " + line);
}

main().catch((error) => {
  console.error("page test failed: " + (error && error.stack ? error.stack : error));
  process.exit(1);
});
