// The studio page's update time for a 640 x 480 photo: from a change of the target until the
// file is made, the chosen screen is shown, and every display kind is shown; in headless
// chromium, median of a few changes per target, against the half-second goal.
//   node bench/studio_update.mjs PICEXE [PHOTO]
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
process.env.PICEXE = path.resolve(process.argv[2] || path.join(root, "build/tools/picexe/picexe"));
const { startStudio, stopStudio } = await import(path.join(root, "tests/studio/studio.mjs"));
const require = createRequire(path.join(root, "npm/package.json"));
const { chromium } = require("playwright-core");

const GOAL_MS = 500;
const ROUNDS = 3;
const TARGETS = ["vga", "svga", "auto", "cga", "hercules", "ega", "vga16"];

// A photograph scaled to 640 x 480 (one of mate-backgrounds', when installed), else a plasma.
const work = fs.mkdtempSync(path.join(os.tmpdir(), "studio-bench-"));
const photo = path.join(work, "photo.jpg");
const source = process.argv[3] || "/usr/share/backgrounds/mate/nature/Garden.jpg";
execFileSync("convert", fs.existsSync(source)
  ? [source, "-resize", "640x480!", "-quality", "90", photo]
  : ["-seed", "7", "-size", "640x480", "plasma:fractal", "-quality", "90", photo]);

const chromiumPath = ["/usr/bin/chromium", "/usr/bin/chromium-browser"].find((p) => fs.existsSync(p));
const studio = await startStudio();
const browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args: ["--no-sandbox"] });
const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
try {
  const page = await browser.newPage();
  await page.goto(studio.url);
  await page.waitForFunction(() => document.body.dataset.ready);
  await page.setInputFiles("#image-file", photo);
  await page.waitForFunction(() => document.body.dataset.shown && !document.body.dataset.busy, null, { timeout: 60000 });
  console.log(`studio update time, 640 x 480 photo (${fs.existsSync(source) ? path.basename(source) : "plasma"}), ` +
    `median of ${ROUNDS}, goal ${GOAL_MS} ms; ${os.cpus().length} processors, load ${os.loadavg()[0].toFixed(1)}`);
  console.log("  target     made   screen   every display   screen within goal");
  for (const target of TARGETS) {
    const made = [], screen = [], sheet = [];
    for (let round = 0; round < ROUNDS; ++round) {
      // Away and back, so that each measured change is a new conversion.
      for (const value of [target === "vga" ? "cga" : "vga", target]) {
        const before = await page.evaluate(() => document.body.dataset.shown);
        await page.selectOption("#option--target", value);
        await page.waitForFunction((b) => document.body.dataset.shown !== b && !document.body.dataset.busy,
          before, { timeout: 60000 });
      }
      const d = await page.evaluate(() => ({ ...document.body.dataset }));
      made.push(Number(d.madeMs)); screen.push(Number(d.screenMs)); sheet.push(Number(d.sheetMs));
    }
    const m = median(screen);
    console.log(`  ${target.padEnd(9)} ${String(median(made)).padStart(5)}  ${String(m).padStart(7)}  ` +
      `${String(median(sheet)).padStart(14)}   ${m <= GOAL_MS ? "yes" : "no"}`);
  }
} finally {
  await browser.close();
  await stopStudio(studio);
  fs.rmSync(work, { recursive: true, force: true });
}
