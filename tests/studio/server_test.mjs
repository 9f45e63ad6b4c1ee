// The studio server as other programs meet it: the Host check, the upload caps, a flood of
// conversions, malformed and wrong requests, uploads kept off the disk, and Ctrl-C.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { once } from "node:events";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";

import { startStudio, stopStudio } from "./studio.mjs";

const work = fs.mkdtempSync(path.join(os.tmpdir(), "studio-server-"));
let studio;
let jpeg;

// One request by hand, so that any Host header and any bytes can be sent; resolves with the
// status (0 when the server closed without answering) and the body.
function raw(bytes, port = studio.port, address = "127.0.0.1") {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, address);
    const chunks = [];
    socket.setTimeout(120000, () => { socket.destroy(); reject(new Error("no answer in 120 s")); });
    const answer = () => {
      const text = Buffer.concat(chunks).toString("latin1");
      const status = Number((text.match(/^HTTP\/1\.[01] (\d{3})/) || [0, 0])[1]);
      return { status, body: text.slice(text.indexOf("\r\n\r\n") + 4), text };
    };
    // Done at the end of the first answer: the server may keep the connection open.
    socket.on("data", (d) => {
      chunks.push(d);
      const { text, body } = answer();
      const length = text.match(/\r\nContent-Length: (\d+)\r\n/i);
      if (text.includes("\r\n\r\n") && length && Buffer.byteLength(body, "latin1") >= Number(length[1])) {
        socket.destroy();
        resolve(answer());
      }
    });
    socket.on("error", () => {});
    socket.on("close", () => resolve(answer()));
    socket.write(bytes);
  });
}

function request(method, target, { host, body = Buffer.alloc(0), headers = {} } = {}) {
  const lines = [`${method} ${target} HTTP/1.1`, `Host: ${host ?? `127.0.0.1:${studio.port}`}`,
    "Connection: close", `Content-Length: ${body.length}`,
    ...Object.entries(headers).map(([k, v]) => `${k}: ${v}`)];
  return raw(Buffer.concat([Buffer.from(lines.join("\r\n") + "\r\n\r\n", "latin1"), body]));
}

const api = (method, target, options) => request(method, target, options).then((r) => {
  let json = null;
  try { json = JSON.parse(r.body); } catch (e) { /* not JSON */ }
  return { ...r, json };
});

async function upload(file, name = path.basename(file)) {
  const r = await api("POST", `/api/image?name=${encodeURIComponent(name)}`,
    { body: fs.readFileSync(file), headers: { "Content-Type": "application/octet-stream" } });
  assert.equal(r.status, 200, r.body);
  return r.json.id;
}

// A PNG whose header claims the given size, with valid checksums and one empty data chunk.
function pngClaiming(width, height) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (b) => { let c = 0xffffffff; for (const x of b) c = crcTable[(c ^ x) & 0xff] ^ (c >>> 8); return (c ^ 0xffffffff) >>> 0; };
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, "latin1");
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(Buffer.concat([head.subarray(4), data])));
    return Buffer.concat([head, data, sum]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; ihdr[9] = 2;
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", ihdr), chunk("IDAT", zlib.deflateSync(Buffer.alloc(0))), chunk("IEND", Buffer.alloc(0))]);
}

const home = path.join(work, "home");
const temp = path.join(work, "tmp");

before(async () => {
  jpeg = path.join(work, "photo.jpg");
  execFileSync("convert", ["-seed", "3", "-size", "640x480", "plasma:fractal", "-quality", "85", jpeg]);
  fs.mkdirSync(home);
  fs.mkdirSync(temp);
  process.chdir(home);
  process.env.TMPDIR = temp;
  studio = await startStudio();
  process.chdir(work);
});

after(async () => {
  assert.equal(await stopStudio(studio), 0, "Ctrl-C ends the studio with status 0");
  assert.match(studio.stdout(), /picexe studio: ended/);
});

test("the Host header must name this server by a name no other site can rebind", async () => {
  const p = studio.port;
  const cases = [
    [`127.0.0.1:${p}`, 200, "the address it prints"],
    [`localhost:${p}`, 200, "localhost"],
    [`LocalHost:${p}`, 200, "host names are case-blind"],
    [`[::1]:${p}`, 200, "the IPv6 loopback"],
    [`evil.example:${p}`, 403, "a rebound name"],
    [`127.0.0.1.evil.example:${p}`, 403, "a name that starts like an address"],
    [`localhost.evil.example:${p}`, 403, "a name that starts like localhost"],
    [`127.0.0.1:${p + 1}`, 403, "another port"],
    ["127.0.0.1", 403, "no port"],
    ["", 403, "an empty Host"],
  ];
  for (const [host, status, why] of cases) {
    const r = await api("GET", "/api/displays", { host });
    assert.equal(r.status, status, `${why} (${host})`);
    if (status === 403) assert.match(r.json.error, /answers only to its own address/);
  }
  const origin = await api("POST", "/api/image?name=a.jpg", { headers: { Origin: "http://evil.example" },
    body: Buffer.from("x") });
  assert.equal(origin.status, 403, "a request from another site's page");
  assert.match(origin.json.error, /other sites/);
});

test("uploads are capped at make's limits, and errors are messages", async () => {
  // An upload larger than make reads is refused before its body is read.
  const big = await raw(Buffer.from(`POST /api/image?name=big.jpg HTTP/1.1\r\nHost: 127.0.0.1:${studio.port}\r\n` +
    `Content-Type: application/octet-stream\r\nContent-Length: ${256 * 1024 * 1024 + 1}\r\n\r\nxx`));
  assert.equal(big.status, 413);
  assert.match(JSON.parse(big.body).error, /256 MB/);
  // An image whose header claims more pixels than make decodes.
  fs.writeFileSync(path.join(work, "huge.png"), pngClaiming(60000, 60000));
  const huge = await api("POST", "/api/image?name=huge.png", { body: fs.readFileSync(path.join(work, "huge.png")),
    headers: { "Content-Type": "application/octet-stream" } });
  assert.equal(huge.status, 422);
  assert.match(huge.json.error, /^huge\.png: .*more than this tool decodes/);
  const image = await upload(jpeg);
  const picture = (await api("POST", `/api/make?image=${image}&arg0=--target&arg1=vga`)).json.id;
  const cases = [
    ["POST", "/api/image?name=notes.jpg", "not an image", 422, /^notes\.jpg: /, Buffer.from("hello")],
    ["POST", "/api/image?name=empty.jpg", "an empty file", 400, /empty/],
    ["POST", "/api/image", "no name", 400, /file name/, Buffer.from("x")],
    ["POST", "/api/make?image=0123", "an image id never given", 404, /drop it again/],
    ["POST", `/api/make?image=${image}&arg0=--target&arg1=vga17`, "a target make refuses", 422, /vga17/],
    ["POST", `/api/make?image=${image}&arg0=--bits&arg1=five`, "a number make cannot parse", 422, /bits/],
    ["POST", `/api/make?image=${image}&arg0=--palette&arg1=/etc/passwd`, "a file of the server's", 422, /--palette FILE is not an option here/],
    ["POST", `/api/make?image=${image}&arg0=-o&arg1=/tmp/x.exe`, "an output of the server's", 422, /-o is not an option here/],
    ["POST", `/api/make?image=${image}&arg0=other.png`, "a second image", 422, /an image is not an option here/],
    ["POST", `/api/make?image=${image}&${Array.from({ length: 65 }, (_, i) => `arg${i}=--rle`).join("&")}`, "too many options", 400, /Too many/],
    ["POST", `/api/make?image=${image}&palette=0123`, "a palette id never given", 404, /palette/],
    ["GET", `/api/screen?picture=${picture}&display=vga9000`, "an unknown display", 400, /No display kind/],
    ["GET", `/api/screen?picture=${picture}&display=vga&args=${"/W".repeat(64)}`, "a tail DOS cannot hold", 400, /126/],
    ["GET", `/api/screen?picture=${picture}&display=vga&args=%07`, "a control character", 400, /printable/],
    ["GET", `/api/screen?picture=${picture}&display=mda`, "a display with no graphics", 422, /No graphics card available/],
    ["GET", "/api/file?picture=0123", "a picture never made", 404, /no longer kept/],
    ["GET", `/api/dosbox?picture=${picture}&engine=dosbox-wasm&machine=amiga`, "no such machine", 400, /"amiga" is not a machine type/],
    ["GET", `/api/dosbox?picture=${picture}&engine=dosbox-x&machine=vgaonly&args=%3ENUL`, "a redirection", 400, /redirection/],
    ["GET", `/api/dosbox?picture=${picture}&engine=dosbox&machine=vgaonly`, "the native engine", 400, /No WebAssembly engine/],
    ["GET", "/emulators/..%2Fpackage.json", "a path out of the emulator folder", 404, /No such page/],
    ["GET", "/nothing", "no such page", 404, /No such page/],
  ];
  for (const [method, target, why, status, message, body] of cases) {
    const r = await api(method, target, { body });
    assert.equal(r.status, status, `${why}: ${r.body}`);
    assert.match(r.json?.error ?? "", message, why);
  }
});

test("texts that JSON must escape come back to the page as they were sent", async () => {
  // The answer as the page reads it: the bytes must be UTF-8, and the text must parse.
  const read = (r) => JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(Buffer.from(r.body, "latin1")));
  const image = await upload(jpeg);
  const picture = (await api("POST", `/api/make?image=${image}&arg0=--target&arg1=vga`)).json.id;
  const bytes = (text) => Buffer.from(text, "utf8");
  const cases = [
    [bytes('say "hi"'), "a quote, which would end the string"],
    [bytes("C:\\PICS\\"), "backslashes, which would escape what follows"],
    [bytes("two\nlines\r\tand a tab"), "line ends and a tab"],
    [bytes("nul\x00 bell\x07 esc\x1b unit\x1f del\x7f"), "control bytes, one that C strings end at"],
    [bytes("Zoë Ørsted ☃ 𝄞"), "letters of two, three and four bytes"],
    [Buffer.from([0x78, 0xff, 0x79, 0xc3, 0x28, 0xed, 0xa0, 0x80, 0x77, 0xf0, 0x9f, 0x98]),
      "bytes that are not UTF-8, which the page reads as U+FFFD as a browser decodes them"],
  ];
  for (const [sent, why] of cases) {
    const text = new TextDecoder().decode(sent);
    const query = [...sent].map((b) => "%" + b.toString(16).padStart(2, "0")).join("");
    const r = await api("GET", `/api/screen?picture=${picture}&display=${query}`);
    assert.equal(r.status, 400, why);
    assert.equal(read(r).error, `No display kind '${text}'.`, why);
  }
  // An upload's name comes back in the answer (all but a path: a backslash is a separator).
  const name = 'Zoë "2"\tone\nline\x01.jpg';
  const r = await api("POST", `/api/image?name=${encodeURIComponent(name)}`,
    { body: fs.readFileSync(jpeg), headers: { "Content-Type": "application/octet-stream" } });
  assert.equal(r.status, 200, r.body);
  assert.equal(read(r).name, name);
});

test("malformed requests get an answer, or a closed connection, and the server goes on", async () => {
  const host = `Host: 127.0.0.1:${studio.port}\r\n`;
  const cases = [
    ["GARBAGE\r\n\r\n", "no request line"],
    ["GET\r\n\r\n", "a method alone"],
    [`GET /${"a".repeat(10000)} HTTP/1.1\r\n${host}\r\n`, "a path longer than the server reads"],
    [`GET / HTTP/1.1\r\n${host}X-Long: ${"b".repeat(10000)}\r\n\r\n`, "a header longer than the server reads"],
    [`POST /api/image?name=a.jpg HTTP/1.1\r\n${host}Content-Length: lots\r\n\r\n`, "a length that is no number"],
    [`POST /api/image?name=a.jpg HTTP/1.1\r\n${host}Content-Length: 100\r\n\r\nshort`, "a body shorter than its length"],
    [`GET / HTTP/9.9\r\n${host}\r\n`, "an unknown version"],
    ["\x00\x01\x02\xff\xfe\r\n\r\n", "binary noise"],
  ];
  for (const [bytes, why] of cases) {
    const r = await raw(Buffer.from(bytes, "latin1"));
    assert.ok(r.status === 0 || (r.status >= 400 && r.status < 500), `${why}: ${r.status}`);
    assert.doesNotMatch(r.body, /exception|terminate|what\(\)/i, why);
  }
  assert.equal((await api("GET", "/api/displays")).status, 200, "the server still answers");
});

test("a flood of conversions is answered, bounded, and leaves the server responsive", async () => {
  const image = await upload(jpeg);
  const FLOOD = 150;
  const started = Date.now();
  const latencies = [];
  const statuses = await Promise.all(Array.from({ length: FLOOD }, async () => {
    const t = Date.now();
    const r = await api("POST", `/api/make?image=${image}&arg0=--target&arg1=vga`);
    latencies.push(Date.now() - t);
    if (r.status !== 200) assert.match(r.json.error, /busy/);
    return r.status;
  }));
  const total = Date.now() - started;
  const t = Date.now();
  assert.equal((await api("GET", "/api/displays")).status, 200);
  const after = Date.now() - t;
  const count = (s) => statuses.filter((x) => x === s).length;
  latencies.sort((a, b) => a - b);
  console.log(`flood: ${FLOOD} conversions at once: ${count(200)} made, ${count(503)} told to try again ` +
    `(503), in ${total} ms; median answer ${latencies[FLOOD >> 1]} ms, slowest ${latencies[FLOOD - 1]} ms; ` +
    `a page request just after took ${after} ms`);
  assert.equal(count(200) + count(503), FLOOD, "every request is made or told to try again");
  assert.ok(count(200) >= 1 && count(503) >= 1);
});

test("a palette file given to the page makes the file make makes with --palette", async () => {
  const gpl = path.join(work, "four.gpl");
  fs.writeFileSync(gpl, "GIMP Palette\nName: four\n0 0 0\n255 85 85\n85 255 85\n255 255 255\n");
  const image = await upload(jpeg);
  const palette = await api("POST", "/api/palette?name=four.gpl",
    { body: fs.readFileSync(gpl), headers: { "Content-Type": "application/octet-stream" } });
  assert.equal(palette.status, 200, palette.body);
  const made = await api("POST", `/api/make?image=${image}&palette=${palette.json.id}&arg0=--target&arg1=vga16&arg2=--bits&arg3=2`);
  assert.equal(made.status, 200, made.body);
  const file = await request("GET", `/api/file?picture=${made.json.id}`);
  const shell = fs.mkdtempSync(path.join(work, "palette-"));
  execFileSync(process.env.PICEXE, ["make", jpeg, "--target", "vga16", "--bits", "2", "--palette", gpl,
    "-o", path.join(shell, "PHOTO.EXE")]);
  assert.ok(Buffer.from(file.body, "latin1").equals(fs.readFileSync(path.join(shell, "PHOTO.EXE"))));
  // A palette with more colours than the picture holds is make's own error, naming the file.
  const wide = await api("POST", `/api/make?image=${image}&palette=${palette.json.id}&arg0=--target&arg1=cga`);
  assert.equal(wide.status, 422);
  assert.match(wide.json.error, /--palette/);
});

test("uploads and pictures stay in memory: the server writes no file", async () => {
  const image = await upload(jpeg);
  const made = await api("POST", `/api/make?image=${image}`);
  assert.equal(made.status, 200);
  assert.equal((await api("GET", `/api/file?picture=${made.json.id}`)).status, 200);
  assert.deepEqual(fs.readdirSync(home), [], "the current folder");
  assert.deepEqual(fs.readdirSync(temp), [], "the temporary folder");
});

test("--listen another address warns, and answers to that address", async () => {
  const other = await startStudio(["--listen", "127.0.0.2"]);
  try {
    const r = await raw(Buffer.from(`GET /api/displays HTTP/1.1\r\nHost: 127.0.0.2:${other.port}\r\n` +
      "Connection: close\r\n\r\n"), other.port, "127.0.0.2");
    assert.equal(r.status, 200, r.text);
  } finally {
    assert.equal(await stopStudio(other), 0);
  }
  // The warning and the address go to two pipes, which may arrive in either order: the
  // warning is looked for once the server has ended and its stderr is whole.
  if (!other.child.stderr.readableEnded) await once(other.child.stderr, "end");
  assert.match(other.stderr(), /warning: studio: listening on 127\.0\.0\.2/);
});

test("usage errors", () => {
  for (const [args, why] of [[["--port", "70000"], "a port past 65535"], [["--port", "x"], "no number"],
    [["--listen", "999.1.1.1"], "an address that cannot be bound"]]) {
    let status = 0, stderr = "";
    try {
      execFileSync(process.env.PICEXE, ["studio", ...args], { stdio: ["ignore", "pipe", "pipe"], timeout: 10000 });
    } catch (e) {
      status = e.status;
      stderr = String(e.stderr);
    }
    assert.ok(status === 1 || status === 2, `${why}: status ${status}`);
    assert.equal(stderr.trim().split("\n").length, 1, `${why}: one line: ${stderr}`);
  }
});
