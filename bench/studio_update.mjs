// The studio page's update time for a 640 x 480 photo: from a change of the target until the
// file is made, the chosen screen is shown, and every display kind is shown; in headless
// chromium, median of a few changes per target, against the half-second goal.
//   node bench/studio_update.mjs PICEXE [PHOTO]
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { PHOTO, launchChromium, makeJpeg, waitForShown } from "../tests/studio/browser.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
process.env.PICEXE = path.resolve(process.argv[2] || path.join(root, "build/tools/picexe/picexe"));
const { startStudio, stopStudio } = await import(path.join(root, "tests/studio/studio.mjs"));

const GOAL_MS = 500;
const ROUNDS = 3;
const TARGETS = ["vga", "svga", "auto", "cga", "hercules", "ega", "vga16"];

// A photograph scaled to 640 x 480 (one of mate-backgrounds', when installed), else a plasma.
const work = fs.mkdtempSync(path.join(os.tmpdir(), "studio-bench-"));
const source = process.argv[3] || PHOTO;
const photo = makeJpeg(path.join(work, "photo.jpg"), source);

const studio = await startStudio();
const browser = await launchChromium();
const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
try {
  const page = await browser.newPage();
  await page.goto(studio.url);
  await page.waitForFunction(() => document.body.dataset.ready);
  await page.setInputFiles("#image-file", photo);
  await waitForShown(page, "");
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
        await waitForShown(page, before);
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
