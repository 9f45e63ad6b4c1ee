// Starts `picexe studio` for a test and ends it with Ctrl-C, as a user would.
import { spawn } from "node:child_process";
import { once } from "node:events";

export const PICEXE = process.env.PICEXE;
if (!PICEXE) throw new Error("PICEXE names the picexe binary to test");

// The server on a free port; resolves with {url, port, child, stderr()}.
export async function startStudio(args = []) {
  const child = spawn(PICEXE, ["studio", ...args], { stdio: ["ignore", "pipe", "pipe"] });
  let stdout = "", stderr = "";
  child.stderr.on("data", (d) => { stderr += d; });
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no address printed; stderr: ${stderr}`)), 10000);
    child.stdout.on("data", (d) => {
      stdout += d;
      const m = stdout.match(/(http:\/\/\S+\/)/);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    });
    child.on("exit", (code) => { clearTimeout(timer); reject(new Error(`studio exited ${code}: ${stderr}`)); });
  });
  return { url, port: Number(new URL(url).port), child, stderr: () => stderr, stdout: () => stdout };
}

// Ctrl-C; resolves with the exit status.
export async function stopStudio(studio) {
  if (studio.child.exitCode !== null) return studio.child.exitCode;
  studio.child.kill("SIGINT");
  const [code] = await once(studio.child, "exit");
  return code;
}
