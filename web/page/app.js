// The page: collects the input, calls the engine (cohencell compiled to
// WebAssembly, exported as createCohencellEngine) and shows what it returns.
// Nothing here fetches anything: the examples and the engine are in the page.
// Every number shown comes from the engine as text (the report's digits, the
// CIF's esds, the diagnosis's own figures); the script only lays it out.
"use strict";

(function () {
  const $ = (id) => document.getElementById(id);
  const trv = $("trv"), code = $("code"), runButton = $("run"), status = $("status");
  const zero = $("zero"), ssd = $("ssd"), mu = $("mu"), nameField = $("input-name");
  const latticeMenu = $("stick-lattice");
  const SVG_NS = "http://www.w3.org/2000/svg";

  // ------------------------------------------------------------ bytes and text
  // The engine reads bytes, as the command line reads its file. A file that
  // is not changed in the text area is passed as the very bytes read (a text
  // area folds CR LF to LF), and so is a file too large to show whole, of
  // which the area shows the beginning, read-only; edited text is encoded
  // the way the file was decoded: UTF-8 when the bytes were valid UTF-8,
  // else one byte a character (Latin-1).
  // `opened` marks a file the user opened; `example` the index of a shipped
  // example loaded (null otherwise); `cut` a file of which the text area
  // shows only the beginning, and `partial` that the bytes are still the
  // whole file's (the area read-only).
  const input = { bytes: null, text: "", latin1: false, opened: false, example: null, exampleName: "", cut: false, partial: false };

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

  // A text of the page's JSON that comes from the user's bytes holds the
  // bytes 0x80-0xFF as U+0080-U+00FF.
  function fromByteString(text) {
    if (typeof text !== "string" || !/[\u0080-\u00ff]/.test(text)) return text;
    return decode(Uint8Array.from(text, (c) => c.charCodeAt(0))).text;
  }

  function currentBytes() {
    if (input.bytes !== null && (input.partial || trv.value === input.text)) return input.bytes;
    return encode(trv.value, input.latin1);
  }

  // The name the input goes by: the name field, or its placeholder when empty.
  function inputName() {
    return nameField.value.trim() || nameField.placeholder;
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
      ? inputName() + " is " + sizeText(input.size) + ", too long to show whole: the text above is " + shown +
        " only, read-only. Run refines the whole file, byte for byte as read."
      : "You are editing " + shown + " of " + inputName() + ": Run refines the text shown, not the whole file.";
    $("edit-shown").hidden = !input.partial;
  }

  $("edit-shown").addEventListener("click", () => {
    input.partial = false;
    input.bytes = null;  // from now on the text shown is the input
    showView();
    trv.focus();
    showFreshness();
  });

  function setInput(name, bytes, opened, example) {
    keepUsersText();
    const shown = shownLength(bytes);
    const decoded = decode(shown === bytes.length ? bytes : bytes.subarray(0, shown));
    input.bytes = bytes;
    input.size = bytes.length;
    input.latin1 = decoded.latin1;
    input.opened = opened;
    input.example = example;
    input.exampleName = example === null ? "" : name;
    input.cut = input.partial = shown < bytes.length;
    trv.value = decoded.text;
    input.text = trv.value;  // as the text area holds it
    nameField.value = name;
    showView();
  }

  // Text typed over a shipped example is no longer that example: the menu
  // says so, and the example's name gives way to the placeholder unless the
  // user named the text. Undoing the edits makes it the example again.
  function followEdits() {
    if (input.example === null) return;
    const same = trv.value === input.text;
    exampleMenu.value = same ? String(input.example) : "";
    if (!same && nameField.value === input.exampleName) nameField.value = "";
    if (same && nameField.value === "") nameField.value = input.exampleName;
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
    return { input: Object.assign({}, input), value: trv.value, code: code.value, name: nameField.value };
  }

  function describe(state) {
    const title = state.value.split("\n", 1)[0].trim();
    const shown = title.length > 40 ? title.slice(0, 39) + "…" : title;
    const name = state.name.trim() || nameField.placeholder;
    const source = state.input.opened
      ? name + (state.value === state.input.text ? "" : ", edited")
      : state.input.exampleName ? "typed over " + state.input.exampleName : name;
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
    nameField.value = back.name;
    followEdits();
    if (input.example === null) exampleMenu.value = "";  // the user's text, not an example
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

  // An example comes with the correction code its report was made with.
  function loadExample(index) {
    const example = examples[index];
    if (!example) return;
    exampleMenu.value = String(index);
    setInput(example.name, base64Bytes(example.bytes), false, index);
    code.value = String(example.code);
    showConstants();
  }

  exampleMenu.addEventListener("change", () => {
    if (exampleMenu.value === "") return;
    loadExample(Number(exampleMenu.value));
    run();
  });

  // ------------------------------------------------------------ files
  // A file of the user's is refined with the code the user chose, or with
  // the code chosen from its lines (auto) when the code shown is an
  // example's.
  let codeChosen = false;

  function readFile(file) {
    if (!file) return;
    file.arrayBuffer().then((buffer) => {
      setInput(file.name, new Uint8Array(buffer), true, null);
      exampleMenu.value = "";
      if (!codeChosen) code.value = "auto";
      showConstants();
      run();
    });
  }

  $("file").addEventListener("change", (event) => {
    readFile(event.target.files[0]);
    event.target.value = "";
  });

  // A file dropped anywhere on the page goes where it belongs: an input
  // data file to the text above, a measured pattern to the peak search, any
  // other file to the peak list (the engine tells them apart by content).
  ["drop", "peaks-drop"].forEach((id) => {
    const zone = $(id);
    ["dragenter", "dragover"].forEach((type) => zone.addEventListener(type, () => zone.classList.add("dragging")));
    ["dragleave", "drop"].forEach((type) => zone.addEventListener(type, () => zone.classList.remove("dragging")));
  });
  document.addEventListener("dragover", (event) => event.preventDefault());
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    const file = event.dataTransfer && event.dataTransfer.files[0];
    if (!file || engine === null) return;
    file.arrayBuffer().then((buffer) => {
      const bytes = new Uint8Array(buffer);
      const kind = kindOf(bytes, file.name);
      if (kind === "trv") readFile(file);
      else if (kind === "pattern") openPattern(file.name, bytes);
      else openPeaks(file.name, bytes);
    });
  });

  // ------------------------------------------------------------ correction code
  // auto and the five codes; their meanings come from the engine's own table
  // once it runs.
  [["auto", "auto: refine 2, 3, 4 and 5 and keep the one the lines call for"]].concat(
    [1, 2, 3, 4, 5].map((c) => [String(c), String(c)])).forEach(([value, text]) => {
    const option = document.createElement("option");
    option.value = value;
    option.textContent = text;
    code.appendChild(option);
  });

  function nameCodes() {
    const meanings = JSON.parse(engine.UTF8ToString(engine._cohencell_page_codes()));
    Array.from(code.options).slice(1).forEach((option, i) => { option.textContent = option.value + ": " + meanings[i]; });
  }
  code.value = "auto";

  function showConstants() {
    $("constants").hidden = code.value !== "1";
  }
  code.addEventListener("change", () => {
    codeChosen = true;
    showConstants();
  });
  showConstants();

  // ------------------------------------------------------------ downloads
  let engine = null;
  const downloads = {};  // id -> object URL of the last run's file
  const LINKS = ["download-report", "download-json", "download-cif", "download-sticks", "download-residuals"];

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
    offerDownload(id, status.dataset.stale !== "true");
  }

  // ------------------------------------------------------------ out of date
  // Loading an example or a file refines it at once; a change to the text,
  // its name, the code or the code-1 constants waits for Run. Until then the
  // results shown are the last run's: the status says so, the results are
  // dimmed, and the downloads are held back. Undoing the change makes them
  // current. The centring of the calculated lines is the picture's only: a
  // change of it refines again at once when the results are current.
  let ran = null;        // the input and the correction of the last run
  let ranStatus = null;  // what the status said after it

  function formNow() {
    return {
      name: inputName(), bytes: input.bytes, partial: input.partial, value: trv.value, code: code.value,
      constants: code.value === "1" ? [zero.value, ssd.value, mu.value].join("\n") : "",
    };
  }

  function isStale() {
    if (ran === null) return false;
    const now = formNow();
    return Object.keys(now).some((key) => now[key] !== ran[key]);
  }

  function showFreshness() {
    if (ran === null) return;
    const stale = isStale();
    if (String(stale) === status.dataset.stale) return;
    status.dataset.stale = String(stale);
    status.textContent = stale
      ? "Out of date: the input or the correction changed after the last run. Press Run (or Ctrl+Enter)."
      : ranStatus.text;
    status.className = stale ? "stale" : ranStatus.className;
    $("results").classList.toggle("stale", stale);
    $("stale-note").hidden = !stale;
    LINKS.forEach((id) => offerDownload(id, !stale));
  }

  trv.addEventListener("input", () => {
    followEdits();
    showFreshness();
  });
  nameField.addEventListener("input", () => {
    showView();
    showFreshness();
  });
  [zero, ssd, mu].forEach((field) => field.addEventListener("input", showFreshness));
  code.addEventListener("change", showFreshness);
  latticeMenu.addEventListener("change", () => {
    if (!isStale()) run();
  });

  // ------------------------------------------------------------ messages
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

  function element(tag, text, className) {
    const e = document.createElement(tag);
    if (text !== undefined && text !== null) e.textContent = text;
    if (className) e.className = className;
    return e;
  }

  // ------------------------------------------------------------ the cell card
  // The cell and the instrumental terms in the CIF's own notation (the esd in
  // parentheses, none for a value the crystal system fixes).
  const CARD = {
    _pd_calib_2theta_offset: ["zero", "° 2θ"],
    _cohencell_specimen_displacement_mm: ["SSD", "mm"],
    _cohencell_absorption_coef_mu: ["μ", "1/mm"],
    _cell_length_a: ["a", "Å"], _cell_length_b: ["b", "Å"], _cell_length_c: ["c", "Å"],
    _cell_angle_alpha: ["α", "°"], _cell_angle_beta: ["β", "°"], _cell_angle_gamma: ["γ", "°"],
    _cell_volume: ["V", "Å³"],
  };
  const CELL_FIRST = ["_cell_length_a", "_cell_length_b", "_cell_length_c", "_cell_angle_alpha",
    "_cell_angle_beta", "_cell_angle_gamma", "_cell_volume"];

  function showSummary(result) {
    const holder = $("summary");
    holder.textContent = "";
    const card = result.cell_card;
    if (!card) {
      holder.appendChild(element("p", "No refined cell: the run did not finish.", "fit"));
      return;
    }
    const table = element("table");
    table.id = "cell-card";
    const items = card.items.slice().sort((x, y) => {
      const rank = (item) => { const i = CELL_FIRST.indexOf(item.name); return i < 0 ? 100 : i; };
      return rank(x) - rank(y);
    });
    items.forEach((item) => {
      const [symbol, unit] = CARD[item.name] || [item.name, ""];
      const row = table.insertRow();
      row.dataset.item = item.name;
      const th = element("th", symbol);
      th.scope = "row";
      row.appendChild(th);
      const value = row.insertCell();
      value.className = "value";
      value.textContent = item.value;
      const unitCell = row.insertCell();
      unitCell.className = "unit";
      unitCell.textContent = unit;
      if (card.correction.code === 1 && !item.name.startsWith("_cell_")) {
        row.cells[2].textContent = unit + " (given)";
      }
    });
    holder.appendChild(table);
    if (!card.refined_cell) holder.appendChild(element("p", "Reference cell: held at the dimensions given.", "fit"));
    const system = card.crystal_system.name ? card.crystal_system.name + " (" + card.crystal_system.code + ")" : "Reference cell (8)";
    const chosen = result.correction.chosen ? ", chosen from the lines" : "";
    const sd = result.figures && result.figures.sd_delta;
    holder.appendChild(element("p", system + "; correction code " + card.correction.code + ": " + card.correction.meaning +
      chosen + ". " + card.lines + " lines, " + card.degrees_of_freedom + " degrees of freedom" +
      (sd && !/\*/.test(sd) ? "; S.D. Δ2θ " + sd + "°." : "."), "fit"));
  }

  // ------------------------------------------------------------ advice
  function showAdvice(result) {
    const box = $("advice");
    const a = result.advice;
    box.hidden = !a;
    ["check-first", "advice-notes", "correlation-advice"].forEach((id) => { $(id).textContent = ""; });
    $("correction-advice").textContent = "";
    if (!a) return;
    const check = $("check-first");
    if (a.check_first.length > 0) {
      check.appendChild(element("h4", "Check first"));
      const list = element("ol");
      a.check_first.forEach((text) => list.appendChild(element("li", text)));
      check.appendChild(list);
    } else {
      check.appendChild(element("p", a.lead, "lead"));
    }
    a.notes.forEach((text) => $("advice-notes").appendChild(element("p", text)));
    a.correlation.forEach((text) => $("correlation-advice").appendChild(element("p", "Correlated: " + text, "warning")));
    $("correction-advice").textContent = a.correction +
      (a.other_code && result.outputs.residuals_svg ? " " + fromByteString(a.other_code) : "");
  }

  // ------------------------------------------------------------ the diagnosis table
  function cell(row, text, className) {
    const td = document.createElement(row.parentNode && row.parentNode.nodeName === "THEAD" ? "th" : "td");
    td.textContent = text;
    if (className) td.className = className;
    row.appendChild(td);
    return td;
  }

  function showDiagnosis(result) {
    const holder = $("diagnosis");
    holder.textContent = "";
    const d = result.diagnosis;
    if (!d) {
      holder.textContent = result.diagnosis_unavailable
        ? "No diagnosis: " + fromByteString(result.diagnosis_unavailable)
        : "No diagnosis: the refinement did not finish.";
      holder.className = "none";
      return;
    }
    holder.className = "";
    const notes = result.table_notes;
    const scroll = element("div", null, "scroll");
    const table = element("table");
    const caption = element("caption",
      "2θ obs and Δ2θ = 2θcal − 2θcor (°) are the report's; t: studentized deleted residual; n × p: the two-sided " +
      "probability of so large a |t| (Student's t, " + d.outlier_test.degrees_of_freedom + " degrees of freedom) times n = " +
      d.lines_in_fit + " (Bonferroni); change: refined value without the line − with all lines. OUTLIER when " +
      "n × p ≤ " + notes.outlier_level + "; leverage above " + notes.leverage_limit + " (3p/n, p = " + d.parameters +
      ") marks a line the fit leans on: information, not a fault.");
    table.appendChild(caption);
    const head = element("thead");
    const headRow = element("tr");
    head.appendChild(headRow);
    const quantities = Object.keys((d.lines.find((l) => l.deletion_change) || {}).deletion_change || {});
    ["n", "h", "k", "l", "2θ obs", "Δ2θ", "leverage", "t", "n × p"].forEach((t) => cell(headRow, t));
    quantities.forEach((q) => cell(headRow, "change " + q));
    cell(headRow, "flags", "flags");
    table.appendChild(head);
    const body = element("tbody");
    result.table.forEach((line, i) => {
      const row = element("tr");
      const figures = result.figures.rows[i];
      row.dataset.line = String(line.reflection);
      body.appendChild(row);
      if (d.lines[i].flags.includes("outlier")) row.className = "flagged";
      else if (!line.in_fit) row.className = "out-of-fit";
      cell(row, String(line.reflection));
      cell(row, figures.h);
      cell(row, figures.k);
      cell(row, figures.l);
      cell(row, figures.two_theta_obs);
      cell(row, figures.delta_two_theta);
      cell(row, line.in_fit ? line.leverage : "not in fit");
      cell(row, line.in_fit ? line.t : "");
      cell(row, line.in_fit ? line.n_times_p : "");
      quantities.forEach((q, k) => cell(row, line.in_fit ? line.change[k] : ""));
      const flags = cell(row, "", "flags");
      line.flags.forEach((flag) => {
        flags.appendChild(element("span", flag, flag === "OUTLIER" ? "flag" : "info"));
      });
    });
    table.appendChild(body);
    scroll.appendChild(table);
    holder.appendChild(scroll);
    if (result.diagnosis_text) {
      const details = element("details");
      details.appendChild(element("summary", "The whole diagnosis, as cohencell-diagnose prints it"));
      details.appendChild(element("pre", fromByteString(result.diagnosis_text), "scroll"));
      holder.appendChild(details);
    }
  }

  // ------------------------------------------------------------ the residual plot
  function showResiduals(svgText) {
    const holder = $("plot");
    holder.textContent = "";
    $("residuals-figure").hidden = true;
    if (!svgText) return;
    const parsed = new DOMParser().parseFromString(svgText, "image/svg+xml");
    const svg = parsed.documentElement;
    if (svg.nodeName !== "svg") return;
    svg.setAttribute("role", "img");
    svg.setAttribute("aria-label", "Residual plot: Delta 2-theta against 2-theta");
    holder.appendChild(document.importNode(svg, true));
    $("residuals-figure").hidden = false;
  }

  // ------------------------------------------------------------ the stick plot
  // Observed peaks (their height when the list has one, else unit) over tick
  // marks at every calculated line of the refined cell, 2-theta across,
  // zoomable with the wheel, a pinch or the buttons, and dragged sideways.
  // Assigned, ambiguous and unassigned peaks differ in colour and in shape.
  // Drawn at the width of its box in CSS pixels (so that its text keeps its
  // size on a phone), from 300 to 1000 pixels.
  const H = 270, LEFT = 46, BASE = 186, TICK_TOP = 196, TICK_BOTTOM = 214, AXIS = 222;
  let W = 800, RIGHT = 786, TOP = 30;
  const STATUS = {
    assigned: { colour: "#1f5f9e", shape: "circle", label: "assigned" },
    ambiguous: { colour: "#c25e00", shape: "diamond", label: "ambiguous" },
    unassigned: { colour: "#a4262c", shape: "triangle", label: "unassigned" },
    standard: { colour: "#2e7d32", shape: "square", label: "standard" },
    outlier: { colour: "#6a1b9a", shape: "cross", label: "outlier" },
    flagged: { colour: "#6a1b9a", shape: "cross", label: "flagged" },
  };
  const MIN_SPAN = 0.05;  // degrees: the narrowest view
  const sticks = { data: null, lo: 0, hi: 0, pointers: new Map(), gesture: null };

  function svgElement(tag, attributes, text) {
    const e = document.createElementNS(SVG_NS, tag);
    Object.keys(attributes).forEach((k) => e.setAttribute(k, String(attributes[k])));
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function niceStep(span) {
    const steps = [0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50];
    return steps.find((s) => span / s <= 10) || 50;
  }

  function marker(shape, x, y, colour) {
    if (shape === "circle") return svgElement("circle", { cx: x, cy: y, r: 4.5, fill: colour });
    if (shape === "diamond") {
      const points = [[x, y - 6], [x + 5, y], [x, y + 6], [x - 5, y]];
      return svgElement("polygon", { points: points.map((p) => p.join(",")).join(" "), fill: colour });
    }
    if (shape === "square") return svgElement("rect", { x: x - 4.5, y: y - 4.5, width: 9, height: 9, fill: colour });
    if (shape === "cross") {
      return svgElement("path", { d: "M" + (x - 5) + " " + (y - 5) + "L" + (x + 5) + " " + (y + 5) + "M" + (x - 5) + " " + (y + 5) +
        "L" + (x + 5) + " " + (y - 5), stroke: colour, "stroke-width": 2.5, fill: "none" });
    }
    return svgElement("polygon", { points: [[x - 5.5, y - 5], [x + 5.5, y - 5], [x, y + 5]].map((p) => p.join(",")).join(" "),
      fill: "#ffffff", stroke: colour, "stroke-width": 2 });
  }

  function drawSticks() {
    const holder = $("stick-plot");
    holder.textContent = "";
    const data = sticks.data;
    if (!data) return;
    const lo = sticks.lo, hi = sticks.hi;
    W = Math.round(Math.max(300, Math.min(1000, holder.clientWidth || 800)));
    RIGHT = W - 14;
    const x = (tt) => LEFT + (tt - lo) / (hi - lo) * (RIGHT - LEFT);
    const svg = svgElement("svg", { xmlns: SVG_NS, viewBox: "0 0 " + W + " " + H, width: W, height: H,
      "font-family": "DejaVu Sans, Arial, sans-serif", "font-size": 12, role: "img",
      "aria-label": "Observed peaks and calculated lines against 2-theta" });
    svg.dataset.centring = data.centring;
    svg.dataset.lo = lo.toFixed(4);
    svg.dataset.hi = hi.toFixed(4);
    svg.appendChild(svgElement("rect", { x: 0, y: 0, width: W, height: H, fill: "#ffffff" }));
    const clip = svgElement("clipPath", { id: "stick-clip" });
    clip.appendChild(svgElement("rect", { x: LEFT, y: 0, width: RIGHT - LEFT, height: H }));
    svg.appendChild(clip);
    // The axis, its ticks and labels.
    svg.appendChild(svgElement("line", { x1: LEFT, y1: AXIS, x2: RIGHT, y2: AXIS, stroke: "#1d2430" }));
    svg.appendChild(svgElement("line", { x1: LEFT, y1: BASE, x2: RIGHT, y2: BASE, stroke: "#d5dbe3" }));
    const step = niceStep(hi - lo);
    const decimals = Math.max(0, -Math.floor(Math.log10(step) + 1e-9));
    for (let t = Math.ceil(lo / step) * step; t <= hi + 1e-9; t += step) {
      svg.appendChild(svgElement("line", { x1: x(t), y1: AXIS, x2: x(t), y2: AXIS + 5, stroke: "#1d2430" }));
      svg.appendChild(svgElement("text", { x: x(t), y: AXIS + 18, "text-anchor": "middle" }, t.toFixed(decimals)));
    }
    svg.appendChild(svgElement("text", { x: (LEFT + RIGHT) / 2, y: H - 6, "text-anchor": "middle" }, "2θ (°)"));
    // The legend, in rows across the top; the peaks start below it.
    const counts = {};
    data.peaks.forEach((p) => { counts[p.status] = (counts[p.status] || 0) + 1; });
    const entries = Object.keys(STATUS).filter((key) => counts[key])
      .map((key) => ({ key, text: STATUS[key].label + " (" + counts[key] + ")" }));
    const ticksInView = data.lines.filter((l) => l[0] >= lo && l[0] <= hi).length;
    entries.push({ key: null, text: "calculated, " + data.centring + " (" + ticksInView + " in view)" });
    let lx = LEFT, ly = 16;
    entries.forEach((entry) => {
      const width = 18 + entry.text.length * 6.6;
      if (lx > LEFT && lx + width > RIGHT) {
        lx = LEFT;
        ly += 16;
      }
      if (entry.key) {
        svg.appendChild(marker(STATUS[entry.key].shape, lx + 5, ly - 4, STATUS[entry.key].colour));
      } else {
        svg.appendChild(svgElement("line", { x1: lx + 5, y1: ly - 10, x2: lx + 5, y2: ly + 2, stroke: "#5b6677" }));
      }
      svg.appendChild(svgElement("text", { x: lx + 14, y: ly }, entry.text));
      lx += width + 10;
    });
    TOP = ly + 16;
    const plotted = svgElement("g", { "clip-path": "url(#stick-clip)" });
    svg.appendChild(plotted);
    // The calculated lines.
    const ticks = svgElement("g", { class: "calculated", stroke: "#5b6677", "stroke-width": 1 });
    data.lines.forEach((line) => {
      const tt = line[0];
      if (tt < lo || tt > hi) return;
      const tick = svgElement("line", { x1: x(tt), y1: TICK_TOP, x2: x(tt), y2: TICK_BOTTOM, class: "calc" });
      tick.appendChild(svgElement("title", {}, line[1] + " " + line[2] + " " + line[3] + " at " + tt.toFixed(3) + "°"));
      ticks.appendChild(tick);
    });
    plotted.appendChild(ticks);
    // The observed peaks, scaled to the highest in view.
    // A peak without a height stands as high as the highest.
    const inView = data.peaks.filter((p) => p.twoTheta >= lo && p.twoTheta <= hi);
    const known = inView.filter((p) => p.height !== null).map((p) => p.height);
    const top = Math.max(1e-300, ...(known.length > 0 ? known : [1]));
    inView.forEach((p) => {
      const style = STATUS[p.status];
      const height = p.height === null ? top : Math.max(0, p.height);
      const px = x(p.twoTheta), py = BASE - (BASE - TOP) * height / top;
      const g = svgElement("g", { class: "peak", "data-peak": p.id, "data-status": p.status, "data-two-theta": p.twoTheta });
      g.appendChild(svgElement("rect", { x: px - 6, y: TOP - 8, width: 12, height: TICK_BOTTOM - TOP + 8, fill: "transparent" }));
      g.appendChild(svgElement("line", { x1: px, y1: BASE, x2: px, y2: py, stroke: style.colour, "stroke-width": 2 }));
      g.appendChild(marker(style.shape, px, py, style.colour));
      g.appendChild(svgElement("title", {}, p.text));
      g.addEventListener("pointerenter", () => showPeak(p));
      g.addEventListener("click", () => showPeak(p, true));
      plotted.appendChild(g);
    });
    holder.appendChild(svg);
  }

  function showPeak(p, picked) {
    $("stick-info").textContent = p.text;
    if (!picked) return;
    document.querySelectorAll("#diagnosis tr.picked").forEach((r) => r.classList.remove("picked"));
    document.querySelectorAll("#assignment tr.picked").forEach((r) => r.classList.remove("picked"));
    const row = document.querySelector(p.assigned ? '#assignment tr[data-peak="' + p.id + '"]'
      : '#diagnosis tr[data-line="' + p.id + '"]');
    if (row) row.classList.add("picked");
  }

  function setView(lo, hi) {
    const data = sticks.data;
    const full = data.to - data.from;
    let span = Math.min(full, Math.max(MIN_SPAN, hi - lo));
    let from = Math.min(Math.max(data.from, (lo + hi) / 2 - span / 2), data.to - span);
    sticks.lo = from;
    sticks.hi = from + span;
    drawSticks();
  }

  function zoomAround(centre, factor) {
    const lo = centre - (centre - sticks.lo) * factor, hi = centre + (sticks.hi - centre) * factor;
    setView(lo, hi);
  }

  // 2-theta under a client x coordinate.
  function twoThetaAt(svg, clientX) {
    const box = svg.getBoundingClientRect();
    const vx = (clientX - box.left) / box.width * W;
    return sticks.lo + (vx - LEFT) / (RIGHT - LEFT) * (sticks.hi - sticks.lo);
  }

  // The gestures are taken on the plot's box, which stays while the picture
  // in it is redrawn at every step of a zoom.
  function attachGestures(holder) {
    const picture = () => holder.querySelector("svg");
    holder.addEventListener("wheel", (event) => {
      if (!picture()) return;
      event.preventDefault();
      zoomAround(twoThetaAt(picture(), event.clientX), event.deltaY < 0 ? 1 / 1.25 : 1.25);
    }, { passive: false });
    holder.addEventListener("pointerdown", (event) => {
      if (!picture()) return;
      sticks.pointers.set(event.pointerId, event.clientX);
      sticks.gesture = { lo: sticks.lo, hi: sticks.hi, pointers: new Map(sticks.pointers) };
    });
    holder.addEventListener("pointermove", (event) => {
      if (!sticks.pointers.has(event.pointerId) || sticks.gesture === null || !picture()) return;
      sticks.pointers.set(event.pointerId, event.clientX);
      const box = picture().getBoundingClientRect();
      const perPixel = (sticks.gesture.hi - sticks.gesture.lo) / ((RIGHT - LEFT) / W * box.width);
      const start = Array.from(sticks.gesture.pointers.values()), now = Array.from(sticks.pointers.values());
      if (start.length >= 2 && now.length >= 2) {  // a pinch: the two fingers keep their 2-theta
        const span = Math.abs(start[1] - start[0]) / Math.max(1, Math.abs(now[1] - now[0]));
        const mid0 = sticks.gesture.lo + ((start[0] + start[1]) / 2 - box.left - LEFT / W * box.width) * perPixel;
        const width = (sticks.gesture.hi - sticks.gesture.lo) * span;
        const midNow = ((now[0] + now[1]) / 2 - box.left - LEFT / W * box.width) / ((RIGHT - LEFT) / W * box.width);
        setView(mid0 - midNow * width, mid0 + (1 - midNow) * width);
      } else if (start.length === 1 && Math.abs(now[0] - start[0]) > 3) {  // a drag
        const shift = (start[0] - now[0]) * perPixel;
        setView(sticks.gesture.lo + shift, sticks.gesture.hi + shift);
      }
    });
    const release = (event) => {
      sticks.pointers.delete(event.pointerId);
      sticks.gesture = sticks.pointers.size > 0 ? { lo: sticks.lo, hi: sticks.hi, pointers: new Map(sticks.pointers) } : null;
    };
    ["pointerup", "pointercancel", "pointerleave"].forEach((type) => holder.addEventListener(type, release));
  }
  attachGestures($("stick-plot"));

  let resizing = false;
  window.addEventListener("resize", () => {
    if (resizing || !sticks.data) return;
    resizing = true;
    requestAnimationFrame(() => { resizing = false; drawSticks(); });
  });

  $("zoom-in").addEventListener("click", () => zoomAround((sticks.lo + sticks.hi) / 2, 1 / 1.5));
  $("zoom-out").addEventListener("click", () => zoomAround((sticks.lo + sticks.hi) / 2, 1.5));
  $("zoom-reset").addEventListener("click", () => { if (sticks.data) setView(sticks.data.from, sticks.data.to); });

  // The peaks of a refined .TRV are its lines, each assigned its h k l.
  function trvPeaks(result) {
    return result.figures.rows.map((row, i) => ({
      id: i + 1, twoTheta: result.diagnosis.lines[i].two_theta_obs, height: null, status: "assigned",
      text: "Line " + (i + 1) + ": " + row.h + " " + row.k + " " + row.l + ", 2θ obs " + row.two_theta_obs + "°, 2θ cal " +
        row.two_theta_calc + "°, Δ2θ " + row.delta_two_theta + "°, d obs " + row.d_obs + " Å",
    }));
  }

  // The peaks of the last assignment, while the text is the .TRV it wrote:
  // every peak of the list, with its status and (for a pattern's peaks) its
  // height.
  function assignedPeaks() {
    if (!assignment || trv.value !== assignment.trvText) return null;
    return assignment.peaks.map((p) => ({
      id: p.peak, assigned: true, twoTheta: p.two_theta, height: p.height, status: STATUS[p.status] ? p.status : "unassigned",
      text: "Peak " + p.peak + ": 2θ " + p.cells[1] + "°, d " + p.cells[2] + " Å, " +
        (p.hkl ? p.hkl_text.join(" ") + ", Δ2θ " + p.delta + "°, " : "") + fromByteString(p.status_text),
    }));
  }

  function showSticks(result) {
    const figure = $("sticks-figure");
    const s = result.sticks;
    sticks.data = null;
    $("stick-info").textContent = "";
    if (!s || !result.diagnosis) {
      figure.hidden = true;
      $("stick-plot").textContent = "";
      return;
    }
    figure.hidden = false;
    const keep = sticks.lastName === result.names.report && sticks.lo >= s.from && sticks.hi <= s.to && sticks.hi > sticks.lo;
    const peaks = assignedPeaks();
    sticks.data = { from: s.from, to: s.to, lines: s.lines, centring: s.centring, peaks: peaks || trvPeaks(result) };
    sticks.lastName = result.names.report;
    if (!keep) {
      sticks.lo = s.from;
      sticks.hi = s.to;
    }
    drawSticks();
    const heights = !peaks ? "Observed lines (unit height: a .TRV gives no intensities)"
      : assignment.heightsFrom === "pattern" ? "The peaks of the pattern (their fitted heights)"
        : assignment.heightsFrom === "list" ? "The peaks of the list (heights: the intensities it gives)"
          : "The peaks of the list (unit height: the list gives no intensities)";
    $("stick-caption").textContent = heights + " over a tick at every calculated line of the refined cell (" +
      s.lines.length + " lines from " + s.from.toFixed(1) + "° to " +
      s.to.toFixed(1) + "°). " + s.rule + (s.failure ? " No calculated lines: " + s.failure : "") +
      " Zoom with the wheel, a pinch or the buttons; drag to move along; point at a peak for its row.";
  }

  // ------------------------------------------------------------ peaks and patterns
  // The peak list goes to the engine as bytes, as the text above: the bytes
  // of a file while its text is unchanged, else the text in UTF-8.
  const peaksArea = $("peaks"), peaksName = $("peaks-name"), assignButton = $("assign");
  const peaksInput = { bytes: null, text: "", heights: null };
  let assignment = null;  // the last assignment that wrote a .TRV
  const assignLinks = {};

  function peakBytes() {
    if (peaksInput.bytes !== null && peaksArea.value === peaksInput.text) return peaksInput.bytes;
    return new TextEncoder().encode(peaksArea.value);
  }

  function peakFileName() {
    return peaksName.value.trim() || peaksName.placeholder;
  }

  // The .TRV an assignment writes is named after the peak list: its
  // extension replaced by .TRV.
  function trvNameOf(name) {
    const slash = name.lastIndexOf("/");
    const base = name.slice(slash + 1);
    const dot = base.lastIndexOf(".");
    return (dot > 0 ? base.slice(0, dot) : base) + ".TRV";
  }

  function openPeaks(name, bytes, heights) {
    peaksInput.bytes = bytes;
    peaksInput.heights = heights || null;
    const shown = shownLength(bytes);
    peaksArea.value = decode(shown === bytes.length ? bytes : bytes.subarray(0, shown)).text;
    peaksArea.readOnly = shown < bytes.length;  // the beginning only: the whole file is assigned
    peaksInput.text = peaksArea.value;
    peaksName.value = name;
    if (!heights) showPattern(null);
  }

  peaksArea.addEventListener("input", () => {
    if (peaksArea.value !== peaksInput.text) peaksInput.heights = null;
  });

  $("peaks-file").addEventListener("change", (event) => {
    const file = event.target.files[0];
    event.target.value = "";
    if (file) file.arrayBuffer().then((buffer) => openPeaks(file.name, new Uint8Array(buffer)));
  });
  $("pattern-file").addEventListener("change", (event) => {
    const file = event.target.files[0];
    event.target.value = "";
    if (file) file.arrayBuffer().then((buffer) => openPattern(file.name, new Uint8Array(buffer)));
  });

  function withBytes(bytes, body) {
    const pointer = engine._malloc(bytes.length + 1);
    engine.HEAPU8.set(bytes, pointer);
    try {
      return body(pointer);
    } finally {
      engine._free(pointer);
    }
  }

  function withStrings(texts, body) {
    const pointers = texts.map(cString);
    try {
      return body(pointers);
    } finally {
      pointers.forEach((p) => engine._free(p));
    }
  }

  function kindOf(bytes, name) {
    return withBytes(bytes, (data) => withStrings([name],
      ([n]) => engine.UTF8ToString(engine._cohencell_page_kind(data, bytes.length, n))));
  }

  function setAssignDownload(id, bytes, name, type) {
    const link = $(id);
    if (assignLinks[id]) URL.revokeObjectURL(assignLinks[id]);
    assignLinks[id] = null;
    link.hidden = bytes === null || bytes.length === 0;
    if (link.hidden) {
      link.removeAttribute("href");
      link.setAttribute("aria-disabled", "true");
      return;
    }
    assignLinks[id] = URL.createObjectURL(new Blob([bytes], { type: type }));
    link.href = assignLinks[id];
    link.download = name;
    link.textContent = name;
    link.setAttribute("aria-disabled", "false");
  }

  function showAssignMessages(messages) {
    const box = $("assign-messages");
    box.textContent = "";
    messages.forEach((m) => box.appendChild(element("p", fromByteString(m.text), m.level)));
  }

  function showPattern(svgText, caption) {
    const holder = $("pattern-plot");
    holder.textContent = "";
    $("pattern-figure").hidden = !svgText;
    if (!svgText) return;
    const svg = new DOMParser().parseFromString(svgText, "image/svg+xml").documentElement;
    if (svg.nodeName !== "svg") return;
    svg.setAttribute("role", "img");
    svg.setAttribute("aria-label", "The measured pattern, its background, the fitted profile and the peaks");
    holder.appendChild(document.importNode(svg, true));
    $("pattern-caption").textContent = caption;
  }

  // A measured pattern: its peaks found and fitted, their list put in the
  // peak box; then assigned when the form holds a trial cell.
  function openPattern(name, bytes) {
    const started = performance.now();
    const dot = name.lastIndexOf(".");
    const listName = (dot > 0 ? name.slice(0, dot) : name) + "-peaks.csv";
    const result = JSON.parse(withBytes(bytes, (data) => withStrings([name, $("wavelength").value, listName],
      ([n, w, l]) => engine.UTF8ToString(engine._cohencell_page_pattern(data, bytes.length, n, w, l)))));
    $("assignment-section").hidden = false;
    showAssignMessages(result.messages);
    status.dataset.patternMs = (performance.now() - started).toFixed(1);
    if (result.status !== 0) {
      showPattern(null);
      finishAssign(result.status, "No peak list: " + fromByteString(result.messages[result.messages.length - 1].text));
      return;
    }
    const list = output(5), svg = new TextDecoder().decode(output(6));
    openPeaks(listName, list, result.peaks);
    showPattern(svg, "The pattern (" + fromByteString(result.format) + ", " + result.points + " points), its background, " +
      "the fitted profile and the " + result.peaks.length + " peaks found, as cohencell-peaks draws them.");
    setAssignDownload("download-peaks", list, listName, "text/csv");
    setAssignDownload("download-pattern", new TextEncoder().encode(svg), listName.replace(/\.csv$/, ".svg"), "image/svg+xml");
    if (["cell-a", "cell-b", "cell-c", "cell-alpha", "cell-beta", "cell-gamma"].some((id) => $(id).value.trim() !== "")) {
      assign(result.messages);
    } else {
      finishAssign(0, result.peaks.length + " peaks found in " + name + "; give the trial cell and press Assign.");
    }
  }

  function finishAssign(exit, text) {
    status.dataset.assign = String(Number(status.dataset.assign) + 1);
    status.dataset.assignExit = String(exit);
    $("assign-status").textContent = text;
  }

  function assignForm() {
    return {
      peak_file: peakFileName(), wavelength: $("wavelength").value, system: $("system").value,
      cell: ["cell-a", "cell-b", "cell-c", "cell-alpha", "cell-beta", "cell-gamma"].map((id) => $(id).value),
      lattice: $("lattice").value, tolerance: $("tolerance").value, standard: $("standard").value,
      code: codeChosen ? code.value : "auto", trv_name: trvNameOf(peakFileName()), d_spacings: $("d-spacings").checked,
    };
  }

  // The heights of a pattern's peaks, by position (the list holds them in
  // its order, to four decimals and more).
  function heightOf(twoTheta) {
    if (!peaksInput.heights) return null;
    let best = null;
    peaksInput.heights.forEach(([position, height]) => {
      if (Math.abs(position - twoTheta) < 1e-3 && (best === null || Math.abs(position - twoTheta) < Math.abs(best[0] - twoTheta))) {
        best = [position, height];
      }
    });
    return best ? best[1] : null;
  }

  const PEAK_GROUP = {
    assigned: "assigned", standard: "assigned", flagged: "assigned",
    ambiguous: "ambiguous", unassigned: "unassigned", outlier: "unassigned",
  };

  function showAssignment(result) {
    const table = $("assignment");
    table.textContent = "";
    const head = table.createTHead().insertRow();
    ["peak", "2θ (°)", "d (Å)", "h", "k", "l", "Δ2θ (°)", "status"].forEach((t) => head.appendChild(element("th", t)));
    const body = table.createTBody();
    result.peaks.forEach((p) => {
      const row = body.insertRow();
      row.dataset.peak = String(p.peak);
      // assigned, ambiguous or unassigned; the finer kind beside it (a peak
      // of the standard or a file's index kept counts as assigned, an
      // outlier left out of the fit as unassigned).
      row.dataset.status = PEAK_GROUP[p.status] || p.status;
      row.dataset.kind = p.status;
      if (p.hkl) [row.dataset.h, row.dataset.k, row.dataset.l] = p.hkl.map(String);
      row.className = p.status;
      [...p.cells, ...p.hkl_text, p.delta].forEach((text) => { row.insertCell().textContent = text; });
      const statusCell = row.insertCell();
      statusCell.className = "status";
      statusCell.textContent = fromByteString(p.status_text);
    });
    const account = result.account.map(fromByteString);
    const list = (id, lines) => {
      $(id).textContent = "";
      lines.forEach((line) => $(id).appendChild(element("li", line)));
    };
    list("assign-iterations", account.filter((l) => /^(scale search|iteration \d+):/.test(l)));
    const merits = /^(M\d+|F\d+|refined cell|assessment|correction|instrument|weights|refine with):? /;
    list("assign-merits", account.filter((l) => merits.test(l)));
    $("assign-account").textContent = fromByteString(result.table);
  }

  // The peak list assigned: the table shown, the .TRV written into the text
  // above with the code it was refined with, and refined.
  function assign(before) {
    if (engine === null) return;
    const started = performance.now();
    const bytes = peakBytes();
    const result = JSON.parse(withBytes(bytes, (data) => withStrings([JSON.stringify(assignForm())],
      ([form]) => engine.UTF8ToString(engine._cohencell_page_assign(data, bytes.length, form)))));
    const assigned = performance.now();
    $("assignment-section").hidden = false;
    showAssignMessages((before || []).concat(result.messages));
    if (result.status !== 0) {
      const error = result.messages.find((m) => m.level === "error");
      finishAssign(result.status, "Not assigned: " + (error ? fromByteString(error.text) : "exit status " + result.status));
      return;
    }
    // A pattern's peaks stand at their fitted heights; a list's at the
    // intensities it gives (a peak without one as high as the highest).
    const fromPattern = Boolean(peaksInput.heights);
    result.peaks.forEach((p) => {
      const fitted = heightOf(p.two_theta);
      p.height = fitted !== null ? fitted : typeof p.intensity === "number" ? p.intensity : null;
    });
    const heightsFrom = fromPattern ? "pattern" : result.peaks.some((p) => p.height !== null) ? "list" : null;
    showAssignment(result);
    const trvBytes = output(4);
    const trvName = fromByteString(result.trv_name);
    setAssignDownload("download-trv", trvBytes, trvName, "text/plain");
    setInput(trvName, trvBytes, false, null);
    exampleMenu.value = "";
    assignment = { trvText: trv.value, peaks: result.peaks, heightsFrom };
    code.value = String(result.refine.code);
    if (result.refine.code === 1) [zero.value, ssd.value, mu.value] = [result.refine.zero, result.refine.ssd, result.refine.mu];
    showConstants();
    run();
    const counts = {};
    result.peaks.forEach((p) => { counts[p.status] = (counts[p.status] || 0) + 1; });
    status.dataset.assignMs = (assigned - started).toFixed(1);
    status.dataset.assignRefineMs = (performance.now() - started).toFixed(1);
    finishAssign(0, "Assigned in " + (assigned - started).toFixed(0) + " ms: " +
      Object.keys(counts).map((k) => counts[k] + " " + k).join(", ") + "; " + fromByteString(result.refine.command) + " refined it.");
  }

  assignButton.addEventListener("click", () => assign());

  // The anodes' K-alpha1 and the crystal systems, from the engine's tables.
  function fillTables() {
    const tables = JSON.parse(engine.UTF8ToString(engine._cohencell_page_tables()));
    tables.anodes.forEach((a) => {
      const option = element("option", a.anode + " Kα1 " + a.k_alpha1 + " Å");
      option.value = a.k_alpha1;
      $("wavelength-menu").appendChild(option);
    });
    tables.systems.forEach((system) => {
      const option = element("option", system.code + ": " + system.name);
      option.value = String(system.code);
      $("system").appendChild(option);
    });
  }
  $("wavelength-menu").addEventListener("change", () => {
    if ($("wavelength-menu").value !== "") $("wavelength").value = $("wavelength-menu").value;
    $("wavelength-menu").value = "";
  });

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
    const strings = [inputName(), zero.value, ssd.value, mu.value, latticeMenu.value].map(cString);
    const peaks = assignment && trv.value === assignment.trvText ? assignment.peaks.map((p) => p.two_theta) : [];
    try {
      const pointer = engine._cohencell_page_run(data, bytes.length, strings[0], code.value === "auto" ? 0 : Number(code.value),
        strings[1], strings[2], strings[3], strings[4],
        peaks.length > 0 ? Math.min(...peaks) : 0, peaks.length > 0 ? Math.max(...peaks) : 0);
      const result = JSON.parse(engine.UTF8ToString(pointer));
      result.report = output(0);
      result.json = result.outputs.json ? output(1) : null;
      result.cif = result.outputs.cif ? output(2) : null;
      result.residuals = result.outputs.residuals_svg ? new TextDecoder().decode(output(3)) : "";
      return result;
    } finally {
      engine._free(data);
      strings.forEach((p) => engine._free(p));
    }
  }

  function svgBytes(svg) {
    return svg ? new TextEncoder().encode(new XMLSerializer().serializeToString(svg) + "\n") : null;
  }

  // The line plot downloads as it is shown, zoomed or not.
  $("download-sticks").addEventListener("click", () => {
    if ($("download-sticks").getAttribute("aria-disabled") === "true") return;
    setDownload("download-sticks", svgBytes($("stick-plot").querySelector("svg")), $("download-sticks").download, "image/svg+xml");
  });

  function run() {
    if (engine === null) return;
    const started = performance.now();
    const result = callEngine(currentBytes());
    ran = formNow();
    status.dataset.stale = "false";
    $("report").textContent = decode(result.report).text;
    showMessages(result);
    showResiduals(result.residuals);
    showSticks(result);
    showDiagnosis(result);
    showAdvice(result);
    showSummary(result);
    const names = result.names;
    const stem = names.json.replace(/\.json$/, "");
    setDownload("download-report", result.report, names.report, "text/plain");
    $("download-report").textContent = "Download " + names.report;
    setDownload("download-json", result.json, names.json, "application/json");
    setDownload("download-cif", result.cif, names.cif, "chemical/x-cif");
    $("download-json").textContent = names.json;
    $("download-cif").textContent = names.cif;
    setDownload("download-sticks", svgBytes($("stick-plot").querySelector("svg")), stem + "-lines.svg", "image/svg+xml");
    setDownload("download-residuals", result.residuals ? new TextEncoder().encode(result.residuals) : null,
      stem + "-residuals.svg", "image/svg+xml");
    // A plot not drawn is not offered.
    $("download-sticks").hidden = $("stick-plot").querySelector("svg") === null;
    $("download-residuals").hidden = !result.residuals;
    const elapsed = performance.now() - started;

    const runs = Number(status.dataset.run) + 1;
    status.dataset.exit = String(result.status);
    status.dataset.ms = elapsed.toFixed(1);
    status.dataset.run = String(runs);
    status.dataset.code = String(result.correction.code);
    status.className = result.status === 0 ? "" : "failed";
    const error = result.messages.find((m) => m.level === "error");
    status.textContent = result.status === 0
      ? "Refined in " + elapsed.toFixed(0) + " ms with correction code " + result.correction.code +
        (result.correction.chosen ? ", chosen from the lines." : ".")
      : "Stopped with exit status " + result.status + (error ? ": " + fromByteString(error.text) : ".");
    ranStatus = { text: status.textContent, className: status.className };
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
    fillTables();
    runButton.disabled = false;
    assignButton.disabled = false;
    status.textContent = "Ready.";
    status.dataset.readyMs = performance.now().toFixed(1);
    status.dataset.ready = "true";
    if (examples.length > 0) run();
  }, (error) => {
    status.textContent = "The engine could not start: " + error;
    status.className = "failed";
  });
})();
