// The studio page in headless chromium, as its test and its update benchmark drive it: the
// photograph dropped on it, the browser, and the wait for a picture shown.
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");

// A photograph of mate-backgrounds' (the set-up installs them).
export const PHOTO = "/usr/share/backgrounds/mate/nature/Garden.jpg";

// A 640 x 480 JPEG of the photograph `source`, else of a fractal plasma, the same for a given
// seed.
export function makeJpeg(file, source = PHOTO) {
  execFileSync("convert", fs.existsSync(source)
    ? [source, "-resize", "640x480!", "-quality", "90", file]
    : ["-seed", "7", "-size", "640x480", "plasma:fractal", "-blur", "0x1", "-quality", "90", file]);
  return file;
}

function chromiumPath() {
  for (const dir of (process.env.PATH || "").split(":")) {
    for (const name of ["chromium", "chromium-browser"]) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error("chromium is not on PATH (scripts/setup.sh installs it)");
}

// Debian's chromium, driven by playwright-core from the npm folder (NPM_DIR, else the tree's).
export function launchChromium() {
  const require = createRequire(path.join(process.env.NPM_DIR || path.join(root, "npm"), "package.json"));
  const { chromium } = require("playwright-core");
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args: ["--no-sandbox"] });
}

// Waits until the page has shown a picture other than `before` and is no longer busy; resolves
// with the picture shown.
export async function waitForShown(page, before) {
  try {
    await page.waitForFunction((before) => {
      const b = document.body.dataset;
      return b.shown && b.shown !== before && !b.busy;
    }, before, { timeout: 60000 });
  } catch (e) {
    throw new Error(`no picture shown; the page says: ${await page.locator("#message").textContent()}`);
  }
  return page.evaluate(() => document.body.dataset.shown);
}
