// The studio page in headless chromium, as a user drives it: drop a JPEG, change the target,
// read the screen shown, run the picture in the page's DOSBox, download the file, and check
// each against picexe's own commands.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { launchChromium, makeJpeg, waitForShown } from "./browser.mjs";
import { PICEXE, startStudio, stopStudio } from "./studio.mjs";

const work = fs.mkdtempSync(path.join(os.tmpdir(), "studio-page-"));
const SCREENSHOT = process.env.STUDIO_SCREENSHOT;

// The simulated PC's screen of a file as a PNG's bytes.
function simulatedScreen(file, display, args, likeDosbox) {
  const png = path.join(work, `expected-${display}-${likeDosbox ? "dosbox" : "real"}.png`);
  fs.rmSync(png, { force: true });
  const options = ["run", file, "--display", display, "-o", png];
  if (args) options.push("--args", args);
  if (likeDosbox) options.push("--like-dosbox");
  execFileSync(PICEXE, options);
  return fs.readFileSync(png);
}

// In the page: how many pixels of the element's picture (an img at its own size, or a canvas)
// differ from a PNG, or a reason they cannot be compared.
async function differences(page, selector, png) {
  return page.evaluate(async ({ selector, base64 }) => {
    const expected = new Image();
    expected.src = "data:image/png;base64," + base64;
    await expected.decode();
    const read = (source, w, h) => {
      const c = document.createElement("canvas");
      c.width = w; c.height = h;
      const g = c.getContext("2d");
      g.drawImage(source, 0, 0);
      return g.getImageData(0, 0, w, h).data;
    };
    const element = document.querySelector(selector);
    const w = element.naturalWidth ?? element.width, h = element.naturalHeight ?? element.height;
    if (w !== expected.naturalWidth || h !== expected.naturalHeight)
      return `${w} x ${h} against ${expected.naturalWidth} x ${expected.naturalHeight}`;
    const a = read(element, w, h), b = read(expected, w, h);
    let differ = 0;
    for (let i = 0; i < a.length; i += 4)
      if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) ++differ;
    return differ;
  }, { selector, base64: png.toString("base64") });
}

async function dropFile(page, file) {
  const bytes = fs.readFileSync(file).toString("base64");
  await page.evaluate(({ name, bytes }) => {
    const data = Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([data], name, { type: "image/jpeg" }));
    document.getElementById("drop").dispatchEvent(
      new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, { name: path.basename(file), bytes });
}

test("make, show, run and download a JPEG in the page", { timeout: 240000 }, async () => {
  const jpeg = makeJpeg(path.join(work, "photo.jpg"));
  const studio = await startStudio();
  const browser = await launchChromium();
  try {
    const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1400, height: 1000 } });
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(e.message));
    await page.goto(studio.url);
    await page.waitForFunction(() => document.body.dataset.ready);

    await dropFile(page, jpeg);
    const first = await waitForShown(page, "");
    // Every display kind has a tile, and the sheet holds the picture or the viewer's words.
    assert.equal(await page.locator("#sheet .tile").count(), 21);
    assert.match(await page.locator("#report").textContent(), /colours used/);

    await page.selectOption("#option--target", "vga");
    await waitForShown(page, first);
    const command = await page.locator("#command").textContent();
    assert.equal(command, "picexe make photo.jpg --target vga");

    // The download equals what the command line the page shows makes.
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#download")]);
    assert.equal(download.suggestedFilename(), "PHOTO.EXE");
    const downloaded = fs.readFileSync(await download.path());
    const shell = path.join(work, "shell");
    fs.mkdirSync(shell);
    fs.copyFileSync(jpeg, path.join(shell, "photo.jpg"));
    fs.mkdirSync(path.join(work, "bin"));
    fs.symlinkSync(PICEXE, path.join(work, "bin", "picexe"));
    execFileSync("sh", ["-c", command], { cwd: shell,
      env: { ...process.env, PATH: `${path.join(work, "bin")}:${process.env.PATH}` } });
    const made = fs.readFileSync(path.join(shell, "PHOTO.EXE"));
    assert.ok(downloaded.equals(made), "the download differs from picexe make's file");
    const file = path.join(work, "PHOTO.EXE");
    fs.writeFileSync(file, made);

    // The screen shown is the simulated PC's screen of that file on the target's display.
    assert.equal(await differences(page, "#screen", simulatedScreen(file, "vga", "", false)), 0);

    // Run it in the page's DOSBox on an S3: the canvas shows what the simulated PC shows when
    // it has DOSBox's difference from real cards, then Enter ends it with its code.
    await page.selectOption("#machine", "svga_s3");
    await page.click("#run");
    const expected = simulatedScreen(file, "vesa", "", true);
    let last;
    for (const until = Date.now() + 90000; Date.now() < until;) {
      last = await differences(page, "#dosbox", expected);
      if (last === 0) break;
      await page.waitForTimeout(250);
    }
    assert.equal(last, 0, "the emulator's canvas never showed the simulated PC's screen");
    if (SCREENSHOT) await page.screenshot({ path: SCREENSHOT, fullPage: true });
    await page.click("#press-enter");
    await page.waitForFunction(() => document.body.dataset.runStatus, null, { timeout: 30000 });
    assert.equal(await page.evaluate(() => document.body.dataset.runStatus), "13");
    assert.match(await page.locator("#run-status").textContent(), /exit status: 13/);
    assert.deepEqual(errors, []);
    assert.equal(await page.locator("#message").isHidden(), true);
  } finally {
    await browser.close();
    assert.equal(await stopStudio(studio), 0);
  }
});
