// The studio page: make's options as controls, the screens the simulated PC shows, the file,
// and the picture running in DOSBox compiled to WebAssembly.
"use strict";

// make's options that shape the picture, one line each: its flag, the control, the default
// (which the command line leaves out). A new option of make is one more line here.
const OPTIONS = [
  { flag: "--target", label: "Target", kind: "select", values: ["auto", "cga", "hercules", "ega", "vga16", "vga", "svga"], value: "auto" },
  { flag: "--fit", label: "Fit", kind: "select", values: ["contain", "cover", "stretch", "none"], value: "contain" },
  { flag: "--scale", label: "Scale", kind: "select", values: ["auto", "smooth", "nearest"], value: "auto" },
  { flag: "--dither", label: "Dither", kind: "select", values: ["fs", "atkinson", "ordered", "none"], value: "fs" },
  { flag: "--dither-level", label: "Dither level", kind: "range", min: 0, max: 1, step: 0.05, value: "1" },
  { flag: "--bits", label: "Bits per pixel", kind: "select", values: ["", "1", "2", "3", "4", "8"], value: "" },
  { flag: "--size", label: "Size", kind: "text", placeholder: "WIDTHxHEIGHT", value: "" },
  { flag: "--background", label: "Background", kind: "colour", value: "black" },
  { flag: "--palette", label: "Palette", kind: "file" },
  { flag: "--rle", label: "Run-length rows", kind: "flag" },
  { flag: "--raw", label: "Raw rows", kind: "flag" },
];

// The display each target is made for, shown large unless the user picks another.
const TARGET_DISPLAY = { cga: "cga", hercules: "hercules", ega: "ega", vga16: "vga", vga: "vga", svga: "vesa" };

// The WebAssembly engines, by the runner's names, and how emulators starts each; the server
// lists the machine types each takes.
const ENGINES = {
  "dosbox-wasm": { label: "DOSBox", start: "dosboxWorker", machines: [] },
  "dosbox-x": { label: "DOSBox-X", start: "dosboxXWorker", machines: [] },
};
// The machine type that shows each target's display best.
const TARGET_MACHINE = { cga: "cga", hercules: "hercules", ega: "ega" };
// js-dos's code for the Enter key.
const KEY_ENTER = 257;

const $ = (id) => document.getElementById(id);
const state = {
  image: null,        // {id, name, width, height} of the image on the server
  palette: null,      // {id, name}
  picture: null,      // the newest picture made
  displays: [],
  generation: 0,
  controller: null,
  run: null,          // the DOSBox run in the page
};

function showMessage(text) {
  $("message").textContent = text;
  $("message").hidden = !text;
}

// A request to the server; a failure throws an Error with the server's own message.
async function api(url, options = {}) {
  let response;
  try {
    response = await fetch(url, options);
  } catch (e) {
    if (e.name === "AbortError") throw e;
    throw new Error("The studio server does not answer (has it ended?).");
  }
  if (!response.ok) {
    let text = `${response.status} ${response.statusText}`;
    try { text = (await response.json()).error || text; } catch (e) { /* not JSON */ }
    const error = new Error(text);
    error.status = response.status;
    throw error;
  }
  return response;
}

function shellQuote(word) {
  return /^[A-Za-z0-9_./,:=+@%-]+$/.test(word) ? word : `'${word.replace(/'/g, "'\\''")}'`;
}

// ---- options ----

function buildControls() {
  const box = $("controls");
  for (const option of OPTIONS) {
    const label = document.createElement("label");
    label.innerHTML = `${option.label} <code></code>`;
    label.querySelector("code").textContent = option.flag;
    const value = document.createElement("div");
    value.className = "value";
    let input;
    if (option.kind === "select") {
      input = document.createElement("select");
      for (const v of option.values) input.add(new Option(v === "" ? "the target's" : v, v));
    } else if (option.kind === "range") {
      input = document.createElement("input");
      Object.assign(input, { type: "range", min: option.min, max: option.max, step: option.step });
      const shown = document.createElement("output");
      input.addEventListener("input", () => { shown.value = input.value; });
      value.append(input, shown);
      queueMicrotask(() => { shown.value = input.value; });
    } else if (option.kind === "text" || option.kind === "colour") {
      input = document.createElement("input");
      Object.assign(input, { type: "text", placeholder: option.placeholder || "" });
      if (option.kind === "colour") {
        const picker = document.createElement("input");
        picker.type = "color";
        picker.addEventListener("change", () => { input.value = picker.value; changed(); });
        value.append(input, picker);
      }
    } else if (option.kind === "flag") {
      input = document.createElement("input");
      input.type = "checkbox";
    } else if (option.kind === "file") {
      input = document.createElement("input");
      Object.assign(input, { type: "file", accept: ".gpl,image/*" });
      const clear = document.createElement("button");
      Object.assign(clear, { type: "button", textContent: "None" });
      clear.addEventListener("click", () => { input.value = ""; state.palette = null; changed(); });
      input.addEventListener("change", () => choosePalette(input.files[0]));
      value.append(input, clear);
    }
    input.id = "option" + option.flag;
    label.htmlFor = input.id;
    if (option.kind !== "file") {
      if (option.kind === "flag") input.checked = false; else input.value = option.value;
      input.addEventListener("change", changed);
    }
    if (!value.contains(input)) value.prepend(input);
    option.input = input;
    box.append(label, value);
  }
}

// make's arguments for the controls as they stand, and the command line that gives the file.
function makeArguments() {
  const args = [];
  for (const option of OPTIONS) {
    if (option.kind === "flag") {
      if (option.input.checked) args.push(option.flag);
    } else if (option.kind !== "file") {
      const v = option.input.value.trim();
      if (v !== "" && v !== option.value) args.push(option.flag, v);
    }
  }
  return args;
}

function commandLine() {
  const words = ["picexe", "make", state.image ? state.image.name : "IMAGE"];
  words.push(...makeArguments());
  if (state.palette) words.push("--palette", state.palette.name);
  return words.map((w, i) => (i < 2 ? w : shellQuote(w))).join(" ");
}

function targetOption() { return OPTIONS.find((o) => o.flag === "--target").input.value; }

// ---- files from the user ----

async function chooseImage(file) {
  if (!file) return;
  showMessage("");
  $("drop-text").textContent = `Reading ${file.name}…`;
  try {
    const response = await api(`/api/image?name=${encodeURIComponent(file.name)}`, {
      method: "POST", body: file, headers: { "Content-Type": "application/octet-stream" } });
    state.image = await response.json();
    $("drop-text").textContent = `${state.image.name}: ${state.image.width} x ${state.image.height} (drop another to replace it)`;
    changed();
  } catch (e) {
    $("drop-text").textContent = state.image ? state.image.name : "Drop an image here, or click to choose one";
    showMessage(e.message);
  }
}

async function choosePalette(file) {
  if (!file) return;
  try {
    const response = await api(`/api/palette?name=${encodeURIComponent(file.name)}`, {
      method: "POST", body: file, headers: { "Content-Type": "application/octet-stream" } });
    state.palette = await response.json();
    changed();
  } catch (e) {
    showMessage(e.message);
  }
}

// ---- making and showing ----

function changed() {
  $("command").textContent = commandLine();
  if (state.image) update();
}

function screenUrl(picture, display, args) {
  return `/api/screen?picture=${picture.id}&display=${encodeURIComponent(display)}&args=${encodeURIComponent(args)}`;
}

// One screen of the simulated PC into an image; the viewer's words when it shows no picture.
async function showScreen(picture, display, args, img, said, signal) {
  try {
    const response = await api(screenUrl(picture, display, args), { signal });
    const url = URL.createObjectURL(await response.blob());
    await new Promise((resolve, reject) => {
      img.onload = resolve;
      img.onerror = () => reject(new Error("The screen could not be shown."));
      if (img.src.startsWith("blob:")) URL.revokeObjectURL(img.src);
      img.src = url;
    });
    img.hidden = false;
    said.textContent = "";
    return `${img.naturalWidth} x ${img.naturalHeight}`;
  } catch (e) {
    if (e.name === "AbortError" || e.status !== 422) throw e;
    img.hidden = true;
    said.textContent = e.message;
    return e.message;
  }
}

function chosenDisplay(picture) {
  const chosen = $("display").value;
  return chosen === "" ? TARGET_DISPLAY[picture.target] || "vga" : chosen;
}

async function update() {
  if (state.controller) state.controller.abort();
  const controller = new AbortController();
  state.controller = controller;
  const generation = ++state.generation;
  const started = performance.now();
  const ticker = setInterval(() => {
    $("progress").textContent = `making… ${((performance.now() - started) / 1000).toFixed(1)} s`;
  }, 100);
  document.body.dataset.busy = "1";
  try {
    const query = new URLSearchParams({ image: state.image.id });
    if (state.palette) query.append("palette", state.palette.id);
    makeArguments().forEach((a, i) => query.append(`arg${i}`, a));
    const response = await api(`/api/make?${query}`, { method: "POST", signal: controller.signal });
    const picture = await response.json();
    if (generation !== state.generation) return;
    state.picture = picture;
    clearInterval(ticker);
    $("report").textContent = picture.said;
    const download = $("download");
    download.href = `/api/file?picture=${picture.id}`;
    download.download = picture.name;
    download.textContent = `Download ${picture.name} (${picture.bytes.toLocaleString("en")} bytes)`;
    download.setAttribute("aria-disabled", "false");
    $("run").disabled = false;
    updateRunCommand();
    const made = performance.now();

    const display = chosenDisplay(picture);
    const shownSize = await showScreen(picture, display, "", $("screen"), $("screen-said"), controller.signal);
    $("screen-size").textContent = `${display}: ${shownSize}`;
    const screenShown = performance.now();
    $("progress").textContent = `made in ${((made - started) / 1000).toFixed(2)} s, screen shown at ${((screenShown - started) / 1000).toFixed(2)} s`;
    await showSheet(picture, controller.signal);
    const sheetShown = performance.now();
    document.body.dataset.madeMs = (made - started).toFixed(0);
    document.body.dataset.screenMs = (screenShown - started).toFixed(0);
    document.body.dataset.sheetMs = (sheetShown - started).toFixed(0);
    $("progress").textContent += `, every display at ${((sheetShown - started) / 1000).toFixed(2)} s`;
    showMessage("");
    document.body.dataset.shown = picture.id;
  } catch (e) {
    if (e.name === "AbortError") return;
    if (generation === state.generation) {
      showMessage(e.message);
      $("progress").textContent = "";
    }
  } finally {
    clearInterval(ticker);
    if (generation === state.generation) delete document.body.dataset.busy;
  }
}

function buildSheet() {
  const sheet = $("sheet");
  for (const d of state.displays) {
    for (const args of d.forced ? ["", d.forced] : [""]) {
      const tile = document.createElement("figure");
      tile.className = "tile";
      tile.dataset.display = d.name;
      tile.dataset.args = args;
      tile.innerHTML = `<figcaption></figcaption><div class="monitor"><img alt=""><p></p></div>`;
      tile.querySelector("img").alt = `${d.label}, ${args || "detected"}`;
      tile.caption = `${d.label}, ${args || "detected"}`;
      tile.querySelector("figcaption").textContent = tile.caption;
      sheet.append(tile);
    }
  }
}

async function showSheet(picture, signal) {
  const tiles = [...document.querySelectorAll("#sheet .tile")];
  let done = 0;
  const progress = () => { $("sheet-progress").textContent = `(${done} of ${tiles.length} shown)`; };
  progress();
  await Promise.all(tiles.map(async (tile) => {
    const said = await showScreen(picture, tile.dataset.display, tile.dataset.args,
      tile.querySelector("img"), tile.querySelector("p"), signal);
    tile.querySelector("figcaption").textContent = `${tile.caption}: ${said}`;
    ++done;
    progress();
  }));
}

// ---- running in DOSBox ----

function viewerArguments() {
  const args = [];
  if ($("switch").value) args.push($("switch").value);
  if ($("wait-on").checked) {
    const seconds = Math.max(0, Math.min(99, Math.trunc(Number($("wait-seconds").value) || 0)));
    args.push("/W" + String(seconds).padStart(2, "0"));
  }
  for (const b of document.querySelectorAll("button.toggle"))
    if (b.getAttribute("aria-pressed") === "true") args.push(b.dataset.switch);
  return args.join(" ");
}

function updateRunCommand() {
  const name = state.picture ? state.picture.name : "PICTURE.EXE";
  const args = viewerArguments();
  $("run-command").textContent = `C:\\>${name}${args ? " " + args : ""}`;
}

function fillMachines() {
  const engine = ENGINES[$("engine").value];
  const machine = $("machine");
  const was = machine.value;
  machine.replaceChildren(...engine.machines.map((m) => new Option(m, m)));
  machine.value = engine.machines.includes(was) ? was : "svga_s3";
}

let emulatorsLoaded = null;
function loadEmulators() {
  if (!emulatorsLoaded) {
    emulatorsLoaded = new Promise((resolve, reject) => {
      const script = document.createElement("script");
      script.src = "/emulators/emulators.js";
      script.onload = () => {
        window.emulators.pathPrefix = "/emulators/";
        resolve(window.emulators);
      };
      script.onerror = () => {
        emulatorsLoaded = null;
        reject(new Error("The emulator files are not installed beside picexe (npm ci in its npm folder, or cmake --install)."));
      };
      document.head.append(script);
    });
  }
  return emulatorsLoaded;
}

async function stopRun() {
  const run = state.run;
  state.run = null;
  if (!run) return;
  run.stopped = true;
  clearInterval(run.poll);
  try { await run.ci.exit(); } catch (e) { /* already ended */ }
  $("stop").disabled = true;
  $("press-enter").disabled = true;
}

async function runInDosbox() {
  await stopRun();
  const picture = state.picture;
  const engineName = $("engine").value;
  const machine = $("machine").value;
  const args = viewerArguments();
  $("run-output").textContent = "";
  $("run-status").textContent = "starting DOSBox…";
  document.body.dataset.runStatus = "";
  try {
    const query = new URLSearchParams({ picture: picture.id, engine: engineName, machine, args });
    const [plan, file, emulators] = await Promise.all([
      api(`/api/dosbox?${query}`).then((r) => r.json()),
      api(`/api/file?picture=${picture.id}`).then((r) => r.arrayBuffer()),
      loadEmulators(),
    ]);
    const encoder = new TextEncoder();
    const ci = await emulators[ENGINES[engineName].start]([
      { path: plan.program, contents: new Uint8Array(file) },
      { path: plan.batchName, contents: encoder.encode(plan.batch) },
      { dosboxConf: plan.config, jsdosConf: { version: emulators.version } },
    ]);
    const run = { ci, stopped: false, poll: null };
    state.run = run;
    const canvas = $("dosbox");
    const context = canvas.getContext("2d");
    ci.events().onFrameSize((w, h) => { canvas.width = w; canvas.height = h; });
    ci.events().onFrame((rgb, rgba) => {
      const w = ci.width(), h = ci.height();
      if (canvas.width !== w || canvas.height !== h) { canvas.width = w; canvas.height = h; }
      const pixels = new Uint8ClampedArray(w * h * 4);
      if (rgba) {
        pixels.set(rgba.subarray(0, pixels.length));
        for (let i = 3; i < pixels.length; i += 4) pixels[i] = 255;
      } else if (rgb) {
        for (let i = 0, j = 0; i < pixels.length; i += 4, j += 3) {
          pixels[i] = rgb[j]; pixels[i + 1] = rgb[j + 1]; pixels[i + 2] = rgb[j + 2]; pixels[i + 3] = 255;
        }
      }
      context.putImageData(new ImageData(pixels, w, h), 0, 0);
      document.body.dataset.frames = String(Number(document.body.dataset.frames || 0) + 1);
    });
    $("run-status").textContent = `running on ${ENGINES[engineName].label}, machine ${machine}`;
    $("stop").disabled = false;
    $("press-enter").disabled = false;
    // RUN.BAT writes the viewer's exit status when it ends.
    run.poll = setInterval(async () => {
      if (run.stopped) return;
      // Read only once it is there: reading a missing file upsets the engine.
      let status = "";
      try {
        const tree = await ci.fsTree();
        const file = (tree.nodes || []).find((n) => n.name === plan.statusName);
        if (!file || !file.size) return;
        status = new TextDecoder().decode(await ci.fsReadFile(plan.statusName)).trim();
      } catch (e) { return; }
      if (run.stopped || status === "") return;
      clearInterval(run.poll);
      let said = "";
      try { said = new TextDecoder().decode(await ci.fsReadFile(plan.outputName)); } catch (e) { /* none written */ }
      $("run-output").textContent = said;
      $("run-status").textContent = `exit status: ${status}`;
      document.body.dataset.runStatus = status;
      $("press-enter").disabled = true;
    }, 250);
  } catch (e) {
    $("run-status").textContent = "";
    showMessage(e.message);
  }
}

// ---- start ----

async function start() {
  buildControls();
  $("command").textContent = commandLine();
  try {
    for (const engine of await (await api("/api/engines")).json())
      if (ENGINES[engine.name]) ENGINES[engine.name].machines = engine.machines;
  } catch (e) {
    showMessage(e.message);
  }
  for (const [name, engine] of Object.entries(ENGINES)) $("engine").add(new Option(engine.label, name));
  fillMachines();
  $("engine").addEventListener("change", fillMachines);
  $("switch").add(new Option("detect", ""));
  try {
    state.displays = await (await api("/api/displays")).json();
  } catch (e) {
    showMessage(e.message);
  }
  $("display").add(new Option("the target's", ""));
  for (const d of state.displays) {
    $("display").add(new Option(d.label, d.name));
    if (d.forced) $("switch").add(new Option(d.forced, d.forced));
  }
  buildSheet();

  const drop = $("drop");
  $("image-file").addEventListener("change", (e) => chooseImage(e.target.files[0]));
  drop.addEventListener("dragover", (e) => { e.preventDefault(); drop.classList.add("over"); });
  drop.addEventListener("dragleave", () => drop.classList.remove("over"));
  drop.addEventListener("drop", (e) => {
    e.preventDefault();
    drop.classList.remove("over");
    chooseImage(e.dataTransfer.files[0]);
  });
  $("display").addEventListener("change", () => { if (state.image) update(); });
  $("copy-command").addEventListener("click", () => navigator.clipboard.writeText($("command").textContent));
  for (const b of document.querySelectorAll("button.toggle")) {
    b.addEventListener("click", () => {
      b.setAttribute("aria-pressed", b.getAttribute("aria-pressed") === "true" ? "false" : "true");
      updateRunCommand();
    });
  }
  for (const id of ["switch", "wait-on", "wait-seconds"]) $(id).addEventListener("change", updateRunCommand);
  $("run").addEventListener("click", runInDosbox);
  $("stop").addEventListener("click", stopRun);
  $("press-enter").addEventListener("click", () => { if (state.run) state.run.ci.simulateKeyPress(KEY_ENTER); });
  OPTIONS.find((o) => o.flag === "--target").input.addEventListener("change", () => {
    const machine = TARGET_MACHINE[targetOption()];
    $("machine").value = machine || "svga_s3";
  });
  updateRunCommand();
  document.body.dataset.ready = "1";
}

start();
