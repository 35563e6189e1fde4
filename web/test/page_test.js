// The page in a real browser: Debian's Chromium, headless, driven by
// puppeteer-core (which downloads no browser). Loads the built page from
// file://, runs every shipped example and some failing and code-1 inputs, and
// compares what the page shows and downloads with what the native program
// writes for the same input and answers. Takes the screenshots.
//
//   node page_test.js --site OUT/site --native build/cohencell --examples examples
//                     [--screenshots DIR] [--chromium /usr/bin/chromium]
"use strict";

const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { pathToFileURL } = require("node:url");
const puppeteer = require("puppeteer-core");
const cases = require("./cases.js");

const READY_LIMIT_MS = 1000;
const RUN_LIMIT_MS = 100;
const LARGE_FILE_LIMIT_MS = 3000;  // a large file opened: from the picker to the result shown

function parseArguments(argv) {
  const options = { chromium: "/usr/bin/chromium", screenshots: null };
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, "");
    if (!(key in { site: 1, native: 1, examples: 1, screenshots: 1, chromium: 1 }) || i + 1 >= argv.length) {
      throw new Error("usage: node page_test.js --site DIR --native PROGRAM --examples DIR [--screenshots DIR]");
    }
    options[key] = path.resolve(argv[i + 1]);
  }
  for (const key of ["site", "native", "examples"]) {
    if (!options[key]) throw new Error("--" + key + " is required");
  }
  return options;
}

// The native program on the same bytes, with the dialogue's answers.
function runNative(program, fileName, bytes, answers) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "cohencell-native-"));
  try {
    fs.writeFileSync(path.join(dir, fileName), bytes);
    let status = 0, stdout = "", stderr = "";
    try {
      stdout = execFileSync(program, [], { cwd: dir, input: answers, stdio: ["pipe", "pipe", "pipe"] }).toString("latin1");
    } catch (error) {
      status = error.status;
      stdout = error.stdout.toString("latin1");
      stderr = error.stderr.toString("latin1");
    }
    const reportName = fileName.replace(/\.TRV$/, ".OUT");
    const reportPath = path.join(dir, reportName);
    const report = fs.existsSync(reportPath) ? fs.readFileSync(reportPath) : Buffer.alloc(0);
    return { status, stdout, stderr, report };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The native command line on the same bytes: its JSON and CIF results.
function runNativeResults(program, fileName, bytes, code) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "cohencell-native-"));
  try {
    fs.writeFileSync(path.join(dir, fileName), bytes);
    execFileSync(program, [fileName, "--code", String(code), "--report", "r.OUT", "--json", "r.json", "--cif", "r.cif"],
      { cwd: dir, stdio: ["ignore", "pipe", "pipe"] });
    return { json: fs.readFileSync(path.join(dir, "r.json")), cif: fs.readFileSync(path.join(dir, "r.cif")) };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The native command line on a file of that name, with no --report: the name
// of the report it writes beside the input, and its bytes.
function runNativeDefaultReport(program, fileName, bytes) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "cohencell-native-"));
  try {
    fs.writeFileSync(path.join(dir, fileName), bytes);
    execFileSync(program, [fileName], { cwd: dir, stdio: ["ignore", "pipe", "pipe"] });
    const written = fs.readdirSync(dir).filter((n) => n !== fileName);
    assert.equal(written.length, 1, fileName + ": the command line wrote " + written.join(", "));
    return { name: written[0], report: fs.readFileSync(path.join(dir, written[0])) };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

function answersFor(stem, code, constants) {
  let answers = stem + "\n" + stem + "\n" + code + "\n";
  if (code === 1) answers += constants.join(",") + "\n";
  return answers;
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

  // Waits for the run that `action` starts to finish; returns what the page shows.
  async run(action) {
    const before = await this.runs();
    const started = Date.now();
    await action();
    await this.page.waitForFunction((n) => Number(document.getElementById("status").dataset.run) > n, { timeout: 5000 }, before);
    const wall = Date.now() - started;
    return this.page.evaluate((wallMs) => {
      const status = document.getElementById("status");
      return {
        exit: Number(status.dataset.exit),
        ms: Number(status.dataset.ms),
        wallMs,
        report: document.getElementById("report").textContent,
        messages: Array.from(document.querySelectorAll("#messages p")).map((p) => p.textContent),
        markers: document.querySelectorAll("#plot svg circle").length,
        plotted: document.querySelector("#plot svg") !== null,
        diagnosisRows: document.querySelectorAll("#diagnosis tbody tr").length,
        flagged: Array.from(document.querySelectorAll("#diagnosis tbody tr.flagged")).map((r) => Number(r.cells[0].textContent)),
        downloadName: document.getElementById("download-report").getAttribute("download"),
      };
    }, wall);
  }

  async setText(text) {
    await this.page.$eval("#trv", (area, value) => {
      area.value = value;
      area.dispatchEvent(new Event("input", { bubbles: true }));
    }, text);
  }

  async setCode(code, constants) {
    await this.page.select("#code", String(code));
    if (code === 1) {
      for (const [id, value] of [["zero", constants[0]], ["ssd", constants[1]], ["mu", constants[2]]]) {
        await this.page.$eval("#" + id, (field, v) => { field.value = v; }, value);
      }
    }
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

function checkAgainstNative(label, shown, native, downloaded, runLimitMs = RUN_LIMIT_MS) {
  assert.equal(shown.exit, native.status, label + ": exit status");
  assert.equal(shown.report, native.report.toString("latin1"), label + ": report text");
  const nativeMessages = native.stderr === "" ? [] : native.stderr.replace(/\n$/, "").split("\n");
  assert.deepEqual(shown.messages, nativeMessages, label + ": messages against the native standard error");
  if (downloaded) {
    assert.ok(downloaded.bytes.equals(native.report), label + ": downloaded bytes differ from the native report");
  }
  assert.ok(shown.ms < runLimitMs, label + ": a run took " + shown.ms + " ms");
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
    assert.deepEqual(codes.map((c) => c[0]), ["1", "2", "3", "4", "5"], "the correction codes");
    assert.ok(codes.every(([v, text]) => text.startsWith(v + ": ") && text.length > 10), "codes with meanings: " + codes);

    // Every shipped example, from the menu, against its .OUT and the native program.
    const examples = await t.page.$$eval("#example option", (o) => o.filter((x) => x.value !== "").map((x) => x.textContent));
    const shipped = cases.shippedExamples(options.examples);
    assert.ok(shipped.length >= 4, "shipped examples found: " + shipped.length);
    for (const example of shipped) {
      const index = examples.findIndex((label) => label.startsWith(example.name + " "));
      assert.ok(index >= 0, example.name + " is in the examples menu");
      await t.freshIfNeeded();
      const shown = await t.run(() => t.page.select("#example", String(index)));
      const native = runNative(options.native, example.name, example.bytes, answersFor(example.stem, example.code, []));
      const downloaded = await t.download("download-report");
      assert.equal(downloaded.name, example.stem + ".OUT", example.name + ": download name");
      checkAgainstNative(example.name, shown, native, downloaded);
      assert.ok(downloaded.bytes.equals(example.shippedReport), example.name + ": downloaded bytes against the shipped .OUT");
      const written = runNativeResults(options.native, example.name, example.bytes, example.code);
      const json = await t.download("download-json"), cif = await t.download("download-cif");
      assert.equal(json.name, example.stem + ".json");
      assert.equal(cif.name, example.stem + ".cif");
      assert.ok(json.bytes.equals(written.json), example.name + ": JSON against cohencell --json");
      assert.ok(cif.bytes.equals(written.cif), example.name + ": CIF against cohencell --cif");
      assert.equal(shown.exit, 0);
      assert.ok(shown.plotted, example.name + ": the plot is drawn");
      assert.ok(shown.markers >= example.lines, example.name + ": a plot marker for each line, found " + shown.markers);
      assert.equal(shown.diagnosisRows, example.lines, example.name + ": one diagnosis row per line");
      results.push(`${example.name}: report, JSON and CIF downloads match native (${shown.ms.toFixed(1)} ms in page, ${shown.wallMs} ms click to result)`);
    }

    // Inputs typed into the text area: failures and the code-1 constants.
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
        const native = runNative(options.native, "TORVA.TRV", Buffer.from(c.text, "latin1"), answersFor("TORVA", 1, c.constants));
        const found = (text) => text.slice(text.lastIndexOf(", found "));
        assert.equal(found(shown.messages[0]), found(native.stderr.trimEnd()), c.name + ": the console's reason");
        results.push(`${c.name}: exit ${shown.exit}, "${shown.messages[0]}"`);
        continue;
      }
      // The page keeps the name of the file loaded last for text typed over it.
      const name = await t.page.$eval("#input-name", (e) => e.textContent);
      const stem = name.replace(/\.TRV$/, "");
      const answers = c.answers ? c.answers.replace(/^\n\n/, stem + "\n" + stem + "\n") : answersFor(stem, c.code, c.constants || []);
      const native = runNative(options.native, name, Buffer.from(c.text, "latin1"), answers);
      checkAgainstNative(c.name, shown, native, native.report.length > 0 ? await t.download("download-report") : null);
      if (c.expectMessage) {
        assert.ok(shown.messages.some((m) => m.includes(c.expectMessage)), c.name + ": message " + JSON.stringify(shown.messages));
      }
      if (c.flagged) assert.deepEqual(shown.flagged, c.flagged, c.name + ": flagged lines");
      results.push(`${c.name}: exit ${shown.exit}, ${shown.messages.length} message line(s), matches native`);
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
            name: document.getElementById("input-name").textContent,
          }));
          assert.equal(now.value, back.value, label + ": the text restored");
          assert.equal(now.code, back.code, label + ": the code restored");
          const bytes = back.bytes || Buffer.from(back.value, "latin1");
          const native = runNative(options.native, now.name, bytes, answersFor(now.name.replace(/\.TRV$/, ""), Number(now.code), []));
          checkAgainstNative(label, shown, native, null);
        }
        if (step.as) {
          had[step.as] = await t.page.evaluate(() => ({
            value: document.getElementById("trv").value, code: document.getElementById("code").value,
          }));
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
    // (CR LF line ends, a Latin-1 byte in the title) reach the engine.
    for (const [how, name] of [["picker", "ANGSTROM.TRV"], ["drop", "DROPPED.TRV"]]) {
      await t.freshIfNeeded();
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
      const native = runNative(options.native, name, bytes, answersFor(stem, 2, []));
      const downloaded = await t.download("download-report");
      assert.equal(downloaded.name, stem + ".OUT", how + ": download name");
      checkAgainstNative("a file from the " + how, shown, native, downloaded);
      results.push(`a file from the ${how} (CR LF, Latin-1 title): report and download match native`);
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
      const code = Number(form[1]);
      const native = runNative(options.native, "TORVA.TRV", Buffer.from(form[0], "latin1"),
        answersFor("TORVA", code, form.slice(2)));
      checkAgainstNative(c.name, shown, native, await t.download("download-report"));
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
      const stem = big.name.replace(/\.TRV$/, "");
      const native = runNative(options.native, big.name, big.bytes, answersFor(stem, 2, []));
      checkAgainstNative(big.name + ", whole", shown, native,
        native.report.length > 0 ? await t.download("download-report") : null, LARGE_FILE_LIMIT_MS);

      await t.page.click("#edit-shown");
      assert.equal(await t.page.$eval("#trv", (area) => area.readOnly), false, big.name + ": editable after the switch");
      assert.match(await t.page.$eval("#view-note", (p) => p.textContent), /text shown/, big.name + ": the note after the switch");
      const edited = await t.run(() => t.page.click("#run"));
      checkAgainstNative(big.name + ", the text shown", edited,
        runNative(options.native, big.name, Buffer.from(view.value, "latin1"), answersFor(stem, 2, [])), null);
      results.push(`${big.name} (${(big.bytes.length / 1048576).toFixed(0)} MB): result after ${wallMs} ms, ` +
        `${view.value.length} characters shown, the whole file refined as native, then the text shown`);
    }

    // The report's name for a file opened under various names: the one the
    // command line gives a report written beside its input.
    for (const name of cases.fileNames) {
      await t.freshIfNeeded();
      const bytes = fs.readFileSync(path.join(options.examples, "TORVA.TRV"));
      const file = path.join(t.downloadDir, "..", name);
      fs.writeFileSync(file, bytes);
      await t.run(async () => (await t.page.$("#file")).uploadFile(file));
      fs.rmSync(file);
      const native = runNativeDefaultReport(options.native, name, bytes);
      const downloaded = await t.download("download-report");
      assert.equal(downloaded.name, native.name, name + ": the report's name");
      assert.ok(downloaded.bytes.equals(native.report), name + ": downloaded bytes against the command line's report");
      results.push(`a file opened as ${name}: downloads as ${downloaded.name}, as the command line names it`);
    }

    assert.deepEqual(t.offsite, [], "requests that left the page");
    assert.deepEqual(t.errors, [], "errors in the page");

    if (options.screenshots) {
      fs.mkdirSync(options.screenshots, { recursive: true });
      await t.run(() => t.page.select("#example", "1"));
      await t.page.screenshot({ path: path.join(options.screenshots, "laptop.png"), fullPage: false });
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
