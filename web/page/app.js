// The page: collects the input, calls the engine (cohencell compiled to
// WebAssembly, exported as createCohencellEngine) and shows what it returns.
// Nothing here fetches anything: the examples and the engine are in the page.
"use strict";

(function () {
  const $ = (id) => document.getElementById(id);
  const trv = $("trv"), code = $("code"), runButton = $("run"), status = $("status");
  const zero = $("zero"), ssd = $("ssd"), mu = $("mu");

  // ------------------------------------------------------------ bytes and text
  // The engine reads bytes, as the console program reads its file. A file
  // that is not changed in the text area is passed as the very bytes read
  // (a text area folds CR LF to LF), and so is a file too large to show
  // whole, of which the area shows the beginning, read-only; edited text is
  // encoded the way the file was decoded: UTF-8 when the bytes were valid
  // UTF-8, else one byte a character (Latin-1).
  // `opened` marks a file the user opened (rather than a shipped example);
  // `cut` a file of which the text area shows only the beginning, and
  // `partial` that the bytes are still the whole file's (the area read-only).
  const input = { name: "TORVA.TRV", bytes: null, text: "", latin1: false, opened: false, cut: false, partial: false };

  function decode(bytes) {
    try {
      return { text: new TextDecoder("utf-8", { fatal: true, ignoreBOM: true }).decode(bytes), latin1: false };
    } catch (e) {
      let text = "";
      for (let i = 0; i < bytes.length; i += 8192) {
        text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
      }
      return { text: text, latin1: true };
    }
  }

  function encode(text, latin1) {
    if (!latin1) return new TextEncoder().encode(text);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      bytes[i] = c < 256 ? c : 0x3f;
    }
    return bytes;
  }

  // A JSON string from the engine holds the bytes 0x80-0xFF as U+0080-U+00FF.
  function fromByteString(text) {
    if (!/[\u0080-\u00ff]/.test(text)) return text;
    return decode(Uint8Array.from(text, (c) => c.charCodeAt(0))).text;
  }

  function currentBytes() {
    if (input.bytes !== null && (input.partial || trv.value === input.text)) return input.bytes;
    return encode(trv.value, input.latin1);
  }

  // A text area lays out all its text before it shows any, some 15 µs a line
  // in Chromium: a minute and more for a file of millions of lines opened by
  // mistake, while the engine reads it in a few tens of milliseconds. A file
  // the engine can refine has at most 100 reflections besides its four
  // header lines, so the first 2000 lines (and at most 128 KiB, for files of
  // long lines or none) show any such file whole, in some 50 ms, and enough
  // of any other to see what it is. The engine is given the whole file.
  const VIEW_LINES = 2000, VIEW_BYTES = 128 * 1024;

  // The length of the beginning shown: whole lines, or for a first line
  // longer than the view, as much of it as fits without splitting a UTF-8
  // character.
  function shownLength(bytes) {
    let end = 0;
    for (let lines = 0; end < bytes.length && lines < VIEW_LINES; lines++) {
      const lf = bytes.indexOf(0x0a, end);
      const next = lf < 0 ? bytes.length : lf + 1;
      if (next > VIEW_BYTES) break;
      end = next;
    }
    if (end === 0 && bytes.length > 0) {
      end = VIEW_BYTES;
      while (end > 0 && (bytes[end] & 0xc0) === 0x80) end--;
    }
    return end;
  }

  function sizeText(bytes) {
    return bytes >= 1048576 ? (bytes / 1048576).toFixed(1) + " MB" : Math.ceil(bytes / 1024) + " KB";
  }

  function showView() {
    const note = $("view-note");
    trv.readOnly = input.partial;
    note.hidden = !input.cut;
    if (!input.cut) return;
    const lines = input.text.split("\n").length - (input.text.endsWith("\n") ? 1 : 0);
    const shown = "the first " + lines + (lines === 1 ? " line" : " lines");
    $("view-text").textContent = input.partial
      ? input.name + " is " + sizeText(input.size) + ", too long to show whole: the text above is " + shown +
        " only, read-only. Run refines the whole file, byte for byte as read."
      : "You are editing " + shown + " of " + input.name + ": Run refines the text shown, not the whole file.";
    $("edit-shown").hidden = !input.partial;
  }

  $("edit-shown").addEventListener("click", () => {
    input.partial = false;
    input.bytes = null;  // from now on the text shown is the input
    showView();
    trv.focus();
    showFreshness();
  });

  // The name the command line gives a report written beside its input:
  // NAME.out for NAME.trv in lower case, NAME.OUT for NAME.TRV in any other
  // case, and .OUT appended to a name without that ending. A bare ".trv"
  // keeps the default stem rather than download as a hidden file.
  function reportStem() {
    const stem = /\.trv$/i.test(input.name) ? input.name.slice(0, -4) : input.name;
    return stem === "" ? "TORVA" : stem;
  }

  function reportName() {
    return reportStem() + (/\.trv$/.test(input.name) ? ".out" : ".OUT");
  }

  function setInput(name, bytes, opened) {
    keepUsersText();
    const shown = shownLength(bytes);
    const decoded = decode(shown === bytes.length ? bytes : bytes.subarray(0, shown));
    input.name = name;
    input.bytes = bytes;
    input.size = bytes.length;
    input.latin1 = decoded.latin1;
    input.opened = opened;
    input.cut = input.partial = shown < bytes.length;
    trv.value = decoded.text;
    input.text = trv.value;  // as the text area holds it
    $("input-name").textContent = name;
    showView();
  }

  // ------------------------------------------------------------ the user's text
  // An example or a file loaded over text of the user's (a file they opened,
  // or text typed, pasted or edited) would lose it for good: a value set by
  // script is beyond the text area's undo, and the example menu loads on
  // every change, so ↓ in it replaces the text at once. Such text is kept,
  // and "Restore your text" brings it back, the newest first; restoring over
  // text of the user's keeps that in turn, so nothing is lost either way.
  const kept = [];
  const keptBox = $("kept"), restoreButton = $("restore");

  function holdsUsersText() {
    return input.opened || (trv.value !== input.text && trv.value !== "");
  }

  function snapshot() {
    return { input: Object.assign({}, input), value: trv.value, code: code.value };
  }

  function describe(state) {
    const title = state.value.split("\n", 1)[0].trim();
    const shown = title.length > 40 ? title.slice(0, 39) + "…" : title;
    const source = state.input.opened
      ? state.input.name + (state.value === state.input.text ? "" : ", edited")
      : "typed over " + state.input.name;
    return "“" + shown + "” (" + source + ")";
  }

  function showKept() {
    keptBox.hidden = kept.length === 0;
    if (kept.length > 0) $("kept-note").textContent = "Kept: " + describe(kept[kept.length - 1]) +
      (kept.length > 1 ? " and " + (kept.length - 1) + " more" : "") + ".";
  }

  function keepUsersText() {
    if (!holdsUsersText()) return;
    kept.push(snapshot());
    showKept();
  }

  restoreButton.addEventListener("click", () => {
    if (kept.length === 0) return;
    const back = kept.pop();
    if (holdsUsersText()) kept.unshift(snapshot());
    Object.assign(input, back.input);
    trv.value = back.value;
    code.value = back.code;
    exampleMenu.value = "";  // the user's text, not an example
    $("input-name").textContent = input.name;
    showView();
    showConstants();
    showKept();
    if (kept.length === 0) trv.focus();  // the control is gone: on to the text it brought back
    run();
  });

  // ------------------------------------------------------------ examples
  const examples = window.COHENCELL_EXAMPLES || [];
  const exampleMenu = $("example");
  examples.forEach((example, index) => {
    const option = document.createElement("option");
    option.value = String(index);
    option.textContent = example.name + " — " + example.label;
    exampleMenu.appendChild(option);
  });

  function base64Bytes(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  function loadExample(index) {
    const example = examples[index];
    if (!example) return;
    exampleMenu.value = String(index);
    setInput(example.name, base64Bytes(example.bytes), false);
    code.value = String(example.code);
    showConstants();
  }

  exampleMenu.addEventListener("change", () => {
    if (exampleMenu.value === "") return;
    loadExample(Number(exampleMenu.value));
    run();
  });

  // ------------------------------------------------------------ files
  function readFile(file) {
    if (!file) return;
    file.arrayBuffer().then((buffer) => {
      setInput(file.name, new Uint8Array(buffer), true);
      exampleMenu.value = "";
      run();
    });
  }

  $("file").addEventListener("change", (event) => {
    readFile(event.target.files[0]);
    event.target.value = "";
  });

  const drop = $("drop");
  ["dragenter", "dragover"].forEach((type) =>
    drop.addEventListener(type, (event) => {
      event.preventDefault();
      drop.classList.add("dragging");
    }));
  ["dragleave", "drop"].forEach((type) =>
    drop.addEventListener(type, () => drop.classList.remove("dragging")));
  drop.addEventListener("drop", (event) => {
    event.preventDefault();
    if (event.dataTransfer && event.dataTransfer.files.length > 0) readFile(event.dataTransfer.files[0]);
  });

  // ------------------------------------------------------------ correction code
  // The five codes; their meanings come from the engine's own table once it runs.
  for (let value = 1; value <= 5; value++) {
    const option = document.createElement("option");
    option.value = String(value);
    option.textContent = String(value);
    code.appendChild(option);
  }

  function nameCodes() {
    const meanings = JSON.parse(engine.UTF8ToString(engine._cohencell_page_codes()));
    Array.from(code.options).forEach((option, i) => { option.textContent = option.value + ": " + meanings[i]; });
  }
  code.value = "2";

  function showConstants() {
    $("constants").hidden = code.value !== "1";
  }
  code.addEventListener("change", showConstants);
  showConstants();

  // ------------------------------------------------------------ results
  let engine = null;
  const downloads = {};

  // Offers a download made by the last run, or holds it back.
  function offerDownload(id, on) {
    const link = $(id);
    if (on && downloads[id]) {
      link.href = downloads[id];
      link.setAttribute("aria-disabled", "false");
    } else {
      link.removeAttribute("href");
      link.setAttribute("aria-disabled", "true");
    }
  }

  function setDownload(id, bytes, name, type) {
    const link = $(id);
    if (downloads[id]) URL.revokeObjectURL(downloads[id]);
    downloads[id] = null;
    if (bytes === null || bytes.length === 0) {
      link.removeAttribute("href");
      link.removeAttribute("download");
      link.setAttribute("aria-disabled", "true");
      return;
    }
    downloads[id] = URL.createObjectURL(new Blob([bytes], { type: type }));
    link.download = name;
    offerDownload(id, true);
  }

  // ------------------------------------------------------------ out of date
  // Loading an example or a file refines it at once; a change to the text,
  // the code or the code-1 constants waits for Run. Until then the results
  // shown are the last run's: the status says so, the results are dimmed,
  // and the downloads are held back. Undoing the change makes them current.
  let ran = null;        // the input and the correction of the last run
  let ranStatus = null;  // what the status said after it

  function formNow() {
    return {
      name: input.name, bytes: input.bytes, partial: input.partial, value: trv.value, code: code.value,
      constants: code.value === "1" ? [zero.value, ssd.value, mu.value].join("\n") : "",
    };
  }

  function showFreshness() {
    if (ran === null) return;
    const now = formNow();
    const stale = Object.keys(now).some((key) => now[key] !== ran[key]);
    if (String(stale) === status.dataset.stale) return;
    status.dataset.stale = String(stale);
    status.textContent = stale
      ? "Out of date: the input or the correction changed after the last run. Press Run (or Ctrl+Enter)."
      : ranStatus.text;
    status.className = stale ? "stale" : ranStatus.className;
    $("results").classList.toggle("stale", stale);
    $("stale-note").hidden = !stale;
    Object.keys(downloads).forEach((id) => offerDownload(id, !stale));
  }

  [trv, zero, ssd, mu].forEach((field) => field.addEventListener("input", showFreshness));
  code.addEventListener("change", showFreshness);

  function showMessages(result) {
    const box = $("messages");
    box.textContent = "";
    result.messages.forEach((message) => {
      const p = document.createElement("p");
      p.className = message.level;
      p.textContent = fromByteString(message.text);
      box.appendChild(p);
    });
  }

  function showPlot(svgText) {
    const holder = $("plot");
    holder.textContent = "";
    if (!svgText) return;
    const parsed = new DOMParser().parseFromString(fromByteString(svgText), "image/svg+xml");
    const svg = parsed.documentElement;
    if (svg.nodeName !== "svg") return;
    svg.setAttribute("role", "img");
    svg.setAttribute("aria-label", "Residual plot: Delta 2-theta against 2-theta");
    holder.appendChild(document.importNode(svg, true));
  }

  function cell(row, text, className) {
    const td = document.createElement(row.parentNode && row.parentNode.nodeName === "THEAD" ? "th" : "td");
    td.textContent = text;
    if (className) td.className = className;
    row.appendChild(td);
    return td;
  }

  function fixed(value, decimals) {
    if (value === null || value === undefined) return "";
    const text = value.toFixed(decimals);
    return /^-?0\.0*$/.test(text) ? text.replace("-", "") : text;
  }

  function showDiagnosis(d) {
    const holder = $("diagnosis");
    holder.textContent = "";
    if (!d || d.unavailable) {
      holder.textContent = d ? "No diagnosis: " + fromByteString(d.unavailable) : "No diagnosis: the refinement did not finish.";
      holder.className = "none";
      return;
    }
    holder.className = "";
    const scroll = document.createElement("div");
    scroll.className = "scroll";
    const table = document.createElement("table");
    const caption = document.createElement("caption");
    caption.textContent = "Δ2θ = 2θcal − 2θcor (°); t: studentized deleted residual; n × p: the two-sided " +
      "probability of so large a |t| (Student's t, " + d.testFreedom + " degrees of freedom) times n = " +
      d.linesInFit + " (Bonferroni); change: refined value without the line − with all lines. OUTLIER when " +
      "n × p ≤ " + fixed(d.outlierLevel, 2) + "; leverage above " + fixed(d.leverageLimit, 3) +
      " (3p/n, p = " + d.parameters + ") marks a line the fit leans on: information, not a fault.";
    table.appendChild(caption);
    const head = document.createElement("thead");
    const headRow = document.createElement("tr");
    head.appendChild(headRow);
    ["n", "h", "k", "l", "2θ obs", "Δ2θ", "leverage", "t", "n × p"].forEach((t) => cell(headRow, t));
    d.quantities.forEach((q) => cell(headRow, "change " + q.name));
    cell(headRow, "flags", "flags");
    table.appendChild(head);
    const body = document.createElement("tbody");
    d.lines.forEach((line) => {
      const row = document.createElement("tr");
      body.appendChild(row);
      if (line.outlier) row.className = "flagged";
      else if (!line.inFit) row.className = "out-of-fit";
      cell(row, String(line.n));
      cell(row, String(line.h));
      cell(row, String(line.k));
      cell(row, String(line.l));
      cell(row, fixed(line.twoThetaObs, 3));
      cell(row, fixed(line.delta, 4));
      cell(row, line.inFit ? fixed(line.leverage, 3) : "not in fit");
      cell(row, line.t === null ? "" : fixed(line.t, 2));
      cell(row, line.nTimesP === null ? "" : line.nTimesP);
      d.quantities.forEach((q, k) => {
        cell(row, line.change === null ? "" : fixed(line.change[k], q.isAngle ? 4 : 6));
      });
      const flags = cell(row, "", "flags");
      [[line.outlier, "OUTLIER", "flag"], [line.highLeverage, "leverage", "info"]].forEach(([on, text, kind]) => {
        if (!on) return;
        const span = document.createElement("span");
        span.textContent = text;
        span.className = kind;
        flags.appendChild(span);
      });
    });
    table.appendChild(body);
    scroll.appendChild(table);
    holder.appendChild(scroll);
    if (d.text) {
      const details = document.createElement("details");
      const summary = document.createElement("summary");
      summary.textContent = "The whole diagnosis, as cohencell-diagnose prints it";
      const pre = document.createElement("pre");
      pre.textContent = fromByteString(d.text);
      details.appendChild(summary);
      details.appendChild(pre);
      holder.appendChild(details);
    }
  }

  const SYMBOL = { a: "a", b: "b", c: "c", alpha: "α", beta: "β", gamma: "γ", V: "V" };
  const UNIT = { a: "Å", b: "Å", c: "Å", alpha: "°", beta: "°", gamma: "°", V: "Å³" };

  function showSummary(s) {
    const holder = $("summary");
    holder.textContent = "";
    if (!s) {
      holder.innerHTML = '<p class="fit">No refined cell: the run did not finish.</p>';
      return;
    }
    if (s.cell.length > 0) {
      const table = document.createElement("table");
      s.cell.forEach((entry) => {
        const row = table.insertRow();
        const th = document.createElement("th");
        th.scope = "row";
        th.textContent = SYMBOL[entry.name];
        row.appendChild(th);
        row.insertCell().textContent = entry.value + " " + UNIT[entry.name];
        const esd = row.insertCell();
        esd.className = "esd";
        esd.textContent = "± " + entry.esd;
      });
      holder.appendChild(table);
    }
    const fit = document.createElement("p");
    fit.className = "fit";
    fit.textContent = (s.system ? s.system + " (" + s.systemCode + ")" : "Reference cell (8)") + "; " +
      s.correction + ". " + s.lines + " lines, " + s.degreesOfFreedom + " degrees of freedom" +
      (s.sdDelta === null ? "." : "; S.D. Δ2θ " + s.sdDelta + "°.");
    holder.appendChild(fit);
  }

  // ------------------------------------------------------------ run
  function cString(text) {
    const bytes = new TextEncoder().encode(text);
    const pointer = engine._malloc(bytes.length + 1);
    engine.HEAPU8.set(bytes, pointer);
    engine.HEAPU8[pointer + bytes.length] = 0;
    return pointer;
  }

  function output(which) {
    const pointer = engine._cohencell_page_output(which);
    const size = engine._cohencell_page_output_size(which);
    return engine.HEAPU8.slice(pointer, pointer + size);
  }

  function callEngine(bytes) {
    const data = engine._malloc(bytes.length + 1);
    engine.HEAPU8.set(bytes, data);
    const strings = [input.name, zero.value, ssd.value, mu.value].map(cString);
    try {
      const pointer = engine._cohencell_page_run(data, bytes.length, strings[0], Number(code.value),
        strings[1], strings[2], strings[3]);
      const result = JSON.parse(engine.UTF8ToString(pointer));
      result.report = output(0);
      result.json = result.outputs.json ? output(1) : null;
      result.cif = result.outputs.cif ? output(2) : null;
      return result;
    } finally {
      engine._free(data);
      strings.forEach((p) => engine._free(p));
    }
  }

  function run() {
    if (engine === null) return;
    const started = performance.now();
    const result = callEngine(currentBytes());
    $("report").textContent = decode(result.report).text;
    showMessages(result);
    showPlot(result.diagnosis && result.diagnosis.svg);
    showDiagnosis(result.diagnosis);
    showSummary(result.summary);
    const stem = reportStem();
    setDownload("download-report", result.report, reportName(), "text/plain");
    $("download-report").textContent = "Download " + reportName();
    setDownload("download-json", result.json, stem + ".json", "application/json");
    setDownload("download-cif", result.cif, stem + ".cif", "chemical/x-cif");
    $("download-json").textContent = stem + ".json";
    $("download-cif").textContent = stem + ".cif";
    const elapsed = performance.now() - started;

    const runs = Number(status.dataset.run) + 1;
    status.dataset.exit = String(result.status);
    status.dataset.ms = elapsed.toFixed(1);
    status.dataset.run = String(runs);
    status.className = result.status === 0 ? "" : "failed";
    status.textContent = result.status === 0
      ? "Refined in " + elapsed.toFixed(0) + " ms."
      : "Stopped: exit status " + result.status + " (see the message above the plot).";
    ran = formNow();
    ranStatus = { text: status.textContent, className: status.className };
    status.dataset.stale = "false";
    $("results").classList.remove("stale");
    $("stale-note").hidden = true;
  }

  runButton.addEventListener("click", run);
  document.addEventListener("keydown", (event) => {
    if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) run();
  });

  // ------------------------------------------------------------ start
  if (examples.length > 0) loadExample(0);
  createCohencellEngine().then((module) => {
    engine = module;
    nameCodes();
    runButton.disabled = false;
    status.textContent = "Ready.";
    status.dataset.readyMs = performance.now().toFixed(1);
    status.dataset.ready = "true";
    if (examples.length > 0) run();
  }, (error) => {
    status.textContent = "The engine could not start: " + error;
    status.className = "failed";
  });
})();
